#include "catalogue/TPicSet.h"

#include <gtest/gtest.h>
