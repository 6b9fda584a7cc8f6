// One-dimensional searches shared by the models: the golden-section search
// and Brent's method for the largest value of a function with one maximum
// on an interval, the highest peaks among a grid's rows to start them from,
// and the bisection for where a condition changes between two points. All work
// on the variable they are given; callers pass log frequencies where the
// frequency axis is logarithmic.
#ifndef RODELAK_ACOUSTICS_SEARCH_H
#define RODELAK_ACOUSTICS_SEARCH_H

#include <cstddef>
#include <functional>
#include <vector>

struct SearchMaximum {
  double x;
  double value;
};

// The largest of `g` on [lo, hi], for `g` with one maximum there: `steps`
// golden-section steps leave the bracket 0.618^steps of its width (64:
// 1e-13). Of the last two points, the one with the larger value.
SearchMaximum golden_section_max(const std::function<double(double)>& g,
                                 double lo, double hi, int steps = 64);

// Brent's method (R. P. Brent, "Algorithms for Minimization without
// Derivatives", 1973, ch. 5): parabolic interpolation through the three
// best points where it moves steadily inwards, golden-section steps where
// it does not. For `g` with one maximum on the bracket, it stops once the
// maximum is known to within tol = rel_tol |x| + abs_tol of the best point
// x: the bracket around x is then at most 4 tol wide. No point is taken
// nearer than tol to one already taken, and none at the ends, so rel_tol
// is useful down to about the square root of the machine epsilon (1.5e-8);
// on a flat top, x is only as good as the values tell apart. A value that
// is not finite counts as lower than any other.
struct BrentTolerance {
  double rel = 1e-8;
  double abs = 1e-10;
};

// The largest of `g` on [lo, hi] (either order), the first points taken
// those of the golden section, 0.382 and 0.618 of the way.
SearchMaximum brent_max(const std::function<double(double)>& g, double lo,
                        double hi, BrentTolerance tol = {});

// The largest of each of several functions on one bracket [lo, hi], each
// with one maximum there, searched together: `values(x, out)` gives every
// function's value at x in out[0 .. start_values.size()), so that one
// evaluation serves all. Each function starts at the point `start` of the
// bracket with its value start_values[k] (no lower than at either end:
// the bracket's ends are never evaluated). All first take the golden
// section's two points, 0.382 and 0.618 of the way (the start is not
// evaluated again), each then starting from its best of the three between
// its neighbours. Each takes the points the others take inside its own
// bracket, and the point one takes next is used by every function whose
// next point it is too. Per function, its maximum to the same tolerance as
// brent_max's.
std::vector<SearchMaximum> brent_max_each(
    const std::function<void(double, std::vector<double>&)>& values, double lo,
    double hi, double start, const std::vector<double>& start_values,
    BrentTolerance tol = {});

// Whether `a` is higher than `b` by more than 1e-12 of it: values nearer
// are equal, as the rounding of a flat stretch leaves them.
inline constexpr double kTie = 1e-12;
bool higher_beyond_tie(double a, double b);

struct RowPeak {
  std::size_t row;
  double value;
};

// The rows of a figure on a grid that are peaks of their own (no lower than
// either neighbour), the few highest, found as the rows come in order: a sharp
// peak may rise above the highest row between its neighbours, and a few
// are enough for files whose noise makes a peak of every other row.
class RowPeaks {
 public:
  static constexpr std::size_t kKept = 4;
  // The next row's value.
  void add(double value);
  // The highest peaks so far, highest first, the earlier first among
  // equals (nearer than 1e-12 of them, as rounding leaves a flat stretch):
  // the first is the highest row. Empty for no rows.
  std::vector<RowPeak> highest() const;

 private:
  void keep(RowPeak p);
  std::size_t rows_ = 0;
  double last_ = 0;
  bool rising_ = true;  // the last row no lower than the one before it
  std::vector<RowPeak> kept_;
};

// Where `holds` stops holding between `inside`, where it holds, and
// `outside`, where it does not: `steps` halvings of the interval (which may
// run either way), then its midpoint. A point where `holds` cannot be
// judged is given as false.
double bisection(const std::function<bool(double)>& holds, double inside,
                 double outside, int steps = 64);

#endif
