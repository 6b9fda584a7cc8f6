#include "acoustics/box_pass_band.h"

#include <gtest/gtest.h>

#include <cmath>

#include "box_fixtures.h"

namespace {

// The reference efficiency eta0 = 4 pi^2 Fs^3 Vas / (c^3 Qes) (Small) from
// the small-signal values alone: at 1 W into Re, in half space at 1 m,
// p^2 = rho c eta0 / (2 pi).
TEST(BoxModel, SensitivityIsTheReferenceEfficiency) {
  const Driver d = woofer();
  const double eta0 = 4 * kPi * kPi * std::pow(d.fs_hz, 3) * d.vas_l * 1e-3 /
                      (std::pow(kAir.c_m_s, 3) * d.qes);
  const double one_watt_db =
      10 * std::log10(kAir.rho_kg_m3 * kAir.c_m_s * eta0 / (2 * kPi) /
                      (20e-6 * 20e-6));
  for (const Box& b : {closed(20), vented(50, 30, 7)}) {
    EXPECT_NEAR(
        pass_band(d, b, kAir, std::sqrt(d.re_ohm), 10, 1000).sensitivity_db,
        one_watt_db, 1e-9);
    EXPECT_NEAR(pass_band(d, b, kAir, 2.83, 10, 1000).sensitivity_db,
                one_watt_db + 20 * std::log10(2.83 / std::sqrt(d.re_ohm)),
                1e-9);
  }
}

// Closed boxes of chosen Qtc (Vb = Vas / ((Qtc/Qts)^2 - 1)). Without Le the
// response is the second-order high-pass: with X = (f3/fc)^2 and r = 1/2
// (half the power), (1 - r) X^2 - r (1/Q^2 - 2) X - r = 0; its peak for
// Q > 1/sqrt 2 is 10 log10(Q^4 / (Q^2 - 1/4)). The Le the driver has does
// not count.
TEST(BoxModel, PassBandOfClosedBoxes) {
  const Driver d = woofer(0.9);
  const double r = 0.5;
  for (double qtc : {0.5, 1 / std::sqrt(2.0), 1.0, 1.5}) {
    SCOPED_TRACE(qtc);
    const double ratio = qtc / d.qts, alpha = ratio * ratio - 1;
    const double fc = d.fs_hz * std::sqrt(1 + alpha);
    const double b = r * (1 / (qtc * qtc) - 2);
    const double x = (b + std::sqrt(b * b + 4 * r * (1 - r))) / (2 * (1 - r));
    const double peak =
        qtc > 1 / std::sqrt(2.0)
            ? 10 * std::log10(std::pow(qtc, 4) / (qtc * qtc - 0.25))
            : 0;
    const PassBand p =
        pass_band(d, closed(d.vas_l / alpha), kAir, 2.83, 10, 2000);
    ASSERT_TRUE(p.response_f3_hz);
    EXPECT_NEAR(*p.response_f3_hz, fc * std::sqrt(x), 1e-9 * fc);
    EXPECT_NEAR(p.peak_db, peak, 1e-9);
    EXPECT_FALSE(p.port_velocity_max_m_s);
  }
  // Qtc 1.0: peak 1.2494 dB.
  const double alpha = std::pow(1.0 / d.qts, 2) - 1;
  EXPECT_NEAR(pass_band(d, closed(d.vas_l / alpha), kAir, 1, 10, 2000).peak_db,
              1.2494, 1e-4);
}

// The lossless B4 box (Qts = 1/sqrt(4 + 2 sqrt 2), alpha = sqrt 2, h = 1) is
// x^8 / (x^8 + 1) in x = f/Fs: half the power at f3 = Fs. The 50 L, 30 Hz,
// QL 7 box: 30.6233373933 Hz (mpmath, Small's circuit without Le).
TEST(BoxModel, PassBandOfVentedBoxes) {
  const double qts = 1 / std::sqrt(4 + 2 * std::sqrt(2.0)), qms = 3.1;
  const Driver b4_driver = woofer(0.9, 1 / (1 / qts - 1 / qms));
  const Box b4 = vented(b4_driver.vas_l / std::sqrt(2.0), 28, kInfinity);
  const PassBand p = pass_band(b4_driver, b4, kAir, 2.83, 10, 1000);
  ASSERT_TRUE(p.response_f3_hz);
  EXPECT_NEAR(*p.response_f3_hz, 28, 1e-9);
  EXPECT_EQ(p.peak_db, 0);

  const Driver d = woofer();
  const Box b = vented(50, 30, 7);
  const std::optional<double> f3 =
      pass_band(d, b, kAir, 2.83, 10, 1000).response_f3_hz;
  ASSERT_TRUE(f3);
  EXPECT_NEAR(*f3, 30.6233373933, 1e-8);
  // Out of the range, above it or below it.
  EXPECT_FALSE(pass_band(d, b, kAir, 2.83, 31, 1000).response_f3_hz);
  EXPECT_FALSE(pass_band(d, b, kAir, 2.83, 5, 20).response_f3_hz);
  EXPECT_NEAR(*pass_band(d, b, kAir, 2.83, 30, 31).response_f3_hz,
              30.6233373933, 1e-8);
}

// The largest port speed lies between grid rows: mpmath gives
// 3.1312858391 m/s at 27.1377 Hz for 50 L, 30 Hz, QL 7, 50 cm^2, 2.83 V.
TEST(BoxModel, PortVelocityMaximum) {
  const Driver d = woofer();
  const PassBand p = pass_band(d, vented(50, 30, 7, 50), kAir, 2.83, 10, 200);
  ASSERT_TRUE(p.port_velocity_max_m_s);
  EXPECT_NEAR(*p.port_velocity_max_m_s, 3.1312858391, 1e-9);
  ASSERT_TRUE(p.port_velocity_max_hz);
  EXPECT_NEAR(*p.port_velocity_max_hz, 27.1377, 1e-4);
  // Over a range above the maximum, its lowest frequency.
  const PassBand above =
      pass_band(d, vented(50, 30, 7, 50), kAir, 2.83, 30, 200);
  EXPECT_NEAR(*above.port_velocity_max_m_s, 2.99326977217, 1e-9);
  EXPECT_NEAR(*above.port_velocity_max_hz, 30, 1e-9);
  EXPECT_FALSE(pass_band(d, vented(50, 30, 7), kAir, 2.83, 10, 200)
                   .port_velocity_max_m_s);
}

// The figures "without Le" take the voice coil as Re whatever its model:
// a semi voice coil gives those of the simple one without Le.
TEST(BoxModel, PassBandWithoutTheVoiceCoilsModel) {
  Driver semi = woofer();
  VoiceCoil vc = voice_coil_of(semi);
  vc.model = VoiceCoil::Model::kSemi;
  vc.leb_mh = 0.2;
  vc.le_mh = 1.1;
  vc.ke_sh = 0.04;
  vc.rss_ohm = 15;
  set_voice_coil(semi, vc);
  const Box b = vented(50, 30, 7, 50);
  const PassBand with = pass_band(semi, b, kAir, 2.83, 10, 1000);
  const PassBand without = pass_band(woofer(0), b, kAir, 2.83, 10, 1000);
  EXPECT_EQ(with.sensitivity_db, without.sensitivity_db);
  EXPECT_EQ(with.response_f3_hz, without.response_f3_hz);
  EXPECT_EQ(with.peak_db, without.peak_db);
}

}  // namespace
