// A designed two-way crossover as a circuit file that the netlist reader
// reads (formats/netlist.h): the amplifier at 2.83 V, and per driver its
// ladder, its networks and its load.
#ifndef RODELAK_FORMATS_NETLIST_WRITER_H
#define RODELAK_FORMATS_NETLIST_WRITER_H

#include <optional>
#include <string>
#include <string_view>

#include "acoustics/alignments.h"
#include "acoustics/networks.h"

// A driver's load and response as its line names them.
struct NetlistDriverFiles {
  // Relative to the circuit file's folder, or absolute; empty for none.
  std::string zma, datasheet, frd;
  bool minimum_phase = false;  // phase=minimum after the frd
  double nominal_ohm = 8;      // the load without a zma or a datasheet
};

struct CrossoverNetlist {
  std::string title;    // the first line: control characters become spaces
  std::string program;  // "rodelak 1.2.0", in the comment below the title
  Crossover crossover;
  std::optional<Zobel> zobel;  // across the woofer
  std::optional<LPad> lpad;    // on the tweeter
  NetlistDriverFiles woofer, tweeter;
};

// The circuit file's text; LF line ends, ".end" last.
std::string crossover_netlist_text(const CrossoverNetlist& n);

// Whether `path` can stand as a driver's file in a circuit file: not empty,
// and without the bytes that split fields (space, tab, comma, '=') or
// start a comment (';').
bool netlist_path_fits(std::string_view path);

#endif
