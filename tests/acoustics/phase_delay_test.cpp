#include "acoustics/phase_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "acoustics/minimum_phase.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A closed box's high-pass (Q 0.707 at 50 Hz) times a second-order
// low-pass (Q 0.707 at 8 kHz), 20 Hz to 20 kHz at 48 points per octave,
// its exact phase delayed by tau and wrapped as a file holds it.
struct Measured {
  std::vector<double> f, db, phase;
};

Measured delayed(double tau, double polarity_deg = 0, double db_noise = 0,
                 double phase_noise = 0) {
  std::mt19937 random(20261217);
  std::normal_distribution<double> normal(0, 1);
  Measured m;
  for (int i = 0; i <= 478; ++i) {
    const double f = 20 * std::pow(2.0, i / 48.0);
    const std::complex<double> s(0, f);
    const std::complex<double> high =
        s * s / (s * s + s * 50.0 / 0.7071 + 2500.0);
    const std::complex<double> low =
        64e6 / (s * s + s * 8000.0 / 0.7071 + 64e6);
    const double phase = (std::arg(high) + std::arg(low)) * 180 / kPi -
                         360 * f * tau + polarity_deg;
    m.f.push_back(f);
    m.db.push_back(20 * std::log10(std::abs(high * low)) +
                   db_noise * normal(random));
    m.phase.push_back(
        std::remainder(phase + phase_noise * normal(random), 360));
  }
  return m;
}

TEST(ExcessDelay, RecoversAPureDelay) {
  const struct {
    double tau_s, polarity_deg, db_noise, phase_noise, within_s;
  } cases[] = {
      {0.05e-3, 0, 0, 0, 2e-6},   {0.3e-3, 0, 0, 0, 2e-6},
      {1e-3, 0, 0, 0, 2e-6},      {2.5e-3, 180, 0, 0, 2e-6},
      {5e-3, 0, 0, 0, 2e-6},      {0.05e-3, 0, 0.5, 5, 10e-6},
      {1e-3, 180, 0.5, 5, 10e-6}, {5e-3, 0, 0.5, 5, 10e-6},
  };
  for (const auto& c : cases) {
    const Measured m =
        delayed(c.tau_s, c.polarity_deg, c.db_noise, c.phase_noise);
    const MinimumPhase min = minimum_phase(m.f, m.db);
    const auto e = excess_delay(m.f, m.db, m.phase, min.phase_deg);
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(e->delay_s, c.tau_s, c.within_s)
        << c.tau_s << " " << c.phase_noise;
    if (c.phase_noise != 0) {
      // The phase's own noise and the level's through its minimum phase.
      EXPECT_GT(e->residual_deg, 4);
      EXPECT_LT(e->residual_deg, 7);
      continue;
    }
    EXPECT_LT(e->residual_deg, 1);
    // The rows within 10 dB of the median (about 0 dB): |H|^2 = 0.1 at
    // 50 / 3^(1/2) Hz = 28.87 Hz and 8000 3^(1/2) Hz = 13.86 kHz, to a row.
    EXPECT_GE(e->band_low_hz, 28.87 / 1.015);
    EXPECT_LE(e->band_low_hz, 28.87 * 1.015);
    EXPECT_GE(e->band_high_hz, 13856 / 1.015);
    EXPECT_LE(e->band_high_hz, 13856 * 1.015);
  }
}

TEST(ExcessDelay, NeedsEightRowsNearTheMedian) {
  // Levels 30 dB apart: only the median's own row is within 10 dB of it.
  std::vector<double> f, db, zero;
  for (int i = 0; i < 20; ++i) {
    f.push_back(100 * (i + 1));
    db.push_back(30 * i);
    zero.push_back(0);
  }
  EXPECT_FALSE(excess_delay(f, db, zero, zero).has_value());
  // Eight rows within 10 dB: enough.
  for (int i = 6; i < 14; ++i) db[i] = 200 + i;
  EXPECT_TRUE(excess_delay(f, db, zero, zero).has_value());
}

}  // namespace
