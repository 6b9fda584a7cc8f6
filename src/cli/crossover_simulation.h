// The crossover on its real drivers: measured impedance (ZMA) and response
// (FRD) files or datasheets as the loads, a Zobel across the woofer and an
// L-pad on the tweeter in the circuit, and the load the amplifier sees.
#ifndef RODELAK_CLI_CROSSOVER_SIMULATION_H
#define RODELAK_CLI_CROSSOVER_SIMULATION_H

#include <cstddef>

#include "acoustics/alignments.h"
#include "cli/driver_loads.h"
#include "cli/inputs.h"
#include "cli/report.h"

// Declares the drivers' files, --zobel, --woofer-re, --woofer-le,
// --tweeter-attenuation, --frd, --zma and --circuit.
void define_crossover_simulation_options(Inputs& in);

// With any of the drivers' files, --zobel or --tweeter-attenuation: the
// networks beside the parts, the lowest impedance and the crossover
// frequency in `r`, and the simulated response for --response, --svg, --frd
// and --zma over the range where every file has data. Without them, only
// --frd and --zma are written, from the nominal impedances. --circuit
// writes the crossover as a circuit file, the drivers' files named from
// its folder, or their nominal impedances as resistances. Throws
// BadInput for a bad file (naming it) or a bad combination.
void add_crossover_simulation(const Inputs& in, const Crossover& x,
                              double design_hz, double tweeter_ohm,
                              double woofer_ohm, Report& r);

#endif
