#include <algorithm>
#include <cmath>
#include <map>

#include "formats/netlist.h"
#include "formats/netlist_statements.h"
#include "formats/text.h"

namespace {

class Reader : public NetlistMessages {
 public:
  explicit Reader(std::string_view file) : NetlistMessages(file) {}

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

  bool two_nodes(const Statement& s, std::size_t count, const char* form,
                 const std::string& hint = "") {
    if (count == 2) return true;
    return fail(s.line, shown(s.fields[0]) + " has " + std::to_string(count) +
                            (count == 1 ? " node" : " nodes") +
                            "; it takes two: " + form + hint +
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
      return fail(s.line, shown(f[0]) + " has no value; write " + form);
    if (!two_nodes(s, f.size() - 2, form,
                   f.size() == 5 ? unit_hint(f[3], f[4]) : ""))
      return false;
    std::optional<double> v = number(s, shown(f[0]), f.back(), true);
    if (!v) return false;
    if (n.parts.size() == kNetlistMaxParts)
      return fail(s.line,
                  "more than " + std::to_string(kNetlistMaxParts) + " parts");
    n.parts.push_back({f[0], kind, node(f[1]), node(f[2]), *v, s.line});
    return nodes_fit(s);
  }

  bool source(const Statement& s, Netlist& n) {
    const std::vector<std::string>& f = s.fields;
    if (sources_++ == int(kNetlistMaxSources))
      return fail(s.line, "more than " + std::to_string(kNetlistMaxSources) +
                              " voltage sources");
    const char* form = "Vname n+ n- [DC x] AC [MAG [PHASE]]";
    std::size_t i = 1;
    while (i < f.size() && lower(f[i]) != "dc" && lower(f[i]) != "ac") ++i;
    // A third field before AC is the DC value, as SPICE reads it.
    const bool bare_dc =
        i == 4 && NetlistMessages(file_).number(s, "", f[3], false);
    if (!two_nodes(s, bare_dc ? 2 : i - 1, form)) return false;
    NetlistSource v{f[0], node(f[1]), node(f[2]), 1, 0, s.line, {}};
    if (i < f.size() && lower(f[i]) == "dc") {
      if (i + 1 < f.size() && !no_decimal_comma(s, i + 1, shown(f[0]) + " DC"))
        return false;
      if (i + 1 >= f.size() || !number(s, shown(f[0]) + " DC", f[i + 1], false))
        return error.empty() ? fail(s.line, shown(f[0]) + ": DC needs a value")
                             : false;
      i += 2;
    }
    if (i >= f.size() || lower(f[i]) != "ac")
      return fail(s.line,
                  shown(f[0]) + " has no AC value; write " + std::string(form));
    ++i;
    if (i < f.size()) {
      if (!no_decimal_comma(s, i, shown(f[0]) + " AC")) return false;
      std::optional<double> mag = number(s, shown(f[0]) + " AC", f[i++], true);
      if (!mag) return false;
      v.ac_v = *mag;
    }
    if (i < f.size()) {
      std::optional<double> phase =
          number(s, shown(f[0]) + " phase", f[i++], false);
      if (!phase) return false;
      v.phase_deg = *phase;
    }
    if (i < f.size())
      return fail(s.line, shown(f[0]) + ": unexpected " + quoted(f[i]) +
                              "; write " + form);
    if (v.plus == v.minus)
      return fail(s.line, shown(f[0]) + " connects node " + quoted(f[1]) +
                              " to itself");
    n.sources.push_back(std::move(v));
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
      return fail(s.line, shown(f[0]) + " has no model; write " + form);
    const std::string model = lower(f[positional - 1]);
    if (model != "driver")
      return fail(s.line, shown(f[0]) + ": the model " +
                              quoted(f[positional - 1]) +
                              " is not 'driver'; subcircuits are not read");
    if (!two_nodes(s, positional - 2, form)) return false;
    NetlistDriver d;
    d.name = f[0];
    d.line = s.line;
    std::map<std::string, std::string> keys;
    for (std::size_t i = positional; i < f.size(); i += 3) {
      if (i + 2 >= f.size() || f[i] == "=" || f[i + 1] != "=" ||
          f[i + 2] == "=")
        return fail(s.line, shown(f[0]) + ": " + quoted(f[i]) +
                                " is not KEY=VALUE; write " + form);
      const std::string key = lower(f[i]);
      if (key != "zma" && key != "datasheet" && key != "r" && key != "frd" &&
          key != "phase" && key != "vref" && key != "z")
        return fail(s.line, shown(f[0]) + ": unknown key " + quoted(f[i]) +
                                " (zma, datasheet, r, frd, phase, vref, z)");
      if ((key == "r" || key == "vref" || key == "z") &&
          !no_decimal_comma(s, i + 2, shown(f[0]) + " " + key))
        return false;
      if (!keys.emplace(key, f[i + 2]).second)
        return fail(s.line, shown(f[0]) + ": " + key + " is given twice");
    }
    int loads =
        int(keys.count("zma") + keys.count("datasheet") + keys.count("r"));
    if (loads != 1)
      return fail(s.line,
                  shown(f[0]) +
                      (loads == 0 ? " has no load" : " has two loads") +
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
      std::optional<double> r = number(s, shown(f[0]) + " r", keys["r"], true);
      if (!r) return false;
      d.r_ohm = *r;
    }
    if (keys.count("frd")) d.frd_file = keys["frd"];
    if (keys.count("phase")) {
      const std::string phase = lower(keys["phase"]);
      if (phase != "minimum" && phase != "measured")
        return fail(s.line, shown(f[0]) + ": phase " + quoted(keys["phase"]) +
                                " is not 'minimum' or 'measured'");
      if (d.frd_file.empty())
        return fail(s.line, shown(f[0]) + ": phase=" + phase +
                                " is the phase of an frd; give frd=FILE");
      d.minimum_phase = phase == "minimum";
    }
    if (keys.count("vref")) {
      std::optional<double> v =
          number(s, shown(f[0]) + " vref", keys["vref"], true);
      if (!v) return false;
      d.vref_v = *v;
    }
    if (keys.count("z")) {
      std::optional<double> z = number(s, shown(f[0]) + " z", keys["z"], false);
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

  // The checks of the whole circuit once every element is read.
  bool check(Netlist& n) {
    if (sources_ == 0)
      return fail(0,
                  "no voltage source: the amplifier is a line Vname n+ n- AC "
                  "MAG");
    n.nodes = nodes_;
    return check_sources(n, *this) && attach_filters(n, filters_, *this) &&
           check_netlist(n, *this);
  }

  std::vector<std::string> nodes_{"0"};
  FilterLines filters_;

 private:
  std::map<std::string, int> node_index_;
  std::map<std::string, int> names_;
  int sources_ = 0;
};

}  // namespace

NetlistReading read_netlist(std::string_view text, std::string_view file_name) {
  Reader reader(file_name);
  Statements lines = netlist_statements(text);
  if (!lines.error.empty()) {
    reader.fail(lines.error_line, lines.error);
    return {std::nullopt, reader.error};
  }
  Netlist n;
  n.title = lines.title;
  for (Statement& s : lines.statements) {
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
        ok = first == ".ac" ? read_sweep(s, n, reader)
             : is_filter_statement(first)
                 ? read_filter_statement(s, n, reader.filters_, reader)
                 : reader.fail(s.line, quoted(s.fields[0]) +
                                           " is not read: the circuit takes "
                                           ".ac, .filter, .samplerate, "
                                           ".fractional-delay and .end only");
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
  NetlistReading out;
  out.netlist = std::move(n);
  return out;
}
