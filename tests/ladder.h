// A crossover ladder's transfer function, found independently of the
// program by chaining the parts' ABCD matrices.
#ifndef RODELAK_TESTS_LADDER_H
#define RODELAK_TESTS_LADDER_H

#include <complex>
#include <vector>

#include "acoustics/alignments.h"

using Complex = std::complex<double>;
inline constexpr double kPi = 3.14159265358979323846;

// The ladder's ABCD matrix at `f`.
struct Abcd {
  Complex a, b, c, d;
};

inline Abcd abcd_matrix(const std::vector<Part>& parts, double f) {
  const Complex s(0, 2 * kPi * f);
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const Part& p : parts) {
    Complex z =
        p.kind == Part::kCoil ? s * p.value / 1e3 : 1.0 / (s * p.value / 1e6);
    Complex new_a, new_b, new_c, new_d;
    if (p.position == Part::kSeries) {  // times [[1, z], [0, 1]]
      new_a = a;
      new_b = a * z + b;
      new_c = c;
      new_d = c * z + d;
    } else {  // times [[1, 0], [1/z, 1]]
      new_a = a + b / z;
      new_b = b;
      new_c = c + d / z;
      new_d = d;
    }
    a = new_a, b = new_b, c = new_c, d = new_d;
  }
  return {a, b, c, d};
}

// The voltage across `r` for one volt at the ladder's input.
inline Complex abcd_response(const std::vector<Part>& parts, double r,
                             double f) {
  Abcd m = abcd_matrix(parts, f);
  return r / (m.a * r + m.b);
}

// The voltage across the load `z` for one volt at the ladder's input, and
// the impedance the ladder presents at its input.
struct AbcdSection {
  Complex voltage, input_impedance;
};

inline AbcdSection abcd_section(const std::vector<Part>& parts, Complex z,
                                double f) {
  Abcd m = abcd_matrix(parts, f);
  return {z / (m.a * z + m.b), (m.a * z + m.b) / (m.c * z + m.d)};
}

#endif
