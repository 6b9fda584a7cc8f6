// circuit: a crossover of the user's own, a SPICE netlist with drivers,
// solved exactly at every frequency.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/circuit.h"
#include "acoustics/driver.h"
#include "acoustics/measured_curve.h"
#include "acoustics/preferred_values.h"
#include "acoustics/response.h"
#include "cli/circuit_fit.h"
#include "cli/commands.h"
#include "cli/crossover_simulation.h"
#include "cli/driver_options.h"
#include "cli/response_options.h"
#include "formats/measurement_file.h"
#include "formats/netlist.h"
#include "formats/sheet_svg.h"
#include "platform/platform.h"

namespace {

using Complex = std::complex<double>;

// The place in the circuit file that a message is about.
BadInput at_line(const std::string& file, int line, const std::string& what) {
  return BadInput{file + ":" + std::to_string(line) + ": " + what, true};
}

// `path` as written in the circuit file, relative to the file's folder.
std::string beside(const std::string& circuit, const std::string& path) {
  return platform::path_beside(circuit, path);
}

struct Curve {
  std::string file;  // as read, relative to the working folder
  MeasuredCurve curve;
};

// One driver as the circuit file gives it, with its files read.
struct DriverFiles {
  std::string name;  // without its X, lower case: the columns' name
  const NetlistDriver* netlist;
  std::optional<Curve> zma, frd;
  std::optional<Driver> datasheet;

  Complex impedance(double f) const {
    if (zma) return zma->curve.complex_at(f);
    if (datasheet) return free_air_impedance(*datasheet, f);
    return netlist->r_ohm;
  }
  Complex response(double f) const {
    return frd ? frd->curve.complex_at(f) : Complex(1);
  }
};

Curve read_curve(const std::string& circuit, const NetlistDriver& d,
                 const std::string& written, MeasurementKind kind) {
  const std::string file = beside(circuit, written);
  try {
    MeasurementFile m = read_measurement(
        input_file_text(file, kMeasurementMaxBytes), file, kind);
    if (!m.error.empty()) throw BadInput{m.error};
    return Curve{file, MeasuredCurve(m.points, kind)};
  } catch (const BadInput& b) {
    throw at_line(circuit, d.line, d.name + ": " + b.message);
  }
}

Driver read_datasheet_driver(const std::string& circuit, const NetlistDriver& d,
                             Report& r) {
  const std::string file = beside(circuit, d.load_file);
  try {
    DriverInput in = read_datasheet_file(file);
    DriverCompletion c = complete_driver(in.parameters, in.air);
    if (!c.error.empty()) throw BadInput{in_quotes(file) + ": " + c.error};
    add_mismatch_warnings(c.mismatches, r, in_quotes(file) + ": ");
    return *c.driver;
  } catch (const BadInput& b) {
    throw at_line(circuit, d.line, d.name + ": " + b.message);
  }
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string range_text(const MeasuredCurve& c) {
  return "from " + shortest_text(c.min_hz()) + " to " +
         shortest_text(c.max_hz()) + " Hz";
}

// The frequencies: the .ac line's, or today's grid between --fmin and
// --fmax, the ends not given from the .ac line or else 20 Hz to 20 kHz cut
// to where every file has data.
std::vector<double> grid_of(const Inputs& in, const std::string& circuit,
                            const Netlist& n,
                            const std::vector<const Curve*>& curves) {
  const std::optional<NetlistSweep>& sweep = n.sweep;
  for (const Curve* c : curves)
    for (const char* option : {"--fmin", "--fmax"}) {
      if (!in.given(option)) continue;
      const double f = in.positive(option);
      if (!c->curve.covers(f))
        throw BadInput{std::string(option) + ": " + in_quotes(in.text(option)) +
                       " is outside the range of " + in_quotes(c->file) + " (" +
                       shortest_text(f) + " Hz, " + range_text(c->curve) + ")"};
    }
  double fmin = 20, fmax = 20000;
  if (sweep) {
    std::vector<double> f = sweep_frequencies(*sweep);
    for (const Curve* c : curves) {
      const bool low_given = in.given("--fmin"),
                 high_given = in.given("--fmax");
      if ((!low_given && !c->curve.covers(f.front())) ||
          (!high_given && !c->curve.covers(f.back())))
        throw at_line(circuit, sweep->line,
                      ".ac: " + shortest_text(f.front()) + " to " +
                          shortest_text(f.back()) +
                          " Hz is outside the range of " + in_quotes(c->file) +
                          " (" + range_text(c->curve) + ")");
    }
    if (!in.given("--fmin") && !in.given("--fmax")) return f;
    fmin = f.front();
    fmax = f.back();
  } else {
    for (const Curve* c : curves) {
      fmin = std::max(fmin, c->curve.min_hz());
      fmax = std::min(fmax, c->curve.max_hz());
    }
    if (!in.given("--fmin") && !in.given("--fmax") && !(fmin < fmax))
      throw BadInput{
          "the files have no range in common within 20 Hz to 20 kHz"};
  }
  return response_grid(in, fmin, fmax);
}

std::string response_table(const std::vector<double>& f,
                           const std::vector<CircuitPoint>& rows,
                           const std::vector<DriverFiles>& drivers) {
  std::string csv = "frequency_hz,impedance_ohm,impedance_phase_deg";
  for (const DriverFiles& d : drivers)
    csv += "," + d.name + "_db," + d.name + "_phase_deg";
  csv += ",sum_db,sum_phase_deg\n";
  for (std::size_t i = 0; i < f.size(); ++i) {
    const CircuitPoint& p = rows[i];
    csv += shortest_text(f[i]) + "," + shortest_text(std::abs(p.load_ohm)) +
           "," + shortest_text(phase_deg(p.load_ohm));
    for (const Complex& o : p.output)
      csv +=
          "," + shortest_text(level_db(o)) + "," + shortest_text(phase_deg(o));
    csv += "," + shortest_text(level_db(p.sum)) + "," +
           shortest_text(phase_deg(p.sum)) + "\n";
  }
  return csv;
}

std::string sheet(const std::vector<double>& f,
                  const std::vector<CircuitPoint>& rows,
                  const std::vector<DriverFiles>& drivers,
                  const std::optional<CircuitFit>& fit,
                  const std::string& title) {
  SheetPanel levels{"Level", "dB", {}, {}, {}, {}};
  for (const DriverFiles& d : drivers) levels.names.push_back(d.name);
  levels.names.push_back("sum");
  SheetPanel impedance{"Impedance", "ohm", {"amplifier load"}, {}, {}, {}};
  for (const CircuitPoint& p : rows) {
    std::vector<double> row;
    for (const Complex& o : p.output) row.push_back(level_db(o));
    row.push_back(level_db(p.sum));
    levels.rows.push_back(row);
    impedance.rows.push_back({std::abs(p.load_ohm)});
  }
  // Each fitted driver's target beside it.
  for (std::size_t d = 0; fit && d < fit->targets.size(); ++d) {
    if (!fit->targets[d]) continue;
    SheetPanel::Guide g{d, {}};
    for (double hz : f)
      g.values.push_back(fit->level_db +
                         level_db(target_response(*fit->targets[d], hz)));
    levels.guides.push_back(g);
  }
  return sheet_svg(f, {levels, impedance}, title);
}

const char* kKindNames[] = {"R", "L", "C"};

}  // namespace

void define_circuit(Inputs& in) {
  in.option("file", "FILE", "the circuit: a SPICE netlist with drivers", true);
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
}

void run_circuit(const Inputs& in, Report& r) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  const std::string& file = in.text("file");
  std::string text;
  if (int err = platform::read_file(file.c_str(), kNetlistMaxBytes, text))
    throw BadInput{file + ": " +
                       (err == EFBIG ? std::string("larger than 1 MiB, too "
                                                   "large to read")
                                     : std::string(std::strerror(err))),
                   true};
  NetlistReading reading = read_netlist(text, file);
  if (!reading.error.empty()) throw BadInput{reading.error, true};
  const Netlist& n = *reading.netlist;
  const std::optional<double> voltage = in.optional_positive("--voltage");

  // The drivers' files, in the circuit's order.
  std::vector<DriverFiles> drivers;
  for (const NetlistDriver& d : n.drivers) {
    DriverFiles k{lower(d.name.substr(1)), &d, {}, {}, {}};
    if (d.load == NetlistDriver::kZma)
      k.zma = read_curve(file, d, d.load_file, MeasurementKind::kZma);
    if (d.load == NetlistDriver::kDatasheet)
      k.datasheet = read_datasheet_driver(file, d, r);
    if (!d.frd_file.empty())
      k.frd = read_curve(file, d, d.frd_file, MeasurementKind::kFrd);
    drivers.push_back(std::move(k));
  }
  std::vector<const Curve*> curves;
  for (const DriverFiles& d : drivers)
    for (const std::optional<Curve>* c : {&d.zma, &d.frd})
      if (*c) curves.push_back(&**c);
  r.frequencies = grid_of(in, file, n, curves);
  const std::vector<double>& f = r.frequencies;

  Circuit c;
  c.node_count = static_cast<int>(n.nodes.size());
  for (const NetlistPart& p : n.parts)
    c.parts.push_back({p.kind == 'R'   ? CircuitPart::kResistor
                       : p.kind == 'L' ? CircuitPart::kInductor
                                       : CircuitPart::kCapacitor,
                       p.a, p.b, p.value});
  for (const DriverFiles& d : drivers) {
    CircuitDriver k;
    k.a = d.netlist->a;
    k.b = d.netlist->b;
    k.vref_v = d.netlist->vref_v;
    k.z_m = d.netlist->z_mm * 1e-3;
    for (double hz : f) {
      k.impedance_ohm.push_back(d.impedance(hz));
      if (d.frd) k.response.push_back(d.response(hz));
    }
    c.drivers.push_back(std::move(k));
  }
  c.source_plus = n.source.plus;
  c.source_minus = n.source.minus;
  c.source_v = std::polar(voltage ? *voltage : n.source.ac_v,
                          n.source.phase_deg * (kPi / 180));

  std::vector<std::string> names;
  for (const DriverFiles& d : drivers) names.push_back(d.name);
  const std::optional<CircuitFit> fit =
      fit_circuit(in, {file, text, &n, names, &f}, c, r);

  CircuitSolution s = solve_circuit(c, f);
  if (s.singular_hz)
    throw BadInput{file + ": the circuit cannot be solved at " +
                       shortest_text(*s.singular_hz) +
                       " Hz: its equations are singular there",
                   true};
  const std::vector<CircuitPoint>& rows = s.rows;
  const CircuitModel model = [&](double hz) {
    std::vector<DriverAt> at;
    for (const DriverFiles& d : drivers)
      at.push_back({d.impedance(hz), d.response(hz)});
    return solve_circuit_at(c, hz, at);
  };

  // The report.
  r.heading = n.title;
  r.json["title"] = n.title;
  Json ds = Json::array();
  for (const DriverFiles& d : drivers) {
    const NetlistDriver& k = *d.netlist;
    Json j = {{"name", d.name}};
    if (k.load == NetlistDriver::kResistance) {
      j["load"] = "r";
      j["r_ohm"] = k.r_ohm;
    } else {
      j["load"] = k.load == NetlistDriver::kZma ? "zma" : "datasheet";
      j["file"] = k.load_file;
    }
    j["frd"] = k.frd_file.empty() ? Json() : Json(k.frd_file);
    j["vref"] = k.vref_v;
    j["z_mm"] = k.z_mm;
    ds.push_back(j);
    std::string line =
        "driver " + d.name + ": " +
        (k.load == NetlistDriver::kResistance
             ? three_digits(k.r_ohm) + " ohm"
             : std::string(k.load == NetlistDriver::kZma ? "zma "
                                                         : "datasheet ") +
                   k.load_file);
    if (!k.frd_file.empty())
      line += ", frd " + k.frd_file + " at " + three_digits(k.vref_v) + " V";
    if (k.z_mm != 0) line += ", z " + three_digits(k.z_mm) + " mm";
    r.notes.push_back(line);
  }
  r.json["drivers"] = ds;

  if (std::optional<Extremum> low = lowest_impedance(f, rows, model)) {
    r.add("impedance_min_ohm", "lowest impedance", low->value, "ohm");
    r.add("impedance_min_hz", "lowest impedance at", low->f_hz, "Hz");
  }

  // Drivers in the order of their loudest frequencies; each pair of
  // neighbours crosses between those two frequencies, or does not.
  std::vector<std::size_t> peak(drivers.size()), order(drivers.size());
  for (std::size_t d = 0; d < drivers.size(); ++d) {
    order[d] = d;
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (std::abs(rows[i].output[d]) > std::abs(rows[peak[d]].output[d]))
        peak[d] = i;
  }
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return peak[a] < peak[b]; });
  Json crossings = Json::array();
  std::ptrdiff_t uncrossed = 0;  // their lines come first among the notes
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    const std::size_t a = order[k], b = order[k + 1];
    const double from = f[peak[a]], to = f[peak[b]];
    std::optional<double> x = level_crossing(f, rows, a, b, from, to, model);
    crossings.push_back({{"low", drivers[a].name},
                         {"high", drivers[b].name},
                         {"hz", x ? Json(*x) : Json()}});
    const std::string pair = drivers[a].name + " and " + drivers[b].name;
    if (x) {
      r.rows.push_back({pair + " cross at", *x, "Hz"});
    } else {
      r.notes.insert(r.notes.begin() + uncrossed++,
                     pair + " do not cross between " + three_digits(from) +
                         " and " + three_digits(to) + " Hz");
    }
  }
  r.json["crossings"] = crossings;

  // The parts and their stresses.
  Json parts = Json::array();
  std::size_t width = 0;
  for (const NetlistPart& p : n.parts) width = std::max(width, p.name.size());
  for (std::size_t i = 0; i < n.parts.size(); ++i) {
    const NetlistPart& p = n.parts[i];
    const CircuitPart& part = c.parts[i];
    std::optional<Extremum> most = largest(
        f, rows,
        [&](const CircuitPoint& point, double hz) {
          return part_stress(part, point, hz);
        },
        model);
    const double value = rounded_to_digits(p.kind == 'R'   ? part.value
                                           : p.kind == 'L' ? part.value * 1e3
                                                           : part.value * 1e6,
                                           15);
    const char* unit = p.kind == 'R' ? "ohm" : p.kind == 'L' ? "mH" : "uF";
    const char* field = p.kind == 'R'   ? "max_power_w"
                        : p.kind == 'L' ? "max_current_a"
                                        : "max_voltage_v";
    const char* stress = p.kind == 'R'   ? "largest power"
                         : p.kind == 'L' ? "largest current"
                                         : "largest voltage";
    const char* stress_unit = p.kind == 'R' ? "W" : p.kind == 'L' ? "A" : "V";
    if (!most || !std::isfinite(most->value))
      throw BadInput{"the results are out of range for these inputs"};
    parts.push_back({{"name", p.name},
                     {"kind", kKindNames[part.kind]},
                     {"nodes", {n.nodes[p.a], n.nodes[p.b]}},
                     {"value", value},
                     {field, most->value},
                     {"at_hz", most->f_hz}});
    r.notes.push_back(p.name + std::string(width + 2 - p.name.size(), ' ') +
                      three_digits(value) + " " + unit + ", " + stress + " " +
                      three_digits(most->value) + " " + stress_unit + " at " +
                      three_digits(most->f_hz) + " Hz");
  }
  r.json["parts"] = parts;
  if (fit) {
    r.json["fit"] = fit->json;
    r.notes.insert(r.notes.end(), fit->lines.begin(), fit->lines.end());
  }

  if (in.flag("--response")) r.output = response_table(f, rows, drivers);
  if (in.given("--svg"))
    r.files.emplace_back(in.text("--svg"),
                         sheet(f, rows, drivers, fit, r.invocation));
  if (in.given("--frd")) {
    std::vector<MeasurementPoint> points;
    for (std::size_t i = 0; i < rows.size(); ++i)
      points.push_back({f[i], level_db(rows[i].sum), phase_deg(rows[i].sum)});
    add_measurement_file(r, in.text("--frd"),
                         "the summed response of the circuit",
                         "frequency_hz level_db phase_deg", points);
  }
  if (in.given("--zma")) {
    std::vector<MeasurementPoint> points;
    for (std::size_t i = 0; i < rows.size(); ++i)
      points.push_back(
          {f[i], std::abs(rows[i].load_ohm), phase_deg(rows[i].load_ohm)});
    add_measurement_file(r, in.text("--zma"),
                         "the impedance the amplifier sees",
                         "frequency_hz impedance_ohm phase_deg", points);
  }
}
