#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/inputs.h"
#include "cli/version.h"

namespace {

constexpr double kResidue = 1e-12;

bool all_finite(const Json& j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_structured())
    for (const Json& e : j)
      if (!all_finite(e)) return false;
  return true;
}

void require_finite(bool finite) {
  if (!finite) throw BadInput{"the results are out of range for these inputs"};
}

}  // namespace

void Report::add(const std::string& field, const std::string& label,
                 double value, const std::string& unit) {
  if (!std::isfinite(value))
    throw BadInput{"the results are out of range for these inputs"};
  json[field] = value;
  add_row(label, value, unit);
}

void Report::add_row(const std::string& label, double value,
                     const std::string& unit) {
  if (!std::isfinite(value))
    throw BadInput{"the results are out of range for these inputs"};
  rows.push_back({label, value, unit});
}

void Report::add_field(const std::string& field, const Json& value) {
  require_finite(all_finite(value));
  json[field] = value;
}

void Report::add_in(const std::string& record, const std::string& field,
                    const std::string& label, double value,
                    const std::string& unit) {
  require_finite(std::isfinite(value));
  Json& r = json[record];
  if (!r.is_object()) r = Json::object();
  r[field] = value;
  add_row(label, value, unit);
}

void Report::extend_last_unit(const std::string& more) {
  if (!rows.empty()) rows.back().unit += more;
}

void Report::add_value(const std::string& field, const std::string& label,
                       const Json& value) {
  require_finite(all_finite(value));
  json[field] = value;
  rows.push_back({label,
                  0,
                  {},
                  value.is_string() ? value.get<std::string>() : value.dump()});
}

void Report::add_response(const Table& t,
                          const std::vector<std::string>& columns) {
  if (!t.finite(columns))
    throw BadInput{"the results are out of range for these inputs"};
  output = table_csv(t, columns);
}

void Report::add_output(const std::string& option, const std::string& file,
                        std::string contents, const std::string& may_replace) {
  outputs.push_back({option, file, std::move(contents), may_replace});
}

namespace {

std::vector<std::string> measurement_header(const Report& r,
                                            const std::string& what,
                                            const std::string& columns) {
  return {std::string("rodelak ") + RODELAK_VERSION + ": " + what, r.invocation,
          columns};
}

}  // namespace

void add_measurement_file(Report& r, const std::string& option,
                          const std::string& file, const std::string& what,
                          const std::string& columns, const Table& t,
                          const std::string& value, const std::string& phase) {
  if (!t.finite({value, phase}))
    throw BadInput{"the results are out of range for these inputs"};
  r.add_output(option, file,
               table_measurement_text(measurement_header(r, what, columns), t,
                                      value, phase));
}

std::string three_digits(double v) {
  char buf[400];
  const double a = std::fabs(v);
  // Nothing in a table is this small in its unit but the residue of a
  // difference that is zero.
  if (a < kResidue) return "0";
  if (a >= 999999.5 || a < 1e-3) {
    auto r = std::to_chars(buf, buf + sizeof buf, v,
                           std::chars_format::scientific, 2);
    return std::string(buf, r.ptr);
  }
  int decimals = std::max(0, 2 - int(std::floor(std::log10(a))));
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                         decimals);
  return std::string(buf, r.ptr);
}

std::string aligned(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string table(const Report& r) {
  std::size_t width = 0;
  for (const Row& row : r.rows) width = std::max(width, row.label.size());
  std::string out = r.heading.empty() ? "" : r.heading + "\n";
  for (const Row& row : r.rows) {
    std::string line = aligned(row.label, width + 2) +
                       (row.text.empty() ? three_digits(row.value) : row.text);
    if (!row.unit.empty()) line += " " + row.unit;
    out += line + "\n";
  }
  for (const std::string& note : r.notes) out += note + "\n";
  return out;
}
