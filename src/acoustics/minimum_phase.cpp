#include "acoustics/minimum_phase.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <unsupported/Eigen/FFT>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDbPerOctavePerOrder = 6.0205999132796239;  // 20 log10 2
constexpr double kNeperPerDb = 0.11512925464970229;          // ln 10 / 20
constexpr std::size_t kMinFft = std::size_t{1} << 14;
constexpr std::size_t kMaxFft = std::size_t{1} << 21;
constexpr double kLowestHz = 1e-6;
constexpr double kHighestHz = 1e12;
constexpr const char* kOutside =
    "reaches beyond 1e-6 Hz to 1e12 Hz, the range a minimum phase is "
    "computed over";
constexpr const char* kTooFewRows = "has fewer than eight rows";
constexpr const char* kNotRising = "has frequencies that do not rise";
constexpr const char* kNarrow = "spans less than an octave";

// The least-squares slope of level on log2 f over rows [begin, end).
double fitted_slope(const std::vector<double>& f,
                    const std::vector<double>& level, std::size_t begin,
                    std::size_t end) {
  const double count = static_cast<double>(end - begin);
  double mean_x = 0;
  double mean_y = 0;
  for (std::size_t i = begin; i < end; ++i) {
    mean_x += std::log2(f[i]);
    mean_y += level[i];
  }
  mean_x /= count;
  mean_y /= count;
  double sxx = 0;
  double sxy = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double dx = std::log2(f[i]) - mean_x;
    sxx += dx * dx;
    sxy += dx * (level[i] - mean_y);
  }
  return sxx > 0 ? sxy / sxx : 0;
}

struct Grid {
  std::size_t n;  // the FFT's length: bins 0..n/2 from 0 Hz to the top
  double top_hz;
  bool capped;
};

// The grid for data from fa to fb: top 4 fb, fa spanning 8 bins where
// 2^21 bins allow it.
Grid grid_for(double fa, double fb) {
  const double needed = 64 * fb / fa;  // 2 (4 fb) / (fa / 8)
  std::size_t n = kMinFft;
  while (static_cast<double>(n) < needed && n < kMaxFft) n *= 2;
  return {n, 4 * fb, static_cast<double>(n) < needed};
}

// 1 / sin^2 y - 1 / y^2 for y in [0, pi/2], by its series near 0 where the
// difference would lose its digits.
double inverse_sin2_less_inverse_y2(double y) {
  if (y < 0.05) {
    const double y2 = y * y;
    return 1.0 / 3 + y2 / 15 + 2 * y2 * y2 / 189;
  }
  const double s = std::sin(y);
  return 1 / (s * s) - 1 / (y * y);
}

// The integral of ln(1 + (g/f)^2) / f^2 over f from top to infinity:
// (1/g) [t ln(1 + t^2) - 2t + 2 atan t] at t = g / top.
double tail_integral(double g, double top) {
  const double t = g / top;
  return (t * std::log1p(t * t) - 2 * t + 2 * std::atan(t)) / g;
}

// The factors in closed form: the tails A and the shelf S,
//   ln A = -(a/2) ln(1 + (fa/f)^2) - (b/2) ln(1 + (f/fb)^2)
//   ln S = (c/2) (ln(1 + (f/fb)^2) - ln(1 + (f/fa)^2))
struct Closed {
  double a, b, c, fa, fb;
  double ln_shelf(double f) const {
    return 0.5 * c *
           (std::log1p((f / fb) * (f / fb)) - std::log1p((f / fa) * (f / fa)));
  }
  double ln_magnitude(double f) const {
    return -0.5 * a * std::log1p((fa / f) * (fa / f)) -
           0.5 * b * std::log1p((f / fb) * (f / fb)) + ln_shelf(f);
  }
  // ln |H| below fa (at the slope 6.02 a dB per octave) less ln (A S),
  // and less ln |H(fa)|.
  double ln_low_beyond(double f) const {
    return 0.5 * a * std::log1p((f / fa) * (f / fa)) +
           0.5 * b * std::log1p((f / fb) * (f / fb)) - ln_shelf(f);
  }
  // The same above fb at the slope -6.02 b dB per octave, less ln |H(fa)|
  // too (with c's choice the remainder tends to it at infinity as well):
  // ((b - c)/2) ln(1 + (fb/f)^2) + ((a + c)/2) ln(1 + (fa/f)^2).
  double ln_high_beyond_from_limit(double f) const {
    return 0.5 * (b - c) * std::log1p((fb / f) * (fb / f)) +
           0.5 * (a + c) * std::log1p((fa / f) * (fa / f));
  }
  // a atan(fa/f) - b atan(f/fb) + c (atan(f/fb) - atan(f/fa)), with
  // atan(fa/f) = pi/2 - atan(f/fa) for f > 0.
  double phase(double f) const {
    return a * (kPi / 2) - (a + c) * std::atan(f / fa) +
           (c - b) * std::atan(f / fb);
  }
};

using Fft = Eigen::FFT<double>;
using Spectrum = std::vector<std::complex<double>>;

// The grid's two transforms are of sequences with a symmetry: the level is
// even about 0 and about n/2, the folded cepstrum is zero beyond n/2. Each
// is done by one real FFT of N = n/2 points, half the length of the n-point
// DFT it stands for (W. H. Press et al., "Numerical Recipes", 3rd ed.,
// 2007, sec. 12.4.2, cosine transform 1 and sine transform).

// x[0..N] becomes the n-point DFT (n = 2N, real) of x continued evenly,
// x[n - k] = x[k]:
//   C[m] = x[0] + (-1)^m x[N] + 2 sum_{k=1}^{N-1} x[k] cos(pi k m / N).
// With y[k] = (x[k] + x[N-k]) - 2 sin(pi k / N) (x[k] - x[N-k]) and Y its
// N-point FFT: C[2m] = Re Y[m], C[2m+1] = C[2m-1] - Im Y[m], C[1] summed
// directly.
void even_transform(std::vector<double>& x, Fft& fft, Spectrum& y) {
  const std::size_t big_n = x.size() - 1;
  const std::size_t quarter = big_n / 2;
  const double step = kPi / static_cast<double>(big_n);
  double c1 = x[0] - x[big_n];
  x[0] += x[big_n];
  for (std::size_t k = 1; k < quarter; ++k) {
    const double a = x[k];
    const double b = x[big_n - k];
    const double angle = step * static_cast<double>(k);
    c1 += 2 * std::cos(angle) * (a - b);
    const double odd = 2 * std::sin(angle) * (a - b);
    x[k] = a + b - odd;
    x[big_n - k] = a + b + odd;
  }
  x[quarter] *= 2;
  fft.fwd(y.data(), x.data(), static_cast<Eigen::Index>(big_n));
  x[0] = y[0].real();
  x[1] = c1;
  for (std::size_t m = 1; m < quarter; ++m) {
    x[2 * m] = y[m].real();
    x[2 * m + 1] = x[2 * m - 1] - y[m].imag();
  }
  x[big_n] = y[quarter].real();
}

// g[0..N] becomes the imaginary part of the n-point DFT (n = 2N) of g
// followed by zeros:
//   P[k] = -sum_{m=1}^{N-1} g[m] sin(pi m k / N)
// (g[0] and g[N] add to the real part alone). With y[0] = 0, y[m] =
// sin(pi m / N) (g[m] + g[N-m]) + (g[m] - g[N-m]) / 2 and Y its N-point FFT,
// the sums S = -P are S[2k] = -Im Y[k], S[2k+1] = S[2k-1] + Re Y[k],
// S[1] = Re Y[0] / 2.
void odd_transform(std::vector<double>& g, Fft& fft, Spectrum& y) {
  const std::size_t big_n = g.size() - 1;
  const std::size_t quarter = big_n / 2;
  const double step = kPi / static_cast<double>(big_n);
  g[0] = 0;
  for (std::size_t m = 1; m < quarter; ++m) {
    const double a = g[m];
    const double b = g[big_n - m];
    const double even = std::sin(step * static_cast<double>(m)) * (a + b);
    g[m] = even + 0.5 * (a - b);
    g[big_n - m] = even - 0.5 * (a - b);
  }
  g[quarter] *= 2;
  fft.fwd(y.data(), g.data(), static_cast<Eigen::Index>(big_n));
  double odd_sum = 0.5 * y[0].real();
  g[0] = 0;
  g[1] = -odd_sum;
  for (std::size_t k = 1; k < quarter; ++k) {
    g[2 * k] = y[k].imag();
    odd_sum += y[k].real();
    g[2 * k + 1] = -odd_sum;
  }
  g[big_n] = 0;
}

}  // namespace

EndSlopes end_slopes(const std::vector<double>& f_hz,
                     const std::vector<double>& level_db) {
  const std::size_t rows = f_hz.size();
  if (rows < 2 || level_db.size() != rows) return {0, 0};
  const double third = std::cbrt(2.0) * (1 + 1e-12);
  const std::size_t low_end = std::max<std::size_t>(
      2, static_cast<std::size_t>(
             std::upper_bound(f_hz.begin(), f_hz.end(), f_hz.front() * third) -
             f_hz.begin()));
  const std::size_t high_begin = std::min<std::size_t>(
      rows - 2,
      static_cast<std::size_t>(
          std::lower_bound(f_hz.begin(), f_hz.end(), f_hz.back() / third) -
          f_hz.begin()));
  return {fitted_slope(f_hz, level_db, 0, low_end),
          fitted_slope(f_hz, level_db, high_begin, rows)};
}

std::string minimum_phase_refusal(const std::vector<double>& f_hz) {
  if (f_hz.size() < 8) return kTooFewRows;
  for (std::size_t i = 0; i < f_hz.size(); ++i)
    if (!(f_hz[i] > 0) || !std::isfinite(f_hz[i]) ||
        (i > 0 && !(f_hz[i] > f_hz[i - 1])))
      return kNotRising;
  if (f_hz.back() < 2 * f_hz.front()) return kNarrow;
  // Far beyond these the closed forms' (f / fa)^2, the grid's top 4 fb and
  // the tails' integrals, which scale as 1 / f, overflow; no measurement
  // comes near them.
  if (f_hz.front() < kLowestHz || f_hz.back() > kHighestHz) return kOutside;
  return {};
}

bool minimum_phase_too_little(const std::string& refusal) {
  return refusal == kTooFewRows || refusal == kNotRising || refusal == kNarrow;
}

double median_level_db(const std::vector<double>& level_db) {
  if (level_db.empty()) return 0;
  std::vector<double> v = level_db;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + mid, v.end());
  const double upper = v[mid];
  if (v.size() % 2 == 1) return upper;
  return (*std::max_element(v.begin(), v.begin() + mid) + upper) / 2;
}

MinimumPhase minimum_phase(const std::vector<double>& f_hz,
                           const std::vector<double>& level_db) {
  const std::size_t rows = f_hz.size();
  const EndSlopes fitted = end_slopes(f_hz, level_db);
  MinimumPhase out;
  out.slope_low_db_per_octave = std::clamp(fitted.low_db_per_octave, 0.0, 24.0);
  out.slope_high_db_per_octave =
      std::clamp(fitted.high_db_per_octave, -24.0, 0.0);
  const double fa = f_hz.front();
  const double fb = f_hz.back();
  const Closed closed{
      out.slope_low_db_per_octave / kDbPerOctavePerOrder,
      -out.slope_high_db_per_octave / kDbPerOctavePerOrder,
      (level_db.back() - level_db.front()) * kNeperPerDb / std::log(fa / fb),
      fa, fb};
  // The remainder ln |H / (A S)| at row i.
  auto rest = [&](std::size_t i) {
    return level_db[i] * kNeperPerDb - closed.ln_magnitude(f_hz[i]);
  };

  const Grid grid = grid_for(fa, fb);
  out.grid_capped = grid.capped;
  const std::size_t half = grid.n / 2;
  const double df = 2 * grid.top_hz / static_cast<double>(grid.n);

  // The remainder on bins 0..n/2; the n-point circle continues it evenly.
  // Beyond the ends the data goes on at the slopes used, so that the
  // remainder tends to ln |H(fa)| both at 0 Hz and at infinity.
  const double low_end = level_db.front() * kNeperPerDb;
  std::vector<double> real(half + 1);
  // The grid's spectrum is periodic: beyond its top it mirrors the grid
  // where the remainder levels off towards its limit. Bode's relation,
  //   phase(f) = (2f / pi) integral (R(f') - R(f)) / (f'^2 - f^2) df',
  // then takes M = integral over f' > top of (R_grid - R) / f'^2 (for
  // f << top the rest is smaller by (f / top)^2), which is taken out:
  //   phase(f) -= (2f / pi) M
  const double limit = low_end;
  double images = 0;
  // The segment [j, j + 1] of the bin's frequency, with the remainder and
  // ln f at its ends, each row's computed once as the walk reaches it.
  std::size_t j = 0;
  double rest0 = rest(0), rest1 = rest(1);
  double log0 = std::log(f_hz[0]), log1 = std::log(f_hz[1]);
  for (std::size_t k = 0; k <= half; ++k) {
    const double f = static_cast<double>(k) * df;
    double v;
    if (f <= fa) {
      v = low_end + closed.ln_low_beyond(f);
    } else if (f >= fb) {
      v = limit + closed.ln_high_beyond_from_limit(f);
    } else {
      if (f_hz[j + 1] < f) {
        const std::size_t previous = j;
        while (f_hz[j + 1] < f) ++j;
        if (j == previous + 1) {
          rest0 = rest1, log0 = log1;
        } else {
          rest0 = rest(j), log0 = std::log(f_hz[j]);
        }
        rest1 = rest(j + 1), log1 = std::log(f_hz[j + 1]);
      }
      const double t = (std::log(f) - log0) / (log1 - log0);
      v = (1 - t) * rest0 + t * rest1;
    }
    real[k] = v;
    // The grid's images of this bin beyond the top, 2 m top +- f for
    // m >= 1, weigh (pi / 2top)^2 / sin^2(pi f / 2top) - 1 / f^2 in all.
    const double weight = (k == 0 || k == half) ? 0.5 : 1;
    images += weight * (v - limit) *
              inverse_sin2_less_inverse_y2(kPi * f / (2 * grid.top_hz));
  }
  const double image_scale = kPi / (2 * grid.top_hz);
  const double beyond_top =
      images * df * image_scale * image_scale -
      0.5 * (closed.b - closed.c) * tail_integral(fb, grid.top_hz) -
      0.5 * (closed.a + closed.c) * tail_integral(fa, grid.top_hz);

  Fft fft;
  fft.SetFlag(Fft::HalfSpectrum);
  Spectrum spectrum(half / 2 + 1);
  // The real cepstrum (the transform of an even sequence is real), folded
  // onto positive quefrencies, and its transform's imaginary part.
  even_transform(real, fft, spectrum);
  const double scale = 1 / static_cast<double>(grid.n);
  real[0] = 0;  // the mean level: no phase
  for (std::size_t m = 1; m < half; ++m) real[m] *= 2 * scale;
  real[half] *= scale;
  odd_transform(real, fft, spectrum);
  spectrum = {};

  out.phase_deg.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const double f = f_hz[i];
    const double x = f / df;
    const std::size_t k = std::min(static_cast<std::size_t>(x), half - 1);
    const double t = x - static_cast<double>(k);
    const double transformed = (1 - t) * real[k] + t * real[k + 1];
    out.phase_deg[i] =
        (transformed - 2 * f / kPi * beyond_top + closed.phase(f)) * 180 / kPi;
  }
  return out;
}
