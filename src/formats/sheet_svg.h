// Several quantities over one frequency range as an SVG picture: panels
// stacked one above the other, all on the same log frequency axis.
#ifndef RODELAK_FORMATS_SHEET_SVG_H
#define RODELAK_FORMATS_SHEET_SVG_H

#include <optional>
#include <string>
#include <vector>

// One quantity's curves. A "dB" unit gets the level axis of the response
// picture: its top rounded up to 5 dB and at most 60 dB shown. Any other
// unit gets an axis from zero, or from the lowest value if that is below
// zero, up to the highest value or the limit.
struct SheetPanel {
  std::string quantity;                   // "SPL", "Excursion", ...
  std::string unit;                       // "dB", "mm", ...
  std::vector<std::string> names;         // one per curve, for the legend
  std::vector<std::vector<double>> rows;  // per frequency, a value per curve
  std::optional<double> limit;            // drawn as a dashed line
  std::string limit_label;                // "Xmax 7 mm"; empty: the value
  // Thin dashed curves in the colour of the curve `like`, left out of the
  // legend and of the axis's range: a target beside the curve it is for.
  struct Guide {
    std::size_t like;
    std::vector<double> values;  // per frequency
  };
  std::vector<Guide> guides = {};
  // The palette's index of the first curve's colour, so that a panel's
  // curves can wear the colours of the curves they are made from.
  std::size_t first_colour = 0;
};

// A picture of `panels` from top to bottom over `frequencies` (Hz, positive,
// rising, at least two), titled `title` (plain text; it is escaped here).
// Values that are not finite or beyond +-1e12 are left out and break their
// curve; a missing value counts as one of them.
std::string sheet_svg(const std::vector<double>& frequencies,
                      const std::vector<SheetPanel>& panels,
                      const std::string& title);

#endif
