// A loudspeaker driver by its Thiele-Small and mechanical parameters: the
// driver completed from what the user gives, its derived figures and its
// free-air impedance.
//
// The driver is the lumped electro-mechanical circuit: Re and Le in series
// with the motional impedance Bl^2 / Zm, where Zm = Rms + jw Mms + 1/(jw Cms)
// is the mechanical series resonator (cone and air load, suspension, losses).
// In SI units (m^3, m^2, kg, m/N, kg/s), after Thiele, "Loudspeakers in
// vented boxes" (1971), and Small, "Direct-radiator loudspeaker system
// analysis" (1972):
//   ws  = 2 pi Fs = 1 / sqrt(Mms Cms)
//   Vas = rho c^2 Sd^2 Cms
//   Qms = ws Mms / Rms
//   Qes = ws Mms Re / Bl^2
//   Qts = Qes Qms / (Qes + Qms)
//   eta0 = (4 pi^2 / c^3) Fs^3 Vas / Qes       (reference efficiency)
//   SPL(1 W, 1 m) = 10 log10(rho c eta0 / (2 pi pref^2)), pref = 20 uPa
// Values outside the circuit are kept in the units datasheets use: Vas in
// litres, Le in mH, Sd in cm^2, Mms in g, Cms in mm/N, Xmax in mm.
//
// The voice coil's blocked impedance Ze (simple Re + jw Le, semi or l2r2)
// and the suspension's creep are those of voice_coil.h: the free-air
// impedance is Ze + Bl^2 / Zm with Zm = Rms + jw Mms + 1/(jw Cms(jw)).
#ifndef RODELAK_ACOUSTICS_DRIVER_H
#define RODELAK_ACOUSTICS_DRIVER_H

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/air.h"
#include "acoustics/voice_coil.h"

// A complete driver: every small-signal and mechanical value, in the units
// datasheets use.
struct Driver {
  double fs_hz = 0;         // free-air resonance
  double qes = 0;           // electrical Q
  double qms = 0;           // mechanical Q
  double qts = 0;           // total Q = Qes Qms / (Qes + Qms)
  double vas_l = 0;         // equivalent compliance volume, litres
  double re_ohm = 0;        // voice-coil DC resistance
  double le_mh = 0;         // voice-coil inductance, mH (0 when not given): the
                            // series Le (simple, l2r2), Le in parallel (semi)
  double sd_cm2 = 0;        // effective cone area, cm^2
  double bl_tm = 0;         // force factor, T m
  double mms_g = 0;         // moving mass with air load, g
  double cms_mm_per_n = 0;  // suspension compliance, mm/N
  double rms_kg_s = 0;      // mechanical resistance, kg/s
  std::optional<double> xmax_mm;  // linear excursion, one way
  std::optional<double> pe_w;     // thermal power rating
  // The voice coil's model and its values beside re_ohm and le_mh (0 where
  // the model has none), and the creep's lambda (0: none).
  VoiceCoil::Model voice_coil = VoiceCoil::Model::kSimple;
  double leb_mh = 0, ke_sh = 0, rss_ohm = 0;  // semi
  double l2_mh = 0, r2_ohm = 0;               // l2r2
  double creep = 0;
};

// The voice coil of `d`.
VoiceCoil voice_coil_of(const Driver& d);

// Gives `d` the voice coil `vc`, its Re included.
void set_voice_coil(Driver& d, const VoiceCoil& vc);

// What the user gave, in the units of Driver; each given value finite and
// greater than zero (the callers check).
struct DriverParameters {
  std::optional<double> fs_hz;
  std::optional<double> qes;
  std::optional<double> qms;
  std::optional<double> qts;
  std::optional<double> vas_l;
  std::optional<double> re_ohm;
  std::optional<double> le_mh;  // the series Le (simple, l2r2)
  std::optional<double> sd_cm2;
  std::optional<double> bl_tm;
  std::optional<double> mms_g;
  std::optional<double> cms_mm_per_n;
  std::optional<double> rms_kg_s;
  std::optional<double> xmax_mm;
  std::optional<double> pe_w;
  // The semi model: all four; the l2r2 model: both (with le_mh).
  std::optional<double> leb_mh, semi_le_mh, ke_sh, rss_ohm;
  std::optional<double> l2_mh, r2_ohm;
  std::optional<double> creep;  // lambda, below 1
};

// The voice-coil model that the values given make: semi with all of leb,
// le (semi_le_mh), ke and rss, l2r2 with l2 and r2, else simple. `error`
// is set (one line, the keys spelt `prefix` + key: "--leb" or "leb") for a
// partial set, naming what is missing, and for values of both sets.
struct VoiceCoilChoice {
  VoiceCoil::Model model = VoiceCoil::Model::kSimple;
  std::string error;
};
VoiceCoilChoice choose_voice_coil(const DriverParameters& given,
                                  const std::string& prefix);

// A given value more than 2 % from the one derived from the set used.
struct ParameterMismatch {
  std::string key;  // as the option spells it without dashes: "bl", "qts"
  double given;
  double derived;
};

struct DriverCompletion {
  // Complete: `driver` is set. Incomplete: neither set is all given, which
  // a caller that needs only Vas, Qts and Fs may accept. Invalid: the values
  // given contradict each other or make a value out of range.
  enum Status { kComplete, kIncomplete, kInvalid } status = kInvalid;
  std::optional<Driver> driver;               // set when complete
  std::vector<ParameterMismatch> mismatches;  // warnings, not errors
  std::string
      error;  // one line, naming the keys concerned; empty when complete
};

// Completes a driver from the small-signal set (fs, two of qes/qms/qts, vas,
// re, sd) or, when that is not all given, from the mechanical set (re, bl,
// mms, cms, rms, sd). Every given value that the set used does not fix is
// compared with the derived one. Qts is always Qes Qms / (Qes + Qms) of the
// driver's own Qes and Qms. Errors: a given qts not below a given qes or
// qms; neither set complete (the message lists what each set lacks); a
// derived value that is not finite or not above zero; the voice coil's
// values not one model (choose_voice_coil); a creep not below 1.
DriverCompletion complete_driver(const DriverParameters& given, const Air& air);

// What box sizing needs; nullopt where it is not known.
struct ShapeParameters {
  std::optional<double> vas_l;
  std::optional<double> qts;
  std::optional<double> fs_hz;
};

// From the completed driver when `given` completes; else Vas and Fs as given
// and Qts as given or, failing that, from a given Qes and Qms.
ShapeParameters shape_parameters(const DriverParameters& given, const Air& air);

struct DriverFigures {
  double ebp_hz;                 // efficiency bandwidth product, Fs / Qes
  std::optional<double> vd_cm3;  // displacement volume Sd Xmax, with Xmax
  double eta0_percent;           // reference efficiency
  double spl_1w_db;              // 1 W into half space, at 1 m
  double spl_2v83_db;            // 2.83 V, at 1 m
};

// The figures of `d` in `air`, by the equations above.
DriverFigures driver_figures(const Driver& d, const Air& air);

// The voice coil's impedance in free air at `f_hz` (> 0), ohms: Ze of its
// model plus Bl^2 / Zm, with the creep.
std::complex<double> free_air_impedance(const Driver& d, double f_hz);

// `keys` separated by ", ", as the messages that name missing keys list
// them.
std::string joined_keys(const std::vector<std::string>& keys);

#endif
