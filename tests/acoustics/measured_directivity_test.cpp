#include "acoustics/measured_directivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Complex = std::complex<double>;

Complex at_db_deg(double db, double deg) {
  return std::polar(std::pow(10.0, db / 20), deg * kPi / 180);
}

const std::vector<double> kGrid = {100, 1000, 10000};

// Levels in dB and phases in degrees at kGrid's frequencies (the phases are
// stored as principal values, so the plane has to unwrap them).
MeasuredResponse response(const char* name, double angle,
                          std::vector<double> db, std::vector<double> deg) {
  MeasuredResponse r{name, angle, kGrid, {}};
  for (std::size_t i = 0; i < db.size(); ++i)
    r.h.push_back(at_db_deg(db[i], deg[i]));
  return r;
}

// On axis: -1, -2, -3 dB and -170, -350, -530 degrees (principal -170,
// 10, -170); at 30 degrees: -7, -8, -12 dB and 170, 0, -170 degrees, whose
// first row lies 340 degrees from the axis's: one branch puts it at -190,
// and the whole row at -190, -360, -530.
std::vector<MeasuredResponse> one_side() {
  return {response("hor 30", 30, {-7, -8, -12}, {170, 0, -170}),
          response("hor 0", 0, {-1, -2, -3}, {-170, 10, -170})};
}

TEST(MeasuredPlane, InterpolatesLevelAndUnwrappedPhaseOnOneBranch) {
  const MeasuredPlane plane(one_side());
  // At 10 degrees, a third of the way: level (2/3)(-1) + (1/3)(-7) = -3,
  // -4, -6 dB; phase (2/3)(-170) + (1/3)(-190) = -176.667, then
  // (2/3)(-350) + (1/3)(-360) = -353.333 and -530 degrees. Without the
  // common branch the first row would come out near 0 degrees instead.
  const double db[] = {-3, -4, -6};
  const double deg[] = {-176.0 - 2.0 / 3, -353.0 - 1.0 / 3, -530};
  std::vector<Complex> out;
  for (double angle : {10.0, -10.0}) {  // -10: mirrored
    plane.at(angle, out);
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(std::abs(out[i] - at_db_deg(db[i], deg[i])), 1e-12)
          << angle << " " << i;
  }
  // At a measured angle, its own response.
  plane.at(30, out);
  EXPECT_LT(std::abs(out[2] - at_db_deg(-12, -170)), 1e-12);
}

TEST(MeasuredPlane, CoversTheMeasuredAnglesAndMirrorsOneSidedSets) {
  const MeasuredPlane mirrored(one_side());
  EXPECT_DOUBLE_EQ(mirrored.lowest_deg(), -30);
  EXPECT_DOUBLE_EQ(mirrored.highest_deg(), 30);
  EXPECT_TRUE(mirrored.covers(-30));
  EXPECT_FALSE(mirrored.covers(30.5));
  EXPECT_FALSE(mirrored.covers(-30.5));

  // A negative angle measured: the set is taken as it is.
  std::vector<MeasuredResponse> two_sided = one_side();
  two_sided.push_back(response("hor -10", -10, {-2, -3, -4}, {-170, 10, -170}));
  const MeasuredPlane as_given(two_sided);
  EXPECT_DOUBLE_EQ(as_given.lowest_deg(), -10);
  EXPECT_FALSE(as_given.covers(-20));
  std::vector<Complex> out;
  as_given.at(-5, out);  // halfway between -10 and 0: -1.5 dB at 100 Hz
  EXPECT_NEAR(20 * std::log10(std::abs(out[0])), -1.5, 1e-12);

  EXPECT_FALSE(MeasuredPlane({}).covers(0));
}

TEST(MeasuredSet, Refusals) {
  const MeasuredResponse h0 = response("w hor 0.frd", 0, {0, 0, 0}, {0, 0, 0});
  const MeasuredResponse h30 =
      response("w hor 30.frd", 30, {-3, -3, -3}, {0, 0, 0});
  MeasuredResponse other_grid = h30;
  other_grid.name = "w hor 60.frd";
  other_grid.angle_deg = 60;
  other_grid.f_hz[1] = 1001;
  MeasuredResponse descending = other_grid;
  descending.f_hz = {100, 10000, 1000};
  MeasuredResponse short_h = h30;
  short_h.h.pop_back();
  MeasuredResponse far = h30;
  far.angle_deg = 190;
  const MeasuredResponse v0_close =
      response("w ver 0.frd", 0, {0, 0.09, 0}, {0, 0, 0});
  const MeasuredResponse v0_far =
      response("w ver 0.frd", 0, {0, 0, 0.11}, {0, 0, 0});

  using Set = std::vector<MeasuredResponse>;
  const struct {
    Set hor, ver;
    const char* part;  // nullptr: accepted
  } cases[] = {
      {{h0, h30}, {v0_close}, nullptr},
      {{h0, h30}, {}, nullptr},
      {{}, {v0_close}, nullptr},
      {{}, {}, "no measured response"},
      {{h0, h30}, {v0_far}, "differ by 0.11 dB at 10000 Hz"},
      {{h0, other_grid}, {}, "w hor 60.frd: its frequencies are not those"},
      {{h0, descending}, {}, "do not ascend at 1000 Hz"},
      {{h0, short_h}, {}, "not one response per frequency"},
      {{h0, far}, {}, "the angle 190 is not within -180 to 180"},
      {{h0, h30, h30}, {}, "measured twice"},
      {{h0}, {other_grid}, "w hor 60.frd: its frequencies are not those"},
  };
  for (const auto& c : cases) {
    const auto why = measured_set_refusal(c.hor, c.ver);
    if (!c.part) {
      EXPECT_FALSE(why) << *why;
      continue;
    }
    ASSERT_TRUE(why) << c.part;
    EXPECT_NE(why->find(c.part), std::string::npos) << *why;
  }
}

}  // namespace
