#include "cli/crossover_simulation.h"

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acoustics/crossover_model.h"
#include "acoustics/driver.h"
#include "acoustics/measured_curve.h"
#include "cli/driver_options.h"
#include "cli/response_options.h"
#include "cli/version.h"
#include "formats/measurement_file.h"
#include "formats/netlist_writer.h"
#include "formats/sheet_svg.h"
#include "platform/platform.h"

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

std::string response_table(const std::vector<double>& f,
                           const std::vector<CrossoverPoint>& rows) {
  std::string csv =
      "frequency_hz,woofer_db,tweeter_db,sum_db,woofer_phase_deg,"
      "tweeter_phase_deg,sum_phase_deg,impedance_ohm,impedance_phase_deg\n";
  for (std::size_t i = 0; i < f.size(); ++i) {
    const CrossoverPoint& p = rows[i];
    for (double v :
         {f[i], level_db(p.woofer), level_db(p.tweeter), level_db(p.sum),
          phase_deg(p.woofer), phase_deg(p.tweeter), phase_deg(p.sum),
          std::abs(p.impedance_ohm), phase_deg(p.impedance_ohm)})
      csv += shortest_text(v) + ",";
    csv.back() = '\n';
  }
  return csv;
}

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

// The crossover as a circuit file for `rodelak circuit`.
std::string circuit_text(const Inputs& in, const Crossover& x,
                         const CrossoverOptions& options, double tweeter_ohm,
                         double woofer_ohm, const std::string& circuit,
                         const std::string& invocation) {
  auto files = [&](const std::string& d, double nominal) {
    NetlistDriverFiles f;
    f.nominal_ohm = nominal;
    for (auto [key, path] : {std::pair{"-zma", &f.zma},
                             {"-driver", &f.datasheet},
                             {"-frd", &f.frd}}) {
      // A ZMA is the load over a datasheet, whose path is then not written.
      if (!in.given("--" + d + key) ||
          (path == &f.datasheet && in.given("--" + d + "-zma")))
        continue;
      *path = platform::working_path_to_file(circuit, in.text("--" + d + key));
      if (!netlist_path_fits(*path))
        throw BadInput{"--circuit: the path " + in_quotes(*path) +
                       " has a space, a comma, '=' or ';', which a circuit "
                       "file cannot hold; rename it"};
    }
    return f;
  };
  return crossover_netlist_text(
      {invocation, "rodelak " RODELAK_VERSION, x, options.zobel, options.lpad,
       files("woofer", woofer_ohm), files("tweeter", tweeter_ohm)});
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
    r.files.emplace_back(in.text("--circuit"),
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
    if (in.flag("--response")) r.output = response_table(r.frequencies, rows);
    if (in.given("--svg")) r.picture = sheet(r.frequencies, rows, r.invocation);
  }
  if (in.given("--frd")) {
    std::vector<MeasurementPoint> points;
    for (std::size_t i = 0; i < rows.size(); ++i)
      points.push_back(
          {r.frequencies[i], level_db(rows[i].sum), phase_deg(rows[i].sum)});
    add_measurement_file(r, in.text("--frd"),
                         "the summed response of the crossover",
                         "frequency_hz level_db phase_deg", points);
  }
  if (in.given("--zma")) {
    std::vector<MeasurementPoint> points;
    for (std::size_t i = 0; i < rows.size(); ++i)
      points.push_back({r.frequencies[i], std::abs(rows[i].impedance_ohm),
                        phase_deg(rows[i].impedance_ohm)});
    add_measurement_file(r, in.text("--zma"),
                         "the impedance the amplifier sees",
                         "frequency_hz impedance_ohm phase_deg", points);
  }
}
