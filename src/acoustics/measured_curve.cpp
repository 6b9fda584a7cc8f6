#include "acoustics/measured_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "acoustics/acoustics.h"

MeasuredCurve::MeasuredCurve(std::vector<MeasurementPoint> points,
                             MeasurementKind kind)
    : kind_(kind), points_(std::move(points)) {
  for (std::size_t i = 1; i < points_.size(); ++i) {
    // Whole turns that bring this phase nearest the previous one; any
    // number of them, for files whose phase is not wrapped to one turn.
    double raw = points_[i].phase_deg, previous = points_[i - 1].phase_deg;
    double phase = raw - 360.0 * std::round((raw - previous) / 360.0);
    // Phases near the largest doubles overflow above; their remainders
    // of a turn do not.
    if (!std::isfinite(phase))
      phase = previous + std::remainder(std::remainder(raw, 360.0) -
                                            std::remainder(previous, 360.0),
                                        360.0);
    points_[i].phase_deg = phase;
  }
}

bool MeasuredCurve::covers(double f_hz) const {
  return f_hz >= min_hz() && f_hz <= max_hz();
}

CurveValue MeasuredCurve::at(double f_hz) const {
  if (!covers(f_hz)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  // The segment [i, i + 1] holding f_hz; the last one for the top frequency.
  auto above = std::upper_bound(
      points_.begin(), points_.end(), f_hz,
      [](double f, const MeasurementPoint& p) { return f < p.f_hz; });
  std::size_t i =
      std::min<std::size_t>(above - points_.begin(), points_.size() - 1) - 1;
  const MeasurementPoint &a = points_[i], &b = points_[i + 1];
  // The logarithms are taken here rather than kept beside each point, which
  // would add a third to a curve's memory. Frequencies a few roundings apart
  // can share their log10: linear in f there, where the two make no
  // difference.
  const double log_a = std::log10(a.f_hz);
  const double span = std::log10(b.f_hz) - log_a;
  double t = span > 0 ? (std::log10(f_hz) - log_a) / span
                      : (f_hz - a.f_hz) / (b.f_hz - a.f_hz);
  // (1 - t) a + t b gives a's and b's values exactly at t = 0 and t = 1.
  return {(1 - t) * a.value + t * b.value,
          (1 - t) * a.phase_deg + t * b.phase_deg};
}

std::complex<double> MeasuredCurve::complex_at(double f_hz) const {
  CurveValue v = at(f_hz);
  double magnitude = kind_ == MeasurementKind::kFrd
                         ? std::pow(10.0, v.magnitude / 20)
                         : v.magnitude;
  double phase = v.phase_deg * (kPi / 180);
  return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}
