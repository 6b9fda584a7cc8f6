// frd: a look at a measured response file: its range, its level and the
// slopes of its ends, and with a phase the delay it holds beyond its
// minimum phase; the file again with its minimum phase, with a delay taken
// out or smoothed, and its picture.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/minimum_phase.h"
#include "acoustics/phase_delay.h"
#include "acoustics/smoothing.h"
#include "cli/commands.h"
#include "cli/driver_loads.h"
#include "formats/sheet_svg.h"
#include "formats/text.h"

namespace {

// A phase in degrees moved by whole turns into (-180, 180].
double wrapped(double deg) {
  double w = std::remainder(deg, 360.0);
  return w == -180 ? 180 : w + 0.0;
}

// "20.0 to 20000 Hz"
std::string band_text(double low_hz, double high_hz) {
  return three_digits(low_hz) + " to " + three_digits(high_hz) + " Hz";
}

// What the file holds, as read.
struct Measured {
  std::string file;
  std::optional<LoadCurve> curve;
  std::vector<double> f_hz, level_db;
  std::vector<double> phase_deg;  // unwrapped; empty without a phase
  const std::vector<MeasurementPoint>& points() const {
    return curve->curve.points();
  }
  bool has_phase;
  bool phase_ignored = false;  // a third column left unread
};

// The file, its phase as measured. With --minimum-phase a file that cannot
// be read with its third column (one that holds group delay) is read
// without it: the option then ignores that column.
Measured read_file(const Inputs& in) {
  Measured m;
  m.file = in.text("file");
  const FrdPhase measured{false, "--minimum-phase", false};
  std::optional<LoadCurve>& c = m.curve;
  try {
    PointBudget budget{kMeasurementMaxPoints};
    c = read_load_curve(m.file, MeasurementKind::kFrd, budget, measured);
  } catch (const BadInput&) {
    if (!in.given("--minimum-phase")) throw;
    PointBudget budget{kMeasurementMaxPoints};
    c = read_load_curve(m.file, MeasurementKind::kFrd, budget,
                        {true, "--minimum-phase", false});
    m.phase_ignored = true;
  }
  m.has_phase = c->measured_phase;
  const std::size_t rows = m.points().size();
  m.f_hz.reserve(rows);
  m.level_db.reserve(rows);
  if (m.has_phase) m.phase_deg.reserve(rows);
  for (const MeasurementPoint& p : m.points()) {
    m.f_hz.push_back(p.f_hz);
    m.level_db.push_back(p.value);
    if (m.has_phase) m.phase_deg.push_back(p.phase_deg);
  }
  return m;
}

// The N of --smooth N FILE: one of the fractions smooth_octave takes.
int smoothing_fraction(const std::string& text) {
  int n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  const int allowed[] = {1, 2, 3, 6, 12, 24, 48};
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() ||
      std::find(std::begin(allowed), std::end(allowed), n) == std::end(allowed))
    throw BadInput{"--smooth: " + in_quotes(text) +
                   " is not 1, 2, 3, 6, 12, 24 or 48 (1/N octave)"};
  return n;
}

// The figures of the look, and what the outputs need of them.
struct Look {
  double median_db;
  EndSlopes slopes;
  std::optional<MinimumPhase> minimum;
  std::string refusal;  // why there is no minimum phase
  std::optional<ExcessDelay> delay;
  std::size_t delay_rows = 0;  // the rows within 10 dB of the median
};

Look look_at(const Measured& m, bool minimum_needed) {
  Look k;
  k.median_db = median_level_db(m.level_db);
  k.slopes = end_slopes(m.f_hz, m.level_db);
  k.refusal = minimum_phase_refusal(m.f_hz);
  if (!k.refusal.empty() || !(minimum_needed || m.has_phase)) return k;
  k.minimum = minimum_phase(m.f_hz, m.level_db);
  if (!m.has_phase) return k;
  for (double db : m.level_db)
    if (std::fabs(db - k.median_db) <= 10) ++k.delay_rows;
  k.delay = excess_delay(m.f_hz, m.level_db, m.phase_deg, k.minimum->phase_deg);
  return k;
}

// What completes a refusal of the minimum phase that says too little.
std::string refusal_hint(const std::string& refusal) {
  return minimum_phase_too_little(refusal)
             ? ": a minimum phase needs eight rows over an octave at least"
             : "";
}

// Why the file gives no delay estimate.
std::string no_delay_reason(const Measured& m, const Look& k) {
  if (!k.refusal.empty())
    return in_quotes(m.file) + " " + k.refusal + refusal_hint(k.refusal);
  return "only " + std::to_string(k.delay_rows) + " of " + in_quotes(m.file) +
         "'s rows lie within 10 dB of its median level; the estimate needs "
         "eight";
}

void add_figures(const Measured& m, const Look& k, Report& r) {
  r.add_field("range_hz", Value::list({m.f_hz.front(), m.f_hz.back()}));
  r.add_text_row("range", band_text(m.f_hz.front(), m.f_hz.back()));
  r.add_value("rows", "rows", m.f_hz.size());
  r.add_field("has_phase", m.has_phase);
  r.add_text_row("phase", m.has_phase       ? "measured"
                          : m.phase_ignored ? "third column ignored"
                                            : "none, the level alone");
  r.add("median_db", "median level", k.median_db, "dB");
  r.add("slope_low_db_per_octave", "slope of the low end",
        k.slopes.low_db_per_octave, "dB/octave");
  r.add("slope_high_db_per_octave", "slope of the high end",
        k.slopes.high_db_per_octave, "dB/octave");
  if (m.has_phase) {
    if (k.delay) {
      const ExcessDelay& d = *k.delay;
      r.add("excess_delay_ms", "excess delay", d.delay_s * 1e3, "ms");
      r.add_field("delay_band_hz",
                  Value::list({d.band_low_hz, d.band_high_hz}));
      r.add_text_row("delay fitted over",
                     band_text(d.band_low_hz, d.band_high_hz));
      r.add("delay_residual_deg", "rms residual of the fit", d.residual_deg,
            "deg");
    } else {
      r.add_field("excess_delay_ms", nullptr);
      r.add_field("delay_band_hz", nullptr);
      r.add_field("delay_residual_deg", nullptr);
      r.add_text_row("excess delay", "none: " + no_delay_reason(m, k));
    }
  }
  if (!k.minimum) return;
  const MinimumPhase& p = *k.minimum;
  if (p.slope_low_db_per_octave != k.slopes.low_db_per_octave ||
      p.slope_high_db_per_octave != k.slopes.high_db_per_octave)
    r.notes.push_back("the minimum phase's tails: " +
                      three_digits(p.slope_low_db_per_octave) +
                      " dB/octave at the low end, " +
                      three_digits(p.slope_high_db_per_octave) +
                      " at the high end (limited to 0 to 24 and -24 to 0)");
  if (p.grid_capped)
    r.warnings.push_back(
        in_quotes(m.file) +
        ": the minimum phase is computed on 2^21 frequencies, fewer than "
        "its range needs: the phase of its lowest rows is coarser");
}

// The minimum phase, or the usage error of `option`, which needs it.
const MinimumPhase& minimum_for(const std::string& option, const Measured& m,
                                const Look& k) {
  if (!k.minimum)
    throw BadInput{option + ": " + in_quotes(m.file) + " " + k.refusal +
                   refusal_hint(k.refusal)};
  return *k.minimum;
}

// Writes the levels `db` at `f` to the file `file` that `option` names, as
// an FRD holding `what`: with the phases `deg` (moved by whole turns into
// (-180, 180]), or without them when null.
void add_frd(Report& r, const std::string& option, const std::string& file,
             const std::string& what, const std::vector<double>& f,
             const std::vector<double>& db, const std::vector<double>* deg) {
  std::vector<double> wrapped_deg;
  if (deg) {
    wrapped_deg.resize(deg->size());
    std::transform(deg->begin(), deg->end(), wrapped_deg.begin(), wrapped);
  }
  add_measurement_file(
      r, option, file, what,
      deg ? "frequency_hz level_db phase_deg" : "frequency_hz level_db", f, db,
      deg ? &wrapped_deg : nullptr);
}

// The same of `points`: with their phases, or their levels alone.
void add_frd(Report& r, const std::string& option, const std::string& file,
             const std::string& what,
             const std::vector<MeasurementPoint>& points, bool with_phase) {
  std::vector<double> f, db, deg;
  for (const MeasurementPoint& p : points) {
    f.push_back(p.f_hz);
    db.push_back(p.value);
    deg.push_back(p.phase_deg);
  }
  add_frd(r, option, file, what, f, db, with_phase ? &deg : nullptr);
}

void add_minimum_phase_file(const Inputs& in, const Measured& m, const Look& k,
                            Report& r) {
  const MinimumPhase& p = minimum_for("--minimum-phase", m, k);
  add_frd(r, "--minimum-phase", in.text("--minimum-phase"),
          "the level of " + in_quotes(m.file) + " with its minimum phase",
          m.f_hz, m.level_db, &p.phase_deg);
}

void add_delay_file(const Inputs& in, const Measured& m, const Look& k,
                    Report& r) {
  if (!m.has_phase)
    throw BadInput{"--remove-delay: " + in_quotes(m.file) +
                   " has no phase to take a delay out of; --minimum-phase "
                   "writes its minimum phase"};
  double delay_s;
  if (in.given("--delay")) {
    delay_s = in.finite("--delay") * 1e-3;
  } else {
    if (!k.delay)
      throw BadInput{"--remove-delay: no delay estimate: " +
                     no_delay_reason(m, k) + "; give the delay with --delay"};
    delay_s = k.delay->delay_s;
  }
  std::vector<double> deg = m.phase_deg;
  for (std::size_t i = 0; i < deg.size(); ++i)
    deg[i] += 360 * m.f_hz[i] * delay_s;
  add_frd(r, "--remove-delay", in.text("--remove-delay"),
          "the response of " + in_quotes(m.file) + " less a delay of " +
              shortest_text(delay_s * 1e3) + " ms",
          m.f_hz, m.level_db, &deg);
}

void add_smoothed_file(const Inputs& in, const Measured& m, Report& r) {
  const std::vector<std::string>& smooth = in.texts("--smooth");
  const int n = smoothing_fraction(smooth[0]);
  add_frd(r, "--smooth", smooth[1],
          "the response of " + in_quotes(m.file) + " smoothed over 1/" +
              std::to_string(n) + " octave",
          smooth_octave(m.points(), n, m.has_phase), m.has_phase);
}

// The picture: the level, and the phase, the measured less its delay and
// moved by whole turns onto the minimum phase, which is dashed beside it.
std::string picture(const Measured& m, const Look& k, const Report& r) {
  // Beyond this the log frequency axis cannot be laid out in doubles.
  if (!std::isfinite(m.f_hz.back() / m.f_hz.front()))
    throw BadInput{"--svg: " + in_quotes(m.file) + " spans " +
                   shortest_text(m.f_hz.front()) + " to " +
                   shortest_text(m.f_hz.back()) +
                   " Hz, too wide a range to draw"};
  SheetPanel level{"Level", "dB", {"level"}, {}, {}, {}};
  for (double db : m.level_db) level.rows.push_back({db});
  std::vector<SheetPanel> panels{level};
  if (!m.has_phase && !k.minimum)
    return sheet_svg(m.f_hz, panels, r.invocation);
  SheetPanel phase{"Phase", "deg", {}, {}, {}, {}};
  if (k.minimum)
    phase.quantity = !m.has_phase ? "Minimum phase"
                     : k.delay    ? "Phase less the excess delay, minimum "
                                    "phase dashed"
                                  : "Phase, minimum phase dashed";
  if (!m.has_phase) {
    phase.names.push_back("minimum phase");
    for (double deg : k.minimum->phase_deg) phase.rows.push_back({deg});
  } else {
    // Less its delay the phase turns slowly from row to row: unwrapped
    // again, where the file's own steps may have been more than half a turn.
    phase.names.push_back("measured");
    const double tau = k.delay ? k.delay->delay_s : 0;
    std::vector<double> deg;
    for (const MeasurementPoint& p : m.points()) {
      const double d = wrapped(p.phase_deg + 360 * p.f_hz * tau);
      deg.push_back(deg.empty() ? d : deg.back() + wrapped(d - deg.back()));
    }
    if (k.minimum) {
      std::vector<double> apart;
      for (std::size_t i = 0; i < deg.size(); ++i)
        apart.push_back(deg[i] - k.minimum->phase_deg[i]);
      std::nth_element(apart.begin(), apart.begin() + apart.size() / 2,
                       apart.end());
      const double turns = std::round(apart[apart.size() / 2] / 360);
      for (double& d : deg) d -= 360 * turns;
      phase.guides.push_back({0, k.minimum->phase_deg});
    }
    for (double d : deg) phase.rows.push_back({d});
  }
  panels.push_back(phase);
  return sheet_svg(m.f_hz, panels, r.invocation);
}

}  // namespace

void define_frd(Inputs& in) {
  in.option("file", "FILE",
            "the FRD file: frequency (Hz), level (dB) and phase (degrees), "
            "or frequency and level alone",
            true);
  in.option("--minimum-phase", "FILE",
            "also writes the level with its minimum phase as an FRD file to "
            "FILE; a third column that holds group delay is then ignored");
  in.option("--remove-delay", "FILE",
            "also writes the measured phase with the excess delay taken out "
            "as an FRD file to FILE");
  in.option("--delay", "MS",
            "the delay that --remove-delay takes out, in ms, instead of the "
            "estimate");
  in.pair("--smooth", "N FILE",
          "also writes the response smoothed over 1/N octave (N 1, 2, 3, 6, "
          "12, 24 or 48) as an FRD file to FILE");
  in.option("--svg", "FILE",
            "also writes a picture of the level and the phase to FILE");
}

void run_frd(const Inputs& in, Report& r) {
  if (in.given("--delay") && !in.given("--remove-delay"))
    throw BadInput{
        "--delay is the delay --remove-delay takes out: give "
        "--remove-delay FILE too"};
  if (in.given("--smooth")) {
    if (in.texts("--smooth").size() != 2)
      throw BadInput{"--smooth takes N and FILE, as in --smooth 6 smooth.frd"};
    smoothing_fraction(in.texts("--smooth")[0]);
  }
  const Measured m = read_file(in);
  const Look k = look_at(m, in.given("--minimum-phase") || in.given("--svg"));
  add_figures(m, k, r);
  if (in.given("--minimum-phase")) add_minimum_phase_file(in, m, k, r);
  if (in.given("--remove-delay")) add_delay_file(in, m, k, r);
  if (in.given("--smooth")) add_smoothed_file(in, m, r);
  if (in.given("--svg"))
    r.add_output("--svg", in.text("--svg"), picture(m, k, r));
}
