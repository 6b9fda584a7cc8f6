// A crossover of any shape: resistors, coils, capacitors and drivers
// between nodes, fed by one or more voltage sources (amplifiers, each
// behind its own chain of filters), solved exactly by modified nodal
// analysis (Ho, Ruehli and Brennan, "The modified nodal approach to network
// analysis", IEEE Trans. Circuits Syst. 22, 1975) at each frequency. At
// s = j 2 pi f the admittances are
//   resistor 1/R, coil 1/(s L), capacitor s C, driver 1/Z(f)
// (SI units: ohm, henry, farad). With the node voltages v (ground 0) and
// each source's current i_s as unknowns:
//   [ G  B ] [v]   [0]      G: the admittances, stamped between nodes
//   [ B' 0 ] [i] = [E]      B: column s +1 at source s's n+, -1 at its n-
// where E_s = V_s g_s(f): source s's full-scale voltage V_s (RMS, with its
// phase) times the response g_s of the chain in front of it (1 without
// one). The networks of several sources may share ground only or be joined.
// Solved by LU decomposition with partial pivoting (Eigen): dense for small
// systems, sparse for large ones (see CircuitSystem). A driver's output
// is its terminal voltage v(n+) - v(n-) relative to its measurement's
// voltage, times its response and the delay of its acoustic centre z
// behind the reference plane (c = 343.2 m/s):
//   out = (v / vref) H(f) e^(-j 2 pi f z / c)
// H = 10^(dB/20) e^(j phase) from an FRD, 1 without one. The sum is the
// complex sum of the outputs. Source s's load is its own voltage over the
// current it delivers, E_s / (-i_s), with the other sources driving as they
// do (where networks are joined, the others' currents count in i_s). Where
// E_s is exactly 0 (a chain's zero) that ratio is undefined, and the load
// is the source's driving-point impedance instead: the same ratio with the
// other sources set to 0, which is the limit the ratio tends to as E_s
// alone tends to 0 in a network of its own.
//
// What is found from the solution (the drivers' order, crossings, stresses,
// the lowest load) is in acoustics/circuit_analysis.h.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_H
#define RODELAK_ACOUSTICS_CIRCUIT_H

#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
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

// A voltage source: an amplifier between n+ and n-.
struct CircuitSource {
  int plus = 1, minus = 0;
  std::complex<double> v = 1;  // its full-scale value, RMS volts with phase
  // Per frequency of the grid solved on: the response of the chain in
  // front of it; empty for none (1).
  std::vector<std::complex<double>> gain;
};

struct Circuit {
  int node_count = 1;  // nodes, ground included: indices 0 .. node_count - 1
  std::vector<CircuitPart> parts;
  std::vector<CircuitDriver> drivers;
  std::vector<CircuitSource> sources{CircuitSource{}};  // at least one
};

// What a row of a grid keeps: the drivers' voltages and outputs, their sum
// and the loads.
struct CircuitRow {
  std::vector<std::complex<double>> terminal_v;  // per driver
  std::vector<std::complex<double>> output;      // per driver
  std::complex<double> sum;
  std::complex<double> load_ohm;            // the first source's: loads[0]
  std::vector<std::complex<double>> loads;  // per source, as above
};

// A solved point: its row and every node's voltage.
struct CircuitPoint : CircuitRow {
  std::vector<std::complex<double>> node_v;  // per node, [0] = 0
};

// The sources' gains at one frequency, for solving between the grid's
// rows: one per source, or empty for 1 each.
using SourceGains = std::vector<std::complex<double>>;

// The sources' gains at row i of the grid solved on, into `gains`; empty
// (1 each, exactly) when no source has a chain.
void source_gains_at_row(const Circuit& c, std::size_t i, SourceGains& gains);

// A driver's output for its terminal voltage `v` at `f_hz`, with its
// response H there.
std::complex<double> driver_output(const CircuitDriver& k, double f_hz,
                                   std::complex<double> v,
                                   std::complex<double> response);

// How the system is factorised. kAuto: dense up to kDenseUnknowns unknowns,
// sparse above; the others force one, to compare them.
enum class CircuitFactorization { kAuto, kDense, kSparse };

// The size up to which the dense LU is used. bench/circuit_solve.cpp times
// one assembly, factorisation and solve of a chain of parts over 20 Hz to
// 20 kHz (Release, x86-64, a machine shared with other builds: the
// median of three runs), dense against sparse, in us, and the same with the
// system built for each solve, as solve_circuit_at does:
//   unknowns   3     6     9     12    16    20    30    50    101
//   dense      0.31  0.86  1.8   3.0   5.1   8.8   21    71    458
//   sparse     1.3   2.5   2.6   3.2   4.1   5.0   6.9   12    21
//   built, d   0.55  1.2   2.2   3.5   6.0   9.3   22    74    2200
//   built, s   2.6   3.8   5.7   6.5   8.3   11    14    124   928
// (from 50 unknowns up, building the system anew costs more than solving
// it).
// The two meet between 12 and 16 unknowns on the grid, at about 20 for a
// single solve; one size for both keeps a circuit's rows and the points
// refined between them alike in their rounding.
inline constexpr int kDenseUnknowns = 16;

// One circuit's modified-nodal system, its pattern built once and its
// storage reused from one frequency to the next. The parts', drivers' and
// source's values are read at each factorisation, so they may change
// between calls; the nodes and the parts' list must not. Not to be shared
// between threads: one per thread.
//
// The unknowns' layout, for solve() and solve_transposed(): [k] for node k
// (k = 1 .. node_count - 1; [0], ground, is 0) and [node_count + s] the
// current into source s's n+ from the circuit.
class CircuitSystem {
 public:
  explicit CircuitSystem(
      const Circuit& c, CircuitFactorization how = CircuitFactorization::kAuto);
  ~CircuitSystem();
  CircuitSystem(CircuitSystem&&) noexcept;
  CircuitSystem& operator=(CircuitSystem&&) noexcept;

  // The system at `f_hz` with the drivers' impedances, assembled and
  // factorised: false when singular there, by a pivot of at most
  // kSingularPivot * unknowns times the system's largest entry (the rank
  // test of a full-pivoting LU, which the circuit's checks were made with).
  bool factorize(double f_hz, const std::vector<DriverAt>& drivers);
  // After a factorize() that succeeded: the solution for the sources'
  // voltages V_s g_s (`gains` one per source, empty for 1 each), in the
  // layout above; false (and x unchanged) when it is not finite.
  bool solve(std::vector<std::complex<double>>& x,
             const SourceGains& gains = {});
  // After a factorize() that succeeded: `b` replaced by the w of A' w = b
  // (A transposed), in the same layout ([0] ignored; 0 on return).
  void solve_transposed(std::vector<std::complex<double>>& b);
  // The circuit's point at `f_hz`; nullopt when singular there.
  std::optional<CircuitPoint> point_at(double f_hz,
                                       const std::vector<DriverAt>& drivers,
                                       const SourceGains& gains = {});
  // After a factorize() that succeeded: the solution for 1 V from source s
  // alone, the others 0; false (and x unchanged) when it is not finite.
  bool solve_source(std::size_t s, std::vector<std::complex<double>>& x);
  // After a solve(): source s's load (see above) from that solution `x`
  // and the gains it was solved for.
  std::complex<double> load_of(std::size_t s,
                               const std::vector<std::complex<double>>& x,
                               const SourceGains& gains = {});
  bool sparse() const;
  // About how long a factorize() and solve() take, to share a grid among
  // threads where that pays.
  double seconds_per_solve() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline constexpr double kSingularPivot = 2.220446049250313e-16;  // epsilon

// The circuit at `f_hz` (> 0) with the drivers' values `drivers` (one per
// driver) and the sources' gains there. nullopt when the system is
// singular at that frequency. The caller may change parts' values between
// calls: nothing is cached.
std::optional<CircuitPoint> solve_circuit_at(
    const Circuit& c, double f_hz, const std::vector<DriverAt>& drivers,
    const SourceGains& gains = {});

// A grid's rows keep no node's voltage: each part's stress (its power,
// current or voltage: acoustics/circuit_analysis.h) is followed as the
// rows are solved, in order, for its highest row peaks alone.
struct CircuitSolution {
  std::vector<CircuitRow> rows;        // per frequency; empty when singular
  std::vector<RowPeaks> stress_peaks;  // per part
  std::optional<double> singular_hz;   // the first frequency that is
};

struct CircuitSolveOptions {
  CircuitFactorization factorization = CircuitFactorization::kAuto;
  // 0: as many as the machine has cores and the grid pays for; else at
  // most this many (1: on the calling thread alone).
  unsigned threads = 0;
};

// The circuit over `f_hz`, each driver's and source's vectors sampled on
// exactly those frequencies. The rows are the same, bit for bit, on any number
// of threads.
CircuitSolution solve_circuit(const Circuit& c, const std::vector<double>& f_hz,
                              const CircuitSolveOptions& options = {});

// The circuit at any frequency within the grid's range, nullopt where
// singular; for refining between rows.
using CircuitModel = std::function<std::optional<CircuitPoint>(double)>;

// What is found from a solution, for the units that include this header
// alone.
#include "acoustics/circuit_analysis.h"

#endif
