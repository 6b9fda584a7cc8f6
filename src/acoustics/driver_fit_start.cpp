// The start from the curve and the mechanical side from a second curve's
// fit (driver_fit.h).
#include <algorithm>
#include <cmath>

#include "acoustics/driver_fit.h"

namespace {

// The frequency, between rows i and i + 1, where `value` (linear in log f
// between them) reaches `level`.
double crossing_hz(const std::vector<double>& f, std::size_t i, double a,
                   double b, double level) {
  const double t = (level - a) / (b - a);
  return std::exp(std::log(f[i]) + t * (std::log(f[i + 1]) - std::log(f[i])));
}

}  // namespace

StartReading start_from_curve(const ImpedanceCurve& c,
                              std::optional<double> re_ohm) {
  const std::vector<double>& f = c.f_hz;
  std::vector<double> m, ph;
  for (std::complex<double> z : c.z) {
    m.push_back(std::abs(z));
    ph.push_back(std::arg(z));
  }
  const std::size_t n = f.size();
  std::size_t peak = n;
  for (std::size_t i = 0; i < n && f[i] < 1000; ++i)
    if (peak == n || m[i] > m[peak]) peak = i;
  if (peak == n) return {std::nullopt, "no rows below 1 kHz"};
  // Still rising at 1 kHz: a tweeter's resonance above it, followed to its
  // top.
  while (peak + 1 < n && m[peak + 1] > m[peak]) ++peak;
  if (peak == 0)
    return {std::nullopt,
            "its largest impedance below 1 kHz is at the first "
            "row: no impedance peak"};
  if (peak == n - 1)
    return {std::nullopt,
            "its largest impedance below 1 kHz is at the last "
            "row: no impedance peak"};
  const double re0 =
      re_ohm ? *re_ohm : *std::min_element(m.begin() + peak, m.end());
  const double r0 = m[peak] / re0;
  // A peak of less than 20 % is noise or a driver in no state to measure.
  if (r0 < 1.2)
    return {std::nullopt,
            "no clear impedance peak below 1 kHz: its largest "
            "impedance is less than 1.2 times the lowest above "
            "it"};
  const double level = re0 * std::sqrt(r0);
  std::size_t lo = peak, hi = peak;
  while (lo > 0 && m[lo - 1] >= level) --lo;
  while (hi + 1 < n && m[hi + 1] >= level) ++hi;
  if (lo == 0 || hi + 1 == n)
    return {std::nullopt, std::string("the impedance peak's ") +
                              (lo == 0 ? "lower" : "upper") +
                              " side does not fall to Re sqrt(r0) within the "
                              "file"};
  const double f1 = crossing_hz(f, lo - 1, m[lo - 1], m[lo], level);
  const double f2 = crossing_hz(f, hi, m[hi], m[hi + 1], level);
  double fs = std::sqrt(f1 * f2);
  for (std::size_t i = lo; i < hi + 1; ++i)
    if (ph[i] >= 0 && ph[i + 1] < 0)
      fs = crossing_hz(f, i, ph[i], ph[i + 1], 0);
  const double qms = fs * std::sqrt(r0) / (f2 - f1);
  if (!std::isfinite(qms))
    return {std::nullopt, "the impedance peak is too narrow to measure"};
  return {FitStart{re0, fs, qms, qms / (r0 - 1)}, {}};
}

std::optional<double> mms_from_added_mass(double m_g, double fs_hz,
                                          double fs_loaded_hz) {
  if (!(fs_loaded_hz < fs_hz)) return std::nullopt;
  const double k = fs_hz / fs_loaded_hz;
  return m_g / (k * k - 1);
}

std::optional<double> vas_from_test_box(double vb_l, double fs_hz, double qes,
                                        double fc_hz, double qec) {
  const double ratio = fc_hz * qec / (fs_hz * qes);
  if (!(fc_hz > fs_hz) || !(ratio > 1)) return std::nullopt;
  return vb_l * (ratio - 1);
}
