// The designed crossover as a circuit file for `rodelak circuit`.
#ifndef RODELAK_CLI_CROSSOVER_CIRCUIT_FILE_H
#define RODELAK_CLI_CROSSOVER_CIRCUIT_FILE_H

#include <string>

#include "acoustics/alignments.h"
#include "acoustics/ladder_circuit.h"
#include "cli/inputs.h"

// The crossover as a circuit file: the amplifier at 2.83 V, and per
// driver its ladder, its networks and its load (its files named from the
// folder of `circuit`, or its nominal impedance as a resistance). Throws
// BadInput for a path that a circuit file cannot hold.
std::string circuit_text(const Inputs& in, const Crossover& x,
                         const CrossoverOptions& options, double tweeter_ohm,
                         double woofer_ohm, const std::string& circuit,
                         const std::string& invocation);

#endif
