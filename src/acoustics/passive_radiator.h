// A passive radiator: a cone with a suspension and no motor, completed from
// what a datasheet gives, and its tuning of a box.
//
// In SI units, after Small, "Passive-radiator loudspeaker systems", JAES 22
// (1974): the radiator's mechanical impedance Rmp + s Mmp + 1/(s Cmp), its
// area Sp, and
//   Vap = rho c^2 Sp^2 Cmp                (its compliance as a volume)
//   fp  = 1 / (2 pi sqrt(Mmp Cmp))        (its own resonance: the notch)
//   delta = N Vap / Vb                    (N radiators on a box Vb)
//   fb  = fp sqrt(1 + delta)
//       = (1/2 pi) sqrt((1/Cmp + N Sp^2 rho c^2 / Vb) / Mmp),
// Mmp being the radiator's moving mass, air load included, with the mass
// added to it. From the datasheet's small-signal set (Sd, Fs, Vas, Qms):
//   Cmp = Vas / (rho c^2 Sp^2), Mmp = 1/(wp^2 Cmp), Rmp = wp Mmp / Qms.
// Units as datasheets give them: cm^2, g, mm/N, kg/s, litres, mm.
#ifndef RODELAK_ACOUSTICS_PASSIVE_RADIATOR_H
#define RODELAK_ACOUSTICS_PASSIVE_RADIATOR_H

#include <optional>
#include <string>
#include <vector>

#include "acoustics/driver.h"

// One radiator, complete.
struct Radiator {
  double sd_cm2 = 0;              // effective cone area Sp
  double mms_g = 0;               // moving mass with air load, no added mass
  double cms_mm_per_n = 0;        // suspension compliance
  double rms_kg_s = 0;            // mechanical resistance
  std::optional<double> xmax_mm;  // linear excursion, one way
};

// What the user gave; each given value finite and above zero.
struct RadiatorParameters {
  std::optional<double> sd_cm2, fs_hz, vas_l, qms, mms_g, cms_mm_per_n,
      rms_kg_s, xmax_mm;
};

struct RadiatorCompletion {
  std::optional<Radiator> radiator;           // set when `error` is empty
  std::vector<ParameterMismatch> mismatches;  // keys "mms", "cms", "rms", ...
  std::string error;  // one line, naming what each set lacks
};

// Completes the radiator from sd, fs, vas and qms or, when those are not all
// given, from sd, mms, cms and rms. Values given beside the set used that
// are more than 2 % from the derived ones are mismatches. Errors: neither
// set complete (the message begins "missing for"), or a derived value that
// is not finite and above zero.
RadiatorCompletion complete_radiator(const RadiatorParameters& given,
                                     const Air& air);

// N radiators, each with `added_mass_g`, on a box of `vb_l` litres.
struct RadiatorTuning {
  double mmp_g;  // moving mass with the added mass
  double fp_hz;  // each radiator's own resonance
  double vap_l;  // its compliance as a volume
  double delta;  // N Vap / Vb
  double fb_hz;  // the box's tuning
};
RadiatorTuning radiator_tuning(const Radiator& r, double added_mass_g,
                               int count, double vb_l, const Air& air);

// The mass to add to each of `count` radiators for the tuning `fb_hz`:
// (1/Cmp + N Sp^2 rho c^2 / Vb) / (2 pi fb)^2 - Mms, in grams; negative when
// the radiator alone tunes the box below `fb_hz`.
double added_mass_for_tuning_g(const Radiator& r, int count, double vb_l,
                               double fb_hz, const Air& air);

#endif
