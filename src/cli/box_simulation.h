// The results shared by the box commands: with a complete driver the box
// simulated in absolute terms, and the baffle's figures beside; the
// driver's and the baffle's options are read by box_driver.h and
// box_baffle.h.
#ifndef RODELAK_CLI_BOX_SIMULATION_H
#define RODELAK_CLI_BOX_SIMULATION_H

#include <optional>

#include "acoustics/box_model.h"
#include "acoustics/driver.h"
#include "cli/box_baffle.h"
#include "cli/box_driver.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/table.h"

// The box's results: with a complete driver its simulation (below), and
// with `baffle` the baffle's figures (add_box_baffle).
void add_box_results(const Inputs& in, const BoxDriver& d, const Box& box,
                     const std::optional<BoxBaffle>& baffle, Report& r);

// With a complete driver: the pass-band figures in `r`, and the absolute
// response for --response, --svg, --frd and --zma over r.frequencies; with
// `baffle`, the SPL, maximum SPL, phase and group delay at its listener.
void add_box_simulation(const Inputs& in, const Driver& driver, const Air& air,
                        const Box& box, Report& r,
                        const BoxBaffle* baffle = nullptr);

// The driver on an infinite baffle (a closed box of infinite volume) at
// the drive of --voltage or --power over t's frequencies: the columns
// spl_db, spl_phase_deg and excursion_mm added to `t`, and --frd written
// from them.
void add_infinite_baffle(const Inputs& in, const Driver& driver, const Air& air,
                         Table& t, Report& r);

#endif
