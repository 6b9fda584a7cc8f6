// Closed and vented boxes by their textbook relations and common empirical
// fits, from a driver's Vas (litres), Qts and Fs (hertz).
//   closed box (Small 1972): the -3 dB point of the second-order high-pass
//     with resonance fc and total Q Qtc;
//   vented box (Keele's fits to Thiele's alignments, 1974):
//     Fb = 0.42 Fs Qts^-0.9, f3 = 0.26 Fs Qts^-1.4;
//   port length for N tubes of inner diameter D (cm) in Vb (litres) tuned to
//     Fb (Helmholtz, one flanged end): L = 23562.5 D^2 N / (Fb^2 Vb) - 0.732 D.
#ifndef RODELAK_ACOUSTICS_BOXES_H
#define RODELAK_ACOUSTICS_BOXES_H

// The -3 dB point of a second-order high-pass with resonance `fc_hz` and
// quality `qtc`.
double closed_box_f3(double fc_hz, double qtc);

// Keele's tuning for a vented box, in hertz.
double keele_tuning_hz(double fs_hz, double qts);

// Keele's -3 dB point of a vented box, in hertz.
double keele_f3_hz(double fs_hz, double qts);

// The total area in cm^2 of `ports` tubes of inner diameter `d_cm`.
double port_area_cm2(double d_cm, int ports);

// The length in cm of each of `ports` tubes of inner diameter `d_cm` that
// tune `vb_l` to `fb_hz`. A length that is not positive means the port is
// too narrow for the box and tuning: the end correction alone tunes it lower
// than asked.
double port_length_cm(double d_cm, int ports, double fb_hz, double vb_l);

struct Dimensions {
  double height_cm, width_cm, depth_cm;
};

// The inner dimensions of a box of `liters` in the proportion
// depth : width : height = 0.6 : 1 : 1.62.
Dimensions dimensions_for(double liters);

#endif
