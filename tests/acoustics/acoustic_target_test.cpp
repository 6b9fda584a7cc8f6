#include "acoustics/acoustic_target.h"

#include <gtest/gtest.h>

#include <cmath>

#include "acoustics/acoustics.h"

namespace {

// |H|^2 of the order-n Butterworth low-pass at x = f / F: 1 / (1 + x^2n).
double butterworth_power(int order, double x) {
  return 1 / (1 + std::pow(x, 2 * order));
}

TEST(AcousticTarget, ButterworthAndLinkwitzRileyMagnitudes) {
  for (int order = 1; order <= 4; ++order)
    for (double x : {0.1, 0.5, 1.0, 2.0, 7.0}) {
      SCOPED_TRACE(testing::Message() << "bw" << order << " at " << x);
      AcousticTarget lp{AcousticTarget::kLowPass, order, false, 1000};
      AcousticTarget hp{AcousticTarget::kHighPass, order, false, 1000};
      EXPECT_NEAR(std::norm(target_response(lp, 1000 * x)),
                  butterworth_power(order, x), 1e-12);
      EXPECT_NEAR(std::norm(target_response(hp, 1000 * x)),
                  butterworth_power(order, 1 / x), 1e-12);
      AcousticTarget lr = lp;
      lr.linkwitz_riley = true;
      EXPECT_NEAR(std::abs(target_response(lr, 1000 * x)),
                  butterworth_power(order, x), 1e-12);
    }
  // Linkwitz-Riley at its corner: -6.02 dB on both sides, in phase for lr4
  // (low- and high-pass sum flat).
  AcousticTarget lp4{AcousticTarget::kLowPass, 2, true, 2400};
  AcousticTarget hp4{AcousticTarget::kHighPass, 2, true, 2400};
  EXPECT_NEAR(level_db(target_response(lp4, 2400)), -6.0206, 1e-4);
  for (double f : {300.0, 2400.0, 9000.0})
    EXPECT_NEAR(std::abs(target_response(lp4, f) + target_response(hp4, f)), 1,
                1e-12);
  // bw2's phase at the corner is -90 degrees.
  AcousticTarget bw2{AcousticTarget::kLowPass, 2, false, 500};
  EXPECT_NEAR(phase_deg(target_response(bw2, 500)), -90, 1e-9);
}

TEST(AcousticTarget, BandPassIsHighPassTimesLowPassAndFlatIsOne) {
  // lr4 from 350 Hz to 2.9 kHz: |H| = 1/(1 + (350/f)^4) * 1/(1 + (f/2900)^4).
  AcousticTarget bp{AcousticTarget::kBandPass, 2, true, 350, 2900};
  for (double f : {50.0, 350.0, 1000.0, 2900.0, 15000.0})
    EXPECT_NEAR(std::abs(target_response(bp, f)),
                butterworth_power(2, 350 / f) * butterworth_power(2, f / 2900),
                1e-12)
        << f;
  EXPECT_EQ(target_response(AcousticTarget{}, 123), 1.0);
}

}  // namespace
