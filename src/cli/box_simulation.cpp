#include "cli/box_simulation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "cli/baffle_options.h"
#include "formats/sheet_svg.h"

namespace {

// One row of the absolute response.
struct SimulatedRow {
  double f_hz;
  BoxPoint point;
  std::optional<double> max_spl_db;
  std::optional<BaffleResponse> baffle;
};

float required(std::optional<double> v, const char* option) {
  if (!v)
    throw BadInput{std::string(option) +
                   " is required, or a datasheet file or a driver set that "
                   "gives it"};
  return static_cast<float>(*v);
}

// The drive voltage: --voltage, or --power into the arrangement's Re.
double drive_volts(const Inputs& in, const Driver& d, const Arrangement& a) {
  if (in.given("--voltage") && in.given("--power"))
    throw BadInput{"--voltage and --power cannot be used together"};
  if (in.given("--power"))
    return std::sqrt(in.positive("--power") * d.re_ohm * a.re_factor());
  return in.given("--voltage") ? in.positive("--voltage") : 2.83;
}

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
    // 5 % of the speed of sound, where port noise commonly becomes audible.
    panels.back().limit = 17;
    panels.back().limit_label = "17 m/s";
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

// The positive decimal numbers of `name`'s value, separated by ':'; their
// count must be one of `counts`, which `form` names.
std::vector<double> colon_numbers(const Inputs& in, const std::string& name,
                                  std::vector<std::size_t> counts,
                                  const std::string& form) {
  const std::string& text = in.text(name);
  std::vector<double> values;
  bool good = true;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(':', start), text.size());
    double v = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    good = good && first != last && r.ec == std::errc() && r.ptr == last &&
           std::isfinite(v) && v > 0 && std::isfinite(float(v)) && float(v) > 0;
    values.push_back(v);
    if (end == text.size()) break;
    start = end + 1;
  }
  bool count_fits = false;
  for (std::size_t n : counts) count_fits = count_fits || values.size() == n;
  if (!good || !count_fits)
    throw BadInput{name + ": " + in_quotes(text) + " must be " + form};
  return values;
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

// The baffle of the options with a piston of `radius_m`, the `source`.
BoxBaffle box_baffle(const Inputs& in, const BoxDriver& d, double radius_m,
                     const std::string& source, const Report& r) {
  const Baffle b = read_baffle(in, radius_m, "for a baffle", source);
  return BoxBaffle{b, baffle_model(b, d.input.air.c_m_s, r.frequencies.back()),
                   in.positive("--baffle-width") / 100, source};
}

}  // namespace

void define_arrangement_options(Inputs& in) {
  in.option("--drivers", "N",
            "number of identical drivers in the box, a whole number; "
            "default 1");
  in.flag("--isobaric",
          "each driver is an isobaric pair: two drivers moving as one, half "
          "the Vas");
  in.option("--wiring", "HOW",
            "parallel (default) or series: how all the voice coils are "
            "connected");
  in.option("--highpass", "F[:Q]",
            "a second-order high-pass in front of the amplifier at F Hz, of "
            "quality Q (default 0.707)");
  in.option("--transform", "F0:Q0:FP:QP",
            "a Linkwitz transform in front of the amplifier, from a closed "
            "box of F0 Hz and Q0 to one of FP Hz and QP");
}

void define_box_driver_options(Inputs& in) {
  define_driver_options(in);
  define_arrangement_options(in);
  in.option("--voltage", "V",
            "drive voltage (RMS) for the simulation with a complete driver; "
            "default 2.83");
  in.option("--power", "W",
            "drive as a power into Re (the drivers' equivalent Re) instead, "
            "V = sqrt(W Re)");
  in.option("--frd", "FILE",
            "also writes the simulated SPL and phase as an FRD file to FILE");
  in.option("--zma", "FILE",
            "also writes the simulated impedance as a ZMA file to FILE");
}

BoxDriver read_box_driver(const Inputs& in, Report& r) {
  BoxDriver b{read_driver_input(in), 0, 0, 0, std::nullopt};
  DriverCompletion c = complete_driver(b.input.parameters, b.input.air);
  // Only an incomplete driver sizes a box from Vas, Qts and Fs alone.
  const bool incomplete = c.error.rfind("missing for", 0) == 0;
  if (!c.error.empty() && !incomplete) throw BadInput{c.error};
  if (incomplete) {
    for (const char* option : {"--voltage", "--power", "--frd", "--zma"})
      if (in.given(option))
        throw BadInput{
            std::string(option) +
            " simulates the box and needs a complete driver: " + c.error};
  } else {
    b.complete = c.driver;
    add_mismatch_warnings(c.mismatches, r);
  }
  ShapeParameters shape = shape_parameters(b.input.parameters, b.input.air);
  b.vas = required(shape.vas_l, "--vas");
  b.qts = required(shape.qts, "--qts");
  b.fs = required(shape.fs_hz, "--fs");
  // As the menu reads them: a value a float does not hold is out of range.
  for (float v : {b.vas, b.qts, b.fs})
    if (!std::isfinite(v) || v <= 0)
      throw BadInput{"the driver's Vas, Qts or Fs is out of range"};

  Arrangement& a = b.arrangement;
  a.drivers = in.whole("--drivers", 1, 1, 1000000,
                       "must be a whole number of at least 1");
  a.isobaric = in.flag("--isobaric");
  if (in.given("--wiring")) {
    const std::string& wiring = in.text("--wiring");
    if (wiring != "parallel" && wiring != "series")
      throw BadInput{"--wiring: " + in_quotes(wiring) +
                     " must be parallel or series"};
    if (a.voice_coils() < 2)
      throw BadInput{"--wiring: " + in_quotes(wiring) +
                     " needs two voice coils or more: give --drivers of 2 or "
                     "more, or --isobaric"};
    a.series = wiring == "series";
  }
  if (in.given("--highpass")) {
    std::vector<double> v =
        colon_numbers(in, "--highpass", {1, 2},
                      "F or F:Q, positive decimal numbers (as in '20:0.707')");
    b.filter.highpass =
        HighPass{v[0], v.size() > 1 ? v[1] : 1 / std::sqrt(2.0)};
  }
  if (in.given("--transform")) {
    std::vector<double> v = colon_numbers(
        in, "--transform", {4},
        "F0:Q0:FP:QP, four positive decimal numbers (as in '40:0.9:20:0.707')");
    b.filter.transform = LinkwitzTransform{v[0], v[1], v[2], v[3]};
  }
  // The box is sized for the arrangement's equivalent driver.
  b.vas = static_cast<float>(b.vas * a.vas_factor());

  if (in.given("--drivers") || a.isobaric) {
    r.add_value("drivers", "drivers", a.drivers);
    r.add_value("isobaric", "isobaric pairs", a.isobaric);
    r.add_value("wiring", "voice coils wired in",
                a.series ? "series" : "parallel");
    r.add("vas_equivalent_l", "equivalent Vas", b.vas, "L");
    if (b.complete)
      r.add("re_equivalent_ohm", "equivalent Re",
            b.complete->re_ohm * a.re_factor(), "ohm");
  }
  if (const std::optional<HighPass>& h = b.filter.highpass) {
    r.add("highpass_hz", "high-pass in front", h->f_hz, "Hz");
    r.add("highpass_q", "its Q", h->q);
  }
  if (const std::optional<LinkwitzTransform>& t = b.filter.transform) {
    r.add("transform_f0_hz", "transform from F0", t->f0_hz, "Hz");
    r.add("transform_q0", "and Q0", t->q0);
    r.add("transform_fp_hz", "to FP", t->fp_hz, "Hz");
    r.add("transform_qp", "and QP", t->qp);
    r.add("transform_dc_gain_db", "transform gain at the lowest frequencies",
          40 * std::log10(t->f0_hz / t->fp_hz), "dB");
  }
  return b;
}

Box arranged(const BoxDriver& d, Box box) {
  box.arrangement = d.arrangement;
  box.filter = d.filter;
  return box;
}

void add_filter_to_levels(const Filter& filter, Report& r) {
  if (!filter.highpass && !filter.transform) return;
  r.levels = [filter, levels = r.levels](double f) {
    std::vector<double> v = levels(f);
    for (double& db : v) db += level_db(filter_response(filter, f));
    return v;
  };
}

std::optional<BoxBaffle> read_box_baffle(const Inputs& in, const BoxDriver& d,
                                         const Report& r) {
  if (!baffle_given(in)) return std::nullopt;
  require_baffle_geometry(in, "for a baffle");
  const std::optional<double> sd =
      d.complete ? d.complete->sd_cm2 : d.input.parameters.sd_cm2;
  if (!sd)
    throw BadInput{
        "--sd is required for a baffle: the driver's piston is the circle of "
        "its cone area Sd, or a datasheet that gives it"};
  return box_baffle(in, d, std::sqrt(*sd * 1e-4 / kPi), "driver", r);
}

std::optional<BoxBaffle> read_port_baffle(
    const Inputs& in, const BoxDriver& d,
    const std::optional<double>& port_area_cm2, const Report& r) {
  if (!baffle_given(in)) return std::nullopt;
  require_baffle_geometry(in, "for a baffle");
  if (!port_area_cm2)
    throw BadInput{
        "--diameter is required for a baffle: the port radiates, and its "
        "piston is the circle of the ports' total area"};
  return box_baffle(in, d, std::sqrt(*port_area_cm2 * 1e-4 / kPi), "port", r);
}

BoxPoint with_baffle(const BoxPoint& p, const BaffleResponse& h) {
  BoxPoint out = p;
  out.pressure_pa *= h.h;
  out.spl_db += level_db(h.h);
  out.group_delay_ms += h.group_delay_s * 1e3;
  return out;
}

void add_box_baffle(const Inputs& in, const BoxBaffle& b, bool simulated,
                    Report& r) {
  const BaffleFigures f = baffle_figures(b.model, b.width_m, r.frequencies);
  Json fields = Json::object();
  add_baffle_figures(f, fields, r.rows, r.notes, "baffle: ", b.source);
  r.json["baffle"] = fields;
  if (simulated) return;
  // The normalized level heard through the baffle.
  r.levels = [levels = r.levels, model = b.model](double f_hz) {
    std::vector<double> v = levels(f_hz);
    v[0] += level_db(model.at(f_hz).h);
    return v;
  };
  if (!in.flag("--response")) return;
  std::vector<double> spl;
  std::vector<std::complex<double>> h;
  for (std::size_t i = 0; i < f.frequencies.size(); ++i) {
    spl.push_back(r.levels(f.frequencies[i])[0]);
    h.push_back(f.response[i].h);
  }
  Table t(f.frequencies);
  t.add("spl_db", spl);
  t.add_level("baffle", h);
  r.add_response(t);
}

void add_box_results(const Inputs& in, const BoxDriver& d, const Box& box,
                     const std::optional<BoxBaffle>& baffle, Report& r) {
  if (d.complete)
    add_box_simulation(in, *d.complete, d.input.air, box, r,
                       baffle ? &*baffle : nullptr);
  if (baffle) add_box_baffle(in, *baffle, d.complete.has_value(), r);
}

void add_normalized_levels(const BoxDriver& d, const Box& box, Report& r) {
  r.curve_names = {"spl"};
  r.levels = [vas = double(d.vas), qts = double(d.qts), fs = double(d.fs), box,
              air = d.input.air](double f) {
    return std::vector<double>{normalized_box_db(vas, qts, fs, box, air, f)};
  };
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
      r.json["radiator_xmax_mm"] = *xmax;
      r.rows.back().unit += ", its Xmax " + three_digits(*xmax) + " mm";
    }
  }
  if (port)
    r.add("port_velocity_max_m_s", "largest port air speed",
          *band.port_velocity_max_m_s, "m/s");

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
