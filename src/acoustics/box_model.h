// A driver in a closed or vented box as a lumped electro-mechanical-acoustic
// circuit, driven by a voltage source.
//
// Electrical: Re in series with s Le, the drive e (RMS volts).
// Mechanical: Zm = Rms + s Mms + 1/(s Cms), and the box on the cone:
//   Zmt = Zm + Sd^2 / Y, Y the box's acoustic admittance,
//   closed  Y = s Cab,
//   vented  Y = s Cab + 1/Ral + 1/(s Map),
//   Cab = Vb / (rho c^2), Map = 1 / (wb^2 Cab), Ral = QL / (wb Cab);
//   no port losses.
// Cone velocity v = Bl e / ((Re + s Le) Zmt + Bl^2),
// input impedance Z = Re + s Le + Bl^2 / Zmt,
// box pressure pB = -Sd v / Y, port flow Up = pB / (s Map),
// radiated volume velocity U0 = -s Cab pB (cone, port and leak together),
// pressure at r = 1 m in half space p = s rho U0 / (2 pi r),
// SPL = 20 log10(|p| / 20 uPa).
// Excursion (peak, one way) sqrt(2) |v| / w; port air speed (peak)
// sqrt(2) |Up| / port area; group delay -d(arg p)/dw.
// With Le = 0 the pass band tends to |p| = rho Sd Bl e / (2 pi r Re Mms).
//
// SI inside; the inputs in datasheet units (see driver.h), results in dB,
// ohm, mm, m/s and ms.
//
// References: R. H. Small, "Closed-box loudspeaker systems", JAES 1972/73;
// R. H. Small, "Vented-box loudspeaker systems", JAES 1973; A. N. Thiele,
// "Loudspeakers in vented boxes", 1971.
#ifndef RODELAK_ACOUSTICS_BOX_MODEL_H
#define RODELAK_ACOUSTICS_BOX_MODEL_H

#include <complex>
#include <optional>

#include "acoustics/driver.h"

struct Box {
  enum Kind { kClosed, kVented } kind;
  double vb_l;       // net internal volume, litres
  double fb_hz = 0;  // tuning (vented)
  double ql = 7;     // leakage Q at the tuning (vented); infinite: no leak
  std::optional<double> port_area_cm2;  // total port area (vented)
};

// One frequency at the drive voltage.
struct BoxPoint {
  std::complex<double> pressure_pa;         // RMS, 1 m, half space
  double spl_db;                            // of pressure_pa
  std::complex<double> impedance_ohm;       // at the driver's terminals
  double excursion_mm;                      // peak, one way
  std::optional<double> port_velocity_m_s;  // peak; vented with a port area
  double group_delay_ms;                    // of pressure_pa
};

// The driver (its mechanical values; its Le, 0 when not given) in `box`,
// driven by `volts` RMS at `f_hz` > 0. The box volume and, vented, the
// tuning must be positive.
BoxPoint simulate_box(const Driver& driver, const Box& box, const Air& air,
                      double volts, double f_hz);

// The SPL at `f_hz` at the highest voltage that keeps the excursion within
// Xmax and V^2/Re within Pe, whichever of the two the driver gives; nullopt
// when it gives neither. Infinite where the cone stands still (at the tuning
// of a lossless vented box) and only Xmax limits.
std::optional<double> max_spl_db(const Driver& driver, const Box& box,
                                 const Air& air, double f_hz);

// Figures of the response over [fmin_hz, fmax_hz] (0 < fmin < fmax) at the
// drive voltage.
struct PassBand {
  // The high-frequency asymptote of the response without Le.
  double sensitivity_db;
  // Where the response without Le, followed down from fmax, first falls
  // 3 dB (half the power) below the asymptote; nullopt when it does not within
  // the range, including when it is already 3 dB down at fmax.
  std::optional<double> response_f3_hz;
  // The largest rise of the response without Le above the asymptote; 0 when
  // it stays below.
  double peak_db;
  // The largest port air speed (peak), with Le; vented with a port area.
  std::optional<double> port_velocity_max_m_s;
};
PassBand pass_band(const Driver& driver, const Box& box, const Air& air,
                   double volts, double fmin_hz, double fmax_hz);

#endif
