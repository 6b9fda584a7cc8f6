// The circuit fit's options read and checked against the circuit: the
// parts and their bounds, the targets by driver, the buyable values, the
// range and the load's limit.
#ifndef RODELAK_CLI_CIRCUIT_FIT_OPTIONS_H
#define RODELAK_CLI_CIRCUIT_FIT_OPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit_fit_model.h"
#include "acoustics/crossover_fit.h"
#include "cli/circuit_fit.h"

struct FittedPart {
  std::size_t index;  // into the netlist's parts and the circuit's
  FitBounds bounds;
};

// A filter's parameter, named NAME.f, NAME.q, NAME.gain or NAME.delay
// (AMPLIFIER.NAME.f where filters of several amplifiers have that name).
struct FittedFilterOption {
  FittedFilter filter;
  FitBounds bounds;
  std::string name;  // as the report names it, "woofer.lp.f"
};

struct FitOptions {
  std::vector<FittedPart> parts;
  std::vector<FittedFilterOption> filters;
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

// `item` of --fit (NAME.PARAM[=MIN:MAX], `name` its left side in lower
// case) as a filter's parameter with its bounds (default: an octave each
// way for a frequency, four times for a Q, 12 dB for a gain, 0 to 1 ms
// above the file's delay), each end a filter that can be realised; nullopt
// when it names no filter. Throws BadInput naming `item`.
std::optional<FittedFilterOption> fitted_filter(const std::string& item,
                                                const std::string& name,
                                                const CircuitFitInput& input);

// The edit of a .filter line (.filter SOURCE NAME TYPE PARAMS) that sets
// `filter`'s `parameter` to `value`, for --save: its field, or a shelf's
// last (its Q, or its slope after S=).
PartValueEdit filter_value_edit(const NetlistFilter& filter,
                                FilterParameter parameter, double value);

// `text`'s fields between `separator`s.
std::vector<std::string> split(const std::string& text, char separator);

// A decimal number as --target and --fit-range take it: without a '+'.
std::optional<double> plain_number(const std::string& text);

// Whether `f` is within [lo, hi] but for the rounding of a grid.
bool within_range(double f, double lo, double hi);

#endif
