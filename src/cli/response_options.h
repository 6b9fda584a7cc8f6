// The options of a frequency response and the grid they choose.
#ifndef RODELAK_CLI_RESPONSE_OPTIONS_H
#define RODELAK_CLI_RESPONSE_OPTIONS_H

#include <vector>

#include "cli/inputs.h"

// Declares --response, --svg, --fmin and --fmax, with the default range
// `fmin_hz` to `fmax_hz` in their help.
void define_response_options(Inputs& in, double fmin_hz, double fmax_hz);

// Declares --fmin and --fmax alone.
void define_range_options(Inputs& in, double fmin_hz, double fmax_hz);

// Whether the run shows a response: --response or --svg given. The curves
// of r.curves are computed only then.
bool response_shown(const Inputs& in);

// The log-spaced frequencies from --fmin to --fmax, by default `fmin_hz` to
// `fmax_hz`, checked before anything is computed; --response with --json is
// a BadInput too.
std::vector<double> response_grid(const Inputs& in, double fmin_hz,
                                  double fmax_hz);

#endif
