// A driver's parameters from its measured free-air impedance.
//
// The model is the driver's own (driver.h, voice_coil.h):
//   Z = Ze(jw) + Bl^2 / Zm,  Zm = Rms + jw Mms + 1 / (jw Cms(jw)).
// Divided through by Mms, the motional part depends on Re, Fs, Qms, Qes
// and the creep alone (Bl^2 / Mms = ws Re / Qes, Rms / Mms = ws / Qms,
// 1 / (Mms Cms) = ws^2), so the curve fixes those and the coil's
// parameters, and one more fact fixes the mass.
//
// The fit is least squares on the complex impedance: at every row i of the
// band, the real and imaginary parts of
//   (Zmodel(fi) - Zi) / |Zi|,
// by Levenberg-Marquardt (MINPACK's, in Eigen; its Jacobian by central
// differences), run twice, over the logarithms of the free parameters,
// each mapped into wide bounds as the crossover fit maps
// its parts (FitMapping); the creep's lambda likewise within 1e-4 to 0.9,
// and 0 when it runs into 1e-4. A parameter that runs into its bound
// otherwise, or a solver stopped by its count of evaluations, is no fit:
// the model does not describe the curve.
// Its error is e_i = |Zmodel(fi) - Zi| / |Zi|: the rms over the rows and
// the largest, with its frequency, both in %.
//
// The start, from the curve (the classic impedance method; Small, "Direct-
// radiator loudspeaker system analysis", JAES 20, 1972; Thiele, "Loudspeakers
// in vented boxes", 1971): the peak is the largest |Z| below 1 kHz (where
// |Z| still rises there, followed up to its top), Zmax;
// Re0 the lowest |Z| above it; r0 = Zmax / Re0; f1 < f2 where |Z| falls to
// Re0 sqrt(r0) either side (log interpolation between rows); Fs where the
// phase falls through zero beside the peak (else sqrt(f1 f2));
//   Qms = Fs sqrt(r0) / (f2 - f1),  Qes = Qms / (r0 - 1).
// The coil's start: Le0 = Im Z / w at the highest row, then the simple
// model fitted, its Le as Le1, and from two starts the better fit: semi
// Leb = Le1 / 3, Le = 2 Le1, Ke = Le1 sqrt(wmax) / 2, Rss = 3 Re, and Le1 /
// 10, 5 Le1, Le1 sqrt(wmax), Re; l2r2 Le = Le1 / 2, L2 = Le1, R2 = Re, and
// Le1 / 5, 3 Le1, 3 Re.
//
// The mechanical side from one more fact (Small 1972; the test box's
// formula holds the box's air as a pure stiffness, its mass load left out):
//   added mass M:   Mms = M / ((Fs / Fs')^2 - 1), Fs' with the mass on;
//   test box Vb:    Vas = Vb (Fc Qec / (Fs Qes) - 1), Fc and Qec in the box
// (Fs', Fc and Qec from the loaded curve fitted with the coil and Re of the
// free-air fit, only Fs, Qms and Qes free). All in SI inside.
#ifndef RODELAK_ACOUSTICS_DRIVER_FIT_H
#define RODELAK_ACOUSTICS_DRIVER_FIT_H

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/driver.h"
#include "acoustics/voice_coil.h"

// A measured impedance: rising positive frequencies, complex ohm.
struct ImpedanceCurve {
  std::vector<double> f_hz;
  std::vector<std::complex<double>> z;
};

// What the curve fixes: the coil (its model, Re and the model's values),
// the resonance and its Qs, and the creep (0 for none).
struct FreeAirFit {
  VoiceCoil coil;
  double fs_hz = 0, qms = 0, qes = 0;
  double creep = 0;
};

// A driver with `fit`'s impedance: Mms given (any positive mass gives the
// same impedance), Cms, Bl and Rms from it as the header says, Sd and Vas
// left 0 unless `sd_cm2` is given (then Vas too, in `air`).
Driver fitted_driver(const FreeAirFit& fit, double mms_g, double sd_cm2 = 0,
                     const Air& air = Air{});

// The model's impedance at `f_hz`, through free_air_impedance.
std::complex<double> fitted_impedance(const FreeAirFit& fit, double f_hz);

struct FitStart {
  double re_ohm, fs_hz, qms, qes;
};

// The start from the curve; without it, `missing` says what the curve
// lacks ("no impedance peak below 1 kHz", "the impedance peak is at the
// first row", ...), without the file's name. `re_ohm` given replaces Re0.
struct StartReading {
  std::optional<FitStart> start;
  std::string missing;
};
StartReading start_from_curve(const ImpedanceCurve& c,
                              std::optional<double> re_ohm = std::nullopt);

struct FitError {
  double rms_percent = 0, max_percent = 0, max_hz = 0;
};
FitError fit_error(const ImpedanceCurve& c, const FreeAirFit& fit);

struct ImpedanceFit {
  FreeAirFit fit;  // set when `problem` is empty
  FitError error;
  // Why the fit is not one: the solver stopped before it converged, or a
  // parameter ran into its bound (named as its option, without dashes).
  std::string problem;
};

// The free-air fit of `c` (at least as many rows as parameters) with the
// coil model `model`, lambda too with `creep`, Re held at `re_ohm` when
// given.
ImpedanceFit fit_free_air(const ImpedanceCurve& c, VoiceCoil::Model model,
                          bool creep, const FitStart& start,
                          std::optional<double> re_ohm = std::nullopt);

// The loaded curve `c` fitted with the coil, Re and creep of `free`, only
// Fs, Qms and Qes free, from `start`.
ImpedanceFit fit_loaded(const ImpedanceCurve& c, const FreeAirFit& free,
                        const FitStart& start);

// Mms in g from an added mass `m_g` and the resonances without and with it;
// nullopt unless the mass lowered the resonance.
std::optional<double> mms_from_added_mass(double m_g, double fs_hz,
                                          double fs_loaded_hz);

// Vas in litres from a closed test box of `vb_l` and the free-air and boxed
// resonances and Qes; nullopt unless the box raised Fc Qec above Fs Qes.
std::optional<double> vas_from_test_box(double vb_l, double fs_hz, double qes,
                                        double fc_hz, double qec);

#endif
