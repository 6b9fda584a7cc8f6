#include "formats/text.h"

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string shown(std::string_view field) {
  constexpr std::size_t kMax = 40;
  const bool cut = field.size() > kMax;
  if (cut) {
    std::size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(field[n]) & 0xC0) == 0x80) --n;
    field = field.substr(0, n);
  }
  std::string out;
  for (char c : field)
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (cut) out += "...";
  return out;
}
