#include "cli/crossover_circuit_file.h"

#include <utility>

#include "cli/version.h"
#include "formats/netlist_writer.h"
#include "platform/platform.h"

std::string circuit_text(const Inputs& in, const Crossover& x,
                         const CrossoverOptions& options, double tweeter_ohm,
                         double woofer_ohm, const std::string& circuit,
                         const std::string& invocation) {
  auto files = [&](const std::string& d, double nominal) {
    NetlistDriverFiles f;
    f.nominal_ohm = nominal;
    for (auto [key, path] : {std::pair{"-zma", &f.zma},
                             {"-driver", &f.datasheet},
                             {"-frd", &f.frd}}) {
      // A ZMA is the load over a datasheet, whose path is then not written.
      if (!in.given("--" + d + key) ||
          (path == &f.datasheet && in.given("--" + d + "-zma")))
        continue;
      *path = platform::working_path_to_file(circuit, in.text("--" + d + key));
      if (!netlist_path_fits(*path))
        throw BadInput{"--circuit: the path " + in_quotes(*path) +
                       " has a space, a comma, '=' or ';', which a circuit "
                       "file cannot hold; rename it"};
    }
    f.minimum_phase = !f.frd.empty() && in.given("--" + d + "-phase") &&
                      in.text("--" + d + "-phase") == "minimum";
    return f;
  };
  return crossover_netlist_text(
      {invocation, "rodelak " RODELAK_VERSION, x, options.zobel, options.lpad,
       files("woofer", woofer_ohm), files("tweeter", tweeter_ohm)});
}
