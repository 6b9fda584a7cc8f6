// The frequency response as an SVG picture.
#ifndef RODELAK_FORMATS_SVG_H
#define RODELAK_FORMATS_SVG_H

#include <string>
#include <vector>

#include "formats/formats.h"

// A frequency marked on a picture: a dashed line with its label.
struct FrequencyMark {
  double f_hz;
  std::string label;
};

// A picture of the curves on a log frequency axis and a dB axis, with a grid,
// a legend and `title` (plain text; it is escaped here). A level that is not
// finite breaks its curve, for a curve with data over part of the range;
// each of `marks` inside the range is drawn.
std::string response_svg(const Curves& c, const std::string& title,
                         const std::vector<FrequencyMark>& marks = {});

#endif
