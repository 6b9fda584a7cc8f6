#include "formats/contour.h"

#include <cmath>

std::vector<ContourSegment> contour_segments(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<std::vector<double>>& z, double level) {
  std::vector<ContourSegment> out;
  for (std::size_t r = 0; r + 1 < ys.size() && r + 1 < z.size(); ++r)
    for (std::size_t c = 0;
         c + 1 < xs.size() && c + 1 < z[r].size() && c + 1 < z[r + 1].size();
         ++c) {
      // The corners around the cell, and side e from corner e to e + 1.
      const double value[4] = {z[r][c], z[r][c + 1], z[r + 1][c + 1],
                               z[r + 1][c]};
      const double x[4] = {xs[c], xs[c + 1], xs[c + 1], xs[c]};
      const double y[4] = {ys[r], ys[r], ys[r + 1], ys[r + 1]};
      // A cell with a corner not finite (no value there) has no line.
      if (!(std::isfinite(value[0]) && std::isfinite(value[1]) &&
            std::isfinite(value[2]) && std::isfinite(value[3])))
        continue;
      bool above[4];
      int count = 0;
      for (int n = 0; n < 4; ++n) count += (above[n] = value[n] > level);
      if (count == 0 || count == 4) continue;
      double px[4] = {}, py[4] = {};
      int crossed[4], m = 0;
      for (int e = 0; e < 4; ++e) {
        const int p = e, q = (e + 1) % 4;
        if (above[p] == above[q]) continue;
        const double t = (level - value[p]) / (value[q] - value[p]);
        px[e] = x[p] + t * (x[q] - x[p]);
        py[e] = y[p] + t * (y[q] - y[p]);
        crossed[m++] = e;
      }
      auto segment = [&](int e, int f) {
        out.push_back({px[e], py[e], px[f], py[f]});
      };
      if (m == 2) {
        segment(crossed[0], crossed[1]);
        continue;
      }
      // A saddle: corners 0 and 2 agree, and 1 and 3. Where the mean sides
      // with corners 0 and 2 they are joined and the lines cut off corners
      // 1 and 3 (each between its two sides); otherwise the other way.
      const double mean = (value[0] + value[1] + value[2] + value[3]) / 4;
      if ((mean > level) == above[0]) {
        segment(0, 1);
        segment(2, 3);
      } else {
        segment(3, 0);
        segment(1, 2);
      }
    }
  return out;
}
