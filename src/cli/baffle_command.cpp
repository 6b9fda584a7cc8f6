// baffle: the baffle step and edge diffraction of one driver at the
// listening position, relative to the same piston in half space.
#include <cmath>
#include <string>

#include "acoustics/acoustics.h"
#include "acoustics/air.h"
#include "acoustics/baffle.h"
#include "cli/baffle_options.h"
#include "cli/commands.h"

namespace {

// The speed of sound of the model without a datasheet, m/s.
constexpr double kSpeedOfSound = kSpeedOfSoundMS;

}  // namespace

void define_baffle(Inputs& in) {
  define_baffle_options(in);
  in.option("--piston-diameter", "CM", "the driver's piston diameter, in cm");
  in.option("--sd", "CM2",
            "or its effective cone area Sd, in cm^2: diameter 2 sqrt(Sd/pi)");
  in.option("--frd", "FILE",
            "also writes the response as an FRD file to FILE, its level "
            "relative to half space");
}

void run_baffle(const Inputs& in, Report& r) {
  const bool diameter = in.given("--piston-diameter"), sd = in.given("--sd");
  if (diameter && sd)
    throw BadInput{"--piston-diameter and --sd cannot be used together"};
  require_baffle_geometry(in, "");
  if (!diameter && !sd)
    throw BadInput{"a piston is required: --piston-diameter CM or --sd CM2"};
  const double radius_m = diameter
                              ? in.positive("--piston-diameter") / 200
                              : std::sqrt(in.positive("--sd") * 1e-4 / kPi);
  const Baffle b = read_baffle(in, radius_m, "");
  const BaffleModel model =
      baffle_model(b, kSpeedOfSound, r.frequencies.back());
  const BaffleFigures f =
      baffle_figures(model, in.positive("--baffle-width") / 100, r.frequencies);
  add_baffle_figures(f, r);

  std::vector<std::complex<double>> h;
  for (const BaffleResponse& p : f.response) h.push_back(p.h);
  Table t(f.frequencies);
  t.add_level("baffle", h);
  if (in.given("--frd"))
    add_measurement_file(r, "--frd", in.text("--frd"),
                         "the baffle at the listener, the level relative to "
                         "the same piston in half space",
                         "frequency_hz baffle_db phase_deg", t, "baffle_db",
                         "baffle_phase_deg");
  if (in.given("--svg")) r.picture = baffle_picture(f, b, r.invocation);
  if (in.flag("--response")) r.add_response(t);
}
