// The active crossover's lines of a netlist: .filter, .samplerate and
// .fractional-delay. A .filter line may come before its source's V line and
// before .samplerate, so its parameters are read where it stands and the
// filter is checked and put in its source's chain once the file is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "formats/formats.h"
#include "formats/netlist.h"
#include "formats/netlist_statements.h"
#include "formats/text.h"

namespace {

using Kind = ActiveFilter::Kind;

struct FilterType {
  const char* name;
  Kind kind;
  const char* params;  // as the usage shows them
  std::size_t count;   // how many
};

const FilterType kTypes[] = {
    {"lowpass", Kind::kLowpass, "F ALIGNMENT ORDER", 3},
    {"highpass", Kind::kHighpass, "F ALIGNMENT ORDER", 3},
    {"lowpass2", Kind::kLowpass2, "F Q", 2},
    {"highpass2", Kind::kHighpass2, "F Q", 2},
    {"bandpass", Kind::kBandpass, "F Q", 2},
    {"notch", Kind::kNotch, "F Q", 2},
    {"allpass", Kind::kAllpass, "F Q", 2},
    {"allpass1", Kind::kAllpass1, "F", 1},
    {"peak", Kind::kPeak, "F GAIN Q", 3},
    {"lowshelf", Kind::kLowshelf, "F GAIN Q|S=SLOPE", 3},
    {"highshelf", Kind::kHighshelf, "F GAIN Q|S=SLOPE", 3},
    {"linkwitz", Kind::kLinkwitz, "F0 Q0 FP QP", 4},
    {"gain", Kind::kGain, "DB", 1},
    {"delay", Kind::kDelay, "MS", 1},
    {"invert", Kind::kInvert, "", 0},
    {"biquad", Kind::kBiquad, "b0 b1 b2 a1 a2", 5},
};

const char* const kForm = ".filter SOURCE NAME TYPE PARAMS...";

std::string type_names() {
  std::string names;
  for (const FilterType& t : kTypes)
    names += (names.empty() ? "" : ", ") + std::string(t.name);
  return names;
}

std::optional<ActiveFilter::Alignment> alignment_of(const std::string& text) {
  const std::string a = lower(text);
  if (a == "butterworth") return ActiveFilter::Alignment::kButterworth;
  if (a == "linkwitz-riley") return ActiveFilter::Alignment::kLinkwitzRiley;
  if (a == "bessel") return ActiveFilter::Alignment::kBessel;
  return std::nullopt;
}

// The parameters of a filter of type `t` from fields[4 ...] of `s` into
// `f`; false with the error set.
bool read_params(const Statement& s, const FilterType& t,
                 const std::string& what, ActiveFilter& f, NetlistMessages& m) {
  const std::vector<std::string> fields(s.fields.begin() + 4, s.fields.end());
  // A shelf's last parameter may be S=SLOPE (or Q=Q): three fields.
  const bool shelf = t.kind == Kind::kLowshelf || t.kind == Kind::kHighshelf;
  const bool keyed = shelf && fields.size() == 5 && fields[3] == "=";
  if (keyed && lower(fields[2]) != "s" && lower(fields[2]) != "q")
    return m.fail(s.line, what + ": " + quoted(fields[2]) +
                              " is not S or Q; write " + t.name + " " +
                              t.params);
  const bool slope = keyed && lower(fields[2]) == "s";
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == "=" && !(keyed && i == 3))
      return m.fail(s.line, what +
                                ": '=' only joins a shelf's S to its "
                                "slope, as in S=1; write " +
                                t.name + " " + t.params);
  // Each parameter's field in the statement.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < fields.size(); ++i) at.push_back(4 + i);
  if (keyed) at = {4, 5, 8};
  if (at.size() != t.count) {
    const bool more = at.size() > t.count;
    // "2,5k" read as two fields.
    std::vector<std::string> names;
    for (std::size_t b = 0, e; b < std::strlen(t.params); b = e + 1) {
      e = std::string(t.params).find(' ', b);
      if (e == std::string::npos) e = std::strlen(t.params);
      names.push_back(std::string(t.params).substr(b, e - b));
    }
    for (std::size_t i = 0; more && i + 1 < at.size() && i < names.size(); ++i)
      if (!m.no_decimal_comma(s, at[i], what + " " + names[i])) return false;
    std::string message =
        what + ": " + t.name + (more ? " takes " : " needs ") +
        (t.count == 0 ? std::string("no parameters") : std::string(t.params)) +
        (more ? "; unexpected " + quoted(s.fields[at[t.count]]) : "");
    if (s.comma && more)
      message += "; a comma separates fields, so write 2.5k, not 2,5k";
    return m.fail(s.line, message);
  }
  // Parameter k, a SPICE number.
  auto num = [&](std::size_t k, const char* name, double& out) {
    const std::string field = what + " " + name;
    if (!m.no_decimal_comma(s, at[k], field)) return false;
    const std::optional<double> v = m.number(s, field, s.fields[at[k]], false);
    if (v) out = *v;
    return v.has_value();
  };
  f.kind = t.kind;
  switch (t.kind) {
    case Kind::kLowpass:
    case Kind::kHighpass: {
      if (!num(0, "F", f.f_hz)) return false;
      const std::optional<ActiveFilter::Alignment> a =
          alignment_of(s.fields[5]);
      if (!a)
        return m.fail(s.line, what + ": the alignment " + quoted(s.fields[5]) +
                                  " is not butterworth, linkwitz-riley or "
                                  "bessel");
      f.alignment = *a;
      double order = 0;
      if (!num(2, "ORDER", order)) return false;
      if (order != std::floor(order) || order < 1 || order > 8)
        return m.fail(s.line, what + " ORDER: " + quoted(s.fields[6]) +
                                  " is not an order from 1 to 8");
      f.order = static_cast<int>(order);
      return true;
    }
    case Kind::kLowpass2:
    case Kind::kHighpass2:
    case Kind::kBandpass:
    case Kind::kNotch:
    case Kind::kAllpass:
      return num(0, "F", f.f_hz) && num(1, "Q", f.q);
    case Kind::kAllpass1:
      return num(0, "F", f.f_hz);
    case Kind::kPeak:
      return num(0, "F", f.f_hz) && num(1, "GAIN", f.gain_db) &&
             num(2, "Q", f.q);
    case Kind::kLowshelf:
    case Kind::kHighshelf:
      f.slope = slope;
      return num(0, "F", f.f_hz) && num(1, "GAIN", f.gain_db) &&
             num(2, slope ? "S" : "Q", f.q);
    case Kind::kLinkwitz:
      return num(0, "F0", f.f_hz) && num(1, "Q0", f.q) &&
             num(2, "FP", f.fp_hz) && num(3, "QP", f.qp);
    case Kind::kGain:
      return num(0, "DB", f.gain_db);
    case Kind::kDelay:
      return num(0, "MS", f.delay_ms);
    case Kind::kInvert:
      return true;
    case Kind::kBiquad:
      return num(0, "b0", f.biquad.b0) && num(1, "b1", f.biquad.b1) &&
             num(2, "b2", f.biquad.b2) && num(3, "a1", f.biquad.a1) &&
             num(4, "a2", f.biquad.a2);
  }
  return false;
}

bool read_filter(const Statement& s, FilterLines& lines, NetlistMessages& m) {
  const std::vector<std::string>& f = s.fields;
  if (f.size() < 4)
    return m.fail(s.line, std::string("write ") + kForm + " (" +
                              (f.size() < 2   ? "no SOURCE"
                               : f.size() < 3 ? "no NAME"
                                              : "no TYPE") +
                              ")");
  for (std::size_t i = 1; i < 4; ++i)
    if (f[i] == "=") return m.fail(s.line, std::string("write ") + kForm);
  const std::string what = ".filter " + shown(f[2]);
  const std::string type = lower(f[3]);
  const FilterType* t = nullptr;
  for (const FilterType& k : kTypes)
    if (type == k.name) t = &k;
  if (!t)
    return m.fail(s.line, what + ": the type " + quoted(f[3]) +
                              " is not known (" + type_names() + ")");
  FilterLines::Pending p{f[1], {f[2], {}, s.line}};
  if (!read_params(s, *t, what, p.filter.filter, m)) return false;
  lines.filters.push_back(std::move(p));
  return true;
}

bool read_sample_rate(const Statement& s, Netlist& n, FilterLines& lines,
                      NetlistMessages& m) {
  if (n.sample_rate_hz)
    return m.fail(s.line, ".samplerate is given twice (the first is on line " +
                              std::to_string(lines.sample_rate_line) + ")");
  if (s.fields.size() != 2 || s.fields[1] == "=") {
    std::string message = "write .samplerate FS, the DSP's rate in Hz";
    if (s.comma) message += "; a comma separates fields";
    return m.fail(s.line, message);
  }
  const std::optional<double> fs =
      m.number(s, ".samplerate", s.fields[1], true);
  if (!fs) return false;
  if (*fs > 2 * kFilterMaxHz)
    return m.fail(s.line,
                  ".samplerate: " + quoted(s.fields[1]) + " is beyond 2 GHz");
  n.sample_rate_hz = *fs;
  lines.sample_rate_line = s.line;
  return true;
}

}  // namespace

const char* filter_type_name(ActiveFilter::Kind kind) {
  for (const FilterType& t : kTypes)
    if (t.kind == kind) return t.name;
  return "";
}

const char* alignment_name(ActiveFilter::Alignment alignment) {
  switch (alignment) {
    case ActiveFilter::Alignment::kButterworth:
      return "butterworth";
    case ActiveFilter::Alignment::kLinkwitzRiley:
      return "linkwitz-riley";
    case ActiveFilter::Alignment::kBessel:
      return "bessel";
  }
  return "";
}

bool is_filter_statement(const std::string& keyword) {
  return keyword == ".filter" || keyword == ".samplerate" ||
         keyword == ".fractional-delay";
}

bool read_filter_statement(const Statement& s, Netlist& n, FilterLines& lines,
                           NetlistMessages& m) {
  const std::string keyword = lower(s.fields[0]);
  if (keyword == ".filter") return read_filter(s, lines, m);
  if (keyword == ".samplerate") return read_sample_rate(s, n, lines, m);
  if (n.fractional_delay)
    return m.fail(s.line,
                  ".fractional-delay is given twice (the first is on line " +
                      std::to_string(lines.fractional_delay_line) + ")");
  if (s.fields.size() != 1)
    return m.fail(s.line, ".fractional-delay: unexpected " +
                              quoted(s.fields[1]) + "; it takes nothing");
  n.fractional_delay = true;
  lines.fractional_delay_line = s.line;
  return true;
}

bool check_sources(const Netlist& n, NetlistMessages& m) {
  // The sources so far as edges between nodes: a forest, its paths found
  // by a search from one end.
  std::vector<const NetlistSource*> edges;
  for (const NetlistSource& v : n.sources) {
    std::vector<int> via(n.nodes.size(), -1);  // the edge a node was reached by
    std::vector<int> queue{v.plus};
    via[v.plus] = -2;
    for (std::size_t q = 0; q < queue.size() && via[v.minus] == -1; ++q)
      for (std::size_t e = 0; e < edges.size(); ++e) {
        const int a = queue[q];
        const int b = edges[e]->plus == a    ? edges[e]->minus
                      : edges[e]->minus == a ? edges[e]->plus
                                             : -1;
        if (b >= 0 && via[b] == -1) {
          via[b] = static_cast<int>(e);
          queue.push_back(b);
        }
      }
    if (via[v.minus] == -1) {
      edges.push_back(&v);
      continue;
    }
    std::vector<const NetlistSource*> loop;
    for (int node = v.minus; via[node] >= 0;) {
      const NetlistSource* e = edges[via[node]];
      loop.push_back(e);
      node = e->plus == node ? e->minus : e->plus;
    }
    std::sort(loop.begin(), loop.end(),
              [](const NetlistSource* x, const NetlistSource* y) {
                return x->line < y->line;
              });
    std::string with;
    for (std::size_t k = 0; k < loop.size(); ++k)
      with += std::string(k == 0                 ? ""
                          : k + 1 == loop.size() ? " and "
                                                 : ", ") +
              shown(loop[k]->name) + " (line " + std::to_string(loop[k]->line) +
              ")";
    return m.fail(v.line, shown(v.name) +
                              " closes a loop of voltage sources with " + with +
                              ": it has no solution");
  }
  return true;
}

bool attach_filters(Netlist& n, const FilterLines& lines, NetlistMessages& m) {
  for (const FilterLines::Pending& p : lines.filters) {
    const std::string what = ".filter " + shown(p.filter.name);
    NetlistSource* source = nullptr;
    for (NetlistSource& v : n.sources)
      if (lower(v.name) == lower(p.source)) source = &v;
    if (!source) {
      std::string names;
      for (const NetlistSource& v : n.sources)
        names += (names.empty() ? "" : ", ") + shown(v.name);
      return m.fail(p.filter.line, what + ": no source " + quoted(p.source) +
                                       " (the circuit's: " + names + ")");
    }
    for (const NetlistFilter& e : source->filters)
      if (lower(e.name) == lower(p.filter.name))
        return m.fail(p.filter.line,
                      what + ": a second filter of that name in front of " +
                          shown(source->name) + " (the first is on line " +
                          std::to_string(e.line) + ")");
    if (const std::optional<std::string> why =
            filter_refusal(p.filter.filter, n.sample_rate_hz))
      return m.fail(
          p.filter.line,
          what + ": " + *why +
              (n.sample_rate_hz && why->find("FS") != std::string::npos
                   ? " (FS " + shortest_text(*n.sample_rate_hz) + " Hz)"
               : why->find("sample rate") != std::string::npos
                   ? "; give .samplerate FS"
                   : ""));
    if (source->filters.size() == kNetlistMaxFilters)
      return m.fail(p.filter.line,
                    "more than " + std::to_string(kNetlistMaxFilters) +
                        " filters in front of " + shown(source->name));
    source->filters.push_back(p.filter);
  }
  return true;
}
