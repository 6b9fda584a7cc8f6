#include "cli/circuit_report.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "acoustics/acoustics.h"
#include "acoustics/circuit_analysis.h"
#include "acoustics/part_kinds.h"
#include "acoustics/preferred_values.h"
#include "acoustics/response.h"
#include "formats/sheet_svg.h"

namespace {

using Complex = std::complex<double>;

std::string range_line(const std::vector<double>& f) {
  return three_digits(f.front()) + " to " + three_digits(f.back()) + " Hz";
}

// Where the load and stresses and where the responses were found; a line
// when the two differ.
void add_ranges(const SolvedCircuit& s, Report& r) {
  const std::vector<double>&load = *s.load_hz, &response = *s.response_hz;
  r.add_field("load_range_hz", Value::list({load.front(), load.back()}));
  r.add_field("response_range_hz",
              Value::list({response.front(), response.back()}));
  if (load.front() != response.front() || load.back() != response.back())
    r.notes.push_back("the load and the parts' stresses from " +
                      range_line(load) + ", where every impedance is known; " +
                      "the responses from " + range_line(response));
}

void add_crossings(const std::vector<CircuitDriverLoad>& drivers,
                   const SolvedCircuit& s, Report& r) {
  Value crossings = Value::list();
  std::ptrdiff_t uncrossed = 0;  // their lines come first among the notes
  for (const DriverPair& p :
       driver_pairs(*s.response_hz, *s.response_rows, s.response_model)) {
    const std::string& a = drivers[p.low].name;
    const std::string& b = drivers[p.high].name;
    crossings.push_back(
        Value::record({{"low", a}, {"high", b}, {"hz", p.crossing_hz}}));
    const std::string pair = a + " and " + b;
    if (p.crossing_hz)
      r.add_row(pair + " cross at", *p.crossing_hz, "Hz");
    else if (p.same_peak)
      r.notes.insert(r.notes.begin() + uncrossed++,
                     pair + " are loudest at the same frequency (" +
                         three_digits(p.low_peak_hz) +
                         " Hz): their order and crossing are undefined");
    else
      r.notes.insert(r.notes.begin() + uncrossed++,
                     pair + " do not cross between " +
                         three_digits(p.low_peak_hz) + " and " +
                         three_digits(p.high_peak_hz) + " Hz");
  }
  r.add_field("crossings", crossings);
}

void add_stresses(const Netlist& n, const Circuit& c,
                  const std::vector<std::optional<Extremum>>& most, Report& r) {
  Value parts = Value::list();
  std::size_t width = 0;
  for (const NetlistPart& p : n.parts) width = std::max(width, p.name.size());
  for (std::size_t i = 0; i < n.parts.size(); ++i) {
    const NetlistPart& p = n.parts[i];
    const PartKindInfo& kind = part_kind_info(c.parts[i].kind);
    // As written: without the residue of the scale (15u is 15 uF).
    const double value =
        rounded_to_digits(c.parts[i].value * kind.display_scale, 15);
    if (!most[i] || !std::isfinite(most[i]->value))
      throw BadInput{"the results are out of range for these inputs"};
    parts.push_back(
        Value::record({{"name", p.name},
                       {"kind", std::string(1, kind.letter)},
                       {"nodes", Value::list({n.nodes[p.a], n.nodes[p.b]})},
                       {"value", value},
                       {kind.stress_field, most[i]->value},
                       {"at_hz", most[i]->f_hz}}));
    r.notes.push_back(aligned(p.name, width + 2) + three_digits(value) + " " +
                      kind.display_unit + ", " + kind.stress_label + " " +
                      three_digits(most[i]->value) + " " + kind.stress_unit +
                      " at " + three_digits(most[i]->f_hz) + " Hz");
  }
  r.add_field("parts", parts);
}

}  // namespace

void add_circuit_drivers(const std::vector<CircuitDriverLoad>& drivers,
                         Report& r) {
  Value ds = Value::list();
  for (const CircuitDriverLoad& d : drivers) {
    const NetlistDriver& k = *d.netlist;
    Value j = Value::record({{"name", d.name}});
    if (k.load == NetlistDriver::kResistance) {
      j.set("load", "r");
      j.set("r_ohm", k.r_ohm);
    } else {
      j.set("load", k.load == NetlistDriver::kZma ? "zma" : "datasheet");
      j.set("file", k.load_file);
    }
    j.set("frd", k.frd_file.empty() ? Value() : Value(k.frd_file));
    j.set("phase", d.load.frd ? Value(phase_source(*d.load.frd)) : Value());
    j.set("vref", k.vref_v);
    j.set("z_mm", k.z_mm);
    ds.push_back(std::move(j));
    std::string line =
        "driver " + d.name + ": " +
        (k.load == NetlistDriver::kResistance
             ? three_digits(k.r_ohm) + " ohm"
             : std::string(k.load == NetlistDriver::kZma ? "zma "
                                                         : "datasheet ") +
                   k.load_file);
    if (!k.frd_file.empty())
      line += ", frd " + k.frd_file + " at " + three_digits(k.vref_v) + " V";
    if (d.load.frd && !d.load.frd->measured_phase)
      line += ", its phase " + minimum_phase_note(*d.load.frd);
    if (k.z_mm != 0) line += ", z " + three_digits(k.z_mm) + " mm";
    r.notes.push_back(line);
  }
  r.add_field("drivers", ds);
}

void add_circuit_analysis(const Netlist& n,
                          const std::vector<CircuitDriverLoad>& drivers,
                          const SolvedCircuit& s,
                          const std::vector<CircuitAmplifier>& amplifiers,
                          Report& r) {
  add_ranges(s, r);
  const LoadFigures load =
      load_figures(*s.circuit, *s.load_hz, *s.load, s.load_model);
  if (!amplifiers.empty()) {
    // The lowest of them all in the JSON's fields of the one load.
    std::vector<AmplifierLoad> loads;
    std::optional<Extremum> lowest;
    for (const std::optional<Extremum>& low : load.lowest_loads) {
      if (!low) throw BadInput{"the results are out of range for these inputs"};
      loads.push_back({low->value, low->f_hz});
      if (!lowest || low->value < lowest->value) lowest = low;
    }
    r.add_field("impedance_min_ohm", lowest->value);
    r.add_field("impedance_min_hz", lowest->f_hz);
    add_circuit_amplifiers(amplifiers, loads, r);
  } else if (const std::optional<Extremum>& low = load.lowest_impedance) {
    r.add("impedance_min_ohm", "lowest impedance", low->value, "ohm");
    r.add("impedance_min_hz", "lowest impedance at", low->f_hz, "Hz");
  }
  add_crossings(drivers, s, r);
  add_stresses(n, *s.circuit, load.stresses, r);
}

Table circuit_response_table(const std::vector<double>& f,
                             const std::vector<CircuitRow>& rows,
                             const std::vector<CircuitDriverLoad>& drivers) {
  Table t(f);
  std::vector<Complex> load, sum;
  for (const CircuitRow& p : rows) {
    load.push_back(p.load_ohm);
    sum.push_back(p.sum);
  }
  t.add_impedance("impedance", load);
  for (std::size_t d = 0; d < drivers.size(); ++d) {
    std::vector<Complex> o;
    for (const CircuitRow& p : rows) o.push_back(p.output[d]);
    t.add_level(drivers[d].name, o);
  }
  t.add_level("sum", sum);
  return t;
}

std::string circuit_sheet(const std::vector<double>& f,
                          const std::vector<CircuitRow>& rows,
                          const std::vector<CircuitDriverLoad>& drivers,
                          const std::vector<CircuitAmplifier>& amplifiers,
                          const std::optional<CircuitFit>& fit,
                          const std::string& title) {
  SheetPanel levels{"Level", "dB", {}, {}, {}, {}};
  for (const CircuitDriverLoad& d : drivers) levels.names.push_back(d.name);
  levels.names.push_back("sum");
  SheetPanel impedance{"Impedance", "ohm", {"amplifier load"}, {}, {}, {}};
  if (!amplifiers.empty()) impedance.names.clear();
  for (const CircuitAmplifier& a : amplifiers)
    impedance.names.push_back(a.name + " load");
  for (const CircuitRow& p : rows) {
    std::vector<double> row;
    for (const Complex& o : p.output) row.push_back(level_db(o));
    row.push_back(level_db(p.sum));
    levels.rows.push_back(row);
    if (amplifiers.empty()) {
      impedance.rows.push_back({std::abs(p.load_ohm)});
      continue;
    }
    std::vector<double> z;
    for (const Complex& load : p.loads) z.push_back(std::abs(load));
    impedance.rows.push_back(z);
  }
  // Each fitted driver's target beside it.
  for (std::size_t d = 0; fit && d < fit->targets.size(); ++d) {
    if (!fit->targets[d]) continue;
    SheetPanel::Guide g{d, {}};
    for (double hz : f)
      g.values.push_back(fit->level_db +
                         level_db(target_response(*fit->targets[d], hz)));
    levels.guides.push_back(g);
  }
  return sheet_svg(f, {levels, impedance}, title);
}
