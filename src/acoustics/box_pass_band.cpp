#include "acoustics/box_pass_band.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/box_circuit.h"
#include "acoustics/search.h"

using namespace box_circuit;

namespace {

// Points of the log-spaced scans behind the pass-band figures; each figure
// is then refined between two neighbouring points.
constexpr int kScanPoints = 400;
constexpr int kRefineSteps = 50;

// Where `g` is largest on [lo, hi], by golden-section search; `g` is taken
// to have one maximum there.
template <class F>
double golden_argmax(F g, double lo, double hi) {
  return golden_section_max(g, lo, hi, kRefineSteps).x;
}

// The largest value of `g` on [lo, hi], as above.
template <class F>
double golden_max(F g, double lo, double hi) {
  return g(golden_argmax(g, lo, hi));
}

// The largest value of `g` over log-spaced points `x` (natural logs of the
// frequencies) where it takes the values `v`, refined between the
// neighbours of the largest point.
template <class F>
double scan_max(F g, const std::vector<double>& x,
                const std::vector<double>& v) {
  const std::size_t k = std::max_element(v.begin(), v.end()) - v.begin();
  const double lo = x[k == 0 ? 0 : k - 1];
  const double hi = x[std::min(k + 1, x.size() - 1)];
  return std::max(v[k], golden_max(g, lo, hi));
}

// The same, and where it is (ln f).
struct Peak {
  double ln_f, value;
};
template <class F>
Peak scan_peak(F g, const std::vector<double>& x,
               const std::vector<double>& v) {
  const std::size_t k = std::max_element(v.begin(), v.end()) - v.begin();
  const double lo = x[k == 0 ? 0 : k - 1];
  const double hi = x[std::min(k + 1, x.size() - 1)];
  const double ln_f = golden_argmax(g, lo, hi);
  const double refined = g(ln_f);
  return refined > v[k] ? Peak{ln_f, refined} : Peak{x[k], v[k]};
}

// The log-spaced scan behind the pass-band figures: natural logs of the
// frequencies.
std::vector<double> scan_points(double fmin_hz, double fmax_hz) {
  std::vector<double> x(kScanPoints);
  const double x0 = std::log(fmin_hz), x1 = std::log(fmax_hz);
  for (int i = 0; i < kScanPoints; ++i)
    x[i] = x0 + (x1 - x0) * i / (kScanPoints - 1);
  return x;
}

// Where `level` falls to `limit` between scan points `inside` (above it) and
// `outside` (at or below it), by bisection in ln f.
template <class F>
double crossing(F level, double limit, double inside, double outside) {
  return std::exp(bisection([&](double x) { return level(x) > limit; }, inside,
                            outside, kRefineSteps));
}

}  // namespace

PassBand pass_band(const Driver& driver, const Box& box, const Air& air,
                   double volts, double fmin_hz, double fmax_hz) {
  const LumpedBox c = lumped_box(driver, box, air);
  LumpedBox without_le = c;
  without_le.coil = {VoiceCoil::Model::kSimple, c.coil.re, 0, 0, 0, 0, 0, 0};
  const double coil_volts = c.series ? volts / c.coils : volts;
  const double asymptote_pa = c.rho * c.units * c.sd * c.bl * coil_volts /
                              (2 * kPi * kDistanceM * c.coil.re * c.mms);

  PassBand out;
  out.sensitivity_db = spl_of(asymptote_pa);

  const std::vector<double> x = scan_points(fmin_hz, fmax_hz);
  auto level = [&](double ln_f) {
    const State st = evaluate(without_le, volts, 2 * kPi * std::exp(ln_f));
    return 20 * std::log10(std::abs(st.pressure) / asymptote_pa);
  };

  std::vector<double> levels(x.size());
  std::transform(x.begin(), x.end(), levels.begin(), level);

  // Down from fmax to the first point 3 dB down (half the power, as the
  // textbook -3 dB points are), then bisection between it and the point
  // above.
  const double half_power_db = -10 * std::log10(2.0);
  std::optional<std::size_t> below;
  for (std::size_t i = x.size(); i-- > 0;)
    if (levels[i] <= half_power_db) {
      below = i;
      break;
    }
  if (below && *below + 1 < x.size())
    out.response_f3_hz =
        crossing(level, half_power_db, x[*below + 1], x[*below]);

  out.peak_db = std::max(0.0, scan_max(level, x, levels));

  if (c.port_area > 0) {
    auto speed = [&](double ln_f) {
      return port_speed(c, evaluate(c, volts, 2 * kPi * std::exp(ln_f)));
    };
    std::vector<double> speeds(x.size());
    std::transform(x.begin(), x.end(), speeds.begin(), speed);
    const Peak peak = scan_peak(speed, x, speeds);
    out.port_velocity_max_m_s = peak.value;
    out.port_velocity_max_hz = std::exp(peak.ln_f);
  }
  if (c.kind == Box::kRadiator) {
    auto excursion = [&](double ln_f) {
      const double w = 2 * kPi * std::exp(ln_f);
      return std::sqrt(2.0) * std::abs(evaluate(c, volts, w).radiator_flow) /
             (w * c.sp) * 1e3;
    };
    std::vector<double> excursions(x.size());
    std::transform(x.begin(), x.end(), excursions.begin(), excursion);
    out.radiator_excursion_max_mm = scan_max(excursion, x, excursions);
  }
  if (c.kind == Box::kBandpass) {
    // The largest level, then -3 dB (10^-0.3 of the power) either side.
    const std::size_t k =
        std::max_element(levels.begin(), levels.end()) - levels.begin();
    const double lo = x[k == 0 ? 0 : k - 1];
    const double hi = x[std::min(k + 1, x.size() - 1)];
    const double ln_peak = golden_argmax(level, lo, hi);
    double top = level(ln_peak), ln_top = ln_peak;
    if (levels[k] > top) {
      top = levels[k];
      ln_top = x[k];
    }
    out.largest_db = out.sensitivity_db + top;
    out.largest_hz = std::exp(ln_top);
    const double limit = top - 3;
    for (std::size_t i = k; i-- > 0;)
      if (levels[i] <= limit) {
        out.f3_low_hz = crossing(level, limit, x[i + 1], x[i]);
        break;
      }
    for (std::size_t i = k + 1; i < x.size(); ++i)
      if (levels[i] <= limit) {
        out.f3_high_hz = crossing(level, limit, x[i - 1], x[i]);
        break;
      }
  }
  return out;
}
