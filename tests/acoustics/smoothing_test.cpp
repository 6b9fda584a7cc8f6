#include "acoustics/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A resonance of +10 dB, Q 5 at 1 kHz, at 1000 2^(k/48) Hz for k = -240..240
// (31.25 Hz to 32 kHz), with its exact phase.
std::vector<MeasurementPoint> resonance() {
  const double a = std::pow(10, 10.0 / 40);
  const double q = 5;
  const double w = 2 * kPi * 1000;
  std::vector<MeasurementPoint> points;
  for (int k = -240; k <= 240; ++k) {
    const double f = 1000 * std::pow(2.0, k / 48.0);
    const std::complex<double> s(0, 2 * kPi * f);
    const std::complex<double> h =
        (s * s + s * w * a / q + w * w) / (s * s + s * w / (a * q) + w * w);
    points.push_back(
        {f, 20 * std::log10(std::abs(h)), std::arg(h) * 180 / kPi});
  }
  return points;
}

TEST(Smoothing, MatchesWindowAveragesOfAResonance) {
  // From tests/acoustics/smoothing_reference.py: the closed form's |H|^2
  // and H averaged over ln f by adaptive quadrature (SciPy's quad), and the
  // same window's trapezoids on the rows, computed there with numpy. The
  // rows' trapezoids stand within a few hundredths of a dB of the exact
  // average where a 1/12 octave window holds only four rows of a peak.
  const struct {
    int n, k;  // 1/n octave, at the row 1000 2^(k/48) Hz
    double exact_db, exact_deg, rows_db, rows_deg;
  } cases[] = {
      {3, 0, 7.704335, 0.00000, 7.701659914, -0.0000000},
      {3, 6, 6.885721, -18.06745, 6.878385027, -18.0442936},
      {3, -24, 0.965487, 18.13519, 0.966417568, 18.1391875},
      {3, 240, 0.000544, -0.46205, 0.000544352, -0.4620606},  // cut at the top
      {12, 0, 9.691463, 0.00000, 9.662298705, -0.0000000},
      {12, -7, 5.070885, 30.93367, 5.087190710, 30.8810999},
      {1, 0, 4.846795, -0.00000, 4.846702620, -0.0000000},
      {1, -238, 0.000722, 0.52918, 0.000721623, 0.5291855},  // cut below
  };
  const std::vector<MeasurementPoint> points = resonance();
  for (const auto& c : cases) {
    const std::vector<MeasurementPoint> s = smooth_octave(points, c.n, true);
    ASSERT_EQ(s.size(), points.size());
    const std::size_t row = static_cast<std::size_t>(c.k + 240);
    EXPECT_EQ(s[row].f_hz, points[row].f_hz);
    EXPECT_NEAR(s[row].value, c.rows_db, 1e-6) << c.n << " " << c.k;
    EXPECT_NEAR(s[row].phase_deg, c.rows_deg, 1e-5) << c.n << " " << c.k;
    EXPECT_NEAR(s[row].value, c.exact_db, 0.04) << c.n << " " << c.k;
    EXPECT_NEAR(s[row].phase_deg, c.exact_deg, 0.06) << c.n << " " << c.k;
  }
}

// A magnitude-only file keeps its phases; a phase keeps its turns (an
// unwrapped phase stays unwrapped); a flat level stays flat even 2000 dB
// below the loudest row's reach.
TEST(Smoothing, KeepsWhatIsNotAveraged) {
  std::vector<MeasurementPoint> points;
  for (int k = 0; k < 100; ++k)
    points.push_back({100 * std::pow(2.0, k / 24.0), -2000, -720.0 - k});
  const auto magnitude_only = smooth_octave(points, 6, false);
  const auto with_phase = smooth_octave(points, 6, true);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(magnitude_only[i].value, -2000, 1e-9);
    EXPECT_EQ(magnitude_only[i].phase_deg, points[i].phase_deg);
    // The phase falls a degree a row, linear in log f: a window's average
    // is the row's own where the window is whole (two rows either side),
    // within a row's phase of it where it is cut.
    const bool whole = i >= 2 && i + 2 < points.size();
    EXPECT_NEAR(with_phase[i].phase_deg, points[i].phase_deg,
                whole ? 1e-6 : 1.0)
        << i;
  }
}

// Levels at the file's limits, a step from -2990 to +2990 dB between the
// rows 49 and 50 (24 an octave from 100 Hz): the powers, 10^598 apart,
// are taken relative to the loudest row's, so that none overflows. A 1/3
// octave window spans eight segments of ln 2 / 24, from four rows below to
// four above; by trapezoids it holds 4.5 of them at the loud level for row
// 50 and 3.5 for row 49 (the quiet rows' powers vanish beside it):
//   2990 + 10 log10(4.5 / 8) = 2987.501225, 2990 + 10 log10(3.5 / 8) =
//   2986.409781 dB.
TEST(Smoothing, AveragesPowersOfLevelsFarApart) {
  std::vector<MeasurementPoint> points;
  for (int k = 0; k < 100; ++k)
    points.push_back(
        {100 * std::pow(2.0, k / 24.0), k < 50 ? -2990.0 : 2990.0, 0});
  const auto s = smooth_octave(points, 3, false);
  EXPECT_NEAR(s[50].value, 2987.501225, 1e-6);
  EXPECT_NEAR(s[49].value, 2986.409781, 1e-6);
  EXPECT_NEAR(s[10].value, -2990, 1e-9);
  EXPECT_NEAR(s[90].value, 2990, 1e-9);
}

}  // namespace
