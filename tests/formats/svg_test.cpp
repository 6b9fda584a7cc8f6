// The response picture: a curve broken where a level is not finite, and
// the frequencies marked.
#include "formats/svg.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using tinyxml2::XMLElement;

// The elements of `doc` whose class is `cls`, in document order.
std::vector<const XMLElement*> of_class(const tinyxml2::XMLDocument& doc,
                                        const std::string& cls) {
  std::vector<const XMLElement*> found;
  std::function<void(const XMLElement*)> walk = [&](const XMLElement* e) {
    for (; e; e = e->NextSiblingElement()) {
      if (const char* c = e->Attribute("class"); c && cls == c)
        found.push_back(e);
      walk(e->FirstChildElement());
    }
  };
  walk(doc.RootElement());
  return found;
}

TEST(ResponseSvg, CurvesBreakWhereTheyHaveNoDataAndMarksAreDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 10 Hz to 1 kHz: x = 70 + 800 log10(f / 10) / 2.
  const Curves c{{10, 31.6227766, 100, 316.227766, 1000},
                 {"part", "whole"},
                 {{0, -10}, {-5, -10}, {nan, -10}, {-5, -10}, {0, -10}}};
  const std::string svg =
      response_svg(c, "t", {{100, "splice"}, {5, "below"}, {2000, "above"}});
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS);

  std::vector<std::string> names, points;
  for (const XMLElement* e : of_class(doc, "curve")) {
    names.push_back(e->Attribute("data-name"));
    points.push_back(e->Attribute("points"));
  }
  ASSERT_EQ(names, (std::vector<std::string>{"part", "part", "whole"}));
  // The levels' axis from 0 down to -10 dB and beyond: only the x matter.
  EXPECT_EQ(points[0].substr(0, 5), "70.0,");
  EXPECT_NE(points[0].find(" 270.0,"), std::string::npos);
  EXPECT_EQ(points[0].find(' ', points[0].find(" 270.0,") + 1),
            std::string::npos);
  EXPECT_EQ(points[1].substr(0, 6), "670.0,");
  EXPECT_NE(points[1].find(" 870.0,"), std::string::npos);
  EXPECT_EQ(std::count(points[2].begin(), points[2].end(), ' '), 4);

  const std::vector<const XMLElement*> marks = of_class(doc, "mark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_STREQ(marks[0]->Attribute("x1"), "470.0");
  const std::vector<const XMLElement*> labels = of_class(doc, "mark-label");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_STREQ(labels[0]->GetText(), "splice");
}

}  // namespace
