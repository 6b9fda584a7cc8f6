// Networks around one driver: the Zobel network that flattens a voice
// coil's rising impedance, and the L-pad that attenuates a driver.
#ifndef RODELAK_ACOUSTICS_NETWORKS_H
#define RODELAK_ACOUSTICS_NETWORKS_H

struct Zobel {
  double r_ohm;
  double c_uf;
};

// For a voice coil taken as `re_ohm` in series with `le_mh`.
Zobel zobel(double re_ohm, double le_mh);

struct LPad {
  double series_ohm;
  double parallel_ohm;
};

// Attenuates a driver of `impedance_ohm` by `attenuation_db` (> 0) while
// the amplifier still sees `impedance_ohm`.
LPad lpad(double impedance_ohm, double attenuation_db);

#endif
