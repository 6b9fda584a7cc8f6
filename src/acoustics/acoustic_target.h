// The textbook acoustic slopes a driver's output is fitted to: Butterworth
// low- and high-passes of order 1 to 4 (poles on the unit circle, e.g.
// bw2 = 1/(s^2 + sqrt(2) s + 1)) and the Linkwitz-Riley squares lr2 = bw1^2
// and lr4 = bw2^2, in the normalized variable s = j f / F; a high-pass is
// the low-pass of 1/s; a band-pass is a high-pass at F1 times a low-pass
// at F2 of the same type; flat is 1.
#ifndef RODELAK_ACOUSTICS_ACOUSTIC_TARGET_H
#define RODELAK_ACOUSTICS_ACOUSTIC_TARGET_H

#include <complex>

struct AcousticTarget {
  enum Kind { kFlat, kLowPass, kHighPass, kBandPass } kind = kFlat;
  // Butterworth of `order` (1..4), squared for Linkwitz-Riley.
  int order = 1;
  bool linkwitz_riley = false;
  double f1_hz = 0;  // the corner; a band-pass's high-pass corner
  double f2_hz = 0;  // a band-pass's low-pass corner
};

// The target's response at `f_hz` > 0.
std::complex<double> target_response(const AcousticTarget& target, double f_hz);

#endif
