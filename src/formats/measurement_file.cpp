#include "formats/measurement_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "formats/decimal.h"
#include "formats/text.h"

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

bool starts_number(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string number_text(std::size_t n) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// The value of a whole field, or the reason it has none. A number too
// small for a double reads as zero.
bool parse_field(std::string_view field, double& value, std::string& why) {
  const Decimal d = scan_decimal(field);
  if (d.status == Decimal::kNone || d.end != field.size()) {
    why = "'" + shown(field) + "' is not a decimal number";
    return false;
  }
  if (d.status == Decimal::kOverflow) {
    why = "'" + shown(field) + "' is out of range";
    return false;
  }
  value = d.value;
  if (!std::isfinite(value)) {
    why = "'" + shown(field) + "' is not a finite number";
    return false;
  }
  return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The first field of `line` with a comma between two digits, when spaces
// or tabs separate its fields: numbers written with a decimal
// comma ("1000,5 8,5 -12,3"), which would read as other numbers. Empty when
// there is none, or when no space or tab stands between two fields.
std::string_view decimal_comma_field(std::string_view line) {
  if (line.find_first_of(" \t") == std::string_view::npos) return {};
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] != ',' || !digit(line[i - 1]) || !digit(line[i + 1])) continue;
    std::size_t begin = line.find_last_of(" \t", i);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
    // A separator within the line, not only at its ends.
    const std::size_t text_begin = line.find_first_not_of(" \t");
    const std::size_t text_end = line.find_last_not_of(" \t");
    if (line.substr(text_begin, text_end + 1 - text_begin)
            .find_first_of(" \t") == std::string_view::npos)
      return {};
    return line.substr(begin, end - begin);
  }
  return {};
}

}  // namespace

MeasurementFile read_measurement(std::string_view text,
                                 std::string_view file_name,
                                 MeasurementKind kind) {
  const bool zma = kind == MeasurementKind::kZma;
  const std::string name = "'" + std::string(file_name) + "'";
  MeasurementFile file;
  auto fail = [&](std::string message) {
    file.points.clear();
    file.error = std::move(message);
    return file;
  };

  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  std::string_view previous_f;  // the last frequency's text, for messages
  std::size_t previous_line = 0;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The first three fields; any further ones are not read.
    std::string_view fields[3];
    std::size_t count = 0, i = 0;
    while (count < 3) {
      while (i < line.size() && is_separator(line[i])) ++i;
      if (i == line.size()) break;
      std::size_t start = i;
      while (i < line.size() && !is_separator(line[i])) ++i;
      fields[count++] = line.substr(start, i - start);
    }
    if (count == 0 || !starts_number(fields[0][0])) continue;

    auto at = [&] { return name + " line " + number_text(line_number); };
    if (std::string_view c = decimal_comma_field(line); !c.empty()) {
      std::string point(shown(c));
      std::replace(point.begin(), point.end(), ',', '.');
      return fail(at() + ": '" + shown(c) +
                  "' has a decimal comma; a comma separates fields, so write " +
                  point + ", not " + shown(c));
    }
    MeasurementPoint p;
    std::string why;
    if (!parse_field(fields[0], p.f_hz, why)) return fail(at() + ": " + why);
    if (p.f_hz <= 0)
      return fail(at() + ": frequency " + shown(fields[0]) +
                  " Hz is not above zero");
    if (!file.points.empty() && p.f_hz <= file.points.back().f_hz)
      return fail(at() + ": frequency " + shown(fields[0]) +
                  " Hz is not above " + shown(previous_f) + " Hz on line " +
                  number_text(previous_line));
    if (count < 2)
      return fail(at() + " has no " + (zma ? "impedance" : "level") +
                  " column");
    if (!parse_field(fields[1], p.value, why)) return fail(at() + ": " + why);
    // The level as a gain, 10^(dB/20) from 1e-150 to 1e150: finite and not
    // zero with room for what it is multiplied and summed with.
    if (!zma && !(std::fabs(p.value) <= kMaxLevelDb))
      return fail(at() + ": level " + shown(fields[1]) +
                  " dB is out of range: a level is from -3000 to 3000 dB");
    if (zma && p.value <= 0)
      return fail(at() + ": impedance " + shown(fields[1]) +
                  " ohm is not above zero");
    if (count < 3)
      return fail(at() +
                  " has no phase column; the simulation needs the phase");
    if (!parse_field(fields[2], p.phase_deg, why))
      return fail(at() + ": " + why);

    file.points.push_back(p);
    previous_f = fields[0];
    previous_line = line_number;
  }

  if (file.points.size() < 2)
    return fail(name +
                (file.points.empty() ? " has no data lines"
                                     : " has only one data line") +
                "; a curve needs at least two");
  return file;
}

std::string measurement_text(const std::vector<std::string>& header_lines,
                             const std::vector<MeasurementPoint>& points) {
  std::string out;
  for (const std::string& header : header_lines) {
    std::string_view rest = header;
    // Each part of a header with line ends stays a comment of its own.
    for (;;) {
      std::size_t eol = rest.find_first_of("\r\n");
      out += "* ";
      out += rest.substr(0, eol);
      out += '\n';
      if (eol == std::string_view::npos) break;
      if (rest[eol] == '\r' && eol + 1 < rest.size() && rest[eol + 1] == '\n')
        ++eol;
      rest.remove_prefix(eol + 1);
    }
  }
  char buf[3 * 32];
  for (const MeasurementPoint& p : points) {
    char* end = buf + sizeof buf;
    char* q = std::to_chars(buf, end, p.f_hz).ptr;
    *q++ = ' ';
    q = std::to_chars(q, end, p.value).ptr;
    *q++ = ' ';
    q = std::to_chars(q, end, p.phase_deg).ptr;
    *q++ = '\n';
    out.append(buf, q);
  }
  return out;
}
