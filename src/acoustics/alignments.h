// Two-way passive crossovers of orders 1 to 4 as ladders. Each section is
// driven by the amplifier as a voltage source into its driver's nominal
// impedance, taken as a resistance.
#ifndef RODELAK_ACOUSTICS_ALIGNMENTS_H
#define RODELAK_ACOUSTICS_ALIGNMENTS_H

#include <complex>
#include <optional>
#include <string_view>
#include <vector>

#include "acoustics/part_kinds.h"

struct Part {
  static constexpr PartKind kCoil = PartKind::kInductor;
  static constexpr PartKind kCapacitor = PartKind::kCapacitor;
  PartKind kind;  // a coil or a capacitor
  enum Position { kSeries, kShunt } position;
  double value;  // mH for a coil, uF for a capacitor
};

struct Crossover {
  int order;
  std::string_view alignment;
  bool tweeter_reversed;
  std::vector<Part> woofer;   // the low-pass, from the amplifier on
  std::vector<Part> tweeter;  // the high-pass, from the amplifier on
};

// The alignments that `order` offers, its default first; empty for an order
// outside 1 to 4.
std::vector<std::string_view> alignments_for(int order);

// The crossover at `freq_hz` for drivers of `tweeter_ohm` and `woofer_ohm`;
// nullopt when `order` does not offer `alignment`.
std::optional<Crossover> design_crossover(int order, std::string_view alignment,
                                          double freq_hz, double tweeter_ohm,
                                          double woofer_ohm);

// The voltage across `load_ohm` at the end of the ladder `parts`, for one
// volt from the amplifier at `freq_hz`.
std::complex<double> ladder_response(const std::vector<Part>& parts,
                                     double load_ohm, double freq_hz);

#endif
