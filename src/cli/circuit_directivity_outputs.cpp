// The circuit's responses around the loudspeaker as outputs: the CTA-2034
// curves (CSV and picture), the polar maps, the JSON's figures and the
// fit's curves.
#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/cta2034.h"
#include "cli/circuit_directivity.h"
#include "formats/directivity_svg.h"
#include "formats/formats.h"
#include "formats/table.h"

namespace {

using Complex = std::complex<double>;

double floored_db(double power) {
  return power > 0 ? std::max(10 * std::log10(power), cta2034_floor_db)
                   : cta2034_floor_db;
}

// The factors of the 70 directions; BadInput naming `option` when a
// measured set does not hold one.
std::vector<DriverFactors> cta_factors(const CircuitDirectivity& cd,
                                       const std::string& option) {
  std::vector<DriverFactors> out;
  for (const CtaDirection& k : cta2034_directions()) {
    if (std::optional<std::string> why = cd.refusal(k.direction))
      throw BadInput{option + ": " + *why};
    out.emplace_back();
    cd.factors(k.direction, out.back());
  }
  return out;
}

// |sum|^2 at each row of `rows` with the factors `g`.
std::vector<double> sum_power(const std::vector<CircuitRow>& rows,
                              const DriverFactors& g) {
  std::vector<double> p(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Complex s = 0;
    for (std::size_t d = 0; d < g.size(); ++d) s += rows[i].output[d] * g[d][i];
    p[i] = std::norm(s);
  }
  return p;
}

const std::vector<double>& curve_of(const Cta2034Curves& c,
                                    const std::string& name) {
  if (name == "lw") return c.listening_window;
  if (name == "er") return c.early_reflections;
  if (name == "sp") return c.sound_power;
  if (name == "pir") return c.estimated_in_room;
  return c.on_axis;
}

std::string cta_csv(const std::vector<double>& f, const Cta2034Curves& c) {
  Table t(f);
  const std::pair<const char*, const std::vector<double>*> columns[] = {
      {"on_axis_db", &c.on_axis},
      {"listening_window_db", &c.listening_window},
      {"early_reflections_db", &c.early_reflections},
      {"sound_power_db", &c.sound_power},
      {"estimated_in_room_db", &c.estimated_in_room},
      {"early_reflections_di_db", &c.early_reflections_di},
      {"sound_power_di_db", &c.sound_power_di},
      {"floor_db", &c.floor_bounce},
      {"ceiling_db", &c.ceiling_bounce},
      {"front_wall_db", &c.front_wall},
      {"side_wall_db", &c.side_wall},
      {"rear_wall_db", &c.rear_wall}};
  for (const auto& column : columns) t.add(column.first, *column.second);
  if (!t.finite())
    throw BadInput{"the CTA-2034 curves are out of range for these inputs"};
  return table_csv(t);
}

// One plane's polar map, -180 to 180 degrees at 5.
PolarMap polar_map(const CircuitDirectivity& cd,
                   const std::vector<CircuitRow>& rows, bool horizontal) {
  PolarMap m;
  DriverFactors g;
  for (int a = -180; a <= 180; a += 5) {
    const Direction dir =
        horizontal ? Direction{double(a), 0} : Direction{0, double(a)};
    if (std::optional<std::string> why = cd.refusal(dir))
      throw BadInput{"--polar: " + *why};
    cd.factors(dir, g);
    std::vector<double> level = sum_power(rows, g);
    for (double& l : level) l = floored_db(l);
    m.angles_deg.push_back(a);
    m.level_db.push_back(std::move(level));
  }
  return m;
}

// The sum's level at vertical angle `v_deg` at `f_hz`, where the circuit's
// own outputs are `point`; not finite where a measured set does not reach.
double vertical_level_db(const CircuitDirectivity& cd, const CircuitPoint& p,
                         double f_hz, double v_deg) {
  const Direction dir{0, v_deg};
  if (cd.refusal(dir)) return NAN;
  const std::vector<Complex> g = cd.factors_at(dir, f_hz);
  Complex s = 0;
  for (std::size_t d = 0; d < g.size(); ++d) s += p.output[d] * g[d];
  return floored_db(std::norm(s));
}

Value list_of(const std::vector<double>& v) {
  Value out = Value::list();
  for (double x : v) out.push_back(x);
  return out;
}

}  // namespace

DriverFactors target_curve_factors(const CircuitDirectivity& cd,
                                   const std::string& curve,
                                   std::size_t drivers) {
  DriverFactors out;
  if (curve == "on") {
    if (std::optional<std::string> why = cd.refusal({}))
      throw BadInput{"--target-curve: " + *why};
    cd.factors({}, out);
    for (std::vector<Complex>& g : out)
      for (Complex& x : g) x = std::abs(x);
    return out;
  }
  const std::vector<DriverFactors> all = cta_factors(cd, "--target-curve");
  for (std::size_t d = 0; d < drivers; ++d) {
    std::vector<std::vector<double>> power;
    for (const DriverFactors& g : all) {
      power.emplace_back();
      for (const Complex& x : g[d]) power.back().push_back(std::norm(x));
    }
    const Cta2034Curves curves = cta2034_curves(power);
    const std::vector<double>& db = curve_of(curves, curve);
    out.emplace_back();
    for (double l : db) out.back().push_back(std::pow(10.0, l / 20));
  }
  return out;
}

void add_circuit_directivity(const Inputs& in, const CircuitDirectivity& cd,
                             Direction dir, const std::vector<double>& f,
                             const std::vector<CircuitRow>& rows,
                             const CircuitModel& model,
                             const std::string& title, Report& r) {
  const std::array<double, 2>& a = cd.axis_m();
  r.add_field("axis_m", Value::list({a[0], a[1]}));
  r.add_text_row("reference axis at", "x " + three_digits(a[0]) + " m, y " +
                                          three_digits(a[1]) +
                                          " m on the panel");
  r.add("listen_m", "listening distance", cd.listen_m(), "m");
  r.add_field("direction_deg", Value::list({dir.h_deg, dir.v_deg}));
  if (in.given("--direction"))
    r.add_text_row("in the direction", shortest_text(dir.h_deg) + ":" +
                                           shortest_text(dir.v_deg) +
                                           " degrees (right:up)");

  // The lobe at each crossing found on the axis: where the sum is loudest
  // in the vertical plane.
  DriverFactors g;
  cd.factors({}, g);
  Value tilt = Value::list();
  for (const DriverPair& p :
       driver_pairs(f, rows_at(rows, g), model_at(model, cd, {}))) {
    if (!p.crossing_hz) continue;
    const double hz = *p.crossing_hz;
    const std::optional<CircuitPoint> own = model(hz);
    if (!own) continue;
    const double deg = vertical_tilt_deg(
        [&](double v) { return vertical_level_db(cd, *own, hz, v); });
    tilt.push_back(Value::record({{"hz", hz}, {"deg", deg}}));
    r.add_text_row("lobe at " + three_digits(hz) + " Hz",
                   deg == 0 ? std::string("on the axis")
                            : shortest_text(std::abs(deg)) +
                                  (deg > 0 ? " degrees up" : " degrees down"));
  }
  // The DIs where every direction is known.
  Value directivity = Value::record({{"octave_hz", Value::list()},
                                     {"early_reflections_di_db", Value::list()},
                                     {"sound_power_di_db", Value::list()},
                                     {"vertical_tilt", tilt}});
  std::optional<std::vector<DriverFactors>> all;
  if (in.given("--cta2034") || in.given("--spinorama")) {
    all = cta_factors(cd, in.given("--cta2034") ? "--cta2034" : "--spinorama");
  } else if (in.flag("--json")) {
    bool known = true;
    for (const CtaDirection& k : cta2034_directions())
      known = known && !cd.refusal(k.direction);
    if (known) all = cta_factors(cd, "");
  }
  if (all) {
    std::vector<std::vector<double>> power;
    for (const DriverFactors& k : *all) power.push_back(sum_power(rows, k));
    const Cta2034Curves curves = cta2034_curves(power);
    std::vector<double> octaves;
    const std::vector<double> er =
        at_octaves(f, curves.early_reflections_di, octaves);
    const std::vector<double> sp =
        at_octaves(f, curves.sound_power_di, octaves);
    directivity.set("octave_hz", list_of(octaves));
    directivity.set("early_reflections_di_db", list_of(er));
    directivity.set("sound_power_di_db", list_of(sp));
    if (in.given("--cta2034"))
      r.add_output("--cta2034", in.text("--cta2034"), cta_csv(f, curves));
    if (in.given("--spinorama"))
      r.add_output("--spinorama", in.text("--spinorama"),
                   spinorama_svg(f, curves, title));
  }
  r.add_field("directivity", directivity);
  if (in.given("--polar"))
    r.add_output(
        "--polar", in.text("--polar"),
        polar_svg(f, polar_map(cd, rows, true), polar_map(cd, rows, false),
                  in.flag("--normalize"), title));
}
