#include "acoustics/ladder_circuit.h"

#include <cmath>

namespace {

// A new node's index.
int new_node(Circuit& c) { return c.node_count++; }

// The ladder `parts` from node `from` on; the node at its end.
int add_ladder(Circuit& c, const std::vector<Part>& parts, int from) {
  int node = from;
  for (const Part& p : parts) {
    const bool coil = p.kind == Part::kCoil;
    const PartKind kind = coil ? PartKind::kInductor : PartKind::kCapacitor;
    const double value = p.value * (1 / part_kind_info(kind).display_scale);
    if (p.position == Part::kSeries) {
      const int next = new_node(c);
      c.parts.push_back({kind, node, next, value});
      node = next;
    } else {
      c.parts.push_back({kind, node, 0, value});
    }
  }
  return node;
}

}  // namespace

Circuit ladder_circuit(const Crossover& x, const CrossoverOptions& options,
                       double source_v, double vref_v) {
  Circuit c;
  c.node_count = 1;
  const int in = new_node(c);
  c.sources = {CircuitSource{in, 0, source_v, {}}};

  const int w = add_ladder(c, x.woofer, in);
  if (options.zobel) {
    const int wz = new_node(c);
    c.parts.push_back({PartKind::kResistor, w, wz, options.zobel->r_ohm});
    c.parts.push_back(
        {PartKind::kCapacitor, wz, 0,
         options.zobel->c_uf *
             (1 / part_kind_info(PartKind::kCapacitor).display_scale)});
  }
  CircuitDriver woofer;
  woofer.a = w;
  woofer.b = 0;
  woofer.vref_v = vref_v;
  c.drivers.push_back(woofer);

  int t = add_ladder(c, x.tweeter, in);
  if (options.lpad) {
    // A pad of no attenuation is no series resistor and an open parallel
    // one: a short is no admittance the solver can hold.
    if (options.lpad->series_ohm > 0) {
      const int tp = new_node(c);
      c.parts.push_back({PartKind::kResistor, t, tp, options.lpad->series_ohm});
      t = tp;
    }
    if (std::isfinite(options.lpad->parallel_ohm))
      c.parts.push_back(
          {PartKind::kResistor, t, 0, options.lpad->parallel_ohm});
  }
  CircuitDriver tweeter;
  tweeter.a = x.tweeter_reversed ? 0 : t;
  tweeter.b = x.tweeter_reversed ? t : 0;
  tweeter.vref_v = vref_v;
  c.drivers.push_back(tweeter);
  return c;
}
