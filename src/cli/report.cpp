#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cli/inputs.h"
#include "cli/version.h"
#include "formats/measurement_file.h"

namespace {

constexpr double kResidue = 1e-12;

const char kOutOfRange[] = "the results are out of range for these inputs";

void require_finite(double v) {
  if (!std::isfinite(v)) throw BadInput{kOutOfRange};
}

using Json = nlohmann::ordered_json;

Json to_json(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      return Json();
    case Value::Kind::kBool:
      return Json(v.truth());
    case Value::Kind::kInteger:
      return Json(v.integer());
    case Value::Kind::kNumber:
      return Json(v.number());
    case Value::Kind::kText:
      return Json(v.text());
    case Value::Kind::kList: {
      Json a = Json::array();
      for (const Value& item : v.items()) a.push_back(to_json(item));
      return a;
    }
    case Value::Kind::kRecord: {
      Json o = Json::object();
      for (std::size_t i = 0; i < v.names().size(); ++i)
        o[v.names()[i]] = to_json(v.items()[i]);
      return o;
    }
  }
  return Json();
}

}  // namespace

Value::Value(double number) : kind_(Kind::kNumber), number_(number) {
  require_finite(number);
}

Value Value::list(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

Value Value::record(std::vector<std::pair<std::string, Value>> fields) {
  Value v;
  v.kind_ = Kind::kRecord;
  for (auto& [name, value] : fields) v.set(name, std::move(value));
  return v;
}

void Value::push_back(Value item) {
  if (kind_ != Kind::kList) throw std::logic_error("push_back on a non-list");
  items_.push_back(std::move(item));
}

void Value::set(const std::string& name, Value v) {
  if (kind_ != Kind::kRecord) throw std::logic_error("set on a non-record");
  if (Value* there = find(name)) {
    *there = std::move(v);
    return;
  }
  names_.push_back(name);
  items_.push_back(std::move(v));
}

const Value* Value::find(const std::string& name) const {
  if (kind_ != Kind::kRecord) return nullptr;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return &items_[i];
  return nullptr;
}

Value* Value::find(const std::string& name) {
  return const_cast<Value*>(std::as_const(*this).find(name));
}

std::string json_text(const Value& v, int indent) {
  return to_json(v).dump(indent);
}

void Report::add(const std::string& field, const std::string& label,
                 double value, const std::string& unit) {
  require_finite(value);
  json_.set(field, value);
  add_row(label, value, unit);
}

void Report::add_row(const std::string& label, double value,
                     const std::string& unit) {
  require_finite(value);
  rows_.push_back({label, value, unit});
}

void Report::add_field(const std::string& field, Value value) {
  json_.set(field, std::move(value));
}

void Report::add_in(const std::string& record, const std::string& field,
                    const std::string& label, double value,
                    const std::string& unit) {
  require_finite(value);
  Value* r = json_.find(record);
  if (!r || r->kind() != Value::Kind::kRecord) {
    json_.set(record, Value::record());
    r = json_.find(record);
  }
  r->set(field, value);
  add_row(label, value, unit);
}

void Report::extend_last_unit(const std::string& more) {
  if (!rows_.empty()) rows_.back().unit += more;
}

void Report::add_text_row(const std::string& label, std::string text) {
  rows_.push_back({label, 0, {}, std::move(text)});
}

void Report::add_value(const std::string& field, const std::string& label,
                       Value value) {
  std::string shown =
      value.kind() == Value::Kind::kText ? value.text() : json_text(value, -1);
  json_.set(field, std::move(value));
  rows_.push_back({label, 0, {}, std::move(shown)});
}

void Report::add_curve(const std::string& name, std::vector<double> levels_db) {
  if (levels_db.size() != frequencies.size())
    throw std::logic_error("curve " + name + ": wrong length");
  curves.push_back({name, std::move(levels_db)});
}

Curves response_curves(const Report& r) {
  Curves c;
  c.frequencies = r.frequencies;
  for (const Curve& curve : r.curves) {
    c.names.push_back(curve.name);
    for (double db : curve.levels_db) require_finite(db);
  }
  for (std::size_t i = 0; i < r.frequencies.size(); ++i) {
    std::vector<double> row;
    for (const Curve& curve : r.curves) row.push_back(curve.levels_db.at(i));
    c.rows.push_back(std::move(row));
  }
  return c;
}

void Report::add_response(const Table& t,
                          const std::vector<std::string>& columns) {
  if (!t.finite(columns)) throw BadInput{kOutOfRange};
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
  add_measurement_file(r, option, file, what, columns, t.frequencies(),
                       t.column(value),
                       phase.empty() ? nullptr : &t.column(phase));
}

void add_measurement_file(Report& r, const std::string& option,
                          const std::string& file, const std::string& what,
                          const std::string& columns,
                          const std::vector<double>& f_hz,
                          const std::vector<double>& values,
                          const std::vector<double>* phase_deg) {
  auto finite = [](const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(),
                       [](double x) { return std::isfinite(x); });
  };
  if (!finite(f_hz) || !finite(values) || (phase_deg && !finite(*phase_deg)))
    throw BadInput{kOutOfRange};
  r.add_output(option, file,
               measurement_text(measurement_header(r, what, columns), f_hz,
                                values, phase_deg));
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
  for (const Row& row : r.rows()) width = std::max(width, row.label.size());
  std::string out = r.heading.empty() ? "" : r.heading + "\n";
  for (const Row& row : r.rows()) {
    std::string line = aligned(row.label, width + 2) +
                       (row.text.empty() ? three_digits(row.value) : row.text);
    if (!row.unit.empty()) line += " " + row.unit;
    out += line + "\n";
  }
  for (const std::string& note : r.notes) out += note + "\n";
  return out;
}
