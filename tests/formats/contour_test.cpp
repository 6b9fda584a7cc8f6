#include "formats/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

TEST(Contour, PlaneIsCrossedOnItsLevelLineInOneChain) {
  // z = x + 2 y: linear interpolation is exact, so every end lies on
  // x + 2 y = 2.5, from (2.5, 0) to (0, 1.25). The line crosses cells
  // (row 0: columns 0, 1, 2; row 1: column 0), one segment each, joined end
  // to end: the two ends on the grid's border once, every other end twice.
  const std::vector<double> xs = {0, 1, 2, 3}, ys = {0, 1, 2};
  std::vector<std::vector<double>> z;
  for (double y : ys) {
    z.emplace_back();
    for (double x : xs) z.back().push_back(x + 2 * y);
  }
  const auto segments = contour_segments(xs, ys, z, 2.5);
  ASSERT_EQ(segments.size(), 4u);
  std::map<std::pair<double, double>, int> ends;
  for (const ContourSegment& s : segments) {
    EXPECT_NEAR(s.x1 + 2 * s.y1, 2.5, 1e-12);
    EXPECT_NEAR(s.x2 + 2 * s.y2, 2.5, 1e-12);
    ++ends[{std::round(s.x1 * 1e9), std::round(s.y1 * 1e9)}];
    ++ends[{std::round(s.x2 * 1e9), std::round(s.y2 * 1e9)}];
  }
  int once = 0;
  for (const auto& [point, n] : ends) {
    EXPECT_LE(n, 2);
    once += n == 1;
  }
  EXPECT_EQ(once, 2);
  EXPECT_EQ((ends[{2.5e9, 0}]), 1);
  EXPECT_EQ((ends[{0, 1.25e9}]), 1);

  // Wholly above or below: nothing; nor where the field only touches the
  // level (a corner at 0, the rest below it).
  EXPECT_TRUE(contour_segments(xs, ys, z, -1).empty());
  EXPECT_TRUE(contour_segments(xs, ys, z, 8).empty());
  EXPECT_TRUE(
      contour_segments(xs, ys, {{0, -1, -2, -3}, {-1, -2, -3, -4}}, 0).empty());
}

TEST(Contour, SaddleFollowsTheCellsMean) {
  // Corners (0,0) and (1,1) at `high`, (1,0) and (0,1) at 0, the level 0.5.
  // The mean (high / 2) above the level joins the high corners: the lines
  // cut off the low ones, each between the two sides at its corner.
  const std::vector<double> xs = {0, 1}, ys = {0, 1};
  auto cut_off = [&](double high) {
    const auto s = contour_segments(xs, ys, {{high, 0}, {0, high}}, 0.5);
    std::vector<std::pair<double, double>> corners;
    for (const ContourSegment& g : s) {
      // The corner a segment cuts off is at its ends' shared coordinates.
      const double cx = std::abs(g.x1 - std::round(g.x1)) < 1e-12 ? g.x1 : g.x2;
      const double cy = std::abs(g.y1 - std::round(g.y1)) < 1e-12 ? g.y1 : g.y2;
      corners.emplace_back(cx, cy);
    }
    return corners;
  };
  // high = 2: the low corners (1,0) and (0,1) are cut off.
  EXPECT_EQ(cut_off(2),
            (std::vector<std::pair<double, double>>{{1, 0}, {0, 1}}));
  // high = 0.6: the mean 0.3 is below, so the high corners are cut off;
  // their sides are crossed (0.6 - 0.5) / 0.6 of the way from them.
  const auto s = contour_segments(xs, ys, {{0.6, 0}, {0, 0.6}}, 0.5);
  ASSERT_EQ(s.size(), 2u);
  const double t = 0.1 / 0.6;  // from the high corner
  EXPECT_NEAR(s[0].x1, 0, 1e-12);
  EXPECT_NEAR(s[0].y1, t, 1e-12);
  EXPECT_NEAR(s[0].x2, t, 1e-12);
  EXPECT_NEAR(s[0].y2, 0, 1e-12);
}

}  // namespace
