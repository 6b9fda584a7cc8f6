#include "formats/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Contour, PlaneIsCrossedOnItsLevelLineInOneLine) {
  // z = x + 2 y: linear interpolation is exact, so every point lies on
  // x + 2 y = 2.5, from (2.5, 0) to (0, 1.25). The line crosses four cells
  // (row 0: columns 0, 1, 2; row 1: column 0), joined into one line of
  // five points, its ends on the grid's border.
  const std::vector<double> xs = {0, 1, 2, 3}, ys = {0, 1, 2};
  std::vector<std::vector<double>> z;
  for (double y : ys) {
    z.emplace_back();
    for (double x : xs) z.back().push_back(x + 2 * y);
  }
  const auto lines = contour_lines(xs, ys, z, 2.5);
  ASSERT_EQ(lines.size(), 1u);
  ContourLine line = lines[0];
  ASSERT_EQ(line.size(), 5u);
  for (const ContourPoint& p : line) EXPECT_NEAR(p.x + 2 * p.y, 2.5, 1e-12);
  if (line.front().x < line.back().x) std::swap(line.front(), line.back());
  EXPECT_NEAR(line.front().x, 2.5, 1e-12);
  EXPECT_NEAR(line.front().y, 0, 1e-12);
  EXPECT_NEAR(line.back().x, 0, 1e-12);
  EXPECT_NEAR(line.back().y, 1.25, 1e-12);

  // Wholly above or below: nothing; nor where the field only touches the
  // level (a corner at 0, the rest below it).
  EXPECT_TRUE(contour_lines(xs, ys, z, -1).empty());
  EXPECT_TRUE(contour_lines(xs, ys, z, 8).empty());
  EXPECT_TRUE(
      contour_lines(xs, ys, {{0, -1, -2, -3}, {-1, -2, -3, -4}}, 0).empty());
  // A missing value takes its cells' lines away: without the point (1, 0)
  // the cells of row 0, columns 0 and 1 go, and the line breaks in two;
  // without (2, 0) columns 1 and 2 go, and the rest is one line.
  z[0][1] = std::nan("");
  EXPECT_EQ(contour_lines(xs, ys, z, 2.5).size(), 2u);
  z[0][1] = 1;
  z[0][2] = std::nan("");
  ASSERT_EQ(contour_lines(xs, ys, z, 2.5).size(), 1u);
  EXPECT_EQ(contour_lines(xs, ys, z, 2.5)[0].size(), 3u);
}

TEST(Contour, PeakIsRingedByOneClosedLine) {
  // z = -(x^2 + y^2) on -2 ... 2, the level -1.5: above it the centre and
  // its four neighbours (z = 0, -1). Linear between the points, the line
  // crosses the axes between 1 and 2 (z = -1, -4) at 1 + 0.5 / 3, and the
  // eight sides from a neighbour to a corner (z = -1, -2) half-way: twelve
  // crossings in one closed line, the first again at its end.
  const std::vector<double> g = {-2, -1, 0, 1, 2};
  std::vector<std::vector<double>> z;
  for (double y : g) {
    z.emplace_back();
    for (double x : g) z.back().push_back(-(x * x + y * y));
  }
  const auto lines = contour_lines(g, g, z, -1.5);
  ASSERT_EQ(lines.size(), 1u);
  const ContourLine& ring = lines[0];
  ASSERT_EQ(ring.size(), 13u);
  EXPECT_EQ(ring.front().x, ring.back().x);
  EXPECT_EQ(ring.front().y, ring.back().y);
  int on_axes = 0, on_sides = 0;
  for (std::size_t n = 0; n + 1 < ring.size(); ++n) {
    const double ax = std::abs(ring[n].x), ay = std::abs(ring[n].y);
    if (std::min(ax, ay) < 1e-12) {
      EXPECT_NEAR(std::max(ax, ay), 1 + 0.5 / 3, 1e-12);
      ++on_axes;
    } else {
      EXPECT_NEAR(std::min(ax, ay), 0.5, 1e-12);
      EXPECT_NEAR(std::max(ax, ay), 1, 1e-12);
      ++on_sides;
    }
  }
  EXPECT_EQ(on_axes, 4);
  EXPECT_EQ(on_sides, 8);
}

TEST(Contour, SaddleFollowsTheCellsMean) {
  // Corners (0,0) and (1,1) high, (1,0) and (0,1) at 0, the level 0.5.
  // With the mean above the level the high corners are joined and the
  // lines cut off the low ones; below it, the other way round.
  const std::vector<double> xs = {0, 1}, ys = {0, 1};
  // high = 2, mean 1: the line at corner (1, 0) runs from 0.75 along the
  // bottom side to 0.25 up the right side.
  auto lines = contour_lines(xs, ys, {{2, 0}, {0, 2}}, 0.5);
  ASSERT_EQ(lines.size(), 2u);
  bool found = false;
  for (const ContourLine& l : lines) {
    ASSERT_EQ(l.size(), 2u);
    for (int k = 0; k < 2; ++k)
      if (std::abs(l[k].x - 0.75) < 1e-12 && l[k].y == 0) {
        found = true;
        EXPECT_NEAR(l[1 - k].x, 1, 1e-12);
        EXPECT_NEAR(l[1 - k].y, 0.25, 1e-12);
      }
  }
  EXPECT_TRUE(found);
  // high = 0.6, mean 0.3: the line at corner (0, 0) crosses its two sides
  // (0.6 - 0.5) / 0.6 of the way from it.
  lines = contour_lines(xs, ys, {{0.6, 0}, {0, 0.6}}, 0.5);
  ASSERT_EQ(lines.size(), 2u);
  const double t = 0.1 / 0.6;
  found = false;
  for (const ContourLine& l : lines)
    for (int k = 0; k < 2; ++k)
      if (std::abs(l[k].x) < 1e-12 && std::abs(l[k].y - t) < 1e-12) {
        found = true;
        EXPECT_NEAR(l[1 - k].x, t, 1e-12);
        EXPECT_NEAR(l[1 - k].y, 0, 1e-12);
      }
  EXPECT_TRUE(found);
}

}  // namespace
