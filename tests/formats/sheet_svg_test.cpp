#include "formats/sheet_svg.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/svg.h"
#include "session.h"

#ifdef RODELAK_RSVG_CONVERT
#include <zlib.h>
#endif

namespace {

using tinyxml2::XMLElement;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Point {
  double x, y;
};

// What a test reads back from one panel of the picture.
struct Panel {
  std::string quantity, unit, heading;
  double top = 0, bottom = 0;                         // of its frame
  std::vector<std::pair<double, double>> levels;      // label value, y
  std::vector<std::pair<std::string, double>> freqs;  // label, x
  std::map<std::string, std::vector<std::vector<Point>>> curves;
  std::vector<const XMLElement*> limits;
  std::vector<std::string> limit_labels, legend;
  std::string clip;  // the clip-path of the curves
};

bool Has(const XMLElement* e, const char* attribute, const char* value) {
  const char* a = e->Attribute(attribute);
  return a && std::string(a) == value;
}

std::vector<Point> Points(const char* text) {
  std::vector<Point> out;
  std::istringstream in(text);
  for (std::string p; in >> p;) {
    std::size_t comma = p.find(',');
    out.push_back(
        {std::stod(p.substr(0, comma)), std::stod(p.substr(comma + 1))});
  }
  return out;
}

Panel ReadPanel(const XMLElement* g) {
  Panel p;
  p.quantity = g->Attribute("data-quantity");
  p.unit = g->Attribute("data-unit");
  std::function<void(const XMLElement*, bool)> walk = [&](const XMLElement* e,
                                                          bool in_legend) {
    std::string name = e->Name();
    const char* text = e->GetText() ? e->GetText() : "";
    if (Has(e, "class", "frame")) {
      p.top = e->DoubleAttribute("y");
      p.bottom = p.top + e->DoubleAttribute("height");
    } else if (Has(e, "class", "level-label")) {
      p.levels.emplace_back(std::stod(text), e->DoubleAttribute("y"));
    } else if (Has(e, "class", "frequency-label")) {
      p.freqs.emplace_back(text, e->DoubleAttribute("x"));
    } else if (Has(e, "class", "panel-heading")) {
      p.heading = text;
    } else if (name == "polyline" && Has(e, "class", "curve")) {
      p.curves[e->Attribute("data-name")].push_back(
          Points(e->Attribute("points")));
      p.clip = e->Parent()->ToElement()->Attribute("clip-path");
    } else if (name == "line" && Has(e, "class", "limit")) {
      p.limits.push_back(e);
    } else if (Has(e, "class", "limit-label")) {
      p.limit_labels.push_back(text);
    } else if (name == "text" && in_legend) {
      p.legend.push_back(text);
    }
    in_legend = in_legend || Has(e, "class", "legend");
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
      walk(c, in_legend);
  };
  walk(g, false);
  // The highest first, whatever order they were written in.
  std::sort(p.levels.rbegin(), p.levels.rend());
  return p;
}

// Parses `svg`, failing the test unless it is well-formed SVG.
std::vector<Panel> Read(const std::string& svg, tinyxml2::XMLDocument& doc) {
  EXPECT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
  std::vector<Panel> panels;
  const XMLElement* root = doc.RootElement();
  if (!root) return panels;
  EXPECT_STREQ(root->Name(), "svg");
  EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
  for (auto* g = root->FirstChildElement("g"); g;
       g = g->NextSiblingElement("g"))
    if (Has(g, "class", "panel")) panels.push_back(ReadPanel(g));
  return panels;
}

// The value at height `y` by the panel's tick labels, which must be evenly
// spaced: the y axis is linear.
double ValueAt(const Panel& p, double y) {
  const auto& [v0, y0] = p.levels.front();
  const auto& [v1, y1] = p.levels.back();
  return v0 + (y - y0) * (v1 - v0) / (y1 - y0);
}

// The height of `v` by the labels, the inverse of ValueAt.
double YOf(const Panel& p, double v) {
  const auto& [v0, y0] = p.levels.front();
  const auto& [v1, y1] = p.levels.back();
  return y0 + (v - v0) * (y1 - y0) / (v1 - v0);
}

// 4 to 8 labels, a step of 1, 2 or 5 times a power of ten between them, on a
// straight line from high values at the top to low ones at the bottom.
void ExpectNiceTicks(const Panel& p) {
  ASSERT_GE(p.levels.size(), 4u);
  ASSERT_LE(p.levels.size(), 8u);
  double step = p.levels[0].first - p.levels[1].first;
  ASSERT_GT(step, 0);
  double mantissa = step / std::pow(10, std::floor(std::log10(step) + 1e-6));
  EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
              std::abs(mantissa - 5) < 1e-6)
      << step;
  for (const auto& [v, y] : p.levels) {
    EXPECT_NEAR(std::remainder(v, step), 0, step * 1e-6) << v;
    EXPECT_NEAR(y, YOf(p, v), 0.1) << v;  // both rounded to 0.1 px
    EXPECT_GE(y, p.top - 0.05);
    EXPECT_LE(y, p.bottom + 0.05);
  }
  for (std::size_t i = 1; i < p.levels.size(); ++i) {
    EXPECT_NEAR(p.levels[i - 1].first - p.levels[i].first, step, step * 1e-6);
    EXPECT_LT(p.levels[i - 1].second, p.levels[i].second);
  }
}

// Every point of `name` where `values` has a finite value, in turn.
void ExpectCurve(const Panel& p, const std::string& name,
                 const std::vector<double>& values) {
  ASSERT_EQ(p.curves.count(name), 1u) << name;
  std::vector<Point> all;
  for (const auto& run : p.curves.at(name)) {
    // A dot is its one point twice.
    bool dot = run.size() == 2 && run[0].x == run[1].x;
    all.insert(all.end(), run.begin(), dot ? run.begin() + 1 : run.end());
  }
  std::size_t k = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    ASSERT_LT(k, all.size());
    // The labels sit at 0.1 px, so their line is good to about 0.2 px.
    EXPECT_NEAR(all[k++].y, YOf(p, v), 0.2) << name << " " << v;
  }
  EXPECT_EQ(k, all.size());
}

// 31 frequencies, ten to the decade from 10 Hz to 10 kHz.
std::vector<double> Decades() {
  std::vector<double> f;
  for (int i = 0; i <= 30; ++i) f.push_back(std::pow(10, 1 + i / 10.0));
  return f;
}

// One curve per panel, the value of `v` at every frequency.
std::vector<std::vector<double>> Rows(const std::vector<double>& v) {
  std::vector<std::vector<double>> rows;
  for (double x : v) rows.push_back({x});
  return rows;
}

// `n` values from `a` to `b` in even steps.
std::vector<double> Ramp(double a, double b, std::size_t n = 31) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(a + (b - a) * i / (n - 1));
  return v;
}

TEST(SheetSvg, PanelsShareOneFrequencyAxis) {
  const std::vector<double> f = Decades();
  std::vector<std::vector<double>> spl;
  for (std::size_t i = 0; i < f.size(); ++i)
    spl.push_back({80.0 + i / 3.0, 85});
  std::vector<SheetPanel> panels = {
      {"SPL", "dB", {"sealed", "vented"}, spl, {}, ""},
      {"Impedance", "ohm", {"box"}, Rows(Ramp(6, 40)), {}, ""},
      {"Excursion", "mm", {"woofer"}, Rows(Ramp(12, 0.5)), 7.0, "Xmax 7 mm"},
  };
  tinyxml2::XMLDocument doc;
  std::vector<Panel> read = Read(sheet_svg(f, panels, "vented box"), doc);
  ASSERT_EQ(read.size(), 3u);

  const struct {
    const char *quantity, *unit, *heading;
  } expected[] = {{"SPL", "dB", "SPL (dB)"},
                  {"Impedance", "ohm", "Impedance (ohm)"},
                  {"Excursion", "mm", "Excursion (mm)"}};
  // The decades of a three-decade axis 800 px wide from x = 70.
  const std::vector<std::pair<std::string, double>> decades = {
      {"10", 70},
      {"100", 70 + 800 / 3.0},
      {"1k", 70 + 1600 / 3.0},
      {"10k", 870}};
  double above = 0;
  for (std::size_t n = 0; n < read.size(); ++n) {
    const Panel& p = read[n];
    SCOPED_TRACE(p.quantity);
    EXPECT_EQ(p.quantity, expected[n].quantity);
    EXPECT_EQ(p.unit, expected[n].unit);
    EXPECT_EQ(p.heading, expected[n].heading);
    // One below the other, within the picture.
    EXPECT_GT(p.top, above + 40);
    above = p.bottom;
    ASSERT_EQ(p.freqs.size(), decades.size());
    for (std::size_t d = 0; d < decades.size(); ++d) {
      EXPECT_EQ(p.freqs[d].first, decades[d].first);
      EXPECT_NEAR(p.freqs[d].second, decades[d].second, 0.051);
    }
    // Frequency i is i/30 of the way along the axis.
    for (const auto& [name, runs] : p.curves) {
      ASSERT_EQ(runs.size(), 1u) << name;
      ASSERT_EQ(runs[0].size(), f.size()) << name;
      for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR(runs[0][i].x, 70 + 800 * i / 30.0, 0.051) << name << i;
    }
  }
  EXPECT_GT(doc.RootElement()->DoubleAttribute("height"), above + 30);
  EXPECT_EQ(doc.RootElement()->DoubleAttribute("width"), 900);
  EXPECT_EQ(read[0].legend, (std::vector<std::string>{"sealed", "vented"}));
  EXPECT_TRUE(read[1].legend.empty());
  EXPECT_TRUE(read[0].limits.empty());
  EXPECT_EQ(read[2].limit_labels, std::vector<std::string>{"Xmax 7 mm"});
}

TEST(SheetSvg, ValuesMapLinearlyOntoNiceTicks) {
  const struct {
    const char* what;
    std::vector<double> values;
    std::optional<double> limit;
  } cases[] = {
      {"excursion under its limit", Ramp(0.3, 5.2), 7.0},
      {"port air speed over its limit", Ramp(2, 23), 17.0},
      {"group delay below zero", Ramp(-2, 5), {}},
      {"all below zero", Ramp(-4, -1), {}},
      {"constant", Ramp(3, 3), {}},
      {"all zero", Ramp(0, 0), {}},
      {"tiny", Ramp(0, 0.004), {}},
      {"large", Ramp(1200, 18000), {}},
  };
  const std::vector<double> f = Decades();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SheetPanel> panels = {
        {"Quantity", "u", {"curve"}, Rows(c.values), c.limit, "limit"}};
    tinyxml2::XMLDocument doc;
    std::vector<Panel> read = Read(sheet_svg(f, panels, "t"), doc);
    ASSERT_EQ(read.size(), 1u);
    const Panel& p = read[0];
    ExpectNiceTicks(p);
    ExpectCurve(p, "curve", c.values);

    // The axis runs from zero, or lower, to above the values and the limit.
    double low =
        std::min(0.0, *std::min_element(c.values.begin(), c.values.end()));
    double high =
        std::max(0.0, *std::max_element(c.values.begin(), c.values.end()));
    if (c.limit) high = std::max(high, *c.limit);
    double bottom = ValueAt(p, p.bottom), top = ValueAt(p, p.top);
    double span = top - bottom;
    if (low == 0)
      EXPECT_NEAR(bottom, 0, span / 500);
    else
      EXPECT_LT(bottom, low);
    EXPECT_GT(top, high);
    // Not needlessly wide: the values fill about half of it at least.
    if (high > low) {
      EXPECT_GT((high - low) / span, 0.45);
    }

    if (c.limit) {
      ASSERT_EQ(p.limits.size(), 1u);
      const XMLElement* line = p.limits[0];
      EXPECT_NEAR(line->DoubleAttribute("y1"), YOf(p, *c.limit), 0.2);
      EXPECT_EQ(line->DoubleAttribute("y1"), line->DoubleAttribute("y2"));
      EXPECT_NE(line->Attribute("stroke-dasharray"), nullptr);
      EXPECT_EQ(p.limit_labels, std::vector<std::string>{"limit"});
    } else {
      EXPECT_TRUE(p.limits.empty());
    }
  }
}

TEST(SheetSvg, LevelAxisShowsAtMostSixtyDecibels) {
  // The top is the highest level (or limit) plus 0.5, rounded up to 5 dB;
  // the bottom the lowest rounded down to 10 dB, 60 dB down at most and
  // 10 dB at least.
  const struct {
    std::vector<double> values;
    std::optional<double> limit;
    double top, bottom;
  } cases[] = {
      {Ramp(90.2, 0), {}, 95, 35},    {Ramp(80, 84), {}, 85, 75},
      {Ramp(70, 95), {}, 100, 70},    {Ramp(-30, -3), {}, 0, -30},
      {Ramp(60, 90), 104.6, 110, 60},
  };
  const std::vector<double> f = Decades();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.front());
    std::vector<SheetPanel> panels = {
        {"Maximum SPL", "dB", {"a"}, Rows(c.values), c.limit, "target"},
        {"SPL", "dB", {"b"}, Rows(c.values), {}, ""}};
    tinyxml2::XMLDocument doc;
    std::vector<Panel> read = Read(sheet_svg(f, panels, "t"), doc);
    ASSERT_EQ(read.size(), 2u);
    const Panel& p = read[0];
    ExpectNiceTicks(p);
    EXPECT_NEAR(ValueAt(p, p.top), c.top, 0.1);
    EXPECT_NEAR(ValueAt(p, p.bottom), c.bottom, 0.1);
    if (c.limit) {
      EXPECT_NEAR(p.limits.at(0)->DoubleAttribute("y1"), YOf(p, *c.limit), 0.2);
    }

    // Levels below the bottom are drawn just past it and clipped there.
    const std::vector<Point>& points = p.curves.at("a").at(0);
    ASSERT_EQ(points.size(), c.values.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (c.values[i] >= c.bottom) {
        EXPECT_NEAR(points[i].y, YOf(p, c.values[i]), 0.2) << c.values[i];
      } else {
        EXPECT_GT(points[i].y, p.bottom);
        EXPECT_LE(points[i].y, p.bottom + 20);
      }
    }
    // Each panel's curves are clipped to its own frame.
    EXPECT_NE(read[0].clip, read[1].clip);
    for (const Panel& q : read) {
      ASSERT_EQ(q.clip.rfind("url(#", 0), 0u) << q.clip;
      std::string id = q.clip.substr(5, q.clip.size() - 6);
      const XMLElement* rect = nullptr;
      std::function<void(const XMLElement*)> find = [&](const XMLElement* e) {
        if (Has(e, "id", id.c_str())) rect = e->FirstChildElement("rect");
        for (auto* k = e->FirstChildElement(); k; k = k->NextSiblingElement())
          find(k);
      };
      find(doc.RootElement());
      ASSERT_NE(rect, nullptr) << id;
      EXPECT_EQ(rect->DoubleAttribute("y"), q.top);
      EXPECT_EQ(rect->DoubleAttribute("y") + rect->DoubleAttribute("height"),
                q.bottom);
      EXPECT_EQ(rect->DoubleAttribute("x"), 70);
      EXPECT_EQ(rect->DoubleAttribute("width"), 800);
    }
  }
}

TEST(SheetSvg, MissingValuesBreakTheCurve) {
  const std::vector<double> f = Decades();
  std::vector<double> values = Ramp(1, 8);
  values[3] = kNaN;
  values[5] = kInf;  // 4 is left alone between them
  values[9] = -kInf;
  values[10] = 1e13;
  values[20] = kNaN;
  std::vector<std::vector<double>> rows = Rows(values);
  rows[30].clear();  // a short row: the last value is missing too
  std::vector<double> drawn = values;
  drawn[10] = drawn[30] = kNaN;

  std::vector<SheetPanel> panels = {
      {"Group delay", "ms", {"delay"}, rows, kNaN, "never"},
      {"SPL", "dB", {"nothing"}, Rows(Ramp(kNaN, kNaN)), {}, ""},
      {"Excursion", "mm", {"none"}, Rows(Ramp(-kInf, -kInf)), {}, ""},
  };
  std::string svg = sheet_svg(f, panels, "gaps");
  std::string lower = svg;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_EQ(lower.find("nan"), std::string::npos);
  EXPECT_EQ(lower.find("inf"), std::string::npos);

  tinyxml2::XMLDocument doc;
  std::vector<Panel> read = Read(svg, doc);
  ASSERT_EQ(read.size(), 3u);
  const Panel& p = read[0];
  ExpectNiceTicks(p);
  ExpectCurve(p, "delay", drawn);
  // Runs 0-2, 4 (a dot: the one point twice), 6-8, 11-19 and 21-29.
  std::vector<std::size_t> sizes;
  for (const auto& run : p.curves.at("delay")) sizes.push_back(run.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 2, 3, 9, 9}));
  const auto& dot = p.curves.at("delay")[1];
  EXPECT_EQ(dot[0].x, dot[1].x);
  EXPECT_EQ(dot[0].y, dot[1].y);
  // The values left out do not stretch the axis.
  EXPECT_LT(ValueAt(p, p.top), 20);
  EXPECT_TRUE(p.limits.empty());
  EXPECT_TRUE(p.limit_labels.empty());
  // Panels with nothing to draw still have their grid and ticks.
  for (std::size_t n = 1; n < read.size(); ++n) {
    EXPECT_TRUE(read[n].curves.empty());
    ExpectNiceTicks(read[n]);
    EXPECT_EQ(read[n].freqs.size(), 4u);
  }
}

TEST(SheetSvg, TextIsEscaped) {
  const std::string title = "a<b & \"c\"\x01>'";
  std::vector<SheetPanel> panels = {{"<Q&A>",
                                     "m/s \"x\"",
                                     {"L&R", "<sum>"},
                                     {{1, 2}, {3, 4}},
                                     2.5,
                                     "17 < x & y"}};
  tinyxml2::XMLDocument doc;
  std::vector<Panel> read = Read(sheet_svg({20, 200}, panels, title), doc);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_STREQ(doc.RootElement()->FirstChildElement("title")->GetText(),
               "a<b & \"c\">'");
  EXPECT_EQ(read[0].quantity, "<Q&A>");
  EXPECT_EQ(read[0].unit, "m/s \"x\"");
  EXPECT_EQ(read[0].heading, "<Q&A> (m/s \"x\")");
  EXPECT_EQ(read[0].legend, (std::vector<std::string>{"L&R", "<sum>"}));
  EXPECT_EQ(read[0].curves.count("L&R"), 1u);
  EXPECT_EQ(read[0].limit_labels, std::vector<std::string>{"17 < x & y"});
}

// The title element of a picture, and its lines: its text, or its tspans'.
const XMLElement* TitleOf(const tinyxml2::XMLDocument& doc) {
  const XMLElement* text = doc.RootElement()->FirstChildElement("text");
  while (text && std::string(text->Attribute("class") ? text->Attribute("class")
                                                      : "") != "title")
    text = text->NextSiblingElement("text");
  return text;
}
std::vector<std::string> TitleLines(const XMLElement* title) {
  std::vector<std::string> lines;
  const XMLElement* span = title->FirstChildElement("tspan");
  if (!span) return {title->GetText() ? title->GetText() : ""};
  for (; span; span = span->NextSiblingElement("tspan"))
    lines.push_back(span->GetText() ? span->GetText() : "");
  return lines;
}

// Titles of both kinds of picture: one line of 15 px while it fits, then
// smaller down to the labels' 13 px, then two lines broken at a space, and
// only beyond two lines smaller type; never cut, never pressed by
// textLength.
TEST(SheetSvg, LongTitlesAreSizedAndWrapped) {
  auto repeat = [](const std::string& word, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + word;
    return s;
  };
  const struct {
    std::string title;
    int size;
    std::size_t lines;
  } cases[] = {
      // Letters 0.65 em, spaces 0.36 em, within 860 px.
      {"rodelak crossover --freq 2500", 15, 1},
      {repeat("abcd", 17), 15, 1},  // 49.96 em: 17.2 px
      {repeat("abcd", 20), 14, 1},  // 58.84 em: 14.6 px
      {repeat("abcd", 22), 13, 1},  // 64.76 em: 13.3 px
      {repeat("abcd", 40), 13, 2},  // 118.04 em: two lines at 13 px
      {repeat("\xC3\xA5\xC3\xA5\xC3\xA5", 40), 13, 2},  // two bytes each
      {std::string(150, 'w'), 13, 2},  // one long word, 0.85 em a letter
      // 591.6 em: 2.9 px for two full lines, 2 px as they break.
      {repeat("abcd", 200), 2, 2},
  };
  for (const auto& c : cases) {
    Curves curves{{20, 200}, {"a"}, {{1}, {2}}};
    for (const std::string& svg :
         {sheet_svg({20, 200}, {}, c.title), response_svg(curves, c.title)}) {
      SCOPED_TRACE(c.title + svg.substr(0, 40));
      tinyxml2::XMLDocument doc;
      ASSERT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS);
      const XMLElement* text = TitleOf(doc);
      ASSERT_TRUE(text);
      EXPECT_EQ(text->IntAttribute("font-size"), c.size);
      EXPECT_EQ(text->Attribute("textLength"), nullptr);
      std::vector<std::string> lines = TitleLines(text);
      ASSERT_EQ(lines.size(), c.lines);
      // All of it, broken at spaces where it has them.
      std::string whole = lines[0];
      for (std::size_t k = 1; k < lines.size(); ++k)
        whole += (c.title.find(' ') == std::string::npos ? "" : " ") + lines[k];
      EXPECT_EQ(whole, c.title);
      for (const std::string& line : lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ');
      }
    }
  }
}

#ifdef RODELAK_RSVG_CONVERT
// An 8-bit RGB or RGBA PNG as rsvg-convert writes it: its rows' darkest
// channel per pixel.
struct Gray {
  std::size_t width = 0, height = 0;
  std::vector<unsigned char> dark;  // row by row, 255 white
};
std::optional<Gray> ReadPng(const std::string& path) {
  std::string png = read_file(path);
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(png[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(png[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(png[at + 2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(png[at + 3]));
  };
  Gray g;
  std::size_t channels = 0;
  std::string idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::size_t length = be32(at);
    std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      g.width = be32(at + 8), g.height = be32(at + 12);
      if (png[at + 16] != 8 || png[at + 20] != 0) return std::nullopt;
      channels = png[at + 17] == 6 ? 4 : png[at + 17] == 2 ? 3 : 0;
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (!channels) return std::nullopt;
  const std::size_t stride = g.width * channels;
  std::vector<unsigned char> raw((stride + 1) * g.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK)
    return std::nullopt;
  std::vector<unsigned char> prior(stride, 0), row(stride);
  for (std::size_t y = 0; y < g.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    for (std::size_t i = 0; i < stride; ++i) {
      int a = i >= channels ? row[i - channels] : 0, b = prior[i],
          c = i >= channels ? prior[i - channels] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
          pc = std::abs(p - c);
      int predictor = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? (pa <= pb && pa <= pc ? a
                                       : pb <= pc           ? b
                                                            : c)
                                    : 0;
      row[i] = static_cast<unsigned char>(in[i] + predictor);
    }
    for (std::size_t x = 0; x < g.width; ++x) {
      const unsigned char* px = &row[x * channels];
      // Over white, as the picture's own background is.
      int alpha = channels == 4 ? px[3] : 255;
      int darkest = 255;
      for (int k = 0; k < 3; ++k)
        darkest =
            std::min(darkest, (px[k] * alpha + 255 * (255 - alpha)) / 255);
      g.dark.push_back(static_cast<unsigned char>(darkest));
    }
    prior = row;
  }
  return g;
}

// Long titles through a renderer that ignores textLength: their dark
// pixels stay clear of the picture's edges and of the plot below, and
// reach both halves of the width.
TEST(SheetSvg, LongTitlesRenderWithinThePicture) {
  const std::string folder = new_folder();
  const std::string titles[] = {
      // A fit's command line: digits and capitals, wider than 0.55 em.
      "rodelak circuit three-way.cir --fit L1,C1,C2,L2,L3,C3,C4,L4,R1 "
      "--target woofer=lp:lr4:400 --target mid=bp:lr4:400:3500 --target "
      "tweeter=hp:lr4:3500 --fit-range 200:20000 --save SAVED.cir",
      std::string(140, 'W'),
      std::string(118, '0'),
  };
  Curves curves{{20, 20000}, {"a"}, {{1}, {2}}};
  int n = 0;
  for (const std::string& title : titles)
    for (const std::string& svg :
         {sheet_svg({20, 20000}, {}, title), response_svg(curves, title)}) {
      SCOPED_TRACE(title + " " + svg.substr(0, 60));
      const std::string base = folder + "/t" + std::to_string(n++);
      write_file(base + ".svg", svg);
      const std::string command = std::string("'") + RODELAK_RSVG_CONVERT +
                                  "' '" + base + ".svg' -o '" + base + ".png'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::optional<Gray> g = ReadPng(base + ".png");
      ASSERT_TRUE(g);
      ASSERT_EQ(g->width, 900u);
      std::size_t left = g->width, right = 0, bottom = 0;
      for (std::size_t y = 0; y < 48; ++y)
        for (std::size_t x = 0; x < g->width; ++x)
          if (g->dark[y * g->width + x] < 128) {
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
          }
      EXPECT_GE(left, 10u);
      EXPECT_LE(right, g->width - 11);
      EXPECT_LT(left, 300u);
      EXPECT_GT(right, 600u);
      EXPECT_LT(bottom, 45u);  // above the legend's line at 55 px
    }
  std::filesystem::remove_all(folder);
}
#endif

// A circuit's many drivers and their sum: a colour each, up to ten.
TEST(SheetSvg, TenCurvesTenColours) {
  SheetPanel p{"Level", "dB", {}, {{}, {}}, {}, {}};
  for (int n = 0; n < 10; ++n) {
    p.names.push_back("d" + std::to_string(n));
    p.rows[0].push_back(-n);
    p.rows[1].push_back(-n);
  }
  const std::string svg = sheet_svg({20, 200}, {p}, "t");
  std::map<std::string, std::string> colour;  // curve -> stroke
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos;
       at = svg.find("<polyline", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    auto attribute = [&](const std::string& name) {
      std::size_t b = element.find(name + "=\"") + name.size() + 2;
      return element.substr(b, element.find('"', b) - b);
    };
    colour[attribute("data-name")] = attribute("stroke");
  }
  ASSERT_EQ(colour.size(), 10u);
  std::set<std::string> distinct;
  for (const auto& c : colour) distinct.insert(c.second);
  EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
