// The frequency response as an SVG picture.
#ifndef RODELAK_FORMATS_SVG_H
#define RODELAK_FORMATS_SVG_H

#include <string>

#include "formats/formats.h"

// A picture of the curves on a log frequency axis and a dB axis, with a grid,
// a legend and `title` (plain text; it is escaped here).
std::string response_svg(const Curves& c, const std::string& title);

#endif
