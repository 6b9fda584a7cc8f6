#include "cli/circuit_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/part_kinds.h"
#include "acoustics/preferred_values.h"
#include "cli/circuit_fit_options.h"

namespace {

// A level or an error in dB, to a hundredth.
std::string db_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  return s == "-0.00" ? "0.00" : s;
}

const char* bound_name(BoundReached b) {
  return b == BoundReached::kLower ? "lower" : "upper";
}

// A filter's parameter's unit.
const char* parameter_unit(FilterParameter p) {
  return p == FilterParameter::kFrequency ? "Hz"
         : p == FilterParameter::kGain    ? "dB"
         : p == FilterParameter::kDelay   ? "ms"
                                          : "";
}

// The fitted filters' table lines and JSON, after the parts'.
void add_fitted_filters(const FitOptions& o, const std::vector<double>& start,
                        const Fitted& fitted, CircuitFit& result) {
  if (o.filters.empty()) return;
  std::size_t width = 6;
  for (const FittedFilterOption& x : o.filters)
    width = std::max(width, x.name.size());
  result.lines.push_back(aligned("filter", width + 2) + aligned("file", 10) +
                         "fitted");
  Value list = Value::list();
  const std::size_t first = o.parts.size();
  for (std::size_t j = 0; j < o.filters.size(); ++j) {
    const FittedFilterOption& x = o.filters[j];
    const double from = start[first + j], to = fitted.values[first + j];
    const BoundReached bound = bound_reached(to, x.bounds);
    const std::string unit = parameter_unit(x.filter.parameter);
    list.push_back(Value::record(
        {{"name", x.name},
         {"start", from},
         {"value", to},
         {"unit", unit},
         {"at_bound",
          bound == BoundReached::kNone ? Value() : Value(bound_name(bound))}}));
    result.lines.push_back(
        aligned(x.name, width + 2) + aligned(three_digits(from), 10) +
        three_digits(to) + (unit.empty() ? "" : " " + unit) +
        (bound == BoundReached::kNone
             ? ""
             : std::string(", at the ") + bound_name(bound) + " bound"));
  }
  result.json.set("filters", list);
}

}  // namespace

std::optional<CircuitFit> fit_circuit(const Inputs& in,
                                      const CircuitFitInput& input, Circuit& c,
                                      Report& r) {
  std::optional<FitOptions> options = read_fit_options(in, input);
  if (!options) return std::nullopt;
  const FitOptions& o = *options;
  const Netlist& n = *input.netlist;
  const std::vector<double>& f = *input.f_hz;
  const std::vector<FittedPart>& parts = o.parts;

  CircuitFit result;
  result.targets.assign(n.drivers.size(), std::nullopt);
  for (const FitTarget& t : o.targets) result.targets[t.driver] = t.target;
  FitProblem problem;
  problem.f_hz = f;
  for (double hz : f)
    problem.in_range.push_back(within_range(hz, o.from_hz, o.to_hz));
  if (std::none_of(problem.in_range.begin(), problem.in_range.end(),
                   [](bool b) { return b; }))
    throw BadInput{"--fit-range: " + in_quotes(in.text("--fit-range")) +
                   " holds none of the grid's frequencies"};
  problem.targets = o.targets;

  // The level: given, or the lowest of the targeted drivers' levels wired
  // straight to the source.
  std::string level_source = "--level";
  if (o.level_db) {
    problem.level_db = *o.level_db;
  } else {
    problem.level_db = INFINITY;
    for (const FitTarget& t : o.targets) {
      std::optional<double> level = direct_level_db(c, t, f);
      if (!level)
        throw BadInput{"--target: " + input.drivers[t.driver] +
                       "'s target is below -3 dB at every frequency of the "
                       "grid: give --level"};
      problem.level_db = std::min(problem.level_db, *level);
    }
    level_source = "the lowest median level of the targeted drivers";
  }

  std::vector<std::size_t> indices;
  for (const FittedPart& p : parts) indices.push_back(p.index);
  // The chains, when their filters are fitted, rebuilt for each set of
  // values; else the sources' gains as sampled.
  SourceChains chains;
  std::vector<FittedFilter> fitted_filters;
  if (!o.filters.empty()) {
    for (const NetlistSource& source : n.sources) {
      chains.filters.emplace_back();
      for (const NetlistFilter& x : source.filters)
        chains.filters.back().push_back(x.filter);
    }
    chains.sample_rate_hz = n.sample_rate_hz;
    chains.fractional_delay = n.fractional_delay;
    for (const FittedFilterOption& x : o.filters)
      fitted_filters.push_back(x.filter);
  }
  set_circuit_fit_model(problem, c, indices, o.min_load_ohm, chains,
                        fitted_filters);

  std::vector<double> start;
  std::vector<FitBounds> bounds;
  for (const FittedPart& p : parts) {
    start.push_back(c.parts[p.index].value);
    bounds.push_back(p.bounds);
  }
  for (const FittedFilterOption& x : o.filters) {
    start.push_back(*filter_parameter(
        chains.filters[x.filter.source][x.filter.filter], x.filter.parameter));
    bounds.push_back(x.bounds);
  }
  const double error_start = response_error_db(problem, start);
  Fitted fitted = fit_parts(problem, start, bounds);

  // The buyable values, written as --save writes them and read back.
  const double coil_step_h = o.coil_step_mh * 1e-3;
  std::vector<Bracket> neighbours;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const double v = fitted.values[k];
    const char kind = n.parts[parts[k].index].kind;
    neighbours.push_back(kind == 'L' ? bracket_in_steps(v, coil_step_h)
                         : o.series  ? bracket_in_series(v, *o.series)
                                     : Bracket{v, v});
  }
  // Filters' values are set in the DSP as fitted.
  for (std::size_t k = parts.size(); k < fitted.values.size(); ++k)
    neighbours.push_back({fitted.values[k], fitted.values[k]});
  Fitted chosen = choose_buyable(problem, fitted.values, neighbours);
  std::vector<PartValueEdit> edits;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const NetlistPart& p = n.parts[parts[k].index];
    std::string text = spice_value_text(chosen.values[k], p.kind);
    chosen.values[k] = *parse_spice_value(text);
    c.parts[parts[k].index].value = chosen.values[k];
    edits.push_back({p.line, text});
  }
  const double error = response_error_db(problem, chosen.values);
  const double error_fitted = response_error_db(problem, fitted.values);

  for (std::size_t j = 0; j < o.filters.size(); ++j) {
    const FittedFilter& x = o.filters[j].filter;
    const double v = chosen.values[parts.size() + j];
    set_filter_parameter(chains.filters[x.source][x.filter], x.parameter, v);
    result.filters.push_back({x, v});
    edits.push_back(filter_value_edit(n.sources[x.source].filters[x.filter],
                                      x.parameter, v));
  }
  if (!o.filters.empty()) set_source_gains(c, chains, f);

  const CircuitSolution s = solve_circuit(c, f);
  std::vector<std::complex<double>> sum;
  for (const CircuitRow& row : s.rows) sum.push_back(row.sum);
  std::optional<LevelSpan> span;
  if (sum.size() == f.size()) span = sum_span_db(problem, sum);

  result.level_db = problem.level_db;
  Value& j = result.json;
  j.set("level_db", problem.level_db);
  j.set("error_start_db", error_start);
  j.set("error_fitted_db", error_fitted);
  j.set("error_db", error);
  j.set("sum_max_db", span ? Value(span->max_db) : Value());
  j.set("sum_min_db", span ? Value(span->min_db) : Value());
  j.set("parts", Value::list());
  std::vector<std::string>& lines = result.lines;
  lines.push_back("fit: level " + db_text(problem.level_db) + " dB (" +
                  level_source + ")");
  lines.push_back("fit error: " + db_text(error_start) + " dB at the start, " +
                  db_text(error_fitted) + " dB fitted, " + db_text(error) +
                  " dB with the chosen values");
  std::vector<std::string> on_bound;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (bound_reached(fitted.values[k], parts[k].bounds) != BoundReached::kNone)
      on_bound.push_back(n.parts[parts[k].index].name);
  for (std::size_t j = 0; j < o.filters.size(); ++j)
    if (bound_reached(fitted.values[parts.size() + j], o.filters[j].bounds) !=
        BoundReached::kNone)
      on_bound.push_back(o.filters[j].name);
  if (!on_bound.empty()) {
    std::string names;
    for (std::size_t k = 0; k < on_bound.size(); ++k)
      names += (k == 0                     ? ""
                : k + 1 == on_bound.size() ? " and "
                                           : ", ") +
               on_bound[k];
    const bool one = on_bound.size() == 1;
    lines.push_back("fit: " + names + (one ? " ends" : " end") +
                    " at a bound of the fit, which holds " +
                    (one ? "it" : "them") +
                    " back; widen it with --fit NAME=MIN:MAX");
  }
  if (span)
    lines.push_back("sum: " + db_text(span->min_db) + " to " +
                    db_text(span->max_db) +
                    " dB where a target is within 3 dB "
                    "of the level");
  if (o.min_load_ohm > 0) {
    j.set("min_impedance_ohm", o.min_load_ohm);
    std::optional<Extremum> low;
    if (sum.size() == f.size())
      low = lowest_load_in_range(problem, fit_load_ohm(s, f.size()));
    j.set("load_min_ohm", low ? Value(low->value) : Value());
    j.set("load_min_hz", low ? Value(low->f_hz) : Value());
    if (low)
      lines.push_back("load: lowest " + three_digits(low->value) + " ohm at " +
                      three_digits(low->f_hz) + " Hz over the fit range, " +
                      (low->value < o.min_load_ohm ? "below " : "") +
                      "the limit " + three_digits(o.min_load_ohm) + " ohm");
  }

  std::size_t width = 4;
  for (const FittedPart& p : parts)
    width = std::max(width, n.parts[p.index].name.size());
  if (!parts.empty())
    lines.push_back(aligned("part", width + 2) + aligned("file", 10) +
                    aligned("fitted", 10) + "chosen");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const NetlistPart& p = n.parts[parts[k].index];
    const PartKindInfo& kind = part_kind_info(c.parts[parts[k].index].kind);
    // As written: the series' or the step's digits, else as saved.
    double value = chosen.values[k] * kind.display_scale;
    value = kind.kind == PartKind::kInductor
                ? rounded_to_step(value, o.coil_step_mh)
            : o.series ? rounded_to_digits(value, series_digits(*o.series))
                       : rounded_to_digits(value, 12);
    const double values[] = {
        rounded_to_digits(start[k] * kind.display_scale, 15),
        fitted.values[k] * kind.display_scale, value};
    const BoundReached bound = bound_reached(fitted.values[k], parts[k].bounds);
    j.find("parts")->push_back(Value::record(
        {{"name", p.name},
         {"kind", std::string(1, kind.letter)},
         {"start", values[0]},
         {"fitted", values[1]},
         {"value", values[2]},
         {"unit", kind.display_unit},
         {"at_bound",
          bound == BoundReached::kNone ? Value() : Value(bound_name(bound))}}));
    lines.push_back(
        aligned(p.name, width + 2) + aligned(three_digits(values[0]), 10) +
        aligned(three_digits(values[1]), 10) + three_digits(values[2]) + " " +
        kind.display_unit +
        (bound == BoundReached::kNone
             ? ""
             : std::string(", at the ") + bound_name(bound) + " bound"));
  }
  add_fitted_filters(o, start, fitted, result);
  if (in.given("--save"))
    r.add_output("--save", in.text("--save"),
                 replace_part_values(input.text, edits), input.file);
  return result;
}
