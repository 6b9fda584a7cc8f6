#include "closed_box.h"

#include <cmath>

#include "dialogue.h"
#include "precision.h"

SlutenLada sluten_lada(float vas, float qts, float fs, float qtc) {
  SlutenLada r;
  LD kvot = LD(qtc) / qts;
  r.a = static_cast<float>(kvot * kvot - 1);
  r.vab = static_cast<float>(LD(vas) / r.a);
  r.vb = static_cast<float>(LD(r.vab) / LD(1.2));
  r.fc = static_cast<float>(LD(qtc) / qts * fs);
  return r;
}

double closed_box_f3(double fc_hz, double qtc) {
  // |H|^2 = u^2 / ((1 - u)^2 + u / Q^2) with u = (f / fc)^2 is 1/2 where
  // u^2 + (2 - 1/Q^2) u - 1 = 0.
  double b = 2 - 1 / (qtc * qtc);
  double u = (-b + std::sqrt(b * b + 4)) / 2;
  return fc_hz * std::sqrt(u);
}

void sluten_konstruktion() {
  std::ostream& k = kanal();
  k << "SLUTEN KONSTRUKTION!" << std::endl << std::endl;
  k << kUnderstrykning << std::endl << std::endl;
  k << "Tips: Till slutna konstruktioner lampar sig element med" << std::endl;
  k << "ett Q varde 0,45-0,99." << std::endl << std::endl;

  float vas = inmat_logga("Vas?:", "Vas=", {},
                          "SLUTEN KONSTRUKTION - med inmatade varden:");
  float qts = inmat_logga("Qts?:", "Qts=");
  float fs = inmat_logga("Free air resonance(Fs)?:", "Fs=");
  SlutenLada r = sluten_lada(vas, qts, fs);

  auto skriv = [&] {
    kanal() << std::endl;
    kanal().precision(3);
    kanal() << "Optimal Volym (L):" << r.vb << std::endl << std::endl;
    kanal() << "Avstammning(Hz):" << r.fc << std::endl << std::endl;
  };
  till_logg();
  skriv();
  till_konsol();
  skriv();
  kanal() << kSlutstreck << std::endl;
}
