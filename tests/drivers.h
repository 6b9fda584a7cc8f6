// The drivers the tests share, as a user gives them.
#ifndef RODELAK_TESTS_DRIVERS_H
#define RODELAK_TESTS_DRIVERS_H

#include "acoustics/driver.h"

// The user guide's 8-inch woofer by its small-signal set.
inline DriverParameters woofer_parameters() {
  DriverParameters p;
  p.fs_hz = 28;
  p.qes = 0.38;
  p.qms = 3.1;
  p.vas_l = 62;
  p.re_ohm = 5.8;
  p.le_mh = 0.9;
  p.sd_cm2 = 220;
  p.xmax_mm = 7;
  p.pe_w = 100;
  return p;
}

// A driver by its mechanical set alone.
inline DriverParameters mechanical_parameters() {
  DriverParameters p;
  p.re_ohm = 6.2;
  p.bl_tm = 8.5;
  p.mms_g = 45;
  p.cms_mm_per_n = 0.75;
  p.rms_kg_s = 1.6;
  p.sd_cm2 = 200;
  return p;
}

#endif
