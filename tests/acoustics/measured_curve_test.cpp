#include "acoustics/measured_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MeasuredCurve, IsLinearInLogFrequencyBetweenPoints) {
  MeasuredCurve c({{100, 80, 0}, {1000, 90, -90}}, MeasurementKind::kFrd);
  // Expected: v0 + (v1 - v0) log10(f / 100), evaluated with mpmath.
  const struct {
    double f, db, phase;
  } cases[] = {
      {100, 80, 0},
      {200, 83.010299956639812, -27.092699609758308},
      {316.22776601683793, 85, -45},
      {500, 86.989700043360188, -62.907300390241692},
      {1000, 90, -90},
  };
  for (const auto& k : cases) {
    CurveValue v = c.at(k.f);
    EXPECT_NEAR(v.magnitude, k.db, 1e-12) << k.f;
    EXPECT_NEAR(v.phase_deg, k.phase, 1e-12) << k.f;
  }
}

// Values that are not linear in the point index show a lookup that picks
// the wrong segment; the grid is not evenly spaced.
TEST(MeasuredCurve, FindsTheSegmentOfEveryFrequency) {
  std::vector<MeasurementPoint> points;
  double f = 10;
  for (int k = 0; k < 300; ++k) {
    points.push_back({f, double(k) * k, 0});
    f *= k % 3 == 0 ? 1.01 : 1.03;
  }
  MeasuredCurve c(points, MeasurementKind::kZma);
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    // Exactly the point, and halfway in log f to the next one.
    EXPECT_EQ(c.at(points[k].f_hz).magnitude, points[k].value) << k;
    double mid = std::sqrt(points[k].f_hz * points[k + 1].f_hz);
    EXPECT_NEAR(c.at(mid).magnitude,
                (points[k].value + points[k + 1].value) / 2, 1e-7)
        << k;
  }
  EXPECT_EQ(c.at(points.back().f_hz).magnitude, points.back().value);
}

TEST(MeasuredCurve, CoversItsRangeAndNoMore) {
  MeasuredCurve c({{20, 6, 10}, {400, 7, 20}, {20000, 8, 30}},
                  MeasurementKind::kZma);
  EXPECT_EQ(c.min_hz(), 20);
  EXPECT_EQ(c.max_hz(), 20000);
  EXPECT_EQ(c.at(20).magnitude, 6);
  EXPECT_EQ(c.at(20000).phase_deg, 30);
  for (double f : {std::nextafter(20.0, 0.0), std::nextafter(20000.0, 1e9), 0.0,
                   -100.0, std::nan("")}) {
    EXPECT_FALSE(c.covers(f)) << f;
    EXPECT_TRUE(std::isnan(c.at(f).magnitude)) << f;
    EXPECT_TRUE(std::isnan(c.at(f).phase_deg)) << f;
    EXPECT_TRUE(std::isnan(c.complex_at(f).real())) << f;
  }
  EXPECT_TRUE(c.covers(20));
  EXPECT_TRUE(c.covers(20000));
}

TEST(MeasuredCurve, UnwrapsPhaseAcrossHalfATurn) {
  // A phase falling through -180 degrees as a measurement writes it, then
  // a point written several turns away.
  MeasuredCurve c({{100, 1, -150},
                   {200, 1, -175},
                   {400, 1, 175},
                   {800, 1, 150},
                   {1600, 1, 150 + 3 * 360 - 20}},
                  MeasurementKind::kFrd);
  const double unwrapped[] = {-150, -175, -185, -210, -230};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(c.points()[i].phase_deg, unwrapped[i]) << i;
  // Halfway in log f between 200 and 400 Hz: -180, not 0.
  EXPECT_NEAR(c.at(std::sqrt(200.0 * 400)).phase_deg, -180, 1e-12);
  EXPECT_NEAR(c.at(std::sqrt(400.0 * 800)).phase_deg, -197.5, 1e-12);

  // A rising phase unwraps upward.
  MeasuredCurve up({{10, 1, 170}, {20, 1, -170}}, MeasurementKind::kFrd);
  EXPECT_EQ(up.points()[1].phase_deg, 190);
}

// Neighbouring doubles as frequencies share their log10; phases near the
// largest doubles overflow a plain difference.
TEST(MeasuredCurve, StaysFiniteOnExtremeButValidPoints) {
  const double f1 = std::nextafter(1000.0, 2000.0);
  MeasuredCurve close({{1000, 1, 0}, {f1, 2, 10}}, MeasurementKind::kZma);
  EXPECT_EQ(close.at(1000).magnitude, 1);
  EXPECT_EQ(close.at(f1).magnitude, 2);
  EXPECT_EQ(close.at(f1).phase_deg, 10);

  MeasuredCurve turns({{10, 1, 1.7e308}, {20, 1, -1.7e308}, {30, 1, 0}},
                      MeasurementKind::kFrd);
  for (const MeasurementPoint& p : turns.points())
    EXPECT_TRUE(std::isfinite(p.phase_deg)) << p.f_hz;
  EXPECT_TRUE(std::isfinite(turns.at(15).phase_deg));
}

TEST(MeasuredCurve, GivesComplexValues) {
  // ZMA: 8 (cos 30 + j sin 30); FRD at 85 dB, -45 degrees (halfway between
  // the points in log f): 10^(85/20) (cos 45, -sin 45), both from mpmath.
  MeasuredCurve zma({{100, 8, 30}, {200, 9, 40}}, MeasurementKind::kZma);
  std::complex<double> z = zma.complex_at(100);
  EXPECT_NEAR(z.real(), 6.9282032302755092, 1e-14);
  EXPECT_NEAR(z.imag(), 4, 1e-14);

  MeasuredCurve frd({{100, 80, 0}, {1000, 90, -90}}, MeasurementKind::kFrd);
  std::complex<double> p = frd.complex_at(316.22776601683793);
  EXPECT_NEAR(p.real(), 12574.334296829354, 1e-9);
  EXPECT_NEAR(p.imag(), -12574.334296829354, 1e-9);
}

}  // namespace
