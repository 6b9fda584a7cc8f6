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

// With --export, its file among the outputs: the amplifiers' chains at the
// netlist's .samplerate with their headroom (none for a circuit of one
// source without filters: its source with an empty chain). A usage error
// names the option, or the circuit file `file` when it has no .samplerate.
void add_circuit_export(const Inputs& in, const std::string& file,
                        const Netlist& n,
                        const std::vector<CircuitAmplifier>& amplifiers,
                        Report& r);

#endif
