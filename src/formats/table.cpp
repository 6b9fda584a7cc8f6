#include "formats/table.h"

#include <cmath>
#include <stdexcept>

#include "acoustics/acoustics.h"
#include "formats/formats.h"
#include "formats/measurement_file.h"

Table::Table(std::vector<double> frequencies_hz)
    : frequencies_(std::move(frequencies_hz)) {}

void Table::add(const std::string& name, std::vector<double> values) {
  if (values.size() != frequencies_.size())
    throw std::logic_error("table column " + name + ": wrong length");
  if (has(name)) throw std::logic_error("table column " + name + " twice");
  columns_.emplace_back(name, std::move(values));
}

void Table::add_level(const std::string& name,
                      const std::vector<std::complex<double>>& h) {
  std::vector<double> db, phase;
  for (const std::complex<double>& v : h) {
    db.push_back(level_db(v));
    phase.push_back(phase_deg(v));
  }
  add(name + "_db", std::move(db));
  add(name + "_phase_deg", std::move(phase));
}

void Table::add_impedance(const std::string& name,
                          const std::vector<std::complex<double>>& z) {
  std::vector<double> ohm, phase;
  for (const std::complex<double>& v : z) {
    ohm.push_back(std::abs(v));
    phase.push_back(phase_deg(v));
  }
  add(name + "_ohm", std::move(ohm));
  add(name + "_phase_deg", std::move(phase));
}

bool Table::has(const std::string& name) const {
  for (const auto& c : columns_)
    if (c.first == name) return true;
  return false;
}

const std::vector<double>& Table::column(const std::string& name) const {
  if (name == "frequency_hz") return frequencies_;
  for (const auto& c : columns_)
    if (c.first == name) return c.second;
  throw std::logic_error("no table column " + name);
}

std::vector<std::string> Table::names() const {
  std::vector<std::string> n;
  for (const auto& c : columns_) n.push_back(c.first);
  return n;
}

bool Table::finite(const std::vector<std::string>& columns) const {
  for (double f : frequencies_)
    if (!std::isfinite(f)) return false;
  for (const std::string& name : columns.empty() ? names() : columns)
    for (double v : column(name))
      if (!std::isfinite(v)) return false;
  return true;
}

std::string table_csv(const Table& t, const std::vector<std::string>& columns) {
  const std::vector<std::string> names = columns.empty() ? t.names() : columns;
  std::vector<const std::vector<double>*> values;
  std::string out = "frequency_hz";
  for (const std::string& n : names) {
    values.push_back(&t.column(n));
    out += "," + n;
  }
  out += "\n";
  const std::vector<double>& f = t.frequencies();
  for (std::size_t i = 0; i < f.size(); ++i) {
    out += shortest_text(f[i]);
    for (const std::vector<double>* v : values)
      out += "," + shortest_text((*v)[i]);
    out += "\n";
  }
  return out;
}

namespace {

std::string csv_field(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i)
    out += (i > 0 ? "," : "") + csv_field(fields[i]);
  return out + "\n";
}

}  // namespace

std::string csv_text(const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows) {
  std::string out = csv_line(header);
  for (const std::vector<std::string>& row : rows) out += csv_line(row);
  return out;
}

std::string table_measurement_text(const std::vector<std::string>& header_lines,
                                   const Table& t, const std::string& value,
                                   const std::string& phase) {
  return measurement_text(header_lines, t.frequencies(), t.column(value),
                          phase.empty() ? nullptr : &t.column(phase));
}
