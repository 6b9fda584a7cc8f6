#include "formats/decimal.h"

#include <charconv>
#include <system_error>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether the decimal number `t` (no sign, as from_chars matched it) is
// below one in magnitude: the power of ten of its first significant digit
// is negative. Only asked when from_chars found it out of range, where the
// answer tells an underflow from an overflow.
bool below_one(std::string_view t) {
  std::size_t i = 0;
  long long order = -1;  // the power of ten of the first significant digit
  bool significant = false;
  long long integer_digits = 0;
  for (; i < t.size() && digit(t[i]); ++i)
    if (significant || t[i] != '0') significant = true, ++integer_digits;
  if (significant) order = integer_digits - 1;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && digit(t[i]); ++i) {
      if (significant) continue;
      if (t[i] != '0') significant = true;
      --order;
    }
    if (!significant) return true;  // all zeros: never out of range
    if (integer_digits == 0) ++order;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    long long e = 0;
    for (; i < t.size() && digit(t[i]); ++i)
      if (e < 1000000) e = e * 10 + (t[i] - '0');
    order += negative ? -e : e;
  }
  return order < 0;
}

}  // namespace

Decimal scan_decimal(std::string_view text) {
  Decimal d;
  std::size_t sign = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    sign = 1;
  }
  const char* first = text.data() + sign;
  const char* last = text.data() + text.size();
  // from_chars takes a '-' of its own: a second sign is no number.
  if (first == last || *first == '+' || *first == '-') return d;
  double v = 0;
  const std::from_chars_result r =
      std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return d;
  d.end = static_cast<std::size_t>(r.ptr - text.data());
  if (r.ec == std::errc::result_out_of_range) {
    if (below_one(std::string_view(first, r.ptr - first))) {
      d.status = Decimal::kUnderflow;
      d.value = 0;
    } else {
      d.status = Decimal::kOverflow;
    }
    return d;
  }
  d.status = Decimal::kNumber;
  d.value = negative ? -v : v;
  return d;
}

bool whole_decimal(std::string_view text, double& value) {
  const Decimal d = scan_decimal(text);
  if (d.end != text.size() ||
      (d.status != Decimal::kNumber && d.status != Decimal::kUnderflow))
    return false;
  value = d.value;
  return true;
}
