#include "acoustics/zobel_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "acoustics/preferred_values.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// A driver's impedance written out here: the coil Re + jw Leb + (jw Le ||
// Rss || Ke sqrt(jw)) (Leb = Ke = 0 and Rss infinite: Re + jw Le) plus the
// motion Bl^2 / (Rms + jw Mms + 1/(jw Cms)) (Bl = 0: none).
struct Coil {
  double re, leb_mh, le_mh, ke, rss;
  double bl, mms_g, fs_hz, qms;
  Complex at(double f) const {
    const double w = 2 * kPi * f;
    const Complex jw(0, w);
    Complex y = 1.0 / (jw * le_mh * 1e-3);
    if (rss > 0) y += 1 / rss;
    if (ke > 0) y += 1.0 / (ke * std::sqrt(w) * Complex(1, 1) / std::sqrt(2.0));
    Complex z = re + jw * leb_mh * 1e-3 + 1.0 / y;
    if (bl > 0) {
      const double mms = mms_g * 1e-3, ws = 2 * kPi * fs_hz;
      const double cms = 1 / (ws * ws * mms), rms = ws * mms / qms;
      z += bl * bl / (rms + jw * mms + 1.0 / (jw * cms));
    }
    return z;
  }
};

// A plain coil; a woofer whose coil's rise at 20 kHz outgrows its
// resonance's peak; a woofer with a lossy (semi-inductive) coil.
const Coil kPlain{6, 0, 0.5, 0, 0, 0, 0, 0, 0};
const Coil kWoofer{5.8, 0, 0.9, 0, 0, 9.8, 35.8, 28, 3.1};
const Coil kLossy{5.6, 0.05, 0.6, 0.02, 40, 6, 15, 40, 4};

// 48 points an octave from 10 Hz to 20 kHz.
std::vector<double> grid() {
  std::vector<double> f;
  for (int k = 0; 10 * std::exp2(k / 48.0) < 20000; ++k)
    f.push_back(10 * std::exp2(k / 48.0));
  return f;
}

ZobelProblem problem(const Coil& c, double fmin = 0) {
  ZobelProblem p;
  for (double f : grid())
    if (f >= fmin) p.f_hz.push_back(f), p.z_ohm.push_back(c.at(f));
  return p;
}

// The objective written out: S = sum (ln|Zt| - ln Rt)^2 with ln Rt the mean
// of ln|Zt| (the least-squares level) or ln of the lowest |Zd| when that is
// higher.
double objective(const ZobelProblem& p, double r, double c_uf) {
  double floor = HUGE_VAL;
  for (Complex z : p.z_ohm) floor = std::min(floor, std::abs(z));
  std::vector<double> a;
  for (std::size_t i = 0; i < p.f_hz.size(); ++i) {
    const Complex zc = r + 1.0 / Complex(0, 2 * kPi * p.f_hz[i] * c_uf * 1e-6);
    a.push_back(std::log(std::abs(p.z_ohm[i] * zc / (p.z_ohm[i] + zc))));
  }
  double mean = 0;
  for (double x : a) mean += x / double(a.size());
  const double level = std::max(mean, std::log(floor));
  double s = 0;
  for (double x : a) s += (x - level) * (x - level);
  return s;
}

struct Best {
  double r, c_uf, s;
};

// The best of a log grid of n x n points over [r0, r1] x [c0, c1].
Best search(const ZobelProblem& p, double r0, double r1, double c0, double c1,
            int n = 60) {
  Best best{0, 0, HUGE_VAL};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double r = r0 * std::pow(r1 / r0, i / (n - 1.0));
      const double c = c0 * std::pow(c1 / c0, j / (n - 1.0));
      const double s = objective(p, r, c);
      if (s < best.s) best = {r, c, s};
    }
  return best;
}

TEST(ZobelFit, DefaultBandStartsAtTheLowestImpedanceAboveTheResonance) {
  const struct {
    const char* name;
    Coil coil;
    double above_hz;  // the band's first row is the lowest |Z| above this
  } cases[] = {
      {"plain coil, no resonance: the whole grid", kPlain, 0},
      {"woofer, its 20 kHz above its peak", kWoofer, 28},
      {"lossy woofer", kLossy, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZobelProblem p = problem(c.coil);
    std::size_t low = 0;
    while (p.f_hz[low] <= c.above_hz) ++low;
    for (std::size_t i = low; i < p.f_hz.size(); ++i)
      if (std::abs(p.z_ohm[i]) < std::abs(p.z_ohm[low])) low = i;
    const ZobelBand band = default_zobel_band(p.z_ohm);
    EXPECT_EQ(band.first, low);
    EXPECT_EQ(band.last, p.f_hz.size() - 1);
  }
  EXPECT_GT(std::abs(kWoofer.at(20000)), std::abs(kWoofer.at(28)));
}

// Re + jw Le is flattened exactly by R = Re, C = Le / Re^2 (networks.h's
// zobel): the fit finds that network.
TEST(ZobelFit, PlainCoilGetsTheTextbookNetwork) {
  const ZobelFit fit = fit_zobel(problem(kPlain), 1);
  ASSERT_EQ(fit.branches.size(), 1u);
  EXPECT_NEAR(fit.branches[0].r_ohm, 6, 1e-3);
  EXPECT_NEAR(fit.branches[0].c_uf, 0.5e-3 / 36 * 1e6, 1e-3);
  EXPECT_NEAR(fit.rt_ohm, 6, 1e-3);
  EXPECT_LT(fit.deviation_after_percent, 0.01);
  // The driver alone is farthest from Re at the last row: |Zd| / Re - 1.
  const double f = problem(kPlain).f_hz.back();
  EXPECT_NEAR(fit.deviation_before_percent,
              100 * (std::hypot(6, 2 * kPi * f * 0.5e-3) / fit.rt_ohm - 1),
              1e-9);
}

// On the lossy woofer over the default band, the classic network is far
// off; the fit is the brute-force minimum of the same objective (a coarse
// grid, then a fine one around its best).
TEST(ZobelFit, OneStageIsTheBruteForceMinimum) {
  const ZobelProblem full = problem(kLossy);
  const ZobelBand band = default_zobel_band(full.z_ohm);
  const ZobelProblem p = problem(kLossy, full.f_hz[band.first]);
  const Best coarse = search(p, 1, 30, 0.5, 500);
  const double dr = std::pow(30.0, 1 / 59.0), dc = std::pow(1000.0, 1 / 59.0);
  const Best fine = search(p, coarse.r / dr, coarse.r * dr, coarse.c_uf / dc,
                           coarse.c_uf * dc);
  const ZobelFit fit = fit_zobel(p, 1);
  EXPECT_LE(fit.sum, fine.s * (1 + 1e-9));
  EXPECT_NEAR(fit.sum,
              objective(p, fit.branches[0].r_ohm, fit.branches[0].c_uf), 1e-12);
  EXPECT_NEAR(fit.branches[0].r_ohm / fine.r, 1, 0.005);
  EXPECT_NEAR(fit.branches[0].c_uf / fine.c_uf, 1, 0.01);
  EXPECT_LT(fit.deviation_after_percent, fit.deviation_before_percent / 3);
  // The textbook network from Re and Leb + Le does far worse.
  EXPECT_LT(fit.sum, 0.5 * objective(p, 5.6, 0.65e-3 / (5.6 * 5.6) * 1e6));

  // A second branch flattens further, and every value is a minimum.
  const ZobelFit two = fit_zobel(p, 2);
  ASSERT_EQ(two.branches.size(), 2u);
  EXPECT_LT(two.sum, 0.5 * fit.sum);
  for (std::size_t k = 0; k < 4; ++k)
    for (double step : {0.99, 1.01}) {
      std::vector<ZobelBranch> b = two.branches;
      (k % 2 ? b[k / 2].c_uf : b[k / 2].r_ohm) *= step;
      EXPECT_GT(zobel_level(p, b).sum, two.sum) << k << " " << step;
    }
}

// With a series, each value is one of its two neighbours there, and the
// pair chosen is no worse than both rounded to the nearer in log.
TEST(ZobelFit, SeriesValuesAreNeighboursOfTheExactOnes) {
  const ZobelProblem full = problem(kLossy);
  const ZobelProblem p =
      problem(kLossy, full.f_hz[default_zobel_band(full.z_ohm).first]);
  const ZobelFit exact = fit_zobel(p, 1);
  const ZobelFit e12 = fit_zobel(p, 1, 12);
  const double fitted[] = {exact.branches[0].r_ohm, exact.branches[0].c_uf};
  const double chosen[] = {e12.branches[0].r_ohm, e12.branches[0].c_uf};
  double nearer[2];
  for (int k = 0; k < 2; ++k) {
    const Bracket b = bracket_in_series(fitted[k], 12);
    EXPECT_TRUE(chosen[k] == rounded_to_digits(b.lower, 2) ||
                chosen[k] == rounded_to_digits(b.upper, 2))
        << chosen[k];
    nearer[k] = std::log(fitted[k] / b.lower) <= std::log(b.upper / fitted[k])
                    ? b.lower
                    : b.upper;
  }
  EXPECT_LE(e12.sum, objective(p, nearer[0], nearer[1]) * (1 + 1e-12));
  EXPECT_NEAR(e12.sum, objective(p, chosen[0], chosen[1]), 1e-12);
  EXPECT_GE(e12.sum, exact.sum);
}

}  // namespace
