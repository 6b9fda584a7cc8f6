// One input line through reading, validation and conversion.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "menu/input_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (read_line(in, line)) {
    if (line.size() > 999 || line.find('\0') != std::string::npos) std::abort();
    if (!is_number_text(line.data(), line.size())) continue;
    // Accepted text is a number or an infinity, never not-a-number.
    float v = number_value(line);
    if (std::isnan(v)) std::abort();
    std::int32_t choice = menu_choice(v);
    if (choice != INT32_MIN && std::trunc(v) != static_cast<float>(choice))
      std::abort();
  }
  return 0;
}
