// Contour lines of values on a rectangular grid, by marching squares: in
// each cell between four grid points the line crosses the cell's sides
// where the level lies between their ends, at the point found by linear
// interpolation along the side; a cell whose opposite corners agree (a
// saddle) is resolved by the mean of its four corners, the corners on the
// mean's side joined.
#ifndef RODELAK_FORMATS_CONTOUR_H
#define RODELAK_FORMATS_CONTOUR_H

#include <vector>

struct ContourPoint {
  double x, y;
};
// A line through the cells, point after point; closed when its first and
// last points are the same crossing.
using ContourLine = std::vector<ContourPoint>;

// The lines where `z` crosses `level`, each cell's pieces joined end to end:
// z[r][c] is the value at (xs[c], ys[r]); a value counts as above the level
// when it is greater, so that a field that only touches the level (a
// maximum equal to it) has no line. Rows are used while ys and z have them
// and they hold xs.size() values. A cell with a value that is not finite at
// a corner has no line.
std::vector<ContourLine> contour_lines(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<std::vector<double>>& z, double level);

#endif
