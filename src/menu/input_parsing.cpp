#include "menu/input_parsing.h"

#include <charconv>
#include <cmath>

bool is_number_text(const char* text, std::size_t length) {
  bool valid = true;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) valid = false;
  }
  return length != 0 && valid;
}

float number_value(std::string_view text) {
  std::size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  bool point = false, digit = false, whole_part = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      if (!point && c != '0') whole_part = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0.0f;

  double d = 0.0;
  auto r = std::from_chars(text.data(), text.data() + i, d,
                           std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small a zero, with the sign kept.
    d = whole_part ? HUGE_VAL : 0.0;
    if (negative) d = -d;
  }
  return static_cast<float>(d);
}

bool read_line(std::streambuf& in, std::string& line) {
  constexpr std::size_t kMax = 999;
  line.clear();
  std::size_t length = 0;
  int last = 0;
  for (;;) {
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (length == 0) return false;
      break;
    }
    if (c == '\n') break;
    // One character more than the text can hold tells whether a CR is the
    // last character of the line and so part of its end.
    if (line.size() <= kMax) line += static_cast<char>(c);
    ++length;
    last = c;
  }
  // A CR beyond the kept text goes with the cut below just as well.
  if (last == '\r') line.pop_back();
  if (line.size() > kMax) line.resize(kMax);
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

std::int32_t menu_choice(float v) {
  float t = std::trunc(v);
  // 2^31 is exactly representable; every float below it that truncates to a
  // whole number fits.
  if (!(t >= -2147483648.0f && t < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(t);
}
