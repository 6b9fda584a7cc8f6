#include "acoustics/baffle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "acoustics/response.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC = 343.2;

double db(std::complex<double> h) { return 20 * std::log10(std::abs(h)); }
double deg(std::complex<double> h) { return std::arg(h) * 180 / kPi; }

std::vector<BafflePoint> rectangle(double w, double h) {
  return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

// A driver on a rectangular front, heard on its own axis by default.
Baffle on_rectangle(double w, double h, BafflePoint driver, double radius,
                    double distance = 2) {
  Baffle b{rectangle(w, h), driver, radius, 0, driver, distance, 0, 0};
  return b;
}

TEST(Baffle, CircleOnAManySidedPolygon) {
  // A piston of radius a at the centre of a circular baffle of radius R,
  // on axis at r: H = 1 - D(ka)/2 e^(-jk (R + sqrt(R^2 + r^2) - r)),
  // evaluated with mpmath (30 digits) for R = 0.15 m, a = 0.05 m, r = 2 m.
  const double radius = 0.15;
  const int sides = 720;
  std::vector<BafflePoint> circle;
  for (int i = 0; i < sides; ++i)
    circle.push_back({radius + radius * std::cos(2 * kPi * i / sides),
                      radius + radius * std::sin(2 * kPi * i / sides)});
  const BafflePoint centre{radius, radius};
  const BaffleModel m(Baffle{circle, centre, 0.05, 0, centre, 2, 0, 0}, kC,
                      20000);
  const struct {
    double f_hz, level_db, phase_deg;
  } expected[] = {
      {100, -5.36418497959833, 15.0896073185026},
      {300, -2.25451167342237, 28.971409956335},
      {1000, 3.14421560919382, 5.17886699583662},
      {2000, -2.43248696727317, -13.4321200710296},
      {3000, 0.87410483815751, 6.2129990076101},
      {8000, 0.0734447496528236, -0.495243576648984},
      {20000, 0.0773675223842848, -0.233416473476771},
  };
  for (const auto& e : expected) {
    const std::complex<double> h = m.at(e.f_hz).h;
    EXPECT_NEAR(db(h), e.level_db, 0.005) << e.f_hz;
    EXPECT_NEAR(deg(h), e.phase_deg, 0.05) << e.f_hz;
  }
  // A point source: +3.52 dB where k (R + sqrt(R^2 + r^2) - r) is an odd
  // multiple of pi (1102.706... Hz, 3308.119... Hz), -6.02 dB at the even
  // ones (2205.413... Hz, 4410.826... Hz).
  const BaffleModel point(Baffle{circle, centre, 1e-6, 0, centre, 2, 0, 0}, kC,
                          20000);
  const double peaks[][2] = {{1102.70649403576, 3.52182518111362},
                             {2205.41298807153, -6.02059991327962},
                             {3308.11948210729, 3.52182518111362},
                             {4410.82597614305, -6.02059991327962}};
  for (const auto& p : peaks) EXPECT_NEAR(db(point.at(p[0]).h), p[1], 0.005);
}

TEST(Baffle, LowFrequencyLimit) {
  // 20 log10(r / (2 rs)), rs, t and (rs - r)/c by mpmath for a driver at
  // (10, 11) cm on a 20 x 32 cm front: on its own axis, off axis from the
  // point (7, 25) cm, and close up.
  const struct {
    BafflePoint axis;
    double distance_m, horizontal_deg, vertical_deg;
    double level_db, off_axis_deg, delay_ms;
  } cases[] = {
      {{0.10, 0.11}, 2, 0, 0, -6.02059991327962, 0, 0},
      {{0.07, 0.25},
       1,
       20,
       -10,
       -5.80545943636705,
       18.4456140872115,
       -0.0712841754703379},
      {{0.07, 0.25},
       0.3,
       0,
       0,
       -6.91179759909767,
       25.5133092609215,
       0.0944504742770782},
      {{0.07, 0.25},
       0.3,
       -40,
       30,
       -8.58724475081135,
       60.4167433474959,
       0.300517998040605},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance_m);
    Baffle b = on_rectangle(0.20, 0.32, {0.10, 0.11}, 0.08, c.distance_m);
    b.axis = c.axis;
    b.horizontal_deg = c.horizontal_deg;
    b.vertical_deg = c.vertical_deg;
    const BaffleModel m(b, kC, 20000);
    EXPECT_NEAR(m.low_frequency_db(), c.level_db, 1e-9);
    EXPECT_NEAR(m.off_axis_deg(), c.off_axis_deg, 1e-9);
    EXPECT_NEAR(m.delay_s() * 1e3, c.delay_ms, 1e-12);
    // At 2 Hz the baffle is a hundredth of a wavelength across.
    EXPECT_NEAR(db(m.at(2).h), c.level_db, 0.01);
  }
  // From the driver's own axis point the path is r at every angle: no
  // delay at all, not a rounding residue of rs - r.
  for (double angle : {89.999999, -60.0, 33.3}) {
    SCOPED_TRACE(angle);
    Baffle b = on_rectangle(0.20, 0.32, {0.10, 0.11}, 0.08, 2);
    b.horizontal_deg = angle;
    b.vertical_deg = angle / 3;
    EXPECT_EQ(BaffleModel(b, kC, 20000).delay_s(), 0);
  }
}

TEST(Baffle, HighFrequencyAverageOnAxisIsHalfSpace) {
  // A 25 mm dome on a 20 x 30 cm front: the ripple averages out.
  const BaffleModel m(on_rectangle(0.20, 0.30, {0.07, 0.22}, 0.0125), kC,
                      20000);
  double sum = 0;
  const std::vector<double> f = log_frequencies(4000, 20000);
  for (double x : f) sum += db(m.at(x).h);
  EXPECT_NEAR(sum / f.size(), 0, 0.25);
}

TEST(Baffle, WideBaffleLeavesThePistonAlone) {
  // A 16 cm piston on a 10 m square, 30 degrees off axis at 8 m:
  // 20 log10 |2 J1(u)/u|, u = ka sin 30, at 3 kHz by mpmath.
  Baffle b = on_rectangle(10, 10, {5, 5}, 0.08, 8);
  b.horizontal_deg = 30;
  const BaffleModel m(b, kC, 3000);
  EXPECT_NEAR(db(m.at(3000).h), -5.9079345649362, 0.01);
}

TEST(Baffle, TheStepRuleIsConverged) {
  // Against the same sum with h halved and with h / 16, over a grid to
  // 20 kHz, on axis and off axis, a driver close to an edge.
  Baffle off = on_rectangle(0.20, 0.32, {0.10, 0.11}, 0.08, 1);
  off.axis = {0.07, 0.25};
  off.horizontal_deg = 35;
  off.vertical_deg = -15;
  const Baffle cases[] = {on_rectangle(0.20, 0.30, {0.07, 0.22}, 0.0125),
                          on_rectangle(0.20, 0.30, {0.015, 0.02}, 0.012), off};
  for (const Baffle& b : cases) {
    const BaffleModel rule(b, kC, 20000), half(b, kC, 20000, 2),
        fine(b, kC, 20000, 16);
    for (double f : log_frequencies(20, 20000)) {
      SCOPED_TRACE(f);
      const std::complex<double> h = rule.at(f).h, h2 = half.at(f).h,
                                 h16 = fine.at(f).h;
      EXPECT_LT(std::abs(h - h16), 0.001);
      if (db(h16) < -20) continue;
      EXPECT_NEAR(db(h), db(h16), 0.02);
      EXPECT_NEAR(std::remainder(deg(h) - deg(h16), 360), 0, 0.1);
      EXPECT_NEAR(db(h), db(h2), 0.01);
    }
  }
}

TEST(Baffle, GroupDelayIsTheSlopeOfThePhase) {
  // Against a central difference of the phase, and at high frequency the
  // path delay of a driver 10 cm above the axis point at 2 m:
  // (sqrt(2^2 + 0.1^2) - 2) / c = 0.00727983522750167 ms by mpmath, plus
  // 1 cm behind the front.
  Baffle b = on_rectangle(0.20, 0.30, {0.10, 0.20}, 0.05);
  b.axis = {0.10, 0.10};
  b.driver_z_m = 0.01;
  const BaffleModel m(b, kC, 20000);
  EXPECT_NEAR(m.delay_s() * 1e3, 0.00727983522750167 + 10 / kC, 1e-12);
  for (double f : {50.0, 400.0, 1500.0, 6000.0}) {
    const double df = f * 1e-6;
    const double slope =
        std::remainder(std::arg(m.at(f + df).h) - std::arg(m.at(f - df).h),
                       2 * kPi) /
        (2 * kPi * 2 * df);
    EXPECT_NEAR(m.at(f).group_delay_s, -slope, 1e-9) << f;
  }
}

TEST(Baffle, HalfStepIsTheFirstCrossing) {
  // A point source at the centre of a circle of radius 0.15 m at 2 m:
  // |1 - e^(-jk delta) / 2|^2 = 1/2 at k delta = acos(3/4),
  // delta = R + sqrt(R^2 + r^2) - r: 253.681440085888 Hz by mpmath.
  const int sides = 720;
  std::vector<BafflePoint> circle;
  for (int i = 0; i < sides; ++i)
    circle.push_back({0.15 + 0.15 * std::cos(2 * kPi * i / sides),
                      0.15 + 0.15 * std::sin(2 * kPi * i / sides)});
  const BaffleModel point(
      Baffle{circle, {0.15, 0.15}, 1e-6, 0, {0.15, 0.15}, 2, 0, 0}, kC, 2e4);
  const std::optional<double> f0 = baffle_half_step_hz(point);
  ASSERT_TRUE(f0);
  EXPECT_NEAR(*f0, 253.681440085888, 253.68 * 2e-4);

  // On a rectangle: the level there is half the low-frequency level, and
  // below it the level is lower all the way from 1 Hz.
  const BaffleModel m(on_rectangle(0.20, 0.30, {0.10, 0.15}, 0.05), kC, 2e4);
  const std::optional<double> f = baffle_half_step_hz(m);
  ASSERT_TRUE(f);
  EXPECT_NEAR(db(m.at(*f).h), m.low_frequency_db() / 2, 1e-3);
  for (double x : log_frequencies(1, *f * 0.999))
    EXPECT_LT(db(m.at(x).h), m.low_frequency_db() / 2);
}

}  // namespace
