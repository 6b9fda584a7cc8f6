// The writing half of measurement_file.h: points or columns as the text
// of an FRD or ZMA file.
#include <charconv>
#include <string_view>

#include "formats/measurement_file.h"

namespace {

// The header lines as comments: each part of a header with line ends
// stays a comment of its own.
std::string header_text(const std::vector<std::string>& header_lines) {
  std::string out;
  for (const std::string& header : header_lines) {
    std::string_view rest = header;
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
  return out;
}

// The header, then the `rows` rows that `row(i, f, value, phase)` gives,
// with their phases or without.
template <typename Row>
std::string rows_text(const std::vector<std::string>& header_lines,
                      std::size_t rows, bool with_phase, Row row) {
  std::string out = header_text(header_lines);
  // Room for the rows at their longest, so that a large file's text grows
  // once rather than by doubling.
  out.reserve(out.size() + rows * (with_phase ? 3 : 2) * 25);
  char buf[3 * 32];
  for (std::size_t i = 0; i < rows; ++i) {
    double f, value, phase;
    row(i, f, value, phase);
    char* end = buf + sizeof buf;
    char* q = std::to_chars(buf, end, f).ptr;
    *q++ = ' ';
    q = std::to_chars(q, end, value).ptr;
    if (with_phase) {
      *q++ = ' ';
      q = std::to_chars(q, end, phase).ptr;
    }
    *q++ = '\n';
    out.append(buf, static_cast<std::size_t>(q - buf));
  }
  return out;
}

}  // namespace

std::string measurement_text(const std::vector<std::string>& header_lines,
                             const std::vector<MeasurementPoint>& points,
                             bool with_phase) {
  return rows_text(
      header_lines, points.size(), with_phase,
      [&points](std::size_t i, double& f, double& value, double& phase) {
        const MeasurementPoint& p = points[i];
        f = p.f_hz, value = p.value, phase = p.phase_deg;
      });
}

std::string measurement_text(const std::vector<std::string>& header_lines,
                             const std::vector<double>& f_hz,
                             const std::vector<double>& values,
                             const std::vector<double>* phase_deg) {
  return rows_text(header_lines, f_hz.size(), phase_deg != nullptr,
                   [&](std::size_t i, double& f, double& value, double& phase) {
                     f = f_hz[i], value = values[i];
                     phase = phase_deg ? (*phase_deg)[i] : 0;
                   });
}
