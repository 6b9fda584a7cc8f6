// A driver's directivity measured in one plane: its responses at angles
// from its own axis, all on one frequency grid and with one timing
// reference, and the response at any angle between them.
//
// Between the measured angles a_j < a_(j+1), at a = a_j + u (a_(j+1) - a_j):
//   level  L(a) = (1 - u) L_j + u L_(j+1),  L = 20 log10 |H| (dB),
//   phase  p(a) = (1 - u) p_j + u p_(j+1),  H(a) = 10^(L / 20) e^(j p),
// each frequency alike. The phase p_j of each angle is unwrapped along the
// frequency grid (steps of at most 180 degrees), then moved by a multiple
// of 360 degrees so that at the first frequency it lies within 180 degrees
// of its neighbour's nearer the axis (the angle nearest 0 keeps its
// principal value): one branch for the whole plane. A plane measured only
// at angles >= 0 is taken as symmetric and mirrored (H(-a) = H(a)). The
// response is asked only within the measured angles (covers()).
//
// Levels below -200 dB are taken as -200 dB.
#ifndef RODELAK_ACOUSTICS_MEASURED_DIRECTIVITY_H
#define RODELAK_ACOUSTICS_MEASURED_DIRECTIVITY_H

#include <complex>
#include <optional>
#include <string>
#include <vector>

// One measured response: the driver at `angle_deg` off its own axis.
struct MeasuredResponse {
  std::string name;  // what messages call it: its file's name
  double angle_deg;
  std::vector<double> f_hz;             // ascending
  std::vector<std::complex<double>> h;  // one per frequency
};

// What is wrong with a driver's set, the responses of its horizontal and
// of its vertical plane, as text naming the responses (nullopt when fine):
// no response at all; an angle outside [-180, 180] or twice in a plane; a
// grid empty, not ascending or not the same as the first response's (every
// response of both planes on one grid); a response's length not its
// grid's; the two planes' 0-degree responses more than 0.1 dB apart at
// any frequency.
std::optional<std::string> measured_set_refusal(
    const std::vector<MeasuredResponse>& horizontal,
    const std::vector<MeasuredResponse>& vertical);

class MeasuredPlane {
 public:
  // The responses of one plane, on one grid, with distinct angles (as
  // measured_set_refusal() checks); none makes a plane that covers no
  // angle.
  explicit MeasuredPlane(const std::vector<MeasuredResponse>& responses);

  // Whether `angle_deg` lies within the measured (or mirrored) angles.
  bool covers(double angle_deg) const;
  // The lowest and highest angles covered (0 and 0 when none).
  double lowest_deg() const;
  double highest_deg() const;

  // The response at `angle_deg`, which covers() accepts, on the grid:
  // out[i] at frequencies()[i].
  void at(double angle_deg, std::vector<std::complex<double>>& out) const;
  const std::vector<double>& frequencies() const { return f_hz_; }

 private:
  struct Angle {
    double deg;
    std::vector<double> level_db, phase_rad;
  };
  std::vector<double> f_hz_;
  std::vector<Angle> angles_;  // ascending
};

#endif
