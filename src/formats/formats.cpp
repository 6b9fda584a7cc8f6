#include "formats/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string shortest_text(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string title_text(const std::string& title) {
  std::size_t n = 0;  // code points
  for (char c : title)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  const std::size_t size =
      std::max<std::size_t>(8, std::min<std::size_t>(15, 1560 / (n + 1)));
  const bool pressed = 0.55 * size * n > 860;
  return "<text class=\"title\" x=\"450\" y=\"26\" text-anchor=\"middle\" "
         "font-size=\"" +
         std::to_string(size) + "\"" +
         (pressed ? " textLength=\"860\" lengthAdjust=\"spacingAndGlyphs\""
                  : "") +
         ">" + xml_escaped(title) + "</text>\n";
}

std::string frequency_label(double f) {
  if (f >= 1e3) return shortest_text(f / 1e3) + "k";
  return shortest_text(f);
}

DbAxis db_axis(double high, double low) {
  DbAxis a;
  a.top = std::ceil((high + 0.5) / 5) * 5;
  a.bottom = std::max(std::floor(low / 10) * 10, a.top - 60);
  if (a.bottom >= a.top - 10) a.bottom = a.top - 10;
  a.step = a.top - a.bottom > 30 ? 10 : 5;
  return a;
}
