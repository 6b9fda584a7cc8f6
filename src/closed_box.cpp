#include "closed_box.h"

#include <cmath>

#include "dialogue.h"
#include "precision.h"

ClosedBoxSize closed_box_for_qtc(float vas, float qts, float fs, float qtc) {
  ClosedBoxSize r;
  LD ratio = LD(qtc) / qts;
  r.a = static_cast<float>(ratio * ratio - 1);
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

void closed_box_dialogue() {
  std::ostream& k = channel();
  k << "SLUTEN KONSTRUKTION!" << std::endl << std::endl;
  k << kTitleRule << std::endl << std::endl;
  k << "Tips: Till slutna konstruktioner lampar sig element med" << std::endl;
  k << "ett Q varde 0,45-0,99." << std::endl << std::endl;

  float vas = read_and_log("Vas?:", "Vas=", {},
                          "SLUTEN KONSTRUKTION - med inmatade varden:");
  float qts = read_and_log("Qts?:", "Qts=");
  float fs = read_and_log("Free air resonance(Fs)?:", "Fs=");
  ClosedBoxSize r = closed_box_for_qtc(vas, qts, fs);

  auto write_all = [&] {
    channel() << std::endl;
    channel().precision(3);
    channel() << "Optimal Volym (L):" << r.vb << std::endl << std::endl;
    channel() << "Avstammning(Hz):" << r.fc << std::endl << std::endl;
  };
  to_log();
  write_all();
  to_console();
  write_all();
  channel() << kEndRule << std::endl;
}
