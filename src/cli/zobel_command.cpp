// zobel: the Zobel network for a voice coil.
#include "acoustics/networks.h"
#include "cli/commands.h"

void define_zobel(Inputs& in) {
  in.option("--re", "OHM", "DC resistance of the voice coil Re, in ohm", true);
  in.option("--le", "MH", "inductance of the voice coil Le, in mH", true);
}

void run_zobel(const Inputs& in, Report& r) {
  double re = in.positive("--re");
  double le = in.positive("--le");
  Zobel z = zobel(re, le);
  r.add("r_ohm", "resistor R", z.r_ohm, "ohm");
  r.add("c_uf", "capacitor C", z.c_uf, "uF");
}
