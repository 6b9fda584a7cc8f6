#include "cli/driver_loads.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "acoustics/minimum_phase.h"
#include "cli/driver_options.h"
#include "cli/response_options.h"
#include "formats/measurement_file.h"

namespace {

using Complex = std::complex<double>;

std::string range_text(const MeasuredCurve& c) {
  return "from " + shortest_text(c.min_hz()) + " to " +
         shortest_text(c.max_hz()) + " Hz";
}

// The default range 20 Hz to 20 kHz cut to where every curve has data.
std::pair<double, double> common_range(
    const std::vector<const LoadCurve*>& curves) {
  double fmin = 20, fmax = 20000;
  for (const LoadCurve* c : curves) {
    fmin = std::max(fmin, c->curve.min_hz());
    fmax = std::min(fmax, c->curve.max_hz());
  }
  return {fmin, fmax};
}

}  // namespace

Complex DriverLoad::impedance(double f_hz) const {
  if (zma) return zma->curve.complex_at(f_hz);
  if (datasheet) return free_air_impedance(*datasheet, f_hz);
  return nominal_ohm;
}

Complex DriverLoad::response(double f_hz) const {
  return frd ? frd->curve.complex_at(f_hz) : Complex(1);
}

LoadCurve read_load_curve(const std::string& file, MeasurementKind kind,
                          PointBudget& budget, const FrdPhase& phase) {
  // Read as it arrives, so that only the numbers are kept, never the text.
  MeasurementReader reader(file, kind, &budget,
                           MeasurementOptions{phase.minimum, phase.hint});
  input_file_pieces(file, kMeasurementMaxBytes,
                    [&reader](std::string_view piece) { reader.add(piece); });
  MeasurementFile m = reader.finish();
  if (!m.error.empty()) throw BadInput{m.error};
  double low = 0, high = 0;
  bool capped = false;
  if (!m.has_phase && phase.fill) {
    std::vector<double> f, level;
    f.reserve(m.points.size());
    level.reserve(m.points.size());
    for (const MeasurementPoint& p : m.points)
      f.push_back(p.f_hz), level.push_back(p.value);
    if (std::string why = minimum_phase_refusal(f); !why.empty())
      throw BadInput{in_quotes(file) + " " + why +
                     (minimum_phase_too_little(why)
                          ? ", too little for the minimum phase of its level"
                          : "")};
    MinimumPhase mp = minimum_phase(f, level);
    for (std::size_t i = 0; i < m.points.size(); ++i) {
      // Never a phase that is not finite, whatever the levels' extremes.
      if (!std::isfinite(mp.phase_deg[i]))
        throw BadInput{in_quotes(file) +
                       ": the minimum phase of its level "
                       "is out of range at " +
                       shortest_text(f[i]) + " Hz"};
      m.points[i].phase_deg = mp.phase_deg[i];
    }
    low = mp.slope_low_db_per_octave;
    high = mp.slope_high_db_per_octave;
    capped = mp.grid_capped;
  }
  return LoadCurve{file,        MeasuredCurve(std::move(m.points), kind),
                   m.has_phase, low,
                   high,        capped};
}

std::string minimum_phase_note(const LoadCurve& c) {
  auto slope = [](double s) { return (s > 0 ? "+" : "") + three_digits(s); };
  return "the minimum phase of its level (its ends continued at " +
         slope(c.slope_low_db_per_octave) + " and " +
         slope(c.slope_high_db_per_octave) + " dB per octave" +
         (c.grid_capped ? ", on a grid of 2^21 bins, coarser than its range "
                          "needs)"
                        : ")");
}

const char* phase_source(const LoadCurve& c) {
  return c.measured_phase ? "measured" : "minimum";
}

Driver read_load_datasheet(const std::string& file, Report& r) {
  DriverInput in = read_datasheet_file(file);
  DriverCompletion c = complete_driver(in.parameters, in.air);
  if (!c.error.empty()) throw BadInput{in_quotes(file) + ": " + c.error};
  add_mismatch_warnings(c.mismatches, r, in_quotes(file) + ": ");
  return *c.driver;
}

std::vector<double> datasheet_model_grid_hz() {
  constexpr double kFminHz = 10, kFmaxHz = 20000;
  constexpr int kPointsPerOctave = 48;
  std::vector<double> f;
  for (int k = 0;; ++k) {
    const double hz = kFminHz * std::exp2(double(k) / kPointsPerOctave);
    if (hz >= kFmaxHz * (1 - 1e-12)) break;
    f.push_back(hz);
  }
  f.push_back(kFmaxHz);
  return f;
}

DriverGrids driver_grids(
    const Inputs& in, const std::vector<const DriverLoad*>& loads,
    const std::vector<double>* sweep_hz,
    const std::function<BadInput(const std::string&)>& sweep_error) {
  std::vector<const LoadCurve*> curves, impedances;
  for (const DriverLoad* d : loads) {
    if (d->zma) curves.push_back(&*d->zma), impedances.push_back(&*d->zma);
    if (d->frd) curves.push_back(&*d->frd);
  }
  const bool low_given = in.given("--fmin"), high_given = in.given("--fmax");
  for (const LoadCurve* c : curves)
    for (const char* option : {"--fmin", "--fmax"}) {
      if (!in.given(option)) continue;
      const double f = in.positive(option);
      if (!c->curve.covers(f))
        throw BadInput{std::string(option) + ": " + in_quotes(in.text(option)) +
                       " is outside the range of " + in_quotes(c->file) + " (" +
                       shortest_text(f) + " Hz, " + range_text(c->curve) + ")"};
    }
  if (sweep_hz) {
    const std::vector<double>& f = *sweep_hz;
    for (const LoadCurve* c : curves)
      if ((!low_given && !c->curve.covers(f.front())) ||
          (!high_given && !c->curve.covers(f.back())))
        throw sweep_error(shortest_text(f.front()) + " to " +
                          shortest_text(f.back()) +
                          " Hz is outside the range of " + in_quotes(c->file) +
                          " (" + range_text(c->curve) + ")");
    if (!low_given && !high_given) return {f, f};
    std::vector<double> g = response_grid(in, f.front(), f.back());
    return {g, g};
  }
  const auto [fmin, fmax] = common_range(curves);
  if (!low_given && !high_given && !(fmin < fmax))
    throw BadInput{"the files have no range in common within 20 Hz to 20 kHz"};
  DriverGrids g;
  g.response_hz = response_grid(in, fmin, fmax);
  const auto [zmin, zmax] = common_range(impedances);
  if (zmin == fmin && zmax == fmax)
    g.load_hz = g.response_hz;
  else
    g.load_hz = response_grid(in, zmin, zmax);
  return g;
}

void sample_loads(Circuit& c, const std::vector<const DriverLoad*>& loads,
                  const std::vector<double>& f_hz, bool responses) {
  for (std::size_t d = 0; d < loads.size(); ++d) {
    CircuitDriver& k = c.drivers[d];
    k.impedance_ohm.clear();
    k.response.clear();
    k.impedance_ohm.reserve(f_hz.size());
    for (double f : f_hz) k.impedance_ohm.push_back(loads[d]->impedance(f));
    if (responses && loads[d]->frd) {
      k.response.reserve(f_hz.size());
      for (double f : f_hz) k.response.push_back(loads[d]->response(f));
    }
  }
}

CircuitModel load_model(const Circuit& c,
                        const std::vector<const DriverLoad*>& loads,
                        bool responses, GainsAt gains) {
  return [&c, loads, responses, gains](double f) {
    std::vector<DriverAt> at;
    at.reserve(loads.size());
    for (const DriverLoad* d : loads)
      at.push_back({d->impedance(f), responses ? d->response(f) : Complex(1)});
    return solve_circuit_at(c, f, at, gains ? gains(f) : SourceGains());
  };
}

void add_sum_and_load_files(const Inputs& in, const Table& t,
                            const std::string& what, Report& r) {
  if (in.given("--frd"))
    add_measurement_file(r, "--frd", in.text("--frd"), what,
                         "frequency_hz level_db phase_deg", t, "sum_db",
                         "sum_phase_deg");
  if (in.given("--zma"))
    add_measurement_file(r, "--zma", in.text("--zma"),
                         "the impedance the amplifier sees",
                         "frequency_hz impedance_ohm phase_deg", t,
                         "impedance_ohm", "impedance_phase_deg");
}
