// The file formats layer: the text forms of results that the command line
// writes and the files users bring that it reads, one unit per format. Each
// is pure: text in, values out, or values in, text out; reading and writing
// the files themselves is the command line's. It uses the types of the
// acoustics layer and nothing else.
#ifndef RODELAK_FORMATS_FORMATS_H
#define RODELAK_FORMATS_FORMATS_H

#include <string>
#include <vector>

// Curves over one set of frequencies, for the table and the picture.
struct Curves {
  std::vector<double> frequencies;
  std::vector<std::string> names;         // one per curve
  std::vector<std::vector<double>> rows;  // per frequency, a level per curve
};

// The shortest text that reads back as the same double.
std::string shortest_text(double v);

// For the pictures: `text` as XML character data, without the control
// characters XML 1.0 does not allow.
std::string xml_escaped(const std::string& text);

// The axis labels' size, in px: the pictures' text at its smallest.
inline constexpr int kLabelPx = 13;

// A picture's title (plain text; it is escaped here), centred across the
// top of its `picture_width` px, within 20 px of either edge. Its size is
// chosen from its width as a common sans-serif sets it: 15 px, smaller for
// a long title down to the labels' 13 px; a longer title is wrapped onto a
// second line, at a space where there is one, and only a title too long for
// two lines at 13 px gets smaller type. It is never cut, and it relies on no
// textLength (which common renderers ignore).
std::string title_text(const std::string& title, int picture_width = 900);

// The dB axis of a level picture for levels from `low` to `high`: the top
// the highest level rounded up to 5 dB, the bottom 10 to 60 dB below it,
// and the step of its grid lines.
struct DbAxis {
  double top, bottom, step;
};
DbAxis db_axis(double high, double low);

// A frequency axis label: "20", "500", "2k", "20k".
std::string frequency_label(double f);

// The grid lines of a log frequency axis from `fmin` to `fmax`: 1 ... 9
// times each power of ten within the range, the powers of ten labelled.
struct FrequencyLine {
  double f_hz;
  bool decade;
};
std::vector<FrequencyLine> frequency_lines(double fmin, double fmax);

// `v` to one decimal at the end of `s`, as the pictures write coordinates
// (the bulk of a picture: writing the tenths as an integer is several times
// quicker than the fixed format); and as a string of its own.
void append_coordinate(std::string& s, double v);
std::string coordinate(double v);

#endif
