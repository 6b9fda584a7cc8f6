// The closed forms' numbers: tests/acoustics/directivity_reference.py.
#include "acoustics/directivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC = 343.0;

using Complex = std::complex<double>;
using Factors = std::vector<std::vector<Complex>>;
using Given = PanelDriver::Given;

double db(Complex h) { return 20 * std::log10(std::abs(h)); }
double deg(Complex h) { return std::arg(h) * 180 / kPi; }

Factors factors(const PanelDirectivity& p, Direction dir,
                const std::vector<double>& f) {
  Factors out;
  p.factors(dir, f, out);
  return out;
}

TEST(PanelDirectivity, PistonInAnInfinitePanel) {
  // 20 log10 |2 J1(ka sin t) / (ka sin t)|, cos t = cos h cos v, a = 0.1 m,
  // c = 343 m/s, from SciPy's j1 (the driver at the axis point, so that the
  // path adds nothing).
  const PanelDirectivity p({true, 0, 0}, {{{0.3, 0.4}, 0.2, Given::kModel}},
                           {{0.3, 0.4}, 2}, kC, 20000);
  const struct {
    double f_hz;
    Direction dir;
    double level_db;
  } cases[] = {
      {1000, {30, 0}, -0.9273263738161523},
      {3000, {0, -45}, -39.05378238466735},
      {5000, {60, 20}, -24.319748066844582},
      {2000, {-75, 0}, -23.2942623506535},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(db(factors(p, c.dir, {c.f_hz})[0][0]), c.level_db, 1e-9)
        << c.f_hz;
  // Behind the plane of an infinite panel: nothing.
  for (Direction behind : {Direction{120, 0}, Direction{0, 135},
                           Direction{180, 0}, Direction{-100, 30}}) {
    const Factors g = factors(p, behind, {100, 1000});
    EXPECT_EQ(g[0][0], Complex(0));
    EXPECT_EQ(g[0][1], Complex(0));
  }
}

TEST(PanelDirectivity, PathAndOwnAnglesOfADriverOffTheAxisPoint) {
  // A driver at (0.15, 0.1) m, the axis point (0.1, 0.2) m, D = 2 m: the
  // measured set's factor is the path alone, (D / rs) e^(-jk (rs - D)) at
  // 1234 Hz, and the driver's own angles atan2(Lx - x, Lz) and
  // atan2(Ly - y, Lz), by numpy from L = A + D (sin h cos v, sin v,
  // cos h cos v).
  const PanelDirectivity p({false, 0.3, 0.5},
                           {{{0.15, 0.1}, 0.1, Given::kMeasuredSet}},
                           {{0.1, 0.2}, 2}, kC, 20000);
  const struct {
    Direction dir;
    Complex path;
    double h_deg, v_deg;
  } cases[] = {
      {{30, 0},
       {0.8886883949505172, 0.4822832714626023},
       28.744008802650416,
       3.304305180155962},
      {{-20, 35},
       {-0.07980277009934797, -0.9614077002795498},
       -21.625764319885818,
       39.01097902152936},
      {{150, 10},
       {0.997698079806573, 0.09352030994264235},
       151.27560954575418,
       165.30614059330256},
  };
  for (const auto& c : cases) {
    EXPECT_LT(std::abs(factors(p, c.dir, {1234})[0][0] - c.path), 1e-12);
    EXPECT_NEAR(p.horizontal_angle_deg(0, c.dir), c.h_deg, 1e-12);
    EXPECT_NEAR(p.vertical_angle_deg(0, c.dir), c.v_deg, 1e-12);
  }
}

TEST(PanelDirectivity, VerticalNullOfTwoPistonsInPhase) {
  // Two equal pistons d = 0.15 m apart vertically, far away (D = 100 m):
  // the sum vanishes where d sin t = lambda / 2, asin(c / (2 f d)) =
  // 34.8665 degrees at 2 kHz and 22.4025 at 3 kHz.
  const double d = 0.15;
  const PanelDirectivity p({true, 0, 0},
                           {{{0, 0.5 + d / 2}, 0.05, Given::kModel},
                            {{0, 0.5 - d / 2}, 0.05, Given::kModel}},
                           {{0, 0.5}, 100}, kC, 20000);
  const double nulls[][2] = {{2000, 34.86652945038569},
                             {3000, 22.402524429269803}};
  for (const auto& n : nulls) {
    const double on_axis = db(factors(p, {0, 0}, {n[0]})[0][0] * 2.0);
    double lowest = HUGE_VAL, where = 0;
    for (double v = 10; v <= 60; v += 0.01) {
      const Factors g = factors(p, {0, v}, {n[0]});
      const double level = db(g[0][0] + g[1][0]) - on_axis;
      if (level < lowest) lowest = level, where = v;
    }
    EXPECT_NEAR(where, n[1], 0.02) << n[0];
    EXPECT_LT(lowest, -40) << n[0];
  }
}

TEST(PanelDirectivity, BehindACircularBaffle) {
  // A piston of radius a = 5 cm at the centre of a circular baffle of
  // radius R = 15 cm (a 720-sided polygon), heard behind it on its axis at
  // r = 2 m: the edges alone, H = 1/2 D(ka) e^(-jk (R + sqrt(R^2 + r^2) -
  // r)), by SciPy.
  const double radius = 0.15;
  const int sides = 720;
  std::vector<BafflePoint> circle;
  for (int i = 0; i < sides; ++i)
    circle.push_back({radius + radius * std::cos(2 * kPi * i / sides),
                      radius + radius * std::sin(2 * kPi * i / sides)});
  const BafflePoint centre{radius, radius};
  const double expected[][3] = {
      {100, -6.029709774215501, -16.332991348319766},
      {300, -6.10270367810657, -48.99897404495929},
      {1000, -6.947926287095777, -163.32991348319763},
      {2000, -9.96153475224095, 33.34017303360475},
      {3000, -16.17729242219802, -129.98974044959292},
  };
  for (Direction behind : {Direction{180, 0}, Direction{0, 180}}) {
    const BaffleModel m(
        Baffle{circle, centre, 0.05, 0, centre, 2, behind.h_deg, behind.v_deg},
        kC, 20000);
    // D(ka) is real and positive below its first zero (ka = 3.8317), so the
    // group delay is the edges' path alone, (R + sqrt(R^2 + r^2) - r) / c.
    const double path_delay_s = (radius + std::hypot(radius, 2.0) - 2) / kC;
    for (const auto& e : expected) {
      const BaffleResponse at = m.at(e[0]);
      EXPECT_NEAR(db(at.h), e[1], 0.005) << e[0];
      EXPECT_NEAR(deg(at.h), e[2], 0.05) << e[0];
      EXPECT_NEAR(at.group_delay_s, path_delay_s, 1e-7) << e[0];
    }
  }
}

// A 25 x 40 cm panel with a 10 cm driver on its vertical centre line.
const Panel kPanel{false, 0.25, 0.4};

TEST(PanelDirectivity, SymmetricPanelAndLowFrequencyAcrossThePlane) {
  const PanelDirectivity p(kPanel, {{{0.125, 0.3}, 0.1, Given::kModel}},
                           {{0.125, 0.25}, 2}, kC, 20000);
  const std::vector<double> f = {50, 300, 1000, 3000, 10000};
  const std::vector<Direction> dirs = {
      {30, 0}, {75, 20}, {120, -10}, {170, 45}};
  for (std::size_t k = 0; k < dirs.size(); ++k) {
    const Direction dir = dirs[k];
    const Factors plus = factors(p, dir, f);
    const Factors minus = factors(p, {-dir.h_deg, dir.v_deg}, f);
    for (std::size_t i = 0; i < f.size(); ++i)
      EXPECT_LT(std::abs(plus[0][i] - minus[0][i]), 1e-9 * std::abs(plus[0][i]))
          << dir.h_deg << " " << f[i];
  }
  // Where the wavelength dwarfs the panel, the two sides of its plane meet
  // at the full-space level r / (2 rs): at 3 Hz the jump, k times the edges'
  // mean path beyond the direct one, is under 0.01 dB.
  const struct {
    Direction front, back;
    double rs_m;  // |L - S| with L in the plane
  } across[] = {{{90 - 1e-6, 0}, {90 + 1e-6, 0}, std::hypot(2.0, 0.05)},
                {{0, 90 - 1e-6}, {0, 90 + 1e-6}, 1.95}};
  for (const auto& c : across) {
    const double a = db(factors(p, c.front, {3})[0][0]);
    const double b = db(factors(p, c.back, {3})[0][0]);
    EXPECT_NEAR(a, b, 0.01);
    EXPECT_NEAR(b, 20 * std::log10(2 / (2 * c.rs_m)), 0.01);
  }
}

TEST(PanelDirectivity, ManyDirectionsOnTheThreadsAsOneByOne) {
  // Enough work (40 directions, 100 frequencies) to be shared among
  // threads: each row where its direction's.
  const PanelDirectivity p(
      kPanel,
      {{{0.125, 0.3}, 0.1, Given::kFrd}, {{0.1, 0.12}, 0.17, Given::kModel}},
      {{0.125, 0.3}, 2}, kC, 20000);
  std::vector<double> f;
  for (int i = 0; i < 100; ++i) f.push_back(20 * std::pow(1000.0, i / 99.0));
  std::vector<Direction> dirs;
  for (int k = 0; k < 40; ++k) dirs.push_back({-175.0 + 9 * k, 7.0 * (k % 5)});
  std::vector<Factors> all;
  p.factors_for(dirs, f, all);
  ASSERT_EQ(all.size(), dirs.size());
  for (std::size_t k = 0; k < dirs.size(); ++k)
    EXPECT_EQ(all[k], factors(p, dirs[k], f)) << k;
}

TEST(PanelDirectivity, MeasuredResponsesOnThePanel) {
  // Three drivers alike at one place: measured on their own axis on this
  // panel (kFrd), measured in a half space (kHalfSpaceFrd), and modelled.
  const BafflePoint at{0.08, 0.31};
  const Listening listening{at, 2};
  const PanelDirectivity p(kPanel,
                           {{at, 0.1, Given::kFrd},
                            {at, 0.1, Given::kHalfSpaceFrd},
                            {at, 0.1, Given::kModel}},
                           listening, kC, 20000);
  const std::vector<double> f = {40, 400, 1500, 6000, 18000, 60000};
  // On the drivers' own axis, a measurement on this panel is taken whole.
  const Factors on_axis = factors(p, {0, 0}, f);
  for (const Complex& g : on_axis[0]) EXPECT_LT(std::abs(g - 1.0), 1e-12);
  // The half-space measurement takes the whole baffle model at the point,
  // the on-panel one the model relative to its own axis.
  for (Direction dir :
       {Direction{0, 0}, Direction{40, -15}, Direction{150, 60}}) {
    const BaffleModel here(Baffle{{{0, 0}, {0.25, 0}, {0.25, 0.4}, {0, 0.4}},
                                  at,
                                  0.05,
                                  0,
                                  at,
                                  2,
                                  dir.h_deg,
                                  dir.v_deg},
                           kC, 20000);
    const Factors g = factors(p, dir, f);
    const Factors axis = factors(p, {0, 0}, f);
    for (std::size_t i = 0; i < f.size(); ++i) {
      const Complex model = here.at(f[i]).h;
      EXPECT_LT(std::abs(g[1][i] - model), 1e-13 * std::abs(model));
      EXPECT_EQ(g[2][i], g[1][i]);
      EXPECT_LT(std::abs(g[0][i] - g[1][i] / axis[1][i]),
                1e-12 * std::abs(g[0][i]));
    }
  }
}

TEST(PanelDirectivity, OwnAxisKeptForOneGridOnly) {
  // The on-panel measurement's M_axis is kept for the last long grid: other
  // grids asked in between must not get its values.
  const BafflePoint at{0.08, 0.31};
  const std::vector<PanelDriver> drivers = {{at, 0.1, Given::kFrd}};
  const PanelDirectivity p(kPanel, drivers, {at, 2}, kC, 20000);
  std::vector<double> one, other;
  for (int i = 0; i < 12; ++i) {
    one.push_back(100 * std::pow(1.5, i));
    other.push_back(130 * std::pow(1.5, i));
  }
  const Direction dir{25, 10};
  for (const std::vector<double>* f : {&one, &other, &one, &one, &other}) {
    const PanelDirectivity fresh(kPanel, drivers, {at, 2}, kC, 20000);
    EXPECT_EQ(factors(p, dir, *f), factors(fresh, dir, *f));
    EXPECT_EQ(factors(p, dir, {(*f)[3]})[0][0], factors(fresh, dir, *f)[0][3]);
  }
}

TEST(PanelDirectivity, Refusals) {
  const PanelDriver fits{{0.1, 0.1}, 0.1, Given::kModel};
  const Listening near{{0.1, 0.1}, 2};
  const struct {
    Panel panel;
    PanelDriver driver;
    Listening listening;
    const char* part;  // nullptr: accepted
  } cases[] = {
      {{false, 0.2, 0.3}, fits, near, nullptr},
      {{true, 0, 0}, {{-5, 9}, 0.3, Given::kModel}, {{0, 0}, 11}, nullptr},
      {{false, 0.2, 0.3}, {{0.05, 0.1}, 0.1, Given::kModel}, near, nullptr},
      {{false, 0, 0.3}, fits, near, "width and height must be positive"},
      {{false, 0.2, -1}, fits, near, "width and height must be positive"},
      {{false, 0.2, 0.3},
       {{0.1, 0.1}, 0, Given::kModel},
       near,
       "diameter must be positive"},
      {{true, 0, 0},
       {{0.1, 0.1}, -1, Given::kModel},
       near,
       "diameter must be positive"},
      {{false, 0.2, 0.3},
       {{0.25, 0.1}, 0.1, Given::kModel},
       near,
       "(0.25, 0.1) m of diameter 0.1 m is outside the panel"},
      {{false, 0.2, 0.3},
       {{0.1, 0.26}, 0.1, Given::kModel},
       near,
       "over the panel's edge"},
      {{false, 0.2, 0.3}, fits, {{0.1, 0.1}, 0}, "distance must be positive"},
      {{true, 0, 0}, fits, {{0.1, 0.1}, -2}, "distance must be positive"},
      // On an infinite panel, a driver 5 m from the axis point: a point
      // 3 m away could fall on it.
      {{true, 0, 0},
       {{3.1, 4.1}, 0.1, Given::kModel},
       {{0.1, 0.1}, 3},
       "beyond the driver at (3.1, 4.1) m of diameter 0.1 m, 5 m from"},
      // The farthest corner from (0.1, 0.1) is (0.2, 0.3) or (0, 0.3),
      // sqrt(0.05) = 0.223607 m away.
      {{false, 0.2, 0.3},
       fits,
       {{0.1, 0.1}, 0.22},
       "beyond the panel's farthest corner from the axis point, 0.223607 m"},
  };
  for (const auto& c : cases) {
    const auto why = panel_refusal(c.panel, {fits, c.driver}, c.listening);
    if (!c.part) {
      EXPECT_FALSE(why) << *why;
      continue;
    }
    ASSERT_TRUE(why) << c.part;
    EXPECT_NE(why->find(c.part), std::string::npos) << *why;
  }
  EXPECT_FALSE(panel_driver_refusal({false, 0.2, 0.3}, fits));
  EXPECT_TRUE(panel_driver_refusal({false, 0.2, 0.3},
                                   {{0.02, 0.1}, 0.1, Given::kModel}));
}

}  // namespace
