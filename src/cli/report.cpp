#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/inputs.h"
#include "cli/version.h"
#include "formats/measurement_file.h"

void Report::add(const std::string& field, const std::string& label,
                 double value, const std::string& unit) {
  if (!std::isfinite(value))
    throw BadInput{"the results are out of range for these inputs"};
  json[field] = value;
  rows.push_back({label, value, unit});
}

void Report::add_field(const std::string& field, const Json& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>()))
    throw BadInput{"the results are out of range for these inputs"};
  json[field] = value;
}

void Report::add_value(const std::string& field, const std::string& label,
                       const Json& value) {
  json[field] = value;
  rows.push_back({label,
                  0,
                  {},
                  value.is_string() ? value.get<std::string>() : value.dump()});
}

void add_measurement_file(Report& r, const std::string& file,
                          const std::string& what, const std::string& columns,
                          const std::vector<MeasurementPoint>& points) {
  r.files.emplace_back(
      file,
      measurement_text({std::string("rodelak ") + RODELAK_VERSION + ": " + what,
                        r.invocation, columns},
                       points));
}

std::string three_digits(double v) {
  int decimals = 0;
  if (v != 0)
    decimals = std::max(0, 2 - int(std::floor(std::log10(std::fabs(v)))));
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                         decimals);
  return std::string(buf, r.ptr);
}

std::string table(const Report& r) {
  std::size_t width = 0;
  for (const Row& row : r.rows) width = std::max(width, row.label.size());
  std::string out = r.heading.empty() ? "" : r.heading + "\n";
  for (const Row& row : r.rows) {
    std::string line = row.label +
                       std::string(width + 2 - row.label.size(), ' ') +
                       (row.text.empty() ? three_digits(row.value) : row.text);
    if (!row.unit.empty()) line += " " + row.unit;
    out += line + "\n";
  }
  for (const std::string& note : r.notes) out += note + "\n";
  return out;
}
