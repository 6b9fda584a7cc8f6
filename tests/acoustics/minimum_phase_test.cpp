#include "acoustics/minimum_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// A response as first- and second-order sections of s = j 2 pi f; its
// phase is the sum of the sections' phases, each within (-180, 180), so
// that it is the continuous phase, not one wrapped.
struct Section {
  std::function<Complex(Complex)> h;
};

Section high_pass2(double fc, double q) {
  const double w = 2 * kPi * fc;
  return {[=](Complex s) { return s * s / (s * s + s * w / q + w * w); }};
}
Section low_pass2(double fc, double q) {
  const double w = 2 * kPi * fc;
  return {[=](Complex s) { return w * w / (s * s + s * w / q + w * w); }};
}
Section low_pass1(double fc) {
  const double w = 2 * kPi * fc;
  return {[=](Complex s) { return w / (s + w); }};
}
// A peak of `gain_db` at fc: (s^2 + s w A/Q + w^2) / (s^2 + s w/(A Q) + w^2),
// A = 10^(gain/40).
Section peak(double fc, double q, double gain_db) {
  const double w = 2 * kPi * fc;
  const double a = std::pow(10, gain_db / 40);
  return {[=](Complex s) {
    return (s * s + s * w * a / q + w * w) / (s * s + s * w / (a * q) + w * w);
  }};
}
// (1 + s/w1) / (1 + s/w2): a shelf of 20 log10(f2/f1) dB above f2.
Section shelf(double f1, double f2) {
  return {[=](Complex s) {
    return (1.0 + s / (2 * kPi * f1)) / (1.0 + s / (2 * kPi * f2));
  }};
}

struct Sampled {
  std::vector<double> f, db, phase;
};

// 20 Hz to 20 kHz at 48 points per octave.
Sampled sample(const std::vector<Section>& sections, double f_lo = 20,
               double f_hi = 20000, int per_octave = 48) {
  Sampled out;
  const int rows =
      static_cast<int>(std::floor(std::log2(f_hi / f_lo) * per_octave)) + 1;
  for (int i = 0; i < rows; ++i) {
    const double f = f_lo * std::pow(2.0, double(i) / per_octave);
    Complex h = 1;
    double phase = 0;
    for (const Section& s : sections) {
      const Complex v = s.h(Complex(0, 2 * kPi * f));
      h *= v;
      phase += std::arg(v) * 180 / kPi;
    }
    out.f.push_back(f);
    out.db.push_back(20 * std::log10(std::abs(h)));
    out.phase.push_back(phase);
  }
  return out;
}

TEST(MinimumPhase, MatchesClosedFormsOfMinimumPhaseResponses) {
  const struct {
    const char* name;
    std::vector<Section> sections;
  } cases[] = {
      {"closed box, Q 0.707 at 50 Hz", {high_pass2(50, 0.7071)}},
      // Butterworth fourth order (B4): Q 0.5412 and 1.3066.
      {"vented box B4 at 60 Hz",
       {high_pass2(60, 0.5412), high_pass2(60, 1.3066)}},
      {"Linkwitz-Riley 4 low-pass at 3 kHz",
       {low_pass2(3000, 0.7071), low_pass2(3000, 0.7071)}},
      {"Linkwitz-Riley 2 high-pass at 2 kHz", {high_pass2(2000, 0.5)}},
      {"Butterworth 3 low-pass at 5 kHz",
       {low_pass1(5000), low_pass2(5000, 1.0)}},
      {"Butterworth 2 high-pass at 1 kHz", {high_pass2(1000, 0.7071)}},
      {"peak +8 dB, Q 4 at 1 kHz", {peak(1000, 4, 8)}},
      {"dip -10 dB, Q 2 at 300 Hz", {peak(300, 2, -10)}},
      {"shelf +12 dB from 500 Hz to 2 kHz", {shelf(500, 2000)}},
      {"two-way woofer",
       {high_pass2(60, 0.9), peak(900, 3, 4), low_pass2(2500, 0.5),
        low_pass2(2500, 0.5)}},
  };
  for (const auto& c : cases) {
    const Sampled s = sample(c.sections);
    const MinimumPhase m = minimum_phase(s.f, s.db);
    ASSERT_EQ(m.phase_deg.size(), s.f.size());
    EXPECT_FALSE(m.grid_capped);
    double worst_mid = 0;
    double worst_end = 0;
    for (std::size_t i = 0; i < s.f.size(); ++i) {
      const double error = std::abs(m.phase_deg[i] - s.phase[i]);
      if (s.f[i] >= 40 && s.f[i] <= 10000)
        worst_mid = std::max(worst_mid, error);
      else
        worst_end = std::max(worst_end, error);
    }
    EXPECT_LT(worst_mid, 2) << c.name;
    EXPECT_LT(worst_end, 10) << c.name;
  }
}

TEST(MinimumPhase, FlatResponseHasZeroPhase) {
  const Sampled s = sample({});
  const std::vector<double> level(s.f.size(), 87.5);
  const MinimumPhase m = minimum_phase(s.f, level);
  for (double p : m.phase_deg) EXPECT_NEAR(p, 0, 1e-9);
  EXPECT_EQ(m.slope_low_db_per_octave, 0);
  EXPECT_EQ(m.slope_high_db_per_octave, 0);
}

// Made-up ends: straight lines in log2 f over more than the last third of
// an octave, joined by a flat middle; the slopes used are limited.
TEST(MinimumPhase, DetectsAndLimitsTheEndSlopes) {
  const struct {
    double low, high;            // dB per octave, as made
    double used_low, used_high;  // after limiting
  } cases[] = {
      {12, -18, 12, -18},
      {9.5, -3.2, 9.5, -3.2},  // fractional orders
      {30, -40, 24, -24},
      {-6, 5, 0, 0},  // rising towards 0 Hz, and at the top
  };
  for (const auto& c : cases) {
    std::vector<double> f, level;
    for (int i = 0; i <= 48 * 10; ++i) {
      const double octave = i / 48.0;  // from 20 Hz
      f.push_back(20 * std::pow(2.0, octave));
      level.push_back(c.low * std::min(octave - 1, 0.0) +
                      c.high * std::max(octave - 9, 0.0));
    }
    const EndSlopes e = end_slopes(f, level);
    EXPECT_NEAR(e.low_db_per_octave, c.low, 1e-9);
    EXPECT_NEAR(e.high_db_per_octave, c.high, 1e-9);
    const MinimumPhase m = minimum_phase(f, level);
    EXPECT_NEAR(m.slope_low_db_per_octave, c.used_low, 1e-9);
    EXPECT_NEAR(m.slope_high_db_per_octave, c.used_high, 1e-9);
    for (double p : m.phase_deg) ASSERT_TRUE(std::isfinite(p));
  }
}

TEST(MinimumPhase, RefusesTooFewRowsOrTooNarrowARange) {
  auto rows = [](int count, double f_lo, double f_hi) {
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
      f.push_back(f_lo * std::pow(f_hi / f_lo, i / double(count - 1)));
    return f;
  };
  EXPECT_EQ(minimum_phase_refusal(rows(7, 20, 20000)),
            "has fewer than eight rows");
  EXPECT_EQ(minimum_phase_refusal(rows(100, 1000, 1999)),
            "spans less than an octave");
  EXPECT_EQ(minimum_phase_refusal(rows(8, 1000, 2000)), "");
  EXPECT_EQ(minimum_phase_refusal({1, 2, 3, 4, 4, 5, 6, 7}),
            "has frequencies that do not rise");
  for (const std::string why :
       {"has fewer than eight rows", "spans less than an octave",
        "has frequencies that do not rise"})
    EXPECT_TRUE(minimum_phase_too_little(why)) << why;
}

// Frequencies no measurement has are refused, with the consequence: far
// beyond them the closed forms, the grid and the tails' integrals overflow
// and the phase would not be finite. Up to the limits it is, at the
// levels' extremes too.
TEST(MinimumPhase, RefusesAbsurdFrequenciesAndIsFiniteUpToThem) {
  auto rows = [](double f_lo, double f_hi) {
    std::vector<double> f;
    const double a = std::log(f_lo), b = std::log(f_hi);
    for (int i = 0; i < 64; ++i)
      f.push_back(i == 0    ? f_lo
                  : i == 63 ? f_hi
                            : std::exp(a + (b - a) * i / 63));
    return f;
  };
  const std::string outside =
      "reaches beyond 1e-6 Hz to 1e12 Hz, the range a minimum phase is "
      "computed over";
  const struct {
    double f_lo, f_hi;
    std::string refusal;
  } cases[] = {
      {1e-300, 1e10, outside},    {1, 1e200, outside},
      {1e300, 1e305, outside},    {1e-320, 1e-309, outside},
      {1e-6 * 0.999, 1, outside}, {1, 1e12 * 1.001, outside},
      {1e-6, 1e12, ""},           {20, 20000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.f_lo) + " to " + std::to_string(c.f_hi));
    const std::vector<double> f = rows(c.f_lo, c.f_hi);
    EXPECT_EQ(minimum_phase_refusal(f), c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_FALSE(minimum_phase_too_little(c.refusal));
      continue;
    }
    // Levels 6000 dB apart from row to row, for the largest terms.
    std::vector<double> level;
    for (std::size_t i = 0; i < f.size(); ++i)
      level.push_back(i % 2 ? 3000 : -3000);
    for (double p : minimum_phase(f, level).phase_deg)
      ASSERT_TRUE(std::isfinite(p));
  }
}

// 64 fb / fa bins are needed at the least; more than 2^21 is capped, and
// the phase stays finite and close where the grid is still fine.
TEST(MinimumPhase, CapsTheGridOfAVeryWideRange) {
  const struct {
    double f_lo;
    bool capped;
  } cases[] = {{20, false}, {0.7, false}, {0.5, true}, {0.001, true}};
  for (const auto& c : cases) {
    const Sampled s = sample({peak(1000, 2, 6)}, c.f_lo, 20000, 12);
    const MinimumPhase m = minimum_phase(s.f, s.db);
    EXPECT_EQ(m.grid_capped, c.capped) << c.f_lo;
    for (std::size_t i = 0; i < s.f.size(); ++i) {
      ASSERT_TRUE(std::isfinite(m.phase_deg[i]));
      if (s.f[i] >= 40) {
        EXPECT_NEAR(m.phase_deg[i], s.phase[i], 0.5) << s.f[i];
      }
    }
  }
}

TEST(MinimumPhase, MedianLevel) {
  EXPECT_EQ(median_level_db({}), 0);
  EXPECT_EQ(median_level_db({3, -1, 7}), 3);
  EXPECT_EQ(median_level_db({10, 2, 4, 100}), 7);
}

}  // namespace
