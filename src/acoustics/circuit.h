// A passive crossover of any shape: resistors, coils, capacitors and
// drivers between nodes, fed by one voltage source, solved exactly by
// modified nodal analysis (Ho, Ruehli and Brennan, "The modified nodal
// approach to network analysis", IEEE Trans. Circuits Syst. 22, 1975) at
// each frequency. At s = j 2 pi f the admittances are
//   resistor 1/R, coil 1/(s L), capacitor s C, driver 1/Z(f)
// (SI units: ohm, henry, farad). With the node voltages v (ground 0) and
// the source's current i as unknowns:
//   [ G  B ] [v]   [0]      G: the admittances, stamped between nodes
//   [ B' 0 ] [i] = [V]      B: +1 at the source's n+, -1 at its n-
// solved by LU decomposition with full pivoting (Eigen). A driver's output
// is its terminal voltage v(n+) - v(n-) relative to its measurement's
// voltage, times its response and the delay of its acoustic centre z
// behind the reference plane (c = 343.2 m/s):
//   out = (v / vref) H(f) e^(-j 2 pi f z / c)
// H = 10^(dB/20) e^(j phase) from an FRD, 1 without one. The sum is the
// complex sum of the outputs; the amplifier's load is V over the current
// it delivers.
//
// What is found from the solution (the drivers' order, crossings, stresses,
// the lowest load) is in acoustics/circuit_analysis.h.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_H
#define RODELAK_ACOUSTICS_CIRCUIT_H

#include <complex>
#include <functional>
#include <optional>
#include <vector>

#include "acoustics/part_kinds.h"
#include "acoustics/search.h"

struct CircuitPart {
  PartKind kind;
  int a, b;      // node indices, 0 ground
  double value;  // ohm, henry or farad, > 0
};

struct CircuitDriver {
  int a, b;  // n+ and n-: current into a moves the cone outward
  // Per frequency of the grid solved on: the impedance (ohm, non-zero) and
  // the measured response H; `response` empty for none (H = 1).
  std::vector<std::complex<double>> impedance_ohm;
  std::vector<std::complex<double>> response;
  double vref_v = 2.83;  // the voltage the response was measured at
  double z_m = 0;        // acoustic centre behind the reference plane
};

// A driver's values at one frequency, for solving between the grid's rows.
struct DriverAt {
  std::complex<double> impedance_ohm;
  std::complex<double> response = 1;
};

struct Circuit {
  int node_count = 1;  // nodes, ground included: indices 0 .. node_count - 1
  std::vector<CircuitPart> parts;
  std::vector<CircuitDriver> drivers;
  int source_plus = 1, source_minus = 0;
  std::complex<double> source_v = 1;  // RMS volts, with its phase
};

// What a row of a grid keeps: the drivers' voltages and outputs, their sum
// and the load.
struct CircuitRow {
  std::vector<std::complex<double>> terminal_v;  // per driver
  std::vector<std::complex<double>> output;      // per driver
  std::complex<double> sum;
  std::complex<double> load_ohm;  // the source's voltage over its current
};

// A solved point: its row and every node's voltage.
struct CircuitPoint : CircuitRow {
  std::vector<std::complex<double>> node_v;  // per node, [0] = 0
};

// The circuit at `f_hz` (> 0) with the drivers' values `drivers` (one per
// driver). nullopt when the system is singular at that frequency. The
// caller may change parts' values between calls: nothing is cached.
std::optional<CircuitPoint> solve_circuit_at(
    const Circuit& c, double f_hz, const std::vector<DriverAt>& drivers);

// A grid's rows keep no node's voltage: each part's stress (its power,
// current or voltage: acoustics/circuit_analysis.h) is followed as the
// rows are solved, in order, for its highest row peaks alone.
struct CircuitSolution {
  std::vector<CircuitRow> rows;        // per frequency; empty when singular
  std::vector<RowPeaks> stress_peaks;  // per part
  std::optional<double> singular_hz;   // the first frequency that is
};

// The circuit over `f_hz`, each driver's vectors sampled on exactly those
// frequencies.
CircuitSolution solve_circuit(const Circuit& c,
                              const std::vector<double>& f_hz);

// The circuit at any frequency within the grid's range, nullopt where
// singular; for refining between rows.
using CircuitModel = std::function<std::optional<CircuitPoint>(double)>;

// What is found from a solution, for the units that include this header
// alone.
#include "acoustics/circuit_analysis.h"

#endif
