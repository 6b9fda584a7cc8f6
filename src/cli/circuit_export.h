// The circuit command's --export: the chains in front of the circuit's
// amplifiers as a file for the DSP (formats/dsp_export.h).
#ifndef RODELAK_CLI_CIRCUIT_EXPORT_H
#define RODELAK_CLI_CIRCUIT_EXPORT_H

#include <string>

#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/netlist.h"

void define_circuit_export(Inputs& in);

// With --export, its file among the outputs: the netlist's chains at its
// .samplerate, each amplifier's headroom its chain's largest gain from
// 10 Hz to FS/2 where that is above 0 dB. A usage error names the option,
// or the circuit file `file` when it has no .samplerate.
void add_circuit_export(const Inputs& in, const std::string& file,
                        const Netlist& n, Report& r);

#endif
