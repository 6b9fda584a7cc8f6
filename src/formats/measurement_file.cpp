#include "formats/measurement_file.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

bool starts_number(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A field as it may be shown in a message: at most 40 bytes, not cut inside
// a UTF-8 sequence, control characters as '?'.
std::string shown(std::string_view field) {
  constexpr std::size_t kMax = 40;
  bool cut = field.size() > kMax;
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

std::string number_text(std::size_t n) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// The value of a whole field, or the reason it has none. from_chars takes
// no leading '+', so it is skipped here (but not before a second sign).
bool parse_field(std::string_view field, double& value, std::string& why) {
  std::string_view digits = field;
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '-') digits = {};
  }
  const char* end = digits.data() + digits.size();
  auto r = std::from_chars(digits.data(), end, value);
  if (digits.empty() || r.ptr != end) {
    why = "'" + shown(field) + "' is not a decimal number";
    return false;
  }
  if (r.ec == std::errc::result_out_of_range) {
    why = "'" + shown(field) + "' is out of range";
    return false;
  }
  if (!std::isfinite(value)) {
    why = "'" + shown(field) + "' is not a finite number";
    return false;
  }
  return true;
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
