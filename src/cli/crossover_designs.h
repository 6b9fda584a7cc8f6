// The crossovers the command line offers: the textbook alignments and, for
// orders 1 and 2, the menu's own values.
#ifndef RODELAK_CLI_CROSSOVER_DESIGNS_H
#define RODELAK_CLI_CROSSOVER_DESIGNS_H

#include <optional>
#include <string_view>
#include <vector>

#include "acoustics/alignments.h"

// The alignments that `order` offers, its default first; empty for an order
// outside 1 to 4.
std::vector<std::string_view> offered_alignments(int order);

// The crossover at `freq_hz` for drivers of `tweeter_ohm` and `woofer_ohm`;
// nullopt when `order` does not offer `alignment`. The alignment "menu"
// gives the menu's first- and second-order values, computed from the
// inputs as single-precision floats, as the menu reads them.
std::optional<Crossover> design_offered_crossover(int order,
                                                  std::string_view alignment,
                                                  double freq_hz,
                                                  double tweeter_ohm,
                                                  double woofer_ohm);

#endif
