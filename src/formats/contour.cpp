#include "formats/contour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace {

// A side of the grid: the one from point (r, c) to (r, c + 1) or, for
// `up`, to (r + 1, c). Neighbouring cells share it, and its crossing is
// computed once, from its first point, so that their lines meet exactly.
std::size_t side_id(std::size_t columns, std::size_t r, std::size_t c,
                    bool up) {
  return (r * columns + c) * 2 + (up ? 1 : 0);
}

}  // namespace

std::vector<ContourLine> contour_lines(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<std::vector<double>>& z, double level) {
  const std::size_t columns = xs.size();
  std::size_t rows = std::min(ys.size(), z.size());
  for (std::size_t r = 0; r < rows; ++r)
    if (z[r].size() < columns) rows = r;
  std::vector<std::array<std::size_t, 2>> segments;  // the sides they join
  for (std::size_t r = 0; r + 1 < rows; ++r)
    for (std::size_t c = 0; c + 1 < columns; ++c) {
      // The corners around the cell, and side e from corner e to e + 1.
      const double value[4] = {z[r][c], z[r][c + 1], z[r + 1][c + 1],
                               z[r + 1][c]};
      // A cell with a corner not finite (no value there) has no line.
      if (!(std::isfinite(value[0]) && std::isfinite(value[1]) &&
            std::isfinite(value[2]) && std::isfinite(value[3])))
        continue;
      const std::size_t side[4] = {
          side_id(columns, r, c, false), side_id(columns, r, c + 1, true),
          side_id(columns, r + 1, c, false), side_id(columns, r, c, true)};
      bool above[4];
      int count = 0;
      for (int n = 0; n < 4; ++n) count += (above[n] = value[n] > level);
      if (count == 0 || count == 4) continue;
      int crossed[4], m = 0;
      for (int e = 0; e < 4; ++e)
        if (above[e] != above[(e + 1) % 4]) crossed[m++] = e;
      if (m == 2) {
        segments.push_back({side[crossed[0]], side[crossed[1]]});
        continue;
      }
      // A saddle: corners 0 and 2 agree, and 1 and 3. Where the mean sides
      // with corners 0 and 2 they are joined and the lines cut off corners
      // 1 and 3 (each between its two sides); otherwise the other way.
      const double mean = (value[0] + value[1] + value[2] + value[3]) / 4;
      if ((mean > level) == above[0]) {
        segments.push_back({side[0], side[1]});
        segments.push_back({side[2], side[3]});
      } else {
        segments.push_back({side[3], side[0]});
        segments.push_back({side[1], side[2]});
      }
    }

  // Each side has at most one segment on either cell beside it.
  const std::size_t none = segments.size();
  std::vector<std::array<std::size_t, 2>> at(2 * rows * columns, {none, none});
  for (std::size_t s = 0; s < segments.size(); ++s)
    for (std::size_t side : segments[s])
      at[side][at[side][0] == none ? 0 : 1] = s;
  auto point_on = [&](std::size_t side) {
    const std::size_t cell = side / 2, r = cell / columns, c = cell % columns;
    const bool up = side % 2 == 1;
    const std::size_t r2 = up ? r + 1 : r, c2 = up ? c : c + 1;
    const double t = (level - z[r][c]) / (z[r2][c2] - z[r][c]);
    return ContourPoint{xs[c] + t * (xs[c2] - xs[c]),
                        ys[r] + t * (ys[r2] - ys[r])};
  };

  // The segments joined into lines, from each one not yet used both ways.
  std::vector<bool> used(segments.size(), false);
  std::vector<ContourLine> lines;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (used[s]) continue;
    used[s] = true;
    std::deque<std::size_t> sides(segments[s].begin(), segments[s].end());
    for (bool forwards : {true, false})
      for (;;) {
        const std::size_t end = forwards ? sides.back() : sides.front();
        const std::size_t next =
            at[end][0] != none && !used[at[end][0]] ? at[end][0] : at[end][1];
        if (next == none || used[next]) break;
        used[next] = true;
        const std::size_t far =
            segments[next][0] == end ? segments[next][1] : segments[next][0];
        if (forwards)
          sides.push_back(far);
        else
          sides.push_front(far);
      }
    ContourLine line;
    for (std::size_t side : sides) line.push_back(point_on(side));
    lines.push_back(std::move(line));
  }
  return lines;
}
