#include "acoustics/filters.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/filter_design.h"
#include "acoustics/search.h"

namespace {

using Kind = ActiveFilter::Kind;
using Alignment = ActiveFilter::Alignment;

bool has_q(Kind k) {
  return k == Kind::kLowpass2 || k == Kind::kHighpass2 ||
         k == Kind::kBandpass || k == Kind::kNotch || k == Kind::kAllpass ||
         k == Kind::kPeak || k == Kind::kLowshelf || k == Kind::kHighshelf ||
         k == Kind::kLinkwitz;
}

bool has_f(Kind k) {
  return k != Kind::kGain && k != Kind::kDelay && k != Kind::kInvert &&
         k != Kind::kBiquad;
}

bool has_gain(Kind k) {
  return k == Kind::kPeak || k == Kind::kLowshelf || k == Kind::kHighshelf ||
         k == Kind::kGain;
}

bool is_shelf(Kind k) { return k == Kind::kLowshelf || k == Kind::kHighshelf; }

std::optional<std::string> frequency_refusal(const char* what, double f_hz,
                                             std::optional<double> fs_hz) {
  const std::string name(what);
  if (!(f_hz > 0)) return name + " not above 0";
  if (f_hz < kFilterMinHz || f_hz > kFilterMaxHz)
    return name + " beyond 0.001 Hz to 1 GHz";
  if (fs_hz && !(f_hz < *fs_hz / 2)) return name + " not below FS/2";
  return std::nullopt;
}

std::optional<std::string> q_refusal(const char* what, double q) {
  const std::string name(what);
  if (!(q > 0)) return name + " not above 0";
  if (q < kFilterMinQ || q > kFilterMaxQ) return name + " beyond 0.001 to 1000";
  return std::nullopt;
}

std::optional<std::string> order_refusal(const ActiveFilter& f) {
  const int n = f.order;
  switch (f.alignment) {
    case Alignment::kButterworth:
      if (n < 1 || n > 8) return "butterworth has the orders 1 to 8";
      break;
    case Alignment::kLinkwitzRiley:
      if (n < 2 || n > 8 || n % 2 != 0)
        return "linkwitz-riley has the orders 2, 4, 6 and 8";
      break;
    case Alignment::kBessel:
      if (n < 1 || n > 8) return "bessel has the orders 1 to 8";
      break;
  }
  return std::nullopt;
}

std::optional<std::string> biquad_refusal(const Biquad& q) {
  for (double c : {q.b0, q.b1, q.b2, q.a1, q.a2})
    if (!std::isfinite(c)) return "a coefficient not finite";
  for (double c : {q.b0, q.b1, q.b2})
    if (std::abs(c) > kFilterMaxCoefficient) return "b beyond +-1e6";
  // The roots of z^2 + a1 z + a2 lie inside the unit circle exactly when
  // |a2| < 1 and |a1| < 1 + a2.
  if (!(std::abs(q.a2) < 1 && std::abs(q.a1) < 1 + q.a2))
    return "unstable: a pole on or outside the unit circle";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> filter_refusal(
    const ActiveFilter& f, std::optional<double> sample_rate_hz) {
  if (sample_rate_hz &&
      !(*sample_rate_hz > 0 && *sample_rate_hz <= 2 * kFilterMaxHz))
    return "sample rate beyond 0 to 2 GHz";
  if (f.kind == Kind::kBiquad) {
    if (!sample_rate_hz) return "a biquad needs a sample rate";
    return biquad_refusal(f.biquad);
  }
  if (f.kind == Kind::kLowpass || f.kind == Kind::kHighpass)
    if (auto r = order_refusal(f)) return r;
  if (has_f(f.kind)) {
    const bool linkwitz = f.kind == Kind::kLinkwitz;
    if (auto r =
            frequency_refusal(linkwitz ? "F0" : "F", f.f_hz, sample_rate_hz))
      return r;
    if (linkwitz)
      if (auto r = frequency_refusal("FP", f.fp_hz, sample_rate_hz)) return r;
  }
  if (has_gain(f.kind)) {
    if (!std::isfinite(f.gain_db)) return "gain not finite";
    if (std::abs(f.gain_db) > kFilterMaxGainDb) return "gain beyond +-120 dB";
  }
  if (has_q(f.kind)) {
    const bool slope = is_shelf(f.kind) && f.slope;
    if (auto r = q_refusal(f.kind == Kind::kLinkwitz ? "Q0"
                           : slope                   ? "S"
                                                     : "Q",
                           f.q))
      return r;
    if (f.kind == Kind::kLinkwitz)
      if (auto r = q_refusal("QP", f.qp)) return r;
    if (slope) {
      const double q = shelf_q(f);
      if (std::isnan(q)) return "S too steep for the gain";
      if (q < kFilterMinQ || q > kFilterMaxQ)
        return "S gives a Q beyond 0.001 to 1000";
    }
  }
  if (f.kind == Kind::kDelay) {
    if (!(f.delay_ms >= 0)) return "delay below 0";
    if (f.delay_ms > kFilterMaxDelayMs) return "delay above 10 s";
  }
  // Each section's own frequency below FS/2 (a Bessel's lie around F).
  if (sample_rate_hz)
    for (const AnalogSection& s : analog_sections(f))
      if (s.order() > 0 && !(s.f_hz < *sample_rate_hz / 2))
        return "a section of the filter not below FS/2";
  return std::nullopt;
}

std::complex<double> analog_response(const AnalogSection& s, double f_hz) {
  const std::complex<double> p(0, f_hz / s.f_hz);
  // Far above the section, in powers of 1/p, which keep p^2 in range.
  if (std::abs(p) > 1) {
    const std::complex<double> u = 1.0 / p;
    return (s.b[2] + u * (s.b[1] + u * s.b[0])) /
           (s.a[2] + u * (s.a[1] + u * s.a[0]));
  }
  return (s.b[0] + p * (s.b[1] + p * s.b[2])) /
         (s.a[0] + p * (s.a[1] + p * s.a[2]));
}

Biquad bilinear(const AnalogSection& s, double sample_rate_hz) {
  const double k = std::tan(kPi * s.f_hz / sample_rate_hz);
  const double* b = s.b;
  const double* a = s.a;
  Biquad q;
  switch (s.order()) {
    case 0:
      q.b0 = b[0] / a[0];
      return q;
    case 1: {
      // Times K (1 + z^-1): b0 K (1 + z^-1) + b1 (1 - z^-1).
      const double a0 = a[0] * k + a[1];
      q.b0 = (b[0] * k + b[1]) / a0;
      q.b1 = (b[0] * k - b[1]) / a0;
      q.a1 = (a[0] * k - a[1]) / a0;
      return q;
    }
    default: {
      // Times K^2 (1 + z^-1)^2.
      const double k2 = k * k;
      const double a0 = a[0] * k2 + a[1] * k + a[2];
      q.b0 = (b[0] * k2 + b[1] * k + b[2]) / a0;
      q.b1 = 2 * (b[0] * k2 - b[2]) / a0;
      q.b2 = (b[0] * k2 - b[1] * k + b[2]) / a0;
      q.a1 = 2 * (a[0] * k2 - a[2]) / a0;
      q.a2 = (a[0] * k2 - a[1] * k + a[2]) / a0;
      return q;
    }
  }
}

namespace {

std::complex<double> biquad_at(const Biquad& q, std::complex<double> z1) {
  return (q.b0 + z1 * (q.b1 + z1 * q.b2)) / (1.0 + z1 * (q.a1 + z1 * q.a2));
}

}  // namespace

std::complex<double> biquad_response(const Biquad& q, double f_hz,
                                     double sample_rate_hz) {
  return biquad_at(q, std::polar(1.0, -2 * kPi * f_hz / sample_rate_hz));
}

FilterChain::FilterChain(const std::vector<ActiveFilter>& filters,
                         std::optional<double> sample_rate_hz,
                         bool fractional_delay)
    : sample_rate_hz_(sample_rate_hz), fractional_delay_(fractional_delay) {
  for (const ActiveFilter& f : filters) {
    RealisedFilter r;
    r.filter = f;
    r.analog = analog_sections(f);
    if (f.kind == Kind::kDelay) r.delay_s = f.delay_ms / 1000;
    if (sample_rate_hz) {
      const double fs = *sample_rate_hz;
      if (f.kind == Kind::kBiquad) r.digital.push_back(f.biquad);
      for (const AnalogSection& s : r.analog)
        r.digital.push_back(bilinear(s, fs));
      if (!fractional_delay) {
        // Half away from 0; in ms times FS first, exact for most delays.
        r.delay_samples = std::round(f.delay_ms * fs / 1000);
        r.delay_s = r.delay_samples / fs;
      }
    }
    filters_.push_back(r);
  }
}

std::complex<double> FilterChain::response(double f_hz) const {
  std::complex<double> h = 1;
  double delay_s = 0, samples = 0;
  if (sample_rate_hz_) {
    const std::complex<double> z1 =
        std::polar(1.0, -2 * kPi * f_hz / *sample_rate_hz_);
    for (const RealisedFilter& r : filters_)
      for (const Biquad& q : r.digital) h *= biquad_at(q, z1);
  } else {
    for (const RealisedFilter& r : filters_)
      for (const AnalogSection& s : r.analog) h *= analog_response(s, f_hz);
  }
  for (const RealisedFilter& r : filters_) {
    delay_s += r.delay_s;
    samples += r.delay_samples;
  }
  if (delay_s == 0) return h;
  // e^(-j w n) for n whole samples, else e^(-j 2 pi f tau); in turns, whose
  // whole part drops out.
  const double turns = sample_rate_hz_ && !fractional_delay_
                           ? f_hz / *sample_rate_hz_ * samples
                           : f_hz * delay_s;
  return h * std::polar(1.0, -2 * kPi * std::fmod(turns, 1.0));
}

ChainPeak largest_gain(const FilterChain& chain, double lo_hz, double hi_hz) {
  const double octaves = std::log2(hi_hz / lo_hz);
  const int steps = std::max(1, static_cast<int>(std::ceil(48 * octaves)));
  std::vector<double> f;
  for (int i = 0; i <= steps; ++i)
    f.push_back(i == steps ? hi_hz : lo_hz * std::exp2(octaves * i / steps));
  auto add = [&](double hz) {
    if (hz > lo_hz && hz < hi_hz) f.push_back(hz);
  };
  for (const RealisedFilter& r : chain.filters()) {
    for (const AnalogSection& s : r.analog)
      if (s.order() > 0) add(s.f_hz);
    // A biquad's complex poles r e^(+-j phi): its resonance near phi.
    const Biquad& q = r.filter.biquad;
    if (r.filter.kind == ActiveFilter::Kind::kBiquad && q.a1 * q.a1 < 4 * q.a2)
      add(std::acos(-q.a1 / (2 * std::sqrt(q.a2))) / (2 * kPi) *
          *chain.sample_rate_hz());
  }
  std::sort(f.begin(), f.end());
  auto gain_at_log = [&](double log_f) {
    return level_db(chain.response(std::pow(10.0, log_f)));
  };
  RowPeaks peaks;
  for (double hz : f) peaks.add(level_db(chain.response(hz)));
  ChainPeak best{lo_hz, -HUGE_VAL};
  for (const RowPeak& p : peaks.highest()) {
    if (p.value > best.gain_db) best = {f[p.row], p.value};
    const double lo = std::log10(f[p.row > 0 ? p.row - 1 : 0]);
    const double hi = std::log10(f[std::min(p.row + 1, f.size() - 1)]);
    if (!(hi > lo)) continue;
    const SearchMaximum m = brent_max(gain_at_log, lo, hi);
    if (m.value > best.gain_db) best = {std::pow(10.0, m.x), m.value};
  }
  return best;
}
