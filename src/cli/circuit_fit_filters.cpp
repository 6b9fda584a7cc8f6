// --fit's names of filters' parameters, read against the circuit file's
// chains.
#include <algorithm>
#include <string>

#include "cli/circuit_fit_options.h"
#include "formats/decimal.h"
#include "formats/formats.h"
#include "formats/text.h"

namespace {

// An amplifier's name: its V name without the V, in lower case.
std::string amplifier_name(const NetlistSource& s) {
  return lower(s.name.substr(1));
}

}  // namespace

std::optional<FittedFilterOption> fitted_filter(const std::string& item,
                                                const std::string& name,
                                                const CircuitFitInput& input) {
  const Netlist& n = *input.netlist;
  auto bad = [&](const std::string& why) {
    return BadInput{"--fit: " + in_quotes(item) + " " + why};
  };
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string filter = name.substr(0, dot), what = name.substr(dot + 1);
  const std::size_t amp_dot = filter.find('.');
  const std::string amp =
      amp_dot == std::string::npos ? "" : filter.substr(0, amp_dot);
  const std::string own =
      amp_dot == std::string::npos ? filter : filter.substr(amp_dot + 1);
  std::vector<FittedFilter> found;
  for (std::size_t s = 0; s < n.sources.size(); ++s)
    for (std::size_t k = 0; k < n.sources[s].filters.size(); ++k)
      if (lower(n.sources[s].filters[k].name) == own &&
          (amp.empty() || amplifier_name(n.sources[s]) == amp))
        found.push_back({s, k, FilterParameter::kFrequency});
  if (found.empty()) return std::nullopt;
  if (found.size() > 1)
    throw bad(
        "names filters of several amplifiers: name one as "
        "AMPLIFIER." +
        own + "." + what);
  const struct {
    const char* name;
    FilterParameter parameter;
  } kinds[] = {{"f", FilterParameter::kFrequency},
               {"q", FilterParameter::kQ},
               {"gain", FilterParameter::kGain},
               {"delay", FilterParameter::kDelay}};
  FittedFilterOption o{found.front(), {}, ""};
  bool known = false;
  for (const auto& k : kinds)
    if (what == k.name) o.filter.parameter = k.parameter, known = true;
  if (!known) throw bad("is not NAME.f, NAME.q, NAME.gain or NAME.delay");
  const NetlistSource& source = n.sources[o.filter.source];
  const ActiveFilter& a = source.filters[o.filter.filter].filter;
  const std::optional<double> v = filter_parameter(a, o.filter.parameter);
  if (!v) throw bad("names a value its filter does not have");
  o.name = amplifier_name(source) + "." + own + "." + what;
  const bool linear = fitted_linearly(o.filter.parameter);
  // Default bounds: an octave each way, a Q four times, 12 dB, 1 ms.
  const FilterParameter p = o.filter.parameter;
  o.bounds = p == FilterParameter::kFrequency ? FitBounds{*v / 2, *v * 2}
             : p == FilterParameter::kQ       ? FitBounds{*v / 4, *v * 4}
             : p == FilterParameter::kGain ? FitBounds{*v - 12, *v + 12, true}
                                           : FitBounds{0, *v + 1, true};
  const std::optional<double> fs = n.sample_rate_hz;
  const std::size_t eq = item.find('=');
  if (eq != std::string::npos) {
    std::vector<std::string> ends = split(item.substr(eq + 1), ':');
    std::optional<double> lo, hi;
    if (ends.size() == 2)
      lo = parse_spice_value(ends[0]), hi = parse_spice_value(ends[1]);
    if (linear && ends.size() == 2)
      lo = plain_number(ends[0]), hi = plain_number(ends[1]);
    if (!lo || !hi || !(*lo < *hi) || (!linear && !(*lo > 0)) ||
        (p == FilterParameter::kDelay && *lo < 0))
      throw bad(linear ? "has no bounds MIN:MAX with MIN below MAX" +
                             std::string(p == FilterParameter::kDelay
                                             ? " and not below 0"
                                             : "") +
                             ", as in 'lp.gain=-6:6'"
                       : "has no bounds MIN:MAX of two positive values with "
                         "MIN below MAX, as in 'lp.f=1k:4k'");
    if (*v < *lo || *v > *hi)
      throw bad("does not hold the file's value " + shortest_text(*v));
    o.bounds = {*lo, *hi, linear};
  } else if (p == FilterParameter::kFrequency && fs &&
             o.bounds.upper >= *fs / 2) {
    o.bounds.upper = std::max(*v, *fs / 2 * (1 - 1e-6));
  }
  // Each end must give a filter that can be realised.
  for (double end : {o.bounds.lower, o.bounds.upper}) {
    ActiveFilter moved = a;
    set_filter_parameter(moved, p, end);
    if (std::optional<std::string> why = filter_refusal(moved, fs))
      throw bad("reaches a filter that cannot be realised: " + *why);
  }
  return o;
}

PartValueEdit filter_value_edit(const NetlistFilter& filter,
                                FilterParameter parameter, double value) {
  using Kind = ActiveFilter::Kind;
  const ActiveFilter& a = filter.filter;
  // The parameters follow TYPE (field 3): F first where there is one; then
  // a peak's and a shelf's GAIN before their Q; a gain's and a delay's
  // value alone.
  const bool gain_first = a.kind == Kind::kPeak || a.kind == Kind::kLowshelf ||
                          a.kind == Kind::kHighshelf;
  // a shelf's Q or S=SLOPE last.
  int field = 4;
  if (parameter == FilterParameter::kGain && gain_first) field = 5;
  if (parameter == FilterParameter::kQ) field = gain_first ? 6 : 5;
  if (parameter == FilterParameter::kQ && a.kind != Kind::kPeak && gain_first)
    field = -1;
  return {filter.line, shortest_text(value), field};
}
