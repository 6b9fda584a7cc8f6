#include "cli/circuit_fit_options.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "acoustics/preferred_values.h"
#include "formats/decimal.h"
#include "formats/text.h"

namespace {

// --fit's list: the parts by name, each with its bounds, and filters'
// parameters.
std::vector<FittedPart> fitted_parts(const std::string& text,
                                     const CircuitFitInput& input,
                                     std::vector<FittedFilterOption>& filters) {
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
      if (std::optional<FittedFilterOption> f =
              fitted_filter(item, name, input)) {
        for (const FittedFilterOption& g : filters)
          if (g.name == f->name) throw bad("names " + f->name + " twice");
        filters.push_back(*f);
        continue;
      }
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

// The driver a target names: by its name without the X, or with it.
std::size_t targeted_driver(const std::string& text, const NamedTarget& named,
                            const CircuitFitInput& input) {
  const std::vector<std::string>& names = input.drivers;
  auto d = std::find(names.begin(), names.end(), named.driver);
  if (d == names.end() && named.driver.size() > 1 && named.driver[0] == 'x')
    d = std::find(names.begin(), names.end(), named.driver.substr(1));
  if (d != names.end()) return std::size_t(d - names.begin());
  // Named as the file names it, with one X.
  const bool x = named.driver.size() > 1 && named.driver[0] == 'x';
  std::string there;
  const std::vector<NetlistDriver>& drivers = input.netlist->drivers;
  for (std::size_t i = 0; i < drivers.size(); ++i)
    there += (i == 0                    ? ""
              : i + 1 == drivers.size() ? " and "
                                        : ", ") +
             drivers[i].name;
  throw BadInput{"--target: " + in_quotes(text) + ": no driver X" +
                 named.driver.substr(x ? 1 : 0) + " in " +
                 in_quotes(input.file) + " (" +
                 (drivers.size() == 1 ? "its driver is " : "its drivers are ") +
                 there + ")"};
}

}  // namespace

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

std::optional<double> plain_number(const std::string& text) {
  double v = 0;
  if ((!text.empty() && text[0] == '+') || !whole_decimal(text, v) ||
      !std::isfinite(v))
    return std::nullopt;
  return v;
}

bool within_range(double f, double lo, double hi) {
  const double slack = 1e-9;
  return f >= lo * (1 - slack) && f <= hi * (1 + slack);
}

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
            "file's value); and filters' parameters: NAME.f, NAME.q, "
            "NAME.gain, NAME.delay, as in lp.f=1k:4k");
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
  in.option("--min-impedance", "OHM",
            "keeps the amplifier's load at or above this over the fit range");
  in.option("--save", "FILE",
            "writes the circuit file with the chosen values to FILE");
}

std::optional<FitOptions> read_fit_options(const Inputs& in,
                                           const CircuitFitInput& input) {
  const bool fit = in.given("--fit"), target = !in.texts("--target").empty();
  for (const char* option : {"--level", "--fit-range", "--series",
                             "--coil-step", "--min-impedance", "--save"})
    if (!fit && !target && in.given(option))
      throw BadInput{std::string(option) + " needs --fit and --target"};
  if (!fit && !target) return std::nullopt;
  if (!fit) throw BadInput{"--target needs --fit, the parts that may change"};
  if (!target)
    throw BadInput{"--fit needs --target, at least one driver's target"};
  const std::vector<double>& f = *input.f_hz;
  if (f.size() > kFitMaxFrequencies)
    throw BadInput{"--fit: the grid has " + std::to_string(f.size()) +
                   " frequencies, and a fit takes at most " +
                   std::to_string(kFitMaxFrequencies) +
                   ", as it solves the circuit at each of them for every step:"
                   " give fewer in the .ac line"};
  FitOptions o;
  o.parts = fitted_parts(in.text("--fit"), input, o.filters);

  std::vector<bool> targeted(input.drivers.size(), false);
  for (const std::string& text : in.texts("--target")) {
    NamedTarget named = parse_target(text);
    const std::size_t index = targeted_driver(text, named, input);
    if (targeted[index])
      throw BadInput{"--target: " + in_quotes(text) + ": a second target for " +
                     input.drivers[index]};
    for (double corner : {named.target.f1_hz, named.target.f2_hz})
      if (corner > 0 && !within_range(corner, f.front(), f.back()))
        throw BadInput{
            "--target: " + in_quotes(text) + ": " + shortest_text(corner) +
            " Hz is outside the circuit's range (" + shortest_text(f.front()) +
            " to " + shortest_text(f.back()) + " Hz)"};
    targeted[index] = true;
    o.targets.push_back({index, named.target});
  }

  o.series = 12;
  if (in.given("--series")) {
    const std::string& s = in.text("--series");
    o.series = e_series_named(s);
    if (!o.series && lower(s) != "none")
      throw BadInput{"--series: " + in_quotes(s) +
                     " is not one of E6, E12, E24, E48, E96 or none"};
  }
  o.coil_step_mh = in.given("--coil-step") ? in.positive("--coil-step") : 0.01;
  o.from_hz = f.front(), o.to_hz = f.back();
  if (in.given("--fit-range")) {
    const std::string& s = in.text("--fit-range");
    std::vector<std::string> ends = split(s, ':');
    std::optional<double> lo, hi;
    if (ends.size() == 2)
      lo = plain_number(ends[0]), hi = plain_number(ends[1]);
    if (!lo || !hi || !(*lo > 0) || !(*lo < *hi))
      throw BadInput{"--fit-range: " + in_quotes(s) +
                     " is not two frequencies F1:F2 in Hz with F1 below F2"};
    if (!within_range(*lo, f.front(), f.back()) ||
        !within_range(*hi, f.front(), f.back()))
      throw BadInput{"--fit-range: " + in_quotes(s) +
                     " is not within the circuit's range (" +
                     shortest_text(f.front()) + " to " +
                     shortest_text(f.back()) + " Hz)"};
    o.from_hz = *lo, o.to_hz = *hi;
  }
  if (in.given("--level")) o.level_db = in.finite("--level");
  o.min_load_ohm =
      in.given("--min-impedance") ? in.positive("--min-impedance") : 0;
  return o;
}
