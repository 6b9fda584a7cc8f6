// Drivers in a closed, vented, passive-radiator or fourth-order band-pass
// box as a lumped electro-mechanical-acoustic circuit, driven by a voltage
// source through an optional filter.
//
// N units share the box; a unit is one driver or an isobaric pair (k = 2:
// two drivers moving as one cone of area Sd, the air between them rigid).
// M = k N voice coils, all in parallel (each coil at e = E) or all in series
// (each at e = E / M).
// Electrical: Ze per coil, the blocked impedance of the driver's voice-coil
// model (voice_coil.h; Re + s Le for the simple one). Mechanical, per unit:
//   Zu = k (Rms + s Mms + 1/(s Cms(s))), force k Bl i, Cms(s) with the
//   driver's creep (voice_coil.h; the constant Cms without it).
// The N cones' flow U = N Sd v works into the acoustic impedance Za:
//   closed    Za = 1/Y, Y = s Cab; an infinite Vb is the infinite baffle,
//             the rear into an infinite volume: Za = 0, U0 = U,
//   vented    Y = s Cab + 1/Ral + 1/(s Map),
//   radiator  Y = s Cab + 1/Ral + Nr / Zp, Zp = (Rmp + s Mmp + 1/(s Cmp))/Sp^2,
//   band-pass Za = 1/Yf + 1/Yr, Yf = s Caf + 1/Ralf + 1/(s Map),
//             Yr = s Car + 1/Ralr;
//   Cab = Vb / (rho c^2), Map = 1 / (wb^2 Cab), Ral = QL / (wb Cab), wb the
//   tuning (the radiator box's from its radiators); no port losses.
// Cone velocity v = k Bl e / (Ze (Zu + N Sd^2 Za) + k Bl^2), coil current
// i = (e - Bl v) / Ze, the amplifier's M i (parallel) or i (series).
// One box: pB = -U / Y, port flow Up = pB / (s Map), each radiator's flow
// Ur = pB / Zp, radiated U0 = U + Up + Nr Ur + pB / Ral = -s Cab pB.
// Band-pass: pF = U / Yf, Up = pF / (s Map), U0 = Up (the leaks are losses).
// Everything is multiplied through by the admittances (by Yf Yr for the
// band-pass), so a lossless chamber at its tuning, where the cones stand
// still, needs no special case.
// Pressure at r = 1 m in half space p = s rho U0 / (2 pi r) H(s), H the
// filter; SPL = 20 log10(|p| / 20 uPa). Excursion (peak, one way)
// sqrt(2) |v| / w, radiator excursion sqrt(2) |Ur| / (w Sp), port air speed
// (peak) sqrt(2) |Up| / port area, all times H; group delay -d(arg p)/dw.
// The impedance has no H. With Ze = Re the pass band of a box with one
// chamber tends to |p| = rho N Sd Bl e / (2 pi r Re Mms).
//
// Filters in front of the amplifier: the second-order high-pass
// H = s^2 / (s^2 + s wh/Q + wh^2) and the Linkwitz transform
// H = (s^2 + s w0/Q0 + w0^2) / (s^2 + s wp/Qp + wp^2), in cascade when both.
//
// SI inside; the inputs in datasheet units (see driver.h), results in dB,
// ohm, mm, m/s and ms.
//
// References: R. H. Small, "Closed-box loudspeaker systems", JAES 1972/73;
// R. H. Small, "Vented-box loudspeaker systems", JAES 1973; R. H. Small,
// "Passive-radiator loudspeaker systems", JAES 1974; A. N. Thiele,
// "Loudspeakers in vented boxes", 1971; S. Linkwitz, "Loudspeaker system
// design", Wireless World 1978.
#ifndef RODELAK_ACOUSTICS_BOX_MODEL_H
#define RODELAK_ACOUSTICS_BOX_MODEL_H

#include <complex>
#include <optional>

#include "acoustics/driver.h"
#include "acoustics/passive_radiator.h"

// The drivers in the box.
struct Arrangement {
  int drivers = 1;        // N, at least 1
  bool isobaric = false;  // each unit an isobaric pair
  bool series = false;    // all voice coils in series, else in parallel

  int voice_coils() const { return isobaric ? 2 * drivers : drivers; }
  // Vas_eq / Vas: N, or N/2 for isobaric pairs.
  double vas_factor() const { return isobaric ? drivers / 2.0 : drivers; }
  // Re_eq / Re: 1/M in parallel, M in series.
  double re_factor() const {
    return series ? voice_coils() : 1.0 / voice_coils();
  }
};

struct HighPass {
  double f_hz, q;
};
struct LinkwitzTransform {
  double f0_hz, q0, fp_hz, qp;
};
struct Filter {
  std::optional<HighPass> highpass;
  std::optional<LinkwitzTransform> transform;
};

// The filter's H at `f_hz`: 1 without one.
std::complex<double> filter_response(const Filter& filter, double f_hz);

struct Box {
  enum Kind { kClosed, kVented, kRadiator, kBandpass } kind;
  // Net internal volume; the front chamber (band-pass). A closed box's may
  // be infinite (HUGE_VAL): the driver on an infinite baffle.
  double vb_l;
  double fb_hz = 0;  // tuning (vented, band-pass)
  double ql = 7;     // leakage Q at the tuning (not closed); infinite: none
  std::optional<double> port_area_cm2;  // total port area (vented, band-pass)
  Arrangement arrangement = {};
  Filter filter = {};
  // Radiator: each radiator, its Mms with the added mass, and how many.
  Radiator radiator = {};
  int radiators = 1;
  // Band-pass: the rear chamber and its leakage Q at fb.
  double vr_l = 0;
  double ql_rear = 7;
};

// One frequency at the drive voltage.
struct BoxPoint {
  std::complex<double> pressure_pa;             // RMS, 1 m, half space
  double spl_db;                                // of pressure_pa
  std::complex<double> impedance_ohm;           // at the driver's terminals
  double excursion_mm;                          // peak, one way
  std::optional<double> port_velocity_m_s;      // peak; with a port area
  double group_delay_ms;                        // of pressure_pa
  std::optional<double> radiator_excursion_mm;  // peak, one way; radiator
};

// The driver (its mechanical values, voice coil and creep) in `box`,
// the amplifier at `volts` RMS at `f_hz` > 0. The volumes and the tuning
// must be positive.
BoxPoint simulate_box(const Driver& driver, const Box& box, const Air& air,
                      double volts, double f_hz);

// The SPL at `f_hz` at the highest amplifier voltage that keeps every cone
// within Xmax, every radiator within its Xmax and each coil's e^2/Re within
// Pe, of those the driver and radiator give; nullopt when they give none.
// The voltage at the terminals: the filter does not change it. Infinite
// where the cones stand still (at the tuning of a lossless box) and only
// Xmax limits.
std::optional<double> max_spl_db(const Driver& driver, const Box& box,
                                 const Air& air, double f_hz);

// The response of `box`, filter included, for a driver known by its Vas,
// Qts and Fs alone (the arrangement's equivalent Vas; the box's arrangement
// is not used), without Le, in dB over its mass-controlled level.
double normalized_box_db(double vas_l, double qts, double fs_hz, const Box& box,
                         const Air& air, double f_hz);

#endif
