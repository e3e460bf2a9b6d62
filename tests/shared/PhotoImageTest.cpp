#include "shared/PhotoImage.h"

#include <gtest/gtest.h>
