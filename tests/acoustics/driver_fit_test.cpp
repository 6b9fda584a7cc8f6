#include "acoustics/driver_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"

namespace {

using Model = VoiceCoil::Model;

FreeAirFit woofer(Model m, double creep = 0) {
  FreeAirFit f;
  f.coil.model = m;
  f.coil.re_ohm = 5.6;
  f.fs_hz = 32;
  f.qms = 4.2;
  f.qes = 0.41;
  f.creep = creep;
  if (m == Model::kSimple) f.coil.le_mh = 0.9;
  if (m == Model::kSemi)
    f.coil.leb_mh = 0.25, f.coil.le_mh = 1.1, f.coil.ke_sh = 0.035,
    f.coil.rss_ohm = 18;
  if (m == Model::kL2R2)
    f.coil.le_mh = 0.5, f.coil.l2_mh = 0.8, f.coil.r2_ohm = 6;
  return f;
}

FreeAirFit tweeter(Model m, double creep = 0) {
  FreeAirFit f;
  f.coil.model = m;
  f.coil.re_ohm = 4.7;
  f.fs_hz = 750;
  f.qms = 2.1;
  f.qes = 1.3;
  f.creep = creep;
  if (m == Model::kSimple) f.coil.le_mh = 0.05;
  if (m == Model::kSemi)
    f.coil.leb_mh = 0.01, f.coil.le_mh = 0.06, f.coil.ke_sh = 0.002,
    f.coil.rss_ohm = 6;
  if (m == Model::kL2R2)
    f.coil.le_mh = 0.03, f.coil.l2_mh = 0.04, f.coil.r2_ohm = 3;
  return f;
}

// A tweeter whose resonance is above 1 kHz, where a woofer's |Z| would be
// its coil's rise.
FreeAirFit high_tweeter() {
  FreeAirFit f = tweeter(Model::kSemi);
  f.fs_hz = 1500;
  return f;
}

// Gaussian numbers from the 32-bit Mersenne twister (whose sequence the
// standard fixes) by Box and Muller, the same on every platform.
class Noise {
 public:
  explicit Noise(double sigma) : sigma_(sigma) {}
  std::complex<double> next() {
    const double u1 = (double(g_()) + 1) / 4294967297.0;
    const double u2 = double(g_()) / 4294967296.0;
    const double r = sigma_ * std::sqrt(-2 * std::log(u1));
    return {r * std::cos(2 * kPi * u2), r * std::sin(2 * kPi * u2)};
  }

 private:
  std::mt19937 g_{20261217};
  double sigma_;
};

// The model's impedance on `rows` frequencies from `f0` to `f1`, each row
// times 1 + e with e complex Gaussian of rms |e| `noise`.
ImpedanceCurve curve_of(const FreeAirFit& f, double noise = 0, double f0 = 10,
                        double f1 = 20000, int rows = 400) {
  ImpedanceCurve c;
  Noise n(noise / std::sqrt(2.0));
  for (int i = 0; i < rows; ++i) {
    const double fh = f0 * std::pow(f1 / f0, double(i) / (rows - 1));
    c.f_hz.push_back(fh);
    c.z.push_back(fitted_impedance(f, fh) *
                  (1.0 + (noise > 0 ? n.next() : 0.0)));
  }
  return c;
}

ImpedanceFit fit_of(const ImpedanceCurve& c, Model m, bool creep) {
  StartReading s = start_from_curve(c);
  EXPECT_TRUE(s.start) << s.missing;
  if (!s.start) return {};
  return fit_free_air(c, m, creep, *s.start);
}

void expect_within(double actual, double expected, double rel,
                   const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << what;
}

void expect_same_set(const FreeAirFit& a, const FreeAirFit& b, double rel) {
  EXPECT_EQ(a.coil.model, b.coil.model);
  expect_within(a.coil.re_ohm, b.coil.re_ohm, rel, "re");
  expect_within(a.fs_hz, b.fs_hz, rel, "fs");
  expect_within(a.qms, b.qms, rel, "qms");
  expect_within(a.qes, b.qes, rel, "qes");
  expect_within(a.coil.le_mh, b.coil.le_mh, rel, "le");
  expect_within(a.coil.leb_mh, b.coil.leb_mh, rel, "leb");
  expect_within(a.coil.ke_sh, b.coil.ke_sh, rel, "ke");
  expect_within(a.coil.rss_ohm, b.coil.rss_ohm, rel, "rss");
  expect_within(a.coil.l2_mh, b.coil.l2_mh, rel, "l2");
  expect_within(a.coil.r2_ohm, b.coil.r2_ohm, rel, "r2");
  expect_within(a.creep, b.creep, rel, "creep");
}

struct Case {
  const char* name;
  FreeAirFit driver;
  bool creep;
};

const Case kCases[] = {
    {"woofer simple", woofer(Model::kSimple), false},
    {"woofer semi", woofer(Model::kSemi), false},
    {"woofer l2r2", woofer(Model::kL2R2), false},
    {"woofer semi creep", woofer(Model::kSemi, 0.06), true},
    {"woofer simple creep", woofer(Model::kSimple, 0.08), true},
    {"woofer semi, creep fitted to none", woofer(Model::kSemi), true},
    {"tweeter simple", tweeter(Model::kSimple), false},
    {"tweeter semi", tweeter(Model::kSemi), false},
    {"tweeter l2r2 creep", tweeter(Model::kL2R2, 0.1), true},
    {"tweeter resonant above 1 kHz", high_tweeter(), false},
};

TEST(DriverFit, RecoversEachModelsParametersFromAnExactCurve) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImpedanceFit f =
        fit_of(curve_of(c.driver), c.driver.coil.model, c.creep);
    EXPECT_EQ(f.problem, "");
    expect_same_set(f.fit, c.driver, 1e-3);
    EXPECT_LT(f.error.rms_percent, 1e-3);
  }
}

// With 1 % of multiplicative noise the fit's error is the noise's own,
// less the little that the free parameters absorb; the resonance's
// figures, fixed by many rows, stay close (Qms least, as the creep's
// losses trade with it).
TEST(DriverFit, ErrorIsTheNoiseWithOnePercentOfIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImpedanceCurve curve = curve_of(c.driver, 0.01);
    double noise = 0;
    for (std::size_t i = 0; i < curve.z.size(); ++i) {
      const double e = std::abs(
          curve.z[i] / fitted_impedance(c.driver, curve.f_hz[i]) - 1.0);
      noise += e * e;
    }
    noise = 100 * std::sqrt(noise / double(curve.z.size()));
    const ImpedanceFit f = fit_of(curve, c.driver.coil.model, c.creep);
    EXPECT_EQ(f.problem, "");
    EXPECT_LE(f.error.rms_percent, noise);
    EXPECT_GT(f.error.rms_percent, 0.97 * noise);
    EXPECT_GT(f.error.max_percent, f.error.rms_percent);
    expect_within(f.fit.fs_hz, c.driver.fs_hz, 0.005, "fs");
    expect_within(f.fit.qes, c.driver.qes, 0.02, "qes");
    expect_within(f.fit.qms, c.driver.qms, 0.03, "qms");
  }
}

TEST(DriverFit, ErrorIsRmsAndLargestOverTheRows) {
  const FreeAirFit d = woofer(Model::kSimple);
  ImpedanceCurve c;
  for (double f : {20.0, 40.0, 80.0, 160.0}) {
    c.f_hz.push_back(f);
    c.z.push_back(fitted_impedance(d, f));
  }
  // Rows off by 3 %, 0, -4 % (in magnitude) and 1 % (in phase: j 0.01).
  c.z[0] /= 1.03;
  c.z[2] /= 0.96;
  c.z[3] /= std::complex<double>(1, 0.01);
  const FitError e = fit_error(c, d);
  // |Zm - Z| / |Z| = |1.03 - 1|, 0, |0.96 - 1|, |1 + j 0.01 - 1|.
  EXPECT_NEAR(e.rms_percent, std::sqrt((9 + 16 + 1) / 4.0), 1e-9);
  EXPECT_NEAR(e.max_percent, 4, 1e-9);
  EXPECT_EQ(e.max_hz, 80);
}

// Without inductance the curve is the parallel resonator's, for which the
// classic method is exact: f1 f2 = Fs^2, Zmax = Re (1 + Qms / Qes).
TEST(DriverFit, StartIsTheClassicMethodsFigures) {
  FreeAirFit d = woofer(Model::kSimple);
  d.coil.le_mh = 0;
  const StartReading s = start_from_curve(curve_of(d, 0, 5, 20000, 4000));
  ASSERT_TRUE(s.start) << s.missing;
  expect_within(s.start->re_ohm, 5.6, 1e-4, "re");
  expect_within(s.start->fs_hz, 32, 1e-4, "fs");
  expect_within(s.start->qms, 4.2, 3e-3, "qms");
  expect_within(s.start->qes, 0.41, 3e-3, "qes");
  // A given Re replaces the lowest |Z|.
  EXPECT_EQ(start_from_curve(curve_of(d), 5.0).start->re_ohm, 5.0);
}

TEST(DriverFit, CurvesWithoutAClearPeakHaveNoStart) {
  FreeAirFit resistor = woofer(Model::kSimple);
  resistor.qes = 1e6;  // almost no motional impedance
  resistor.coil.le_mh = 0;
  const struct {
    const char* name;
    ImpedanceCurve curve;
    const char* missing;
  } cases[] = {
      {"flat", curve_of(resistor), "no clear impedance peak"},
      {"begins above fs", curve_of(woofer(Model::kSimple), 0, 40),
       "at the first row"},
      {"ends below fs", curve_of(woofer(Model::kSimple), 0, 10, 25),
       "at the last row"},
      {"cut at the peak's side", curve_of(woofer(Model::kSimple), 0, 29),
       "lower side does not fall"},
      {"above 1 kHz only", curve_of(tweeter(Model::kSimple), 0, 1500),
       "no rows below 1 kHz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StartReading s = start_from_curve(c.curve);
    EXPECT_FALSE(s.start);
    EXPECT_NE(s.missing.find(c.missing), std::string::npos) << s.missing;
  }
}

// A curve with no inductance at all runs the simple model's Le into its
// lower bound: no set is given as if it fitted.
TEST(DriverFit, ParameterAtItsBoundIsNoFit) {
  FreeAirFit d = woofer(Model::kSimple);
  d.coil.le_mh = 0;
  const ImpedanceFit f = fit_of(curve_of(d), Model::kSimple, false);
  EXPECT_EQ(f.problem, "the fit did not converge: le ran into its bound");
}

// The loaded curves made from the same driver: the mass added to Mms, or
// the box's air stiffness 1 / Cab = rho c^2 Sd^2 / Vb added to 1 / Cms.
TEST(DriverFit, AddedMassAndTestBoxRecoverMmsAndVas) {
  const FreeAirFit free = woofer(Model::kSemi);
  const double mms_g = 24, sd_cm2 = 130, m_g = 15, vb_l = 8;
  const Air air;
  const Driver d = fitted_driver(free, mms_g, sd_cm2, air);
  const ImpedanceFit a = fit_of(curve_of(free), Model::kSemi, false);
  ASSERT_EQ(a.problem, "");

  // With the mass: Fs' = Fs sqrt(Mms / (Mms + M)), Qes' and Qms' by the
  // same factor's inverse (Bl, Rms and Cms unchanged).
  FreeAirFit heavy = free;
  const double k = std::sqrt(mms_g / (mms_g + m_g));
  heavy.fs_hz *= k, heavy.qes /= k, heavy.qms /= k;
  const ImpedanceCurve hc = curve_of(heavy);
  const ImpedanceFit h =
      fit_loaded(hc, a.fit, *start_from_curve(hc, a.fit.coil.re_ohm).start);
  ASSERT_EQ(h.problem, "");
  expect_within(*mms_from_added_mass(m_g, a.fit.fs_hz, h.fit.fs_hz), mms_g,
                1e-3, "mms");

  // In the box: Fc = Fs sqrt(1 + Vas / Vb), Qec = Qes sqrt(1 + Vas / Vb).
  const double b = std::sqrt(1 + d.vas_l / vb_l);
  FreeAirFit boxed = free;
  boxed.fs_hz *= b, boxed.qes *= b, boxed.qms *= b;
  const ImpedanceCurve bc = curve_of(boxed);
  const ImpedanceFit t =
      fit_loaded(bc, a.fit, *start_from_curve(bc, a.fit.coil.re_ohm).start);
  ASSERT_EQ(t.problem, "");
  expect_within(
      *vas_from_test_box(vb_l, a.fit.fs_hz, a.fit.qes, t.fit.fs_hz, t.fit.qes),
      d.vas_l, 1e-3, "vas");

  // The loaded resonance on the wrong side gives neither.
  EXPECT_FALSE(mms_from_added_mass(m_g, 32, 33));
  EXPECT_FALSE(vas_from_test_box(vb_l, 32, 0.41, 31, 0.40));
}

// Cms = 1 / (ws^2 Mms), Bl = sqrt(ws Mms Re / Qes), Rms = ws Mms / Qms,
// Vas = rho c^2 Sd^2 Cms for Fs = 32 Hz, Mms = 24 g, Re = 5.6, Qes = 0.41,
// Qms = 4.2, Sd = 130 cm^2 in air of 1.204 kg/m^3 and 343.2 m/s, by
// python3's math.
TEST(DriverFit, FittedDriverFromTheMass) {
  const Driver d = fitted_driver(woofer(Model::kSemi), 24, 130, Air{});
  EXPECT_NEAR(d.cms_mm_per_n, 1.0306923791741718, 1e-12);
  EXPECT_NEAR(d.bl_tm, 8.118440822478943, 1e-12);
  EXPECT_NEAR(d.rms_kg_s, 1.1489253133128385, 1e-12);
  EXPECT_NEAR(d.vas_l, 24.702267184585978, 1e-9);
  EXPECT_NEAR(d.qts, 0.3735357917570499, 1e-12);
}

}  // namespace
