#include "cli/crossover_circuit_file.h"

#include <filesystem>

#include "cli/report.h"
#include "cli/version.h"

namespace {

// `file`, given on the command line, as a circuit file in the folder of
// `circuit` names it: relative to that folder.
std::string path_beside(const std::string& file, const std::string& circuit) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path target = fs::absolute(file, e).lexically_normal();
  const fs::path folder =
      fs::absolute(circuit, e).lexically_normal().parent_path();
  fs::path relative = target.lexically_relative(folder);
  std::string written =
      (e || relative.empty() ? target : relative).generic_string();
  // A circuit file's fields are split at these; ";" starts a comment.
  if (written.find_first_of(" \t,=;") != std::string::npos || written.empty())
    throw BadInput{"--circuit: the path " + in_quotes(written) +
                   " has a space, a comma, '=' or ';', which a circuit file "
                   "cannot hold; rename it"};
  return written;
}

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

}  // namespace

std::string circuit_text(const Inputs& in, const Crossover& x,
                         const CrossoverOptions& options, double tweeter_ohm,
                         double woofer_ohm, const std::string& circuit,
                         const std::string& invocation) {
  auto load = [&](const char* driver, double nominal) {
    const std::string d = driver;
    std::string keys;
    if (in.given("--" + d + "-zma"))
      keys = "zma=" + path_beside(in.text("--" + d + "-zma"), circuit);
    else if (in.given("--" + d + "-driver"))
      keys = "datasheet=" + path_beside(in.text("--" + d + "-driver"), circuit);
    else
      keys = "r=" + shortest_text(nominal);
    if (in.given("--" + d + "-frd"))
      keys += " frd=" + path_beside(in.text("--" + d + "-frd"), circuit);
    return keys;
  };
  // The title is one line whatever the arguments held.
  std::string title = invocation;
  for (char& c : title)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string t = title +
                  "\n"
                  "* rodelak " RODELAK_VERSION
                  ": a starting point for `rodelak circuit`, order " +
                  std::to_string(x.order) + " " + std::string(x.alignment) +
                  ". Paths are from this file's folder.\n"
                  "* The amplifier, at the drivers' reference voltage.\n"
                  "V1 in 0 AC 2.83\n"
                  "* The woofer's low-pass, from the amplifier on.\n";
  const std::string w = ladder_lines(x.woofer, "in", 'w', t);
  if (options.zobel)
    t += "* The Zobel across the woofer: R = Re, C = Le/Re^2.\n"
         "RZw " +
         w + " wz " + shortest_text(options.zobel->r_ohm) + "\nCZw wz 0 " +
         shortest_text(options.zobel->c_uf) + "uF\n";
  t += "Xwoofer " + w + " 0 driver " + load("woofer", woofer_ohm) + "\n";
  t += "* The tweeter's high-pass, from the amplifier on.\n";
  std::string tw = ladder_lines(x.tweeter, "in", 't', t);
  if (options.lpad) {
    t += "* The L-pad: a series resistor, then one across the tweeter.\n"
         "RSt " +
         tw + " tp " + shortest_text(options.lpad->series_ohm) + "\nRPt tp 0 " +
         shortest_text(options.lpad->parallel_ohm) + "\n";
    tw = "tp";
  }
  if (x.tweeter_reversed) t += "* The tweeter wired reversed.\n";
  t += "Xtweeter " + (x.tweeter_reversed ? "0 " + tw : tw + " 0") + " driver " +
       load("tweeter", tweeter_ohm) + "\n.end\n";
  return t;
}
