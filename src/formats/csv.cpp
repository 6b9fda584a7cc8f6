#include "formats/csv.h"

#include "formats/formats.h"

std::string response_csv(const Curves& c) {
  std::string out = "frequency_hz";
  for (const std::string& n : c.names) out += "," + n + "_db";
  out += "\n";
  for (std::size_t i = 0; i < c.frequencies.size(); ++i) {
    out += shortest_text(c.frequencies[i]);
    for (double v : c.rows[i]) out += "," + shortest_text(v);
    out += "\n";
  }
  return out;
}
