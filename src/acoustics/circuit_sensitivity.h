// The drivers' outputs and the amplifier's load with their derivatives with
// respect to parts' values, by the adjoint method. With the system A x = b
// of acoustics/circuit.h factorised once at a frequency, a part p between
// nodes a and b of admittance y_p changes A by y'_p (e_a - e_b)(e_a - e_b)'
// for a change of its value, so
//   dx/dp = -A^-1 (dA/dp) x
// and for a quantity c'x (a driver's terminal voltage, c = e_a - e_b of its
// nodes; the source's current, c = its unknown) one transposed solve
// w = A'^-1 c gives it for every part at once:
//   d(c'x)/dp = -y'_p (w_a - w_b)(v_a - v_b)
// with y' = -1/R^2 for a resistor, j / (w L^2) for a coil (y = 1/(j w L))
// and j w for a capacitor (w = 2 pi f). A driver's output is g (v_a - v_b)
// with g = H e^(-j w z / c) / vref, the load -V / i, so
//   d out / dp = g d(v_a - v_b)/dp,  d load / dp = (V / i^2) di/dp.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_SENSITIVITY_H
#define RODELAK_ACOUSTICS_CIRCUIT_SENSITIVITY_H

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "acoustics/circuit.h"

// The drivers' outputs and the loads over f_hz with their derivatives with
// respect to the values (SI) of the parts `parts` (indices into c.parts)
// and to the sources' gains, by the adjoint method: one factorisation and
// one transposed solve per driver output (and one per source's load) at
// each frequency.
struct CircuitSensitivities {
  using Values = std::vector<std::complex<double>>;
  std::vector<Values> output;                 // [driver][frequency]
  std::vector<std::vector<Values>> d_output;  // [driver][frequency][k]:
                                              // d output / d value of parts[k]
  std::vector<std::vector<Values>> d_output_gain;  // [driver][frequency][t]:
                                                   // d output / d g_t
  Values load_ohm;                 // [frequency]: the first source's
  std::vector<Values> d_load_ohm;  // [frequency][k]: the first source's
  std::vector<Values> loads;       // [source][frequency]
  std::vector<std::vector<Values>> d_loads;       // [source][frequency][k]
  std::vector<std::vector<Values>> d_loads_gain;  // [source][frequency][t]
  std::optional<double> singular_hz;  // set (and the rest empty) when singular
};

// Each driver's and source's vectors sampled on exactly f_hz, as for
// solve_circuit; the outputs and the loads equal solve_circuit's. Throws
// std::out_of_range for an index in `parts` that is not a part's.
CircuitSensitivities circuit_sensitivities(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<std::size_t>& parts);

// The same with a factorisation and a number of threads chosen, as for
// solve_circuit.
CircuitSensitivities circuit_sensitivities(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<std::size_t>& parts, const CircuitSolveOptions& options);

#endif
