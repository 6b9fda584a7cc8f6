// Contour lines of values on a rectangular grid, by marching squares: in
// each cell between four grid points the line crosses the cell's sides
// where the level lies between their ends, at the point found by linear
// interpolation along the side; a cell whose opposite corners agree (a
// saddle) is resolved by the mean of its four corners, the corners on the
// mean's side joined.
#ifndef RODELAK_FORMATS_CONTOUR_H
#define RODELAK_FORMATS_CONTOUR_H

#include <vector>

struct ContourSegment {
  double x1, y1, x2, y2;
};

// The segments where `z` crosses `level`: z[r][c] is the value at
// (xs[c], ys[r]); a value counts as above the level when it is greater, so
// that a field that only touches the level (a maximum equal to it) has no
// line. Every row of z has xs.size() values and there are ys.size() rows
// (fewer gives no segments there). A cell with a value that is not finite
// at a corner has no segment.
std::vector<ContourSegment> contour_segments(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<std::vector<double>>& z, double level);

#endif
