// The golden-section search and the bisection against closed forms.
#include "acoustics/search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Search, GoldenSectionFindsTheMaximum) {
  // x e^-x is largest at x = 1, where it is 1/e; lopsided on [0, 5].
  auto g = [](double x) { return x * std::exp(-x); };
  SearchMaximum m = golden_section_max(g, 0, 5);
  EXPECT_NEAR(m.x, 1, 1e-7);  // a flat top: x to the square root of eps
  EXPECT_NEAR(m.value, 1 / std::exp(1.0), 1e-15);
  // The same from a bracket given the other way round.
  EXPECT_NEAR(golden_section_max(g, 5, 0).x, 1, 1e-7);
  // A maximum at an end of the bracket is found there.
  m = golden_section_max([](double x) { return -x; }, 2, 3);
  EXPECT_NEAR(m.x, 2, 1e-12);
  EXPECT_NEAR(m.value, -2, 1e-12);
  // Ten steps leave the bracket 0.618^10 of its width: about 0.04 here.
  auto peak = [](double x) { return -(x - 3.7) * (x - 3.7); };
  const double width = 5 * std::pow((std::sqrt(5.0) - 1) / 2, 10);
  m = golden_section_max(peak, 0, 5, 10);
  EXPECT_LE(std::abs(m.x - 3.7), width);
  EXPECT_GT(std::abs(golden_section_max(peak, 0, 5, 2).x - 3.7), 1e-3);
  EXPECT_NEAR(golden_section_max(peak, 0, 5).x, 3.7, 1e-7);
  // No steps: the better of the two first points, 0.382 and 0.618 of the
  // way.
  m = golden_section_max([](double x) { return x; }, 0, 1, 0);
  EXPECT_NEAR(m.x, (std::sqrt(5.0) - 1) / 2, 1e-15);
  EXPECT_EQ(m.value, m.x);
}

TEST(Search, BisectionFindsWhereAConditionStopsHolding) {
  const struct {
    const char* what;
    double inside, outside;
  } cases[] = {{"rising", 0, 2}, {"falling", 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // x^2 < 2 holds below sqrt 2 on the rising interval, x^2 > 2 above it
    // on the falling one.
    auto holds = [&](double x) {
      return c.inside < c.outside ? x * x < 2 : x * x > 2;
    };
    EXPECT_NEAR(bisection(holds, c.inside, c.outside), std::sqrt(2.0), 1e-15);
  }
  // One halving: the midpoint 1 of [0, 2] holds, so [1, 2] is left, and
  // its midpoint is the answer.
  EXPECT_EQ(bisection([](double x) { return x * x < 2; }, 0, 2, 1), 1.5);
  EXPECT_EQ(bisection([](double) { return true; }, 0, 2, 0), 1);
}

}  // namespace
