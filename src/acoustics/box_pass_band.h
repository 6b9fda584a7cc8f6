// Figures of a box's simulated response over a frequency range: the
// pass-band level, the -3 dB points, the largest rise, port air speed and
// radiator excursion, each found on a log-spaced scan and refined between
// its neighbouring points (golden section for the largest values,
// bisection in ln f for the crossings).
#ifndef RODELAK_ACOUSTICS_BOX_PASS_BAND_H
#define RODELAK_ACOUSTICS_BOX_PASS_BAND_H

#include <optional>

#include "acoustics/box_model.h"

// Figures of the response over [fmin_hz, fmax_hz] (0 < fmin < fmax) at the
// drive voltage, the filter included. "Without Le" is with the voice coil
// taken as Re alone, whatever its model; the creep is kept.
struct PassBand {
  // The drivers' mass-controlled level rho N Sd Bl e / (2 pi r Re Mms): the
  // high-frequency asymptote of the response without Le of a box with one
  // chamber, and the closed-box level that a band-pass box's gain is over.
  double sensitivity_db;
  // Where the response without Le, followed down from fmax, first falls
  // 3 dB (half the power) below the asymptote; nullopt when it does not within
  // the range, including when it is already 3 dB down at fmax.
  std::optional<double> response_f3_hz;
  // The largest rise of the response without Le above the asymptote; 0 when
  // it stays below.
  double peak_db;
  // The largest port air speed (peak), with Le; with a port area.
  std::optional<double> port_velocity_max_m_s;
  // Where it is, Hz.
  std::optional<double> port_velocity_max_hz;
  // The largest radiator excursion (peak), with Le; radiator.
  std::optional<double> radiator_excursion_max_mm;
  // Band-pass: the largest level of the response without Le, where it is,
  // and where the response, followed down and up from there, first falls
  // 3 dB (10^-0.3 of the power, as the design procedure's) below it.
  std::optional<double> largest_db, largest_hz, f3_low_hz, f3_high_hz;
};
PassBand pass_band(const Driver& driver, const Box& box, const Air& air,
                   double volts, double fmin_hz, double fmax_hz);

#endif
