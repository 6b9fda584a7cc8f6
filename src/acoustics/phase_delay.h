// The excess delay of a measured phase: the delay tau that best explains
// the difference between the measured phase and the minimum phase of the
// same magnitude (a measurement's time of flight and its latency),
//   d(f) = phi_measured(f) - phi_min(f) ~ c - 360 f tau + k 360   (degrees)
// fitted by least squares (tau and the constant c) on the rows whose level
// is within 10 dB of the median level. The difference is first unwrapped
// against a first estimate tau0, the delay that best aligns the two phases:
// tau0 maximises |sum_i exp(j (d_i + 360 f_i tau0))|, searched over bands
// that double in width from the lowest rows up (the first at most 512 Hz
// wide, over delays up to half a turn between its closest rows and at most
// 1 s; each next one around the last one's best), so that steps of more
// than 180 degrees between rows are followed. Each d_i is
// then taken within 180 degrees of c0 - 360 f_i tau0, c0 the argument of
// that sum.
#ifndef RODELAK_ACOUSTICS_PHASE_DELAY_H
#define RODELAK_ACOUSTICS_PHASE_DELAY_H

#include <optional>
#include <vector>

struct ExcessDelay {
  double delay_s;      // tau
  double band_low_hz;  // the lowest and highest rows used
  double band_high_hz;
  double residual_deg;  // the rms of the fit's residuals
};

// The four vectors of one length, `f_hz` rising > 0; phases in degrees
// (wrapped or not). nullopt when fewer than eight rows lie within 10 dB of
// the median level.
std::optional<ExcessDelay> excess_delay(
    const std::vector<double>& f_hz, const std::vector<double>& level_db,
    const std::vector<double>& measured_phase_deg,
    const std::vector<double>& minimum_phase_deg);

#endif
