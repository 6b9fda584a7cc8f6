// Frequency responses of boxes and crossovers: levels in dB at a frequency,
// and the log-spaced grid they are computed on.
#ifndef RODELAK_ACOUSTICS_RESPONSE_H
#define RODELAK_ACOUSTICS_RESPONSE_H

#include <vector>

#include "acoustics/alignments.h"

// Log-spaced frequencies from `fmin_hz` to `fmax_hz`, both included, at least
// 24 to the octave.
std::vector<double> log_frequencies(double fmin_hz, double fmax_hz);

// The closed box as the second-order high-pass
// H(s) = s^2 / (s^2 + s wc / Qtc + wc^2), in dB; 0 dB is the pass band.
double closed_box_db(double f_hz, double fc_hz, double qtc);

// Small's fourth-order vented box with h = Fb/Fs, alpha = Vas/Vb and the
// leakage Q `ql`, in dB.
double vented_box_db(double f_hz, double fs_hz, double fb_hz, double qts,
                     double alpha, double ql);

// The woofer's, the tweeter's (its polarity does not change its level) and
// the summed level in dB, each section into its driver's impedance.
struct CrossoverLevels {
  double woofer_db, tweeter_db, sum_db;
};
CrossoverLevels crossover_db(const Crossover& x, double tweeter_ohm,
                             double woofer_ohm, double f_hz);

#endif
