#include "formats/netlist_writer.h"

#include "formats/formats.h"

namespace {

// The ladder `parts` as circuit lines from node `from` on, its nodes named
// `prefix` and a number; the node at its end.
std::string ladder_lines(const std::vector<Part>& parts,
                         const std::string& from, char prefix,
                         std::string& lines) {
  std::string node = from;
  int nodes = 0, coils = 0, capacitors = 0;
  for (const Part& p : parts) {
    const bool coil = p.kind == Part::kCoil;
    const std::string name = std::string(1, coil ? 'L' : 'C') + prefix +
                             std::to_string(coil ? ++coils : ++capacitors);
    const std::string value = shortest_text(p.value) + (coil ? "mH" : "uF");
    if (p.position == Part::kSeries) {
      const std::string next = prefix + std::to_string(++nodes);
      lines += name + " " + node + " " + next + " " + value + "\n";
      node = next;
    } else {
      lines += name + " " + node + " 0 " + value + "\n";
    }
  }
  return node;
}

std::string load_keys(const NetlistDriverFiles& d) {
  std::string keys = !d.zma.empty() ? "zma=" + d.zma
                     : !d.datasheet.empty()
                         ? "datasheet=" + d.datasheet
                         : "r=" + shortest_text(d.nominal_ohm);
  if (!d.frd.empty()) keys += " frd=" + d.frd;
  if (!d.frd.empty() && d.minimum_phase) keys += " phase=minimum";
  return keys;
}

}  // namespace

std::string crossover_netlist_text(const CrossoverNetlist& n) {
  const Crossover& x = n.crossover;
  // The title is one line whatever it held.
  std::string title = n.title;
  for (char& c : title)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string t = title + "\n* " + n.program +
                  ": a starting point for `rodelak circuit`, order " +
                  std::to_string(x.order) + " " + std::string(x.alignment) +
                  ". Paths are from this file's folder.\n"
                  "* The amplifier, at the drivers' reference voltage.\n"
                  "V1 in 0 AC 2.83\n"
                  "* The woofer's low-pass, from the amplifier on.\n";
  const std::string w = ladder_lines(x.woofer, "in", 'w', t);
  if (n.zobel)
    t += "* The Zobel across the woofer: R = Re, C = Le/Re^2.\n"
         "RZw " +
         w + " wz " + shortest_text(n.zobel->r_ohm) + "\nCZw wz 0 " +
         shortest_text(n.zobel->c_uf) + "uF\n";
  t += "Xwoofer " + w + " 0 driver " + load_keys(n.woofer) + "\n";
  t += "* The tweeter's high-pass, from the amplifier on.\n";
  std::string tw = ladder_lines(x.tweeter, "in", 't', t);
  if (n.lpad) {
    t += "* The L-pad: a series resistor, then one across the tweeter.\n"
         "RSt " +
         tw + " tp " + shortest_text(n.lpad->series_ohm) + "\nRPt tp 0 " +
         shortest_text(n.lpad->parallel_ohm) + "\n";
    tw = "tp";
  }
  if (x.tweeter_reversed) t += "* The tweeter wired reversed.\n";
  t += "Xtweeter " + (x.tweeter_reversed ? "0 " + tw : tw + " 0") + " driver " +
       load_keys(n.tweeter) + "\n.end\n";
  return t;
}

bool netlist_path_fits(std::string_view path) {
  return !path.empty() && path.find_first_of(" \t,=;") == std::string::npos;
}
