// The options and results shared by the box commands: the driver they
// take, its arrangement, the filter and the baffle, and with a complete
// driver the box simulated in absolute terms.
#ifndef RODELAK_CLI_BOX_SIMULATION_H
#define RODELAK_CLI_BOX_SIMULATION_H

#include <optional>
#include <string>

#include "acoustics/baffle.h"
#include "acoustics/box_model.h"
#include "acoustics/driver.h"
#include "cli/driver_options.h"
#include "cli/inputs.h"
#include "cli/report.h"

// Declares the driver's options, --voltage, --power, --frd and --zma, and
// those of the arrangement and the filter.
void define_box_driver_options(Inputs& in);

// Declares --drivers, --isobaric, --wiring, --highpass and --transform.
void define_arrangement_options(Inputs& in);

// Vas, Qts and Fs from the options, the datasheet file or the complete
// driver, as the menu reads typed numbers: rounded to floats.
// With several drivers, Vas is the arrangement's equivalent (N Vas, or
// N Vas / 2 for isobaric pairs).
struct BoxDriver {
  DriverInput input;
  float vas, qts, fs;
  std::optional<Driver> complete;  // when the parameters complete a driver
  Arrangement arrangement = {};
  Filter filter = {};
};

// Reads the driver, its arrangement and the filter, and reports the
// arrangement's and the filter's fields. Throws BadInput when Vas, Qts or Fs
// is known from nowhere, for a Qts not below Qes or Qms, for --voltage,
// --power, --frd or --zma without a complete driver (naming what is
// missing), and for a bad arrangement or filter. Values more than 2 % from
// the derived ones are warnings in `r`.
BoxDriver read_box_driver(const Inputs& in, Report& r);

// `box` with the driver's arrangement and filter.
Box arranged(const BoxDriver& d, Box box);

// The filter added to every curve of r.levels, the normalized response.
void add_filter_to_levels(const Filter& filter, Report& r);

// The baffle of a box command, whose options define_baffle_options
// declares, with the sound's source on it as a piston, in the air's speed
// of sound.
struct BoxBaffle {
  Baffle baffle;
  BaffleModel model;
  double width_m;
  std::string source;  // "driver" or "port", as the options name it
};

// The baffle of the options over r.frequencies with the driver's cone on
// it (radius sqrt(Sd/pi)), nullopt without any of them. Throws BadInput for
// a bad baffle, or one without Sd.
std::optional<BoxBaffle> read_box_baffle(const Inputs& in, const BoxDriver& d,
                                         const Report& r);

// The same with a band-pass box's port on it: the circle of the ports'
// total area `port_area_cm2`, which --diameter gives. Throws BadInput for
// a baffle without it, naming --diameter.
std::optional<BoxBaffle> read_port_baffle(
    const Inputs& in, const BoxDriver& d,
    const std::optional<double>& port_area_cm2, const Report& r);

// `p` heard through the baffle response `h`: its pressure times H, its
// level plus 20 log10 |H| and its group delay plus H's.
BoxPoint with_baffle(const BoxPoint& p, const BaffleResponse& h);

// The baffle's figures over r.frequencies under "baffle" in the JSON and
// as lines of the table; without a simulation (`simulated` false), the
// normalized level with the baffle for --response and --svg.
void add_box_baffle(const Inputs& in, const BoxBaffle& b, bool simulated,
                    Report& r);

// The box's results: with a complete driver its simulation (below), and
// with `baffle` the baffle's figures (add_box_baffle).
void add_box_results(const Inputs& in, const BoxDriver& d, const Box& box,
                     const std::optional<BoxBaffle>& baffle, Report& r);

// The normalized response of `box` as r.levels, from the driver's Vas, Qts
// and Fs: the box's lumped model, the filter included.
void add_normalized_levels(const BoxDriver& d, const Box& box, Report& r);

// With a complete driver: the pass-band figures in `r`, and the absolute
// response for --response, --svg, --frd and --zma over r.frequencies; with
// `baffle`, the SPL, maximum SPL, phase and group delay at its listener.
void add_box_simulation(const Inputs& in, const Driver& driver, const Air& air,
                        const Box& box, Report& r,
                        const BoxBaffle* baffle = nullptr);

#endif
