#include "cli/circuit_fit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>

#include "acoustics/acoustics.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/preferred_values.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == separator)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A decimal number as --target and --fit-range take it.
std::optional<double> plain_number(const std::string& text) {
  double v = 0;
  const char* last = text.data() + text.size();
  auto r = std::from_chars(text.data(), last, v);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// A level or an error in dB, to a hundredth.
std::string db_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  return s == "-0.00" ? "0.00" : s;
}

std::string unit_of(char kind) {
  return kind == 'R' ? "ohm" : kind == 'L' ? "mH" : "uF";
}

// A value in its unit of the tables: ohm, mH or uF.
double in_unit(char kind, double si) {
  return kind == 'R' ? si : kind == 'L' ? si * 1e3 : si * 1e6;
}

struct FittedPart {
  std::size_t index;  // into the netlist's parts and c.parts
  FitBounds bounds;
};

// --fit's list: the parts by name, each with its bounds.
std::vector<FittedPart> fitted_parts(const std::string& text,
                                     const CircuitFitInput& input) {
  const Netlist& n = *input.netlist;
  std::vector<FittedPart> parts;
  for (const std::string& item : split(text, ',')) {
    auto bad = [&](const std::string& why) {
      return BadInput{"--fit: " + in_quotes(item) + " " + why};
    };
    std::size_t eq = item.find('=');
    std::string name = lower(item.substr(0, eq));
    if (name.empty()) throw bad("names no part");
    auto part = std::find_if(
        n.parts.begin(), n.parts.end(),
        [&](const NetlistPart& p) { return lower(p.name) == name; });
    if (part == n.parts.end()) {
      for (const NetlistDriver& d : n.drivers)
        if (lower(d.name) == name || lower(d.name.substr(1)) == name)
          throw bad("is a driver; name the parts that may change");
      throw bad("is not a part of " + in_quotes(input.file));
    }
    std::size_t index = std::size_t(part - n.parts.begin());
    for (const FittedPart& f : parts)
      if (f.index == index) throw bad("names " + part->name + " twice");
    FitBounds bounds{part->value / 10, part->value * 10};
    if (eq != std::string::npos) {
      std::vector<std::string> ends = split(item.substr(eq + 1), ':');
      std::optional<double> lo, hi;
      if (ends.size() == 2)
        lo = parse_spice_value(ends[0]), hi = parse_spice_value(ends[1]);
      if (!lo || !hi || !(*lo < *hi))
        throw bad(
            "has no bounds MIN:MAX of two positive values with MIN "
            "below MAX, as in 'C1=2u:20u'");
      if (part->value < *lo || part->value > *hi)
        throw bad("does not hold " + part->name + "'s value in the file");
      bounds = {*lo, *hi};
    }
    parts.push_back({index, bounds});
  }
  return parts;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

bool within(double f, double lo, double hi) {
  const double slack = 1e-9;
  return f >= lo * (1 - slack) && f <= hi * (1 + slack);
}

}  // namespace

NamedTarget parse_target(const std::string& text) {
  auto bad = [&](const std::string& why) {
    return BadInput{"--target: " + in_quotes(text) + " " + why};
  };
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw bad("is not DRIVER=TARGET, as in 'woofer=lp:lr4:2400'");
  NamedTarget named{lower(text.substr(0, eq)), {}};
  std::vector<std::string> f = split(lower(text.substr(eq + 1)), ':');
  AcousticTarget& t = named.target;
  if (f.size() == 1 && f[0] == "flat") return named;
  if (f[0] == "lp")
    t.kind = AcousticTarget::kLowPass;
  else if (f[0] == "hp")
    t.kind = AcousticTarget::kHighPass;
  else if (f[0] == "bp")
    t.kind = AcousticTarget::kBandPass;
  else
    throw bad("has an unknown kind " + in_quotes(f[0]) +
              " (lp, hp, bp or flat)");
  std::size_t fields = t.kind == AcousticTarget::kBandPass ? 4 : 3;
  if (f.size() != fields)
    throw bad(t.kind == AcousticTarget::kBandPass
                  ? "is not bp:TYPE:F1:F2, as in 'mid=bp:lr4:350:2900'"
                  : "is not " + f[0] + ":TYPE:F, as in 'woofer=lp:lr4:2400'");
  const std::string& type = f[1];
  if (type.size() == 3 && type.compare(0, 2, "bw") == 0 && type[2] >= '1' &&
      type[2] <= '4') {
    t.order = type[2] - '0';
  } else if (type == "lr2" || type == "lr4") {
    t.order = type == "lr2" ? 1 : 2;
    t.linkwitz_riley = true;
  } else {
    throw bad("has an unknown filter type " + in_quotes(type) +
              " (bw1, bw2, bw3, bw4, lr2 or lr4)");
  }
  double* corners[] = {&t.f1_hz, &t.f2_hz};
  for (std::size_t i = 2; i < fields; ++i) {
    std::optional<double> hz = plain_number(f[i]);
    if (!hz || *hz <= 0)
      throw bad("has a frequency " + in_quotes(f[i]) +
                " that is not a positive number of Hz");
    *corners[i - 2] = *hz;
  }
  if (t.kind == AcousticTarget::kBandPass && t.f1_hz >= t.f2_hz)
    throw bad("has a band-pass whose first frequency is not below its second");
  return named;
}

void define_circuit_fit_options(Inputs& in) {
  in.option("--fit", "NAMES",
            "fits these parts, by their names in the file, to the targets: "
            "C1,L1 or C1=2u:20u for bounds (else a tenth to ten times the "
            "file's value)");
  in.repeated("--target", "DRIVER=TARGET",
              "a driver's acoustic target: lp, hp or bp, the filter type "
              "(bw1 to bw4, lr2, lr4) and the frequency in Hz, as in "
              "woofer=lp:lr4:2400 or mid=bp:lr4:350:2900; or DRIVER=flat");
  in.option("--level", "DB",
            "the targets' level; default the lowest median level of the "
            "targeted drivers wired straight to the source");
  in.option("--fit-range", "F1:F2",
            "the frequencies the fit counts, in Hz; default the whole grid");
  in.option("--series", "E6|E12|E24|E48|E96|none",
            "the values capacitors and resistors are chosen from; default "
            "E12");
  in.option("--coil-step", "MH",
            "coils are chosen as multiples of this, in mH; default 0.01");
  in.option("--save", "FILE",
            "writes the circuit file with the chosen values to FILE");
}

std::optional<CircuitFit> fit_circuit(const Inputs& in,
                                      const CircuitFitInput& input, Circuit& c,
                                      Report& r) {
  const bool fit = in.given("--fit"), target = !in.texts("--target").empty();
  for (const char* option :
       {"--level", "--fit-range", "--series", "--coil-step", "--save"})
    if (!fit && !target && in.given(option))
      throw BadInput{std::string(option) + " needs --fit and --target"};
  if (!fit && !target) return std::nullopt;
  if (!fit) throw BadInput{"--target needs --fit, the parts that may change"};
  if (!target)
    throw BadInput{"--fit needs --target, at least one driver's target"};
  const Netlist& n = *input.netlist;
  const std::vector<double>& f = *input.f_hz;
  std::vector<FittedPart> parts = fitted_parts(in.text("--fit"), input);

  // The targets, per driver.
  CircuitFit result;
  result.targets.assign(n.drivers.size(), std::nullopt);
  std::vector<FitTarget> targets;
  for (const std::string& text : in.texts("--target")) {
    NamedTarget named = parse_target(text);
    auto d =
        std::find(input.drivers.begin(), input.drivers.end(), named.driver);
    if (d == input.drivers.end())
      throw BadInput{"--target: " + in_quotes(text) + ": no driver X" +
                     named.driver + " in " + in_quotes(input.file)};
    std::size_t index = std::size_t(d - input.drivers.begin());
    if (result.targets[index])
      throw BadInput{"--target: " + in_quotes(text) + ": a second target for " +
                     named.driver};
    for (double corner : {named.target.f1_hz, named.target.f2_hz})
      if (corner > 0 && !within(corner, f.front(), f.back()))
        throw BadInput{
            "--target: " + in_quotes(text) + ": " + shortest_text(corner) +
            " Hz is outside the circuit's range (" + shortest_text(f.front()) +
            " to " + shortest_text(f.back()) + " Hz)"};
    result.targets[index] = named.target;
    targets.push_back({index, named.target});
  }

  // The series, the coils' step and the range.
  std::optional<int> series = 12;
  if (in.given("--series")) {
    const std::string& s = in.text("--series");
    series = e_series_named(s);
    if (!series && lower(s) != "none")
      throw BadInput{"--series: " + in_quotes(s) +
                     " is not one of E6, E12, E24, E48, E96 or none"};
  }
  const double coil_step_h =
      (in.given("--coil-step") ? in.positive("--coil-step") : 0.01) * 1e-3;
  double from = f.front(), to = f.back();
  if (in.given("--fit-range")) {
    const std::string& s = in.text("--fit-range");
    std::vector<std::string> ends = split(s, ':');
    std::optional<double> lo, hi;
    if (ends.size() == 2)
      lo = plain_number(ends[0]), hi = plain_number(ends[1]);
    if (!lo || !hi || !(*lo > 0) || !(*lo < *hi))
      throw BadInput{"--fit-range: " + in_quotes(s) +
                     " is not two frequencies F1:F2 in Hz with F1 below F2"};
    if (!within(*lo, f.front(), f.back()) || !within(*hi, f.front(), f.back()))
      throw BadInput{"--fit-range: " + in_quotes(s) +
                     " is not within the circuit's range (" +
                     shortest_text(f.front()) + " to " +
                     shortest_text(f.back()) + " Hz)"};
    from = *lo, to = *hi;
  }
  FitProblem problem;
  problem.f_hz = f;
  for (double hz : f) problem.in_range.push_back(within(hz, from, to));
  if (std::none_of(problem.in_range.begin(), problem.in_range.end(),
                   [](bool b) { return b; }))
    throw BadInput{"--fit-range: " + in_quotes(in.text("--fit-range")) +
                   " holds none of the grid's frequencies"};
  problem.targets = targets;

  // The level: given, or each targeted driver's median output wired
  // straight to the source where its target is above -3 dB, the lowest.
  std::string level_source = "--level";
  if (in.given("--level")) {
    problem.level_db = in.finite("--level");
  } else {
    problem.level_db = INFINITY;
    for (const FitTarget& t : targets) {
      const CircuitDriver& d = c.drivers[t.driver];
      const double gain_db = level_db(std::abs(c.source_v) / d.vref_v);
      std::vector<double> levels;
      for (std::size_t i = 0; i < f.size(); ++i)
        if (level_db(target_response(t.target, f[i])) > -3)
          levels.push_back(gain_db +
                           (d.response.empty() ? 0 : level_db(d.response[i])));
      if (levels.empty())
        throw BadInput{"--target: " + input.drivers[t.driver] +
                       "'s target is below -3 dB at every frequency of the "
                       "grid: give --level"};
      problem.level_db = std::min(problem.level_db, median(levels));
    }
    level_source = "the lowest median level of the targeted drivers";
  }

  // The circuit with the fitted parts' values: a working copy, so that the
  // drivers' curves are not copied at every evaluation.
  auto work = std::make_shared<Circuit>(c);
  problem.outputs = [work, parts, f](const std::vector<double>& values) {
    for (std::size_t k = 0; k < parts.size(); ++k)
      work->parts[parts[k].index].value = values[k];
    CircuitSolution s = solve_circuit(*work, f);
    std::vector<std::vector<std::complex<double>>> out(
        work->drivers.size(), std::vector<std::complex<double>>(f.size(), 0.0));
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      for (std::size_t d = 0; d < out.size(); ++d)
        out[d][i] = s.rows[i].output[d];
    return out;
  };

  std::vector<double> start;
  std::vector<FitBounds> bounds;
  for (const FittedPart& p : parts) {
    start.push_back(c.parts[p.index].value);
    bounds.push_back(p.bounds);
  }
  const double error_start = fit_error_db(problem, start);
  Fitted fitted = fit_parts(problem, start, bounds);

  // The buyable values, written as --save writes them and read back.
  std::vector<Bracket> neighbours;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const double v = fitted.values[k];
    const char kind = n.parts[parts[k].index].kind;
    neighbours.push_back(kind == 'L' ? bracket_in_steps(v, coil_step_h)
                         : series    ? bracket_in_series(v, *series)
                                     : Bracket{v, v});
  }
  Fitted chosen = choose_buyable(problem, fitted.values, neighbours);
  std::vector<PartValueEdit> edits;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const NetlistPart& p = n.parts[parts[k].index];
    std::string text = spice_value_text(chosen.values[k], p.kind);
    chosen.values[k] = *parse_spice_value(text);
    c.parts[parts[k].index].value = chosen.values[k];
    edits.push_back({p.line, text});
  }
  const double error = fit_error_db(problem, chosen.values);

  // The sum's extremes where any target is within 3 dB of the level.
  CircuitSolution s = solve_circuit(c, f);
  double sum_max = -INFINITY, sum_min = INFINITY;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    if (!problem.in_range[i]) continue;
    bool passes = false;
    for (const FitTarget& t : targets)
      passes |= level_db(target_response(t.target, f[i])) > -3;
    if (!passes) continue;
    sum_max = std::max(sum_max, level_db(s.rows[i].sum));
    sum_min = std::min(sum_min, level_db(s.rows[i].sum));
  }

  result.level_db = problem.level_db;
  Json& j = result.json;
  j["level_db"] = problem.level_db;
  j["error_start_db"] = error_start;
  j["error_fitted_db"] = fitted.error_db;
  j["error_db"] = error;
  j["sum_max_db"] = std::isfinite(sum_max) ? Json(sum_max) : Json();
  j["sum_min_db"] = std::isfinite(sum_min) ? Json(sum_min) : Json();
  j["parts"] = Json::array();
  std::vector<std::string>& lines = result.lines;
  lines.push_back("fit: level " + db_text(problem.level_db) + " dB (" +
                  level_source + ")");
  lines.push_back("fit error: " + db_text(error_start) + " dB at the start, " +
                  db_text(fitted.error_db) + " dB fitted, " + db_text(error) +
                  " dB with the chosen values");
  if (std::isfinite(sum_max))
    lines.push_back("sum: " + db_text(sum_min) + " to " + db_text(sum_max) +
                    " dB where a target is within 3 dB "
                    "of the level");
  std::size_t width = 4;
  for (const FittedPart& p : parts)
    width = std::max(width, n.parts[p.index].name.size());
  auto column = [](const std::string& s, std::size_t w) {
    return s + std::string(w > s.size() ? w - s.size() : 0, ' ');
  };
  lines.push_back(column("part", width + 2) + column("file", 10) +
                  column("fitted", 10) + "chosen");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const NetlistPart& p = n.parts[parts[k].index];
    const double values[] = {in_unit(p.kind, start[k]),
                             in_unit(p.kind, fitted.values[k]),
                             in_unit(p.kind, chosen.values[k])};
    j["parts"].push_back({{"name", p.name},
                          {"kind", std::string(1, p.kind)},
                          {"start", values[0]},
                          {"fitted", values[1]},
                          {"value", values[2]},
                          {"unit", unit_of(p.kind)}});
    lines.push_back(column(p.name, width + 2) +
                    column(three_digits(values[0]), 10) +
                    column(three_digits(values[1]), 10) +
                    three_digits(values[2]) + " " + unit_of(p.kind));
  }
  if (in.given("--save"))
    r.add_output("--save", in.text("--save"),
                 replace_part_values(input.text, edits), input.file);
  return result;
}
