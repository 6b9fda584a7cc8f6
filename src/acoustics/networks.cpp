#include "acoustics/networks.h"

#include <cmath>

Zobel zobel(double re_ohm, double le_mh) {
  // R = Re and C = Le / Re^2 make the network's impedance the mirror of
  // the coil's, so the two together are Re at every frequency.
  return {re_ohm, le_mh * 1e-3 / (re_ohm * re_ohm) * 1e6};
}

LPad lpad(double impedance_ohm, double attenuation_db) {
  double g = std::pow(10.0, -attenuation_db / 20);
  return {impedance_ohm * (1 - g), impedance_ohm * g / (1 - g)};
}
