// driver --fit-zma: a driver's parameters from its measured free-air
// impedance, the mechanical side from one more fact.
#ifndef RODELAK_CLI_DRIVER_FIT_COMMAND_H
#define RODELAK_CLI_DRIVER_FIT_COMMAND_H

#include "acoustics/driver.h"
#include "cli/inputs.h"
#include "cli/report.h"

// Declares --fit-zma and the options only the fit takes.
void define_driver_fit(Inputs& in);

// Whether --fit-zma is given; without it, an option only the fit takes is
// a BadInput naming it.
bool driver_fit_asked(const Inputs& in);

// The fit's report; run by `driver` when --fit-zma is given. Throws
// BadInput naming the option or the file.
void run_driver_fit(const Inputs& in, Report& r);

// The driver command's rows (driver_command.cpp): of `d` in `air`, the set
// and its figures; of the voice coil alone, its model and values (for the
// simple model the one line of Le it always had).
void add_driver_rows(const Driver& d, const Air& air, Report& r);
void add_voice_coil(const Driver& d, Report& r);

#endif
