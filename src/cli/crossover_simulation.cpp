#include "cli/crossover_simulation.h"

#include <complex>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/crossover_model.h"
#include "acoustics/driver.h"
#include "acoustics/measured_curve.h"
#include "cli/driver_options.h"
#include "cli/response_options.h"
#include "cli/version.h"
#include "formats/measurement_file.h"
#include "formats/sheet_svg.h"

namespace {

using Complex = std::complex<double>;

struct Curve {
  std::string file;
  MeasuredCurve curve;
};

std::optional<Curve> read_curve(const Inputs& in, const char* option,
                                MeasurementKind kind) {
  if (!in.given(option)) return std::nullopt;
  const std::string& file = in.text(option);
  MeasurementFile m =
      read_measurement(input_file_text(file, kMeasurementMaxBytes), file, kind);
  if (!m.error.empty()) throw BadInput{m.error};
  return Curve{file, MeasuredCurve(m.points, kind)};
}

// A datasheet file's complete driver.
std::optional<Driver> read_driver(const Inputs& in, const char* option,
                                  Report& r) {
  if (!in.given(option)) return std::nullopt;
  const std::string& file = in.text(option);
  DriverInput d = read_datasheet_file(file);
  DriverCompletion c = complete_driver(d.parameters, d.air);
  if (!c.error.empty()) throw BadInput{in_quotes(file) + ": " + c.error};
  add_mismatch_warnings(c.mismatches, r, in_quotes(file) + ": ");
  return c.driver;
}

// One driver's load and response: measured, modelled or nominal.
struct Section {
  std::optional<Curve> zma, frd;
  std::optional<Driver> driver;
  double nominal_ohm;

  Complex load(double f) const {
    if (zma) return zma->curve.complex_at(f);
    if (driver) return free_air_impedance(*driver, f);
    return nominal_ohm;
  }
  Complex response(double f) const {
    return frd ? frd->curve.complex_at(f) : Complex(1);
  }
};

// The grid: the default 20 Hz to 20 kHz cut to where every file has data;
// an explicit end outside a file's range is refused.
std::vector<double> grid_within(const Inputs& in,
                                const std::vector<const Curve*>& curves) {
  double fmin = 20, fmax = 20000;
  for (const Curve* c : curves) {
    const std::string range = " Hz, from " + shortest_text(c->curve.min_hz()) +
                              " to " + shortest_text(c->curve.max_hz()) +
                              " Hz)";
    for (const char* option : {"--fmin", "--fmax"}) {
      if (!in.given(option)) continue;
      const double f = in.positive(option);
      if (!c->curve.covers(f))
        throw BadInput{std::string(option) + ": " + in_quotes(in.text(option)) +
                       " is outside the range of " + in_quotes(c->file) + " (" +
                       shortest_text(f) + range};
    }
    fmin = std::max(fmin, c->curve.min_hz());
    fmax = std::min(fmax, c->curve.max_hz());
  }
  if (!in.given("--fmin") && !in.given("--fmax") && !(fmin < fmax))
    throw BadInput{"the files have no range in common within 20 Hz to 20 kHz"};
  return response_grid(in, fmin, fmax);
}

Table response_table(const std::vector<double>& f,
                     const std::vector<CrossoverPoint>& rows) {
  std::vector<std::complex<double>> woofer, tweeter, sum, z;
  for (const CrossoverPoint& p : rows) {
    woofer.push_back(p.woofer);
    tweeter.push_back(p.tweeter);
    sum.push_back(p.sum);
    z.push_back(p.impedance_ohm);
  }
  Table t(f);
  t.add_level("woofer", woofer);
  t.add_level("tweeter", tweeter);
  t.add_level("sum", sum);
  t.add_impedance("impedance", z);
  return t;
}

// The response's columns: the levels, then their phases.
const std::vector<std::string> kResponseColumns = {
    "woofer_db",        "tweeter_db",         "sum_db",
    "woofer_phase_deg", "tweeter_phase_deg",  "sum_phase_deg",
    "impedance_ohm",    "impedance_phase_deg"};

std::string sheet(const std::vector<double>& f,
                  const std::vector<CrossoverPoint>& rows,
                  const std::string& title) {
  SheetPanel levels{"Level", "dB", {"woofer", "tweeter", "sum"}, {}, {}, {}};
  SheetPanel impedance{"Impedance", "ohm", {"amplifier load"}, {}, {}, {}};
  for (const CrossoverPoint& p : rows) {
    levels.rows.push_back(
        {level_db(p.woofer), level_db(p.tweeter), level_db(p.sum)});
    impedance.rows.push_back({std::abs(p.impedance_ohm)});
  }
  return sheet_svg(f, {levels, impedance}, title);
}

// `file`, given on the command line, as a circuit file in the folder of
// `circuit` names it: relative to that folder.
std::string path_beside(const std::string& file, const std::string& circuit) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path target = fs::absolute(file, e).lexically_normal();
  const fs::path folder =
      fs::absolute(circuit, e).lexically_normal().parent_path();
  fs::path relative = target.lexically_relative(folder);
  std::string written =
      (e || relative.empty() ? target : relative).generic_string();
  // A circuit file's fields are split at these; ";" starts a comment.
  if (written.find_first_of(" \t,=;") != std::string::npos || written.empty())
    throw BadInput{"--circuit: the path " + in_quotes(written) +
                   " has a space, a comma, '=' or ';', which a circuit file "
                   "cannot hold; rename it"};
  return written;
}

// The ladder `parts` as circuit lines from node `from` on, its nodes named
// `prefix` and a number; the node at its end.
std::string ladder_lines(const std::vector<Part>& parts,
                         const std::string& from, char prefix,
                         std::string& lines) {
  std::string node = from;
  int nodes = 0, coils = 0, capacitors = 0;
  for (const Part& p : parts) {
    const bool coil = p.kind == Part::kCoil;
    const std::string name = std::string(1, coil ? 'L' : 'C') + prefix +
                             std::to_string(coil ? ++coils : ++capacitors);
    const std::string value = shortest_text(p.value) + (coil ? "mH" : "uF");
    if (p.position == Part::kSeries) {
      const std::string next = prefix + std::to_string(++nodes);
      lines += name + " " + node + " " + next + " " + value + "\n";
      node = next;
    } else {
      lines += name + " " + node + " 0 " + value + "\n";
    }
  }
  return node;
}

// The crossover as a circuit file for `rodelak circuit`: the amplifier at
// 2.83 V, and per driver its ladder, its networks and its load.
std::string circuit_text(const Inputs& in, const Crossover& x,
                         const CrossoverOptions& options, double tweeter_ohm,
                         double woofer_ohm, const std::string& circuit,
                         const std::string& invocation) {
  auto load = [&](const char* driver, double nominal) {
    const std::string d = driver;
    std::string keys;
    if (in.given("--" + d + "-zma"))
      keys = "zma=" + path_beside(in.text("--" + d + "-zma"), circuit);
    else if (in.given("--" + d + "-driver"))
      keys = "datasheet=" + path_beside(in.text("--" + d + "-driver"), circuit);
    else
      keys = "r=" + shortest_text(nominal);
    if (in.given("--" + d + "-frd"))
      keys += " frd=" + path_beside(in.text("--" + d + "-frd"), circuit);
    return keys;
  };
  // The title is one line whatever the arguments held.
  std::string title = invocation;
  for (char& c : title)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string t = title +
                  "\n"
                  "* rodelak " RODELAK_VERSION
                  ": a starting point for `rodelak circuit`, order " +
                  std::to_string(x.order) + " " + std::string(x.alignment) +
                  ". Paths are from this file's folder.\n"
                  "* The amplifier, at the drivers' reference voltage.\n"
                  "V1 in 0 AC 2.83\n"
                  "* The woofer's low-pass, from the amplifier on.\n";
  const std::string w = ladder_lines(x.woofer, "in", 'w', t);
  if (options.zobel)
    t += "* The Zobel across the woofer: R = Re, C = Le/Re^2.\n"
         "RZw " +
         w + " wz " + shortest_text(options.zobel->r_ohm) + "\nCZw wz 0 " +
         shortest_text(options.zobel->c_uf) + "uF\n";
  t += "Xwoofer " + w + " 0 driver " + load("woofer", woofer_ohm) + "\n";
  t += "* The tweeter's high-pass, from the amplifier on.\n";
  std::string tw = ladder_lines(x.tweeter, "in", 't', t);
  if (options.lpad) {
    t += "* The L-pad: a series resistor, then one across the tweeter.\n"
         "RSt " +
         tw + " tp " + shortest_text(options.lpad->series_ohm) + "\nRPt tp 0 " +
         shortest_text(options.lpad->parallel_ohm) + "\n";
    tw = "tp";
  }
  if (x.tweeter_reversed) t += "* The tweeter wired reversed.\n";
  t += "Xtweeter " + (x.tweeter_reversed ? "0 " + tw : tw + " 0") + " driver " +
       load("tweeter", tweeter_ohm) + "\n.end\n";
  return t;
}

}  // namespace

void define_crossover_simulation_options(Inputs& in) {
  for (const char* driver : {"woofer", "tweeter"}) {
    const std::string d = driver;
    in.option("--" + d + "-zma", "FILE",
              "the " + d + "'s measured impedance (ZMA), its section's load");
    in.option("--" + d + "-driver", "FILE",
              "the " + d +
                  "'s datasheet file; its free-air impedance is the load "
                  "without a ZMA");
    in.option("--" + d + "-frd", "FILE",
              "the " + d + "'s measured response (FRD); give both or neither");
  }
  in.flag("--zobel", "a Zobel network (R = Re, C = Le/Re^2) across the woofer");
  in.option("--woofer-re", "OHM",
            "the woofer's Re for --zobel, over its datasheet's");
  in.option("--woofer-le", "MH",
            "the woofer's Le for --zobel, over its datasheet's");
  in.option("--tweeter-attenuation", "DB",
            "an L-pad on the tweeter, sized at its nominal impedance");
  in.option("--frd", "FILE",
            "also writes the summed response as an FRD file to FILE");
  in.option("--zma", "FILE",
            "also writes the impedance the amplifier sees as a ZMA file to "
            "FILE");
  in.option("--circuit", "FILE",
            "also writes the crossover, its networks and its drivers as a "
            "circuit file for rodelak circuit to FILE");
}

void add_crossover_simulation(const Inputs& in, const Crossover& x,
                              double design_hz, double tweeter_ohm,
                              double woofer_ohm, Report& r) {
  const bool simulated =
      in.given("--woofer-zma") || in.given("--tweeter-zma") ||
      in.given("--woofer-driver") || in.given("--tweeter-driver") ||
      in.given("--woofer-frd") || in.given("--tweeter-frd") ||
      in.flag("--zobel") || in.given("--tweeter-attenuation");
  for (const char* option : {"--woofer-re", "--woofer-le"})
    if (in.given(option) && !in.flag("--zobel"))
      throw BadInput{std::string(option) + " is for --zobel"};
  if (!simulated && !in.given("--frd") && !in.given("--zma") &&
      !in.given("--circuit"))
    return;
  if (in.given("--woofer-frd") != in.given("--tweeter-frd"))
    throw BadInput{
        std::string(in.given("--woofer-frd") ? "--woofer-frd"
                                             : "--tweeter-frd") +
        ": give both drivers' FRD files or neither: a measured level and the "
        "other driver's terminal voltage cannot be summed"};

  Section woofer{read_curve(in, "--woofer-zma", MeasurementKind::kZma),
                 read_curve(in, "--woofer-frd", MeasurementKind::kFrd),
                 read_driver(in, "--woofer-driver", r), woofer_ohm};
  Section tweeter{read_curve(in, "--tweeter-zma", MeasurementKind::kZma),
                  read_curve(in, "--tweeter-frd", MeasurementKind::kFrd),
                  read_driver(in, "--tweeter-driver", r), tweeter_ohm};

  CrossoverOptions options;
  if (in.flag("--zobel")) {
    std::optional<double> re = in.optional_positive("--woofer-re");
    std::optional<double> le = in.optional_positive("--woofer-le");
    if (!re && woofer.driver) re = woofer.driver->re_ohm;
    if (!le && woofer.driver && woofer.driver->le_mh > 0)
      le = woofer.driver->le_mh;
    if (!re || !le)
      throw BadInput{
          "--zobel needs the woofer's Re and Le: give --woofer-re and "
          "--woofer-le, or a --woofer-driver datasheet with both"};
    options.zobel = zobel(*re, *le);
    r.json["zobel"] = {{"r_ohm", options.zobel->r_ohm},
                       {"c_uf", options.zobel->c_uf}};
    r.rows.push_back({"zobel R", options.zobel->r_ohm, "ohm"});
    r.rows.push_back({"zobel C", options.zobel->c_uf, "uF"});
  }
  if (in.given("--tweeter-attenuation")) {
    options.lpad = lpad(tweeter_ohm, in.positive("--tweeter-attenuation"));
    r.json["lpad"] = {{"series_ohm", options.lpad->series_ohm},
                      {"parallel_ohm", options.lpad->parallel_ohm}};
    r.rows.push_back(
        {"tweeter L-pad series R", options.lpad->series_ohm, "ohm"});
    r.rows.push_back(
        {"tweeter L-pad parallel R", options.lpad->parallel_ohm, "ohm"});
  }

  if (in.given("--circuit"))
    r.add_output("--circuit", in.text("--circuit"),
                 circuit_text(in, x, options, tweeter_ohm, woofer_ohm,
                              in.text("--circuit"), r.invocation));

  std::vector<const Curve*> curves;
  for (const Section* s : {&woofer, &tweeter})
    for (const std::optional<Curve>* c : {&s->zma, &s->frd})
      if (*c) curves.push_back(&**c);
  r.frequencies = grid_within(in, curves);
  auto model = [&](double f) {
    return simulate_crossover(x, options,
                              {woofer.load(f), tweeter.load(f),
                               woofer.response(f), tweeter.response(f)},
                              f);
  };
  std::vector<CrossoverPoint> rows;
  for (double f : r.frequencies) rows.push_back(model(f));

  const Table t = response_table(r.frequencies, rows);
  if (simulated) {
    if (std::optional<ImpedanceMinimum> m =
            minimum_impedance(r.frequencies, rows)) {
      r.add("impedance_min_ohm", "lowest impedance", m->ohm, "ohm");
      r.add("impedance_min_hz", "lowest impedance at", m->f_hz, "Hz");
    }
    if (std::optional<double> fx =
            crossover_hz(r.frequencies, rows, design_hz, model))
      r.add("crossover_hz", "woofer and tweeter cross at", *fx, "Hz");
    else
      r.notes.push_back("woofer and tweeter do not cross between " +
                        three_digits(r.frequencies.front()) + " and " +
                        three_digits(r.frequencies.back()) + " Hz");
    if (in.flag("--response")) r.add_response(t, kResponseColumns);
    if (in.given("--svg")) r.picture = sheet(r.frequencies, rows, r.invocation);
  }
  if (in.given("--frd"))
    add_measurement_file(
        r, "--frd", in.text("--frd"), "the summed response of the crossover",
        "frequency_hz level_db phase_deg", t, "sum_db", "sum_phase_deg");
  if (in.given("--zma"))
    add_measurement_file(r, "--zma", in.text("--zma"),
                         "the impedance the amplifier sees",
                         "frequency_hz impedance_ohm phase_deg", t,
                         "impedance_ohm", "impedance_phase_deg");
}
