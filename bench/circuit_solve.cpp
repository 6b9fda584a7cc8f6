// Times the circuit's solve: one factorisation and solve of a chain of N
// nodes, dense against sparse, for choosing where the sparse LU takes over;
// then the whole grid of the capped chain on one thread and on all.
//
//   rodelak_circuit_bench [ROWS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "acoustics/circuit.h"

namespace {

// A chain of `nodes` nodes: series parts from node to node, shunt parts to
// ground, the kinds turning round, a driver of 6 ohm at the end.
Circuit chain(int nodes, std::size_t rows) {
  Circuit c;
  c.node_count = nodes + 1;
  const PartKind kinds[] = {PartKind::kResistor, PartKind::kInductor,
                            PartKind::kCapacitor};
  const double series[] = {2.2, 0.47e-3, 15e-6}, shunt[] = {22, 4.7e-3, 2.2e-6};
  for (int k = 1; k <= nodes; ++k) {
    if (k < nodes) c.parts.push_back({kinds[k % 3], k, k + 1, series[k % 3]});
    c.parts.push_back({kinds[(k + 2) % 3], k, 0, shunt[(k + 2) % 3]});
  }
  c.drivers = {{nodes, 0, {}, {}, 2.83, 0}};
  c.drivers[0].impedance_ohm.assign(rows, 6.0);
  return c;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
      .count();
}

// The median over 7 runs of the time of one factorize() and solve(), over
// 20 Hz to 20 kHz.
double seconds_per_solve(const Circuit& c, CircuitFactorization how) {
  CircuitSystem s(c, how);
  std::vector<DriverAt> at = {{6.0, 1.0}};
  std::vector<std::complex<double>> x;
  const int n = std::max(50, 200000 / (c.node_count * c.node_count));
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      const double f = 20 * std::pow(1000.0, static_cast<double>(i) / n);
      if (!s.factorize(f, at) || !s.solve(x)) std::abort();
    }
    runs.push_back(seconds_since(t) / n);
  }
  std::sort(runs.begin(), runs.end());
  return runs[3];
}

// The same with the system built for each solve, as solve_circuit_at does.
double seconds_per_single_solve(const Circuit& c, CircuitFactorization how) {
  std::vector<DriverAt> at = {{6.0, 1.0}};
  std::vector<std::complex<double>> x;
  const int n = std::max(50, 100000 / (c.node_count * c.node_count));
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      CircuitSystem s(c, how);
      const double f = 20 * std::pow(1000.0, static_cast<double>(i) / n);
      if (!s.factorize(f, at) || !s.solve(x)) std::abort();
    }
    runs.push_back(seconds_since(t) / n);
  }
  std::sort(runs.begin(), runs.end());
  return runs[3];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  std::printf(
      "unknowns  dense us  sparse us  built each time: dense  sparse\n");
  for (int nodes : {2, 3, 5, 8, 11, 15, 19, 24, 29, 34, 39, 49, 69, 100}) {
    const Circuit c = chain(nodes, 1);
    std::printf(
        "%8d  %8.2f  %9.2f  %21.2f  %6.2f\n", c.node_count,
        1e6 * seconds_per_solve(c, CircuitFactorization::kDense),
        1e6 * seconds_per_solve(c, CircuitFactorization::kSparse),
        1e6 * seconds_per_single_solve(c, CircuitFactorization::kDense),
        1e6 * seconds_per_single_solve(c, CircuitFactorization::kSparse));
  }
  std::vector<double> f;
  for (std::size_t i = 0; i < rows; ++i)
    f.push_back(20 + 19980.0 * static_cast<double>(i) / (rows - 1));
  for (int nodes : {3, 10, 30, 100}) {
    const Circuit c = chain(nodes, rows);
    for (unsigned threads : {1u, 0u}) {
      auto t = std::chrono::steady_clock::now();
      CircuitSolution s = solve_circuit(c, f, {{}, threads});
      if (s.rows.size() != rows) std::abort();
      std::printf("%3d nodes, %zu rows, %s: %.3f ms\n", nodes, rows,
                  threads == 1 ? "one thread" : "all threads",
                  1e3 * seconds_since(t));
    }
  }
}
