#include "cli/circuit_amplifiers.h"

#include <algorithm>
#include <cmath>

#include "formats/text.h"

namespace {

using Kind = ActiveFilter::Kind;

// Where a chain's headroom is sought: 10 Hz to FS/2, or to 20 kHz analog.
std::pair<double, double> headroom_range(std::optional<double> fs_hz) {
  const double hi = fs_hz ? *fs_hz / 2 : 20000;
  return {std::min(10.0, hi / 2), hi};
}

FilterChain chain_of(const Netlist& n, const NetlistSource& v) {
  std::vector<ActiveFilter> filters;
  for (const NetlistFilter& f : v.filters) filters.push_back(f.filter);
  return FilterChain(filters, n.sample_rate_hz, n.fractional_delay);
}

// A filter's parameters as the .filter line gives them.
Value filter_json(const NetlistFilter& nf, const RealisedFilter& rf,
                  std::optional<double> fs_hz) {
  const ActiveFilter& f = nf.filter;
  Value j = Value::record(
      {{"name", nf.name}, {"type", std::string(filter_type_name(f.kind))}});
  switch (f.kind) {
    case Kind::kLowpass:
    case Kind::kHighpass:
      j.set("f_hz", f.f_hz);
      j.set("alignment", std::string(alignment_name(f.alignment)));
      j.set("order", f.order);
      break;
    case Kind::kPeak:
    case Kind::kLowshelf:
    case Kind::kHighshelf:
      j.set("f_hz", f.f_hz);
      j.set("gain_db", f.gain_db);
      j.set(f.slope ? "s" : "q", f.q);
      break;
    case Kind::kLinkwitz:
      j.set("f0_hz", f.f_hz);
      j.set("q0", f.q);
      j.set("fp_hz", f.fp_hz);
      j.set("qp", f.qp);
      break;
    case Kind::kGain:
      j.set("gain_db", f.gain_db);
      break;
    case Kind::kDelay:
      j.set("delay_ms", f.delay_ms);
      j.set("realised_ms", rf.delay_s * 1000);
      j.set("samples", fs_hz && rf.delay_samples == rf.delay_s * *fs_hz
                           ? Value(static_cast<long long>(rf.delay_samples))
                           : Value());
      break;
    case Kind::kInvert:
    case Kind::kBiquad:
      break;
    case Kind::kAllpass1:
      j.set("f_hz", f.f_hz);
      break;
    default:
      j.set("f_hz", f.f_hz);
      j.set("q", f.q);
  }
  Value sections = Value::list();
  if (fs_hz) {
    for (const Biquad& q : rf.digital)
      sections.push_back(Value::record({{"b0", q.b0},
                                        {"b1", q.b1},
                                        {"b2", q.b2},
                                        {"a1", q.a1},
                                        {"a2", q.a2}}));
  } else {
    for (const AnalogSection& s : rf.analog)
      sections.push_back(
          Value::record({{"f_hz", s.f_hz},
                         {"b", Value::list({s.b[0], s.b[1], s.b[2]})},
                         {"a", Value::list({s.a[0], s.a[1], s.a[2]})}}));
  }
  j.set(fs_hz ? "biquads" : "sections", sections);
  return j;
}

std::size_t section_count(const FilterChain& c) {
  std::size_t n = 0;
  for (const RealisedFilter& f : c.filters())
    n += c.sample_rate_hz() ? f.digital.size() : f.analog.size();
  return n;
}

}  // namespace

bool has_amplifiers(const Netlist& n) {
  if (n.sources.size() > 1) return true;
  for (const NetlistSource& v : n.sources)
    if (!v.filters.empty()) return true;
  return false;
}

std::vector<CircuitAmplifier> circuit_amplifiers(
    const Netlist& n, std::optional<double> voltage) {
  std::vector<CircuitAmplifier> out;
  if (!has_amplifiers(n)) return out;
  for (const NetlistSource& v : n.sources) {
    FilterChain chain = chain_of(n, v);
    const auto [lo, hi] = headroom_range(n.sample_rate_hz);
    const ChainPeak peak = largest_gain(chain, lo, hi);
    const std::string name = lower(v.name.substr(1));
    out.push_back({name.empty() ? lower(v.name) : name, &v, std::move(chain),
                   peak, voltage.value_or(v.ac_v)});
  }
  return out;
}

std::vector<CircuitAmplifier> check_amplifier_options(const Inputs& in,
                                                      const Netlist& n) {
  if (n.sources.size() > 1)
    for (const char* option : {"--voltage", "--zma"})
      if (in.given(option))
        throw BadInput{std::string(option) + ": the circuit has " +
                       std::to_string(n.sources.size()) + " amplifiers" +
                       (option[2] == 'v'
                            ? "; give each its voltage as its AC value"
                            : "; --response gives each one's load")};
  return circuit_amplifiers(n, in.optional_positive("--voltage"));
}

void check_amplifier_grid(const std::string& file, const Netlist& n,
                          const std::vector<double>& f_hz) {
  if (!n.sample_rate_hz || f_hz.empty()) return;
  const double nyquist = *n.sample_rate_hz / 2;
  if (f_hz.back() <= nyquist) return;
  throw BadInput{
      file + ": the frequencies reach " + shortest_text(f_hz.back()) +
          " Hz, above half the sample rate (" + shortest_text(nyquist) +
          " Hz of .samplerate " + shortest_text(*n.sample_rate_hz) +
          "); give --fmax or an .ac line that ends below",
      true};
}

SourceGains amplifier_gains(const std::vector<CircuitAmplifier>& amplifiers,
                            double f_hz) {
  SourceGains g;
  g.reserve(amplifiers.size());
  for (const CircuitAmplifier& a : amplifiers)
    g.push_back(a.chain.response(f_hz));
  return g;
}

GainsAt amplifier_gains_at(const std::vector<CircuitAmplifier>& amplifiers) {
  if (amplifiers.empty()) return {};
  return
      [&amplifiers](double f_hz) { return amplifier_gains(amplifiers, f_hz); };
}

void sample_gains(Circuit& c, const std::vector<CircuitAmplifier>& amplifiers,
                  const std::vector<double>& f_hz) {
  for (std::size_t k = 0; k < amplifiers.size(); ++k) {
    std::vector<std::complex<double>>& g = c.sources[k].gain;
    g.clear();
    if (amplifiers[k].chain.filters().empty()) continue;
    g.reserve(f_hz.size());
    for (double f : f_hz) g.push_back(amplifiers[k].chain.response(f));
  }
}

void add_circuit_amplifiers(const std::vector<CircuitAmplifier>& amplifiers,
                            const std::vector<AmplifierLoad>& loads,
                            Report& r) {
  Value list = Value::list();
  for (std::size_t k = 0; k < amplifiers.size(); ++k) {
    const CircuitAmplifier& a = amplifiers[k];
    const NetlistSource& v = *a.source;
    const std::optional<double> fs = a.chain.sample_rate_hz();
    r.add_row(a.name + " lowest load", loads[k].ohm, "ohm");
    r.add_row(a.name + " lowest load at", loads[k].f_hz, "Hz");
    r.add_row(a.name + " headroom", a.headroom_db(), "dB");
    if (a.headroom_db() > 0)
      r.extend_last_unit(", at " + three_digits(a.peak.f_hz) + " Hz");
    Value filters = Value::list();
    std::string names;
    std::size_t delays = 0;  // their lines follow the amplifier's
    for (std::size_t i = 0; i < v.filters.size(); ++i) {
      const RealisedFilter& rf = a.chain.filters()[i];
      filters.push_back(filter_json(v.filters[i], rf, fs));
      names += (names.empty() ? "" : ", ") + v.filters[i].name;
      if (rf.filter.kind != Kind::kDelay || !fs || a.chain.fractional_delay())
        continue;
      ++delays;
      r.notes.push_back("amplifier " + a.name + ", delay " + v.filters[i].name +
                        ": " + three_digits(rf.filter.delay_ms) + " ms as " +
                        shortest_text(rf.delay_samples) + " samples at " +
                        shortest_text(*fs) + " Hz, " +
                        three_digits(rf.delay_s * 1000) + " ms");
    }
    const std::size_t sections = section_count(a.chain);
    std::string line = "amplifier " + a.name + ": " + v.name + ", " +
                       three_digits(a.voltage_v) + " V";
    if (!names.empty())
      line += ", filters " + names + " (" + std::to_string(sections) +
              (fs ? (sections == 1 ? " biquad at " : " biquads at ") +
                        shortest_text(*fs) + " Hz)"
                  : (sections == 1 ? " analog section)" : " analog sections)"));
    r.notes.insert(r.notes.end() - static_cast<std::ptrdiff_t>(delays), line);
    if (a.peak.gain_db > kHeadroomWarningDb)
      r.warnings.push_back("amplifier " + a.name + ": its filters boost by " +
                           three_digits(a.peak.gain_db) + " dB at " +
                           three_digits(a.peak.f_hz) + " Hz, more than " +
                           shortest_text(kHeadroomWarningDb) +
                           " dB: the DSP must keep that much headroom");
    list.push_back(Value::record({{"name", a.name},
                                  {"source", v.name},
                                  {"voltage_v", a.voltage_v},
                                  {"load_min_ohm", loads[k].ohm},
                                  {"load_min_hz", loads[k].f_hz},
                                  {"headroom_db", a.headroom_db()},
                                  {"headroom_hz", a.peak.f_hz},
                                  {"filters", filters}}));
  }
  const std::optional<double> fs =
      amplifiers.empty() ? std::nullopt : amplifiers[0].chain.sample_rate_hz();
  r.add_field("sample_rate_hz", fs ? Value(*fs) : Value());
  r.add_field("amplifiers", list);
}

std::vector<std::string> amplifier_columns(
    const std::vector<CircuitAmplifier>& amplifiers,
    const std::vector<CircuitRow>& rows, Table& t) {
  std::vector<std::string> columns;
  if (amplifiers.empty()) return columns;
  for (std::size_t k = 0; k < amplifiers.size(); ++k) {
    const std::string name = amplifiers[k].name + "_impedance";
    std::vector<std::complex<double>> load;
    for (const CircuitRow& p : rows) load.push_back(p.loads[k]);
    if (t.has(name + "_phase_deg"))
      throw BadInput{"the amplifier " + amplifiers[k].source->name +
                     "'s columns would have the names of a driver's; "
                     "rename one"};
    t.add_impedance(name, load);
    columns.push_back(name + "_ohm");
    columns.push_back(name + "_phase_deg");
  }
  for (const std::string& c : t.names())
    if (c != "impedance_ohm" && c != "impedance_phase_deg" &&
        std::find(columns.begin(), columns.end(), c) == columns.end())
      columns.push_back(c);
  return columns;
}
