#include "acoustics/vented_alignments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kLossless = std::numeric_limits<double>::infinity();

// The coefficients of |H|^2 = w^8 / (w^8 + A w^6 + B w^4 + C w^2 + 1) of
// Small's vented box, from the textbook a1, a2, a3.
struct PowerCoefficients {
  double a, b, c;
};
PowerCoefficients power_coefficients(double qts, double ql,
                                     const VentedAlignment& v) {
  const double rh = std::sqrt(v.h), g = 1 / ql;
  const double a1 = 1 / (rh * qts) + rh * g;
  const double a2 = (v.alpha + 1 + v.h * v.h) / v.h + g / qts;
  const double a3 = rh / qts + g / rh;
  return {a1 * a1 - 2 * a2, a2 * a2 - 2 * a1 * a3 + 2, a3 * a3 - 2 * a2};
}

TEST(VentedAlignments, QB3MeetsItsDefiningConditions) {
  for (double ql : {kLossless, 15.0, 7.0, 3.0}) {
    for (double qts : {0.12, 0.2, 0.25, 0.3, 0.35, b4_qts(ql)}) {
      SCOPED_TRACE(testing::Message() << "QL " << ql << " Qts " << qts);
      const std::optional<VentedAlignment> v = qb3_alignment(qts, ql);
      ASSERT_TRUE(v);
      const PowerCoefficients p = power_coefficients(qts, ql, *v);
      EXPECT_NEAR(p.a, 0, 1e-9);
      EXPECT_NEAR(p.b, 0, 1e-9);
      EXPECT_GE(p.c, -1e-9);
      EXPECT_GE(v->h, 1);
      EXPECT_GT(v->alpha, 0);
    }
    // At the B4 Qts it is the B4 box.
    const std::optional<VentedAlignment> at_b4 = qb3_alignment(b4_qts(ql), ql);
    const std::optional<VentedAlignment> b4 = b4_alignment(b4_qts(ql), ql);
    ASSERT_TRUE(at_b4 && b4);
    EXPECT_NEAR(at_b4->h, b4->h, 1e-9);
    EXPECT_NEAR(at_b4->alpha, b4->alpha, 1e-9);
  }
}

TEST(VentedAlignments, QB3MatchesReferenceValues) {
  const struct {
    double ql, qts, alpha, h, tolerance;
  } cases[] = {
      // Roots of A = B = 0 in sympy/mpmath at 30 digits.
      {kLossless, 0.25, 4.86666666666667, 1.46059348668044, 1e-9},
      {kLossless, 0.30, 3.02930402930403, 1.2354155277685, 1e-9},
      {7, 0.20, 7.77747665539254, 1.93930396635837, 1e-9},
      {7, 0.25, 4.58219021510468, 1.5629253529732, 1e-9},
      {7, 0.30, 2.84520147888134, 1.31452903845012, 1e-9},
      {15, 0.30, 2.9454538959846, 1.27031005352501, 1e-9},
      // Published QL 7 and QL 15 tables, four to five figures.
      {7, 0.20, 7.7775, 1.9393, 1e-4},
      {15, 0.20, 8.0331, 1.8640, 1e-4},
      // Thiele's lossless table (alpha = 1 / (Vb/Vas)), three figures; its
      // h for Qts 0.259 and 0.303 is about 0.5 % above the exact roots.
      {kLossless, 0.180, 1 / 0.0954, 2.000, 1e-2},
      {kLossless, 0.209, 1 / 0.1337, 1.730, 1e-2},
      {kLossless, 0.259, 1 / 0.2242, 1.420, 1e-2},
      {kLossless, 0.303, 1 / 0.3390, 1.230, 1e-2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "QL " << c.ql << " Qts " << c.qts);
    const std::optional<VentedAlignment> v = qb3_alignment(c.qts, c.ql);
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->alpha, c.alpha, c.tolerance * c.alpha);
    EXPECT_NEAR(v->h, c.h, c.tolerance * c.h);
  }
}

// Above the B4 Qts the flat solution would need h < 1, where C < 0 and the
// response peaks.
TEST(VentedAlignments, QB3DoesNotExistAboveTheB4Qts) {
  EXPECT_FALSE(qb3_alignment(0.384, kLossless));
  EXPECT_FALSE(qb3_alignment(0.406, 7));
  EXPECT_FALSE(qb3_alignment(0.6, 7));
}

// 1/Qts + 1/QL = sqrt(4 + 2 sqrt 2), h = 1, alpha = 1/(2 Qts^2) +
// 1/(2 QL^2) - 2, evaluated in mpmath; Thiele's lossless table gives Qts
// 0.383, alpha 1.414, h 1.000, the published QL 7 table Qts 0.4048, alpha
// 1.0613, h 1.0.
TEST(VentedAlignments, B4MatchesReferenceValues) {
  const struct {
    double ql, qts, alpha;
  } cases[] = {
      {kLossless, 0.38268343236509, 1.4142135623731},
      {15, 0.392702139200172, 1.24444961150069},
      {7, 0.404814247463614, 1.06131802138801},
      {3, 0.438636392437879, 0.654282696899955},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ql);
    EXPECT_NEAR(b4_qts(c.ql), c.qts, 1e-12);
    const std::optional<VentedAlignment> v = b4_alignment(c.qts, c.ql);
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->alpha, c.alpha, 1e-12);
    EXPECT_EQ(v->h, 1);
    const PowerCoefficients p = power_coefficients(c.qts, c.ql, *v);
    EXPECT_NEAR(p.a, 0, 1e-12);
    EXPECT_NEAR(p.b, 0, 1e-12);
    EXPECT_NEAR(p.c, 0, 1e-12);
  }
  EXPECT_NEAR(b4_qts(kLossless), 0.383, 5e-4);
  EXPECT_NEAR(b4_alignment(0.383, kLossless)->alpha, 1.414, 5e-4);
  EXPECT_NEAR(b4_qts(7), 0.4048, 5e-5);
  EXPECT_NEAR(b4_alignment(0.4048, 7)->alpha, 1.0613, 5e-5);
}

// A Qts within 1 % of the B4 Qts gets the exact B4 box; none exists where
// alpha = sqrt 2 - sqrt(4 + 2 sqrt 2)/QL + 1/QL^2 is not positive
// (QL below 1.3066).
TEST(VentedAlignments, B4AcceptsOnlyAQtsNearItsOwn) {
  const double qts = b4_qts(7), alpha = 1.06131802138801;
  for (double ratio : {0.991, 1.0, 1.009}) {
    const std::optional<VentedAlignment> v = b4_alignment(qts * ratio, 7);
    ASSERT_TRUE(v) << ratio;
    EXPECT_NEAR(v->alpha, alpha, 1e-12);
    EXPECT_EQ(v->h, 1);
  }
  EXPECT_FALSE(b4_alignment(qts * 0.989, 7));
  EXPECT_FALSE(b4_alignment(qts * 1.011, 7));
  EXPECT_TRUE(b4_alignment(b4_qts(1.31), 1.31));
  EXPECT_FALSE(b4_alignment(b4_qts(1.3), 1.3));
  EXPECT_FALSE(b4_alignment(b4_qts(0.5), 0.5));
}

// c / (2 (L + 1.463 r)) in mpmath.
TEST(VentedAlignments, PipeResonance) {
  EXPECT_NEAR(pipe_resonance_hz(30, 10, 343.2), 459.868685515208, 1e-9);
  EXPECT_NEAR(pipe_resonance_hz(12.5, 5, 343.2), 1062.04548971066, 1e-9);
  // The end corrections alone.
  EXPECT_NEAR(pipe_resonance_hz(0, 7.5, 343.2), 3127.81954887218, 1e-9);
}

}  // namespace
