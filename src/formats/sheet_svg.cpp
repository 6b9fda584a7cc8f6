#include "formats/sheet_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/formats.h"

namespace {

// The layout: every panel's plot is as wide as the response picture's, and
// each next panel starts kPitch lower.
constexpr double kLeft = 70, kWidth = 800, kTop = 70, kHeight = 160,
                 kPitch = 220;

// Beyond this a value is not drawn: the axis steps would lose precision.
constexpr double kLargest = 1e12;

// A colour a curve: the first four as the response picture's, then more
// for a circuit's many drivers.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#8c564b", "#e377c2", "#17becf",
                                "#7f7f7f", "#bcbd22"};
constexpr std::size_t kColourCount = sizeof kColours / sizeof kColours[0];

bool drawable(double v) { return std::isfinite(v) && std::abs(v) <= kLargest; }

double value_at(const SheetPanel& p, std::size_t i, std::size_t n) {
  if (i < p.rows.size() && n < p.rows[i].size()) return p.rows[i][n];
  return std::numeric_limits<double>::quiet_NaN();
}

// A tick step of mantissa x 10^exponent, mantissa 1, 2 or 5.
struct Step {
  int mantissa, exponent;

  // The k-th multiple, computed so that 3 x 0.1 reads "0.3"; + 0.0 makes
  // -0 plain 0.
  double times(double k) const {
    if (exponent >= 0) return k * mantissa * std::pow(10.0, exponent) + 0.0;
    return k * mantissa / std::pow(10.0, -exponent) + 0.0;
  }
};

// The smallest step that covers [low, high] in at most seven intervals.
Step nice_step(double low, double high) {
  int exponent = static_cast<int>(std::floor(std::log10((high - low) / 7)));
  for (;; ++exponent)
    for (int mantissa : {1, 2, 5}) {
      Step s{mantissa, exponent};
      double size = s.times(1);
      if (std::ceil(high / size) - std::floor(low / size) <= 7) return s;
    }
}

// The value axis of a panel: its range and the ticks labelled on it.
struct Axis {
  double bottom, top;
  Step step;
  double first, last;  // the multiples of the step that are ticks
};

Axis level_axis(double low, double high) {
  Axis a;
  a.top = std::ceil((high + 0.5) / 5) * 5;
  a.bottom = std::max(std::floor(low / 10) * 10, a.top - 60);
  if (a.bottom >= a.top - 10) a.bottom = a.top - 10;
  a.step = nice_step(a.bottom, a.top);
  double size = a.step.times(1);
  a.first = std::ceil(a.bottom / size - 1e-9);
  a.last = std::floor(a.top / size + 1e-9);
  return a;
}

Axis linear_axis(double low, double high) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (high == low) high = 1;
  // A little room above the highest value, and below the lowest if it is
  // below zero, so that no curve runs along the frame.
  double room = (high - low) / 20;
  if (low < 0) low -= room;
  high += room;
  Axis a;
  a.step = nice_step(low, high);
  double size = a.step.times(1);
  a.first = std::floor(low / size);
  a.last = std::ceil(high / size);
  a.bottom = a.step.times(a.first);
  a.top = a.step.times(a.last);
  return a;
}

// About the width of `text` at 13 px: code points times 7 px.
double text_width(const std::string& text) {
  double n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  return 7 * n;
}

void append_panel(
    std::string& s, const SheetPanel& p, std::size_t index,
    const std::vector<double>& frequencies, const std::vector<std::string>& xs,
    const std::vector<std::pair<std::string, std::string>>& grid) {
  const double top = kTop + kPitch * index, bottom = top + kHeight;
  const bool decibels = p.unit == "dB";
  const bool has_limit = p.limit && drawable(*p.limit);
  const double limit = has_limit ? *p.limit : 0;

  double low = HUGE_VAL, high = -HUGE_VAL;
  for (std::size_t i = 0; i < frequencies.size(); ++i)
    for (std::size_t n = 0; n < p.names.size(); ++n) {
      double v = value_at(p, i, n);
      if (!drawable(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  if (has_limit) {
    low = std::min(low, limit);
    high = std::max(high, limit);
  }
  if (low > high) low = high = 0;
  const Axis a = decibels ? level_axis(low, high) : linear_axis(low, high);
  auto y_of = [&](double v) {
    return top + kHeight * (a.top - v) / (a.top - a.bottom);
  };

  const std::string id = "plot-" + std::to_string(index);
  const std::string t = coordinate(top), b = coordinate(bottom);
  const std::string heading =
      p.unit.empty() ? p.quantity : p.quantity + " (" + p.unit + ")";
  s += "<g class=\"panel\" data-quantity=\"" + xml_escaped(p.quantity) +
       "\" data-unit=\"" + xml_escaped(p.unit) +
       "\">\n"
       "<defs><clipPath id=\"" +
       id + "\"><rect x=\"70\" y=\"" + t +
       "\" width=\"800\" height=\"160\"/></clipPath></defs>\n"
       "<text class=\"panel-heading\" x=\"70\" y=\"" +
       coordinate(top - 10) + "\" font-weight=\"bold\">" +
       xml_escaped(heading) + "</text>\n";

  // The grid: the frequency lines shared by every panel, then the ticks.
  s += "<g class=\"grid\" stroke-width=\"1\">\n";
  for (const auto& [x, label] : grid) {
    s += "<line x1=\"" + x + "\" y1=\"" + t + "\" x2=\"" + x + "\" y2=\"" + b +
         "\" stroke=\"" + (label.empty() ? "#ddd" : "#999") + "\"/>\n";
    if (!label.empty())
      s += "<text class=\"frequency-label\" x=\"" + x + "\" y=\"" +
           coordinate(bottom + 18) + "\" text-anchor=\"middle\">" + label +
           "</text>\n";
  }
  for (double k = a.first; k <= a.last; ++k) {
    double v = a.step.times(k);
    std::string y = coordinate(y_of(v));
    s += "<line x1=\"70\" y1=\"" + y + "\" x2=\"870\" y2=\"" + y +
         "\" stroke=\"" + (v == 0 ? "#999" : "#ddd") + "\"/>\n";
    s += "<text class=\"level-label\" x=\"62\" y=\"" + y +
         "\" dy=\"4\" text-anchor=\"end\">" + shortest_text(v) + "</text>\n";
  }
  s += "</g>\n<rect class=\"frame\" x=\"70\" y=\"" + t +
       "\" width=\"800\" height=\"160\" fill=\"none\" stroke=\"black\"/>\n";

  // The curves, each broken where a value is missing. A lone point is
  // drawn as a dot: a zero-length line with round caps.
  s += "<g clip-path=\"url(#" + id +
       ")\" fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\" "
       "stroke-linecap=\"round\">\n";
  for (std::size_t n = 0; n < p.names.size(); ++n) {
    const std::string start = "<polyline class=\"curve\" data-name=\"" +
                              xml_escaped(p.names[n]) + "\" stroke=\"" +
                              kColours[(p.first_colour + n) % kColourCount] +
                              "\" points=\"";
    // Points go straight into the picture: this is the bulk of it.
    std::size_t count = 0, first = 0, first_end = 0;
    auto end_run = [&] {
      if (count == 1) s += ' ' + s.substr(first, first_end - first);
      if (count > 0) s += "\"/>\n";
      count = 0;
    };
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      double v = value_at(p, i, n);
      if (!drawable(v)) {
        end_run();
        continue;
      }
      if (count == 0) {
        s += start;
        first = s.size();
      } else {
        s += ' ';
      }
      // Far below a level axis a level is drawn at its edge, clipped away.
      double y = decibels ? std::min(y_of(v), bottom + 10) : y_of(v);
      s += xs[i];
      s += ',';
      append_coordinate(s, y);
      if (count++ == 0) first_end = s.size();
    }
    end_run();
  }
  for (const SheetPanel::Guide& g : p.guides) {
    std::string points;
    for (std::size_t i = 0; i < frequencies.size() && i < g.values.size();
         ++i) {
      if (!drawable(g.values[i])) continue;
      // Far below a level axis the line runs along its edge, clipped away.
      double y = decibels ? std::min(y_of(g.values[i]), bottom + 10)
                          : y_of(g.values[i]);
      points += (points.empty() ? "" : " ") + xs[i] + ',' + coordinate(y);
    }
    if (!points.empty())
      s += "<polyline class=\"guide\" stroke=\"" +
           std::string(kColours[(p.first_colour + g.like) % kColourCount]) +
           "\" stroke-width=\"1\" stroke-dasharray=\"6 4\" points=\"" + points +
           "\"/>\n";
  }
  if (has_limit) {
    std::string y = coordinate(y_of(limit));
    s += "<line class=\"limit\" x1=\"70\" y1=\"" + y + "\" x2=\"870\" y2=\"" +
         y + "\" stroke=\"#444\" stroke-width=\"1.5\" " +
         "stroke-dasharray=\"8 5\"/>\n";
  }
  s += "</g>\n";
  // Its label above the line at the right end, below it close to the top,
  // on a white halo where a curve crosses it; none where a level axis has
  // left the line out.
  if (has_limit && y_of(limit) <= bottom) {
    double y = y_of(limit);
    std::string label = p.limit_label;
    if (label.empty())
      label = p.unit.empty() ? shortest_text(limit)
                             : shortest_text(limit) + " " + p.unit;
    s += "<text class=\"limit-label\" x=\"866\" y=\"" +
         coordinate(y - top < 18 ? y + 15 : y - 5) +
         "\" text-anchor=\"end\" fill=\"#444\" stroke=\"white\" "
         "stroke-width=\"3\" paint-order=\"stroke\">" +
         xml_escaped(label) + "</text>\n";
  }

  // The legend, for two curves or more: one row ending at the right edge.
  if (p.names.size() > 1) {
    s += "<g class=\"legend\">\n";
    double x = kLeft + kWidth;
    for (const auto& name : p.names) x -= 25 + 6 + text_width(name) + 16;
    const std::string line_y = coordinate(top - 14);
    for (std::size_t n = 0; n < p.names.size(); ++n) {
      s += "<line x1=\"" + coordinate(x) + "\" y1=\"" + line_y + "\" x2=\"" +
           coordinate(x + 25) + "\" y2=\"" + line_y + "\" stroke=\"" +
           kColours[(p.first_colour + n) % kColourCount] +
           "\" stroke-width=\"2\"/>\n";
      s += "<text x=\"" + coordinate(x + 31) + "\" y=\"" + line_y +
           "\" dy=\"4\">" + xml_escaped(p.names[n]) + "</text>\n";
      x += 25 + 6 + text_width(p.names[n]) + 16;
    }
    s += "</g>\n";
  }
  s += "</g>\n";
}

}  // namespace

std::string sheet_svg(const std::vector<double>& frequencies,
                      const std::vector<SheetPanel>& panels,
                      const std::string& title) {
  const double fmin = frequencies.front(), fmax = frequencies.back();
  auto x_of = [&](double f) {
    return kLeft + kWidth * std::log10(f / fmin) / std::log10(fmax / fmin);
  };

  // Worked out once, so that a frequency is at the same x in every panel.
  std::vector<std::string> xs;
  xs.reserve(frequencies.size());
  for (double f : frequencies) xs.push_back(coordinate(x_of(f)));
  // The frequency lines: every decade labelled, those between unlabelled.
  std::vector<std::pair<std::string, std::string>> grid;
  for (const FrequencyLine& line : frequency_lines(fmin, fmax))
    grid.emplace_back(coordinate(x_of(line.f_hz)),
                      line.decade ? frequency_label(line.f_hz) : "");

  // 70 px above the first plot, 60 between plots and 70 below the last.
  const std::string height = std::to_string(80 + 220 * panels.size());
  std::string s;
  s.reserve(4096 + panels.size() * frequencies.size() * 40);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"" +
       height + "\" viewBox=\"0 0 900 " + height +
       "\" font-family=\"sans-serif\" font-size=\"13\">\n"
       "<title>" +
       xml_escaped(title) +
       "</title>\n"
       "<rect width=\"900\" height=\"" +
       height + "\" fill=\"white\"/>\n" + title_text(title);
  for (std::size_t i = 0; i < panels.size(); ++i)
    append_panel(s, panels[i], i, frequencies, xs, grid);
  if (!panels.empty())
    s += "<text x=\"470\" y=\"" +
         coordinate(kTop + kPitch * (panels.size() - 1) + kHeight + 40) +
         "\" text-anchor=\"middle\">Frequency (Hz)</text>\n";
  s += "</svg>\n";
  return s;
}
