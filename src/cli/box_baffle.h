// The baffle of a box command: the driver's cone or the port on it as a
// piston, and its figures beside the box's.
#ifndef RODELAK_CLI_BOX_BAFFLE_H
#define RODELAK_CLI_BOX_BAFFLE_H

#include <optional>
#include <string>

#include "acoustics/baffle.h"
#include "acoustics/box_model.h"
#include "cli/box_driver.h"
#include "cli/inputs.h"
#include "cli/report.h"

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
// as lines of the table; without a simulation (`simulated` false), its
// level added to every curve of r.curves, and for --response the table of
// the normalized level with the baffle.
void add_box_baffle(const Inputs& in, const BoxBaffle& b, bool simulated,
                    Report& r);

#endif
