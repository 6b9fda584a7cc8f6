#include "acoustics/search.h"

#include <cmath>

SearchMaximum golden_section_max(const std::function<double(double)>& g,
                                 double lo, double hi, int steps) {
  // The golden ratio's conjugate: each step keeps this share of the bracket.
  const double r = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - r * (hi - lo), x2 = lo + r * (hi - lo);
  double g1 = g(x1), g2 = g(x2);
  for (int i = 0; i < steps; ++i) {
    if (g1 < g2) {
      lo = x1;
      x1 = x2, g1 = g2;
      x2 = lo + r * (hi - lo);
      g2 = g(x2);
    } else {
      hi = x2;
      x2 = x1, g2 = g1;
      x1 = hi - r * (hi - lo);
      g1 = g(x1);
    }
  }
  return g1 < g2 ? SearchMaximum{x2, g2} : SearchMaximum{x1, g1};
}

double bisection(const std::function<bool(double)>& holds, double inside,
                 double outside, int steps) {
  for (int i = 0; i < steps; ++i) {
    const double mid = (inside + outside) / 2;
    (holds(mid) ? inside : outside) = mid;
  }
  return (inside + outside) / 2;
}
