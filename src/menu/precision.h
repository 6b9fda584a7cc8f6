// The arithmetic of the menu's formulas: a 64-bit significand.
#ifndef RODELAK_MENU_PRECISION_H
#define RODELAK_MENU_PRECISION_H

#include <limits>

// Every menu formula is evaluated with a 64-bit significand; a platform
// whose long double is narrower would print other digits.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format");

using LD = long double;

#endif
