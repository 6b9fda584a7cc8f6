#include "cli/crossover_designs.h"

#include "menu/formulas.h"

namespace {

Part coil(Part::Position p, double mh) { return {Part::kCoil, p, mh}; }
Part capacitor(Part::Position p, double uf) {
  return {Part::kCapacitor, p, uf};
}

// The menu's own values for orders 1 and 2, from float inputs.
Crossover menu_crossover(int order, double f, double zt, double zw) {
  Crossover x{order, "menu", order == 2, {}, {}};
  float ff = static_cast<float>(f), ft = static_cast<float>(zt),
        fw = static_cast<float>(zw);
  if (order == 1) {
    FirstOrderParts r = first_order_parts(ff, ft, fw);
    x.woofer = {coil(Part::kSeries, r.l1)};
    x.tweeter = {capacitor(Part::kSeries, r.c1)};
  } else {
    SecondOrderParts r = second_order_parts(ff, ft, fw);
    x.woofer = {coil(Part::kSeries, r.lw), capacitor(Part::kShunt, r.cw)};
    x.tweeter = {capacitor(Part::kSeries, r.ct), coil(Part::kShunt, r.lt)};
  }
  return x;
}

}  // namespace

std::vector<std::string_view> offered_alignments(int order) {
  std::vector<std::string_view> a = alignments_for(order);
  if (order == 1 || order == 2) a.push_back("menu");
  return a;
}

std::optional<Crossover> design_offered_crossover(int order,
                                                  std::string_view alignment,
                                                  double freq_hz,
                                                  double tweeter_ohm,
                                                  double woofer_ohm) {
  if (alignment == "menu" && (order == 1 || order == 2))
    return menu_crossover(order, freq_hz, tweeter_ohm, woofer_ohm);
  return design_crossover(order, alignment, freq_hz, tweeter_ohm, woofer_ohm);
}
