#include "acoustics/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drivers.h"

namespace {

// Within 1e-9 of `expected`, relatively.
::testing::AssertionResult Close(double actual, double expected) {
  if (std::fabs(actual - expected) <= 1e-9 * std::fabs(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual << " is not within 1e-9 of " << expected;
}

// Expected values of the worked example in air of 1.204 kg/m^3 and
// 343.2 m/s, evaluated with mpmath at 40 digits from the decimal inputs:
// ws = 2 pi Fs, Cms = Vas / (rho c^2 Sd^2), Mms = 1 / (ws^2 Cms),
// Rms = ws Mms / Qms, Bl = sqrt(ws Mms Re / Qes), Qts = Qes Qms / (Qes + Qms).
constexpr double kCmsMmPerN = 0.90328600709244474;
constexpr double kMmsG = 35.768350946070962;
constexpr double kRmsKgS = 2.0299022450126102;
constexpr double kBlTm = 9.8003279168186821;
constexpr double kQts = 0.33850574712643678;

TEST(CompleteDriver, SmallSignalSetGivesTheMechanicalValues) {
  DriverCompletion c = complete_driver(woofer_parameters(), Air{});
  ASSERT_TRUE(c.driver) << c.error;
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.status, DriverCompletion::kComplete);
  EXPECT_TRUE(c.mismatches.empty());
  const Driver& d = *c.driver;
  EXPECT_TRUE(Close(d.cms_mm_per_n, kCmsMmPerN));
  EXPECT_TRUE(Close(d.mms_g, kMmsG));
  EXPECT_TRUE(Close(d.rms_kg_s, kRmsKgS));
  EXPECT_TRUE(Close(d.bl_tm, kBlTm));
  EXPECT_TRUE(Close(d.qts, kQts));
  EXPECT_EQ(d.fs_hz, 28);
  EXPECT_EQ(d.qes, 0.38);
  EXPECT_EQ(d.qms, 3.1);
  EXPECT_EQ(d.vas_l, 62);
  EXPECT_EQ(d.re_ohm, 5.8);
  EXPECT_EQ(d.le_mh, 0.9);
  EXPECT_EQ(d.sd_cm2, 220);
  EXPECT_EQ(d.xmax_mm, 7);
  EXPECT_EQ(d.pe_w, 100);
}

TEST(CompleteDriver, MechanicalSetGivesTheSmallSignalValues) {
  DriverParameters p = mechanical_parameters();
  DriverCompletion c = complete_driver(p, Air{});
  ASSERT_TRUE(c.driver) << c.error;
  EXPECT_TRUE(c.mismatches.empty());
  const Driver& d = *c.driver;
  // mpmath, 40 digits: ws = 1 / sqrt(Mms Cms), Fs = ws / (2 pi),
  // Vas = rho c^2 Sd^2 Cms, Qms = ws Mms / Rms, Qes = ws Mms Re / Bl^2.
  EXPECT_TRUE(Close(d.fs_hz, 27.395753069399991));
  EXPECT_TRUE(Close(d.vas_l, 42.544389888));
  EXPECT_TRUE(Close(d.qms, 4.8412291827592711));
  EXPECT_TRUE(Close(d.qes, 0.66470579229026947));
  EXPECT_TRUE(Close(d.qts, 0.58445896912464366));
  EXPECT_EQ(d.bl_tm, 8.5);
  EXPECT_EQ(d.mms_g, 45);
  EXPECT_EQ(d.cms_mm_per_n, 0.75);
  EXPECT_EQ(d.rms_kg_s, 1.6);
  EXPECT_EQ(d.le_mh, 0);
  EXPECT_FALSE(d.xmax_mm);
  EXPECT_FALSE(d.pe_w);
}

TEST(CompleteDriver, TheMissingQFromTheOtherTwo) {
  // Qms = Qes Qts / (Qes - Qts) and Qes = Qms Qts / (Qms - Qts), by hand and
  // with mpmath.
  DriverParameters from_qes = woofer_parameters();
  from_qes.qms.reset();
  from_qes.qts = 0.34;
  DriverParameters from_qms = woofer_parameters();
  from_qms.qes.reset();
  from_qms.qts = 0.34;

  DriverCompletion a = complete_driver(from_qes, Air{});
  ASSERT_TRUE(a.driver) << a.error;
  EXPECT_TRUE(Close(a.driver->qms, 3.23));
  EXPECT_TRUE(Close(a.driver->qts, 0.34));
  DriverCompletion b = complete_driver(from_qms, Air{});
  ASSERT_TRUE(b.driver) << b.error;
  EXPECT_TRUE(Close(b.driver->qes, 0.38188405797101449));
  EXPECT_TRUE(Close(b.driver->qts, 0.34));
}

TEST(CompleteDriver, GivenValuesMoreThanTwoPercentOffAreReported) {
  struct Case {
    const char* key;
    std::optional<double> DriverParameters::*given;
    double derived;
  };
  const Case cases[] = {
      {"bl", &DriverParameters::bl_tm, kBlTm},
      {"mms", &DriverParameters::mms_g, kMmsG},
      {"cms", &DriverParameters::cms_mm_per_n, kCmsMmPerN},
      {"rms", &DriverParameters::rms_kg_s, kRmsKgS},
      {"qts", &DriverParameters::qts, kQts},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    for (double factor : {1.03, 0.97}) {
      DriverParameters p = woofer_parameters();
      p.*k.given = k.derived * factor;
      DriverCompletion c = complete_driver(p, Air{});
      ASSERT_TRUE(c.driver) << c.error;
      ASSERT_EQ(c.mismatches.size(), 1u);
      EXPECT_EQ(c.mismatches[0].key, k.key);
      EXPECT_EQ(c.mismatches[0].given, k.derived * factor);
      EXPECT_TRUE(Close(c.mismatches[0].derived, k.derived));
    }
    for (double factor : {1.01, 0.99}) {
      DriverParameters p = woofer_parameters();
      p.*k.given = k.derived * factor;
      DriverCompletion c = complete_driver(p, Air{});
      ASSERT_TRUE(c.driver) << c.error;
      EXPECT_TRUE(c.mismatches.empty());
    }
  }
}

TEST(CompleteDriver, BothSetsGivenUsesTheSmallSignalSet) {
  // Every mechanical value 3 % off: the driver is still the small-signal
  // set's, and all four are reported in order.
  DriverParameters p = woofer_parameters();
  p.bl_tm = kBlTm * 1.03;
  p.mms_g = kMmsG * 1.03;
  p.cms_mm_per_n = kCmsMmPerN * 1.03;
  p.rms_kg_s = kRmsKgS * 1.03;
  DriverCompletion c = complete_driver(p, Air{});
  ASSERT_TRUE(c.driver) << c.error;
  EXPECT_TRUE(Close(c.driver->bl_tm, kBlTm));
  EXPECT_TRUE(Close(c.driver->mms_g, kMmsG));
  std::vector<std::string> keys;
  for (const ParameterMismatch& m : c.mismatches) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bl", "mms", "cms", "rms"}));
}

TEST(CompleteDriver, SmallSignalValuesBesideTheMechanicalSetAreChecked) {
  DriverParameters p;
  p.re_ohm = 5.8;
  p.bl_tm = kBlTm;
  p.mms_g = kMmsG;
  p.cms_mm_per_n = kCmsMmPerN;
  p.rms_kg_s = kRmsKgS;
  p.sd_cm2 = 220;
  p.fs_hz = 28 * 1.03;
  p.vas_l = 62 * 1.01;
  DriverCompletion c = complete_driver(p, Air{});
  ASSERT_TRUE(c.driver) << c.error;
  EXPECT_TRUE(Close(c.driver->fs_hz, 28));
  ASSERT_EQ(c.mismatches.size(), 1u);
  EXPECT_EQ(c.mismatches[0].key, "fs");
}

TEST(CompleteDriver, QtsNotBelowQesAndQmsIsAnError) {
  struct Case {
    std::optional<double> qes, qms, qts;
    const char* error;
  };
  const Case cases[] = {
      {0.38, 3.1, 0.5, "qts 0.5 must be below qes 0.38 and qms 3.1"},
      {0.38, {}, 0.38, "qts 0.38 must be below qes 0.38"},
      {{}, 3.1, 3.5, "qts 3.5 must be below qms 3.1"},
      {0.38, 0.3, 0.35, "qts 0.35 must be below qes 0.38 and qms 0.3"},
  };
  for (const Case& k : cases) {
    DriverParameters p = woofer_parameters();
    p.qes = k.qes;
    p.qms = k.qms;
    p.qts = k.qts;
    // The mechanical set is complete too: no way around the error.
    p.bl_tm = kBlTm;
    p.mms_g = kMmsG;
    p.cms_mm_per_n = kCmsMmPerN;
    p.rms_kg_s = kRmsKgS;
    DriverCompletion c = complete_driver(p, Air{});
    EXPECT_EQ(c.error, k.error);
    EXPECT_EQ(c.status, DriverCompletion::kInvalid);
    EXPECT_FALSE(c.driver);
  }
}

TEST(CompleteDriver, IncompleteDriverNamesWhatEachSetLacks) {
  DriverParameters nothing;
  DriverParameters no_box = woofer_parameters();
  no_box.vas_l.reset();
  no_box.sd_cm2.reset();
  DriverParameters one_q;
  one_q.fs_hz = 28;
  one_q.qts = 0.34;
  one_q.re_ohm = 5.8;
  one_q.bl_tm = kBlTm;
  one_q.sd_cm2 = 220;
  struct Case {
    DriverParameters given;
    const char* error;
  };
  const Case cases[] = {
      {nothing,
       "missing for the small-signal set: fs, two of qes/qms/qts, vas, re, sd "
       "(or for the mechanical set: re, bl, mms, cms, rms, sd)"},
      {no_box,
       "missing for the small-signal set: vas, sd (or for the mechanical set: "
       "bl, mms, cms, rms, sd)"},
      {one_q,
       "missing for the small-signal set: qes or qms, vas (or for the "
       "mechanical set: mms, cms, rms)"},
  };
  for (const Case& k : cases) {
    DriverCompletion c = complete_driver(k.given, Air{});
    EXPECT_EQ(c.error, k.error);
    EXPECT_EQ(c.status, DriverCompletion::kIncomplete);
    EXPECT_FALSE(c.driver);
  }
}

TEST(CompleteDriver, DerivedValuesOutOfRangeAreAnError) {
  // Mms Cms = 1e-406 kg m/N is 0 as a double: ws = 1 / sqrt(Mms Cms) and Fs
  // are infinite.
  DriverParameters p;
  p.re_ohm = 6.2;
  p.bl_tm = 8.5;
  p.mms_g = 1e-200;
  p.cms_mm_per_n = 1e-200;
  p.rms_kg_s = 1.6;
  p.sd_cm2 = 200;
  DriverCompletion c = complete_driver(p, Air{});
  EXPECT_FALSE(c.driver);
  EXPECT_EQ(c.error, "the values given make fs inf; check their units");
  EXPECT_EQ(c.status, DriverCompletion::kInvalid);
}

TEST(ShapeParameters, FromWhatIsGivenWhenTheDriverIsIncomplete) {
  DriverParameters box_only;
  box_only.vas_l = 62;
  box_only.qts = 0.34;
  box_only.fs_hz = 28;
  ShapeParameters s = shape_parameters(box_only, Air{});
  EXPECT_EQ(s.vas_l, 62);
  EXPECT_EQ(s.qts, 0.34);
  EXPECT_EQ(s.fs_hz, 28);

  DriverParameters two_qs;
  two_qs.qes = 0.38;
  two_qs.qms = 3.1;
  two_qs.fs_hz = 28;
  s = shape_parameters(two_qs, Air{});
  EXPECT_FALSE(s.vas_l);
  ASSERT_TRUE(s.qts);
  EXPECT_TRUE(Close(*s.qts, kQts));
  EXPECT_EQ(s.fs_hz, 28);

  EXPECT_FALSE(shape_parameters(DriverParameters{}, Air{}).qts);
}

TEST(ShapeParameters, FromTheCompletedDriver) {
  // The mechanical set of the mechanical-set test above.
  DriverParameters p = mechanical_parameters();
  ShapeParameters s = shape_parameters(p, Air{});
  ASSERT_TRUE(s.vas_l && s.qts && s.fs_hz);
  EXPECT_TRUE(Close(*s.vas_l, 42.544389888));
  EXPECT_TRUE(Close(*s.qts, 0.58445896912464366));
  EXPECT_TRUE(Close(*s.fs_hz, 27.395753069399991));
}

TEST(DriverFigures, WorkedExample) {
  Driver d = *complete_driver(woofer_parameters(), Air{}).driver;
  DriverFigures f = driver_figures(d, Air{});
  // mpmath, 40 digits: EBP = Fs / Qes; Vd = Sd Xmax / 10;
  // eta0 = (4 pi^2 / c^3) Fs^3 Vas / Qes with Vas in m^3;
  // SPL = 10 log10(rho c eta0 / (2 pi (20e-6)^2)) and + 10 log10(2.83^2 / Re).
  EXPECT_TRUE(Close(f.ebp_hz, 73.684210526315789));
  ASSERT_TRUE(f.vd_cm3);
  EXPECT_TRUE(Close(*f.vd_cm3, 154));
  EXPECT_TRUE(Close(f.eta0_percent, 0.34978411776616857));
  EXPECT_TRUE(Close(f.spl_1w_db, 87.597339925067241));
  EXPECT_TRUE(Close(f.spl_2v83_db, 88.998788699923673));

  d.xmax_mm.reset();
  EXPECT_FALSE(driver_figures(d, Air{}).vd_cm3);
}

TEST(FreeAirImpedance, WorkedExample) {
  Driver d = *complete_driver(woofer_parameters(), Air{}).driver;
  struct Case {
    double f_hz, re, im;
  };
  // mpmath, 40 digits, from the decimal inputs:
  // Z = Re + jwLe + Bl^2 / (Rms + jwMms + 1 / (jwCms)). At Fs the mechanical
  // reactance vanishes: Z = Re + Bl^2 / Rms + jwLe = 5.8 (1 + 3.1 / 0.38)
  // + j 2 pi 28 0.9e-3.
  const Case cases[] = {
      {28, 53.115789473684211, 0.15833626974092558},
      {100, 6.2501551698717231, -4.0276394441992591},
      {10, 6.6109216326759015, 6.1975423460716935},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.f_hz);
    std::complex<double> z = free_air_impedance(d, k.f_hz);
    EXPECT_TRUE(Close(z.real(), k.re));
    EXPECT_TRUE(Close(z.imag(), k.im));
  }

  d.le_mh = 0;
  std::complex<double> z = free_air_impedance(d, 28);
  EXPECT_TRUE(Close(z.real(), 53.115789473684211));
  EXPECT_NEAR(z.imag(), 0, 1e-9);
}

}  // namespace

namespace {

// A woofer by its mechanical values with the semi voice coil and creep,
// against tests/acoustics/voice_coil_reference.py: Ze of the semi model +
// Bl^2 / (Rms + jw Mms + 1/(jw Cms (1 - lambda log10(jw/ws)))).
TEST(FreeAirImpedance, SemiModelWithCreep) {
  Driver d;
  d.re_ohm = 5.8;
  d.bl_tm = 9.8;
  d.mms_g = 35.8;
  d.cms_mm_per_n = 0.9;
  d.rms_kg_s = 2;
  d.fs_hz = 28.038667053040324;
  VoiceCoil vc = voice_coil_of(d);
  vc.model = VoiceCoil::Model::kSemi;
  vc.leb_mh = 0.2;
  vc.le_mh = 1.1;
  vc.ke_sh = 0.04;
  vc.rss_ohm = 15;
  set_voice_coil(d, vc);
  d.creep = 0.06;
  const struct {
    double f_hz, re, im;
  } cases[] = {
      {10, 6.926720055277057, 6.296765834916365},
      {28, 48.363416875513245, 0.30686804102364823},
      {200, 6.212525502316699, -1.2498705626672177},
      {3000, 8.611675702152978, 6.173595207963399},
      {15000, 12.0257166355772, 22.189665742154894},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.f_hz);
    const std::complex<double> z = free_air_impedance(d, k.f_hz);
    EXPECT_TRUE(Close(z.real(), k.re));
    EXPECT_TRUE(Close(z.imag(), k.im));
  }
}

// The model follows from the values given (beside the woofer's series Le
// of 0.9 mH, which the semi model does not use); a partial set names what
// is missing, both sets are refused.
TEST(CompleteDriver, VoiceCoilModelFromTheValuesGiven) {
  using Model = VoiceCoil::Model;
  using Field = std::optional<double> DriverParameters::*;
  const Field leb = &DriverParameters::leb_mh,
              le = &DriverParameters::semi_le_mh, ke = &DriverParameters::ke_sh,
              rss = &DriverParameters::rss_ohm, l2 = &DriverParameters::l2_mh,
              r2 = &DriverParameters::r2_ohm;
  const struct {
    const char* name;
    std::vector<Field> given;
    Model model;
    double le_mh;
    const char* error;
  } cases[] = {
      {"simple", {}, Model::kSimple, 0.9, ""},
      {"semi", {leb, le, ke, rss}, Model::kSemi, 0.5, ""},
      {"l2r2", {l2, r2}, Model::kL2R2, 0.9, ""},
      {"semi without le and rss",
       {leb, ke},
       Model::kSemi,
       0,
       "missing for the semi voice-coil model: --le, --rss (it takes --leb, "
       "--le, --ke and --rss)"},
      {"semi's le alone",
       {le},
       Model::kSemi,
       0,
       "missing for the semi voice-coil model: --leb, --ke, --rss (it takes "
       "--leb, --le, --ke and --rss)"},
      {"l2 alone",
       {l2},
       Model::kL2R2,
       0,
       "missing for the l2r2 voice-coil model: --r2 (it takes --l2 and "
       "--r2)"},
      {"both",
       {rss, l2, r2},
       Model::kSimple,
       0,
       "the semi voice-coil model's --rss and the l2r2 model's --l2, --r2 are "
       "both given; give one model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverParameters p = woofer_parameters();
    for (Field field : c.given) p.*field = 0.5;
    const VoiceCoilChoice choice = choose_voice_coil(p, "--");
    EXPECT_EQ(choice.error, c.error);
    const DriverCompletion done = complete_driver(p, Air{});
    if (*c.error) {
      EXPECT_FALSE(done.driver);
      EXPECT_NE(done.error, "");
      continue;
    }
    EXPECT_EQ(choice.model, c.model);
    ASSERT_TRUE(done.driver) << done.error;
    EXPECT_EQ(done.driver->voice_coil, c.model);
    EXPECT_EQ(done.driver->le_mh, c.le_mh);
  }
  DriverParameters p = woofer_parameters();
  p.creep = 1;
  EXPECT_EQ(complete_driver(p, Air{}).error, "creep 1 must be below 1");
}

}  // namespace
