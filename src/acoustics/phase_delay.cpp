#include "acoustics/phase_delay.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

#include "acoustics/minimum_phase.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The rows of one coherence sum at most: enough to find the peak's lobe.
constexpr std::size_t kSearchRows = 256;
constexpr double kMaxDelayS = 1;

double wrap(double rad) { return rad - 2 * kPi * std::round(rad / (2 * kPi)); }

struct Rows {
  std::vector<double> f;  // Hz, rising
  std::vector<double> d;  // measured less minimum phase, radians
};

// |sum exp(j (d_i + 2 pi f_i tau))| over every stride-th of rows [0, end).
double coherence(const Rows& r, std::size_t end, std::size_t stride,
                 double tau) {
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < end; i += stride)
    sum += std::polar(1.0, r.d[i] + 2 * kPi * r.f[i] * tau);
  return std::abs(sum);
}

// The delay that best aligns the two phases: the largest coherence, found
// over bands that double from the lowest octave up. The first band is
// searched over delays up to half a turn between its closest rows (beyond
// that its rows cannot tell a delay from one a turn away), each next one
// around the last band's best, in steps of 1/16 turn at the band's top.
double first_estimate(const Rows& r) {
  const std::size_t rows = r.f.size();
  auto band_end = [&](double top) {
    return static_cast<std::size_t>(
        std::upper_bound(r.f.begin(), r.f.end(), top) - r.f.begin());
  };
  std::size_t end = std::max<std::size_t>(band_end(2 * r.f.front()), 8);
  double closest = r.f[1] - r.f[0];
  for (std::size_t i = 1; i + 1 < end; ++i)
    closest = std::min(closest, r.f[i + 1] - r.f[i]);
  double half_range = std::min(0.5 / closest, kMaxDelayS);
  double centre = 0;
  for (;;) {
    const double top = r.f[end - 1];
    const double step = 1 / (16 * top);
    const std::size_t stride = std::max<std::size_t>(1, end / kSearchRows);
    const long steps = static_cast<long>(std::ceil(half_range / step));
    double best = centre;
    double best_value = -1;
    for (long m = -steps; m <= steps; ++m) {
      const double tau = centre + static_cast<double>(m) * step;
      const double value = coherence(r, end, stride, tau);
      if (value > best_value) {
        best_value = value;
        best = tau;
      }
    }
    centre = best;
    if (end == rows) return centre;
    half_range = 4 * step;
    end = std::max(band_end(2 * top), end + 1);
  }
}

}  // namespace

std::optional<ExcessDelay> excess_delay(
    const std::vector<double>& f_hz, const std::vector<double>& level_db,
    const std::vector<double>& measured_phase_deg,
    const std::vector<double>& minimum_phase_deg) {
  const double median = median_level_db(level_db);
  Rows r;
  for (std::size_t i = 0; i < f_hz.size(); ++i) {
    if (!(std::abs(level_db[i] - median) <= 10)) continue;
    r.f.push_back(f_hz[i]);
    r.d.push_back((measured_phase_deg[i] - minimum_phase_deg[i]) * kPi / 180);
  }
  const std::size_t rows = r.f.size();
  if (rows < 8) return std::nullopt;

  const double tau0 = first_estimate(r);
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < rows; ++i)
    sum += std::polar(1.0, r.d[i] + 2 * kPi * r.f[i] * tau0);
  const double c0 = std::arg(sum);
  // Each difference within half a turn of c0 - 2 pi f tau0, less that line:
  // w = (c - c0) - 2 pi f (tau - tau0), fitted by least squares.
  std::vector<double> w(rows);
  double mean_f = 0;
  double mean_w = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    w[i] = wrap(r.d[i] + 2 * kPi * r.f[i] * tau0 - c0);
    mean_f += r.f[i];
    mean_w += w[i];
  }
  mean_f /= static_cast<double>(rows);
  mean_w /= static_cast<double>(rows);
  double sff = 0;
  double sfw = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    sff += (r.f[i] - mean_f) * (r.f[i] - mean_f);
    sfw += (r.f[i] - mean_f) * (w[i] - mean_w);
  }
  const double slope = sfw / sff;  // rows rise: sff > 0
  double ss = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const double e = w[i] - mean_w - slope * (r.f[i] - mean_f);
    ss += e * e;
  }
  return ExcessDelay{tau0 - slope / (2 * kPi), r.f.front(), r.f.back(),
                     std::sqrt(ss / static_cast<double>(rows)) * 180 / kPi};
}
