// The circuit command's fit: the parts a builder names (--fit) fitted to
// acoustic targets for the drivers (--target), then set to values that can
// be bought (--series, --coil-step), optionally saved as a circuit file
// (--save).
#ifndef RODELAK_CLI_CIRCUIT_FIT_H
#define RODELAK_CLI_CIRCUIT_FIT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acoustics/acoustic_target.h"
#include "acoustics/circuit.h"
#include "acoustics/circuit_fit_model.h"
#include "acoustics/crossover_fit.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/netlist.h"

// Declares --fit, --target, --level, --fit-range, --series, --coil-step and
// --save.
void define_circuit_fit_options(Inputs& in);

// "lp:lr4:2400" and its kin, after "DRIVER=": the driver's name in lower
// case and its target. Throws BadInput quoting `text`.
struct NamedTarget {
  std::string driver;
  AcousticTarget target;
};
NamedTarget parse_target(const std::string& text);

// What the circuit command knows when it fits.
struct CircuitFitInput {
  std::string file;                  // the circuit file, as named
  std::string_view text;             // its text, for --save
  const Netlist* netlist;            // its parts in the order of c.parts
  std::vector<std::string> drivers;  // names, lower case, without the X
  const std::vector<double>* f_hz;   // the grid
};

// The fit's results for the report and the sheet.
struct CircuitFit {
  Value json = Value::record();    // the "fit" object
  std::vector<std::string> lines;  // the table's lines
  double level_db;
  std::vector<std::optional<AcousticTarget>> targets;  // per driver
  // The fitted filters' parameters with their values, for the amplifiers.
  struct FilterValue {
    FittedFilter filter;
    double value;
  };
  std::vector<FilterValue> filters;
};

// Without --fit and --target: nullopt, and nothing changes. With them: the
// fitted parts of `c` get their chosen values (as --save writes them), and
// --save's file is added to r.outputs. Throws BadInput for bad options.
std::optional<CircuitFit> fit_circuit(const Inputs& in,
                                      const CircuitFitInput& input, Circuit& c,
                                      Report& r);

#endif
