#include "formats/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/formats.h"

namespace {

std::string fixed(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                         decimals);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string response_svg(const Curves& c, const std::string& title,
                         const std::vector<FrequencyMark>& marks) {
  // The plot area inside a 900 x 540 picture.
  const double left = 70, top = 70, width = 800, height = 400;
  const double fmin = c.frequencies.front(), fmax = c.frequencies.back();

  // The dB axis: the highest level rounded up to 5 dB, at most 60 dB down.
  double high = -HUGE_VAL, low = HUGE_VAL;
  for (const auto& row : c.rows)
    for (double v : row) {
      if (!std::isfinite(v)) continue;
      high = std::max(high, v);
      low = std::min(low, v);
    }
  const DbAxis axis = db_axis(high, low);
  const double db_top = axis.top, db_bottom = axis.bottom, db_step = axis.step;

  auto x_of = [&](double f) {
    return left + width * std::log10(f / fmin) / std::log10(fmax / fmin);
  };
  auto y_of = [&](double level) {
    return top + height * (db_top - level) / (db_top - db_bottom);
  };

  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"540\" "
      "viewBox=\"0 0 900 540\" font-family=\"sans-serif\" font-size=\"13\">\n"
      "<title>" +
      xml_escaped(title) +
      "</title>\n"
      "<rect width=\"900\" height=\"540\" fill=\"white\"/>\n"
      "<defs><clipPath id=\"plot\"><rect x=\"70\" y=\"70\" width=\"800\" "
      "height=\"400\"/></clipPath></defs>\n" +
      title_text(title);

  // The grid: every decade labelled, the frequencies between drawn lighter.
  s += "<g id=\"grid\" stroke-width=\"1\">\n";
  for (double decade = std::pow(10.0, std::floor(std::log10(fmin)));
       decade <= fmax; decade *= 10) {
    for (int k = 1; k < 10; ++k) {
      double f = decade * k;
      if (f < fmin * (1 - 1e-9) || f > fmax * (1 + 1e-9)) continue;
      std::string x = fixed(x_of(f), 1);
      s += "<line x1=\"" + x + "\" y1=\"70\" x2=\"" + x +
           "\" y2=\"470\" stroke=\"" + (k == 1 ? "#999" : "#ddd") + "\"/>\n";
      if (k == 1)
        s += "<text class=\"frequency-label\" x=\"" + x +
             "\" y=\"488\" text-anchor=\"middle\">" + frequency_label(f) +
             "</text>\n";
    }
  }
  for (double level = std::floor(db_top / db_step) * db_step;
       level >= db_bottom - 1e-9; level -= db_step) {
    std::string y = fixed(y_of(level), 1);
    s += "<line x1=\"70\" y1=\"" + y + "\" x2=\"870\" y2=\"" + y +
         "\" stroke=\"" + (level == 0 ? "#999" : "#ddd") + "\"/>\n";
    s += "<text class=\"level-label\" x=\"62\" y=\"" + y +
         "\" dy=\"4\" text-anchor=\"end\">" + shortest_text(level) +
         "</text>\n";
  }
  s +=
      "</g>\n"
      "<rect x=\"70\" y=\"70\" width=\"800\" height=\"400\" fill=\"none\" "
      "stroke=\"black\"/>\n"
      "<text x=\"470\" y=\"515\" text-anchor=\"middle\">Frequency (Hz)</text>\n"
      "<text x=\"20\" y=\"260\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 20 260)\">Level (dB)</text>\n";

  static const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c",
                                         "#9467bd"};
  for (const FrequencyMark& m : marks) {
    if (!(m.f_hz >= fmin && m.f_hz <= fmax)) continue;
    std::string x = fixed(x_of(m.f_hz), 1);
    s += "<line class=\"mark\" x1=\"" + x + "\" y1=\"70\" x2=\"" + x +
         "\" y2=\"470\" stroke=\"#555\" stroke-dasharray=\"6,4\"/>\n"
         "<text class=\"mark-label\" x=\"" +
         x + "\" y=\"86\" dx=\"4\">" + xml_escaped(m.label) + "</text>\n";
  }
  s += "<g clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"2\">\n";
  for (std::size_t n = 0; n < c.names.size(); ++n) {
    // One polyline for each run of finite levels.
    bool open = false;
    for (std::size_t i = 0; i < c.frequencies.size(); ++i) {
      const double level = c.rows[i][n];
      if (!std::isfinite(level)) {
        if (open) s += "\"/>\n";
        open = false;
        continue;
      }
      if (!open)
        s += "<polyline class=\"curve\" data-name=\"" +
             xml_escaped(c.names[n]) + "\" stroke=\"" + kColours[n % 4] +
             "\" points=\"";
      // Far below the axis a level is drawn at its edge, clipped away.
      double y = std::min(y_of(level), top + height + 10);
      s += (open ? " " : "") + fixed(x_of(c.frequencies[i]), 1) + "," +
           fixed(y, 1);
      open = true;
    }
    if (open) s += "\"/>\n";
  }
  // The legend: one row above the plot, ending at its right edge.
  s += "</g>\n<g id=\"legend\">\n";
  for (std::size_t n = 0; n < c.names.size(); ++n) {
    double x = left + width - 90.0 * (c.names.size() - n);
    s += "<line x1=\"" + fixed(x, 0) + "\" y1=\"55\" x2=\"" + fixed(x + 25, 0) +
         "\" y2=\"55\" stroke=\"" + kColours[n % 4] +
         "\" stroke-width=\"2\"/>\n";
    s += "<text x=\"" + fixed(x + 31, 0) + "\" y=\"55\" dy=\"4\">" +
         xml_escaped(c.names[n]) + "</text>\n";
  }
  s += "</g>\n</svg>\n";
  return s;
}
