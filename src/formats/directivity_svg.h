// The loudspeaker's directivity as SVG pictures: the CTA-2034 curves
// ("spinorama") and the polar maps.
#ifndef RODELAK_FORMATS_DIRECTIVITY_SVG_H
#define RODELAK_FORMATS_DIRECTIVITY_SVG_H

#include <string>
#include <vector>

#include "acoustics/cta2034.h"

// The curves as CTA-2034 draws them: on-axis, listening window, early
// reflections, sound power and the estimated in-room response on one level
// axis (dB), the early-reflections and sound-power DIs on a second axis
// below, with a legend; over `f_hz` (Hz, positive, rising, at least two),
// titled `title` (plain text; it is escaped here). Levels at the floor or
// not finite break their curve. Throws std::invalid_argument on curves of
// another length than `f_hz`, or frequencies that do not rise.
std::string spinorama_svg(const std::vector<double>& f_hz,
                          const Cta2034Curves& curves,
                          const std::string& title);

// Levels on one plane: `level_db[a][i]` at angle `angles_deg[a]` (rising,
// -180 ... 180, at 5 degrees as the circuit gives them) and frequency i.
struct PolarMap {
  std::vector<double> angles_deg;
  std::vector<std::vector<double>> level_db;
};

// The horizontal and the vertical maps one above the other: frequency on a
// log axis, angle vertically, the level in colour with contour lines every
// 3 dB and a colour scale. With `normalized` each frequency's levels are
// taken relative to that plane's level at 0 degrees (the map's nearest
// angle to 0). Levels not finite, at the floor or beyond 1e12 dB (no
// sound) are grey and have no contour line, and the scale then shows the
// grey; levels below the scale take its lowest colour. A level on a band's
// edge belongs to the band below (the normalised axis, 0 dB, to the band
// from -3 to 0). Throws std::invalid_argument on fewer than two angles or
// frequencies, angles or frequencies that do not rise, or rows of the
// wrong length.
std::string polar_svg(const std::vector<double>& f_hz,
                      const PolarMap& horizontal, const PolarMap& vertical,
                      bool normalized, const std::string& title);

#endif
