#include "acoustics/cta2034.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// |p|^2 for each of the 70 directions, from a level in dB of the plane and
// the angle.
template <typename Level>
std::vector<std::vector<double>> powers(std::size_t n, Level level) {
  std::vector<std::vector<double>> p;
  for (const CtaDirection& d : cta2034_directions()) {
    std::vector<double> row;
    for (std::size_t i = 0; i < n; ++i)
      row.push_back(std::pow(10, level(d, i) / 10));
    p.push_back(row);
  }
  return p;
}

TEST(Cta2034, DirectionsAreTheSeventyOfTheStandardInItsOrder) {
  const auto& d = cta2034_directions();
  ASSERT_EQ(d.size(), 70u);
  std::set<std::pair<double, double>> seen;
  for (std::size_t k = 0; k < d.size(); ++k) {
    const Direction& x = d[k].direction;
    seen.insert({x.h_deg, x.v_deg});
    if (k < 36) {
      EXPECT_TRUE(d[k].horizontal);
      EXPECT_EQ(d[k].angle_deg, static_cast<int>(10 * k));
      EXPECT_EQ(x.v_deg, 0);
    } else {
      EXPECT_FALSE(d[k].horizontal);
      EXPECT_EQ(x.h_deg, 0);
    }
  }
  EXPECT_EQ(seen.size(), 70u);  // none repeated
  const struct {
    std::size_t k;
    double h, v;
    int angle;
  } cases[] = {{0, 0, 0, 0},       {18, 180, 0, 180}, {19, -170, 0, 190},
               {35, -10, 0, 350},  {36, 0, 10, 10},   {52, 0, 170, 170},
               {53, 0, -170, 190}, {69, 0, -10, 350}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(d[c.k].angle_deg, c.angle);
    EXPECT_EQ(d[c.k].direction.h_deg, c.h);
    EXPECT_EQ(d[c.k].direction.v_deg, c.v);
  }
}

TEST(Cta2034, WeightsAreTheStandardsTable) {
  // ANSI/CTA-2034-A, appendix C, rounded there to nine digits.
  const double table[] = {0.000604486, 0.004730188, 0.008955027, 0.012387354,
                          0.014989611, 0.016868154, 0.018165962, 0.019006744,
                          0.019477787, 0.019629373};
  for (int k = 0; k <= 9; ++k) {
    SCOPED_TRACE(10 * k);
    EXPECT_NEAR(cta2034_weight(10 * k), table[k], 1e-9);
    // 180 - A weighs as A, on either side and either plane.
    EXPECT_DOUBLE_EQ(cta2034_weight(180 - 10 * k), cta2034_weight(10 * k));
    EXPECT_DOUBLE_EQ(cta2034_weight(360 - 10 * k), cta2034_weight(10 * k));
  }
  // The 70 weights add up to the sphere less three quarters of both caps:
  // each ring's weight is a quarter of its area (four responses on it) but
  // the caps at 0 and 180 have one response each, so the sum is
  // 1 - 2 (3/4) S(5) / (4 pi) = 1 - 6 w(0) = 0.996373084.
  double sum = 0;
  for (const CtaDirection& d : cta2034_directions())
    sum += cta2034_weight(d.angle_deg);
  EXPECT_NEAR(sum, 1 - 6 * cta2034_weight(0), 1e-12);
  EXPECT_NEAR(sum, 0.996373084, 1e-9);
}

TEST(Cta2034, CurvesMatchAnOutsideComputation) {
  // From tests/acoustics/cta2034_reference.py: levels 2 (i + 1) cos t +
  // 0.7 sin t + 0.3 i dB, 1.5 dB less on the vertical plane, and at i = 2
  // no sound at horizontal 180 and vertical 330 (which count as zero).
  const double expected[3][12] = {
      {2.000000000, 1.610530707, 0.600991772, -0.483987224, 0.305089731,
       1.009538936, 2.094517932, -0.125976263, 0.306078395, 1.887788936,
       1.029539252, -0.527308547},
      {4.300000000, 3.809127045, 2.166837451, 0.295205235, 1.714565422,
       1.642289594, 3.513921810, 1.898267716, 1.891711824, 4.071595710,
       2.358496447, -0.625630618},
      {6.600000000, 6.009933679, 3.515639355, 1.249576914, 3.126227985,
       2.494294324, 4.760356766, 2.156607427, 3.488073293, 6.257791162,
       3.726140305, -1.104741840}};
  auto p = powers(3, [](const CtaDirection& d, std::size_t i) {
    const double t = d.angle_deg * kPi / 180;
    return 2.0 * (i + 1) * std::cos(t) + 0.7 * std::sin(t) + 0.3 * i -
           (d.horizontal ? 0 : 1.5);
  });
  const auto& d = cta2034_directions();
  for (std::size_t k = 0; k < d.size(); ++k)
    if ((d[k].horizontal && d[k].angle_deg == 180) ||
        (!d[k].horizontal && d[k].angle_deg == 330))
      p[k][2] = 0;
  const Cta2034Curves c = cta2034_curves(p);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double got[] = {
        c.on_axis[i],        c.listening_window[i],  c.early_reflections[i],
        c.sound_power[i],    c.estimated_in_room[i], c.early_reflections_di[i],
        c.sound_power_di[i], c.floor_bounce[i],      c.ceiling_bounce[i],
        c.front_wall[i],     c.side_wall[i],         c.rear_wall[i]};
    // The script's weights are the table's nine digits.
    for (int n = 0; n < 12; ++n) EXPECT_NEAR(got[n], expected[i][n], 1e-6) << n;
  }
}

TEST(Cta2034, EvenSoundGivesOneLevelAndNoDirectivity) {
  const Cta2034Curves c =
      cta2034_curves(powers(2, [](const CtaDirection&, std::size_t i) {
        return i == 0 ? 0.0 : -7.5;
      }));
  for (const auto* curve :
       {&c.on_axis, &c.listening_window, &c.early_reflections, &c.sound_power,
        &c.estimated_in_room, &c.floor_bounce, &c.ceiling_bounce, &c.front_wall,
        &c.side_wall, &c.rear_wall}) {
    EXPECT_NEAR((*curve)[0], 0, 1e-12);
    EXPECT_NEAR((*curve)[1], -7.5, 1e-12);
  }
  for (const auto* di : {&c.early_reflections_di, &c.sound_power_di})
    for (double v : *di) EXPECT_NEAR(v, 0, 1e-12);
}

TEST(Cta2034, PistonsSoundPowerIsTheWeightedSampleNearTheClosedForm) {
  // From tests/acoustics/cta2034_piston.py: a piston in an infinite
  // baffle, (2 J1(x) / x)^2 with x = ka sin t in front and nothing behind.
  // The 70 samples give the on-axis-minus-sound-power below; the closed
  // form's DI over the sphere, 10 log10((ka)^2 / (1 - J1(2ka) / ka)), is a
  // third of a dB higher: the rings at 90 degrees weigh in whole, half of
  // them standing for the silent half space.
  const struct {
    double ka, sampled_db, closed_form_db;
  } cases[] = {{1, 3.401278693, 3.733771844}, {2, 5.524688367, 5.879505619}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ka);
    std::vector<std::vector<double>> p;
    for (const CtaDirection& d : cta2034_directions()) {
      const int off = std::min(d.angle_deg, 360 - d.angle_deg);
      const double x = c.ka * std::sin(off * kPi / 180);
      p.push_back({off > 90 ? 0.0
                   : off == 0
                       ? 1.0
                       : std::pow(2 * std::cyl_bessel_j(1.0, x) / x, 2)});
    }
    const Cta2034Curves curves = cta2034_curves(p);
    const double di = curves.on_axis[0] - curves.sound_power[0];
    EXPECT_NEAR(di, c.sampled_db, 1e-6);
    EXPECT_NEAR(di, c.closed_form_db, 0.4);
    EXPECT_LT(di, c.closed_form_db);
  }
}

TEST(Cta2034, SilenceIsTheFloorAndBadInputIsRefused) {
  std::vector<std::vector<double>> p(70, std::vector<double>{0.0, 1.0});
  p[0][1] = std::nan("");  // not a power: no sound
  const Cta2034Curves c = cta2034_curves(p);
  EXPECT_EQ(c.on_axis[0], cta2034_floor_db);
  EXPECT_EQ(c.sound_power[0], cta2034_floor_db);
  EXPECT_EQ(c.sound_power_di[0], 0);
  EXPECT_EQ(c.on_axis[1], cta2034_floor_db);
  EXPECT_TRUE(std::isfinite(c.listening_window[1]));
  EXPECT_NEAR(c.listening_window[1], 10 * std::log10(8.0 / 9), 1e-12);

  EXPECT_THROW(cta2034_curves(std::vector<std::vector<double>>(69, {1.0})),
               std::invalid_argument);
  p[3].push_back(1);
  EXPECT_THROW(cta2034_curves(p), std::invalid_argument);
}

TEST(Cta2034, OctavesAreInterpolatedInLogFrequency) {
  // 400 ... 6400 Hz: 500 between 400 and 800 at log(500/400)/log 2 =
  // 0.321928, so 0 + 0.321928 (6 - 0); 1000 between 800 and 1600 at the
  // same fraction; 2000 on a row; 4000 beside a missing level takes the
  // one there is; 8000 and above lie beyond the grid.
  const std::vector<double> f = {400, 800, 1600, 2000, 3200, 6400};
  const std::vector<double> db = {0, 6, 9, -3, std::nan(""), 1};
  std::vector<double> octaves;
  const std::vector<double> v = at_octaves(f, db, octaves);
  EXPECT_EQ(octaves, (std::vector<double>{500, 1000, 2000, 4000}));
  ASSERT_EQ(v.size(), 4u);
  const double t = std::log(1.25) / std::log(2.0);
  EXPECT_NEAR(v[0], 6 * t, 1e-12);
  EXPECT_NEAR(v[1], 6 + 3 * t, 1e-12);
  EXPECT_EQ(v[2], -3);
  EXPECT_EQ(v[3], 1);

  EXPECT_TRUE(at_octaves({20, 400}, {0, 0}, octaves).empty());
  EXPECT_TRUE(octaves.empty());
  EXPECT_THROW(at_octaves({500, 1000}, {0}, octaves), std::invalid_argument);
}

TEST(Cta2034, VerticalTiltIsTheLoudestAngle) {
  // A lobe peaking at -12.4 degrees: the nearest 1 degree step is -12.
  EXPECT_EQ(vertical_tilt_deg([](double v) { return -std::pow(v + 12.4, 2); }),
            -12);
  // Beyond the steps the peak is at the end; equal levels give the first.
  EXPECT_EQ(vertical_tilt_deg([](double v) { return v; }), 90);
  EXPECT_EQ(
      vertical_tilt_deg([](double v) { return std::abs(v) > 45 ? 1 : 0; }),
      -90);
  EXPECT_EQ(vertical_tilt_deg([](double v) {
              return v == 30 ? 5 : v < 0 ? HUGE_VAL : 1;
            }),
            30);
}

}  // namespace
