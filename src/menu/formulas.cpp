#include "menu/formulas.h"

#include <cmath>

#include "menu/precision.h"

FirstOrderParts first_order_parts(float f, float zt, float zw) {
  FirstOrderParts r;
  r.c1 = static_cast<float>(LD(0.159) / (LD(zt) * f) * LD(1000000.0));
  r.l1 = static_cast<float>(LD(zw) / (LD(f) * LD(6.28)) * LD(1000.0));
  return r;
}

SecondOrderParts second_order_parts(float f, float zt, float zw) {
  SecondOrderParts r;
  r.cw = static_cast<float>(LD(0.0912) / (LD(zw) * f) * LD(1000000.0));
  r.lw = static_cast<float>(LD(zw) * LD(0.2756) / f * LD(1000.0));
  r.lt = static_cast<float>(LD(zt) * LD(0.2756) / f * LD(1000.0));
  r.ct = static_cast<float>(LD(0.0912) / (LD(zt) * f) * LD(1000000.0));
  return r;
}

ClosedBoxSize closed_box_for_qtc(float vas, float qts, float fs, float qtc) {
  ClosedBoxSize r;
  LD ratio = LD(qtc) / qts;
  r.a = static_cast<float>(ratio * ratio - 1);
  r.vab = static_cast<float>(LD(vas) / r.a);
  r.vb = static_cast<float>(LD(r.vab) / LD(1.2));
  r.fc = static_cast<float>(LD(qtc) / qts * fs);
  return r;
}

BassReflexDesign bass_reflex_design(float vas, float qts, float fs, float d,
                                    float n, float fb) {
  const float pi = 3.1415927f;
  BassReflexDesign r;
  r.vb = static_cast<float>(LD(std::pow(double(qts), 2.87)) * LD(15.0) * vas);
  r.fb0 = static_cast<float>(LD(std::pow(double(qts), -1.4)) * LD(0.42) * fs);
  // The numerator is held across the second call of pow, as a double.
  double numerator =
      static_cast<double>(LD(std::pow(double(d), 2.0)) * 56250.0);
  r.lp = static_cast<float>(
      LD(numerator) / (LD(std::pow(double(fb), 2.0)) * LD(double(pi)) * r.vb));
  r.lpn = static_cast<float>(LD(r.lp) * n);
  return r;
}

float volume_litres(float height, float width, float depth) {
  return static_cast<float>(LD(height) * width * depth / 1000);
}
