// Whether a circuit can be solved as the circuit's user means it: every
// node index known and used, no element from a node to itself, something
// connected to ground, no node with one connection only (an open end: its
// element carries no current) and every element joined to a source's nodes.
// A circuit that fails one of these has a singular system or parts that do
// nothing; it is refused before it is solved.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_CHECK_H
#define RODELAK_ACOUSTICS_CIRCUIT_CHECK_H

#include <cstddef>
#include <optional>
#include <vector>

#include "acoustics/circuit.h"

struct CircuitElement {
  enum Kind { kPart, kDriver, kSource };
  Kind kind;
  std::size_t index = 0;  // into the parts, the drivers or the sources
};

struct CircuitFault {
  enum Kind {
    kUnknownNode,    // `element` names a node outside 0 .. node_count - 1
    kSelfLoop,       // `element` joins `node` to itself
    kNoGround,       // nothing connects to node 0; no element, no node
    kUnusedNode,     // nothing connects to `node`; no element
    kOneConnection,  // `node` has `element` as its one connection
    kNoPath,         // `element` and what it joins reach no source
  };
  Kind kind;
  CircuitElement element{CircuitElement::kSource, 0};
  int node = -1;
};

// The first fault of `c`, or nullopt. The checks run in the order above;
// within each, elements are taken in `order` (every element once: parts,
// drivers and the source in any order; empty for the parts, then the
// drivers, then the source) so that the fault named is the first in it, and
// nodes by index.
std::optional<CircuitFault> check_circuit(
    const Circuit& c, const std::vector<CircuitElement>& order = {});

// The source that drives driver `d`: the one whose n+ or n- is joined to
// the driver's nodes by elements other than through ground; the first
// source when none or several are (networks joined, or sharing more than
// ground).
std::size_t driving_source(const Circuit& c, std::size_t d);

#endif
