// The acoustics layer: the textbook physics of crossovers, boxes, ports and
// the networks around a driver, as pure functions from inputs to results in
// double precision, with no input or output of their own. It uses nothing
// of the other layers; the menu, the command line and the file formats are
// built over it. Each header states its model's equations, units and
// references.
#ifndef RODELAK_ACOUSTICS_ACOUSTICS_H
#define RODELAK_ACOUSTICS_ACOUSTICS_H

#include <cmath>
#include <complex>

inline constexpr double kPi = 3.14159265358979323846;

// 20 log10 |h|, -inf for 0.
inline double level_db(std::complex<double> h) {
  return 20 * std::log10(std::abs(h));
}

// `deg` wrapped to (-180, 180]; NaN stays NaN.
inline double wrap_phase_deg(double deg) {
  double r = std::fmod(deg, 360.0);  // in (-360, 360)
  if (r > 180)
    r -= 360;
  else if (r <= -180)
    r += 360;
  return r;
}

// The phase of `h` in degrees, in (-180, 180].
inline double phase_deg(std::complex<double> h) {
  // arg / pi * 180 keeps -pi at exactly -180, which wraps to 180.
  return wrap_phase_deg(std::arg(h) / kPi * 180);
}

#endif
