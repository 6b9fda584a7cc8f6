// The baffle's geometry and the listening position, shared by the baffle
// command and the box commands: the options, their checks, and the
// figures of the response.
#ifndef RODELAK_CLI_BAFFLE_OPTIONS_H
#define RODELAK_CLI_BAFFLE_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "acoustics/baffle.h"
#include "cli/inputs.h"
#include "cli/report.h"

// Declares --baffle-width, --baffle-height, --driver-x, --driver-y,
// --axis-x, --axis-y, --distance, --horizontal, --vertical and --driver-z.
// `source` names the sound's source whose position they give, here and in
// the messages below: "driver" (its cone) or "port" (a band-pass box's).
void define_baffle_options(Inputs& in, const std::string& source = "driver");

// Whether any of those options was given.
bool baffle_given(const Inputs& in);

// Throws BadInput when one of --baffle-width, --baffle-height, --driver-x
// and --driver-y is missing; `context`, when given, says what needs it.
void require_baffle_geometry(const Inputs& in, const std::string& context);

// The baffle of the options, in metres, with a piston of `radius_m`.
// Throws BadInput for a missing geometry option (`context` says what needs
// it), a bad value, a driver that overhangs an edge, an axis point off the
// baffle, a listener beside or closer than the baffle.
Baffle read_baffle(const Inputs& in, double radius_m,
                   const std::string& context,
                   const std::string& source = "driver");

// The model of `b` in the speed of sound `c_m_s` for a response up to
// `fmax_hz`. Throws BadInput when its edges would need more elements than
// are computed, at fmax_hz or at the top of the half-step search.
BaffleModel baffle_model(const Baffle& b, double c_m_s, double fmax_hz);

// The figures as fields of the JSON record `record` (of the report itself
// when that is empty) and as lines and notes of `r`, each label after
// `label_prefix`. Throws BadInput for a figure that is not finite.
void add_baffle_figures(const BaffleFigures& f, Report& r,
                        const std::string& record = {},
                        const std::string& label_prefix = {},
                        const std::string& source = "driver");

// The baffle picture: the level in dB over frequency and the baffle drawn
// to scale.
std::string baffle_picture(const BaffleFigures& f, const Baffle& baffle,
                           const std::string& title);

#endif
