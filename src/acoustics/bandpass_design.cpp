#include "acoustics/bandpass_design.h"

#include <cmath>

namespace {

BandpassDesign finish(double fs_hz, double qts, double vas_l, double s,
                      double qbc, double x) {
  BandpassDesign d;
  d.s = s;
  d.ripple_db = bandpass_ripple_db(s);
  d.b = bandpass_b(s);
  d.qbc = qbc;
  d.gain_db = 40 * std::log10(2 * s * qbc);
  d.f3_low_hz = x * fs_hz / qts;
  d.f3_high_hz = d.f3_low_hz + d.b * fs_hz / qts;
  d.fb_hz = qbc * fs_hz / qts;
  d.vf_l = std::pow(2 * s * qts, 2) * vas_l;
  d.vr_l = vas_l / (std::pow(qbc / qts, 2) - 1);
  return d;
}

// x = Fl Qts / Fs for a Qbc: the positive root of x (x + b) = Qbc^2.
double x_of(double b, double qbc) {
  return (-b + std::sqrt(b * b + 4 * qbc * qbc)) / 2;
}

}  // namespace

double bandpass_s(double ripple_db) {
  return std::sqrt((1 - std::sqrt(1 - std::pow(10, -ripple_db / 10))) / 2);
}

double bandpass_ripple_db(double s) {
  const double a = 1 - 2 * s * s;
  return 0 - 10 * std::log10(1 - a * a);  // +0, not -0, for no ripple
}

double bandpass_b(double s) {
  const double a = 2 - 4 * s * s;
  const double t2 = (a + std::sqrt(a * a + 4 * (std::pow(10, 0.3) - 1))) / 2;
  return std::sqrt(t2) / (2 * s);
}

BandpassDesign bandpass_for_gain(double fs_hz, double qts, double vas_l,
                                 double s, double gain_db) {
  const double qbc = std::pow(10, gain_db / 40) / (2 * s);
  return finish(fs_hz, qts, vas_l, s, qbc, x_of(bandpass_b(s), qbc));
}

BandpassDesign bandpass_for_f3_low(double fs_hz, double qts, double vas_l,
                                   double s, double f3_low_hz) {
  const double x = f3_low_hz * qts / fs_hz;
  return finish(fs_hz, qts, vas_l, s, std::sqrt(x * (x + bandpass_b(s))), x);
}

double bandpass_lowest_gain_db(double qts, double s) {
  return 40 * std::log10(2 * s * qts);
}

double bandpass_lowest_f3_low_hz(double fs_hz, double qts, double s) {
  return x_of(bandpass_b(s), qts) * fs_hz / qts;
}

double bandpass_gain_for_tuning_db(double fs_hz, double qts, double s,
                                   double fb_hz) {
  return 40 * std::log10(2 * s * fb_hz * qts / fs_hz);
}

double bandpass_f3_low_for_tuning_hz(double fs_hz, double qts, double s,
                                     double fb_hz) {
  return x_of(bandpass_b(s), fb_hz * qts / fs_hz) * fs_hz / qts;
}
