#include "acoustics/phase_delay.h"

#include <cmath>
#include <complex>
#include <cstddef>

#include "acoustics/minimum_phase.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double wrap(double rad) { return rad - 2 * kPi * std::round(rad / (2 * kPi)); }

}  // namespace

std::optional<ExcessDelay> excess_delay(
    const std::vector<double>& f_hz, const std::vector<double>& level_db,
    const std::vector<double>& measured_phase_deg,
    const std::vector<double>& minimum_phase_deg) {
  const double median = median_level_db(level_db);
  std::vector<double> f;
  std::vector<double> d;  // radians
  for (std::size_t i = 0; i < f_hz.size(); ++i) {
    if (std::abs(level_db[i] - median) > 10) continue;
    f.push_back(f_hz[i]);
    d.push_back((measured_phase_deg[i] - minimum_phase_deg[i]) * kPi / 180);
  }
  if (f.size() < 8) return std::nullopt;
  // First estimate: consecutive differences, wrapped.
  double num = 0;
  double den = 0;
  for (std::size_t i = 1; i < f.size(); ++i) {
    const double df = f[i] - f[i - 1];
    num += -wrap(d[i] - d[i - 1]) / (2 * kPi) * df;
    den += df * df;
  }
  const double tau0 = num / den;
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < f.size(); ++i)
    sum += std::polar(1.0, d[i] + 2 * kPi * f[i] * tau0);
  const double c0 = std::arg(sum);
  // Least squares of w = c - 2 pi f (tau - tau0).
  const std::size_t rows = f.size();
  std::vector<double> w(rows);
  double mean_f = 0;
  double mean_w = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    w[i] = wrap(d[i] + 2 * kPi * f[i] * tau0 - c0);
    mean_f += f[i];
    mean_w += w[i];
  }
  mean_f /= static_cast<double>(rows);
  mean_w /= static_cast<double>(rows);
  double sff = 0;
  double sfw = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    sff += (f[i] - mean_f) * (f[i] - mean_f);
    sfw += (f[i] - mean_f) * (w[i] - mean_w);
  }
  const double slope = sfw / sff;
  double ss = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const double r = w[i] - mean_w - slope * (f[i] - mean_f);
    ss += r * r;
  }
  return ExcessDelay{tau0 - slope / (2 * kPi), f.front(), f.back(),
                     std::sqrt(ss / static_cast<double>(rows)) * 180 / kPi};
}
