// Two drivers whose responses are minimum phase by construction (products
// of first- and second-order sections), written as FRD files: with their
// true phase, delayed as a measurement's time of flight delays it, without
// a phase, or with a group delay in the third column.
#ifndef RODELAK_TESTS_MINIMUM_PHASE_DRIVERS_H
#define RODELAK_TESTS_MINIMUM_PHASE_DRIVERS_H

#include <cmath>
#include <cstdio>
#include <string>

#include "ladder.h"

// A woofer in a closed box, 90 dB: a second-order high-pass at 60 Hz, Q
// 0.71, rolling off at 3 kHz (first order).
inline Complex minimum_phase_woofer(double f) {
  const Complex s(0, f / 60), l(0, f / 3000);
  return std::pow(10.0, 90.0 / 20) * s * s / (s * s + s / 0.71 + 1.0) /
         (1.0 + l);
}

// A tweeter, 88 dB: a second-order high-pass at 800 Hz, Q 0.6, rolling
// off at 6.5 kHz (first order).
inline Complex minimum_phase_tweeter(double f) {
  const Complex s(0, f / 800), l(0, f / 6500);
  return std::pow(10.0, 88.0 / 20) * s * s / (s * s + s / 0.6 + 1.0) /
         (1.0 + l);
}

enum class FrdForm { kPhase, kMagnitude, kGroupDelay };

// `h` at 48 rows an octave from 20 Hz to 20 kHz as an FRD: its phase
// delayed by `delay_s` (kPhase), no phase, or the group delay of the
// delayed response in seconds under a header that names it (kGroupDelay).
template <class Response>
std::string minimum_phase_frd(Response h, FrdForm form, double delay_s = 0) {
  std::string text = form == FrdForm::kGroupDelay
                         ? "* Data: db(Response), Group Delay (sec)\n"
                         : "* made by the test\n";
  const int rows = 479;  // 20 Hz to 20 kHz is 9.97 octaves
  for (int i = 0; i < rows; ++i) {
    const double f =
        i == rows - 1 ? 20000 : 20 * std::pow(1000.0, double(i) / (rows - 1));
    const Complex v = h(f);
    const double db = 20 * std::log10(std::abs(v));
    const double phase = std::arg(v) * 180 / kPi - 360 * f * delay_s;
    // The group delay -d(phase)/d(omega), by central differences.
    const double df = f * 1e-6;
    const double gd =
        -std::arg(h(f + df) / h(f - df)) / (4 * kPi * df) + delay_s;
    char line[96];
    if (form == FrdForm::kMagnitude)
      std::snprintf(line, sizeof line, "%.17g %.17g\n", f, db);
    else
      std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f, db,
                    form == FrdForm::kPhase ? phase : gd);
    text += line;
  }
  return text;
}

#endif
