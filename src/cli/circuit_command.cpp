// circuit: a crossover of the user's own, a SPICE netlist with drivers,
// solved exactly at every frequency.
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/circuit.h"
#include "acoustics/circuit_check.h"
#include "acoustics/part_kinds.h"
#include "acoustics/response.h"
#include "cli/circuit_amplifiers.h"
#include "cli/circuit_export.h"
#include "cli/circuit_fit.h"
#include "cli/circuit_report.h"
#include "cli/commands.h"
#include "cli/driver_loads.h"
#include "cli/response_options.h"
#include "formats/measurement_file.h"
#include "formats/netlist.h"
#include "formats/text.h"
#include "platform/platform.h"

namespace {

// The place in the circuit file that a message is about.
BadInput at_line(const std::string& file, int line, const std::string& what) {
  return BadInput{file + ":" + std::to_string(line) + ": " + what, true};
}

// The drivers' files, in the circuit's order; their paths as written
// are relative to the circuit file's folder.
std::vector<CircuitDriverLoad> read_drivers(const std::string& file,
                                            const Netlist& n, Report& r) {
  std::vector<CircuitDriverLoad> drivers;
  PointBudget budget{kMeasurementMaxPoints};
  for (const NetlistDriver& d : n.drivers) {
    CircuitDriverLoad k{lower(d.name.substr(1)), &d, {}};
    k.load.nominal_ohm = d.r_ohm;
    try {
      if (d.load == NetlistDriver::kZma)
        k.load.zma =
            read_load_curve(platform::file_path_to_working(file, d.load_file),
                            MeasurementKind::kZma, budget);
      if (d.load == NetlistDriver::kDatasheet)
        k.load.datasheet = read_load_datasheet(
            platform::file_path_to_working(file, d.load_file), r);
      if (!d.frd_file.empty())
        k.load.frd = read_load_curve(
            platform::file_path_to_working(file, d.frd_file),
            MeasurementKind::kFrd, budget, {d.minimum_phase, "phase=minimum"});
    } catch (const BadInput& b) {
      throw at_line(file, d.line, d.name + ": " + b.message);
    }
    drivers.push_back(std::move(k));
  }
  return drivers;
}

// The netlist as a circuit, its drivers' values left to be sampled.
Circuit circuit_of(const Netlist& n, std::optional<double> voltage) {
  Circuit c;
  c.node_count = static_cast<int>(n.nodes.size());
  for (const NetlistPart& p : n.parts) {
    const std::optional<PartKind> kind = part_kind_of(p.kind);
    if (!kind) throw BadInput{p.name + ": not a resistor, coil or capacitor"};
    c.parts.push_back({*kind, p.a, p.b, p.value});
  }
  for (const NetlistDriver& d : n.drivers) {
    CircuitDriver k;
    k.a = d.a;
    k.b = d.b;
    k.vref_v = d.vref_v;
    k.z_m = d.z_mm * 1e-3;
    c.drivers.push_back(std::move(k));
  }
  c.sources.clear();
  for (const NetlistSource& v : n.sources)
    c.sources.push_back(
        {v.plus,
         v.minus,
         std::polar(voltage ? *voltage : v.ac_v, v.phase_deg * (kPi / 180)),
         {}});
  return c;
}

CircuitSolution solved(const std::string& file, const Circuit& c,
                       const std::vector<double>& f) {
  CircuitSolution s = solve_circuit(c, f);
  if (s.singular_hz)
    throw BadInput{file + ": the circuit cannot be solved at " +
                       shortest_text(*s.singular_hz) +
                       " Hz: its equations are singular there",
                   true};
  return s;
}

void add_outputs(const Inputs& in, const std::vector<double>& f,
                 const std::vector<CircuitRow>& rows,
                 const std::vector<CircuitDriverLoad>& drivers,
                 const std::vector<CircuitAmplifier>& amplifiers,
                 const std::optional<CircuitFit>& fit, Report& r) {
  Table t = circuit_response_table(f, rows, drivers);
  if (in.flag("--response"))
    r.add_response(t, amplifier_columns(amplifiers, rows, t));
  if (in.given("--svg"))
    r.add_output(
        "--svg", in.text("--svg"),
        circuit_sheet(f, rows, drivers, amplifiers, fit, r.invocation));
  add_sum_and_load_files(in, t, "the summed response of the circuit", r);
}

}  // namespace

void define_circuit(Inputs& in) {
  in.option("file", "FILE",
            "the circuit: a SPICE netlist with drivers, its amplifiers "
            "behind .filter chains (a bessel filter in the phase "
            "normalisation: its -3 dB point below F)",
            true);
  in.option("--voltage", "V",
            "the amplifier's voltage (RMS), over the source's AC value");
  in.flag("--response",
          "instead of the results, the frequency response as a CSV table");
  in.option("--svg", "FILE",
            "also writes a picture of the levels and the impedance to FILE");
  in.option("--fmin", "HZ",
            "lowest frequency of the response, over the .ac line's; default "
            "20 Hz or the files' lowest");
  in.option("--fmax", "HZ",
            "highest frequency of the response, over the .ac line's; default "
            "20 kHz or the files' highest");
  in.option("--frd", "FILE",
            "also writes the summed response as an FRD file to FILE");
  in.option("--zma", "FILE",
            "also writes the impedance the amplifier sees as a ZMA file to "
            "FILE");
  define_circuit_fit_options(in);
  define_circuit_export(in);
}

void run_circuit(const Inputs& in, Report& r) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  const std::string& file = in.text("file");
  const std::string text = input_file_text(file, kNetlistMaxBytes, true);
  NetlistReading reading = read_netlist(text, file);
  if (!reading.error.empty()) throw BadInput{reading.error, true};
  const Netlist& n = *reading.netlist;
  const std::optional<double> voltage = in.optional_positive("--voltage");
  std::vector<CircuitAmplifier> amplifiers = check_amplifier_options(in, n);
  check_circuit_export(in, file, n);

  const std::vector<CircuitDriverLoad> drivers = read_drivers(file, n, r);
  std::vector<const DriverLoad*> loads;
  for (const CircuitDriverLoad& d : drivers) loads.push_back(&d.load);
  std::optional<std::vector<double>> sweep;
  if (n.sweep) sweep = sweep_frequencies(*n.sweep);
  DriverGrids grids = driver_grids(
      in, loads, sweep ? &*sweep : nullptr, [&](const std::string& what) {
        return at_line(file, n.sweep->line, ".ac: " + what);
      });
  r.frequencies = grids.response_hz;
  const std::vector<double>& f = r.frequencies;
  check_amplifier_grid(file, n, grids.load_hz);
  check_amplifier_grid(file, n, f);

  Circuit c = circuit_of(n, voltage);
  sample_gains(c, amplifiers, f);
  // A read file's faults were named by the reader, with their lines.
  if (check_circuit(c))
    throw BadInput{file + ": the circuit's connections do not hold", true};
  sample_loads(c, loads, f);
  std::vector<std::string> names;
  for (const CircuitDriverLoad& d : drivers) names.push_back(d.name);
  const std::optional<CircuitFit> fit =
      fit_circuit(in, {file, text, &n, names, &f}, c, r);
  // Fitted filters: the amplifiers' chains as fitted, from here on.
  std::optional<Netlist> fitted;
  if (fit && !fit->filters.empty()) {
    fitted = n;
    for (const CircuitFit::FilterValue& x : fit->filters)
      set_filter_parameter(
          fitted->sources[x.filter.source].filters[x.filter.filter].filter,
          x.filter.parameter, x.value);
    amplifiers = circuit_amplifiers(*fitted, voltage);
    sample_gains(c, amplifiers, f);
  }
  add_circuit_export(in, file, fitted ? *fitted : n, amplifiers, r);

  const CircuitSolution solution = solved(file, c, f);
  const std::vector<CircuitRow>& rows = solution.rows;
  // The load and the stresses need no responses: their own rows where
  // the impedances reach beyond the responses.
  const bool same = grids.load_hz == f;
  Circuit load_circuit;
  CircuitSolution load_solution;
  if (!same) {
    load_circuit = c;
    sample_loads(load_circuit, loads, grids.load_hz, false);
    sample_gains(load_circuit, amplifiers, grids.load_hz);
    load_solution = solved(file, load_circuit, grids.load_hz);
  }
  // Each model's solves kept, so that no frequency is solved twice.
  const GainsAt gains = amplifier_gains_at(amplifiers);
  const CircuitModel model = cached_model(load_model(c, loads, true, gains));
  const SolvedCircuit s{
      &c,
      &f,
      &rows,
      model,
      same ? &f : &grids.load_hz,
      same ? &solution : &load_solution,
      same ? model
           : cached_model(load_model(load_circuit, loads, false, gains))};

  r.heading = n.title;
  r.add_field("title", n.title);
  add_circuit_drivers(drivers, r);
  add_circuit_analysis(n, drivers, s, amplifiers, r);
  if (fit) {
    r.add_field("fit", fit->json);
    r.notes.insert(r.notes.end(), fit->lines.begin(), fit->lines.end());
  }
  add_outputs(in, f, rows, drivers, amplifiers, fit, r);
}
