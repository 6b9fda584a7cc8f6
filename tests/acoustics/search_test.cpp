// The golden-section search, Brent's method and the bisection against
// closed forms, and the peaks among a grid's rows.
#include "acoustics/search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = std::acos(-1.0);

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

// Functions with one maximum on a bracket, each found to its tolerance:
// |x - x*| <= 2 (rel |x| + abs), and at 1e-8 the value to 1e-6.
TEST(Search, BrentFindsKnownMaximaToItsTolerance) {
  const struct {
    const char* what;
    double (*g)(double);
    double lo, hi, x, value;
  } cases[] = {
      {"x e^-x, lopsided", [](double x) { return x * std::exp(-x); }, 0, 5, 1,
       1 / std::exp(1.0)},
      {"sin, the bracket reversed", [](double x) { return std::sin(x); }, 3, 0,
       kPi / 2, 1},
      {"a sharp Lorentzian at 0",
       [](double x) { return 1 / (1 + 1e4 * x * x); }, -1, 3, 0, 1},
      {"x^4's flat top", [](double x) { return -std::pow(x - 2, 4); }, 0, 2.5,
       2, 0},
      {"at the lower end", [](double x) { return -x; }, 2, 3, 2, -2},
      {"at the upper end", [](double x) { return std::log(x); }, 1, 100, 100,
       std::log(100.0)},
      {"not finite past 2",
       [](double x) { return x < 2 ? -(x - 1.5) * (x - 1.5) : std::nan(""); },
       0, 5, 1.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (double rel : {1e-3, 1e-8}) {
      const BrentTolerance tol{rel, 1e-10};
      const SearchMaximum m = brent_max(c.g, c.lo, c.hi, tol);
      EXPECT_LE(std::abs(m.x - c.x), 2 * (rel * std::abs(m.x) + tol.abs))
          << rel;
      EXPECT_EQ(m.value, c.g(m.x));
      if (rel == 1e-8) {
        EXPECT_NEAR(m.value, c.value, 1e-6);
      }
    }
  }
}

TEST(Search, BrentInterpolatesWhereItCan) {
  // A parabola's vertex is the first parabolic step's: a few evaluations
  // against the golden section's 40 or so for 1e-8 of a bracket of 5.
  int evaluations = 0;
  auto peak = [&](double x) {
    ++evaluations;
    return -(x - 3.7) * (x - 3.7);
  };
  const SearchMaximum m = brent_max(peak, 0, 5);
  EXPECT_NEAR(m.x, 3.7, 1e-12);
  EXPECT_LE(evaluations, 8);
  // A smooth peak that is not a parabola, to 1e-8: still far fewer.
  evaluations = 0;
  auto smooth = [&](double x) {
    ++evaluations;
    return x * std::exp(-x);
  };
  EXPECT_NEAR(brent_max(smooth, 0, 5).x, 1, 1e-7);
  EXPECT_LE(evaluations, 20);
  // A coarser tolerance stops sooner.
  const int fine = evaluations;
  evaluations = 0;
  brent_max(smooth, 0, 5, {1e-3, 0});
  EXPECT_LT(evaluations, fine);
}

TEST(Search, BrentOnSeveralFunctionsSharesItsPoints) {
  // Peaks at 0.3, 0.55 and 0.9 of [0, 1], and one at 0.55 eight times as
  // high: each found to the tolerance, from one start that none is lower
  // at than at the ends.
  const double centres[] = {0.3, 0.55, 0.9, 0.55};
  const double heights[] = {1, 1, 1, 8};
  int evaluations = 0;
  auto values = [&](double x, std::vector<double>& out) {
    ++evaluations;
    for (std::size_t k = 0; k < 4; ++k)
      out[k] = heights[k] * std::exp(-std::pow((x - centres[k]) / 0.2, 2));
  };
  std::vector<double> start(4);
  values(0.5, start);
  evaluations = 0;
  const std::vector<SearchMaximum> m = brent_max_each(values, 0, 1, 0.5, start);
  ASSERT_EQ(m.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(m[k].x, centres[k], 2 * (1e-8 * centres[k] + 1e-10) + 1e-9);
    EXPECT_NEAR(m[k].value, heights[k], 1e-14 * heights[k]);
  }
  // The two of the same shape go the same way (8 times as high is exactly
  // so in binary): the higher one costs nothing, and all four no more
  // than the first three each alone.
  int alone = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    int one = 0;
    brent_max_each(
        [&](double x, std::vector<double>& out) {
          ++one;
          out[0] = std::exp(-std::pow((x - centres[k]) / 0.2, 2));
        },
        0, 1, 0.5, {start[k]});
    alone += one;
  }
  EXPECT_LE(evaluations, alone);
  // None: nothing evaluated.
  evaluations = 0;
  EXPECT_TRUE(brent_max_each(values, 0, 1, 0.5, {}).empty());
  EXPECT_EQ(evaluations, 0);
}

TEST(Search, RowPeaksAreFoundInOrder) {
  const struct {
    const char* what;
    std::vector<double> values;
    std::vector<RowPeak> peaks;
  } cases[] = {
      {"none", {}, {}},
      {"one row", {3}, {{0, 3}}},
      {"rising: the last row", {1, 2, 3}, {{2, 3}}},
      {"falling: the first row", {3, 2, 1}, {{0, 3}}},
      {"a plateau: each of its rows, the first first",
       {1, 2, 2, 1},
       {{1, 2}, {2, 2}}},
      {"peaks rounding apart are equal",
       {2, 1, 2 + 4e-15, 1, 3},
       {{4, 3}, {0, 2}, {2, 2 + 4e-15}}},
      {"equal peaks keep their rows' order",
       {1, 5, 1, 5, 1, 7},
       {{5, 7}, {1, 5}, {3, 5}}},
      {"the four highest of six",
       {2, 0, 6, 0, 3, 0, 9, 0, 1, 0, 5},
       {{6, 9}, {2, 6}, {10, 5}, {4, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RowPeaks p;
    for (double v : c.values) p.add(v);
    const std::vector<RowPeak> got = p.highest();
    ASSERT_EQ(got.size(), c.peaks.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].row, c.peaks[i].row) << i;
      EXPECT_EQ(got[i].value, c.peaks[i].value) << i;
    }
  }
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
