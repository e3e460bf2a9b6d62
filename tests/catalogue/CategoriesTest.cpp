#include "catalogue/Tleibie.h"

#include <gtest/gtest.h>
