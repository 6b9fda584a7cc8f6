#include "acoustics/passive_radiator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Air kAir{1.204, 343.2};

RadiatorParameters mechanical() {
  RadiatorParameters p;
  p.sd_cm2 = 480;
  p.mms_g = 180;
  p.cms_mm_per_n = 0.30;
  p.rms_kg_s = 3.0;
  p.xmax_mm = 25;
  return p;
}

// The user guide's 12-inch radiator (480 cm^2, 180 g, 0.30 mm/N, 3 kg/s) on
// 45 L, by mpmath: fp = 21.6582444787132 Hz, Vap = 98.0222743019520 L,
// fb = 38.6116921345744 Hz; 285.894615467235 g more tunes it to 24 Hz,
// where its own resonance falls to 13.4621882324518 Hz.
TEST(PassiveRadiator, TuningOfTheReadmeRadiator) {
  const RadiatorCompletion c = complete_radiator(mechanical(), kAir);
  ASSERT_EQ(c.error, "");
  const Radiator& r = *c.radiator;
  const RadiatorTuning t = radiator_tuning(r, 0, 1, 45, kAir);
  EXPECT_NEAR(t.fp_hz, 21.6582444787132, 1e-10);
  EXPECT_NEAR(t.vap_l, 98.0222743019520, 1e-10);
  EXPECT_NEAR(t.delta, 98.0222743019520 / 45, 1e-12);
  EXPECT_NEAR(t.fb_hz, 38.6116921345744, 1e-10);
  EXPECT_NEAR(t.fb_hz, t.fp_hz * std::sqrt(1 + t.delta), 1e-10);

  const double added = added_mass_for_tuning_g(r, 1, 45, 24, kAir);
  EXPECT_NEAR(added, 285.894615467235, 1e-9);
  const RadiatorTuning tuned = radiator_tuning(r, added, 1, 45, kAir);
  EXPECT_NEAR(tuned.fb_hz, 24, 1e-10);
  EXPECT_NEAR(tuned.fp_hz, 13.4621882324518, 1e-10);
  EXPECT_NEAR(tuned.mmp_g, 180 + added, 1e-12);
  // Two radiators share the box: delta doubles.
  EXPECT_NEAR(radiator_tuning(r, 0, 2, 45, kAir).delta, 2 * t.delta, 1e-12);
  // Above its own tuning no added mass reaches it.
  EXPECT_LT(added_mass_for_tuning_g(r, 1, 45, 40, kAir), 0);
}

// The small-signal set gives the same radiator back: Fs, Vas and Qms of
// the mechanical one (Qms = wp Mmp / Rmp = 8.16496580927726, mpmath) give
// its Mms, Cms and Rms; a given value 2 % off is a mismatch.
TEST(PassiveRadiator, CompletionFromEitherSet) {
  RadiatorParameters p;
  p.sd_cm2 = 480;
  p.fs_hz = 21.6582444787132;
  p.vas_l = 98.0222743019520;
  p.qms = 8.16496580927726;
  p.mms_g = 185;  // 2.8 % above the derived 180
  p.cms_mm_per_n = 0.301;
  const RadiatorCompletion c = complete_radiator(p, kAir);
  ASSERT_EQ(c.error, "");
  EXPECT_NEAR(c.radiator->mms_g, 180, 1e-9);
  EXPECT_NEAR(c.radiator->cms_mm_per_n, 0.30, 1e-12);
  EXPECT_NEAR(c.radiator->rms_kg_s, 3.0, 1e-9);
  EXPECT_FALSE(c.radiator->xmax_mm);
  ASSERT_EQ(c.mismatches.size(), 1u);
  EXPECT_EQ(c.mismatches[0].key, "mms");
  EXPECT_EQ(c.mismatches[0].given, 185);

  // The mechanical set checks the small-signal values given beside it.
  RadiatorParameters m = mechanical();
  m.fs_hz = 25;
  const RadiatorCompletion cm = complete_radiator(m, kAir);
  ASSERT_EQ(cm.mismatches.size(), 1u);
  EXPECT_EQ(cm.mismatches[0].key, "fs");
  EXPECT_NEAR(cm.mismatches[0].derived, 21.6582444787132, 1e-10);
  EXPECT_EQ(cm.radiator->xmax_mm, 25);
}

TEST(PassiveRadiator, IncompleteData) {
  RadiatorParameters p;
  p.fs_hz = 20;
  p.mms_g = 100;
  EXPECT_EQ(complete_radiator(p, kAir).error,
            "missing for the small-signal set: sd, vas, qms (or for the "
            "mechanical set: sd, cms, rms)");
  EXPECT_FALSE(complete_radiator(p, kAir).radiator);
}

}  // namespace
