#include "acoustics/smoothing.h"

#include <cmath>
#include <complex>
#include <cstddef>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

std::vector<MeasurementPoint> smooth_octave(
    const std::vector<MeasurementPoint>& points, int n, bool has_phase) {
  // Simple form: the rows inside the window, trapezoids in ln f.
  std::vector<MeasurementPoint> out = points;
  if (points.size() < 2 || n <= 0) return out;
  const double half = std::log(2.0) / (2 * n);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = std::log(points[i].f_hz);
    double power = 0;
    std::complex<double> sum = 0;
    double width = 0;
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
      const double x0 = std::log(points[j].f_hz);
      const double x1 = std::log(points[j + 1].f_hz);
      if (x1 < x - half || x0 > x + half) continue;
      const double dx = x1 - x0;
      const double p0 = std::pow(10.0, points[j].value / 10);
      const double p1 = std::pow(10.0, points[j + 1].value / 10);
      power += 0.5 * dx * (p0 + p1);
      sum += 0.5 * dx *
             (std::polar(std::sqrt(p0), points[j].phase_deg * kPi / 180) +
              std::polar(std::sqrt(p1), points[j + 1].phase_deg * kPi / 180));
      width += dx;
    }
    if (width <= 0 || power <= 0) continue;
    out[i].value = 10 * std::log10(power / width);
    if (has_phase) out[i].phase_deg = std::arg(sum) * 180 / kPi;
  }
  return out;
}
