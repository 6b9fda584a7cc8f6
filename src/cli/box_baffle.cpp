#include "cli/box_baffle.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "cli/baffle_options.h"
#include "formats/table.h"

namespace {

// The baffle of the options with a piston of `radius_m`, the `source`.
BoxBaffle box_baffle(const Inputs& in, const BoxDriver& d, double radius_m,
                     const std::string& source, const Report& r) {
  const Baffle b = read_baffle(in, radius_m, "for a baffle", source);
  return BoxBaffle{b, baffle_model(b, d.input.air.c_m_s, r.frequencies.back()),
                   in.positive("--baffle-width") / 100, source};
}

}  // namespace

std::optional<BoxBaffle> read_box_baffle(const Inputs& in, const BoxDriver& d,
                                         const Report& r) {
  if (!baffle_given(in)) return std::nullopt;
  require_baffle_geometry(in, "for a baffle");
  const std::optional<double> sd =
      d.complete ? d.complete->sd_cm2 : d.input.parameters.sd_cm2;
  if (!sd)
    throw BadInput{
        "--sd is required for a baffle: the driver's piston is the circle of "
        "its cone area Sd, or a datasheet that gives it"};
  return box_baffle(in, d, std::sqrt(*sd * 1e-4 / kPi), "driver", r);
}

std::optional<BoxBaffle> read_port_baffle(
    const Inputs& in, const BoxDriver& d,
    const std::optional<double>& port_area_cm2, const Report& r) {
  if (!baffle_given(in)) return std::nullopt;
  require_baffle_geometry(in, "for a baffle");
  if (!port_area_cm2)
    throw BadInput{
        "--diameter is required for a baffle: the port radiates, and its "
        "piston is the circle of the ports' total area"};
  return box_baffle(in, d, std::sqrt(*port_area_cm2 * 1e-4 / kPi), "port", r);
}

BoxPoint with_baffle(const BoxPoint& p, const BaffleResponse& h) {
  BoxPoint out = p;
  out.pressure_pa *= h.h;
  out.spl_db += level_db(h.h);
  out.group_delay_ms += h.group_delay_s * 1e3;
  return out;
}

void add_box_baffle(const Inputs& in, const BoxBaffle& b, bool simulated,
                    Report& r) {
  const BaffleFigures f = baffle_figures(b.model, b.width_m, r.frequencies);
  add_baffle_figures(f, r, "baffle", "baffle: ", b.source);
  // The normalized level heard through the baffle, when it is shown.
  if (simulated || r.curves.empty()) return;
  for (std::size_t i = 0; i < f.response.size(); ++i) {
    const double db = level_db(f.response[i].h);
    for (Curve& c : r.curves) c.levels_db[i] += db;
  }
  if (!in.flag("--response")) return;
  std::vector<std::complex<double>> h;
  for (const BaffleResponse& response : f.response) h.push_back(response.h);
  Table t(f.frequencies);
  t.add("spl_db", r.curves.at(0).levels_db);
  t.add_level("baffle", h);
  r.add_response(t);
}
