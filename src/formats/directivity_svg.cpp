#include "formats/directivity_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "formats/contour.h"
#include "formats/formats.h"
#include "formats/sheet_svg.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The maps' layout: plots as wide as the other pictures', one above the
// other, and the colour scale to their right.
constexpr double kLeft = 70, kWidth = 800, kTop = 70, kMapHeight = 300,
                 kPitch = 390, kScaleLeft = 900, kScaleWidth = 20;
constexpr int kPictureWidth = 1000, kPictureHeight = 830;

// The colour scale: twelve bands of 3 dB, dark blue to dark red, and a
// contour line between each two.
constexpr int kBands = 12;
constexpr double kBandDb = 3;
const char* const kBandColours[kBands] = {
    "#30123b", "#404cac", "#3f83e6", "#31b5ed", "#1ddfbc", "#71f368",
    "#bfea3b", "#f1c137", "#f57c1f", "#df480e", "#b52004", "#7a0403"};

// Where there is no sound, as behind an infinite baffle.
const char* const kSilence = "#d0d0d0";

// A level the pictures draw: above the floor of no sound, and not so far
// beyond any level that the scale's steps would lose their precision.
bool audible(double db) { return db > cta2034_floor_db && db <= 1e12; }

void check_frequencies(const std::vector<double>& f_hz) {
  if (f_hz.size() < 2)
    throw std::invalid_argument("a picture needs two frequencies");
  for (std::size_t i = 0; i < f_hz.size(); ++i)
    if (!(f_hz[i] > 0 && std::isfinite(f_hz[i])) ||
        (i > 0 && !(f_hz[i] > f_hz[i - 1])))
      throw std::invalid_argument("a picture's frequencies must rise");
}

std::vector<double> drawn(const std::vector<double>& db) {
  std::vector<double> out(db);
  for (double& v : out)
    if (!audible(v)) v = kNaN;
  return out;
}

// Per frequency, a value per curve: the sheet's rows.
std::vector<std::vector<double>> rows_of(
    std::size_t n, const std::vector<const std::vector<double>*>& curves) {
  std::vector<std::vector<double>> rows(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto* c : curves) rows[i].push_back((*c)[i]);
  return rows;
}

void check(const PolarMap& m, std::size_t frequencies) {
  if (m.angles_deg.size() < 2 || m.level_db.size() != m.angles_deg.size())
    throw std::invalid_argument("a polar map needs a row for each angle");
  for (std::size_t a = 0; a < m.angles_deg.size(); ++a) {
    if (m.level_db[a].size() != frequencies)
      throw std::invalid_argument("a polar map needs a level per frequency");
    if (!std::isfinite(m.angles_deg[a]) ||
        (a > 0 && !(m.angles_deg[a] > m.angles_deg[a - 1])))
      throw std::invalid_argument("a polar map's angles must rise");
  }
}

// The levels to draw, [angle][frequency], NaN where there is no sound; with
// `normalized` relative to the angle nearest 0 degrees.
std::vector<std::vector<double>> values_of(const PolarMap& m, bool normalized) {
  std::vector<std::vector<double>> v(m.level_db.size());
  for (std::size_t a = 0; a < v.size(); ++a) v[a] = drawn(m.level_db[a]);
  if (!normalized) return v;
  std::size_t axis = 0;
  for (std::size_t a = 1; a < m.angles_deg.size(); ++a)
    if (std::abs(m.angles_deg[a]) < std::abs(m.angles_deg[axis])) axis = a;
  const std::vector<double> reference = v[axis];
  for (auto& row : v)
    for (std::size_t i = 0; i < row.size(); ++i) row[i] -= reference[i];
  return v;
}

// A map's place on the picture: the grid points and the cells' edges
// around them (half-way between points, the ends at the frame).
struct Layout {
  std::vector<double> xs, ys, x_edges, y_edges;
};

std::vector<double> edges_of(const std::vector<double>& points, double first,
                             double last) {
  std::vector<double> e{first};
  for (std::size_t k = 1; k < points.size(); ++k)
    e.push_back((points[k - 1] + points[k]) / 2);
  e.push_back(last);
  return e;
}

double tenths(double v) { return std::round(v * 10) / 10; }

void append_cells(std::string& s, const std::vector<std::vector<double>>& v,
                  const Layout& l, double bottom_db) {
  // Band -1: no sound.
  auto band = [&](double db) {
    if (!std::isfinite(db)) return -1;
    // Each band holds its top, as the contour lines count a level on a
    // line as below it: the axis, at 0 dB normalised, is in (-3, 0].
    return std::clamp(
        static_cast<int>(std::ceil((db - bottom_db) / kBandDb)) - 1, 0,
        kBands - 1);
  };
  // One group per colour, each row's runs of it one rectangle.
  for (int b = -1; b < kBands; ++b) {
    s += "<g class=\"band\" fill=\"";
    s += b < 0 ? kSilence : kBandColours[b];
    s += "\">\n";
    for (std::size_t a = 0; a < v.size(); ++a) {
      // Edges at the tenths written, so that neighbours meet exactly.
      const double y0 = tenths(std::min(l.y_edges[a], l.y_edges[a + 1])),
                   y1 = tenths(std::max(l.y_edges[a], l.y_edges[a + 1]));
      for (std::size_t i = 0; i < v[a].size();) {
        if (band(v[a][i]) != b) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < v[a].size() && band(v[a][j]) == b) ++j;
        s += "<rect x=\"";
        append_coordinate(s, tenths(l.x_edges[i]));
        s += "\" y=\"";
        append_coordinate(s, y0);
        s += "\" width=\"";
        append_coordinate(s, tenths(l.x_edges[j]) - tenths(l.x_edges[i]));
        s += "\" height=\"";
        append_coordinate(s, y1 - y0);
        s += "\"/>\n";
        i = j;
      }
    }
    s += "</g>\n";
  }
}

// The contour lines between the bands, each level one path of its lines;
// with `normalized` the -6 dB line, the beamwidth's, is bolder.
void append_contours(std::string& s, const std::vector<std::vector<double>>& v,
                     const Layout& l, double bottom_db, bool normalized) {
  // Levels off the scale are held just beyond it, so that no line is drawn
  // there; where there is no sound there is no line.
  std::vector<std::vector<double>> c(v);
  for (auto& row : c)
    for (double& x : row)
      if (std::isfinite(x))
        x = std::clamp(x, bottom_db - 1, bottom_db + kBands * kBandDb + 1);
  for (int k = 1; k < kBands; ++k) {
    const double level = bottom_db + k * kBandDb;
    std::string d;
    for (const ContourLine& line : contour_lines(l.xs, l.ys, c, level))
      for (std::size_t n = 0; n < line.size(); ++n) {
        d += n == 0 ? 'M' : n == 1 ? 'L' : ' ';
        append_coordinate(d, line[n].x);
        d += ',';
        append_coordinate(d, line[n].y);
      }
    if (d.empty()) continue;
    const bool beamwidth = normalized && level == -6;
    s += "<path class=\"contour\" data-level=\"" + shortest_text(level) +
         "\" fill=\"none\" stroke=\"#111\" stroke-opacity=\"0.6\" "
         "stroke-width=\"" +
         (beamwidth ? "1.6" : "0.7") + "\" d=\"" + d + "\"/>\n";
  }
}

void append_map(std::string& s, const std::string& plane,
                const std::vector<double>& f_hz, const PolarMap& m,
                const std::vector<std::vector<double>>& v, double top,
                double bottom_db, bool normalized) {
  const double fmin = f_hz.front(), fmax = f_hz.back();
  const double amin = m.angles_deg.front(), amax = m.angles_deg.back();
  auto x_of = [&](double f) {
    return kLeft + kWidth * std::log10(f / fmin) / std::log10(fmax / fmin);
  };
  auto y_of = [&](double angle) {
    return top + kMapHeight * (amax - angle) / (amax - amin);
  };
  Layout l;
  for (double f : f_hz) l.xs.push_back(x_of(f));
  for (double a : m.angles_deg) l.ys.push_back(y_of(a));
  l.x_edges = edges_of(l.xs, kLeft, kLeft + kWidth);
  l.y_edges = edges_of(l.ys, y_of(amin), y_of(amax));

  const std::string t = coordinate(top), b = coordinate(top + kMapHeight);
  s += "<g class=\"map\" data-plane=\"" + plane +
       "\">\n<text class=\"map-heading\" x=\"70\" y=\"" + coordinate(top - 10) +
       "\" font-weight=\"bold\">" +
       (plane == "horizontal" ? "Horizontal" : "Vertical") + "</text>\n";
  s += "<g class=\"cells\" shape-rendering=\"crispEdges\">\n";
  append_cells(s, v, l, bottom_db);
  s += "</g>\n";
  append_contours(s, v, l, bottom_db, normalized);
  s += "<rect class=\"frame\" x=\"70\" y=\"" + t +
       "\" width=\"800\" height=\"300\" fill=\"none\" stroke=\"black\"/>\n";

  // The ticks: frequencies below the frame, angles every 30 degrees left.
  s += "<g class=\"ticks\" stroke=\"black\" stroke-width=\"1\">\n";
  for (const FrequencyLine& line : frequency_lines(fmin, fmax)) {
    const std::string x = coordinate(x_of(line.f_hz));
    s += "<line x1=\"" + x + "\" y1=\"" + b + "\" x2=\"" + x + "\" y2=\"" +
         coordinate(top + kMapHeight + (line.decade ? 6 : 3)) + "\"/>\n";
  }
  for (double a = std::ceil(amin / 30) * 30; a <= amax; a += 30) {
    const std::string y = coordinate(y_of(a));
    s += "<line x1=\"64\" y1=\"" + y + "\" x2=\"70\" y2=\"" + y + "\"/>\n";
  }
  s += "</g>\n";
  for (const FrequencyLine& line : frequency_lines(fmin, fmax))
    if (line.decade)
      s += "<text class=\"frequency-label\" x=\"" +
           coordinate(x_of(line.f_hz)) + "\" y=\"" +
           coordinate(top + kMapHeight + 20) + "\" text-anchor=\"middle\">" +
           frequency_label(line.f_hz) + "</text>\n";
  for (double a = std::ceil(amin / 30) * 30; a <= amax; a += 30)
    s += "<text class=\"angle-label\" x=\"60\" y=\"" + coordinate(y_of(a)) +
         "\" dy=\"4\" text-anchor=\"end\">" + shortest_text(a + 0.0) +
         "</text>\n";
  const std::string middle = coordinate(top + kMapHeight / 2);
  s += "<text x=\"20\" y=\"" + middle +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " + middle +
       ")\">Angle (degrees)</text>\n</g>\n";
}

}  // namespace

std::string spinorama_svg(const std::vector<double>& f_hz,
                          const Cta2034Curves& c, const std::string& title) {
  const std::size_t n = f_hz.size();
  const std::vector<double> on = drawn(c.on_axis),
                            lw = drawn(c.listening_window),
                            er = drawn(c.early_reflections),
                            sp = drawn(c.sound_power),
                            pir = drawn(c.estimated_in_room);
  for (const auto* curve :
       {&on, &lw, &er, &sp, &pir, &c.early_reflections_di, &c.sound_power_di})
    if (curve->size() != n)
      throw std::invalid_argument(
          "a CTA-2034 curve needs a value per frequency");
  check_frequencies(f_hz);
  // The DIs wear the colours of the curves they are taken against.
  SheetPanel levels{"Level",
                    "dB",
                    {"On axis", "Listening window", "Early reflections",
                     "Sound power", "Estimated in-room"},
                    rows_of(n, {&on, &lw, &er, &sp, &pir}),
                    std::nullopt,
                    ""};
  SheetPanel di{"Directivity index",
                "dB",
                {"Early reflections DI", "Sound power DI"},
                rows_of(n, {&c.early_reflections_di, &c.sound_power_di}),
                std::nullopt,
                ""};
  di.first_colour = 2;
  return sheet_svg(f_hz, {levels, di}, title);
}

std::string polar_svg(const std::vector<double>& f_hz,
                      const PolarMap& horizontal, const PolarMap& vertical,
                      bool normalized, const std::string& title) {
  check_frequencies(f_hz);
  check(horizontal, f_hz.size());
  check(vertical, f_hz.size());
  const auto h = values_of(horizontal, normalized),
             v = values_of(vertical, normalized);
  // One scale for both maps: its top the highest level rounded up to 3 dB.
  double high = -HUGE_VAL;
  bool silent = false;
  for (const auto* map : {&h, &v})
    for (const auto& row : *map)
      for (double x : row)
        if (std::isfinite(x))
          high = std::max(high, x);
        else
          silent = true;
  const double top_db =
      std::isfinite(high) ? std::ceil(high / kBandDb - 1e-9) * kBandDb : 0.0;
  const double bottom_db = top_db - kBands * kBandDb;

  const std::string width = std::to_string(kPictureWidth),
                    height = std::to_string(kPictureHeight);
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " +
      height + "\" font-family=\"sans-serif\" font-size=\"13\">\n<title>" +
      xml_escaped(title) + "</title>\n<rect width=\"" + width + "\" height=\"" +
      height + "\" fill=\"white\"/>\n" + title_text(title, kPictureWidth);
  s.reserve(1 << 20);
  append_map(s, "horizontal", f_hz, horizontal, h, kTop, bottom_db, normalized);
  append_map(s, "vertical", f_hz, vertical, v, kTop + kPitch, bottom_db,
             normalized);
  s += "<text x=\"470\" y=\"" + coordinate(kTop + kPitch + kMapHeight + 42) +
       "\" text-anchor=\"middle\">Frequency (Hz)</text>\n";

  // The colour scale beside both maps, the lowest band at the bottom.
  const double scale_top = kTop, scale_height = kPitch + kMapHeight;
  const double band_height = scale_height / kBands;
  s += "<g class=\"scale\">\n";
  for (int b = 0; b < kBands; ++b)
    s += "<rect x=\"900\" y=\"" +
         coordinate(scale_top + scale_height - (b + 1) * band_height) +
         "\" width=\"20\" height=\"" + coordinate(band_height) + "\" fill=\"" +
         kBandColours[b] + "\"/>\n";
  s += "<rect x=\"900\" y=\"70\" width=\"20\" height=\"" +
       coordinate(scale_height) + "\" fill=\"none\" stroke=\"black\"/>\n";
  for (int b = 0; b <= kBands; ++b)
    s += "<text class=\"scale-label\" x=\"" +
         coordinate(kScaleLeft + kScaleWidth + 6) + "\" y=\"" +
         coordinate(scale_top + scale_height - b * band_height) +
         "\" dy=\"4\">" + shortest_text(bottom_db + b * kBandDb + 0.0) +
         "</text>\n";
  // The grey of no sound, where the maps have it.
  if (silent)
    s += std::string("<rect x=\"900\" y=\"") +
         coordinate(scale_top + scale_height + 22) +
         "\" width=\"20\" height=\"12\" fill=\"" + kSilence +
         "\" stroke=\"black\"/>\n<text class=\"silence-label\" x=\"926\" y=\"" +
         coordinate(scale_top + scale_height + 32) + "\">no sound</text>\n";
  const std::string middle = coordinate(scale_top + scale_height / 2);
  s += "<text x=\"978\" y=\"" + middle +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 978 " + middle +
       ")\">" + (normalized ? "Level re on axis (dB)" : "Level (dB)") +
       "</text>\n</g>\n</svg>\n";
  return s;
}
