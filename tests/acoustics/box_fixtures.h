// The drivers and boxes of the box model's tests.
#ifndef RODELAK_TESTS_ACOUSTICS_BOX_FIXTURES_H
#define RODELAK_TESTS_ACOUSTICS_BOX_FIXTURES_H

#include <cmath>
#include <limits>
#include <optional>

#include "acoustics/box_model.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const Air kAir{1.204, 343.2};

// A 10-inch woofer from its small-signal values, its mechanical values
// derived the standard way: Cms = Vas / (rho c^2 Sd^2), Mms = 1/(ws^2 Cms),
// Rms = ws Mms / Qms, Bl = sqrt(ws Mms Re / Qes).
Driver woofer(double le_mh = 0.9, double qes = 0.38) {
  Driver d;
  d.fs_hz = 28;
  d.qes = qes;
  d.qms = 3.1;
  d.qts = d.qes * d.qms / (d.qes + d.qms);
  d.vas_l = 62;
  d.re_ohm = 5.8;
  d.le_mh = le_mh;
  d.sd_cm2 = 220;
  d.xmax_mm = 7;
  d.pe_w = 100;
  const double ws = 2 * kPi * d.fs_hz, sd = d.sd_cm2 * 1e-4;
  const double cms =
      d.vas_l * 1e-3 / (kAir.rho_kg_m3 * kAir.c_m_s * kAir.c_m_s * sd * sd);
  const double mms = 1 / (ws * ws * cms);
  d.cms_mm_per_n = cms * 1e3;
  d.mms_g = mms * 1e3;
  d.rms_kg_s = ws * mms / d.qms;
  d.bl_tm = std::sqrt(ws * mms * d.re_ohm / d.qes);
  return d;
}

Box closed(double vb_l) { return {Box::kClosed, vb_l, 0, 7, std::nullopt}; }
Box vented(double vb_l, double fb_hz, double ql,
           std::optional<double> port_area_cm2 = std::nullopt) {
  return {Box::kVented, vb_l, fb_hz, ql, port_area_cm2};
}

}  // namespace

#endif
