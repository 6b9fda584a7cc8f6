// The lumped circuit behind box_model.h, in SI units, shared by the box
// simulation and its pass-band figures: the driver, box and filter as one
// set of element values, and the circuit's state at one frequency.
#ifndef RODELAK_ACOUSTICS_BOX_CIRCUIT_H
#define RODELAK_ACOUSTICS_BOX_CIRCUIT_H

#include <complex>

#include "acoustics/box_model.h"
#include "acoustics/voice_coil.h"

namespace box_circuit {

using Complex = std::complex<double>;

// The listener's distance, m.
constexpr double kDistanceM = 1;

// The driver in its box, in SI units.
struct LumpedBox {
  VoiceCoilSi coil;              // each coil's blocked impedance
  double sd, bl, mms, cms, rms;  // m^2, T m, kg, m/N, kg/s
  double creep, ws;              // the creep's lambda and its 2 pi Fs
  double rho;                    // kg/m^3
  Box::Kind kind;
  int units, k, coils;  // N, 1 or 2 drivers a unit, M
  bool series;
  double cab;                // box (front chamber) compliance, m^5/N
  double map;                // port mass, kg/m^4
  double gal;                // leak conductance 1/Ral, m^5/(N s)
  double port_area;          // m^2, 0 without a port area
  double sp, mmp, cmp, rmp;  // each radiator's area and mechanical values
  int radiators;
  double car, galr;  // the band-pass's rear chamber
  Filter filter;
};

LumpedBox lumped_box(const Driver& d, const Box& b, const Air& a);

// The circuit at one frequency: the pressure at 1 m, the impedance at the
// terminals, the cones' velocity, the port's and each radiator's flow, and
// the group delay of the pressure.
struct State {
  Complex pressure, impedance, velocity, port_flow, radiator_flow;
  double group_delay_s;
};

// The circuit at angular frequency `w` at `volts` RMS.
State evaluate(const LumpedBox& c, double volts, double w);

// The SPL of an RMS pressure, dB.
double spl_of(Complex pressure);

// The port's air speed (peak), m/s; the box has a port area.
double port_speed(const LumpedBox& c, const State& st);

}  // namespace box_circuit

#endif
