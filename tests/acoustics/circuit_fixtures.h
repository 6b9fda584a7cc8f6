// Circuits of the nodal analysis's tests: drivers sampled from functions,
// and a ladder of any length.
#ifndef RODELAK_TESTS_ACOUSTICS_CIRCUIT_FIXTURES_H
#define RODELAK_TESTS_ACOUSTICS_CIRCUIT_FIXTURES_H

#include <cmath>
#include <functional>
#include <vector>

#include "acoustics/circuit.h"
#include "ladder.h"

namespace {

// Every driver's impedance and response sampled on `f`, from functions.
inline void sample(
    Circuit& c, const std::vector<double>& f,
    const std::vector<std::function<DriverAt(double)>>& drivers) {
  for (std::size_t d = 0; d < drivers.size(); ++d) {
    c.drivers[d].impedance_ohm.clear();
    c.drivers[d].response.clear();
    for (double hz : f) {
      c.drivers[d].impedance_ohm.push_back(drivers[d](hz).impedance_ohm);
      c.drivers[d].response.push_back(drivers[d](hz).response);
    }
  }
}

// Two parallel L C tanks in series across the source and an 8 ohm driver
// across both, tuned exactly to 1000 Hz in double arithmetic: the node
// between them has no admittance there. Sampled on 500, 1000, 1500 Hz.
inline Circuit tuned_tanks() {
  const double l = 1e-3, cap = 2.5330295910584447e-05;
  Circuit c;
  c.node_count = 3;
  c.parts = {{PartKind::kInductor, 1, 2, l},
             {PartKind::kCapacitor, 1, 2, cap},
             {PartKind::kInductor, 2, 0, l},
             {PartKind::kCapacitor, 2, 0, cap}};
  c.drivers = {{1, 0, {}, {}, 2.83, 0}};
  sample(c, {500, 1000, 1500}, {[](double) { return DriverAt{8, 1.0}; }});
  return c;
}

// A voice coil Re + j w Le with a response that turns with frequency.
inline DriverAt voice_coil(double f) {
  return DriverAt{Complex(6.2, 2 * kPi * f * 0.5e-3),
                  std::polar(1 + f / 2e4, -f / 5e3)};
}

// `nodes` nodes (2 or more, ground besides) in a chain: node k to k + 1 a
// series part and node k to ground a shunt part, their kinds and values
// turning round, with one driver at the chain's end and one halfway along,
// sampled on `f`.
inline Circuit chain_circuit(int nodes, const std::vector<double>& f) {
  Circuit c;
  c.node_count = nodes + 1;
  const PartKind kinds[] = {PartKind::kResistor, PartKind::kInductor,
                            PartKind::kCapacitor};
  const double series_values[] = {2.2, 0.47e-3, 15e-6};
  const double shunt_values[] = {22, 4.7e-3, 2.2e-6};
  for (int k = 1; k <= nodes; ++k) {
    const int series = k % 3, shunt = (k + 2) % 3;
    if (k < nodes)
      c.parts.push_back(
          {kinds[series], k, k + 1, series_values[series] * (1 + 0.01 * k)});
    c.parts.push_back(
        {kinds[shunt], k, 0, shunt_values[shunt] / (1 + 0.02 * k)});
  }
  c.drivers = {{nodes, 0, {}, {}, 2.83, 0.02},
               {nodes / 2 + 1, 0, {}, {}, 2, 0}};
  c.sources[0].v = std::polar(2.83, 0.3);
  sample(c, f, {voice_coil, voice_coil});
  return c;
}

// Two amplifiers, each into its own network: 2 V at 30 degrees on node 1,
// R 4.7 1-2, L 1 mH 2-3 and a voice coil 6.2 ohm + 0.5 mH at 3; 1.5 V at
// -45 degrees on node 4, C 10 uF 4-5, R 20 5-0 and a voice coil 3.6 ohm +
// 0.1 mH at 5. `joined`: R 10 between 3 and 5 besides. Each source behind
// gains that change from row to row, on 100, 1000 and 5000 Hz.
inline const std::vector<double> kTwoAmplifierGrid = {100, 1000, 5000};
inline Circuit two_amplifiers(bool joined) {
  Circuit c;
  c.node_count = 6;
  c.parts = {{PartKind::kResistor, 1, 2, 4.7},
             {PartKind::kInductor, 2, 3, 1e-3},
             {PartKind::kCapacitor, 4, 5, 10e-6},
             {PartKind::kResistor, 5, 0, 20}};
  if (joined) c.parts.push_back({PartKind::kResistor, 3, 5, 10});
  c.drivers = {{3, 0, {}, {}, 2.83, 0}, {5, 0, {}, {}, 2.83, 0}};
  c.sources = {{1, 0, std::polar(2.0, kPi / 6), {}},
               {4, 0, std::polar(1.5, -kPi / 4), {}}};
  for (int i = 0; i < 3; ++i) {
    c.sources[0].gain.push_back(std::polar(0.5 + 0.25 * i, -0.3 * i));
    c.sources[1].gain.push_back(std::polar(1.2 - 0.2 * i, 0.4 + 0.2 * i));
  }
  sample(c, kTwoAmplifierGrid,
         {[](double f) {
            return DriverAt{Complex(6.2, 2 * kPi * f * 0.5e-3), 1.0};
          },
          [](double f) {
            return DriverAt{Complex(3.6, 2 * kPi * f * 0.1e-3), 1.0};
          }});
  return c;
}

// n frequencies from 20 Hz to 20 kHz, evenly in log f.
inline std::vector<double> log_grid(int n) {
  std::vector<double> f;
  for (int i = 0; i < n; ++i) f.push_back(20 * std::pow(1000.0, i / (n - 1.0)));
  return f;
}

}  // namespace

#endif
