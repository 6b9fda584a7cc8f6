// lpad: the L-pad that attenuates a driver.
#include "acoustics/networks.h"
#include "cli/commands.h"

void define_lpad(Inputs& in) {
  in.option("--impedance", "OHM", "nominal impedance of the driver, in ohm",
            true);
  in.option("--attenuation", "DB", "attenuation wanted, in dB", true);
}

void run_lpad(const Inputs& in, Report& r) {
  double z = in.positive("--impedance");
  double a = in.positive("--attenuation");
  LPad p = lpad(z, a);
  r.add("series_ohm", "series resistor", p.series_ohm, "ohm");
  r.add("parallel_ohm", "parallel resistor", p.parallel_ohm, "ohm");
}
