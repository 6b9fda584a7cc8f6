#include "acoustics/boxes.h"

#include <cmath>

#include "acoustics/acoustics.h"

double closed_box_f3(double fc_hz, double qtc) {
  // |H|^2 = u^2 / ((1 - u)^2 + u / Q^2) with u = (f / fc)^2 is 1/2 where
  // u^2 + (2 - 1/Q^2) u - 1 = 0.
  double b = 2 - 1 / (qtc * qtc);
  double u = (-b + std::sqrt(b * b + 4)) / 2;
  return fc_hz * std::sqrt(u);
}

double keele_tuning_hz(double fs_hz, double qts) {
  return 0.42 * fs_hz * std::pow(qts, -0.9);
}

double keele_f3_hz(double fs_hz, double qts) {
  return 0.26 * fs_hz * std::pow(qts, -1.4);
}

double port_area_cm2(double d_cm, int ports) {
  return ports * kPi * d_cm * d_cm / 4;
}

double port_length_cm(double d_cm, int ports, double fb_hz, double vb_l) {
  return 23562.5 * d_cm * d_cm * ports / (fb_hz * fb_hz * vb_l) - 0.732 * d_cm;
}

Dimensions dimensions_for(double liters) {
  double w = std::cbrt(liters * 1000 / (0.6 * 1.62));
  return {1.62 * w, w, 0.6 * w};
}
