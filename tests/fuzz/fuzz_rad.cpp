// One input line through reading, validation and conversion.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "input_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
  std::string rad;
  while (las_rad(in, rad)) {
    if (rad.size() > 999 || rad.find('\0') != std::string::npos) std::abort();
    if (!riktigt_tal(rad.data(), rad.size())) continue;
    // Accepted text is a number or an infinity, never not-a-number.
    float v = till_varde(rad);
    if (std::isnan(v)) std::abort();
    std::int32_t val = till_val(v);
    if (val != INT32_MIN && std::trunc(v) != static_cast<float>(val))
      std::abort();
  }
  return 0;
}
