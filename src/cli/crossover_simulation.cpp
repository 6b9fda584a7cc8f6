#include "cli/crossover_simulation.h"

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/circuit_analysis.h"
#include "acoustics/ladder_circuit.h"
#include "acoustics/response.h"
#include "acoustics/zobel_fit.h"
#include "cli/crossover_circuit_file.h"
#include "cli/driver_loads.h"
#include "cli/response_options.h"
#include "formats/measurement_file.h"
#include "formats/sheet_svg.h"

namespace {

// Whether --DRIVER-phase asks for the minimum phase of the driver's FRD.
bool minimum_phase_asked(const Inputs& in, const std::string& driver) {
  const std::string option = "--" + driver + "-phase";
  if (!in.given(option)) return false;
  const std::string& v = in.text(option);
  if (v != "minimum" && v != "measured")
    throw BadInput{option + ": " + in_quotes(v) +
                   " is not 'minimum' or 'measured'"};
  if (!in.given("--" + driver + "-frd"))
    throw BadInput{option + " is the phase of --" + driver + "-frd; give it"};
  return v == "minimum";
}

// One driver's load from its options --DRIVER-zma, --DRIVER-frd,
// --DRIVER-phase and --DRIVER-driver, over its nominal impedance.
DriverLoad load_of(const Inputs& in, const std::string& driver,
                   double nominal_ohm, PointBudget& budget, Report& r) {
  DriverLoad d;
  d.nominal_ohm = nominal_ohm;
  const std::string zma = "--" + driver + "-zma", frd = "--" + driver + "-frd",
                    sheet = "--" + driver + "-driver";
  const bool minimum = minimum_phase_asked(in, driver);
  if (in.given(zma))
    d.zma = read_load_curve(in.text(zma), MeasurementKind::kZma, budget);
  if (in.given(frd)) {
    d.frd = read_load_curve(in.text(frd), MeasurementKind::kFrd, budget,
                            {minimum, "--" + driver + "-phase minimum"});
    r.add_field(driver + "_phase", phase_source(*d.frd));
    if (!d.frd->measured_phase)
      r.notes.push_back("the " + driver +
                        "'s phase: " + minimum_phase_note(*d.frd));
  }
  if (in.given(sheet)) d.datasheet = read_load_datasheet(in.text(sheet), r);
  return d;
}

// One R-C branch fitted to `d`'s modelled impedance over the default band.
Zobel fitted_zobel(const Driver& d) {
  const std::vector<double> f = datasheet_model_grid_hz();
  std::vector<std::complex<double>> z;
  for (double hz : f) z.push_back(free_air_impedance(d, hz));
  const ZobelBand band = default_zobel_band(z);
  ZobelProblem p;
  for (std::size_t i = band.first; i <= band.last; ++i) {
    p.f_hz.push_back(f[i]);
    p.z_ohm.push_back(z[i]);
  }
  const ZobelBranch b = fit_zobel(p, 1).branches[0];
  return {b.r_ohm, b.c_uf};
}

// The networks --zobel and --tweeter-attenuation ask for, in `r` too.
CrossoverOptions networks_of(const Inputs& in, const DriverLoad& woofer,
                             double tweeter_ohm, Report& r) {
  CrossoverOptions options;
  if (in.flag("--zobel")) {
    std::optional<double> re = in.optional_positive("--woofer-re");
    std::optional<double> le = in.optional_positive("--woofer-le");
    // A semi-inductance coil has no one Le: its Zobel is fitted to the
    // datasheet's impedance, as `zobel --driver` fits it.
    const bool semi = !re && !le && woofer.datasheet &&
                      woofer.datasheet->voice_coil == VoiceCoil::Model::kSemi;
    if (!re && woofer.datasheet) re = woofer.datasheet->re_ohm;
    if (!le && woofer.datasheet && woofer.datasheet->le_mh > 0)
      le = woofer.datasheet->le_mh;
    if (!semi && (!re || !le))
      throw BadInput{
          "--zobel needs the woofer's Re and Le: give --woofer-re and "
          "--woofer-le, or a --woofer-driver datasheet with both"};
    options.zobel = semi ? fitted_zobel(*woofer.datasheet) : zobel(*re, *le);
    if (semi)
      r.notes.push_back(
          "zobel: fitted to the woofer's semi-inductance model, as rodelak "
          "zobel --driver fits it");
    r.add_field("zobel", Value::record({{"r_ohm", options.zobel->r_ohm},
                                        {"c_uf", options.zobel->c_uf}}));
    r.add_row("zobel R", options.zobel->r_ohm, "ohm");
    r.add_row("zobel C", options.zobel->c_uf, "uF");
  }
  if (in.given("--tweeter-attenuation")) {
    options.lpad = lpad(tweeter_ohm, in.positive("--tweeter-attenuation"));
    r.add_field("lpad",
                Value::record({{"series_ohm", options.lpad->series_ohm},
                               {"parallel_ohm", options.lpad->parallel_ohm}}));
    r.add_row("tweeter L-pad series R", options.lpad->series_ohm, "ohm");
    r.add_row("tweeter L-pad parallel R", options.lpad->parallel_ohm, "ohm");
  }

  return options;
}

std::vector<CircuitRow> solved_rows(const Circuit& c,
                                    const std::vector<double>& f) {
  CircuitSolution s = solve_circuit(c, f);
  if (s.singular_hz)
    throw BadInput{"the crossover cannot be solved at " +
                   shortest_text(*s.singular_hz) +
                   " Hz: its equations are singular there"};
  return std::move(s.rows);
}

// Of the frequencies where the woofer's and the tweeter's levels are
// equal, the one nearest `nominal_hz` in log f, the lower on a tie.
std::optional<double> crossing_near(const std::vector<double>& f,
                                    const std::vector<CircuitRow>& rows,
                                    double nominal_hz,
                                    const CircuitModel& model) {
  std::optional<double> nearest;
  for (const LevelCrossing& x : level_crossings(
           f, rows, kLadderWoofer, kLadderTweeter, f.front(), f.back(), model))
    if (!nearest || std::abs(std::log(x.f_hz / nominal_hz)) <
                        std::abs(std::log(*nearest / nominal_hz)))
      nearest = x.f_hz;
  return nearest;
}

// The response's columns: the levels, then their phases.
const std::vector<std::string> kResponseColumns = {
    "woofer_db",        "tweeter_db",         "sum_db",
    "woofer_phase_deg", "tweeter_phase_deg",  "sum_phase_deg",
    "impedance_ohm",    "impedance_phase_deg"};

Table response_table(const std::vector<double>& f,
                     const std::vector<CircuitRow>& rows) {
  std::vector<std::complex<double>> woofer, tweeter, sum, z;
  for (const CircuitRow& p : rows) {
    woofer.push_back(p.output[kLadderWoofer]);
    tweeter.push_back(p.output[kLadderTweeter]);
    sum.push_back(p.sum);
    z.push_back(p.load_ohm);
  }
  Table t(f);
  t.add_level("woofer", woofer);
  t.add_level("tweeter", tweeter);
  t.add_level("sum", sum);
  t.add_impedance("impedance", z);
  return t;
}

std::string sheet(const std::vector<double>& f,
                  const std::vector<CircuitRow>& rows,
                  const std::string& title) {
  SheetPanel levels{"Level", "dB", {"woofer", "tweeter", "sum"}, {}, {}, {}};
  SheetPanel impedance{"Impedance", "ohm", {"amplifier load"}, {}, {}, {}};
  for (const CircuitRow& p : rows) {
    levels.rows.push_back({level_db(p.output[kLadderWoofer]),
                           level_db(p.output[kLadderTweeter]),
                           level_db(p.sum)});
    impedance.rows.push_back({std::abs(p.load_ohm)});
  }
  return sheet_svg(f, {levels, impedance}, title);
}

// The lowest load over where both impedances are known, and the crossing
// over the responses' range.
void add_analysis(const Inputs& in, const Circuit& c,
                  const std::vector<const DriverLoad*>& loads,
                  const DriverGrids& grids, const std::vector<CircuitRow>& rows,
                  double design_hz, Report& r) {
  const std::vector<double>& f = grids.response_hz;
  const CircuitModel model = cached_model(load_model(c, loads));
  const bool same = grids.load_hz == f;
  std::vector<CircuitRow> load_rows;
  Circuit load_circuit;
  if (!same) {
    load_circuit = c;
    sample_loads(load_circuit, loads, grids.load_hz, false);
    load_rows = solved_rows(load_circuit, grids.load_hz);
  }
  r.add_field("load_range_hz",
              Value::list({grids.load_hz.front(), grids.load_hz.back()}));
  r.add_field("response_range_hz", Value::list({f.front(), f.back()}));
  if (!same)
    r.notes.push_back("the load from " + three_digits(grids.load_hz.front()) +
                      " to " + three_digits(grids.load_hz.back()) +
                      " Hz, where both impedances are known; the responses "
                      "from " +
                      three_digits(f.front()) + " to " +
                      three_digits(f.back()) + " Hz");
  if (std::optional<Extremum> m =
          same ? lowest_impedance(f, rows, model)
               : lowest_impedance(
                     grids.load_hz, load_rows,
                     cached_model(load_model(load_circuit, loads, false)))) {
    r.add("impedance_min_ohm", "lowest impedance", m->value, "ohm");
    r.add("impedance_min_hz", "lowest impedance at", m->f_hz, "Hz");
  }
  if (std::optional<double> fx = crossing_near(f, rows, design_hz, model))
    r.add("crossover_hz", "woofer and tweeter cross at", *fx, "Hz");
  else
    r.notes.push_back("woofer and tweeter do not cross between " +
                      three_digits(f.front()) + " and " +
                      three_digits(f.back()) + " Hz");
  if (in.flag("--response"))
    r.add_response(response_table(f, rows), kResponseColumns);
  if (in.given("--svg")) r.picture = sheet(f, rows, r.invocation);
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
              "the " + d +
                  "'s measured response (FRD), with or without a phase "
                  "column; give both or neither");
    in.option("--" + d + "-phase", "minimum|measured",
              "the " + d +
                  "'s phase: the FRD's own (measured, the default) or the "
                  "minimum phase of its level; an FRD without a phase gets "
                  "the minimum phase");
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
      in.given("--woofer-phase") || in.given("--tweeter-phase") ||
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

  PointBudget budget{kMeasurementMaxPoints};
  const DriverLoad woofer = load_of(in, "woofer", woofer_ohm, budget, r);
  const DriverLoad tweeter = load_of(in, "tweeter", tweeter_ohm, budget, r);
  const CrossoverOptions options = networks_of(in, woofer, tweeter_ohm, r);
  if (in.given("--circuit"))
    r.add_output("--circuit", in.text("--circuit"),
                 circuit_text(in, x, options, tweeter_ohm, woofer_ohm,
                              in.text("--circuit"), r.invocation));

  const std::vector<const DriverLoad*> loads{&woofer, &tweeter};
  const DriverGrids grids = driver_grids(in, loads);
  r.frequencies = grids.response_hz;
  Circuit c = ladder_circuit(x, options);
  sample_loads(c, loads, r.frequencies);
  const std::vector<CircuitRow> rows = solved_rows(c, r.frequencies);
  if (simulated) add_analysis(in, c, loads, grids, rows, design_hz, r);
  const Table t = response_table(r.frequencies, rows);
  add_sum_and_load_files(in, t, "the summed response of the crossover", r);
}
