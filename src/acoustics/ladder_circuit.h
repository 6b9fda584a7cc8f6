// A designed two-way (acoustics/alignments.h) with its networks as a
// Circuit (acoustics/circuit.h), so that it is solved and analysed as any
// other circuit is. The amplifier drives both sections from node "in":
//   woofer:  low-pass -> driver, with an optional Zobel (R in series with
//            C) across the driver's terminals
//   tweeter: high-pass -> optional L-pad series resistor -> driver, with the
//            L-pad's parallel resistor across the driver's terminals; wired
//            reversed when the design says so
// Nodes and parts come in the order that the crossover's circuit file
// writes them (the woofer's ladder, its Zobel, the tweeter's ladder, its
// L-pad), so that both are solved alike. The drivers' impedance and
// response vectors are left for the caller to sample on its grid.
#ifndef RODELAK_ACOUSTICS_LADDER_CIRCUIT_H
#define RODELAK_ACOUSTICS_LADDER_CIRCUIT_H

#include <optional>

#include "acoustics/alignments.h"
#include "acoustics/circuit.h"
#include "acoustics/networks.h"

struct CrossoverOptions {
  std::optional<Zobel> zobel;  // across the woofer
  std::optional<LPad> lpad;    // on the tweeter
};

// The circuit's drivers: the woofer first.
inline constexpr std::size_t kLadderWoofer = 0, kLadderTweeter = 1;

// `x` and `options` fed by `source_v` (RMS), each driver's response taken
// as measured at `vref_v`. Part values as designed (mH, uF) in SI; an
// L-pad's parallel resistor may be infinite (no attenuation).
Circuit ladder_circuit(const Crossover& x, const CrossoverOptions& options,
                       double source_v = 2.83, double vref_v = 2.83);

#endif
