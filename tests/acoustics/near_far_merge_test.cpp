// The near field's sum, the level shift and the crossfade on made-up
// fields whose join is known by arithmetic.
#include "acoustics/near_far_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rows from `f1` to `f2` at `per_octave` an octave, each level `level(f)`
// and phase 0.
template <typename Level>
MeasuredCurve curve(double f1, double f2, double per_octave, Level level) {
  std::vector<MeasurementPoint> p;
  const int n = static_cast<int>(std::round(std::log2(f2 / f1) * per_octave));
  for (int i = 0; i <= n; ++i) {
    const double f = f1 * std::exp2(i / per_octave);
    p.push_back({f, level(f), 0});
  }
  return MeasuredCurve(std::move(p), MeasurementKind::kFrd);
}

TEST(NearFarMerge, PortSummedScaledAndReversedTimesTheBaffle) {
  // Cone 0 dB at 0 degrees; port 0 dB at `port_deg`, half the cone's
  // diameter: 1 + s e^(j port), s = +-0.5.
  struct Case {
    double port_deg;
    bool reversed;
    double db, phase_deg;
  };
  const Case cases[] = {
      {0, false, 20 * std::log10(1.5), 0},
      {0, true, 20 * std::log10(0.5), 0},
      {180, false, 20 * std::log10(0.5), 0},
      // 1 + 0.5 j: |.| = sqrt(1.25), atan(0.5).
      {90, false, 10 * std::log10(1.25), std::atan(0.5) * 180 / kPi},
  };
  const MeasuredCurve cone({{50, 0, 0}, {100, 0, 0}, {200, 0, 0}},
                           MeasurementKind::kFrd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port_deg + 1000 * c.reversed);
    // The port's rows start at 80 Hz: the cone's row at 50 Hz is left out.
    const MeasuredCurve port({{80, 0, c.port_deg}, {300, 0, c.port_deg}},
                             MeasurementKind::kFrd);
    const std::vector<MeasurementPoint> n =
        near_field(cone, PortNearField{&port, 0.5, c.reversed});
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].f_hz, 100);
    EXPECT_EQ(n[1].f_hz, 200);
    for (const MeasurementPoint& p : n) {
      EXPECT_NEAR(p.value, c.db, 1e-12);
      EXPECT_NEAR(p.phase_deg, c.phase_deg, 1e-9);
    }
  }
  // Without a port, times B = 0.5 j at each row: -6.02 dB, +90 degrees.
  const std::vector<MeasurementPoint> b = near_field(
      cone, std::nullopt, std::vector<std::complex<double>>(3, {0, 0.5}));
  ASSERT_EQ(b.size(), 3u);
  for (const MeasurementPoint& p : b) {
    EXPECT_NEAR(p.value, 20 * std::log10(0.5), 1e-12);
    EXPECT_NEAR(p.phase_deg, 90, 1e-9);
  }
}

TEST(NearFarMerge, LevelShiftAndCrossfade) {
  // Near: 92 + 2 x dB, x = log2(f / 1000), 12 rows an octave (rows at
  // 1000 Hz and a twelfth of an octave apart). Far: 80 dB flat, 10 rows an
  // octave from 125 Hz (1000 Hz is a row; the level band 1000 2^(+-1/6)
  // holds the rows at x = -0.1, 0, 0.1: far - near = -12 - 2x, mean -12).
  // Splice 1000 Hz, width 0.9 octaves (no row on its ends): f1 at
  // x = -0.45, f2 at x = 0.45. Merged: 80 + 2x below f1; 80 + (1 - t) 2x
  // between, t = (x + 0.45) / 0.9; 80 above.
  auto x_of = [](double f) { return std::log2(f / 1000); };
  const MeasuredCurve near =
      curve(62.5, 4000, 12, [&](double f) { return 92 + 2 * x_of(f); });
  const MeasuredCurve far = curve(125, 16000, 10, [](double) { return 80.0; });
  const SpliceBand b = splice_band(1000, 0.9);
  EXPECT_NEAR(b.low_hz, 1000 * std::exp2(-0.45), 1e-9);
  EXPECT_NEAR(b.high_hz, 1000 * std::exp2(0.45), 1e-9);
  EXPECT_NEAR(b.level_low_hz, 1000 * std::exp2(-1.0 / 6), 1e-9);
  EXPECT_NEAR(b.level_high_hz, 1000 * std::exp2(1.0 / 6), 1e-9);
  ASSERT_TRUE(covers_splice(near, b) && covers_splice(far, b));

  const std::optional<MergedLevel> m = merge_levels(near, far, b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shift_rows, 3u);
  EXPECT_NEAR(m->level_shift_db, -12, 1e-9);
  ASSERT_GT(m->f_hz.size(), 2u);
  EXPECT_EQ(m->f_hz.front(), 62.5);
  EXPECT_EQ(m->f_hz.back(), 16000);
  std::size_t between = 0;
  for (std::size_t i = 0; i < m->f_hz.size(); ++i) {
    const double f = m->f_hz[i], x = x_of(f);
    if (i) {
      EXPECT_GT(f, m->f_hz[i - 1]);
    }
    double expected = 80;
    if (f < b.low_hz) {
      expected = 80 + 2 * x;
    } else if (f <= b.high_hz) {
      expected = 80 + (1 - (x + 0.45) / 0.9) * 2 * x;
      ++between;
    }
    EXPECT_NEAR(m->level_db[i], expected, 1e-9) << f;
  }
  // Both fields' rows from f1 to f2: 11 of the near field's (x = k/12,
  // |k| <= 5) and 9 of the far field's (x = j/10, |j| <= 4), 1000 Hz
  // common to both.
  EXPECT_EQ(between, 11u + 9u - 1u);
}

TEST(NearFarMerge, SpliceCoverage) {
  const MeasuredCurve c = curve(100, 1000, 12, [](double) { return 0.0; });
  // A third of an octave: the level band and the crossfade alike.
  EXPECT_TRUE(covers_splice(c, splice_band(500, 1.0 / 3)));
  EXPECT_FALSE(covers_splice(c, splice_band(950, 1.0 / 3)));
  EXPECT_FALSE(covers_splice(c, splice_band(105, 1.0 / 3)));
  // A narrow crossfade still needs the third-octave level band.
  const SpliceBand narrow = splice_band(110, 0.1);
  EXPECT_NEAR(narrow.span_low_hz(), 110 * std::exp2(-1.0 / 6), 1e-9);
  EXPECT_FALSE(covers_splice(c, narrow));
  // A wide one its own width.
  const SpliceBand wide = splice_band(300, 4);
  EXPECT_NEAR(wide.span_high_hz(), 1200, 1e-9);
  EXPECT_FALSE(covers_splice(c, wide));
  // No far row in the level band.
  const MeasuredCurve sparse({{100, 0, 0}, {1000, 0, 0}},
                             MeasurementKind::kFrd);
  EXPECT_FALSE(merge_levels(c, sparse, splice_band(300, 1.0 / 3)));
}

}  // namespace
