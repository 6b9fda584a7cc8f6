// The circuit command's report: its drivers, the analysis of the solved
// circuit (the lowest load, the drivers' crossings, the parts' stresses),
// the response table and the sheet.
#ifndef RODELAK_CLI_CIRCUIT_REPORT_H
#define RODELAK_CLI_CIRCUIT_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit.h"
#include "cli/circuit_amplifiers.h"
#include "cli/circuit_fit.h"
#include "cli/driver_loads.h"
#include "cli/report.h"
#include "formats/netlist.h"

// One driver as the circuit file gives it, with its files read.
struct CircuitDriverLoad {
  std::string name;  // without its X, lower case: the columns' name
  const NetlistDriver* netlist;
  DriverLoad load;
};

// A solved circuit: the rows the responses are reported on, and those the
// load and the stresses are found on (the same rows where the ranges are).
struct SolvedCircuit {
  const Circuit* circuit;
  const std::vector<double>* response_hz;
  const std::vector<CircuitRow>* response_rows;
  CircuitModel response_model;
  const std::vector<double>* load_hz;
  const CircuitSolution* load;
  CircuitModel load_model;
};

// A line per driver, and the drivers in JSON.
void add_circuit_drivers(const std::vector<CircuitDriverLoad>& drivers,
                         Report& r);

// The ranges, the lowest load (with amplifiers, each one's and its chain),
// the crossings of neighbouring drivers and each part's largest stress.
void add_circuit_analysis(const Netlist& n,
                          const std::vector<CircuitDriverLoad>& drivers,
                          const SolvedCircuit& s,
                          const std::vector<CircuitAmplifier>& amplifiers,
                          Report& r);

// The response's table, and the sheet of the levels and the load (with
// amplifiers, each one's).
Table circuit_response_table(const std::vector<double>& f,
                             const std::vector<CircuitRow>& rows,
                             const std::vector<CircuitDriverLoad>& drivers);
std::string circuit_sheet(const std::vector<double>& f,
                          const std::vector<CircuitRow>& rows,
                          const std::vector<CircuitDriverLoad>& drivers,
                          const std::vector<CircuitAmplifier>& amplifiers,
                          const std::optional<CircuitFit>& fit,
                          const std::string& title);

#endif
