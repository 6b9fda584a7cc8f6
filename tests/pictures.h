// Helpers for tests of the pictures.
#ifndef RODELAK_TESTS_PICTURES_H
#define RODELAK_TESTS_PICTURES_H

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <string>
#include <vector>

// The quantities of a sheet's panels, top to bottom; a picture that is not
// XML fails the test.
inline std::vector<std::string> panel_quantities(const std::string& svg) {
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS);
  std::vector<std::string> panels;
  std::function<void(const tinyxml2::XMLElement*)> walk =
      [&](const tinyxml2::XMLElement* e) {
        for (; e; e = e->NextSiblingElement()) {
          const char* cls = e->Attribute("class");
          if (cls && std::string(cls) == "panel")
            panels.push_back(e->Attribute("data-quantity"));
          walk(e->FirstChildElement());
        }
      };
  walk(doc.RootElement());
  return panels;
}

#endif
