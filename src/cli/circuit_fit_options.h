// The circuit fit's options read and checked against the circuit: the
// parts and their bounds, the targets by driver, the buyable values, the
// range and the load's limit.
#ifndef RODELAK_CLI_CIRCUIT_FIT_OPTIONS_H
#define RODELAK_CLI_CIRCUIT_FIT_OPTIONS_H

#include <cstddef>
#include <optional>
#include <vector>

#include "acoustics/crossover_fit.h"
#include "cli/circuit_fit.h"

struct FittedPart {
  std::size_t index;  // into the netlist's parts and the circuit's
  FitBounds bounds;
};

struct FitOptions {
  std::vector<FittedPart> parts;
  std::vector<FitTarget> targets;  // drivers as indices into input.drivers
  std::optional<int> series;       // nullopt for none
  double coil_step_mh;
  double from_hz, to_hz;           // the fit range
  std::optional<double> level_db;  // --level
  double min_load_ohm;             // 0 without --min-impedance
};

// The most frequencies a fit takes: it solves the circuit at each of them
// for every step it takes (hundreds to thousands), so that a fit of the
// largest circuit the netlist's caps accept ends within minutes. Only an .ac
// line gives more (the default grid has at most 480).
inline constexpr std::size_t kFitMaxFrequencies = 2000;

// Without --fit and --target: nullopt. Throws BadInput for bad options,
// and for a grid of more than kFitMaxFrequencies.
std::optional<FitOptions> read_fit_options(const Inputs& in,
                                           const CircuitFitInput& input);

// Whether `f` is within [lo, hi] but for the rounding of a grid.
bool within_range(double f, double lo, double hi);

#endif
