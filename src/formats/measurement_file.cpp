#include "formats/measurement_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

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

bool word_char(char c) {
  return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where `line` first names group delay: "group delay" (the words joined by
// spaces, '_' or '-', or not at all) beginning a word, or "GD" as a word of
// its own ("GD", "GD(ms)", "gd_s", not "avgdB"), in any case; npos when it
// does not.
std::size_t group_delay_at(std::string_view line) {
  const std::string l = lower(line);
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0 && word_char(l[i - 1])) continue;
    if (l.compare(i, 2, "gd") == 0 &&
        (i + 2 == l.size() || !word_char(l[i + 2])))
      return i;
    if (l.compare(i, 5, "group") != 0) continue;
    std::size_t j = i + 5;
    while (j < l.size() && (l[j] == ' ' || l[j] == '_' || l[j] == '-')) ++j;
    if (l.compare(j, 5, "delay") == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

MeasurementReader::MeasurementReader(std::string_view file_name,
                                     MeasurementKind kind, PointBudget* budget,
                                     MeasurementOptions options)
    : name_("'" + std::string(file_name) + "'"),
      zma_(kind == MeasurementKind::kZma),
      options_(std::move(options)),
      budget_(budget) {
  if (zma_) options_.ignore_phase = false;
  file_.has_phase = !options_.ignore_phase;
}

void MeasurementReader::add(std::string_view piece) {
  while (!failed_ && !piece.empty()) {
    const std::size_t eol = piece.find('\n');
    // The line's length so far, a CR before its LF not counted: a line
    // longer than the cap is refused before it is held.
    const std::size_t length =
        partial_.size() + (eol == std::string_view::npos ? piece.size() : eol);
    const bool cr = eol == std::string_view::npos ? piece.back() == '\r'
                    : eol > 0                     ? piece[eol - 1] == '\r'
                              : !partial_.empty() && partial_.back() == '\r';
    if (length - (cr ? 1 : 0) > kMaxMeasurementLine)
      return fail(name_ + " line " + number_text(line_number_ + 1) +
                  ": longer than " + number_text(kMaxMeasurementLine) +
                  " characters, more than a row of numbers needs");
    if (eol == std::string_view::npos) {
      partial_ += piece;
      return;
    }
    if (partial_.empty()) {
      read_line(piece.substr(0, eol));
    } else {
      partial_ += piece.substr(0, eol);
      read_line(partial_);
      partial_.clear();
    }
    piece.remove_prefix(eol + 1);
  }
}

MeasurementFile MeasurementReader::finish() {
  if (!failed_ && !partial_.empty()) read_line(partial_);
  partial_.clear();
  partial_.shrink_to_fit();
  if (!failed_ && count_ < 2)
    fail(name_ +
         (count_ == 0 ? " has no data lines" : " has only one data line") +
         "; a curve needs at least two");
  // One copy into a vector of exactly their number, each block freed once
  // copied, so that a large file's points are held about once, not twice.
  file_.points.reserve(count_);
  for (std::vector<MeasurementPoint>& block : blocks_) {
    file_.points.insert(file_.points.end(), block.begin(), block.end());
    std::vector<MeasurementPoint>().swap(block);
  }
  blocks_.clear();
  return std::move(file_);
}

void MeasurementReader::fail(std::string message) {
  failed_ = true;
  blocks_.clear();
  count_ = 0;
  file_.error = std::move(message);
}

void MeasurementReader::keep(const MeasurementPoint& p) {
  if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
    // Blocks grow with the file, up to a size where copying is not worth
    // avoiding and the last block's unused room is small beside the rest.
    constexpr std::size_t kSmallest = 256, kLargest = std::size_t(1) << 16;
    blocks_.emplace_back();
    blocks_.back().reserve(std::min(kLargest, std::max(kSmallest, count_)));
  }
  blocks_.back().push_back(p);
  ++count_;
}

void MeasurementReader::read_line(std::string_view line) {
  ++line_number_;
  if (line_number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
    line.remove_prefix(3);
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
  if (count == 0) return;
  if (!starts_number(fields[0][0])) return read_header(line);

  auto at = [&] { return name_ + " line " + number_text(line_number_); };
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
  if (count_ > 0 && p.f_hz <= blocks_.back().back().f_hz)
    return fail(at() + ": frequency " + shown(fields[0]) + " Hz is not above " +
                shown(previous_f_) + " Hz on line " +
                number_text(previous_line_));
  if (count < 2)
    return fail(at() + " has no " + (zma_ ? "impedance" : "level") + " column");
  if (!parse_field(fields[1], p.value, why)) return fail(at() + ": " + why);
  // The level as a gain, 10^(dB/20) from 1e-150 to 1e150: finite and not
  // zero with room for what it is multiplied and summed with.
  if (!zma_ && !(std::fabs(p.value) <= kMaxLevelDb))
    return fail(at() + ": level " + shown(fields[1]) +
                " dB is out of range: a level is from -3000 to 3000 dB");
  if (zma_ && p.value <= 0)
    return fail(at() + ": impedance " + shown(fields[1]) +
                " ohm is not above zero");
  p.phase_deg = 0;
  if (zma_ && count < 3)
    return fail(at() + " has no phase column; the simulation needs the phase");
  if (!zma_ && !options_.ignore_phase) {
    // The first row decides whether the file has a phase; every row agrees.
    if (first_row_line_ == 0) {
      first_row_line_ = line_number_;
      phase_column_ = count == 3;
      file_.has_phase = phase_column_;
    } else if ((count == 3) != phase_column_) {
      return fail(at() +
                  (phase_column_ ? " has no phase column, where line "
                                 : " has a phase column, where line ") +
                  number_text(first_row_line_) +
                  (phase_column_ ? " has one" : " has none") +
                  "; every row has a phase or none has");
    }
  }
  if (count == 3 && file_.has_phase &&
      !parse_field(fields[2], p.phase_deg, why))
    return fail(at() + ": " + why);
  if (budget_ && budget_->used >= budget_->limit)
    return fail(at() + ": the measured files hold more than " +
                number_text(budget_->limit) +
                " points together, too many to read");

  if (budget_) ++budget_->used;
  keep(p);
  previous_f_.assign(fields[0]);
  previous_line_ = line_number_;
}

void MeasurementReader::read_header(std::string_view line) {
  if (zma_ || options_.ignore_phase) return;
  // A column named phase before the group delay is the third.
  const std::size_t gd = group_delay_at(line);
  if (gd == std::string_view::npos || lower(line).find("phase") < gd) return;
  std::string hint = "; export the phase in degrees instead";
  if (!options_.ignore_phase_hint.empty())
    hint += ", or give " + options_.ignore_phase_hint +
            " for the minimum phase of its level";
  fail(name_ + " line " + number_text(line_number_) +
       ": the header names a group delay ('" + shown(line.substr(gd)) +
       "'), not a phase" + hint);
}

MeasurementFile read_measurement(std::string_view text,
                                 std::string_view file_name,
                                 MeasurementKind kind,
                                 const MeasurementOptions& options) {
  MeasurementReader reader(file_name, kind, nullptr, options);
  reader.add(text);
  return reader.finish();
}
