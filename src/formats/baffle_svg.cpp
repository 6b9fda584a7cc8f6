#include "formats/baffle_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/formats.h"

namespace {

// The level plot as in the response picture; the baffle to its right.
constexpr double kLeft = 70, kTop = 70, kWidth = 800, kHeight = 400;
constexpr double kBaffleLeft = 960, kBaffleWidth = 210;

std::string fixed(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v + 0.0,
                         std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

std::string dashed(const std::string& cls, double x1, double y1, double x2,
                   double y2) {
  return "<line class=\"" + cls + "\" x1=\"" + fixed(x1) + "\" y1=\"" +
         fixed(y1) + "\" x2=\"" + fixed(x2) + "\" y2=\"" + fixed(y2) +
         "\" stroke=\"#444\" stroke-width=\"1.5\" stroke-dasharray=\"8 5\"/>\n";
}

std::string label(const std::string& cls, double x, double y,
                  const char* anchor, const std::string& text) {
  return "<text class=\"" + cls + "\" x=\"" + fixed(x) + "\" y=\"" + fixed(y) +
         "\" text-anchor=\"" + anchor +
         "\" fill=\"#444\" stroke=\"white\" stroke-width=\"3\" "
         "paint-order=\"stroke\">" +
         xml_escaped(text) + "</text>\n";
}

// `v` to three significant digits, for the labels.
std::string short_value(double v) {
  char buf[32];
  auto r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string baffle_svg(const BaffleDrawing& d, const std::string& title) {
  const double fmin = d.frequencies.front(), fmax = d.frequencies.back();
  double high = std::max(0.0, d.low_frequency_db),
         low = std::min(0.0, d.low_frequency_db);
  for (double v : d.levels_db)
    if (std::isfinite(v)) {
      high = std::max(high, v);
      low = std::min(low, v);
    }
  const DbAxis axis = db_axis(high, low);
  const double db_top = axis.top, db_bottom = axis.bottom, db_step = axis.step;
  auto x_of = [&](double f) {
    return kLeft + kWidth * std::log10(f / fmin) / std::log10(fmax / fmin);
  };
  auto y_of = [&](double level) {
    return kTop + kHeight * (db_top - level) / (db_top - db_bottom);
  };

  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" "
      "height=\"540\" viewBox=\"0 0 1200 540\" font-family=\"sans-serif\" "
      "font-size=\"13\">\n<title>" +
      xml_escaped(title) +
      "</title>\n<rect width=\"1200\" height=\"540\" fill=\"white\"/>\n"
      "<defs><clipPath id=\"plot\"><rect x=\"70\" y=\"70\" width=\"800\" "
      "height=\"400\"/></clipPath></defs>\n" +
      title_text(title, 1200);

  // The grid: every decade labelled, the frequencies between lighter.
  s += "<g class=\"grid\" stroke-width=\"1\">\n";
  for (double decade = std::pow(10.0, std::floor(std::log10(fmin)));
       decade <= fmax; decade *= 10)
    for (int k = 1; k < 10; ++k) {
      const double f = decade * k;
      if (f < fmin * (1 - 1e-9) || f > fmax * (1 + 1e-9)) continue;
      const std::string x = fixed(x_of(f));
      s += "<line x1=\"" + x + "\" y1=\"70\" x2=\"" + x +
           "\" y2=\"470\" stroke=\"" + (k == 1 ? "#999" : "#ddd") + "\"/>\n";
      if (k == 1)
        s += "<text class=\"frequency-label\" x=\"" + x +
             "\" y=\"488\" text-anchor=\"middle\">" + frequency_label(f) +
             "</text>\n";
    }
  for (double level = std::floor(db_top / db_step) * db_step;
       level >= db_bottom - 1e-9; level -= db_step) {
    const std::string y = fixed(y_of(level));
    s += "<line x1=\"70\" y1=\"" + y + "\" x2=\"870\" y2=\"" + y +
         "\" stroke=\"#ddd\"/>\n<text class=\"level-label\" x=\"62\" y=\"" + y +
         "\" dy=\"4\" text-anchor=\"end\">" + shortest_text(level + 0.0) +
         "</text>\n";
  }
  s +=
      "</g>\n<rect x=\"70\" y=\"70\" width=\"800\" height=\"400\" "
      "fill=\"none\" stroke=\"black\"/>\n"
      "<text x=\"470\" y=\"515\" text-anchor=\"middle\">Frequency (Hz)</text>\n"
      "<text x=\"20\" y=\"270\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 20 270)\">Level (dB)</text>\n";

  // The curve, broken where a level is missing, and the marks.
  s += "<g clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"2\">\n";
  bool open = false;
  for (std::size_t i = 0; i < d.frequencies.size(); ++i) {
    const double v = i < d.levels_db.size() ? d.levels_db[i] : NAN;
    if (!std::isfinite(v)) {
      if (open) s += "\"/>\n";
      open = false;
      continue;
    }
    s += open ? " " : "<polyline class=\"curve\" stroke=\"#1f77b4\" points=\"";
    open = true;
    s += fixed(x_of(d.frequencies[i])) + "," +
         fixed(std::min(y_of(v), kTop + kHeight + 10));
  }
  if (open) s += "\"/>\n";
  s += dashed("half-space", kLeft, y_of(0), kLeft + kWidth, y_of(0));
  s += dashed("low-frequency", kLeft, y_of(d.low_frequency_db), kLeft + kWidth,
              y_of(d.low_frequency_db));
  const bool step_shown =
      d.half_step_hz && *d.half_step_hz >= fmin && *d.half_step_hz <= fmax;
  if (step_shown)
    s += dashed("half-step", x_of(*d.half_step_hz), kTop, x_of(*d.half_step_hz),
                kTop + kHeight);
  s += "</g>\n";
  s += label("half-space-label", 866, y_of(0) - 5, "end", "half space 0 dB");
  s += label("low-frequency-label", 866, y_of(d.low_frequency_db) + 15, "end",
             "low frequency " + short_value(d.low_frequency_db) + " dB");
  if (step_shown)
    s += label("half-step-label", x_of(*d.half_step_hz) + 5, kTop + 18, "start",
               "half step " + short_value(*d.half_step_hz) + " Hz");

  // The baffle to scale, in cm, its bottom left corner at the plot's foot.
  double w = 0, h = 0;
  for (const BafflePoint& p : d.outline) {
    w = std::max(w, p.x_m);
    h = std::max(h, p.y_m);
  }
  const double scale = std::min(kBaffleWidth / w, kHeight / h);
  auto bx = [&](double x) { return kBaffleLeft + x * scale; };
  auto by = [&](double y) { return kTop + kHeight - y * scale; };
  s += "<g class=\"baffle\">\n<polygon class=\"outline\" points=\"";
  for (std::size_t i = 0; i < d.outline.size(); ++i)
    s += (i ? " " : "") + fixed(bx(d.outline[i].x_m)) + "," +
         fixed(by(d.outline[i].y_m));
  s += "\" fill=\"#f4f4f4\" stroke=\"black\"/>\n";
  s += "<circle class=\"driver\" cx=\"" + fixed(bx(d.driver.x_m)) + "\" cy=\"" +
       fixed(by(d.driver.y_m)) + "\" r=\"" + fixed(d.piston_radius_m * scale) +
       "\" fill=\"#1f77b4\" fill-opacity=\"0.3\" stroke=\"#1f77b4\" "
       "stroke-width=\"2\"/>\n";
  const std::string ax = fixed(bx(d.axis.x_m)), ay = fixed(by(d.axis.y_m));
  s += "<g class=\"axis-point\" stroke=\"#d62728\" stroke-width=\"2\">"
       "<line x1=\"" +
       fixed(bx(d.axis.x_m) - 6) + "\" y1=\"" + ay + "\" x2=\"" +
       fixed(bx(d.axis.x_m) + 6) + "\" y2=\"" + ay + "\"/><line x1=\"" + ax +
       "\" y1=\"" + fixed(by(d.axis.y_m) - 6) + "\" x2=\"" + ax + "\" y2=\"" +
       fixed(by(d.axis.y_m) + 6) + "\"/></g>\n";
  // The corners' coordinates as the axes' ticks.
  s += "<text class=\"baffle-label\" x=\"" + fixed(bx(0)) +
       "\" y=\"488\" text-anchor=\"middle\">0</text>\n"
       "<text class=\"baffle-label\" x=\"" +
       fixed(bx(w)) + "\" y=\"488\" text-anchor=\"middle\">" +
       short_value(w * 100) + "</text>\n<text class=\"baffle-label\" x=\"" +
       fixed(bx(0) - 8) + "\" y=\"" + fixed(by(h)) +
       "\" dy=\"4\" text-anchor=\"end\">" + short_value(h * 100) + "</text>\n";
  s += "<text x=\"" + fixed(bx(w / 2)) +
       "\" y=\"515\" text-anchor=\"middle\">x (cm)</text>\n"
       "<text x=\"" +
       fixed(kBaffleLeft - 30) + "\" y=\"" + fixed(by(h / 2)) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 " +
       fixed(kBaffleLeft - 30) + " " + fixed(by(h / 2)) + ")\">y (cm)</text>\n";
  s += "<text x=\"" + fixed(kBaffleLeft - 40) +
       "\" y=\"58\">driver (circle), axis point (cross)</text>\n</g>\n";
  s += "</svg>\n";
  return s;
}
