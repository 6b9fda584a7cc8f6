// The drivers' outputs and the load of a circuit with their derivatives by
// the values of chosen parts, at each frequency of a grid.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_SENSITIVITY_H
#define RODELAK_ACOUSTICS_CIRCUIT_SENSITIVITY_H

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "acoustics/circuit.h"

struct CircuitSensitivities {
  std::vector<std::vector<std::complex<double>>> output;  // [driver][frequency]
  // [driver][frequency][k]: d output / d value (SI) of parts[k]
  std::vector<std::vector<std::vector<std::complex<double>>>> d_output;
  std::vector<std::complex<double>> load_ohm;                 // [frequency]
  std::vector<std::vector<std::complex<double>>> d_load_ohm;  // [frequency][k]
  std::optional<double> singular_hz;  // set (and the rest empty) when singular
};

CircuitSensitivities circuit_sensitivities(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<std::size_t>& parts);

#endif
