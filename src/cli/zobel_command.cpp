// zobel: the Zobel network for a voice coil, from its Re and Le, or fitted
// to a driver's measured or modelled impedance.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/networks.h"
#include "acoustics/preferred_values.h"
#include "acoustics/zobel_fit.h"
#include "cli/commands.h"
#include "cli/driver_loads.h"
#include "formats/text.h"

namespace {

// The options that only a driver's impedance gives a meaning.
const char* const kFitOptions[] = {"--stages", "--fmin", "--fmax", "--series",
                                   "--zma"};

// The driver's impedance at its rows, and what it is, for messages.
struct DriverImpedance {
  std::vector<double> f_hz;
  std::vector<std::complex<double>> z_ohm;
  std::string source;  // "'FILE'" or "the model of 'FILE'"
};

DriverImpedance read_impedance(const Inputs& in, Report& r) {
  DriverImpedance d;
  if (in.given("--driver-zma")) {
    PointBudget budget{kMeasurementMaxPoints};
    const LoadCurve c =
        read_load_curve(in.text("--driver-zma"), MeasurementKind::kZma, budget);
    for (const MeasurementPoint& p : c.curve.points()) {
      d.f_hz.push_back(p.f_hz);
      d.z_ohm.push_back(std::polar(p.value, p.phase_deg * kPi / 180));
    }
    d.source = in_quotes(c.file);
    return d;
  }
  DriverLoad load;
  load.datasheet = read_load_datasheet(in.text("--driver"), r);
  d.f_hz = datasheet_model_grid_hz();
  for (double f : d.f_hz) d.z_ohm.push_back(load.impedance(f));
  d.source = "the model of " + in_quotes(in.text("--driver"));
  return d;
}

// The band's rows: --fmin and --fmax, each within the rows' range, else the
// default band's ends.
ZobelBand band_of(const Inputs& in, const DriverImpedance& d) {
  ZobelBand b = default_zobel_band(d.z_ohm);
  const double lo = d.f_hz.front(), hi = d.f_hz.back();
  for (const char* option : {"--fmin", "--fmax"})
    if (in.given(option)) {
      const double f = in.frequency(option);
      if (f < lo || f > hi)
        throw BadInput{std::string(option) + ": " + in_quotes(in.text(option)) +
                       " is outside the range of " + d.source + " (from " +
                       shortest_text(lo) + " to " + shortest_text(hi) + " Hz)"};
    }
  if (in.given("--fmin")) {
    const double f = in.frequency("--fmin");
    b.first = 0;
    while (d.f_hz[b.first] < f) ++b.first;
  }
  if (in.given("--fmax")) {
    const double f = in.frequency("--fmax");
    b.last = d.f_hz.size() - 1;
    while (d.f_hz[b.last] > f) --b.last;
  }
  if (in.given("--fmin") && in.given("--fmax") &&
      !(in.frequency("--fmin") < in.frequency("--fmax")))
    throw BadInput{"--fmin: " + in_quotes(in.text("--fmin")) +
                   " must be below --fmax (" + in.text("--fmax") + ")"};
  return b;
}

std::optional<int> series_of(const Inputs& in) {
  if (!in.given("--series")) return std::nullopt;
  const std::string& s = in.text("--series");
  const std::optional<int> series = e_series_named(s);
  if (!series && lower(s) != "none")
    throw BadInput{"--series: " + in_quotes(s) +
                   " is not one of E6, E12, E24, E48, E96 or none"};
  return series;
}

// What the fit's bounds did: a branch whose C ends at its lowest is all but
// open; any other value at a bound was held back by it.
void add_bound_notes(const ZobelFit& fit, Report& r) {
  const char* names[] = {"R", "C", "R2", "C2"};
  std::vector<std::string> held;
  for (std::size_t i = 0; i < fit.at_bound.size(); ++i) {
    if (fit.at_bound[i] == BoundReached::kNone) continue;
    if (i % 2 == 1 && fit.at_bound[i] == BoundReached::kLower)
      r.notes.push_back(
          std::string("fit: ") + (i == 1 ? "the branch" : "the second branch") +
          " does next to nothing (" + names[i] + " at the fit's lowest, " +
          three_digits(kZobelCMinUf) + " uF)" +
          (i == 1 ? ": the band needs no Zobel" : ": one stage is enough"));
    else
      held.push_back(names[i]);
  }
  if (held.size() == 1)
    r.notes.push_back("fit: " + held[0] +
                      " ends at a bound of the fit, which holds it back");
  else if (!held.empty()) {
    std::string list = held[0];
    for (std::size_t i = 1; i < held.size(); ++i)
      list += (i + 1 == held.size() ? " and " : ", ") + held[i];
    r.notes.push_back("fit: " + list +
                      " end at a bound of the fit, which holds them back");
  }
}

void run_fitted_zobel(const Inputs& in, Report& r) {
  const int stages = in.whole("--stages", 1, 1, 2, "1 or 2");
  const std::optional<int> series = series_of(in);
  const DriverImpedance d = read_impedance(in, r);
  const ZobelBand band = band_of(in, d);
  ZobelProblem p;
  for (std::size_t i = band.first; i <= band.last && i < d.f_hz.size(); ++i) {
    p.f_hz.push_back(d.f_hz[i]);
    p.z_ohm.push_back(d.z_ohm[i]);
  }
  const std::size_t needed = 2 * std::size_t(stages) + 1;
  if (p.f_hz.size() < needed) {
    const bool given = in.given("--fmin") || in.given("--fmax");
    throw BadInput{
        (given ? std::string("--fmin and --fmax: the band")
               : std::string("the band from the lowest impedance "
                             "above the resonance to the last row")) +
        " holds " + std::to_string(p.f_hz.size()) + " rows of " + d.source +
        "; the fit needs at least " + std::to_string(needed) +
        (given ? "" : ": give --fmin and --fmax")};
  }

  const ZobelFit fit = fit_zobel(p, stages, series);
  r.add("r_ohm", "resistor R", fit.branches[0].r_ohm, "ohm");
  r.add("c_uf", "capacitor C", fit.branches[0].c_uf, "uF");
  if (stages == 2) {
    r.add("r2_ohm", "second resistor R2", fit.branches[1].r_ohm, "ohm");
    r.add("c2_uf", "second capacitor C2", fit.branches[1].c_uf, "uF");
  }
  r.add("rt_ohm", "flattened to Rt", fit.rt_ohm, "ohm");
  r.add("fmin_hz", "over the band from", p.f_hz.front(), "Hz");
  r.add("fmax_hz", "to", p.f_hz.back(), "Hz");
  r.add("deviation_before_percent", "largest deviation from Rt, driver alone",
        fit.deviation_before_percent, "%");
  r.add("deviation_after_percent", "largest deviation from Rt, with the Zobel",
        fit.deviation_after_percent, "%");

  add_bound_notes(fit, r);

  if (!in.given("--zma")) return;
  std::vector<std::complex<double>> z;
  for (std::size_t i = 0; i < d.f_hz.size(); ++i)
    z.push_back(with_zobel(d.z_ohm[i], d.f_hz[i], fit.branches));
  Table t(d.f_hz);
  t.add_impedance("impedance", z);
  add_measurement_file(r, "--zma", in.text("--zma"),
                       "the driver's impedance with its Zobel across it",
                       "frequency_hz impedance_ohm phase_deg", t,
                       "impedance_ohm", "impedance_phase_deg");
}

}  // namespace

void define_zobel(Inputs& in) {
  in.option("--re", "OHM",
            "DC resistance of the voice coil Re, in ohm (with --le)");
  in.option("--le", "MH", "inductance of the voice coil Le, in mH (with --re)");
  in.option("--driver-zma", "FILE",
            "instead, fits the Zobel to the driver's measured impedance, a "
            "ZMA file");
  in.option("--driver", "FILE",
            "instead, fits the Zobel to the modelled impedance of a datasheet "
            "file, 48 points an octave from 10 Hz to 20 kHz");
  in.option("--stages", "1|2",
            "R-C branches across the driver, fitted together; default 1");
  in.option("--fmin", "HZ",
            "lowest frequency the fit flattens; default the lowest impedance "
            "above the resonance");
  in.option("--fmax", "HZ",
            "highest frequency the fit flattens; default the impedance's "
            "last");
  in.option("--series", "E6|E12|E24|E48|E96|none",
            "the values the resistors and capacitors are chosen from; "
            "default none, the fitted values");
  in.option("--zma", "FILE",
            "also writes the impedance with the Zobel as a ZMA file to FILE");
}

void run_zobel(const Inputs& in, Report& r) {
  const bool zma = in.given("--driver-zma"), sheet = in.given("--driver");
  if (zma || sheet) {
    for (const char* option : {"--re", "--le"})
      if (in.given(option))
        throw BadInput{std::string(option) +
                       " sizes the Zobel from Re and Le; the fit to " +
                       (zma ? "--driver-zma" : "--driver") + " takes neither"};
    if (zma && sheet)
      throw BadInput{
          "--driver-zma and --driver cannot be used together: the Zobel is "
          "fitted to one impedance"};
    run_fitted_zobel(in, r);
    return;
  }
  for (const char* option : kFitOptions)
    if (in.given(option))
      throw BadInput{std::string(option) +
                     " needs the driver's impedance: --driver-zma or --driver"};
  for (const char* option : {"--re", "--le"})
    if (!in.given(option)) throw BadInput{std::string(option) + " is required"};
  double re = in.positive("--re");
  double le = in.positive("--le");
  Zobel z = zobel(re, le);
  r.add("r_ohm", "resistor R", z.r_ohm, "ohm");
  r.add("c_uf", "capacitor C", z.c_uf, "uF");
}
