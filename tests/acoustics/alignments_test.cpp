#include "acoustics/alignments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "ladder.h"

namespace {

// |H|^2 of the alignment's low-pass at x = f / fc.
double target_power(int order, std::string_view alignment, double x) {
  if (alignment == "butterworth") return 1 / (1 + std::pow(x, 2 * order));
  if (alignment == "linkwitz-riley")
    return std::pow(1 + std::pow(x, order), -2);
  // Second-order Bessel: resonance at fc, Q = 1/sqrt(3).
  return 1 / (std::pow(1 - x * x, 2) + 3 * x * x);
}

TEST(Alignments, EachOrderOffersItsAlignmentsDefaultFirst) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(alignments_for(1), (V{"butterworth"}));
  EXPECT_EQ(alignments_for(2), (V{"linkwitz-riley", "butterworth", "bessel"}));
  EXPECT_EQ(alignments_for(3), (V{"butterworth"}));
  EXPECT_EQ(alignments_for(4), (V{"linkwitz-riley", "butterworth"}));
  EXPECT_TRUE(alignments_for(0).empty());
  EXPECT_TRUE(alignments_for(5).empty());
  EXPECT_FALSE(design_crossover(1, "menu", 1000, 8, 8));
  EXPECT_FALSE(design_crossover(2, "chebyshev", 1000, 8, 8));
}

// Every alignment through its ladder, from fc/8 to 8 fc: the low-pass into
// the woofer and the mirrored high-pass into the tweeter, each with its own
// impedance.
TEST(Alignments, LaddersHaveTheirAlignmentsResponse) {
  const struct {
    int order;
    const char* alignment;
    double fc, zt, zw;
  } cases[] = {
      {1, "butterworth", 3000, 6, 8}, {2, "linkwitz-riley", 2500, 6, 8},
      {2, "butterworth", 1800, 8, 4}, {2, "bessel", 800, 4, 6},
      {3, "butterworth", 2200, 8, 8}, {4, "linkwitz-riley", 350, 16, 4},
      {4, "butterworth", 5000, 4, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.order << " " << c.alignment);
    std::optional<Crossover> x =
        design_crossover(c.order, c.alignment, c.fc, c.zt, c.zw);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->order, c.order);
    EXPECT_EQ(x->alignment, c.alignment);
    ASSERT_EQ(x->woofer.size(), std::size_t(c.order));
    ASSERT_EQ(x->tweeter.size(), std::size_t(c.order));
    for (int i = 0; i < c.order; ++i) {
      bool series = i % 2 == 0;
      EXPECT_EQ(x->woofer[i].position, series ? Part::kSeries : Part::kShunt);
      EXPECT_EQ(x->woofer[i].kind, series ? Part::kCoil : Part::kCapacitor);
      EXPECT_EQ(x->tweeter[i].position, series ? Part::kSeries : Part::kShunt);
      EXPECT_EQ(x->tweeter[i].kind, series ? Part::kCapacitor : Part::kCoil);
    }
    for (int k = -12; k <= 12; ++k) {
      double ratio = std::pow(2.0, k / 4.0);  // fc/8 to 8 fc
      double f = c.fc * ratio;
      double lp = std::norm(abcd_response(x->woofer, c.zw, f));
      double hp = std::norm(abcd_response(x->tweeter, c.zt, f));
      EXPECT_NEAR(lp, target_power(c.order, c.alignment, ratio), 1e-9) << f;
      EXPECT_NEAR(hp, target_power(c.order, c.alignment, 1 / ratio), 1e-9) << f;
      // The program's own evaluation agrees with the independent one.
      EXPECT_NEAR(std::abs(ladder_response(x->woofer, c.zw, f) -
                           abcd_response(x->woofer, c.zw, f)),
                  0, 1e-12);
      EXPECT_NEAR(std::abs(ladder_response(x->tweeter, c.zt, f) -
                           abcd_response(x->tweeter, c.zt, f)),
                  0, 1e-12);
    }
  }
}

TEST(Alignments, TextbookSecondOrderValues) {
  // Linkwitz-Riley: L = R / (pi f), C = 1 / (4 pi R f); Butterworth:
  // L = sqrt(2) R / (2 pi f), C = 1 / (2 sqrt(2) pi R f); Bessel:
  // L = sqrt(3) R / (2 pi f), C = 1 / (2 sqrt(3) pi R f).
  const double f = 2500, zt = 6, zw = 8;
  const struct {
    const char* alignment;
    double l_factor, c_factor;  // L = l R / f, C = c / (R f)
  } cases[] = {
      {"linkwitz-riley", 1 / kPi, 1 / (4 * kPi)},
      {"butterworth", std::sqrt(2) / (2 * kPi), 1 / (2 * std::sqrt(2) * kPi)},
      {"bessel", std::sqrt(3) / (2 * kPi), 1 / (2 * std::sqrt(3) * kPi)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    Crossover x = *design_crossover(2, c.alignment, f, zt, zw);
    EXPECT_TRUE(x.tweeter_reversed);
    EXPECT_NEAR(x.woofer[0].value, c.l_factor * zw / f * 1e3, 1e-12);
    EXPECT_NEAR(x.woofer[1].value, c.c_factor / (zw * f) * 1e6, 1e-9);
    EXPECT_NEAR(x.tweeter[0].value, c.c_factor / (zt * f) * 1e6, 1e-9);
    EXPECT_NEAR(x.tweeter[1].value, c.l_factor * zt / f * 1e3, 1e-12);
  }
  // The normalised fourth-order Butterworth ladder into 1 ohm from a
  // voltage source: 1.5307, 1.5772, 1.0824, 0.3827.
  Crossover b = *design_crossover(4, "butterworth", 1 / (2 * kPi), 1, 1);
  const double g[] = {1.5307, 1.5772, 1.0824, 0.3827};
  for (int i = 0; i < 4; ++i) {
    double scale = i % 2 == 0 ? 1e3 : 1e6;
    EXPECT_NEAR(b.woofer[i].value / scale, g[i], 1e-4) << i;
    EXPECT_NEAR(1 / (b.tweeter[i].value / (i % 2 == 0 ? 1e6 : 1e3)), g[i], 1e-4)
        << i;
  }
}

TEST(Alignments, PolarityAndSummedResponse) {
  // Orders 1 and 3 (Butterworth) and the Linkwitz-Riley pairs sum flat with
  // the chosen polarity.
  const struct {
    int order;
    const char* alignment;
    bool reversed;
  } flat[] = {{1, "butterworth", false},
              {2, "linkwitz-riley", true},
              {3, "butterworth", false},
              {4, "linkwitz-riley", false}};
  for (const auto& c : flat) {
    SCOPED_TRACE(testing::Message() << c.order << " " << c.alignment);
    Crossover x = *design_crossover(c.order, c.alignment, 1000, 8, 8);
    EXPECT_EQ(x.tweeter_reversed, c.reversed);
    for (double f : {125.0, 500.0, 1000.0, 2000.0, 8000.0}) {
      Complex sum = abcd_response(x.woofer, 8, f) +
                    (c.reversed ? -1.0 : 1.0) * abcd_response(x.tweeter, 8, f);
      EXPECT_NEAR(std::abs(sum), 1, 1e-9) << f;
    }
  }
}

}  // namespace
