// The circuit command's options for the responses around the loudspeaker.
#include <cmath>

#include "cli/circuit_directivity.h"
#include "formats/decimal.h"

namespace {

const char* const kCurves[] = {"on", "lw", "er", "sp", "pir"};

}  // namespace

void define_circuit_directivity_options(Inputs& in) {
  in.option("--direction", "H:V",
            "the outputs in the direction H degrees to the right and V up of "
            "the reference axis, each within +-180 (needs .baffle)");
  in.option("--cta2034", "FILE",
            "also writes the CTA-2034 curves and directivity indices as CSV "
            "to FILE (needs .baffle)");
  in.option("--spinorama", "FILE",
            "also writes a picture of the CTA-2034 curves to FILE (needs "
            ".baffle)");
  in.option("--polar", "FILE",
            "also writes the horizontal and vertical polar maps to FILE "
            "(needs .baffle)");
  in.flag("--normalize", "the polar maps relative to the on-axis response");
  in.option("--target-curve", "CURVE",
            "the curve of each driver that the fit's targets are for: on, lw "
            "(listening window), er (early reflections), sp (sound power) or "
            "pir (estimated in-room); default on");
}

Direction circuit_direction(const Inputs& in, const Netlist& n) {
  if (!n.baffle)
    for (const char* option :
         {"--direction", "--cta2034", "--spinorama", "--polar"})
      if (in.given(option))
        throw BadInput{std::string(option) +
                       " needs the drivers on a panel: give the circuit "
                       "file a .baffle line and the drivers x= and y="};
  if (in.flag("--normalize") && !in.given("--polar"))
    throw BadInput{"--normalize is of the polar maps: give --polar FILE"};
  const std::string curve = circuit_target_curve(in);
  if (!n.baffle && curve != "on")
    throw BadInput{"--target-curve " + curve +
                   " needs the drivers on a panel: give the circuit file a "
                   ".baffle line and the drivers x= and y="};
  if (!in.given("--direction")) return {};
  const std::string& text = in.text("--direction");
  const std::size_t colon = text.find(':');
  Direction dir;
  if (colon == std::string::npos ||
      !whole_decimal(text.substr(0, colon), dir.h_deg) ||
      !whole_decimal(text.substr(colon + 1), dir.v_deg) ||
      !std::isfinite(dir.h_deg) || !std::isfinite(dir.v_deg))
    throw BadInput{"--direction: " + in_quotes(text) +
                   " is not H:V, two angles in degrees such as 30:0"};
  if (!(std::abs(dir.h_deg) <= 180 && std::abs(dir.v_deg) <= 180))
    throw BadInput{"--direction: " + in_quotes(text) +
                   " is not within +-180 degrees"};
  return dir;
}

std::string circuit_target_curve(const Inputs& in) {
  if (!in.given("--target-curve")) return "on";
  const std::string& c = in.text("--target-curve");
  for (const char* k : kCurves)
    if (c == k) return c;
  throw BadInput{"--target-curve: " + in_quotes(c) +
                 " is not on, lw, er, sp or pir"};
}
