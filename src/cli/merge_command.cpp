// merge: a near-field measurement of the cone (and port) and a gated
// far-field measurement joined into one response, the baffle's step put
// into the near field, the phase the minimum phase of the level plus the
// far field's delay.
#include <cmath>
#include <string>
#include <vector>

#include "acoustics/air.h"
#include "acoustics/baffle.h"
#include "acoustics/near_far_merge.h"
#include "cli/baffle_options.h"
#include "cli/commands.h"
#include "cli/driver_loads.h"
#include "formats/measurement_file.h"
#include "formats/svg.h"

namespace {

// The widest crossfade: ten octaves span every range a measurement has.
constexpr double kWidestOctaves = 10;

std::string range_text(const MeasuredCurve& c) {
  return shortest_text(c.min_hz()) + " to " + shortest_text(c.max_hz()) + " Hz";
}

// The near field's curve: the cone's, with the port summed in and the
// baffle applied when given.
MeasuredCurve read_near_field(const Inputs& in, PointBudget& budget,
                              std::string& named, Report& r) {
  // A file without a phase gets its level's minimum phase, for the sum
  // with the port; the cone alone needs none.
  const FrdPhase phase{false, "", in.given("--port")};
  const LoadCurve cone =
      read_load_curve(in.text("--near"), MeasurementKind::kFrd, budget, phase);
  named = in_quotes(cone.file);
  for (const char* o : {"--cone-diameter", "--port-diameter"})
    if (in.given(o)) in.positive(o);
  const bool baffle = baffle_given(in);
  if (in.given("--cone-diameter") && !baffle && !in.given("--port"))
    throw BadInput{"--cone-diameter needs --port or the baffle's options"};
  if (baffle && !in.given("--cone-diameter"))
    throw BadInput{
        "--cone-diameter is required with the baffle's options: the cone is "
        "its piston"};
  std::optional<LoadCurve> port;
  std::optional<PortNearField> port_field;
  if (in.given("--port")) {
    for (const char* o : {"--port-diameter", "--cone-diameter"})
      if (!in.given(o))
        throw BadInput{std::string("--port needs ") + o +
                       ": the port's level is scaled by 20 log10(Dport / "
                       "Dcone)"};
    const double ratio =
        in.positive("--port-diameter") / in.positive("--cone-diameter");
    bool reversed = false;
    if (in.given("--port-polarity")) {
      const std::string& p = in.text("--port-polarity");
      if (p != "normal" && p != "reversed")
        throw BadInput{"--port-polarity: " + in_quotes(p) +
                       " must be normal or reversed"};
      reversed = p == "reversed";
    }
    port = read_load_curve(in.text("--port"), MeasurementKind::kFrd, budget,
                           phase);
    for (const LoadCurve* c : {&cone, static_cast<const LoadCurve*>(&*port)})
      if (!c->measured_phase)
        r.notes.push_back(in_quotes(c->file) + ": summed with " +
                          minimum_phase_note(*c));
    port_field = PortNearField{&port->curve, ratio, reversed};
    named += " with " + in_quotes(port->file);
  } else {
    for (const char* o : {"--port-diameter", "--port-polarity"})
      if (in.given(o)) throw BadInput{std::string(o) + " needs --port"};
  }
  std::vector<std::complex<double>> h;
  if (baffle) {
    const Baffle b = read_baffle(in, in.positive("--cone-diameter") / 200, "");
    const BaffleModel model =
        baffle_model(b, kSpeedOfSoundMS, cone.curve.max_hz());
    for (const MeasurementPoint& p : cone.curve.points())
      h.push_back(model.at(p.f_hz).h);
  }
  std::vector<MeasurementPoint> near = near_field(cone.curve, port_field, h);
  if (near.size() < 2)
    throw BadInput{in_quotes(port->file) + " (" + range_text(port->curve) +
                   ") covers fewer than two rows of " + in_quotes(cone.file)};
  return MeasuredCurve(std::move(near), MeasurementKind::kFrd);
}

void check_splice(const Inputs& in, const MeasuredCurve& c,
                  const std::string& named, const SpliceBand& b) {
  if (covers_splice(c, b)) return;
  throw BadInput{
      "--splice: " + in_quotes(in.text("--splice")) +
      ": the crossfade and the level band, " + three_digits(b.span_low_hz()) +
      " to " + three_digits(b.span_high_hz()) +
      " Hz, reach outside the range of " + named + " (" + range_text(c) + ")"};
}

// The picture: the near field (level shifted), the far field and the
// merged response over the merged rows, each where it has data, the
// splice marked.
std::string merge_picture(const MergedLevel& m, const MeasuredCurve& near,
                          const MeasuredCurve& far, double splice_hz,
                          const std::string& title) {
  Curves c;
  c.frequencies = m.f_hz;
  c.names = {"near", "far", "merged"};
  for (std::size_t i = 0; i < m.f_hz.size(); ++i) {
    const double f = m.f_hz[i];
    c.rows.push_back({near.at(f).magnitude + m.level_shift_db,
                      far.at(f).magnitude, m.level_db[i]});
  }
  return response_svg(c, title, {{splice_hz, "splice"}});
}

}  // namespace

void define_merge(Inputs& in) {
  in.option("--far", "FILE",
            "the far-field FRD: gated, right above a few hundred hertz", true);
  in.option("--near", "FILE", "the cone's near-field FRD", true);
  in.option("--splice", "HZ",
            "where the near field hands over to the far field", true);
  in.option("--width", "OCT",
            "the crossfade's width, in octaves, centred on the splice; "
            "default 1/3");
  in.option("--port", "FILE",
            "the port's near-field FRD, summed with the cone's");
  in.option("--port-diameter", "CM", "the port's diameter, in cm");
  in.option("--cone-diameter", "CM",
            "the cone's diameter, in cm: the port's scale and the baffle's "
            "piston");
  in.option("--port-polarity", "WORD",
            "normal (as measured) or reversed; default normal");
  define_baffle_options(in);
  in.option("--out", "FILE", "writes the merged response as an FRD file", true);
  in.option("--svg", "FILE",
            "also writes a picture of the near, far and merged responses");
  in.flag("--response",
          "instead of the results, the merged response as a CSV table");
}

void run_merge(const Inputs& in, Report& r) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  const double splice = in.frequency("--splice");
  const double width = in.given("--width") ? in.positive("--width") : 1.0 / 3;
  if (width > kWidestOctaves)
    throw BadInput{"--width: " + in_quotes(in.text("--width")) +
                   " must be at most " + shortest_text(kWidestOctaves) +
                   " octaves"};
  const SpliceBand band = splice_band(splice, width);

  PointBudget budget{kMeasurementMaxPoints};
  // The far field's phase serves its delay alone, which is left out without
  // one.
  const LoadCurve far = read_load_curve(in.text("--far"), MeasurementKind::kFrd,
                                        budget, {false, "", false});
  std::string near_named;
  const MeasuredCurve near = read_near_field(in, budget, near_named, r);
  check_splice(in, near, "the near field of " + near_named, band);
  check_splice(in, far.curve, in_quotes(far.file), band);

  const std::optional<MergedLevel> m = merge_levels(near, far.curve, band);
  if (!m)
    throw BadInput{in_quotes(far.file) +
                   " has no row in the third of an octave round the splice, " +
                   three_digits(band.level_low_hz) + " to " +
                   three_digits(band.level_high_hz) +
                   " Hz, where the levels are matched"};
  if (std::string why = minimum_phase_refusal(m->f_hz); !why.empty())
    throw BadInput{"the merged response " + why +
                   (minimum_phase_too_little(why)
                        ? ": too few for its minimum phase"
                        : "")};
  for (double level : m->level_db)
    if (std::fabs(level) > kMaxLevelDb)
      throw BadInput{"the near field shifted by " +
                     three_digits(m->level_shift_db) +
                     " dB reaches beyond the " + shortest_text(kMaxLevelDb) +
                     " dB an FRD holds"};

  std::optional<ExcessDelay> delay;
  if (far.measured_phase) {
    std::vector<double> f;
    for (const MeasurementPoint& p : far.curve.points()) f.push_back(p.f_hz);
    if (std::string why = minimum_phase_refusal(f); !why.empty())
      throw BadInput{in_quotes(far.file) + " " + why +
                     (minimum_phase_too_little(why)
                          ? ": too few to estimate its delay"
                          : ": no delay estimate")};
    delay = far_field_delay(far.curve);
    if (!delay)
      throw BadInput{in_quotes(far.file) +
                     ": fewer than eight rows lie within 10 dB of its median "
                     "level, too few to estimate its delay"};
  }
  const MinimumPhase phase = merged_phase(*m, delay ? delay->delay_s : 0);

  r.add("level_shift_db", "near field's level shift", m->level_shift_db, "dB");
  r.extend_last_unit(", over " + std::to_string(m->shift_rows) + " rows from " +
                     three_digits(band.level_low_hz) + " to " +
                     three_digits(band.level_high_hz) + " Hz");
  r.add_field("crossfade_hz", Value::list({band.low_hz, band.high_hz}));
  r.add_row("crossfade from", band.low_hz, "Hz");
  r.extend_last_unit(" to " + three_digits(band.high_hz) + " Hz");
  r.add_value("rows", "merged rows", m->f_hz.size());
  r.add("slope_low_db_per_octave", "slope of the low end",
        phase.slope_low_db_per_octave, "dB/octave");
  r.add("slope_high_db_per_octave", "slope of the high end",
        phase.slope_high_db_per_octave, "dB/octave");
  if (delay) {
    r.add("delay_ms", "far field's delay", delay->delay_s * 1e3, "ms");
  } else {
    r.add_value("delay_ms", "far field's delay",
                "none: the far field has no phase");
    r.add_field("delay_ms", Value());  // null in the JSON
  }
  r.notes.push_back(
      std::string("the phase: the minimum phase of the merged level") +
      (delay ? ", delayed by the far field's delay" : ""));
  if (phase.grid_capped)
    r.notes.push_back(
        "the minimum phase was computed on 2^21 bins, fewer than the range "
        "needs");

  Table t(m->f_hz);
  t.add("merged_db", m->level_db);
  t.add("merged_phase_deg", phase.phase_deg);
  add_measurement_file(r, "--out", in.text("--out"),
                       delay ? "near and far field merged, the phase minimum "
                               "plus the far field's delay"
                             : "near and far field merged, the phase minimum",
                       "frequency_hz level_db phase_deg", t, "merged_db",
                       "merged_phase_deg");
  if (in.given("--svg"))
    r.add_output("--svg", in.text("--svg"),
                 merge_picture(*m, near, far.curve, splice, r.invocation));
  if (in.flag("--response")) r.add_response(t);
}
