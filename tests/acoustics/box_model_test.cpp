#include "acoustics/box_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const Air kAir{1.204, 343.2};

// A 10-inch woofer from its small-signal values, its mechanical values
// derived the standard way: Cms = Vas / (rho c^2 Sd^2), Mms = 1/(ws^2 Cms),
// Rms = ws Mms / Qms, Bl = sqrt(ws Mms Re / Qes).
Driver woofer(double le_mh = 0.9, double qes = 0.38) {
  Driver d;
  d.fs_hz = 28;
  d.qes = qes;
  d.qms = 3.1;
  d.qts = d.qes * d.qms / (d.qes + d.qms);
  d.vas_l = 62;
  d.re_ohm = 5.8;
  d.le_mh = le_mh;
  d.sd_cm2 = 220;
  d.xmax_mm = 7;
  d.pe_w = 100;
  const double ws = 2 * kPi * d.fs_hz, sd = d.sd_cm2 * 1e-4;
  const double cms =
      d.vas_l * 1e-3 / (kAir.rho_kg_m3 * kAir.c_m_s * kAir.c_m_s * sd * sd);
  const double mms = 1 / (ws * ws * cms);
  d.cms_mm_per_n = cms * 1e3;
  d.mms_g = mms * 1e3;
  d.rms_kg_s = ws * mms / d.qms;
  d.bl_tm = std::sqrt(ws * mms * d.re_ohm / d.qes);
  return d;
}

Box closed(double vb_l) { return {Box::kClosed, vb_l, 0, 7, std::nullopt}; }
Box vented(double vb_l, double fb_hz, double ql,
           std::optional<double> port_area_cm2 = std::nullopt) {
  return {Box::kVented, vb_l, fb_hz, ql, port_area_cm2};
}

// Box compliance Vb / (rho c^2), m^5/N.
double cab(double vb_l) {
  return vb_l * 1e-3 / (kAir.rho_kg_m3 * kAir.c_m_s * kAir.c_m_s);
}

// The pass-band asymptote without Le: p = rho Sd Bl e / (2 pi Re Mms) at 1 m.
double asymptote_db(const Driver& d, double volts) {
  return 20 * std::log10(kAir.rho_kg_m3 * d.sd_cm2 * 1e-4 * d.bl_tm * volts /
                         (2 * kPi * d.re_ohm * d.mms_g * 1e-3 * 20e-6));
}

// The textbook high-pass in normalized s, as a polynomial denominator
// (highest power first) and the time unit of s: the closed box
// s^2 + s/Qtc + 1 in units of 1/wc, the vented box
// s^4 + a1 s^3 + a2 s^2 + a3 s + 1 in units of 1/sqrt(ws wb) (Small).
struct Textbook {
  std::vector<double> denominator;
  double t0;
  // Level in dB and group delay in seconds at angular frequency w. The
  // numerator s^n has a constant phase.
  double db(double w) const {
    const Complex s(0, w * t0);
    return 20 * std::log10(std::abs(std::pow(s, order()) / value(s)));
  }
  double group_delay(double w) const {
    const Complex s(0, w * t0);
    return t0 * (slope(s) / value(s)).real();
  }
  int order() const { return int(denominator.size()) - 1; }
  Complex value(Complex s) const {
    Complex v = 0;
    for (double a : denominator) v = v * s + a;
    return v;
  }
  Complex slope(Complex s) const {
    Complex v = 0;
    for (int i = 0; i < order(); ++i)
      v = v * s + denominator[i] * double(order() - i);
    return v;
  }
};

Textbook textbook(const Driver& d, const Box& b) {
  const double ws = 2 * kPi * d.fs_hz, alpha = d.vas_l / b.vb_l;
  if (b.kind == Box::kClosed)
    return {{1, 1 / (d.qts * std::sqrt(1 + alpha)), 1},
            1 / (ws * std::sqrt(1 + alpha))};
  const double h = b.fb_hz / d.fs_hz, rh = std::sqrt(h), q = d.qts;
  const double g = 1 / b.ql;  // 0 for a box without leakage
  const double a1 = 1 / (rh * q) + rh * g;
  const double a2 = (alpha + 1 + h * h) / h + g / q;
  const double a3 = rh / q + g / rh;
  return {{1, a1, a2, a3, 1}, 1 / (ws * rh)};
}

// Without Le the circuit is Small's: the level above the pass-band
// asymptote and the group delay are his closed- and vented-box responses.
TEST(BoxModel, WithoutLeFollowsTheTextbookResponses) {
  const Driver d = woofer(0);
  const Box boxes[] = {closed(20), closed(62), vented(50, 30, 7),
                       vented(80, 22, 15), vented(40, 35, kInfinity)};
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message() << b.kind << " " << b.vb_l << " L");
    const Textbook t = textbook(d, b);
    for (int k = 0; k <= 48; ++k) {
      const double f = 5 * std::pow(2.0, k / 6.0);  // 5 Hz to 1.28 kHz
      const BoxPoint p = simulate_box(d, b, kAir, 2.83, f);
      EXPECT_NEAR(p.spl_db - asymptote_db(d, 2.83), t.db(2 * kPi * f), 1e-6)
          << f;
      EXPECT_NEAR(p.group_delay_ms, t.group_delay(2 * kPi * f) * 1e3,
                  1e-9 + 1e-7 * std::abs(p.group_delay_ms))
          << f;
    }
  }
}

// The full circuit, Le included, against an independent evaluation in
// mpmath at 40 digits (group delay by mpmath.diff of the phase): 50 L tuned
// to 30 Hz, QL 7, 50 cm^2 of port, 2.83 V.
TEST(BoxModel, FullCircuitMatchesAnIndependentEvaluation) {
  const struct {
    double f, spl, z_re, z_im, excursion, port, delay_ms;
  } rows[] = {
      {15, 64.2062353609, 18.4501766306, 18.2036203578, 3.6942575775,
       2.03342895104, 14.1738795387},
      {25, 81.0731629937, 8.3723431685, -4.50876985931, 1.45289623185,
       3.06216885733, 20.0412674109},
      {30, 85.6263722484, 7.61139755708, 0.139951329587, 0.515577576027,
       2.99326977217, 20.9174272298},
      {40, 87.8219064901, 12.0188737877, 9.32931880526, 1.17738139801,
       1.62594691443, 10.4643366639},
      {80, 88.5775521519, 7.10438412944, -6.93328726547, 0.613816420011,
       0.221716828806, 2.14931055406},
      {300, 89.1786876654, 5.84481445876, 0.244773238677, 0.0537883517965,
       0.00450569334744, 0.315635551715},
      {2000, 82.3203372552, 5.80096596521, 11.0959598387, 0.000554850649978,
       6.90427192019e-6, 0.0344739107515},
  };
  const Driver d = woofer();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.f);
    const BoxPoint p = simulate_box(d, vented(50, 30, 7, 50), kAir, 2.83, r.f);
    EXPECT_NEAR(p.spl_db, r.spl, 1e-9);
    EXPECT_NEAR(p.impedance_ohm.real(), r.z_re, 1e-9);
    EXPECT_NEAR(p.impedance_ohm.imag(), r.z_im, 1e-9);
    EXPECT_NEAR(p.excursion_mm, r.excursion, 1e-10 * r.excursion);
    ASSERT_TRUE(p.port_velocity_m_s);
    EXPECT_NEAR(*p.port_velocity_m_s, r.port, 1e-10 * r.port);
    EXPECT_NEAR(p.group_delay_ms, r.delay_ms, 1e-9);
  }
  // A port speed needs a vented box with a port area.
  EXPECT_FALSE(
      simulate_box(d, vented(50, 30, 7), kAir, 2.83, 30).port_velocity_m_s);
  EXPECT_FALSE(simulate_box(d, {Box::kClosed, 50, 30, 7, 50}, kAir, 2.83, 30)
                   .port_velocity_m_s);
}

// At fc the box and the suspension reactances cancel: Z = Re + j w Le +
// Bl^2/Rms, and without Le that real value is the largest |Z|.
TEST(BoxModel, ClosedBoxImpedancePeaksAtFc) {
  for (double le_mh : {0.0, 0.9}) {
    const Driver d = woofer(le_mh);
    const double fc = d.fs_hz * std::sqrt(1 + d.vas_l / 20);
    const Complex z = simulate_box(d, closed(20), kAir, 1, fc).impedance_ohm;
    EXPECT_NEAR(z.real(), d.re_ohm + d.bl_tm * d.bl_tm / d.rms_kg_s, 1e-9);
    EXPECT_NEAR(z.imag(), 2 * kPi * fc * le_mh * 1e-3, 1e-9);
    if (le_mh == 0) {
      for (double ratio : {0.99, 1.01})
        EXPECT_LT(
            std::abs(
                simulate_box(d, closed(20), kAir, 1, fc * ratio).impedance_ohm),
            std::abs(z));
    }
  }
}

// Far below fc the cone is stiffness controlled: peak excursion
// sqrt(2) e Bl / (Re (1/Cms + Sd^2/Cab)).
TEST(BoxModel, ClosedBoxExcursionAtLowFrequency) {
  const Driver d = woofer();
  const double sd = d.sd_cm2 * 1e-4;
  const double stiffness = 1 / (d.cms_mm_per_n * 1e-3) + sd * sd / cab(20);
  const double expected_mm =
      std::sqrt(2.0) * 2.83 * d.bl_tm / (d.re_ohm * stiffness) * 1e3;
  EXPECT_NEAR(simulate_box(d, closed(20), kAir, 2.83, 0.1).excursion_mm,
              expected_mm, 1e-5 * expected_mm);
}

// A lossless vented box at its tuning: the box admittance is 0, the cone
// stands still, Z = Re + j w Le is the dip between the two peaks, and the
// port carries all the output: |Up| = |U0| = 2 pi r |p| / (w rho).
TEST(BoxModel, LosslessVentedBoxAtItsTuning) {
  for (double le_mh : {0.0, 0.9}) {
    const Driver d = woofer(le_mh);
    const Box b = vented(50, 30, kInfinity, 50);
    const double w = 2 * kPi * 30;
    const BoxPoint p = simulate_box(d, b, kAir, 2.83, 30);
    EXPECT_NEAR(p.impedance_ohm.real(), d.re_ohm, 1e-9);
    EXPECT_NEAR(p.impedance_ohm.imag(), w * le_mh * 1e-3, 1e-9);
    EXPECT_NEAR(p.excursion_mm, 0, 1e-12);
    ASSERT_TRUE(p.port_velocity_m_s);
    const double u0 = 2 * kPi * std::abs(p.pressure_pa) / (w * kAir.rho_kg_m3);
    EXPECT_NEAR(*p.port_velocity_m_s, std::sqrt(2.0) * u0 / 50e-4, 1e-9);
    if (le_mh == 0) {
      for (double f : {29.0, 31.0})
        EXPECT_GT(std::abs(simulate_box(d, b, kAir, 1, f).impedance_ohm),
                  d.re_ohm);
    }
  }
}

// In a closed box U0 = Sd v, so at peak excursion Xmax
// |p| = rho w^2 Sd (Xmax / sqrt 2) / (2 pi); the power limit Pe = V^2/Re
// adds 10 log10(Pe Re) to the level at 1 V. The lower limit holds.
TEST(BoxModel, MaxSplIsTheLowerOfTheExcursionAndPowerLimits) {
  const struct {
    std::optional<double> xmax_mm, pe_w;
  } limits[] = {{7, 100}, {7, std::nullopt}, {std::nullopt, 100}};
  for (const auto& l : limits) {
    Driver d = woofer();
    d.xmax_mm = l.xmax_mm;
    d.pe_w = l.pe_w;
    for (double f : {10.0, 20.0, 40.0, 80.0, 160.0, 640.0}) {
      SCOPED_TRACE(testing::Message()
                   << f << " Hz, " << bool(l.xmax_mm) << bool(l.pe_w));
      const double w = 2 * kPi * f;
      const double by_excursion =
          20 * std::log10(kAir.rho_kg_m3 * w * w * d.sd_cm2 * 1e-4 * 7e-3 /
                          std::sqrt(2.0) / (2 * kPi * 20e-6));
      const double by_power = simulate_box(d, closed(20), kAir, 1, f).spl_db +
                              10 * std::log10(100 * d.re_ohm);
      // Both limits bind somewhere in this range.
      if (f == 10) {
        EXPECT_LT(by_excursion, by_power);
      }
      if (f == 640) {
        EXPECT_GT(by_excursion, by_power);
      }
      const double expected = !l.pe_w      ? by_excursion
                              : !l.xmax_mm ? by_power
                                           : std::min(by_excursion, by_power);
      const std::optional<double> got = max_spl_db(d, closed(20), kAir, f);
      ASSERT_TRUE(got);
      EXPECT_NEAR(*got, expected, 1e-9);
    }
  }
  Driver unlimited = woofer();
  unlimited.xmax_mm.reset();
  unlimited.pe_w.reset();
  EXPECT_FALSE(max_spl_db(unlimited, closed(20), kAir, 40));
}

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
  // Over a range above the maximum, its lowest frequency.
  EXPECT_NEAR(*pass_band(d, vented(50, 30, 7, 50), kAir, 2.83, 30, 200)
                   .port_velocity_max_m_s,
              2.99326977217, 1e-9);
  EXPECT_FALSE(pass_band(d, vented(50, 30, 7), kAir, 2.83, 10, 200)
                   .port_velocity_max_m_s);
}

}  // namespace
