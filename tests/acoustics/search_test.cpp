#include "acoustics/search.h"
#include <gtest/gtest.h>
TEST(Search, X) {}
