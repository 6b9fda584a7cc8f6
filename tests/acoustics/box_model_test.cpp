#include "acoustics/box_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "acoustics/bandpass_design.h"
#include "acoustics/box_pass_band.h"
#include "box_fixtures.h"

namespace {

using Complex = std::complex<double>;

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

// The infinite baffle is the closed box as Vb grows without end: at 10^6 L
// the box's stiffness is Vas / Vb = 6e-5 of the suspension's (the
// tweeter's 5e-8), so every figure agrees to a few parts in 10^5; its
// impedance is the driver's free-air one.
TEST(BoxModel, InfiniteBaffleIsTheClosedBoxWithoutEnd) {
  // The guide's tweeter, its mechanical values derived as woofer()'s.
  Driver tweeter = woofer(0.05, 1.2);
  tweeter.fs_hz = 800, tweeter.vas_l = 0.05, tweeter.sd_cm2 = 8;
  const double ws = 2 * kPi * 800, sd = 8e-4;
  const double cms =
      0.05e-3 / (kAir.rho_kg_m3 * kAir.c_m_s * kAir.c_m_s * sd * sd);
  tweeter.cms_mm_per_n = cms * 1e3;
  tweeter.mms_g = 1e3 / (ws * ws * cms);
  tweeter.rms_kg_s = ws * tweeter.mms_g * 1e-3 / tweeter.qms;
  tweeter.bl_tm = std::sqrt(ws * tweeter.mms_g * 1e-3 * 5.8 / 1.2);
  const Box baffle = closed(kInfinity), big = closed(1e6);
  for (const Driver& d : {woofer(), tweeter})
    for (double f : {2.0, 28.0, 100.0, 800.0, 5000.0, 20000.0}) {
      SCOPED_TRACE(f);
      const BoxPoint a = simulate_box(d, baffle, kAir, 2.83, f);
      const BoxPoint b = simulate_box(d, big, kAir, 2.83, f);
      EXPECT_NEAR(a.spl_db, b.spl_db, 1e-3);
      EXPECT_NEAR(std::arg(a.pressure_pa / b.pressure_pa), 0, 1e-4);
      EXPECT_NEAR(std::abs(a.impedance_ohm / b.impedance_ohm), 1, 1e-4);
      EXPECT_NEAR(a.excursion_mm / b.excursion_mm, 1, 1e-4);
      EXPECT_NEAR(a.group_delay_ms, b.group_delay_ms,
                  1e-4 * std::abs(b.group_delay_ms) + 1e-9);
      const Complex z = free_air_impedance(d, f);
      EXPECT_NEAR(std::abs(a.impedance_ohm - z), 0, 1e-12 * std::abs(z));
    }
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

// Several drivers, radiators, band-pass boxes and filters.

Box radiator_box(double vb_l, const Radiator& r, int count, double ql) {
  Box b{Box::kRadiator, vb_l, 0, ql, std::nullopt};
  b.radiator = r;
  b.radiators = count;
  return b;
}

Box bandpass_box(double vf_l, double vr_l, double fb_hz, double ql,
                 double ql_rear,
                 std::optional<double> port_area_cm2 = std::nullopt) {
  Box b{Box::kBandpass, vf_l, fb_hz, ql, port_area_cm2};
  b.vr_l = vr_l;
  b.ql_rear = ql_rear;
  return b;
}

// Without losses and Le the radiator box is Small's passive-radiator
// function (JAES 1974) over the pass-band asymptote:
// G(s) = s^2 (s^2 + wp^2) / (s^4 + (ws/Qts) s^3 + ((1 + a) ws^2 + wb^2) s^2
//        + (wb^2 ws / Qts) s + ws^2 (wb^2 + a wp^2)).
TEST(BoxModel, RadiatorBoxIsSmallsPassiveRadiatorFunction) {
  const Driver d = woofer(0);
  const struct {
    double vb_l;
    Radiator r;
    int count;
  } cases[] = {{45, {480, 200, 0.3, 0, std::nullopt}, 1},
               {30, {330, 90, 0.5, 0, std::nullopt}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vb_l);
    const Box b = radiator_box(c.vb_l, c.r, c.count, kInfinity);
    const RadiatorTuning t = radiator_tuning(c.r, 0, c.count, c.vb_l, kAir);
    const double ws = 2 * kPi * d.fs_hz, wp = 2 * kPi * t.fp_hz;
    const double wb = 2 * kPi * t.fb_hz, a = d.vas_l / c.vb_l, q = d.qts;
    for (int k = 0; k <= 40; ++k) {
      const double f = 5.3 * std::pow(2.0, k / 6.0);
      const Complex s(0, 2 * kPi * f);
      const Complex g =
          s * s * (s * s + wp * wp) /
          (std::pow(s, 4) + ws / q * std::pow(s, 3) +
           ((1 + a) * ws * ws + wb * wb) * s * s + wb * wb * ws / q * s +
           ws * ws * (wb * wb + a * wp * wp));
      EXPECT_NEAR(
          simulate_box(d, b, kAir, 2.83, f).spl_db - asymptote_db(d, 2.83),
          20 * std::log10(std::abs(g)), 1e-7)
          << f;
    }
  }
}

// The lossless radiator box's impedance: at fb the cone stands still
// (Z = Re + j w Le); at fp the radiator's own impedance is 0 and the cone
// sees free air; the two peaks, where the mechanical reactance vanishes,
// are Re + Bl^2/Rms high at fL, fH with fL^2 fH^2 = fs^2 (fb^2 + a fp^2)
// and fL^2 + fH^2 = fb^2 + (1 + a) fs^2.
TEST(BoxModel, RadiatorBoxImpedance) {
  const Radiator r{480, 200, 0.3, 0, std::nullopt};
  const Box b = radiator_box(45, r, 1, kInfinity);
  const RadiatorTuning t = radiator_tuning(r, 0, 1, 45, kAir);
  for (double le_mh : {0.0, 1.4}) {
    const Driver d = woofer(le_mh);
    const double le = le_mh * 1e-3;
    const BoxPoint at_fb = simulate_box(d, b, kAir, 2.83, t.fb_hz);
    EXPECT_NEAR(at_fb.impedance_ohm.real(), d.re_ohm, 1e-9);
    EXPECT_NEAR(at_fb.impedance_ohm.imag(), 2 * kPi * t.fb_hz * le, 1e-9);
    EXPECT_NEAR(at_fb.excursion_mm, 0, 1e-12);
    EXPECT_GT(*at_fb.radiator_excursion_mm, 0);
    const Complex free_air = free_air_impedance(d, t.fp_hz);
    const Complex at_fp = simulate_box(d, b, kAir, 2.83, t.fp_hz).impedance_ohm;
    EXPECT_NEAR(at_fp.real(), free_air.real(), 1e-9);
    EXPECT_NEAR(at_fp.imag(), free_air.imag(), 1e-9);

    const double a = d.vas_l / 45, fs2 = d.fs_hz * d.fs_hz;
    const double sum = t.fb_hz * t.fb_hz + (1 + a) * fs2;
    const double product = fs2 * (t.fb_hz * t.fb_hz + a * t.fp_hz * t.fp_hz);
    const double root = std::sqrt(sum * sum - 4 * product);
    for (double f2 : {(sum - root) / 2, (sum + root) / 2}) {
      const double f = std::sqrt(f2);
      const Complex z = simulate_box(d, b, kAir, 2.83, f).impedance_ohm;
      EXPECT_NEAR(z.real(), d.re_ohm + d.bl_tm * d.bl_tm / d.rms_kg_s, 1e-7)
          << f;
      EXPECT_NEAR(z.imag(), 2 * kPi * f * le, 1e-7) << f;
    }
  }
}

// A radiator of the port's acoustic mass (Mmp = Map Sp^2) with almost no
// stiffness of its own is the port: the vented box of the same tuning.
TEST(BoxModel, CompliantRadiatorIsAPort) {
  const Driver d = woofer();
  const double fb = 30, sp = 200e-4, w = 2 * kPi * fb;
  const double map = 1 / (w * w * cab(50));
  const Radiator r{200, map * sp * sp * 1e3, 1e9, 0, std::nullopt};
  const Box as_radiator = radiator_box(50, r, 1, 7);
  const Box as_port = vented(50, fb, 7);
  for (double f : {12.0, 25.0, 30.0, 41.0, 150.0}) {
    const BoxPoint a = simulate_box(d, as_radiator, kAir, 2.83, f);
    const BoxPoint b = simulate_box(d, as_port, kAir, 2.83, f);
    EXPECT_NEAR(a.spl_db, b.spl_db, 1e-6) << f;
    EXPECT_NEAR(std::abs(a.impedance_ohm - b.impedance_ohm), 0, 1e-6) << f;
    EXPECT_NEAR(a.excursion_mm, b.excursion_mm, 1e-6) << f;
    EXPECT_NEAR(a.group_delay_ms, b.group_delay_ms, 1e-6) << f;
  }
}

// The full circuits, Le, leaks and a high-pass (20 Hz, Q 0.8) included,
// against the analogous circuit solved as a linear system of its node and
// branch equations in mpmath (30 digits; group delay by mpmath.diff of the
// phase). Radiator: two woofers in series, 45 L, one radiator of 480 cm^2,
// Mmp 200 g, Cmp 0.3 mm/N, Rmp 3 kg/s, QL 7, 10 V. Band-pass: two woofers
// in parallel, Vf 30 L, Vr 40 L, Fb 50 Hz, QL 7, QL rear 10, 50 cm^2 of
// port, 2.83 V.
TEST(BoxModel, RadiatorAndBandpassMatchAnIndependentEvaluation) {
  const struct {
    double f, spl, z_re, z_im, excursion, other, delay_ms;
  } radiator_rows[] =
      {
          {15, 62.4672399066421, 14.6007908970217, 13.2077962642062,
           2.82850270554128, 2.11050694416928, 21.466308569287},
          {22, 65.923166686717, 57.1326782351674, 21.3268152629309,
           3.73586560485784, 3.6079327004446, -24.7869010417453},
          {30, 87.0375073460607, 17.2108792319569, -8.70311780415018,
           2.10882433117401, 3.70369472488928, 21.9206119203381},
          {60, 99.4871370033125, 63.4476108521989, 9.43616245030957,
           1.59810740168734, 0.589633088064006, 6.89058661131017},
          {300, 100.270707614616, 11.6929416243272, 0.449635259011597,
           0.0964196804585498, 0.000916594265221486, 0.368802558662759},
      },
    bandpass_rows[] = {
        {15, 67.6200366266166, 3.32322418921796, 1.20988649922744,
         0.827232843530065, 0.753111144841593, 18.5741036573895},
        {30, 87.9005496891777, 8.53934788478631, 2.93925696096762,
         1.51394930014279, 3.88915034273811, 20.5432086974229},
        {50, 91.4187821102617, 3.35666109614533, 0.154857730110925,
         0.180795251001454, 3.49878779927655, 9.9609963726354},
        {80, 89.3215960365132, 7.06177904401158, 5.33974881350356,
         0.612241555108936, 1.71766440962804, 6.09629465714721},
        {300, 64.7136280842697, 2.92603411120743, 0.0809731257016601,
         0.0568752208284638, 0.0269468901365622, 0.395370487889054},
    };
  const Driver d = woofer();
  Box radiator = radiator_box(45, {480, 200, 0.3, 3.0, std::nullopt}, 1, 7);
  radiator.arrangement = {2, false, true};
  radiator.filter.highpass = HighPass{20, 0.8};
  Box bandpass = bandpass_box(30, 40, 50, 7, 10, 50);
  bandpass.arrangement = {2, false, false};
  bandpass.filter.highpass = HighPass{20, 0.8};
  for (int kind = 0; kind < 2; ++kind) {
    const Box& b = kind == 0 ? radiator : bandpass;
    const double volts = kind == 0 ? 10 : 2.83;
    for (const auto& r : kind == 0 ? radiator_rows : bandpass_rows) {
      SCOPED_TRACE(testing::Message() << kind << " " << r.f);
      const BoxPoint p = simulate_box(d, b, kAir, volts, r.f);
      EXPECT_NEAR(p.spl_db, r.spl, 1e-9);
      EXPECT_NEAR(p.impedance_ohm.real(), r.z_re, 1e-9);
      EXPECT_NEAR(p.impedance_ohm.imag(), r.z_im, 1e-9);
      EXPECT_NEAR(p.excursion_mm, r.excursion, 1e-10 * r.excursion);
      const std::optional<double> other =
          kind == 0 ? p.radiator_excursion_mm : p.port_velocity_m_s;
      ASSERT_TRUE(other);
      EXPECT_NEAR(*other, r.other, 1e-10 * r.other);
      EXPECT_NEAR(p.group_delay_ms, r.delay_ms, 1e-8);
    }
  }
}

// The band-pass box without Le, its rear chamber lossless, against the
// published response with the front chamber's leakage QL, in hertz:
// |H| = f^2 / |D(jf)|, D(s) = s^4/Fb^2 + s^3 (1/QL + Fs/(Fb Qts))/Fb
// + s^2 (((1 + Vas/Vr + Vas/Vf) Fs/Fb + 1/(Qts QL)) Fs/Fb + 1)
// + s (1/Qts + (Fs/Fb)(Vas/Vr + 1)/QL) Fs + (Vas/Vr + 1) Fs^2.
TEST(BoxModel, BandpassFollowsThePublishedResponse) {
  const Driver d = woofer(0);
  const struct {
    double vf, vr, fb, ql;
  } boxes[] = {{30, 40, 50, 7}, {20, 62, 70, 15}, {45, 25, 40, kInfinity}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.vf);
    const Box box = bandpass_box(b.vf, b.vr, b.fb, b.ql, kInfinity);
    const double fs = d.fs_hz, q = d.qts, vas = d.vas_l, g = 1 / b.ql;
    for (int k = 0; k <= 40; ++k) {
      const double f = 5 * std::pow(2.0, k / 6.0);
      const Complex s(0, f);
      const Complex den =
          std::pow(s, 4) / (b.fb * b.fb) +
          std::pow(s, 3) * (g + fs / (b.fb * q)) / b.fb +
          s * s *
              (((1 + vas / b.vr + vas / b.vf) * fs / b.fb + g / q) * fs / b.fb +
               1) +
          s * (1 / q + (fs / b.fb) * (vas / b.vr + 1) * g) * fs +
          (vas / b.vr + 1) * fs * fs;
      EXPECT_NEAR(
          simulate_box(d, box, kAir, 2.83, f).spl_db - asymptote_db(d, 2.83),
          20 * std::log10(f * f / std::abs(den)), 1e-7)
          << f;
    }
  }
}

// A box of the published design, without losses: the gain Pa at Fb, 3 dB
// (10^-0.3 of the power) less at Fl and Fh; the cones stand still at Fb,
// also with the leaks nearly gone (QL 1e9), and nothing is infinite there.
TEST(BoxModel, DesignedBandpassBox) {
  const Driver d = woofer(0);
  for (double ripple : {0.0, 0.35, 1.25}) {
    SCOPED_TRACE(ripple);
    const BandpassDesign x =
        bandpass_for_gain(d.fs_hz, d.qts, d.vas_l, bandpass_s(ripple), 4);
    const Box box = bandpass_box(x.vf_l, x.vr_l, x.fb_hz, kInfinity, kInfinity);
    auto gain = [&](double f) {
      return simulate_box(d, box, kAir, 2.83, f).spl_db - asymptote_db(d, 2.83);
    };
    EXPECT_NEAR(gain(x.fb_hz), 4, 1e-9);
    EXPECT_NEAR(gain(x.f3_low_hz), 1, 1e-9);
    EXPECT_NEAR(gain(x.f3_high_hz), 1, 1e-9);
    const PassBand band = pass_band(d, box, kAir, 2.83, 10, 1000);
    ASSERT_TRUE(band.f3_low_hz && band.f3_high_hz && band.largest_db);
    if (ripple == 0) {
      // Flat: the largest level is at Fb.
      EXPECT_NEAR(*band.largest_db - band.sensitivity_db, 4, 1e-9);
      EXPECT_NEAR(*band.f3_low_hz, x.f3_low_hz, 1e-6);
      EXPECT_NEAR(*band.f3_high_hz, x.f3_high_hz, 1e-6);
    } else {
      // The ripple's peaks are above the level at Fb by the ripple.
      EXPECT_NEAR(*band.largest_db - band.sensitivity_db, 4 + ripple, 2e-3);
    }
  }
  for (double le_mh : {0.0, 0.9}) {
    const BoxPoint p = simulate_box(
        woofer(le_mh), bandpass_box(30, 40, 50, 1e9, 1e9), kAir, 2.83, 50);
    EXPECT_NEAR(p.excursion_mm, 0, 1e-8);
    EXPECT_TRUE(std::isfinite(p.spl_db));
    EXPECT_TRUE(std::isfinite(p.group_delay_ms));
    EXPECT_NEAR(p.impedance_ohm.real(), 5.8, 1e-6);
  }
}

// Two drivers in parallel in twice the box: +20 log10 2 dB, half the
// impedance, the same excursion; in series: the same level, twice the
// impedance. An isobaric pair in half the box at twice the power (Re/2 in
// parallel: the same voltage) plays as one driver in the box.
TEST(BoxModel, ArrangementsOfDrivers) {
  const Driver d = woofer();
  const Box singles[] = {closed(30), vented(50, 30, 7, 50),
                         radiator_box(45, {480, 200, 0.3, 3, 25}, 1, 7),
                         bandpass_box(30, 40, 50, 7, 10, 50)};
  for (const Box& one : singles) {
    SCOPED_TRACE(one.kind);
    Box twice = one, half = one;
    twice.vb_l *= 2;
    twice.vr_l *= 2;
    twice.radiators *= 2;
    half.vb_l /= 2;
    half.vr_l /= 2;
    // In half the box, a radiator of half the area, mass and resistance
    // and twice the compliance: the same fp, half the Vap.
    if (one.kind == Box::kRadiator) half.radiator = {240, 100, 0.6, 1.5, 50};
    Box parallel = twice, series = twice, pair = half;
    parallel.arrangement = {2, false, false};
    series.arrangement = {2, false, true};
    pair.arrangement = {1, true, false};
    for (double f : {15.0, 33.0, 50.0, 120.0, 800.0}) {
      SCOPED_TRACE(f);
      const BoxPoint p1 = simulate_box(d, one, kAir, 2.83, f);
      const BoxPoint pp = simulate_box(d, parallel, kAir, 2.83, f);
      const BoxPoint ps = simulate_box(d, series, kAir, 2.83, f);
      const BoxPoint pi = simulate_box(d, pair, kAir, 2.83, f);
      EXPECT_NEAR(pp.spl_db, p1.spl_db + 20 * std::log10(2.0), 1e-9);
      EXPECT_NEAR(std::abs(pp.impedance_ohm * 2.0 - p1.impedance_ohm), 0, 1e-9);
      EXPECT_NEAR(pp.excursion_mm, p1.excursion_mm, 1e-9);
      EXPECT_NEAR(ps.spl_db, p1.spl_db, 1e-9);
      EXPECT_NEAR(std::abs(ps.impedance_ohm - p1.impedance_ohm * 2.0), 0, 1e-9);
      EXPECT_NEAR(pi.spl_db, p1.spl_db, 1e-9);
      EXPECT_NEAR(pi.excursion_mm, p1.excursion_mm, 1e-9);
      EXPECT_NEAR(pi.group_delay_ms, p1.group_delay_ms, 1e-9);
      EXPECT_NEAR(std::abs(pi.impedance_ohm * 2.0 - p1.impedance_ohm), 0, 1e-9);
    }
  }
}

// The Linkwitz transform from (fc, Qtc) to (FP, QP) in front of a closed
// box gives, without Le, the closed-box high-pass of (FP, QP).
TEST(BoxModel, LinkwitzTransformOfAClosedBox) {
  const Driver d = woofer(0);
  const double vb = 20, alpha = d.vas_l / vb;
  const double fc = d.fs_hz * std::sqrt(1 + alpha);
  const double qtc = d.qts * std::sqrt(1 + alpha);
  for (const auto& [fp, qp] : {std::pair{25.0, 0.707}, std::pair{40.0, 0.5}}) {
    Box b = closed(vb);
    b.filter.transform = LinkwitzTransform{fc, qtc, fp, qp};
    for (int k = 0; k <= 30; ++k) {
      const double f = 5 * std::pow(2.0, k / 5.0);
      const Complex s(0, f / fp);
      const double expected =
          20 * std::log10(std::abs(s * s / (s * s + s / qp + 1.0)));
      EXPECT_NEAR(
          simulate_box(d, b, kAir, 2.83, f).spl_db - asymptote_db(d, 2.83),
          expected, 1e-6)
          << f;
    }
    // Its gain at the lowest frequencies is 40 log10(fc / FP).
    EXPECT_NEAR(20 * std::log10(std::abs(filter_response(b.filter, 1e-3))),
                40 * std::log10(fc / fp), 1e-6);
  }
}

// A high-pass changes neither the impedance nor the maximum SPL (the
// terminals' limits), and scales the excursion and the level by |H|.
TEST(BoxModel, HighPassActsOnTheDriveOnly) {
  const Driver d = woofer();
  Box radiator = radiator_box(45, {480, 200, 0.3, 3, 25}, 1, 7);
  for (const Box& plain : {vented(50, 30, 7, 50), radiator}) {
    Box filtered = plain;
    filtered.filter.highpass = HighPass{20, 1 / std::sqrt(2.0)};
    for (double f : {10.0, 20.0, 40.0}) {
      const BoxPoint a = simulate_box(d, plain, kAir, 2.83, f);
      const BoxPoint b = simulate_box(d, filtered, kAir, 2.83, f);
      const double h = std::abs(filter_response(filtered.filter, f));
      // The Butterworth high-pass: |H|^2 = x^4 / (1 + x^4), x = f/20.
      const double x4 = std::pow(f / 20, 4);
      EXPECT_NEAR(h, std::sqrt(x4 / (1 + x4)), 1e-12);
      EXPECT_EQ(a.impedance_ohm, b.impedance_ohm);
      EXPECT_NEAR(b.excursion_mm, a.excursion_mm * h, 1e-12);
      EXPECT_NEAR(b.spl_db, a.spl_db + 20 * std::log10(h), 1e-9);
      EXPECT_NEAR(*max_spl_db(d, filtered, kAir, f),
                  *max_spl_db(d, plain, kAir, f), 1e-12);
    }
  }
}

// With the radiator's Xmax alone (the driver has neither Xmax nor Pe), the
// radiator at its Xmax limits the level; in series each of M coils takes
// E/M, so Pe allows M sqrt(Pe Re) at the amplifier.
TEST(BoxModel, MaxSplOfRadiatorsAndSeriesCoils) {
  Driver d = woofer();
  d.xmax_mm.reset();
  d.pe_w.reset();
  const Box b = radiator_box(45, {480, 200, 0.3, 3, 25}, 1, 7);
  EXPECT_FALSE(max_spl_db(d, closed(30), kAir, 40));
  for (double f : {15.0, 40.0}) {
    const BoxPoint one_volt = simulate_box(d, b, kAir, 1, f);
    EXPECT_NEAR(
        *max_spl_db(d, b, kAir, f),
        one_volt.spl_db + 20 * std::log10(25 / *one_volt.radiator_excursion_mm),
        1e-9);
  }
  d.pe_w = 100;
  Box series = closed(60);
  series.arrangement = {2, false, true};
  EXPECT_NEAR(*max_spl_db(d, series, kAir, 500),
              simulate_box(d, series, kAir, 1, 500).spl_db +
                  20 * std::log10(2 * std::sqrt(100 * d.re_ohm)),
              1e-9);
}

}  // namespace

namespace {

// The woofer with the semi voice coil (or the l2r2 one) and creep.
Driver lossy_woofer(bool semi) {
  Driver d = woofer();
  VoiceCoil vc = voice_coil_of(d);
  vc.model = semi ? VoiceCoil::Model::kSemi : VoiceCoil::Model::kL2R2;
  vc.leb_mh = 0.2;
  vc.le_mh = semi ? 1.1 : 0.3;
  vc.ke_sh = 0.04;
  vc.rss_ohm = 15;
  vc.l2_mh = 0.8;
  vc.r2_ohm = 4;
  set_voice_coil(d, vc);
  d.creep = 0.06;
  return d;
}

// In a closed box so large that it adds no stiffness the driver is on an
// infinite baffle: its impedance is the free-air one, and its pressure at
// 1 m is p = rho jw Sd v / (2 pi), v = Bl e / (Ze Zm + Bl^2) with Ze and
// Cms(jw) of voice_coil.h.
TEST(BoxModel, TheDriversVoiceCoilAndCreepInTheBox) {
  for (bool semi : {true, false}) {
    const Driver d = lossy_woofer(semi);
    const VoiceCoil vc = voice_coil_of(d);
    for (double f : {12.0, 28.0, 300.0, 5000.0}) {
      SCOPED_TRACE(testing::Message() << semi << " " << f);
      const BoxPoint p = simulate_box(d, closed(1e12), kAir, 2.83, f);
      const Complex z = free_air_impedance(d, f);
      EXPECT_NEAR(std::abs(p.impedance_ohm - z), 0, 1e-9 * std::abs(z));
      const double w = 2 * kPi * f, mms = d.mms_g * 1e-3, sd = d.sd_cm2 * 1e-4;
      const Complex cms =
          creep_compliance(d.cms_mm_per_n * 1e-3, d.creep, f, d.fs_hz);
      const Complex zm =
          d.rms_kg_s + Complex(0, w * mms) + 1.0 / (Complex(0, w) * cms);
      const Complex v =
          d.bl_tm * 2.83 / (blocked_impedance(vc, f) * zm + d.bl_tm * d.bl_tm);
      const Complex pressure =
          kAir.rho_kg_m3 * Complex(0, w) * sd * v / (2 * kPi);
      EXPECT_NEAR(std::abs(p.pressure_pa - pressure), 0,
                  1e-9 * std::abs(pressure));
    }
  }
}

// The group delay comes from the derivative carried through the circuit,
// the semi-inductor's sqrt(s) and the creep's log(s) included: it is the
// central difference of the phase, -(arg p(w + h) - arg p(w - h)) / 2h.
TEST(BoxModel, GroupDelayThroughTheVoiceCoilAndCreep) {
  Box radiator = radiator_box(45, {480, 200, 0.3, 3.0, std::nullopt}, 1, 7);
  const Box boxes[] = {closed(20), vented(50, 30, 7), radiator,
                       bandpass_box(30, 40, 50, 7, 10)};
  for (bool semi : {true, false})
    for (const Box& b : boxes)
      for (double f : {15.0, 40.0, 90.0, 700.0, 6000.0}) {
        SCOPED_TRACE(testing::Message() << semi << " " << b.kind << " " << f);
        const Driver d = lossy_woofer(semi);
        const double h = 1e-4 * f;
        const Complex up = simulate_box(d, b, kAir, 1, f + h).pressure_pa;
        const Complex down = simulate_box(d, b, kAir, 1, f - h).pressure_pa;
        const double delay_ms = -std::arg(up / down) / (2 * 2 * kPi * h) * 1e3;
        const double got = simulate_box(d, b, kAir, 1, f).group_delay_ms;
        EXPECT_NEAR(got, delay_ms, 1e-6 + 1e-6 * std::abs(delay_ms));
      }
}

}  // namespace
