#include "acoustics/smoothing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Sum = std::complex<long double>;

// The integrals over ln f of |H|^2 (scaled by the loudest row's) and of H,
// by trapezoids: as sums from the first row to each row, so that a
// window's is a difference and its partial segments at the ends (long
// double: a quiet window's difference keeps its digits beside a loud sum).
class Integrals {
 public:
  Integrals(const MeasuredCurve& curve, double ref_db)
      : curve_(curve), ref_db_(ref_db) {
    const auto& p = curve.points();
    x_.resize(p.size());
    power_.resize(p.size());
    field_.resize(p.size());
    power_sum_.assign(p.size(), 0);
    field_sum_.assign(p.size(), 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      x_[i] = std::log(p[i].f_hz);
      power_[i] = power(p[i].value);
      field_[i] = field(p[i].value, p[i].phase_deg);
      if (i == 0) continue;
      const long double w = 0.5L * (x_[i] - x_[i - 1]);
      power_sum_[i] = power_sum_[i - 1] + w * (power_[i - 1] + power_[i]);
      field_sum_[i] =
          field_sum_[i - 1] + w * Sum(field_[i - 1].real() + field_[i].real(),
                                      field_[i - 1].imag() + field_[i].imag());
    }
  }

  // Over [f_lo, f_hi], within the data's range.
  void over(double f_lo, double f_hi, long double& power_integral,
            Sum& field_integral) const {
    const double x_lo = std::log(f_lo);
    const double x_hi = std::log(f_hi);
    const std::size_t a = segment(f_lo);
    const std::size_t b = segment(f_hi);
    const CurveValue lo = curve_.at(f_lo);
    const CurveValue hi = curve_.at(f_hi);
    const double p_lo = power(lo.magnitude);
    const double p_hi = power(hi.magnitude);
    const std::complex<double> h_lo = field(lo.magnitude, lo.phase_deg);
    const std::complex<double> h_hi = field(hi.magnitude, hi.phase_deg);
    if (a == b) {
      const double w = 0.5 * (x_hi - x_lo);
      power_integral = w * (p_lo + p_hi);
      field_integral = Sum(w * (h_lo + h_hi));
      return;
    }
    // [f_lo, row a + 1], the rows a + 1 .. b, [row b, f_hi].
    const double w_lo = 0.5 * (x_[a + 1] - x_lo);
    const double w_hi = 0.5 * (x_hi - x_[b]);
    power_integral = power_sum_[b] - power_sum_[a + 1] +
                     w_lo * (p_lo + power_[a + 1]) + w_hi * (power_[b] + p_hi);
    field_integral = field_sum_[b] - field_sum_[a + 1] +
                     Sum(w_lo * (h_lo + field_[a + 1])) +
                     Sum(w_hi * (field_[b] + h_hi));
  }

 private:
  double power(double db) const { return std::pow(10.0, (db - ref_db_) / 10); }
  std::complex<double> field(double db, double phase_deg) const {
    return std::polar(std::pow(10.0, (db - ref_db_) / 20),
                      phase_deg * kPi / 180);
  }
  // The segment [i, i + 1] holding f, the last one for the last row.
  std::size_t segment(double f) const {
    const auto& p = curve_.points();
    const auto it = std::upper_bound(
        p.begin(), p.end(), f,
        [](double v, const MeasurementPoint& q) { return v < q.f_hz; });
    const std::size_t i = static_cast<std::size_t>(it - p.begin());
    return std::min(i == 0 ? 0 : i - 1, p.size() - 2);
  }

  const MeasuredCurve& curve_;
  double ref_db_;
  std::vector<double> x_;
  std::vector<double> power_;
  std::vector<std::complex<double>> field_;
  std::vector<long double> power_sum_;
  std::vector<Sum> field_sum_;
};

}  // namespace

std::vector<MeasurementPoint> smooth_octave(
    const std::vector<MeasurementPoint>& points, int n, bool has_phase) {
  std::vector<MeasurementPoint> out = points;
  if (points.size() < 2 || n <= 0) return out;
  double ref_db = points.front().value;
  for (const MeasurementPoint& p : points) ref_db = std::max(ref_db, p.value);
  const MeasuredCurve curve(points, MeasurementKind::kFrd);
  const Integrals integrals(curve, ref_db);
  const double half = std::pow(2.0, 1.0 / (2 * n));
  const double f_min = points.front().f_hz;
  const double f_max = points.back().f_hz;
  for (MeasurementPoint& p : out) {
    const double lo = std::max(f_min, p.f_hz / half);
    const double hi = std::min(f_max, p.f_hz * half);
    long double power = 0;
    Sum field = 0;
    integrals.over(lo, hi, power, field);
    const double width = std::log(hi / lo);
    const double mean = static_cast<double>(power) / width;
    if (mean > 0 && std::isfinite(mean))
      p.value = ref_db + 10 * std::log10(mean);
    if (!has_phase || field == Sum(0)) continue;
    const double arg =
        std::arg(std::complex<double>(static_cast<double>(field.real()),
                                      static_cast<double>(field.imag()))) *
        180 / kPi;
    p.phase_deg += std::remainder(arg - p.phase_deg, 360.0);
  }
  return out;
}
