// A crossover ladder's transfer function, found independently of the
// program by chaining the parts' ABCD matrices.
#ifndef RODELAK_TESTS_LADDER_H
#define RODELAK_TESTS_LADDER_H

#include <complex>
#include <vector>

#include "alignments.h"

using Complex = std::complex<double>;
inline constexpr double kPi = 3.14159265358979323846;

// The voltage across `r` for one volt at the ladder's input.
inline Complex abcd_response(const std::vector<Part>& parts, double r,
                             double f) {
  const Complex s(0, 2 * kPi * f);
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const Part& p : parts) {
    Complex z =
        p.kind == Part::kCoil ? s * p.value / 1e3 : 1.0 / (s * p.value / 1e6);
    Complex na, nb, nc, nd;
    if (p.position == Part::kSeries) {  // times [[1, z], [0, 1]]
      na = a;
      nb = a * z + b;
      nc = c;
      nd = c * z + d;
    } else {  // times [[1, 0], [1/z, 1]]
      na = a + b / z;
      nb = b;
      nc = c + d / z;
      nd = d;
    }
    a = na, b = nb, c = nc, d = nd;
  }
  return r / (a * r + b);
}

#endif
