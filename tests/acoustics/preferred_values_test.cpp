#include "acoustics/preferred_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PreferredValues, SeriesAreTheStandardsValues) {
  // E12 as the catalogues print it.
  EXPECT_EQ(e_series(12), (std::vector<double>{1.0, 1.2, 1.5, 1.8, 2.2, 2.7,
                                               3.3, 3.9, 4.7, 5.6, 6.8, 8.2}));
  // E48 and E96 are 10^(i/N) rounded to three digits.
  for (int n : {48, 96}) {
    std::vector<double> s = e_series(n);
    ASSERT_EQ(s.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
      EXPECT_DOUBLE_EQ(s[i],
                       std::round(100 * std::pow(10.0, double(i) / n)) / 100)
          << "E" << n << " value " << i;
  }
  // A coarser series is every second value of the next one; E24 and E48
  // differ, E24 keeping its historical roundings.
  for (int n : {6, 12, 48}) {
    std::vector<double> coarse = e_series(n), fine = e_series(2 * n);
    ASSERT_EQ(fine.size(), 2 * coarse.size());
    for (std::size_t i = 0; i < coarse.size(); ++i)
      EXPECT_EQ(coarse[i], fine[2 * i]) << "E" << n;
  }
  EXPECT_TRUE(e_series(10).empty());
  EXPECT_EQ(e_series_named("E12"), 12);
  EXPECT_EQ(e_series_named("e96"), 96);
  EXPECT_EQ(e_series_named("E192"), std::nullopt);
  EXPECT_EQ(e_series_named("E"), std::nullopt);
  EXPECT_EQ(e_series_named("none"), std::nullopt);
}

TEST(PreferredValues, BracketsAcrossDecades) {
  const struct {
    double value;
    int series;
    double lower, upper;
  } cases[] = {
      {7.83e-6, 12, 6.8e-6, 8.2e-6},  // the fitted capacitor
      {8.2e-6, 12, 8.2e-6, 8.2e-6},   // already buyable
      {9.5, 12, 8.2, 10},             // into the next decade
      {0.099, 6, 0.068, 0.1},
      {1.0, 6, 1.0, 1.0},
      {3.05, 24, 3.0, 3.3},  // E24's 3.0, not 10^(11/24) = 2.94
      {2.0e3, 96, 2.0e3, 2.0e3},
      {2.01e3, 96, 2.0e3, 2.05e3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " E" << c.series);
    Bracket b = bracket_in_series(c.value, c.series);
    EXPECT_NEAR(b.lower, c.lower, 1e-12 * c.lower);
    EXPECT_NEAR(b.upper, c.upper, 1e-12 * c.upper);
  }
}

TEST(PreferredValues, CoilsInSteps) {
  Bracket b = bracket_in_steps(0.963, 0.01);
  EXPECT_NEAR(b.lower, 0.96, 1e-12);
  EXPECT_NEAR(b.upper, 0.97, 1e-12);
  b = bracket_in_steps(0.96, 0.01);  // 0.96 / 0.01 is not exactly 96
  EXPECT_NEAR(b.lower, 0.96, 1e-12);
  EXPECT_EQ(b.lower, b.upper);
  b = bracket_in_steps(0.004, 0.01);  // no coil of nothing
  EXPECT_EQ(b.lower, 0.01);
  EXPECT_EQ(b.upper, 0.01);
  b = bracket_in_steps(1.26, 0.05);
  EXPECT_NEAR(b.lower, 1.25, 1e-12);
  EXPECT_NEAR(b.upper, 1.30, 1e-12);
}

// Values as they are written: the decimal number itself, not the nearest
// double of a product with a unit's scale.
TEST(PreferredValues, RoundedToTheirDigits) {
  // "15u" read as 15 times 1e-6, shown in uF: the residue these remove.
  volatile double micro = 1e-6;
  const double uf = 15 * micro * 1e6;
  EXPECT_NE(uf, 15.0);
  EXPECT_EQ(rounded_to_digits(uf, 2), 15.0);
  EXPECT_EQ(rounded_to_digits(uf, 15), 15.0);
  EXPECT_EQ(rounded_to_digits(0.12e-3 * 1e3, 15), 0.12);
  EXPECT_EQ(rounded_to_digits(4.87e-9 * 1e6, 3), 0.00487);
  EXPECT_EQ(rounded_to_digits(-2.3456, 3), -2.35);
  EXPECT_EQ(rounded_to_digits(123456, 2), 120000);
  EXPECT_EQ(series_digits(6), 2);
  EXPECT_EQ(series_digits(24), 2);
  EXPECT_EQ(series_digits(48), 3);
  EXPECT_EQ(series_digits(96), 3);
  const struct {
    double value, step, rounded;
  } steps[] = {
      {2.41e-3 * 1e3, 0.01, 2.41},  // 2.4099999999999997 before
      {0.12e-3 * 1e3, 0.01, 0.12}, {1.27, 0.05, 1.25},
      {1.2789, 0.025, 1.275},      {7.2, 2, 8},
  };
  for (const auto& c : steps)
    EXPECT_EQ(rounded_to_step(c.value, c.step), c.rounded)
        << c.value << " in steps of " << c.step;
}

}  // namespace
