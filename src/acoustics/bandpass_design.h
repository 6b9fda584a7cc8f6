// The classic design procedure for the fourth-order band-pass box (a closed
// rear chamber Vr behind the drivers, a front chamber Vf vented to Fb), as
// hobby references reprint it with its table of S for 0, 0.35 and 1.25 dB
// of pass-band ripple:
//   S = sqrt((1 - sqrt(1 - 10^(-r/10))) / 2)   (1/sqrt 2 for r = 0)
//   r = -10 log10(1 - (1 - 2 S^2)^2)
//   t^2 = ((2 - 4 S^2) + sqrt((2 - 4 S^2)^2 + 4 (10^0.3 - 1))) / 2,
//   b = t / (2 S)
// from the pass-band gain Pa (dB over the drivers' mass-controlled level):
//   Qbc = 10^(Pa/40) / (2 S),  Fl = ((-b + sqrt(b^2 + 4 Qbc^2)) / 2) Fs/Qts
// or from the lower -3 dB point Fl: x = Fl Qts / Fs, Qbc = sqrt(x (x + b)),
//   Pa = 40 log10(2 S Qbc);
// then Fh = Fl + b Fs/Qts, Fb = Qbc Fs/Qts (Fl Fh = Fb^2),
//   Vf = (2 S Qts)^2 Vas, Vr = Vas / ((Qbc/Qts)^2 - 1).
// The -3 dB points are 10^-0.3 of the power at Fb. Vas in litres, Fs and the
// frequencies in Hz; Vas is the drivers' equivalent (N Vas, N Vas/2
// isobaric).
#ifndef RODELAK_ACOUSTICS_BANDPASS_DESIGN_H
#define RODELAK_ACOUSTICS_BANDPASS_DESIGN_H

// S for a ripple of `ripple_db` (0 to 3).
double bandpass_s(double ripple_db);

// The ripple of S, in dB.
double bandpass_ripple_db(double s);

// b of S: the bandwidth Fh - Fl in units of Fs/Qts.
double bandpass_b(double s);

struct BandpassDesign {
  double s, ripple_db, b;
  double qbc;      // Qts sqrt(1 + Vas/Vr)
  double gain_db;  // Pa
  double f3_low_hz, f3_high_hz, fb_hz;
  double vf_l, vr_l;
};

// The box for a gain of `gain_db`, or for a lower -3 dB point `f3_low_hz`.
// Only a Qbc above Qts has a rear chamber: below it Vr is not positive.
BandpassDesign bandpass_for_gain(double fs_hz, double qts, double vas_l,
                                 double s, double gain_db);
BandpassDesign bandpass_for_f3_low(double fs_hz, double qts, double vas_l,
                                   double s, double f3_low_hz);

// The gain, and the lower -3 dB point, at which Qbc is Qts: each design must
// be above it.
double bandpass_lowest_gain_db(double qts, double s);
double bandpass_lowest_f3_low_hz(double fs_hz, double qts, double s);

// The gain, and the lower -3 dB point, whose design is tuned to `fb_hz`
// (Qbc = Fb Qts / Fs): a design's tuning rises with either.
double bandpass_gain_for_tuning_db(double fs_hz, double qts, double s,
                                   double fb_hz);
double bandpass_f3_low_for_tuning_hz(double fs_hz, double qts, double s,
                                     double fb_hz);

#endif
