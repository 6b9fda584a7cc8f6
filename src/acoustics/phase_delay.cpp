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
constexpr double kFirstBandHz = 512;
// At most this many steps either side: a first band made wide by sparse
// rows is searched over 4096 / (8 B) at most.
constexpr double kMaxSteps = 4096;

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
// over bands that double in width from the lowest rows up. The first band
// (up to kFirstBandHz wide, at least eight rows) is searched over delays up
// to half a turn between its closest rows (beyond that its rows cannot tell
// a delay from one a turn away), at most kMaxDelayS; each next one around
// the last one's best. The coherence of a band of width B changes with the
// delay over about 1/B (it depends on f - f0 alone), so it is searched in
// steps of 1/(8B): at most 2 kMaxSteps steps at first, sixteen in each
// band after.
double first_estimate(const Rows& r) {
  const std::size_t rows = r.f.size();
  const double f0 = r.f.front();
  auto band_end = [&](double width) {
    return static_cast<std::size_t>(
        std::upper_bound(r.f.begin(), r.f.end(), f0 + width) - r.f.begin());
  };
  std::size_t end =
      std::max<std::size_t>(band_end(std::min(f0, kFirstBandHz)), 8);
  double closest = r.f[1] - r.f[0];
  for (std::size_t i = 1; i + 1 < end; ++i)
    closest = std::min(closest, r.f[i + 1] - r.f[i]);
  double half_range = std::min(0.5 / closest, kMaxDelayS);
  double centre = 0;
  for (;;) {
    const double band = r.f[end - 1] - f0;
    const double step = 1 / (8 * band);
    const std::size_t stride = std::max<std::size_t>(1, end / kSearchRows);
    const long steps = static_cast<long>(
        std::ceil(std::min(half_range, kMaxSteps * step) / step));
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
    end = std::max(band_end(2 * band), end + 1);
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
