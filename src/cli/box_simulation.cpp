#include "cli/box_simulation.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/box_pass_band.h"
#include "formats/sheet_svg.h"
#include "formats/table.h"

namespace {

// The port air speed (peak) where port noise commonly becomes audible, 5 %
// of the speed of sound, m/s.
constexpr int kPortSpeedLimitMS = 17;

// One row of the absolute response.
struct SimulatedRow {
  double f_hz;
  BoxPoint point;
  std::optional<double> max_spl_db;
  std::optional<BaffleResponse> baffle;
};

// The response's columns; the level's phase is for the FRD file only.
Table response_table(const std::vector<SimulatedRow>& rows, bool port,
                     bool radiator, bool max_spl, bool baffle) {
  std::vector<double> f;
  std::vector<std::complex<double>> z, b;
  std::vector<double> spl, spl_phase, excursion, delay, velocity, radiator_mm,
      max_db;
  for (const SimulatedRow& row : rows) {
    const BoxPoint& p = row.point;
    f.push_back(row.f_hz);
    spl.push_back(p.spl_db);
    spl_phase.push_back(phase_deg(p.pressure_pa));
    z.push_back(p.impedance_ohm);
    excursion.push_back(p.excursion_mm);
    delay.push_back(p.group_delay_ms);
    if (port) velocity.push_back(*p.port_velocity_m_s);
    if (radiator) radiator_mm.push_back(*p.radiator_excursion_mm);
    if (max_spl) max_db.push_back(*row.max_spl_db);
    if (baffle) b.push_back(row.baffle->h);
  }
  Table t(f);
  t.add("spl_db", spl);
  t.add_impedance("impedance", z);
  t.add("excursion_mm", excursion);
  t.add("group_delay_ms", delay);
  if (port) t.add("port_velocity_m_s", velocity);
  if (radiator) t.add("radiator_excursion_mm", radiator_mm);
  if (max_spl) t.add("max_spl_db", max_db);
  if (baffle) t.add_level("baffle", b);
  t.add("spl_phase_deg", spl_phase);
  return t;
}

SheetPanel panel(const char* quantity, const char* unit, const char* name,
                 const std::vector<SimulatedRow>& rows,
                 double (*value)(const SimulatedRow& row)) {
  SheetPanel p;
  p.quantity = quantity;
  p.unit = unit;
  p.names = {name};
  for (const SimulatedRow& row : rows) p.rows.push_back({value(row)});
  return p;
}

std::string sheet(const std::vector<SimulatedRow>& rows, const Driver& d,
                  const Box& box, bool port, bool max_spl,
                  const std::string& title) {
  std::vector<double> f;
  for (const SimulatedRow& row : rows) f.push_back(row.f_hz);
  std::vector<SheetPanel> panels;
  panels.push_back(panel("SPL", "dB", "spl", rows,
                         [](const SimulatedRow& r) { return r.point.spl_db; }));
  panels.push_back(panel(
      "Impedance", "ohm", "impedance", rows,
      [](const SimulatedRow& r) { return std::abs(r.point.impedance_ohm); }));
  panels.push_back(
      panel("Excursion", "mm", "excursion", rows,
            [](const SimulatedRow& r) { return r.point.excursion_mm; }));
  if (d.xmax_mm) {
    panels.back().limit = *d.xmax_mm;
    panels.back().limit_label = "Xmax " + shortest_text(*d.xmax_mm) + " mm";
  }
  if (box.kind == Box::kRadiator) {
    panels.push_back(panel(
        "Radiator excursion", "mm", "radiator excursion", rows,
        [](const SimulatedRow& r) { return *r.point.radiator_excursion_mm; }));
    if (const std::optional<double>& xmax = box.radiator.xmax_mm) {
      panels.back().limit = *xmax;
      panels.back().limit_label = "Xmax " + shortest_text(*xmax) + " mm";
    }
  }
  if (port) {
    panels.push_back(panel(
        "Port air speed", "m/s", "port", rows,
        [](const SimulatedRow& r) { return *r.point.port_velocity_m_s; }));
    panels.back().limit = kPortSpeedLimitMS;
    panels.back().limit_label = std::to_string(kPortSpeedLimitMS) + " m/s";
  }
  panels.push_back(
      panel("Group delay", "ms", "group delay", rows,
            [](const SimulatedRow& r) { return r.point.group_delay_ms; }));
  if (max_spl)
    panels.push_back(
        panel("Maximum SPL", "dB", "max spl", rows,
              [](const SimulatedRow& r) { return *r.max_spl_db; }));
  return sheet_svg(f, panels, title);
}

std::string box_name(Box::Kind kind) {
  switch (kind) {
    case Box::kClosed:
      return "closed box";
    case Box::kVented:
      return "vented box";
    case Box::kRadiator:
      return "passive-radiator box";
    case Box::kBandpass:
      return "band-pass box";
  }
  return "box";
}

}  // namespace

void add_box_results(const Inputs& in, const BoxDriver& d, const Box& box,
                     const std::optional<BoxBaffle>& baffle, Report& r) {
  if (d.complete)
    add_box_simulation(in, *d.complete, d.input.air, box, r,
                       baffle ? &*baffle : nullptr);
  if (baffle) add_box_baffle(in, *baffle, d.complete.has_value(), r);
}

void add_box_simulation(const Inputs& in, const Driver& driver, const Air& air,
                        const Box& box, Report& r, const BoxBaffle* baffle) {
  const double volts = drive_volts(in, driver, box.arrangement);
  const double fmin = r.frequencies.front(), fmax = r.frequencies.back();
  const bool port = box.kind != Box::kClosed && box.kind != Box::kRadiator &&
                    box.port_area_cm2.has_value();
  const bool radiator = box.kind == Box::kRadiator;
  const bool max_spl =
      driver.xmax_mm || driver.pe_w || (radiator && box.radiator.xmax_mm);

  PassBand band = pass_band(driver, box, air, volts, fmin, fmax);
  if (box.kind == Box::kBandpass) {
    r.add("sensitivity_db", "pass-band level at 1 m", *band.largest_db, "dB");
    r.add("response_gain_db", "over the drivers in a closed box",
          *band.largest_db - band.sensitivity_db, "dB");
    r.add("response_peak_hz", "where the response is highest", *band.largest_hz,
          "Hz");
    if (band.f3_low_hz)
      r.add("response_f3_low_hz", "lower -3 dB point of the response",
            *band.f3_low_hz, "Hz");
    if (band.f3_high_hz)
      r.add("response_f3_high_hz", "upper -3 dB point of the response",
            *band.f3_high_hz, "Hz");
  } else {
    r.add("sensitivity_db", "pass-band level at 1 m", band.sensitivity_db,
          "dB");
    if (band.response_f3_hz)
      r.add("response_f3_hz", "-3 dB point of the response",
            *band.response_f3_hz, "Hz");
    r.add("peak_db", "largest rise above the pass band", band.peak_db, "dB");
  }
  if (radiator) {
    r.add("radiator_excursion_max_mm", "largest radiator excursion",
          *band.radiator_excursion_max_mm, "mm");
    if (const std::optional<double>& xmax = box.radiator.xmax_mm) {
      r.add_field("radiator_xmax_mm", *xmax);
      r.extend_last_unit(", its Xmax " + three_digits(*xmax) + " mm");
    }
  }
  if (port) {
    const double fastest = *band.port_velocity_max_m_s;
    r.add("port_velocity_max_m_s", "largest port air speed", fastest, "m/s");
    r.add_field("port_velocity_limit_m_s", kPortSpeedLimitMS);
    if (fastest > kPortSpeedLimitMS)
      r.notes.push_back(
          "port air speed above " + std::to_string(kPortSpeedLimitMS) +
          " m/s: " + three_digits(fastest) + " m/s at " +
          three_digits(*band.port_velocity_max_hz) + " Hz, at the drive");
  }

  const bool response = in.flag("--response");
  const bool svg = in.given("--svg");
  if (!response && !svg && !in.given("--frd") && !in.given("--zma")) return;
  std::vector<SimulatedRow> rows;
  for (double f : r.frequencies)
    rows.push_back({f, simulate_box(driver, box, air, volts, f),
                    max_spl_db(driver, box, air, f), std::nullopt});
  if (baffle)
    for (SimulatedRow& row : rows) {
      row.baffle = baffle->model.at(row.f_hz);
      row.point = with_baffle(row.point, *row.baffle);
      if (row.max_spl_db) *row.max_spl_db += level_db(row.baffle->h);
    }

  const std::string what = "the simulated " + box_name(box.kind) + " at " +
                           shortest_text(volts) + " V, 1 m" +
                           (baffle ? ", with its baffle at the listener" : "");
  const Table t =
      response_table(rows, port, radiator, max_spl, baffle != nullptr);
  if (in.given("--frd"))
    add_measurement_file(r, "--frd", in.text("--frd"), what,
                         "frequency_hz spl_db phase_deg", t, "spl_db",
                         "spl_phase_deg");
  if (in.given("--zma"))
    add_measurement_file(r, "--zma", in.text("--zma"), what,
                         "frequency_hz impedance_ohm phase_deg", t,
                         "impedance_ohm", "impedance_phase_deg");
  if (svg) r.picture = sheet(rows, driver, box, port, max_spl, r.invocation);
  if (response) {
    std::vector<std::string> columns = t.names();
    columns.pop_back();  // the level's phase
    r.add_response(t, columns);
  }
}

void add_infinite_baffle(const Inputs& in, const Driver& driver, const Air& air,
                         Table& t, Report& r) {
  const double volts = drive_volts(in, driver);
  const Box baffle{Box::kClosed, HUGE_VAL, 0, 7, std::nullopt};
  std::vector<double> spl, phase, excursion;
  for (double f : t.frequencies()) {
    const BoxPoint p = simulate_box(driver, baffle, air, volts, f);
    spl.push_back(p.spl_db);
    phase.push_back(phase_deg(p.pressure_pa));
    excursion.push_back(p.excursion_mm);
  }
  t.add("spl_db", spl);
  t.add("spl_phase_deg", phase);
  t.add("excursion_mm", excursion);
  if (in.given("--frd"))
    add_measurement_file(r, "--frd", in.text("--frd"),
                         "the driver on an infinite baffle at " +
                             shortest_text(volts) + " V, 1 m",
                         "frequency_hz spl_db phase_deg", t, "spl_db",
                         "spl_phase_deg");
}
