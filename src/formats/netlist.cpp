#include "formats/netlist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Whether `s` is UTF-8 text without control characters but the tab.
bool plain_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t more;
    unsigned least;
    if (c >= 0xc2 && c <= 0xdf)
      more = 1, least = 0x80;
    else if (c >= 0xe0 && c <= 0xef)
      more = 2, least = 0x800;
    else if (c >= 0xf0 && c <= 0xf4)
      more = 3, least = 0x10000;
    else
      return false;
    if (s.size() - i <= more) return false;
    unsigned cp = c & (0x3fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3fu);
    }
    // Overlong forms, surrogates and beyond U+10FFFF.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

// A SPICE number: a decimal number with an optional exponent, then an
// optional scale suffix, then letters that are ignored ("12.7uF").
struct ScannedNumber {
  enum Error { kNone, kNotNumber, kOutOfRange } error = kNone;
  double value = 0;         // scaled
  std::size_t letters = 0;  // where the ignored letters begin
};

ScannedNumber scan_number(std::string_view text) {
  ScannedNumber n;
  const char* first = text.data();
  const char* last = first + text.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  bool starts = first != last && ((*first >= '0' && *first <= '9') ||
                                  (*first == '.' && first + 1 != last &&
                                   first[1] >= '0' && first[1] <= '9'));
  double v = 0;
  std::from_chars_result r{first, std::errc::invalid_argument};
  if (starts) r = std::from_chars(first, last, v, std::chars_format::general);
  if (!starts || r.ec == std::errc::invalid_argument) {
    n.error = ScannedNumber::kNotNumber;
    return n;
  }
  if (r.ec == std::errc::result_out_of_range) {
    n.error = ScannedNumber::kOutOfRange;
    return n;
  }
  std::string rest = lower(std::string_view(r.ptr, last - r.ptr));
  double scale = 1;
  std::size_t skip = 0;
  if (rest.rfind("meg", 0) == 0) {
    scale = 1e6, skip = 3;
  } else if (rest.rfind("mil", 0) == 0) {
    scale = 25.4e-6, skip = 3;
  } else if (!rest.empty()) {
    static const std::map<char, double> kScale = {
        {'t', 1e12}, {'g', 1e9},  {'k', 1e3},   {'m', 1e-3},
        {'u', 1e-6}, {'n', 1e-9}, {'p', 1e-12}, {'f', 1e-15}};
    auto k = kScale.find(rest[0]);
    if (k != kScale.end()) scale = k->second, skip = 1;
  }
  if (!std::all_of(rest.begin() + skip, rest.end(), is_letter)) {
    n.error = ScannedNumber::kNotNumber;
    return n;
  }
  n.value = negative ? -(v * scale) : v * scale;
  n.letters = std::size_t(r.ptr - text.data()) + skip;
  return n;
}

// One element or dot command: its fields and the line it starts on.
struct Statement {
  std::vector<std::string> fields;
  int line;
  bool comma = false;  // whether a comma separated any of its fields
};

void split_into(std::string_view text, std::vector<std::string>& fields) {
  std::string field;
  auto flush = [&] {
    if (!field.empty()) fields.push_back(field);
    field.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      flush();
    } else if (c == '=') {
      flush();
      fields.push_back("=");
    } else {
      field += c;
    }
  }
  flush();
}

class Reader {
 public:
  explicit Reader(std::string_view file) : file_(file) {}

  std::string error;

  // "FILE:LINE: message", or "FILE: message" for line 0.
  bool fail(int line, const std::string& message) {
    if (error.empty())
      error =
          file_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
    return false;
  }

  // A SPICE number: the value, or nullopt with the error set. `positive`
  // asks for a value above zero.
  std::optional<double> number(const Statement& s, const std::string& what,
                               const std::string& text, bool positive) {
    const ScannedNumber n = scan_number(text);
    if (n.error == ScannedNumber::kNotNumber) {
      fail(s.line, what + ": " + quoted(text) + " is not a number");
      return std::nullopt;
    }
    if (n.error == ScannedNumber::kOutOfRange) {
      fail(s.line, what + ": " + quoted(text) + " is out of range");
      return std::nullopt;
    }
    const double v = n.value;
    if (!std::isfinite(v)) {
      fail(s.line, what + ": " + quoted(text) + " is not finite");
      return std::nullopt;
    }
    if (positive && !(v > 0)) {
      fail(s.line, what + ": " + quoted(text) + " must be greater than zero");
      return std::nullopt;
    }
    return v;
  }

  int node(const std::string& name) {
    std::string key = lower(name);
    if (key == "0" || key == "gnd") return 0;
    auto n = node_index_.find(key);
    if (n != node_index_.end()) return n->second;
    int index = static_cast<int>(nodes_.size());
    node_index_[key] = index;
    nodes_.push_back(name);
    return index;
  }

  // Takes the element's name; false for one named before.
  bool name(const Statement& s) {
    const std::string key = lower(s.fields[0]);
    auto e = names_.find(key);
    if (e != names_.end())
      return fail(s.line, "a second element named " + quoted(s.fields[0]) +
                              " (the first is on line " +
                              std::to_string(e->second) + ")");
    names_[key] = s.line;
    return true;
  }

  bool nodes_fit(const Statement& s) {
    if (nodes_.size() <= kNetlistMaxNodes + 1) return true;
    return fail(s.line, "more than " + std::to_string(kNetlistMaxNodes) +
                            " nodes besides ground");
  }

  bool two_nodes(const Statement& s, std::size_t count, const char* form) {
    if (count == 2) return true;
    return fail(s.line, s.fields[0] + " has " + std::to_string(count) +
                            (count == 1 ? " node" : " nodes") +
                            "; it takes two: " + form +
                            (s.comma ? "; a comma separates fields, so "
                                       "write 4.7, not 4,7"
                                     : ""));
  }

  bool part(const Statement& s, Netlist& n) {
    const std::vector<std::string>& f = s.fields;
    const char kind = static_cast<char>(f[0][0] & ~0x20);
    const char* form = kind == 'R'   ? "Rname n1 n2 OHM"
                       : kind == 'L' ? "Lname n1 n2 HENRY"
                                     : "Cname n1 n2 FARAD";
    if (f.size() < 2)
      return fail(s.line, f[0] + " has no value; write " + form);
    if (!two_nodes(s, f.size() - 2, form)) return false;
    std::optional<double> v = number(s, f[0], f.back(), true);
    if (!v) return false;
    if (n.parts.size() == kNetlistMaxParts)
      return fail(s.line,
                  "more than " + std::to_string(kNetlistMaxParts) + " parts");
    n.parts.push_back({f[0], kind, node(f[1]), node(f[2]), *v, s.line});
    return nodes_fit(s);
  }

  bool source(const Statement& s, Netlist& n) {
    const std::vector<std::string>& f = s.fields;
    if (sources_++ > 0)
      return fail(s.line, "a second voltage source, " + f[0] +
                              "; the circuit takes one, the amplifier");
    const char* form = "Vname n+ n- [DC x] AC [MAG [PHASE]]";
    std::size_t i = 1;
    while (i < f.size() && lower(f[i]) != "dc" && lower(f[i]) != "ac") ++i;
    // A third field before AC is the DC value, as SPICE reads it.
    const bool bare_dc = i == 4 && Reader(file_).number(s, "", f[3], false);
    if (!two_nodes(s, bare_dc ? 2 : i - 1, form)) return false;
    NetlistSource v{f[0], node(f[1]), node(f[2]), 1, 0, s.line};
    if (i < f.size() && lower(f[i]) == "dc") {
      if (i + 1 >= f.size() || !number(s, f[0] + " DC", f[i + 1], false))
        return error.empty() ? fail(s.line, f[0] + ": DC needs a value")
                             : false;
      i += 2;
    }
    if (i >= f.size() || lower(f[i]) != "ac")
      return fail(s.line,
                  f[0] + " has no AC value; write " + std::string(form));
    ++i;
    if (i < f.size()) {
      std::optional<double> mag = number(s, f[0] + " AC", f[i++], true);
      if (!mag) return false;
      v.ac_v = *mag;
    }
    if (i < f.size()) {
      std::optional<double> phase = number(s, f[0] + " phase", f[i++], false);
      if (!phase) return false;
      v.phase_deg = *phase;
    }
    if (i < f.size())
      return fail(s.line,
                  f[0] + ": unexpected " + quoted(f[i]) + "; write " + form);
    if (v.plus == v.minus)
      return fail(s.line,
                  f[0] + " connects node " + quoted(f[1]) + " to itself");
    n.source = v;
    return nodes_fit(s);
  }

  bool driver(const Statement& s, Netlist& n) {
    const std::vector<std::string>& f = s.fields;
    const char* form = "Xname n+ n- driver KEY=VALUE ...";
    if (f[0].size() < 2)
      return fail(s.line, "a driver needs a name after its X, as in Xwoofer");
    // The fields before the first KEY=VALUE: nodes, then the model.
    std::size_t positional = 1;
    while (positional < f.size() && f[positional] != "=" &&
           !(positional + 1 < f.size() && f[positional + 1] == "="))
      ++positional;
    if (positional < 2)
      return fail(s.line, f[0] + " has no model; write " + form);
    const std::string model = lower(f[positional - 1]);
    if (model != "driver")
      return fail(s.line, f[0] + ": the model " + quoted(f[positional - 1]) +
                              " is not 'driver'; subcircuits are not read");
    if (!two_nodes(s, positional - 2, form)) return false;
    NetlistDriver d;
    d.name = f[0];
    d.line = s.line;
    std::map<std::string, std::string> keys;
    for (std::size_t i = positional; i < f.size(); i += 3) {
      if (i + 2 >= f.size() || f[i] == "=" || f[i + 1] != "=" ||
          f[i + 2] == "=")
        return fail(s.line, f[0] + ": " + quoted(f[i]) +
                                " is not KEY=VALUE; write " + form);
      const std::string key = lower(f[i]);
      if (key != "zma" && key != "datasheet" && key != "r" && key != "frd" &&
          key != "vref" && key != "z")
        return fail(s.line, f[0] + ": unknown key " + quoted(f[i]) +
                                " (zma, datasheet, r, frd, vref, z)");
      if (!keys.emplace(key, f[i + 2]).second)
        return fail(s.line, f[0] + ": " + key + " is given twice");
    }
    int loads =
        int(keys.count("zma") + keys.count("datasheet") + keys.count("r"));
    if (loads != 1)
      return fail(s.line,
                  f[0] + (loads == 0 ? " has no load" : " has two loads") +
                      ": give exactly one of zma=FILE, datasheet=FILE and "
                      "r=OHM");
    if (keys.count("zma")) {
      d.load = NetlistDriver::kZma;
      d.load_file = keys["zma"];
    } else if (keys.count("datasheet")) {
      d.load = NetlistDriver::kDatasheet;
      d.load_file = keys["datasheet"];
    } else {
      d.load = NetlistDriver::kResistance;
      std::optional<double> r = number(s, f[0] + " r", keys["r"], true);
      if (!r) return false;
      d.r_ohm = *r;
    }
    if (keys.count("frd")) d.frd_file = keys["frd"];
    if (keys.count("vref")) {
      std::optional<double> v = number(s, f[0] + " vref", keys["vref"], true);
      if (!v) return false;
      d.vref_v = *v;
    }
    if (keys.count("z")) {
      std::optional<double> z = number(s, f[0] + " z", keys["z"], false);
      if (!z) return false;
      d.z_mm = *z;
    }
    if (n.drivers.size() == kNetlistMaxDrivers)
      return fail(s.line, "more than " + std::to_string(kNetlistMaxDrivers) +
                              " drivers");
    d.a = node(f[1]);
    d.b = node(f[2]);
    n.drivers.push_back(d);
    return nodes_fit(s);
  }

  bool sweep(const Statement& s, Netlist& n) {
    const std::vector<std::string>& f = s.fields;
    const char* form = ".ac dec|oct|lin N F1 F2";
    if (n.sweep)
      return fail(s.line, "a second .ac line (the first is on line " +
                              std::to_string(n.sweep->line) + ")");
    if (f.size() != 5) return fail(s.line, "write " + std::string(form));
    const std::string kind = lower(f[1]);
    NetlistSweep w;
    w.line = s.line;
    if (kind == "dec")
      w.kind = NetlistSweep::kDec;
    else if (kind == "oct")
      w.kind = NetlistSweep::kOct;
    else if (kind == "lin")
      w.kind = NetlistSweep::kLin;
    else
      return fail(s.line, ".ac: " + quoted(f[1]) +
                              " is not dec, oct or lin; write " + form);
    std::optional<double> points = number(s, ".ac N", f[2], true);
    if (!points) return false;
    if (*points != std::floor(*points) || *points > kSweepMaxPoints)
      return fail(s.line, ".ac N: " + quoted(f[2]) +
                              " is not a whole number up to " +
                              std::to_string(kSweepMaxPoints));
    w.n = static_cast<long>(*points);
    std::optional<double> f1 = number(s, ".ac F1", f[3], true);
    if (!f1) return false;
    std::optional<double> f2 = number(s, ".ac F2", f[4], true);
    if (!f2) return false;
    w.f1_hz = *f1;
    w.f2_hz = *f2;
    if (!(w.f2_hz > w.f1_hz))
      return fail(s.line, ".ac: F2 " + quoted(f[4]) + " must be above F1 " +
                              quoted(f[3]));
    // The count before the points are made.
    double count = w.kind == NetlistSweep::kLin ? double(w.n)
                   : w.kind == NetlistSweep::kDec
                       ? std::floor(w.n * std::log10(w.f2_hz / w.f1_hz)) + 1
                       : std::floor(w.n * std::log2(w.f2_hz / w.f1_hz)) + 2;
    if (count > kSweepMaxPoints)
      return fail(s.line, ".ac gives more than " +
                              std::to_string(kSweepMaxPoints) + " frequencies");
    if (sweep_frequencies(w).size() < 2)
      return fail(s.line,
                  ".ac gives fewer than two frequencies; raise N or F2");
    n.sweep = w;
    return true;
  }

  // The checks of the whole circuit once every element is read.
  bool check(Netlist& n) {
    if (sources_ == 0)
      return fail(0,
                  "no voltage source: the amplifier is a line Vname n+ n- AC "
                  "MAG");
    if (n.drivers.empty())
      return fail(0,
                  "no driver: a driver is a line Xname n+ n- driver "
                  "zma=FILE|datasheet=FILE|r=OHM");
    for (const NetlistDriver& d : n.drivers)
      if (d.frd_file.empty() != n.drivers.front().frd_file.empty()) {
        const NetlistDriver& without =
            d.frd_file.empty() ? d : n.drivers.front();
        const NetlistDriver& with = d.frd_file.empty() ? n.drivers.front() : d;
        return fail(without.line,
                    without.name + " has no frd, but " + with.name + " (line " +
                        std::to_string(with.line) +
                        ") has: give every driver an frd or none");
      }
    n.nodes = nodes_;

    struct Edge {
      int a, b, line;
      const std::string* name;
    };
    std::vector<Edge> edges;
    for (const NetlistPart& p : n.parts)
      edges.push_back({p.a, p.b, p.line, &p.name});
    for (const NetlistDriver& d : n.drivers)
      edges.push_back({d.a, d.b, d.line, &d.name});
    edges.push_back(
        {n.source.plus, n.source.minus, n.source.line, &n.source.name});
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return x.line < y.line; });

    for (const Edge& e : edges)
      if (e.a == e.b)
        return fail(e.line, *e.name + " connects node " + quoted(nodes_[e.a]) +
                                " to itself");
    std::vector<int> degree(nodes_.size()), first(nodes_.size(), -1);
    for (std::size_t i = 0; i < edges.size(); ++i)
      for (int v : {edges[i].a, edges[i].b}) {
        ++degree[v];
        if (first[v] < 0) first[v] = static_cast<int>(i);
      }
    if (degree[0] == 0)
      return fail(0, "nothing connects to ground: name one node '0' or 'gnd'");
    for (std::size_t v = 0; v < nodes_.size(); ++v)
      if (degree[v] == 1) {
        const Edge& e = edges[first[v]];
        return fail(e.line, "node " + quoted(nodes_[v]) +
                                " has one connection only, " + *e.name);
      }

    // Groups of nodes joined by elements; every element must be in the
    // source's.
    std::vector<int> group(nodes_.size());
    std::iota(group.begin(), group.end(), 0);
    auto root = [&](int v) {
      while (group[v] != v) v = group[v] = group[group[v]];
      return v;
    };
    for (const Edge& e : edges) group[root(e.a)] = root(e.b);
    const int source_group = root(n.source.plus);
    for (const Edge& e : edges)
      if (root(e.a) != source_group)
        return fail(e.line, *e.name +
                                " and the elements connected to it have no "
                                "path to the source's nodes");
    return true;
  }

  std::vector<std::string> nodes_{"0"};

 private:
  std::string file_;
  std::map<std::string, int> node_index_;
  std::map<std::string, int> names_;
  int sources_ = 0;
};

}  // namespace

NetlistReading read_netlist(std::string_view text, std::string_view file_name) {
  Reader reader(file_name);
  NetlistReading out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  // The statements: lines joined with their continuations.
  std::vector<Statement> statements;
  Netlist n;
  int number = 0;
  bool ended = false;
  for (std::size_t start = 0; start <= text.size() && !ended; ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int line_number = number + 1;
    if (!plain_text(line)) {
      reader.fail(line_number,
                  "not text: a control character or a byte "
                  "that is not UTF-8");
      return {std::nullopt, reader.error};
    }
    if (number == 0) {
      n.title = std::string(line);
      continue;
    }
    line = line.substr(0, line.find(';'));
    std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) continue;
    line.remove_prefix(lead);
    if (line[0] == '*') continue;
    if (line[0] == '+') {
      if (statements.empty()) {
        reader.fail(line_number,
                    "a continuation line '+' with no line before "
                    "it to continue");
        return {std::nullopt, reader.error};
      }
      split_into(line.substr(1), statements.back().fields);
      statements.back().comma |= line.find(',') != std::string_view::npos;
      continue;
    }
    Statement s{{}, line_number};
    split_into(line, s.fields);
    s.comma = line.find(',') != std::string_view::npos;
    if (s.fields.empty()) continue;
    if (lower(s.fields[0]) == ".end") {
      ended = true;
      continue;
    }
    statements.push_back(s);
  }

  for (Statement& s : statements) {
    if (s.fields.empty() || s.fields[0] == "=") {
      reader.fail(s.line, "a line cannot start with '='");
      break;
    }
    const std::string first = lower(s.fields[0]);
    bool named = first[0] != '.';
    if (named && !reader.name(s)) break;
    if (std::string("rlcv").find(first[0]) != std::string::npos &&
        std::find(s.fields.begin(), s.fields.end(), "=") != s.fields.end()) {
      reader.fail(s.line,
                  "'=' only joins a driver's keys to their values, as in "
                  "zma=woofer.zma");
      break;
    }
    bool ok;
    switch (first[0]) {
      case 'r':
      case 'l':
      case 'c':
        ok = reader.part(s, n);
        break;
      case 'v':
        ok = reader.source(s, n);
        break;
      case 'x':
        ok = reader.driver(s, n);
        break;
      case '.':
        ok = first == ".ac"
                 ? reader.sweep(s, n)
                 : reader.fail(s.line, quoted(s.fields[0]) +
                                           " is not read: the circuit takes "
                                           ".ac and .end only");
        break;
      default:
        ok = reader.fail(s.line,
                         quoted(s.fields[0]) + ": elements of type " +
                             std::string(1, s.fields[0][0]) +
                             " are not read; the circuit takes R, L, C, one "
                             "V and X drivers");
    }
    if (!ok) break;
  }
  if (reader.error.empty()) reader.check(n);
  if (!reader.error.empty()) return {std::nullopt, reader.error};
  out.netlist = std::move(n);
  return out;
}

std::vector<double> sweep_frequencies(const NetlistSweep& w) {
  std::vector<double> f;
  const double ratio = w.f2_hz / w.f1_hz;
  switch (w.kind) {
    case NetlistSweep::kDec: {
      const double steps = std::floor(w.n * std::log10(ratio));
      if (!(steps >= 1) || steps >= kSweepMaxPoints) break;
      const long n = static_cast<long>(steps);
      for (long k = 0; k < n; ++k)
        f.push_back(w.f1_hz * std::pow(ratio, double(k) / n));
      f.push_back(w.f2_hz);
      // Steps finer than the tolerance go on past F2.
      const double step = std::pow(ratio, 1.0 / n);
      const double limit = w.f2_hz * (1 + step * 1e-3);
      for (long k = 1; k <= kSweepMaxPoints; ++k) {
        const double v = w.f2_hz * std::pow(step, double(k));
        if (v > limit) break;
        f.push_back(v);
      }
      break;
    }
    case NetlistSweep::kOct: {
      const double limit = w.f2_hz * (1 + std::exp2(1.0 / w.n) * 1e-3);
      for (long k = 0; k <= kSweepMaxPoints; ++k) {
        const double v = w.f1_hz * std::exp2(double(k) / w.n);
        if (v > limit) break;
        f.push_back(v);
      }
      break;
    }
    case NetlistSweep::kLin:
      for (long k = 0; k < w.n; ++k)
        f.push_back(w.n == 1 ? w.f1_hz
                    : k + 1 == w.n
                        ? w.f2_hz
                        : w.f1_hz + (w.f2_hz - w.f1_hz) * k / double(w.n - 1));
      break;
  }
  return f;
}

std::optional<double> parse_spice_value(std::string_view text) {
  const ScannedNumber n = scan_number(text);
  if (n.error != ScannedNumber::kNone || !std::isfinite(n.value) ||
      !(n.value > 0))
    return std::nullopt;
  return n.value;
}

std::string spice_value_text(double value, char kind) {
  const char* suffix = "";
  double scale = 1;
  if (kind == 'L' && value < 1) {
    suffix = "m", scale = 1e-3;
  } else if (kind == 'C') {
    suffix = value >= 1e-9 ? "u" : "p", scale = value >= 1e-9 ? 1e-6 : 1e-12;
  } else if (kind == 'R' && value >= 1e3) {
    suffix = "k", scale = 1e3;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value / scale,
                         std::chars_format::general, 12);
  return std::string(buf, r.ptr) + suffix;
}

std::string replace_part_values(std::string_view text,
                                const std::vector<PartValueEdit>& edits) {
  // Where each line starts.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  struct Span {
    std::size_t begin, end;
    std::string value;
  };
  std::vector<Span> spans;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  for (const PartValueEdit& e : edits) {
    int field = 0;
    bool found = false;
    for (std::size_t l = std::size_t(e.line - 1); l < starts.size() && !found;
         ++l) {
      std::size_t b = starts[l];
      std::size_t end = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
      end = std::min(end, text.find(';', b));
      while (b < end && (text[b] == ' ' || text[b] == '\t')) ++b;
      if (l != std::size_t(e.line - 1)) {
        // Blank and comment lines may stand between continuations.
        if (b >= end || text[b] == '\r' || text[b] == '*') continue;
        if (text[b] != '+') break;
        ++b;
      }
      for (std::size_t i = b; i < end && !found;) {
        if (separator(text[i]) || text[i] == '\r') {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < end && !separator(text[j]) && text[j] != '\r') ++j;
        if (field++ == 3) {
          std::string_view old = text.substr(i, j - i);
          std::string value = e.value;
          const ScannedNumber n = scan_number(old);
          std::string_view letters =
              n.error == ScannedNumber::kNone ? old.substr(n.letters) : "";
          const bool suffixed = !value.empty() && is_letter(value.back());
          if (!letters.empty() &&
              (suffixed || std::string("tgkmunpfTGKMUNPF").find(letters[0]) ==
                               std::string::npos))
            value += letters;
          spans.push_back({i, j, value});
          found = true;
        }
        i = j;
      }
    }
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string out;
  std::size_t at = 0;
  for (const Span& s : spans) {
    out.append(text.substr(at, s.begin - at));
    out += s.value;
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}
