#include "bass_reflex.h"

#include <cmath>

#include "dialogue.h"
#include "precision.h"

BassReflexDesign bass_reflex_design(float vas, float qts, float fs, float d, float n,
                    float fb) {
  const float pi = 3.1415927f;
  BassReflexDesign r;
  r.vb = static_cast<float>(LD(std::pow(double(qts), 2.87)) * LD(15.0) * vas);
  r.fb0 = static_cast<float>(LD(std::pow(double(qts), -1.4)) * LD(0.42) * fs);
  // The numerator is held across the second call of pow, as a double.
  double numerator = static_cast<double>(LD(std::pow(double(d), 2.0)) * 56250.0);
  r.lp = static_cast<float>(
      LD(numerator) / (LD(std::pow(double(fb), 2.0)) * LD(double(pi)) * r.vb));
  r.lpn = static_cast<float>(LD(r.lp) * n);
  return r;
}

VentedBox vented_box(float vas, float qts, float fs,
                     std::optional<double> fb_hz) {
  BassReflexDesign menu = bass_reflex_design(vas, qts, fs, 0, 1, 1);
  VentedBox b;
  b.vb_l = menu.vb;
  b.menu_tuning_hz = menu.fb0;
  b.f3_hz = 0.26 * fs * std::pow(double(qts), -1.4);
  b.fb_hz = fb_hz ? *fb_hz : 0.42 * fs * std::pow(double(qts), -0.9);
  b.alpha = vas / double(b.vb_l);
  b.h = b.fb_hz / fs;
  return b;
}

VentedPort vented_port(float vas, float qts, float fs, const VentedBox& box,
                       float d_cm, int ports) {
  const double pi = 3.14159265358979323846;
  const double d = d_cm, fb = box.fb_hz;
  BassReflexDesign menu = bass_reflex_design(vas, qts, fs, d_cm, float(ports), float(fb));
  VentedPort p;
  p.area_cm2 = ports * pi * d * d / 4;
  p.length_cm = 23562.5 * d * d * ports / (fb * fb * box.vb_l) - 0.732 * d;
  p.menu_length_cm = menu.lp;
  p.menu_each_cm = menu.lpn;
  return p;
}

void bass_reflex_dialogue() {
  std::ostream& k = channel();
  k << "BASREFLEX!" << std::endl << std::endl;
  k << kTitleRule << std::endl << std::endl;

  float vas =
      read_and_log("Vas?:", "Vas=", {}, "BASREFLEX - med inmatade varden:");
  float qts = read_and_log("Qts?:", "Qts=");
  float fs = read_and_log("Free air resonance(Fs)?:", "Fs=");
  float d =
      read_and_log("Innerdiameter pa roret(cm)?:", "Ror=", "cm i diameter!");
  float n = read_and_log("Antal ror?:", "Antal ror i bygget=");
  float fb = read_and_log("Avstammning(Hz)?:", "Avstammning=", "Hz");
  BassReflexDesign r = bass_reflex_design(vas, qts, fs, d, n, fb);

  k << std::endl;
  // The console sets precision 2 for its last line only, and it stays.
  auto write_all = [&](int last_precision) {
    std::ostream& k = channel();
    k.precision(3);
    k << "Optimal Volym (L):" << r.vb << std::endl << std::endl;
    k << "Avstammning innan montering av ror(Hz):" << r.fb0 << std::endl
      << std::endl;
    k << "Portens langd med onskad avstammning " << fb << "Hz i cm:" << r.lp
      << std::endl
      << std::endl;
    k.precision(last_precision);
    k << n << " ror med langden per styck(cm):" << r.lpn << std::endl;
  };
  to_log();
  write_all(3);
  to_console();
  write_all(2);
  channel() << kEndRule << std::endl;
}
