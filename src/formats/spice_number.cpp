#include "formats/spice_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/decimal.h"
#include "formats/text.h"

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

double suffix_scale(const std::string& rest, std::size_t& skip) {
  skip = 0;
  if (rest.rfind("meg", 0) == 0) return skip = 3, 1e6;
  if (rest.rfind("mil", 0) == 0) return skip = 3, 25.4e-6;
  if (rest.empty()) return 1;
  skip = 1;
  switch (rest[0]) {
    case 't':
      return 1e12;
    case 'g':
      return 1e9;
    case 'k':
      return 1e3;
    case 'm':
      return 1e-3;
    case 'u':
      return 1e-6;
    case 'n':
      return 1e-9;
    case 'p':
      return 1e-12;
    case 'f':
      return 1e-15;
  }
  skip = 0;
  return 1;
}

}  // namespace

SpiceNumber scan_spice_number(std::string_view text) {
  SpiceNumber n;
  std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-');
  const bool starts =
      i < text.size() &&
      (is_digit(text[i]) ||
       (text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1])));
  const Decimal d = starts ? scan_decimal(text) : Decimal{};
  if (d.status == Decimal::kNone) {
    n.error = SpiceNumber::kNotNumber;
    return n;
  }
  if (d.status == Decimal::kOverflow) {
    n.error = SpiceNumber::kOutOfRange;
    return n;
  }
  const std::string rest = lower(text.substr(d.end));
  std::size_t skip = 0;
  const double scale = suffix_scale(rest, skip);
  if (!std::all_of(rest.begin() + skip, rest.end(), is_letter)) {
    n.error = SpiceNumber::kNotNumber;
    return n;
  }
  n.underflow = d.status == Decimal::kUnderflow;
  n.value = d.value * scale;
  n.letters = d.end + skip;
  return n;
}

std::optional<double> parse_spice_value(std::string_view text) {
  const SpiceNumber n = scan_spice_number(text);
  if (n.error != SpiceNumber::kNone || !std::isfinite(n.value) ||
      !(n.value > 0))
    return std::nullopt;
  return n.value;
}

std::string spice_value_text(double value, char kind) {
  const char* suffix = "";
  double scale = 1;
  if (kind == 'L' && value < 1) {
    suffix = "m", scale = 1e-3;
  } else if (kind == 'C') {
    suffix = value >= 1e-9 ? "u" : "p", scale = value >= 1e-9 ? 1e-6 : 1e-12;
  } else if (kind == 'R' && value >= 1e3) {
    suffix = "k", scale = 1e3;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value / scale,
                         std::chars_format::general, 12);
  return std::string(buf, r.ptr) + suffix;
}
