#include "input_parsing.h"

#include <charconv>
#include <cmath>

bool riktigt_tal(const char* text, std::size_t langd) {
  bool dom = true;
  for (std::size_t i = 0; i < langd; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) dom = false;
  }
  return langd != 0 && dom;
}

float till_varde(std::string_view text) {
  std::size_t i = 0;
  bool negativ = i < text.size() && text[i] == '-';
  if (negativ) ++i;
  bool punkt = false, siffra = false, heltalsdel = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      siffra = true;
      if (!punkt && c != '0') heltalsdel = true;
    } else if (c == '.' && !punkt) {
      punkt = true;
    } else {
      break;
    }
  }
  if (!siffra) return 0.0f;

  double d = 0.0;
  auto r = std::from_chars(text.data(), text.data() + i, d,
                           std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small a zero, with the sign kept.
    d = heltalsdel ? HUGE_VAL : 0.0;
    if (negativ) d = -d;
  }
  return static_cast<float>(d);
}

bool las_rad(std::streambuf& in, std::string& rad) {
  constexpr std::size_t kMax = 999;
  rad.clear();
  std::size_t langd = 0;
  int sista = 0;
  for (;;) {
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (langd == 0) return false;
      break;
    }
    if (c == '\n') break;
    // One character more than the text can hold tells whether a CR is the
    // last character of the line and so part of its end.
    if (rad.size() <= kMax) rad += static_cast<char>(c);
    ++langd;
    sista = c;
  }
  // A CR beyond the kept text goes with the cut below just as well.
  if (sista == '\r') rad.pop_back();
  if (rad.size() > kMax) rad.resize(kMax);
  std::size_t nul = rad.find('\0');
  if (nul != std::string::npos) rad.resize(nul);
  return true;
}

std::int32_t till_val(float v) {
  float t = std::trunc(v);
  // 2^31 is exactly representable; every float below it that truncates to a
  // whole number fits.
  if (!(t >= -2147483648.0f && t < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(t);
}
