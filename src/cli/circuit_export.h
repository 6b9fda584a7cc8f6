// The circuit command's --export: the chains in front of the circuit's
// amplifiers as a file for the DSP (formats/dsp_export.h).
#ifndef RODELAK_CLI_CIRCUIT_EXPORT_H
#define RODELAK_CLI_CIRCUIT_EXPORT_H

#include <string>

#include "cli/circuit_amplifiers.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/netlist.h"

void define_circuit_export(Inputs& in);

// The usage errors of --export, before the circuit is solved: the option's
// own, and a circuit file `file` without a .samplerate.
void check_circuit_export(const Inputs& in, const std::string& file,
                          const Netlist& n);

// With --export, its file among the outputs: the amplifiers' chains at the
// netlist's .samplerate with their headroom (none for a circuit of one
// source without filters: its source with an empty chain), their filters
// named as in `n`, the netlist as fitted.
void add_circuit_export(const Inputs& in, const std::string& file,
                        const Netlist& n,
                        const std::vector<CircuitAmplifier>& amplifiers,
                        Report& r);

#endif
