// The connections of a circuit checked before it is solved: each fault
// found and the element or node it is about named.
#include "acoustics/circuit_check.h"

#include <gtest/gtest.h>

namespace {

using E = CircuitElement;
using F = CircuitFault;

CircuitPart resistor(int a, int b) { return {PartKind::kResistor, a, b, 8}; }

CircuitDriver driver(int a, int b) {
  CircuitDriver d;
  d.a = a;
  d.b = b;
  return d;
}

// The source from node 1 to ground, a series part to node 2 and a driver
// from there to ground: a whole circuit to break.
Circuit two_nodes() {
  Circuit c;
  c.node_count = 3;
  c.parts = {resistor(1, 2)};
  c.drivers = {driver(2, 0)};
  return c;
}

TEST(CircuitCheck, FindsEachFaultAndNamesIt) {
  EXPECT_FALSE(check_circuit(two_nodes()));

  const struct {
    const char* what;
    Circuit circuit;
    F::Kind kind;
    E::Kind element;
    std::size_t index;
    int node;
  } cases[] = {
      {"a node past the count",
       [] {
         Circuit c = two_nodes();
         c.drivers[0].a = 3;
         return c;
       }(),
       F::kUnknownNode, E::kDriver, 0, 3},
      {"a negative node",
       [] {
         Circuit c = two_nodes();
         c.parts[0].b = -1;
         return c;
       }(),
       F::kUnknownNode, E::kPart, 0, -1},
      {"a part from a node to itself",
       [] {
         Circuit c = two_nodes();
         c.parts.push_back(resistor(2, 2));
         return c;
       }(),
       F::kSelfLoop, E::kPart, 1, 2},
      {"the source across one node",
       [] {
         Circuit c = two_nodes();
         c.sources[0].minus = 1;
         return c;
       }(),
       F::kSelfLoop, E::kSource, 0, 1},
      {"an open end",
       [] {
         Circuit c = two_nodes();
         c.node_count = 4;
         c.parts.push_back(resistor(2, 3));
         return c;
       }(),
       F::kOneConnection, E::kPart, 1, 3},
      {"a node nothing connects to",
       [] {
         Circuit c = two_nodes();
         c.node_count = 4;
         return c;
       }(),
       F::kUnusedNode, E::kPart, 0, 3},
      {"a loop apart from the source",
       [] {
         Circuit c = two_nodes();
         c.node_count = 5;
         c.parts.push_back(resistor(3, 4));
         c.parts.push_back(resistor(4, 3));
         return c;
       }(),
       F::kNoPath, E::kPart, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CircuitFault> f = check_circuit(c.circuit);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_EQ(f->node, c.node);
    if (c.kind != F::kUnusedNode) {
      EXPECT_EQ(f->element.kind, c.element);
      EXPECT_EQ(f->element.index, c.index);
    }
  }

  // Nothing on ground: the source and the driver float together.
  Circuit floating = two_nodes();
  floating.node_count = 4;
  floating.sources[0].minus = 3;
  floating.drivers[0].b = 3;
  const std::optional<CircuitFault> f = check_circuit(floating);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, F::kNoGround);
}

// Of two faults alike, the one first in the order given is named; without
// one, parts come before drivers and drivers before the source.
TEST(CircuitCheck, NamesTheFirstInTheOrderGiven) {
  Circuit c = two_nodes();
  c.parts[0] = resistor(1, 1);
  c.drivers[0] = driver(2, 2);
  c.node_count = 3;
  ASSERT_TRUE(check_circuit(c));
  EXPECT_EQ(check_circuit(c)->element.kind, E::kPart);
  const std::optional<CircuitFault> f =
      check_circuit(c, {{E::kSource, 0}, {E::kDriver, 0}, {E::kPart, 0}});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, F::kSelfLoop);
  EXPECT_EQ(f->element.kind, E::kDriver);
  EXPECT_EQ(f->node, 2);
}

}  // namespace
