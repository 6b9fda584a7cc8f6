#include "acoustics/bandpass_design.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The published table: S 0.7, 0.6 and 0.5 give b 0.7206, 0.9560 and 1.2712
// and ripples of 0.00, 0.35 and 1.25 dB; and back from the ripple to S,
// to the table's one decimal (its 0.7 is 1/sqrt 2).
TEST(BandpassDesign, PublishedTable) {
  const struct {
    double s, b, ripple_db;
  } table[] = {{0.7, 0.7206, 0.00}, {0.6, 0.9560, 0.35}, {0.5, 1.2712, 1.25}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.s);
    EXPECT_NEAR(bandpass_b(row.s), row.b, 5e-5);
    EXPECT_NEAR(bandpass_ripple_db(row.s), row.ripple_db, 5e-3);
    EXPECT_NEAR(bandpass_s(row.ripple_db), row.s, 1e-2);
  }
  EXPECT_NEAR(bandpass_s(0), 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(bandpass_ripple_db(1 / std::sqrt(2.0)), 0, 1e-12);
}

// The user guide's 10-inch woofer (Fs 24 Hz, Qts 0.42 * 5.2 / 5.62, Vas 70 L),
// by mpmath from the procedure's formulas: flat (S = 1/sqrt 2) for 6 dB,
// and from Fl = 30 Hz.
TEST(BandpassDesign, DesignsForAGainAndForALowerCorner) {
  const double qts = 0.42 * 5.2 / (0.42 + 5.2);
  const BandpassDesign g = bandpass_for_gain(24, qts, 70, bandpass_s(0), 6);
  EXPECT_NEAR(g.qbc, 0.998814876483345, 1e-12);
  EXPECT_NEAR(g.f3_low_hz, 43.6179380802484, 1e-10);
  EXPECT_NEAR(g.f3_high_hz, 87.2357941863331, 1e-10);
  EXPECT_NEAR(g.fb_hz, 61.6850506135868, 1e-10);
  EXPECT_NEAR(g.vf_l, 21.1427109585745, 1e-10);
  EXPECT_NEAR(g.vr_l, 12.4866621992721, 1e-10);
  EXPECT_NEAR(g.gain_db, 6, 1e-12);
  EXPECT_NEAR(g.f3_low_hz * g.f3_high_hz, g.fb_hz * g.fb_hz, 1e-9);

  const BandpassDesign f = bandpass_for_f3_low(24, qts, 70, bandpass_s(0), 30);
  EXPECT_NEAR(f.qbc, 0.760952042381054, 1e-12);
  EXPECT_NEAR(f.gain_db, 1.27489139379638, 1e-10);
  EXPECT_NEAR(f.vr_l, 24.6977756231327, 1e-10);
  EXPECT_NEAR(f.fb_hz, 46.9950601997970, 1e-10);
  EXPECT_NEAR(f.f3_low_hz, 30, 1e-12);
  // The same box from its own gain.
  EXPECT_NEAR(
      bandpass_for_gain(24, qts, 70, bandpass_s(0), f.gain_db).f3_low_hz, 30,
      1e-9);

  // At the lowest gain and Fl, Qbc is Qts: -10.3987473481748 dB and
  // 10.6199069988490 Hz.
  EXPECT_NEAR(bandpass_lowest_gain_db(qts, bandpass_s(0)), -10.3987473481748,
              1e-10);
  EXPECT_NEAR(bandpass_lowest_f3_low_hz(24, qts, bandpass_s(0)),
              10.6199069988490, 1e-10);
  EXPECT_NEAR(
      bandpass_for_f3_low(24, qts, 70, bandpass_s(0), 10.6199069988490).qbc,
      qts, 1e-10);

  // The designs tuned to a chosen Fb: Qbc = Fb Qts / Fs.
  for (double ripple : {0.0, 1.25}) {
    const double s = bandpass_s(ripple);
    for (double fb : {50.0, 20000.0}) {
      SCOPED_TRACE(fb);
      const double gain = bandpass_gain_for_tuning_db(24, qts, s, fb);
      EXPECT_NEAR(gain, 40 * std::log10(2 * s * fb * qts / 24), 1e-10);
      EXPECT_NEAR(bandpass_for_gain(24, qts, 70, s, gain).fb_hz, fb, 1e-9 * fb);
      const double f3 = bandpass_f3_low_for_tuning_hz(24, qts, s, fb);
      EXPECT_NEAR(bandpass_for_f3_low(24, qts, 70, s, f3).fb_hz, fb, 1e-9 * fb);
    }
  }
}

}  // namespace
