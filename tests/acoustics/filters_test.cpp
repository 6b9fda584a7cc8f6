// The active crossover's filters: the biquads against the Audio EQ
// Cookbook's formulas and SciPy, the analog prototypes against closed forms
// and SciPy, the digital against the analog, the chain's largest gain, the
// delays and the refusals. The expected numbers are printed by
// tests/acoustics/filters_reference.py (SciPy 1.10, the cookbook written
// out there).
#include "acoustics/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "acoustics/acoustics.h"

namespace {

using Kind = ActiveFilter::Kind;
using Alignment = ActiveFilter::Alignment;
using cplx = std::complex<double>;

ActiveFilter with_q(Kind kind, double f_hz, double q, double gain_db = 0) {
  ActiveFilter f;
  f.kind = kind;
  f.f_hz = f_hz;
  f.q = q;
  f.gain_db = gain_db;
  return f;
}

ActiveFilter aligned(Kind kind, double f_hz, Alignment alignment, int order) {
  ActiveFilter f;
  f.kind = kind;
  f.f_hz = f_hz;
  f.alignment = alignment;
  f.order = order;
  return f;
}

ActiveFilter shelf_s(Kind kind, double f_hz, double gain_db, double s) {
  ActiveFilter f = with_q(kind, f_hz, s, gain_db);
  f.slope = true;
  return f;
}

ActiveFilter linkwitz(double f0, double q0, double fp, double qp) {
  ActiveFilter f = with_q(Kind::kLinkwitz, f0, q0);
  f.fp_hz = fp;
  f.qp = qp;
  return f;
}

ActiveFilter delay(double ms) {
  ActiveFilter f;
  f.kind = Kind::kDelay;
  f.delay_ms = ms;
  return f;
}

ActiveFilter gain(double db) {
  ActiveFilter f;
  f.kind = Kind::kGain;
  f.gain_db = db;
  return f;
}

ActiveFilter biquad(double b0, double b1, double b2, double a1, double a2) {
  ActiveFilter f;
  f.kind = Kind::kBiquad;
  f.biquad = {b0, b1, b2, a1, a2};
  return f;
}

// The chain of one filter.
cplx response(const ActiveFilter& f, double f_hz,
              std::optional<double> fs = std::nullopt) {
  return FilterChain({f}, fs).response(f_hz);
}

void expect_complex(cplx h, cplx expected, double tol,
                    const std::string& what) {
  EXPECT_NEAR(h.real(), expected.real(), tol) << what;
  EXPECT_NEAR(h.imag(), expected.imag(), tol) << what;
}

// Each filter of one section at a sample rate: its one biquad against the
// cookbook's (second order) or SciPy's bilinear pre-warped at F (first
// order, the Linkwitz transform at (F0 + FP)/2).
TEST(Filters, BiquadsAreTheCookbooks) {
  const struct {
    const char* what;
    ActiveFilter filter;
    double fs;
    Biquad expected;
  } cases[] = {
      {"lowpass2",
       with_q(Kind::kLowpass2, 1000, 0.7071),
       48000,
       {0.003916123487156441, 0.007832246974312881, 0.003916123487156441,
        -1.8153396116625289, 0.8310041056111547}},
      {"lowpass2 high",
       with_q(Kind::kLowpass2, 10000, 2),
       44100,
       {0.34252151308116835, 0.6850430261623367, 0.34252151308116835,
        -0.2333274786243449, 0.6034135309490184}},
      {"highpass2",
       with_q(Kind::kHighpass2, 80, 0.5),
       48000,
       {0.9896096065238751, -1.9792192130477502, 0.9896096065238751,
        -1.979164950637508, 0.9792734754579923}},
      {"highpass2 96k",
       with_q(Kind::kHighpass2, 5000, 1.3),
       96000,
       {0.8663568759180129, -1.7327137518360258, 0.8663568759180129,
        -1.6854830407596946, 0.7799444629123572}},
      {"bandpass",
       with_q(Kind::kBandpass, 2000, 4),
       48000,
       {0.031338505383042684, 0.0, -0.031338505383042684, -1.871310309164577,
        0.9373229892339148}},
      {"notch",
       with_q(Kind::kNotch, 60, 10),
       44100,
       {0.9995727602457969, -1.9990724744264503, 0.9995727602457969,
        -1.9990724744264503, 0.9991455204915938}},
      {"allpass",
       with_q(Kind::kAllpass, 3000, 0.8),
       48000,
       {0.613974247105503, -1.491117772901088, 1.0, -1.491117772901088,
        0.613974247105503}},
      {"peak boost",
       with_q(Kind::kPeak, 1000, 2, 6),
       48000,
       {1.0224727682198582, -1.938116580557223, 0.9323677439107332,
        -1.938116580557223, 0.9548405121305915}},
      {"peak cut",
       with_q(Kind::kPeak, 12000, 0.7, -9),
       44100,
       {0.64974312448589, 0.12659350830775692, 0.26450317365710524,
        0.12659350830775692, -0.08575370185700468}},
      {"lowshelf Q",
       with_q(Kind::kLowshelf, 200, 0.707, 4),
       48000,
       {1.0042812438485913, -1.9668433883526055, 0.9634109737878787,
        -1.9670000154591056, 0.9675355905299694}},
      {"highshelf Q",
       with_q(Kind::kHighshelf, 8000, 0.9, -3),
       48000,
       {0.7937915559651266, -0.4574682782157956, 0.2639557575066697,
        -0.7700099381002521, 0.3702889733562528}},
      {"lowshelf S",
       shelf_s(Kind::kLowshelf, 100, -6, 1),
       96000,
       {0.9983948889899453, -1.9890143509015747, 0.9906496219288295,
        -1.9889993423373058, 0.9890595194830442}},
      {"highshelf S",
       shelf_s(Kind::kHighshelf, 4000, 5, 0.5),
       44100,
       {1.5596638800961227, -1.8508245940816135, 0.5457185507110616,
        -0.9850904321888819, 0.23964826891445315}},
      {"allpass1",
       with_q(Kind::kAllpass1, 1000, 0),
       48000,
       {-0.8769764629927568, 1.0, 0.0, -0.8769764629927568, 0.0}},
      {"highpass butterworth 1",
       aligned(Kind::kHighpass, 300, Alignment::kButterworth, 1),
       44100,
       {0.9790726808815688, -0.9790726808815688, 0.0, -0.9581453617631378,
        0.0}},
      {"linkwitz",
       linkwitz(40, 0.9, 20, 0.6),
       48000,
       {1.0007307663493332, -1.9956290798589782, 0.9949256694196016,
        -1.9956393383252118, 0.9956461773027011}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(filter_refusal(c.filter, c.fs), std::nullopt) << c.what;
    const FilterChain chain({c.filter}, c.fs);
    ASSERT_EQ(chain.filters().at(0).digital.size(), 1u) << c.what;
    const Biquad& q = chain.filters()[0].digital[0];
    const Biquad& e = c.expected;
    EXPECT_NEAR(q.b0, e.b0, 1e-12) << c.what;
    EXPECT_NEAR(q.b1, e.b1, 1e-12) << c.what;
    EXPECT_NEAR(q.b2, e.b2, 1e-12) << c.what;
    EXPECT_NEAR(q.a1, e.a1, 1e-12) << c.what;
    EXPECT_NEAR(q.a2, e.a2, 1e-12) << c.what;
  }
}

// A chain's H(e^(jw)) against SciPy's freqz of the cookbook's sections
// times e^(-jw 24), and one biquad against H(z) written out.
TEST(Filters, DigitalResponseIsHOfZ) {
  const FilterChain chain(
      {aligned(Kind::kLowpass, 2000, Alignment::kLinkwitzRiley, 4),
       with_q(Kind::kPeak, 1000, 2, 6), delay(0.5)},
      48000);
  EXPECT_EQ(chain.filters()[2].delay_samples, 24);
  const double expected[][3] = {
      {100, 0.9150346545003514, -0.40803739979905007},
      {1000, -0.12398020092554281, 1.8756888516943713},
      {2000, -0.5258962756223722, 0.1105268135856056},
      {5000, -0.010570456882640241, -0.01962345287431495},
      {20000, 1.541857341788518e-06, 1.4478585646273552e-07},
  };
  for (const auto& e : expected) {
    const cplx want(e[1], e[2]);
    EXPECT_LE(std::abs(chain.response(e[0]) - want), 1e-9 * std::abs(want))
        << e[0] << " Hz";
  }
  const Biquad q{0.3, -0.2, 0.1, -0.5, 0.25};
  const cplx z = std::polar(1.0, 2 * kPi * 3000 / 44100);
  const cplx h =
      (0.3 - 0.2 / z + 0.1 / (z * z)) / (1.0 - 0.5 / z + 0.25 / (z * z));
  expect_complex(biquad_response(q, 3000, 44100), h, 1e-15, "H(z)");
}

// Butterworth |H|^2 = 1/(1 + x^2n) (x = f/F, the high-pass 1/x), and the
// Linkwitz-Riley of order n the Butterworth of n/2 squared, as complex
// values.
TEST(Filters, ButterworthAndLinkwitzRileyClosedForms) {
  for (Kind kind : {Kind::kLowpass, Kind::kHighpass})
    for (int n = 1; n <= 8; ++n)
      for (double x : {0.1, 0.5, 1.0, 1.7, 10.0}) {
        const double f = 1000;
        const ActiveFilter bw = aligned(kind, f, Alignment::kButterworth, n);
        const double xx = kind == Kind::kLowpass ? x : 1 / x;
        EXPECT_NEAR(std::norm(response(bw, x * f)),
                    1 / (1 + std::pow(xx, 2 * n)), 1e-14)
            << n << " at " << x;
        if (n % 2 == 0) {
          const ActiveFilter lr =
              aligned(kind, f, Alignment::kLinkwitzRiley, n);
          const ActiveFilter half =
              aligned(kind, f, Alignment::kButterworth, n / 2);
          const cplx h = response(half, x * f);
          expect_complex(response(lr, x * f), h * h, 1e-14,
                         "linkwitz-riley " + std::to_string(n));
        }
      }
}

// The Bessel filters in the phase normalisation against SciPy's
// bessel(n, 2 pi 1000, norm='phase', analog=True), and their -3 dB points
// (SciPy's, found by brentq) at 0.786, 0.660 and 0.518 F.
TEST(Filters, BesselAgainstScipy) {
  const struct {
    int order;
    bool high;
    double f, re, im;
  } cases[] = {
      {2, false, 300, 0.8287041253073493, -0.4731948294970069},
      {2, false, 1000, 0, -0.5773502691896258},
      {2, true, 2500, 0.7085020242914981, 0.5843626206372731},
      {3, false, 300, 0.6984808735101996, -0.6375104237785113},
      {3, true, 1000, -0.3409246465758544, 0.3488551412399849},
      {3, true, 2500, 0.4989777896857928, 0.7536760987594452},
      {4, false, 1000, -0.4177041603522596, -0.013474179510403531},
      {4, false, 2500, 0.006914362770272, 0.022367041412807265},
      {4, true, 300, 0.004515434717989164, -0.0062681773321857336},
      {8, false, 300, -0.23966673813646316, -0.8592716070991983},
      {8, false, 2500, -0.0004426718158579126, 0.0004036457467936996},
      {8, true, 1000, 0.23119797248824298, -0.03975554885184823},
      {8, true, 2500, -0.6314263113972921, 0.5153515510515302},
  };
  for (const auto& c : cases) {
    const ActiveFilter b = aligned(c.high ? Kind::kHighpass : Kind::kLowpass,
                                   1000, Alignment::kBessel, c.order);
    expect_complex(response(b, c.f), {c.re, c.im}, 1e-12,
                   std::to_string(c.order) + (c.high ? " high" : " low") +
                       " at " + std::to_string(c.f));
  }
  const double minus_3db[][2] = {{2, 0.7861513777574248},
                                 {4, 0.6603751847994911},
                                 {8, 0.5176276353620423}};
  for (const auto& m : minus_3db) {
    const ActiveFilter b = aligned(Kind::kLowpass, 1000, Alignment::kBessel,
                                   static_cast<int>(m[0]));
    EXPECT_NEAR(std::norm(response(b, 1000 * m[1])), 0.5, 1e-12) << m[0];
  }
  // At a sample rate, each section the cookbook's at its own frequency.
  const ActiveFilter high =
      aligned(Kind::kHighpass, 500, Alignment::kBessel, 4);
  const double digital[][3] = {
      {200, 0.006915346860026291, -0.022338865520576647},
      {500, -0.4176984833091173, 0.013480965075475328},
      {3000, 0.8473648632449318, 0.4928894239107391},
  };
  for (const auto& d : digital)
    expect_complex(response(high, d[0], 48000), {d[1], d[2]}, 1e-11,
                   "bessel 4 digital at " + std::to_string(d[0]));
  // SciPy's butter(5, 2000, fs=48000): pre-warped at F like each section.
  const ActiveFilter bw5 =
      aligned(Kind::kLowpass, 2000, Alignment::kButterworth, 5);
  const double butter[][3] = {
      {500, 0.6886177539405809, -0.7251239102479643},
      {2000, -0.4999999999999977, 0.5000000000000022},
      {6000, 0.0028013372588332254, -0.001634985448079721},
  };
  for (const auto& d : butter)
    expect_complex(response(bw5, d[0], 48000), {d[1], d[2]}, 1e-11,
                   "butterworth 5 digital at " + std::to_string(d[0]));
}

// The peak's gain at F is its gain, the shelves' at F half of it, their
// ends the whole gain and 0 dB; the same at a sample rate (pre-warped at F;
// the digital shelf's far end is at FS/2). The band-pass is 0 dB at F, the
// notch 0 there, the all-passes 1 everywhere, the Linkwitz transform
// (s^2 + s w0/Q0 + w0^2)/(s^2 + s wp/Qp + wp^2) directly.
TEST(Filters, ClosedFormsAtTheirFrequencies) {
  for (std::optional<double> fs :
       {std::optional<double>(), std::optional<double>(48000)}) {
    const double top = fs ? 24000 : 1e7;
    for (double g : {-9.0, 6.0}) {
      EXPECT_NEAR(level_db(response(with_q(Kind::kPeak, 1500, 3, g), 1500, fs)),
                  g, 1e-12);
      for (bool slope : {false, true}) {
        ActiveFilter low = with_q(Kind::kLowshelf, 300, 0.8, g);
        ActiveFilter high = with_q(Kind::kHighshelf, 3000, 0.8, g);
        low.slope = high.slope = slope;
        EXPECT_NEAR(level_db(response(low, 300, fs)), g / 2, 1e-12);
        EXPECT_NEAR(level_db(response(high, 3000, fs)), g / 2, 1e-12);
        EXPECT_NEAR(level_db(response(low, 1e-3, fs)), g, 1e-6);
        EXPECT_NEAR(level_db(response(low, top, fs)), 0, 1e-4);
        EXPECT_NEAR(level_db(response(high, top, fs)), g, 1e-4);
      }
    }
    EXPECT_NEAR(std::abs(response(with_q(Kind::kBandpass, 700, 5), 700, fs)), 1,
                1e-12);
    EXPECT_NEAR(std::abs(response(with_q(Kind::kNotch, 700, 5), 700, fs)), 0,
                1e-12);
    for (double f : {50.0, 700.0, 9000.0}) {
      EXPECT_NEAR(std::abs(response(with_q(Kind::kAllpass, 700, 5), f, fs)), 1,
                  1e-12);
      EXPECT_NEAR(std::abs(response(with_q(Kind::kAllpass1, 700, 0), f, fs)), 1,
                  1e-12);
    }
    expect_complex(response(with_q(Kind::kAllpass1, 700, 0), 700, fs), {0, -1},
                   1e-12, "allpass1 at F");
    EXPECT_NEAR(std::abs(response(gain(-6), 100, fs)), std::pow(10, -0.3),
                1e-15);
    ActiveFilter invert;
    invert.kind = Kind::kInvert;
    EXPECT_EQ(response(invert, 100, fs), cplx(-1));
  }
  const double w0 = 2 * kPi * 40, wp = 2 * kPi * 20;
  for (double f : {5.0, 30.0, 300.0}) {
    const cplx s(0, 2 * kPi * f);
    const cplx h =
        (s * s + s * w0 / 0.9 + w0 * w0) / (s * s + s * wp / 0.6 + wp * wp);
    expect_complex(response(linkwitz(40, 0.9, 20, 0.6), f), h, 1e-12,
                   "linkwitz");
  }
}

// Digital within 0.05 dB of analog in the pass band (where the analog
// filter is above -3 dB) for F <= FS/32: the low-passes from 10 Hz to F,
// the high-passes from F to 4 F, the others from 10 Hz to 4 F. The Bessel
// high-pass of order 8 is the exception, within 0.07 dB: at 4 F = FS/8 the
// bilinear transform's warping, tan(w/2) / tan(w0/2) against w / w0, is
// 5 % in frequency, and its skirt is still 0.6 dB below its pass band there.
TEST(Filters, DigitalFollowsAnalogBelowFsOver32) {
  const double fs = 48000, f = fs / 32;
  std::vector<ActiveFilter> low = {with_q(Kind::kLowpass2, f, 1.5)};
  std::vector<ActiveFilter> high = {with_q(Kind::kHighpass2, f, 1.5)};
  const std::vector<ActiveFilter> others = {
      with_q(Kind::kPeak, f, 2, 8), with_q(Kind::kLowshelf, f, 0.7, -6),
      with_q(Kind::kHighshelf, f, 0.7, 6), linkwitz(f, 0.9, f / 2, 0.5)};
  for (Alignment a :
       {Alignment::kButterworth, Alignment::kLinkwitzRiley, Alignment::kBessel})
    for (int n : {2, 4, 8}) {
      low.push_back(aligned(Kind::kLowpass, f, a, n));
      high.push_back(aligned(Kind::kHighpass, f, a, n));
    }
  int compared = 0;
  auto compare = [&](const std::vector<ActiveFilter>& filters, double from,
                     double to) {
    for (const ActiveFilter& filter : filters) {
      const bool bessel8 = filter.kind == Kind::kHighpass &&
                           filter.alignment == Alignment::kBessel &&
                           filter.order == 8;
      for (double hz = from; hz <= to * 1.0001; hz *= std::pow(2.0, 1.0 / 24)) {
        const double analog = level_db(response(filter, hz));
        if (analog < -3) continue;
        ++compared;
        EXPECT_NEAR(level_db(response(filter, hz, fs)), analog,
                    bessel8 ? 0.07 : 0.05)
            << static_cast<int>(filter.kind) << " "
            << static_cast<int>(filter.alignment) << " order " << filter.order
            << " at " << hz;
      }
    }
  };
  compare(low, 10, f);
  compare(high, f, 4 * f);
  compare(others, 10, 4 * f);
  EXPECT_GT(compared, 1000);
}

// The chain's largest gain against closed forms: a second-order low-pass
// peaks at F sqrt(1 - 1/(2Q^2)) with Q / sqrt(1 - 1/(4Q^2)); a narrow peak
// between the grid's points, also as a raw biquad; a digital high shelf at
// its end, FS/2.
TEST(Filters, LargestGain) {
  const double q = 3;
  ChainPeak p = largest_gain(
      FilterChain({with_q(Kind::kLowpass2, 1000, q)}, std::nullopt), 10, 20000);
  EXPECT_NEAR(p.f_hz, 1000 * std::sqrt(1 - 1 / (2 * q * q)), 1e-3);
  EXPECT_NEAR(p.gain_db, 20 * std::log10(q / std::sqrt(1 - 1 / (4 * q * q))),
              1e-9);
  p = largest_gain(
      FilterChain({with_q(Kind::kPeak, 1234.5, 50, 6), gain(-3)}, std::nullopt),
      10, 20000);
  EXPECT_NEAR(p.f_hz, 1234.5, 1e-3);
  EXPECT_NEAR(p.gain_db, 3, 1e-9);
  p = largest_gain(
      FilterChain({with_q(Kind::kHighshelf, 2000, 0.7, 6)}, 48000.0), 10,
      24000);
  EXPECT_NEAR(p.f_hz, 24000, 1e-6);
  EXPECT_NEAR(p.gain_db, 6, 1e-9);
  // A peak of Q 1000 (1.2 Hz wide; a 1/48 octave is 18 Hz there) as a raw
  // biquad, the cookbook's, on the falling slope of a low shelf, where the
  // grid's rows show no peak of their own: found from its poles' angle.
  p = largest_gain(FilterChain({with_q(Kind::kLowshelf, 1100, 0.7, 6),
                                biquad(1.000056678816711, -1.9738312007114158,
                                       0.9998294239406048, -1.9738312007114158,
                                       0.9998861027573159)},
                               48000.0),
                   10, 24000);
  EXPECT_NEAR(p.f_hz, 1234.5, 0.01);
  EXPECT_NEAR(p.gain_db, 8.354136947343303, 1e-5);
  // A cut everywhere: its largest gain is below 0.
  p = largest_gain(FilterChain({gain(-4.5)}, 48000.0), 10, 24000);
  EXPECT_NEAR(p.gain_db, -4.5, 1e-12);
}

// Delays: whole samples rounded half away from zero (2.5 samples are 3),
// exact with fractional delays and without a sample rate.
TEST(Filters, Delays) {
  const FilterChain whole({delay(0.5)}, 5000.0);
  EXPECT_EQ(whole.filters()[0].delay_samples, 3);
  EXPECT_DOUBLE_EQ(whole.filters()[0].delay_s, 3 / 5000.0);
  const double f = 700;
  expect_complex(whole.response(f), std::polar(1.0, -2 * kPi * f * 3 / 5000),
                 1e-12, "whole");
  EXPECT_EQ(FilterChain({delay(0.49)}, 5000.0).filters()[0].delay_samples, 2);
  const FilterChain fractional({delay(0.5)}, 5000.0, true);
  expect_complex(fractional.response(f), std::polar(1.0, -2 * kPi * f * 0.5e-3),
                 1e-12, "fractional");
  expect_complex(FilterChain({delay(0.5)}, std::nullopt).response(f),
                 std::polar(1.0, -2 * kPi * f * 0.5e-3), 1e-12, "analog");
  // A long delay keeps its phase: 10 s at 1 kHz is a whole number of turns.
  expect_complex(FilterChain({delay(10000)}, std::nullopt).response(1000), 1.0,
                 1e-9, "10 s");
}

// What is refused, and why; the edge cases just inside are accepted.
TEST(Filters, Refusals) {
  const std::optional<double> none;
  const std::optional<double> fs = 48000;
  const struct {
    const char* what;
    ActiveFilter filter;
    std::optional<double> fs;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"butterworth 8",
       aligned(Kind::kLowpass, 100, Alignment::kButterworth, 8), fs, nullptr},
      {"butterworth 9",
       aligned(Kind::kLowpass, 100, Alignment::kButterworth, 9), fs,
       "butterworth has the orders 1 to 8"},
      {"butterworth 0",
       aligned(Kind::kHighpass, 100, Alignment::kButterworth, 0), fs,
       "butterworth has the orders 1 to 8"},
      {"linkwitz-riley 3",
       aligned(Kind::kLowpass, 100, Alignment::kLinkwitzRiley, 3), fs,
       "linkwitz-riley has the orders 2, 4, 6 and 8"},
      {"linkwitz-riley 10",
       aligned(Kind::kLowpass, 100, Alignment::kLinkwitzRiley, 10), fs,
       "linkwitz-riley has the orders 2, 4, 6 and 8"},
      {"bessel 9", aligned(Kind::kHighpass, 100, Alignment::kBessel, 9), none,
       "bessel has the orders 1 to 8"},
      {"F 0", with_q(Kind::kLowpass2, 0, 0.7), none, "F not above 0"},
      {"F below 0", with_q(Kind::kAllpass1, -5, 0), none, "F not above 0"},
      {"F NaN", with_q(Kind::kPeak, std::nan(""), 1, 3), none, "F not above 0"},
      {"F at FS/2", with_q(Kind::kNotch, 24000, 2), fs, "F not below FS/2"},
      {"F above FS/2 analog", with_q(Kind::kNotch, 30000, 2), none, nullptr},
      {"F beyond 1 GHz", with_q(Kind::kNotch, 2e9, 2), none,
       "F beyond 0.001 Hz to 1 GHz"},
      {"bessel section above FS/2",
       aligned(Kind::kLowpass, 22000, Alignment::kBessel, 8), fs,
       "a section of the filter not below FS/2"},
      {"bessel sections below FS/2",
       aligned(Kind::kLowpass, 21000, Alignment::kBessel, 8), fs, nullptr},
      {"FP at FS/2", linkwitz(40, 0.7, 24000, 0.5), fs, "FP not below FS/2"},
      {"F0 0", linkwitz(0, 0.7, 20, 0.5), fs, "F0 not above 0"},
      {"Q 0", with_q(Kind::kBandpass, 100, 0), none, "Q not above 0"},
      {"Q below 0", with_q(Kind::kHighpass2, 100, -1), fs, "Q not above 0"},
      {"Q beyond 1000", with_q(Kind::kHighpass2, 100, 2000), fs,
       "Q beyond 0.001 to 1000"},
      {"QP 0", linkwitz(40, 0.7, 20, 0), none, "QP not above 0"},
      {"Q0 0", linkwitz(40, 0, 20, 0.5), none, "Q0 not above 0"},
      {"S 0", shelf_s(Kind::kLowshelf, 100, 6, 0), fs, "S not above 0"},
      {"S too steep", shelf_s(Kind::kHighshelf, 100, 20, 3), fs,
       "S too steep for the gain"},
      {"S 1 at 20 dB", shelf_s(Kind::kHighshelf, 100, 20, 1), fs, nullptr},
      {"gain beyond 120 dB", with_q(Kind::kPeak, 100, 1, 121), fs,
       "gain beyond +-120 dB"},
      {"gain not finite", gain(HUGE_VAL), none, "gain not finite"},
      {"delay below 0", delay(-1), fs, "delay below 0"},
      {"delay above 10 s", delay(10001), none, "delay above 10 s"},
      {"biquad analog", biquad(1, 0, 0, 0, 0), none,
       "a biquad needs a sample rate"},
      {"biquad stable", biquad(1, 0, 0, -1.99, 0.999), fs, nullptr},
      {"biquad pole at z = 1", biquad(1, 0, 0, -1.5, 0.5), fs,
       "unstable: a pole on or outside the unit circle"},
      {"biquad pole at z = -1", biquad(1, 0, 0, 0.5, -0.5), fs,
       "unstable: a pole on or outside the unit circle"},
      {"biquad poles on the circle", biquad(1, 0, 0, 0, 1), fs,
       "unstable: a pole on or outside the unit circle"},
      {"biquad poles outside", biquad(1, 0, 0, -1, 1.2), fs,
       "unstable: a pole on or outside the unit circle"},
      {"biquad b beyond", biquad(2e6, 0, 0, 0, 0), fs, "b beyond +-1e6"},
      {"biquad NaN", biquad(1, std::nan(""), 0, 0, 0), fs,
       "a coefficient not finite"},
      {"sample rate 0", gain(0), 0.0, "sample rate beyond 0 to 2 GHz"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> r = filter_refusal(c.filter, c.fs);
    if (c.reason)
      EXPECT_EQ(r, std::string(c.reason)) << c.what;
    else
      EXPECT_EQ(r, std::nullopt) << c.what;
  }
}

}  // namespace
