// The baffle response as an SVG picture: the level over frequency beside
// the baffle drawn to scale.
#ifndef RODELAK_FORMATS_BAFFLE_SVG_H
#define RODELAK_FORMATS_BAFFLE_SVG_H

#include <optional>
#include <string>
#include <vector>

#include "acoustics/baffle.h"

struct BaffleDrawing {
  std::vector<double> frequencies;     // Hz, positive, rising, at least two
  std::vector<double> levels_db;       // one per frequency
  double low_frequency_db;             // dashed, with 0 dB
  std::optional<double> half_step_hz;  // marked where it lies in the range
  std::vector<BafflePoint> outline;    // metres
  BafflePoint driver;
  double piston_radius_m;
  BafflePoint axis;
};

// The level on a log frequency axis and a dB axis, the 0 dB and the
// low-frequency levels dashed and the half-way point of the step marked;
// beside it the baffle with the driver's circle and the axis point, in cm.
// Titled `title` (plain text; it is escaped here). Levels that are not
// finite break the curve.
std::string baffle_svg(const BaffleDrawing& d, const std::string& title);

#endif
