#include "acoustics/circuit_check.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

std::pair<int, int> nodes_of(const Circuit& c, const CircuitElement& e) {
  switch (e.kind) {
    case CircuitElement::kPart:
      return {c.parts[e.index].a, c.parts[e.index].b};
    case CircuitElement::kDriver:
      return {c.drivers[e.index].a, c.drivers[e.index].b};
    case CircuitElement::kSource:
      break;
  }
  return {c.sources[e.index].plus, c.sources[e.index].minus};
}

}  // namespace

std::optional<CircuitFault> check_circuit(
    const Circuit& c, const std::vector<CircuitElement>& order) {
  std::vector<CircuitElement> elements = order;
  if (elements.empty()) {
    for (std::size_t i = 0; i < c.parts.size(); ++i)
      elements.push_back({CircuitElement::kPart, i});
    for (std::size_t i = 0; i < c.drivers.size(); ++i)
      elements.push_back({CircuitElement::kDriver, i});
    for (std::size_t i = 0; i < c.sources.size(); ++i)
      elements.push_back({CircuitElement::kSource, i});
  }
  const int count = c.node_count;
  for (const CircuitElement& e : elements) {
    const auto [a, b] = nodes_of(c, e);
    if (a < 0 || b < 0 || a >= count || b >= count)
      return CircuitFault{CircuitFault::kUnknownNode, e,
                          a < 0 || a >= count ? a : b};
  }
  for (const CircuitElement& e : elements) {
    const auto [a, b] = nodes_of(c, e);
    if (a == b) return CircuitFault{CircuitFault::kSelfLoop, e, a};
  }

  std::vector<int> degree(count), first(count, -1);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto [a, b] = nodes_of(c, elements[i]);
    for (int v : {a, b}) {
      ++degree[v];
      if (first[v] < 0) first[v] = static_cast<int>(i);
    }
  }
  if (count == 0 || degree[0] == 0)
    return CircuitFault{CircuitFault::kNoGround, {}, -1};
  for (int v = 1; v < count; ++v)
    if (degree[v] == 0) return CircuitFault{CircuitFault::kUnusedNode, {}, v};
  for (int v = 0; v < count; ++v)
    if (degree[v] == 1)
      return CircuitFault{CircuitFault::kOneConnection, elements[first[v]], v};

  // Groups of nodes joined by elements; every element must be in a
  // source's.
  std::vector<int> group(count);
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](int v) {
    while (group[v] != v) v = group[v] = group[group[v]];
    return v;
  };
  for (const CircuitElement& e : elements) {
    const auto [a, b] = nodes_of(c, e);
    group[root(a)] = root(b);
  }
  std::vector<bool> driven(count, false);
  for (const CircuitSource& s : c.sources)
    if (s.plus >= 0 && s.plus < count) driven[root(s.plus)] = true;
  for (const CircuitElement& e : elements)
    if (!driven[root(nodes_of(c, e).first)])
      return CircuitFault{CircuitFault::kNoPath, e};
  return std::nullopt;
}

std::size_t driving_source(const Circuit& c, std::size_t d) {
  // Groups of the nodes joined by parts and drivers, ground left out.
  std::vector<int> group(static_cast<std::size_t>(std::max(c.node_count, 1)));
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](int v) {
    while (group[v] != v) v = group[v] = group[group[v]];
    return v;
  };
  auto join = [&](int a, int b) {
    if (a > 0 && b > 0 && a < c.node_count && b < c.node_count)
      group[root(a)] = root(b);
  };
  for (const CircuitPart& p : c.parts) join(p.a, p.b);
  for (const CircuitDriver& k : c.drivers) join(k.a, k.b);
  const CircuitDriver& k = c.drivers[d];
  const int node = k.a > 0 ? k.a : k.b;
  if (c.sources.size() < 2 || node <= 0 || node >= c.node_count) return 0;
  const int own = root(node);
  std::vector<std::size_t> found;
  for (std::size_t s = 0; s < c.sources.size(); ++s)
    for (int node : {c.sources[s].plus, c.sources[s].minus})
      if (node > 0 && node < c.node_count && root(node) == own) {
        found.push_back(s);
        break;
      }
  return found.size() == 1 ? found.front() : 0;
}
