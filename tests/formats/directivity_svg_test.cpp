#include "formats/directivity_svg.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pictures.h"
#include "session.h"

namespace {

using tinyxml2::XMLElement;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every element of `svg` (which must parse) with its class.
std::multimap<std::string, const XMLElement*> by_class(
    const std::string& svg, tinyxml2::XMLDocument& doc) {
  EXPECT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
  std::multimap<std::string, const XMLElement*> out;
  std::function<void(const XMLElement*)> walk = [&](const XMLElement* e) {
    for (; e; e = e->NextSiblingElement()) {
      if (const char* c = e->Attribute("class")) out.emplace(c, e);
      walk(e->FirstChildElement());
    }
  };
  if (doc.RootElement()) {
    EXPECT_STREQ(doc.RootElement()->Name(), "svg");
    walk(doc.RootElement());
  }
  return out;
}

void expect_no_nan_or_inf(const std::string& svg) {
  EXPECT_FALSE(
      std::regex_search(svg, std::regex("nan|inf", std::regex::icase)));
}

#ifdef RODELAK_RSVG_CONVERT
void expect_renders(const std::string& svg) {
  const std::string folder = new_folder();
  write_file(folder + "/p.svg", svg);
  const std::string command = std::string("'") + RODELAK_RSVG_CONVERT + "' '" +
                              folder + "/p.svg' -o '" + folder + "/p.png'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(folder + "/p.png"), 1000u);
  std::filesystem::remove_all(folder);
}
#else
void expect_renders(const std::string&) {}
#endif

TEST(DirectivitySvg, SpinoramaHasTheCurvesTheirLegendsAndTheDIsBelow) {
  const std::vector<double> f = {100, 1000, 10000};
  Cta2034Curves c;
  c.on_axis = {85, cta2034_floor_db, 84};  // silent at 1 kHz: a break
  c.listening_window = {85, 84.5, 83};
  c.early_reflections = {84, 82, kNaN};
  c.sound_power = {83, 80, 76};
  c.estimated_in_room = {83.5, 81, 78};
  c.early_reflections_di = {1, 2.5, kInf};
  c.sound_power_di = {2, 4.5, 7};
  const std::string svg = spinorama_svg(f, c, "two-way");
  expect_no_nan_or_inf(svg);
  EXPECT_EQ(panel_quantities(svg),
            (std::vector<std::string>{"Level", "Directivity index"}));

  tinyxml2::XMLDocument doc;
  const auto e = by_class(svg, doc);
  std::map<std::string, std::vector<std::string>> strokes;  // per name
  std::map<std::string, std::set<std::string>> points;      // distinct ones
  for (auto [it, end] = e.equal_range("curve"); it != end; ++it) {
    const std::string name = it->second->Attribute("data-name");
    strokes[name].push_back(it->second->Attribute("stroke"));
    std::istringstream in(it->second->Attribute("points"));
    for (std::string p; in >> p;) points[name].insert(p);
  }
  // The floor and the missing values leave their points out.
  const std::map<std::string, std::size_t> expected = {
      {"On axis", 2},           {"Listening window", 3},
      {"Early reflections", 2}, {"Sound power", 3},
      {"Estimated in-room", 3}, {"Early reflections DI", 2},
      {"Sound power DI", 3}};
  for (const auto& [name, n] : expected)
    EXPECT_EQ(points[name].size(), n) << name;
  // The on-axis curve is broken at 1 kHz; the DIs wear the colours of the
  // curves they are taken against.
  EXPECT_EQ(strokes["On axis"].size(), 2u);
  EXPECT_EQ(strokes["Early reflections DI"][0],
            strokes["Early reflections"][0]);
  EXPECT_EQ(strokes["Sound power DI"][0], strokes["Sound power"][0]);
  EXPECT_NE(strokes["Sound power DI"][0], strokes["Early reflections DI"][0]);

  std::set<std::string> legend;
  for (auto [it, end] = e.equal_range("legend"); it != end; ++it)
    for (auto* t = it->second->FirstChildElement("text"); t;
         t = t->NextSiblingElement("text"))
      legend.insert(t->GetText());
  for (const auto& [name, n] : expected)
    EXPECT_EQ(legend.count(name), 1u) << name;
  expect_renders(svg);

  c.sound_power.pop_back();
  EXPECT_THROW(spinorama_svg(f, c, "t"), std::invalid_argument);
}

// A plane whose level falls 1 dB per 5 degrees off the axis at every
// frequency: 90 - |a| / 5 dB.
PolarMap cone(double v_scale = 1) {
  PolarMap m;
  for (int a = -180; a <= 180; a += 5) {
    m.angles_deg.push_back(a);
    const double level = 90 - v_scale * std::abs(a) / 5.0;
    m.level_db.push_back({level, level, level, level});
  }
  return m;
}

// The y of each end of each contour path, per level.
std::map<double, std::set<double>> contour_heights(
    const std::multimap<std::string, const XMLElement*>& e,
    const std::string& plane) {
  std::map<double, std::set<double>> out;
  for (auto [it, end] = e.equal_range("contour"); it != end; ++it) {
    const XMLElement* map = it->second->Parent()->ToElement();
    if (plane != map->Attribute("data-plane")) continue;
    const double level = it->second->DoubleAttribute("data-level");
    const std::string d = it->second->Attribute("d");
    static const std::regex point("(-?[0-9.]+),(-?[0-9.]+)");
    for (std::sregex_iterator m(d.begin(), d.end(), point), stop; m != stop;
         ++m)
      out[level].insert(std::stod((*m)[2]));
  }
  return out;
}

TEST(DirectivitySvg, PolarMapsContourEveryThreeDecibels) {
  const std::vector<double> f = {200, 1000, 5000, 20000};
  for (bool normalized : {false, true}) {
    SCOPED_TRACE(normalized);
    const std::string svg =
        polar_svg(f, cone(), cone(2), normalized, "woofer and tweeter");
    expect_no_nan_or_inf(svg);
    tinyxml2::XMLDocument doc;
    const auto e = by_class(svg, doc);
    ASSERT_EQ(e.count("map"), 2u);
    EXPECT_EQ(e.count("silence-label"), 0u);  // sound everywhere

    // The scale: its top the highest level, 90 dB or 0 dB re on axis, in
    // twelve bands of 3 dB, labelled at each edge.
    std::vector<double> labels;
    for (auto [it, end] = e.equal_range("scale-label"); it != end; ++it)
      labels.push_back(std::stod(it->second->GetText()));
    const double top = normalized ? 0 : 90;
    ASSERT_EQ(labels.size(), 13u);
    for (int b = 0; b <= 12; ++b) EXPECT_EQ(labels[b], top - 36 + 3 * b);

    // The map is 300 px high for -180 ... 180: angle a at
    // 70 + 300 (180 - a) / 360. The horizontal plane's level L = top - 3 k
    // is at |a| = 15 k degrees, the vertical's at 7.5 k.
    auto y_of = [](double a, double map_top) {
      return map_top + 300 * (180 - a) / 360;
    };
    for (const auto& [plane, map_top, per_band] :
         {std::tuple<std::string, double, double>{"horizontal", 70, 15},
          {"vertical", 460, 7.5}}) {
      const auto heights = contour_heights(e, plane);
      EXPECT_EQ(heights.size(), 11u) << plane;
      for (const auto& [level, ys] : heights) {
        SCOPED_TRACE(plane + " " + std::to_string(level));
        const double a = (top - level) / 3 * per_band;
        // Straight across: every end at one of the two heights, to the
        // picture's tenth of a pixel.
        const double above = y_of(a, map_top), below = y_of(-a, map_top);
        for (double y : ys)
          EXPECT_LE(std::min(std::abs(y - above), std::abs(y - below)), 0.051);
        EXPECT_NEAR(*ys.begin(), above, 0.051);
        EXPECT_NEAR(*ys.rbegin(), below, 0.051);
      }
    }
    expect_renders(svg);
  }
}

TEST(DirectivitySvg, NormalisedAxisSitsInTheBandBelowZero) {
  // Normalised, the axis is exactly 0 dB; 0.5 dB more at +-90 degrees puts
  // the scale's top at 3 dB. The axis's cells share the colour of those at
  // +-5 degrees (-1 dB, in the band from -3 to 0), and the 0 dB line runs
  // only round the bumps (y 145 and 295), never along the axis (y 220).
  PolarMap h = cone();
  for (std::size_t a : {18u, 54u})
    for (double& v : h.level_db[a]) v += 18.5;
  const std::string svg =
      polar_svg({100, 1000, 10000, 20000}, h, cone(), true, "t");
  tinyxml2::XMLDocument doc;
  const auto e = by_class(svg, doc);
  std::map<double, std::string> colour_at;  // a cell's y -> its band's fill
  for (auto [it, end] = e.equal_range("band"); it != end; ++it) {
    if (std::string(it->second->Parent()->Parent()->ToElement()->Attribute(
            "data-plane")) != "horizontal")
      continue;
    for (auto* r = it->second->FirstChildElement("rect"); r;
         r = r->NextSiblingElement("rect"))
      colour_at[r->DoubleAttribute("y") + r->DoubleAttribute("height") / 2] =
          it->second->Attribute("fill");
  }
  auto colour_near = [&](double y) {
    return colour_at.lower_bound(y - 1)->second;
  };
  const double per_5_deg = 300.0 / 72;
  EXPECT_EQ(colour_near(220), colour_near(220 - per_5_deg));
  EXPECT_EQ(colour_near(220), colour_near(220 + per_5_deg));
  const auto heights = contour_heights(e, "horizontal");
  ASSERT_TRUE(heights.count(0));
  for (double y : heights.at(0)) EXPECT_GT(std::abs(y - 220), 60);
}

TEST(DirectivitySvg, PolarMapsBearSilenceAndRefuseBadMaps) {
  const std::vector<double> f = {100, 1000, 10000, 20000};
  PolarMap h = cone(), v = cone();
  for (auto& row : h.level_db) row[1] = kNaN;
  h.level_db[36][2] = cta2034_floor_db;  // nothing on the axis
  v.level_db[0][0] = kInf;
  v.level_db[5][3] = -kInf;
  v.level_db[6][3] = std::numeric_limits<double>::max();  // as silent
  for (bool normalized : {false, true}) {
    SCOPED_TRACE(normalized);
    const std::string svg = polar_svg(f, h, v, normalized, "t");
    expect_no_nan_or_inf(svg);
    tinyxml2::XMLDocument doc;
    const auto e = by_class(svg, doc);
    EXPECT_EQ(e.count("map"), 2u);
    // The silent cells are grey: on the horizontal map the 1 kHz column
    // (joined at 0 degrees by the silent axis at 10 kHz, and normalised,
    // by the whole column it leaves without a reference), one run a row; on
    // the vertical the two infinite levels and the largest double.
    std::map<std::string, int> grey;  // rectangles per plane
    for (auto [it, end] = e.equal_range("band"); it != end; ++it)
      if (std::string(it->second->Attribute("fill")) == "#d0d0d0")
        for (auto* r = it->second->FirstChildElement("rect"); r;
             r = r->NextSiblingElement("rect"))
          ++grey[it->second->Parent()->Parent()->ToElement()->Attribute(
              "data-plane")];
    EXPECT_EQ(grey["horizontal"], 73);
    EXPECT_EQ(grey["vertical"], 3);
    EXPECT_EQ(e.count("silence-label"), 1u);
  }

  PolarMap short_row = cone();
  short_row.level_db[3].pop_back();
  PolarMap falling = cone();
  std::swap(falling.angles_deg[0], falling.angles_deg[1]);
  PolarMap one_angle;
  one_angle.angles_deg = {0};
  one_angle.level_db = {{1, 1, 1, 1}};
  for (const PolarMap& bad : {short_row, falling, one_angle})
    EXPECT_THROW(polar_svg(f, bad, cone(), false, "t"), std::invalid_argument);
  for (const std::vector<double>& bad_f :
       {std::vector<double>{100}, {100, 1000, 1000, 2000}, {0, 1, 2, 3}})
    EXPECT_THROW(polar_svg(bad_f, cone(), cone(), false, "t"),
                 std::invalid_argument);
}

}  // namespace
