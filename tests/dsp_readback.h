// For the DSP files' tests: the filters as the DSPs compute them from what
// a file says, written here from their published formulas and apart from
// the program's own (the Audio EQ Cookbook's biquads in sin and cos, the
// first-order sections and the Linkwitz transform by the bilinear
// transform), and a two-way of every kind of filter to write.
#ifndef RODELAK_TESTS_DSP_READBACK_H
#define RODELAK_TESTS_DSP_READBACK_H

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "acoustics/filters.h"
#include "formats/dsp_export.h"

namespace dsp_readback {

inline constexpr double kPi = 3.14159265358979323846;

// b0 b1 b2 a1 a2, a0 = 1.
struct Coefficients {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

inline Coefficients normalised(double b0, double b1, double b2, double a0,
                               double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The cookbook's "lowpass", "highpass", "bandpass" (0 dB peak), "notch",
// "allpass", "peak", "lowshelf" and "highshelf" at f with Q.
inline Coefficients cookbook(const std::string& type, double f, double fs,
                             double q, double gain_db = 0) {
  const double w = 2 * kPi * f / fs, c = std::cos(w);
  const double alpha = std::sin(w) / (2 * q), a = std::pow(10, gain_db / 40);
  const double beta = 2 * std::sqrt(a) * alpha;
  if (type == "lowpass")
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c,
                      1 - alpha);
  if (type == "highpass")
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c,
                      1 - alpha);
  if (type == "bandpass")
    return normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
  if (type == "notch")
    return normalised(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
  if (type == "allpass")
    return normalised(1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c,
                      1 - alpha);
  if (type == "peak")
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a,
                      -2 * c, 1 - alpha / a);
  if (type == "lowshelf")
    return normalised(
        a * ((a + 1) - (a - 1) * c + beta), 2 * a * ((a - 1) - (a + 1) * c),
        a * ((a + 1) - (a - 1) * c - beta), (a + 1) + (a - 1) * c + beta,
        -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - beta);
  if (type == "highshelf")
    return normalised(
        a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c),
        a * ((a + 1) + (a - 1) * c - beta), (a + 1) - (a - 1) * c + beta,
        2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
  ADD_FAILURE() << "no cookbook filter " << type;
  return {};
}

// A shelf's Q from its slope S (the cookbook's).
inline double shelf_q(double gain_db, double s) {
  const double a = std::pow(10, gain_db / 40);
  return 1 / std::sqrt((a + 1 / a) * (1 / s - 1) + 2);
}

// First order, s -> (1 - z^-1) / (K (1 + z^-1)) in s / w, K = tan(w / 2):
// "lowpass" 1/(1 + s), "highpass" s/(1 + s), "allpass" (1 - s)/(1 + s).
inline Coefficients first_order(const std::string& type, double f, double fs) {
  const double k = std::tan(kPi * f / fs);
  if (type == "lowpass") return normalised(k, k, 0, k + 1, k - 1, 0);
  if (type == "highpass") return normalised(1, -1, 0, k + 1, k - 1, 0);
  if (type == "allpass") return normalised(k - 1, k + 1, 0, k + 1, k - 1, 0);
  ADD_FAILURE() << "no first-order filter " << type;
  return {};
}

// (s^2 + s w0/Q0 + w0^2) / (s^2 + s wp/Qp + wp^2), s = g (1 - z^-1) /
// (1 + z^-1), g = wc / tan(wc / (2 FS)), wc = 2 pi (F0 + FP) / 2.
inline Coefficients linkwitz(double f0, double q0, double fp, double qp,
                             double fs) {
  const double w0 = 2 * kPi * f0, wp = 2 * kPi * fp, wc = kPi * (f0 + fp);
  const double g = wc / std::tan(wc / (2 * fs)), g2 = g * g;
  return normalised(g2 + g * w0 / q0 + w0 * w0, 2 * (w0 * w0 - g2),
                    g2 - g * w0 / q0 + w0 * w0, g2 + g * wp / qp + wp * wp,
                    2 * (wp * wp - g2), g2 - g * wp / qp + wp * wp);
}

// The Butterworth low-pass of order n as sections at F: the Q of each
// second-order one, Q = 1 / (2 sin(pi/n (k + 1/2))), and 0 for the
// first-order one of an odd n.
inline std::vector<double> butterworth_qs(int n) {
  std::vector<double> qs;
  for (int k = 0; k < n / 2; ++k)
    qs.push_back(1 / (2 * std::sin(kPi / n * (k + 0.5))));
  if (n % 2) qs.push_back(0);
  return qs;
}

inline std::complex<double> response(const Coefficients& c, double f,
                                     double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
  return (c.b0 + z1 * (c.b1 + z1 * c.b2)) / (1.0 + z1 * (c.a1 + z1 * c.a2));
}

// One output as a file sets it up.
struct Channel {
  std::vector<Coefficients> biquads;
  double gain = 1;           // linear, the sign the polarity
  double delay_samples = 0;  // whole, or with fractional delays any
  double delay_s = 0;        // the exact delay, with fractional delays
};

inline std::complex<double> response(const Channel& c, double f, double fs) {
  std::complex<double> h = c.gain;
  for (const Coefficients& q : c.biquads) h *= response(q, f, fs);
  const double turns = c.delay_s > 0 ? f * c.delay_s : f / fs * c.delay_samples;
  return h * std::polar(1.0, -2 * kPi * std::fmod(turns, 1.0));
}

// The chain's response at the sample rate, less its headroom, against
// the channel read, 10 Hz to 20 kHz every 1/6 octave: within 1e-9.
inline void expect_same(const Channel& read, const FilterChain& chain,
                        double headroom_db, double fs,
                        const std::string& what) {
  const double less = std::pow(10, -headroom_db / 20);
  for (double f = 10; f <= 20000; f *= std::pow(2, 1.0 / 6)) {
    const std::complex<double> want = chain.response(f) * less;
    const std::complex<double> got = response(read, f, fs);
    EXPECT_LE(std::abs(got - want), 1e-9 * std::abs(want))
        << what << " at " << f << " Hz: " << got << " against " << want;
  }
}

// A two-way at 48 kHz with every kind of filter. "eq" is a name of both
// amplifiers'; the woofer's delay 0.3 ms is 14.4 samples, 14 rounded, the
// tweeter's 0.0625 ms 3 samples.
struct TwoWay {
  std::vector<std::unique_ptr<FilterChain>> chains;
  DspSetup setup;
};

inline ActiveFilter filter(ActiveFilter::Kind kind, double f_hz = 0,
                           double q = 0, double gain_db = 0) {
  ActiveFilter a;
  a.kind = kind;
  a.f_hz = f_hz;
  a.q = q;
  a.gain_db = gain_db;
  return a;
}

inline TwoWay two_way(bool fractional_delay = false) {
  using K = ActiveFilter::Kind;
  using A = ActiveFilter::Alignment;
  const double fs = 48000;
  auto cascade = [](K kind, double f, A alignment, int order) {
    ActiveFilter a = filter(kind, f);
    a.alignment = alignment;
    a.order = order;
    return a;
  };
  ActiveFilter lt = filter(K::kLinkwitz, 40, 0.9);
  lt.fp_hz = 25;
  lt.qp = 0.6;
  ActiveFilter ls = filter(K::kLowshelf, 120, 0.8, 3);
  ls.slope = true;
  ActiveFilter delay = filter(K::kDelay);
  delay.delay_ms = 0.3;
  const std::vector<ActiveFilter> woofer = {
      cascade(K::kHighpass, 25, A::kBessel, 3),
      lt,
      filter(K::kPeak, 1234.567, 2.5, -3),
      cascade(K::kLowpass, 2000, A::kLinkwitzRiley, 6),
      ls,
      filter(K::kGain, 0, 0, -1.5),
      delay};
  ActiveFilter raw = filter(K::kBiquad);
  raw.biquad = {1.01, -1.9, 0.9, -1.9, 0.91};
  ActiveFilter short_delay = delay;
  short_delay.delay_ms = 0.0625;
  const std::vector<ActiveFilter> tweeter = {
      cascade(K::kHighpass, 2000, A::kButterworth, 3),
      filter(K::kHighshelf, 8000, 0.7, -2),
      filter(K::kNotch, 5000, 4),
      filter(K::kBandpass, 3000, 0.5),
      filter(K::kAllpass, 2500, 0.6),
      filter(K::kAllpass1, 1500),
      filter(K::kLowpass2, 18000, 0.8),
      filter(K::kHighpass2, 1000, 0.6),
      raw,
      filter(K::kInvert),
      short_delay};
  TwoWay t;
  t.setup.title = "Two-way";
  t.setup.program = "rodelak test";
  t.setup.sample_rate_hz = fs;
  t.setup.fractional_delay = fractional_delay;
  for (const auto& filters : {woofer, tweeter})
    t.chains.push_back(
        std::make_unique<FilterChain>(filters, fs, fractional_delay));
  t.setup.amplifiers = {
      {"woofer",
       {"hp", "lt", "eq", "lp", "ls", "trim", "d"},
       t.chains[0].get(),
       2.5},
      {"tweeter",
       {"hp", "eq", "n", "bp", "ap", "ap1", "lp2", "hp2", "raw", "pol", "d"},
       t.chains[1].get(),
       0}};
  return t;
}

}  // namespace dsp_readback

#endif
