#include <algorithm>

#include "acoustics/circuit_check.h"
#include "acoustics/part_kinds.h"
#include "formats/netlist.h"
#include "formats/netlist_statements.h"
#include "formats/text.h"

// The drivers' frd files all or none, and the circuit's connections checked
// as every circuit is: the fault named is the first in the file's order.
bool check_netlist(const Netlist& n, NetlistMessages& m) {
  if (n.drivers.empty())
    return m.fail(0,
                  "no driver: a driver is a line Xname n+ n- driver "
                  "zma=FILE|datasheet=FILE|r=OHM");
  for (const NetlistDriver& d : n.drivers)
    if (d.frd_file.empty() != n.drivers.front().frd_file.empty()) {
      const NetlistDriver& without = d.frd_file.empty() ? d : n.drivers.front();
      const NetlistDriver& with = d.frd_file.empty() ? n.drivers.front() : d;
      return m.fail(without.line,
                    shown(without.name) + " has no frd, but " +
                        shown(with.name) + " (line " +
                        std::to_string(with.line) +
                        ") has: give every driver an frd or none");
    }

  Circuit c;
  c.node_count = static_cast<int>(n.nodes.size());
  struct Named {
    CircuitElement element;
    int line;
    const std::string* name;
  };
  std::vector<Named> named;
  for (const NetlistPart& p : n.parts) {
    named.push_back({{CircuitElement::kPart, c.parts.size()}, p.line, &p.name});
    c.parts.push_back({part_kind_of(p.kind).value_or(PartKind::kResistor), p.a,
                       p.b, p.value});
  }
  for (const NetlistDriver& d : n.drivers) {
    named.push_back(
        {{CircuitElement::kDriver, c.drivers.size()}, d.line, &d.name});
    CircuitDriver k;
    k.a = d.a;
    k.b = d.b;
    c.drivers.push_back(k);
  }
  c.sources.clear();
  for (const NetlistSource& v : n.sources) {
    named.push_back(
        {{CircuitElement::kSource, c.sources.size()}, v.line, &v.name});
    c.sources.push_back(CircuitSource{v.plus, v.minus, 1.0, {}});
  }
  std::stable_sort(
      named.begin(), named.end(),
      [](const Named& x, const Named& y) { return x.line < y.line; });
  std::vector<CircuitElement> order;
  for (const Named& e : named) order.push_back(e.element);

  const std::optional<CircuitFault> fault = check_circuit(c, order);
  if (!fault) return true;
  const Named* at = &named.front();
  for (const Named& e : named)
    if (e.element.kind == fault->element.kind &&
        e.element.index == fault->element.index)
      at = &e;
  const std::string name = shown(*at->name);
  const std::string node = fault->node >= 0 && fault->node < c.node_count
                               ? quoted(n.nodes[fault->node])
                               : "";
  switch (fault->kind) {
    case CircuitFault::kSelfLoop:
      return m.fail(at->line, name + " connects node " + node + " to itself");
    case CircuitFault::kOneConnection:
      return m.fail(at->line,
                    "node " + node + " has one connection only, " + name);
    case CircuitFault::kNoPath:
      return m.fail(at->line, name +
                                  " and the elements connected to it have no "
                                  "path to the source's nodes");
    case CircuitFault::kNoGround:
    case CircuitFault::kUnknownNode:
    case CircuitFault::kUnusedNode:
      break;
  }
  // Every node the reader numbers is named by an element.
  return m.fail(0, "nothing connects to ground: name one node '0' or 'gnd'");
}
