// The netlist's geometry: the panel, the reference axis, the listening
// distance and each driver's place on the panel (netlist.h has the lines).
#include <algorithm>
#include <cmath>

#include "formats/formats.h"
#include "formats/netlist.h"
#include "formats/netlist_statements.h"
#include "formats/text.h"

namespace {

std::string metres(double v) { return shortest_text(v) + " m"; }

std::string on_line(int line) { return "(line " + std::to_string(line) + ")"; }

// The fields after the dot command: exactly `count`, or the form refused.
bool field_count(const Statement& s, std::size_t count, const char* form,
                 NetlistMessages& m) {
  if (s.fields.size() == count + 1) return true;
  return m.fail(s.line, quoted(s.fields[0]) + " takes " + form);
}

bool read_baffle(const Statement& s, Netlist& n, NetlistMessages& m) {
  if (n.baffle)
    return m.fail(s.line, "a second .baffle (the first is on line " +
                              std::to_string(n.baffle->line) +
                              "): the panel is one");
  const char* form = "WIDTH HEIGHT (m) or 'infinite'";
  NetlistBaffle b;
  b.line = s.line;
  if (s.fields.size() == 2 && lower(s.fields[1]) == "infinite") {
    b.infinite = true;
    n.baffle = b;
    return true;
  }
  if (!field_count(s, 2, form, m)) return false;
  for (std::size_t i = 1; i <= 2; ++i)
    if (!m.no_decimal_comma(s, i, ".baffle")) return false;
  std::optional<double> w = m.number(s, ".baffle width", s.fields[1], true);
  if (!w) return false;
  std::optional<double> h = m.number(s, ".baffle height", s.fields[2], true);
  if (!h) return false;
  b.width_m = *w;
  b.height_m = *h;
  n.baffle = b;
  return true;
}

bool read_axis(const Statement& s, Netlist& n, NetlistMessages& m) {
  if (n.axis_m)
    return m.fail(s.line, "a second .axis (the first is on line " +
                              std::to_string(n.axis_line) + ")");
  if (!field_count(s, 2, "X Y, its point on the panel (m)", m)) return false;
  if (!m.no_decimal_comma(s, 1, ".axis")) return false;
  std::optional<double> x = m.number(s, ".axis x", s.fields[1], false);
  if (!x) return false;
  std::optional<double> y = m.number(s, ".axis y", s.fields[2], false);
  if (!y) return false;
  n.axis_m = std::array<double, 2>{*x, *y};
  n.axis_line = s.line;
  return true;
}

bool read_listen(const Statement& s, Netlist& n, NetlistMessages& m) {
  if (n.listen_m)
    return m.fail(s.line, "a second .listen (the first is on line " +
                              std::to_string(n.listen_line) + ")");
  if (!field_count(s, 1, "DISTANCE, from the axis point (m)", m)) return false;
  std::optional<double> d = m.number(s, ".listen", s.fields[1], true);
  if (!d) return false;
  n.listen_m = *d;
  n.listen_line = s.line;
  return true;
}

double distance(const std::array<double, 2>& a, double x, double y) {
  return std::hypot(x - a[0], y - a[1]);
}

}  // namespace

bool is_geometry_key(const std::string& key) {
  return key == "x" || key == "y" || key == "diameter" || key == "frdset" ||
         key == "frd_space";
}

bool is_geometry_line(const std::string& lower_first) {
  return lower_first == ".baffle" || lower_first == ".axis" ||
         lower_first == ".listen";
}

bool read_geometry_line(const Statement& s, Netlist& n, NetlistMessages& m) {
  const std::string first = lower(s.fields[0]);
  if (first == ".baffle") return read_baffle(s, n, m);
  if (first == ".axis") return read_axis(s, n, m);
  return read_listen(s, n, m);
}

bool read_driver_geometry(const Statement& s,
                          std::map<std::string, std::string>& keys,
                          NetlistDriver& d, NetlistMessages& m) {
  const std::string name = shown(d.name);
  const struct {
    const char* key;
    std::optional<double>* value;
    bool positive;
  } lengths[] = {{"x", &d.x_m, false},
                 {"y", &d.y_m, false},
                 {"diameter", &d.diameter_m, true}};
  for (const auto& l : lengths) {
    auto k = keys.find(l.key);
    if (k == keys.end()) continue;
    std::optional<double> v =
        m.number(s, name + " " + l.key, k->second, l.positive);
    if (!v) return false;
    *l.value = *v;
  }
  if (keys.count("frdset")) {
    if (!d.frd_file.empty())
      return m.fail(s.line, name +
                                " has both frd= and frdset=: give its "
                                "response once, one file or a measured set");
    d.frdset = keys["frdset"];
  }
  if (keys.count("frd_space")) {
    if (lower(keys["frd_space"]) != "half")
      return m.fail(s.line, name + ": frd_space " + quoted(keys["frd_space"]) +
                                " is not 'half' (a half-space response)");
    if (d.frd_file.empty())
      return m.fail(s.line, name +
                                ": frd_space=half says what its frd holds; "
                                "give frd=FILE");
    d.frd_half_space = true;
  }
  return true;
}

std::array<double, 2> netlist_axis_point(const Netlist& n) {
  if (n.axis_m) return *n.axis_m;
  const NetlistDriver* top = nullptr;
  for (const NetlistDriver& d : n.drivers)
    if (d.y_m && d.x_m && (!top || *d.y_m > *top->y_m)) top = &d;
  if (!top) return {0, 0};
  return {*top->x_m, *top->y_m};
}

double netlist_listen_m(const Netlist& n) {
  return n.listen_m ? *n.listen_m : 2.0;
}

std::optional<std::string> netlist_driver_off_panel(const Netlist& n,
                                                    const NetlistDriver& d,
                                                    double diameter_m) {
  if (!n.baffle || n.baffle->infinite || !d.x_m || !d.y_m) return std::nullopt;
  const NetlistBaffle& b = *n.baffle;
  const double r = diameter_m / 2, x = *d.x_m, y = *d.y_m;
  if (x - r >= 0 && x + r <= b.width_m && y - r >= 0 && y + r <= b.height_m)
    return std::nullopt;
  return shown(d.name) + ": its piston, " + metres(diameter_m) +
         " across at x " + metres(x) + ", y " + metres(y) +
         ", does not fit on the panel, " + metres(b.width_m) + " by " +
         metres(b.height_m) + " " + on_line(b.line);
}

bool check_geometry(const Netlist& n, NetlistMessages& m) {
  if (!n.baffle) {
    if (n.axis_m)
      return m.fail(n.axis_line,
                    ".axis is a point on the panel: give .baffle too");
    if (n.listen_m)
      return m.fail(n.listen_line,
                    ".listen is the distance from the panel: give .baffle "
                    "too");
    for (const NetlistDriver& d : n.drivers)
      if (!d.frdset.empty())
        return m.fail(d.line, shown(d.name) +
                                  ": frdset= is measured on the panel: give "
                                  ".baffle too");
    return true;
  }
  const NetlistBaffle& b = *n.baffle;
  for (const NetlistDriver& d : n.drivers) {
    if (!d.x_m || !d.y_m)
      return m.fail(d.line, shown(d.name) + " has no " + (d.x_m ? "y=" : "x=") +
                                ": on the .baffle " + on_line(b.line) +
                                " every driver needs x= and y=, its centre "
                                "from the panel's lower left corner (m)");
    if (!d.diameter_m && d.load != NetlistDriver::kDatasheet)
      return m.fail(d.line, shown(d.name) +
                                " has no diameter=: on the .baffle " +
                                on_line(b.line) +
                                " give its piston's diameter (m), or a "
                                "datasheet with its Sd");
    if (d.diameter_m)
      if (std::optional<std::string> off =
              netlist_driver_off_panel(n, d, *d.diameter_m))
        return m.fail(d.line, *off);
  }
  const std::array<double, 2> a = netlist_axis_point(n);
  if (n.axis_m && !b.infinite &&
      !(a[0] >= 0 && a[0] <= b.width_m && a[1] >= 0 && a[1] <= b.height_m))
    return m.fail(n.axis_line, ".axis " + metres(a[0]) + ", " + metres(a[1]) +
                                   " is not on the panel, " +
                                   metres(b.width_m) + " by " +
                                   metres(b.height_m) + " " + on_line(b.line));
  // The farthest the listener must be beyond: the panel's corners, or on an
  // infinite panel the drivers' centres.
  double farthest = 0;
  std::string what = "the panel's farthest corner";
  if (b.infinite) {
    for (const NetlistDriver& d : n.drivers)
      farthest = std::max(farthest, distance(a, *d.x_m, *d.y_m));
    what = "the farthest driver's centre";
  } else {
    for (double x : {0.0, b.width_m})
      for (double y : {0.0, b.height_m})
        farthest = std::max(farthest, distance(a, x, y));
  }
  const double listen = netlist_listen_m(n);
  if (!(listen > farthest))
    return m.fail(n.listen_m ? n.listen_line : b.line,
                  "the listening distance " + metres(listen) +
                      (n.listen_m ? "" : " (the default)") + " is not beyond " +
                      what + " from the axis point, " + metres(farthest) +
                      " away: give .listen further");
  return true;
}
