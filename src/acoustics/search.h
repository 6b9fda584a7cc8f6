// One-dimensional searches shared by the models: the golden-section search
// for the largest value of a function with one maximum on an interval, and
// the bisection for where a condition changes between two points. Both
// work on the variable they are given; callers pass log frequencies where
// the frequency axis is logarithmic.
#ifndef RODELAK_ACOUSTICS_SEARCH_H
#define RODELAK_ACOUSTICS_SEARCH_H

#include <functional>

struct SearchMaximum {
  double x;
  double value;
};

// The largest of `g` on [lo, hi], for `g` with one maximum there: `steps`
// golden-section steps leave the bracket 0.618^steps of its width (64:
// 1e-13). Of the last two points, the one with the larger value.
SearchMaximum golden_section_max(const std::function<double(double)>& g,
                                 double lo, double hi, int steps = 64);

// Where `holds` stops holding between `inside`, where it holds, and
// `outside`, where it does not: `steps` halvings of the interval (which may
// run either way), then its midpoint. A point where `holds` cannot be
// judged is given as false.
double bisection(const std::function<bool(double)>& holds, double inside,
                 double outside, int steps = 64);

#endif
