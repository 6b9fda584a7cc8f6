#include "formats/netlist_statements.h"

#include <algorithm>
#include <cmath>

#include "formats/spice_number.h"
#include "formats/text.h"

namespace {

// Whether `s` is UTF-8 text without control characters but the tab.
bool plain_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t more;
    unsigned least;
    if (c >= 0xc2 && c <= 0xdf)
      more = 1, least = 0x80;
    else if (c >= 0xe0 && c <= 0xef)
      more = 2, least = 0x800;
    else if (c >= 0xf0 && c <= 0xf4)
      more = 3, least = 0x10000;
    else
      return false;
    if (s.size() - i <= more) return false;
    unsigned cp = c & (0x3fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3fu);
    }
    // Overlong forms, surrogates and beyond U+10FFFF.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

void split_into(std::string_view text, Statement& s) {
  std::vector<std::string>& fields = s.fields;
  std::string field;
  // The separators since the last field: none yet, one comma alone, other.
  enum { kNone, kComma, kOther } run = kOther;
  auto push = [&](std::string f) {
    s.comma_after.resize(fields.size());
    if (!fields.empty()) s.comma_after.back() = run == kComma;
    fields.push_back(std::move(f));
    s.comma_after.push_back(false);
    run = kNone;
  };
  auto flush = [&] {
    if (!field.empty()) push(field);
    field.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      const bool was_field = !field.empty();
      flush();
      if (c != ',') {
        if (!fields.empty()) s.spaced = true;
        run = kOther;
      } else {
        run = was_field && run == kNone ? kComma : kOther;
      }
    } else if (c == '=') {
      flush();
      push("=");
    } else {
      field += c;
    }
  }
  flush();
}

// Whether a digit comes right before a Latin-1 micro sign in `line`: a
// value written "10\xB5F" in a Latin-1 file.
bool latin1_micro(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if (line[i] == '\xB5' && line[i - 1] >= '0' && line[i - 1] <= '9')
      return true;
  return false;
}

}  // namespace

Statements netlist_statements(std::string_view text) {
  Statements out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  for (std::size_t start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int line_number = number + 1;
    if (!plain_text(line)) {
      out.error_line = line_number;
      out.error = "not text: a control character or a byte that is not UTF-8";
      if (latin1_micro(line)) out.error += "; write u for micro, as in 10u";
      return out;
    }
    if (number == 0) {
      out.title = std::string(line);
      continue;
    }
    line = line.substr(0, line.find(';'));
    std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) continue;
    line.remove_prefix(lead);
    if (line[0] == '*') continue;
    std::vector<Statement>& statements = out.statements;
    if (line[0] == '+') {
      if (statements.empty()) {
        out.error_line = line_number;
        out.error =
            "a continuation line '+' with no line before it to continue";
        return out;
      }
      split_into(line.substr(1), statements.back());
      statements.back().comma |= line.find(',') != std::string_view::npos;
      continue;
    }
    Statement s;
    s.line = line_number;
    split_into(line, s);
    s.comma = line.find(',') != std::string_view::npos;
    if (s.fields.empty()) continue;
    if (lower(s.fields[0]) == ".end") break;
    statements.push_back(s);
  }
  return out;
}

std::string quoted(std::string_view s) { return "'" + shown(s) + "'"; }

namespace {

bool starts_digit(const std::string& s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

// The micro sign and the Greek mu in UTF-8.
const char* const kMicros[] = {"\xC2\xB5", "\xCE\xBC"};

// The hint for a value written with a micro sign, "10\xC2\xB5F".
std::string micro_hint(const std::string& text) {
  for (const char* mu : kMicros)
    if (text.find(mu) != std::string::npos) return "; write u for micro";
  return "";
}

// The hint for a value and its unit split by a space, "10 uF": a unit that
// starts with a scale suffix (or a micro sign) after a number.
}  // namespace

std::string unit_hint(const std::string& value, const std::string& unit) {
  if (scan_spice_number(value).error != SpiceNumber::kNone) return "";
  std::string u = unit;
  for (const char* mu : kMicros)
    if (u.rfind(mu, 0) == 0) u = "u" + u.substr(2);
  const std::string l = lower(u);
  if (l.empty() || std::string("tgkmunp").find(l[0]) == std::string::npos ||
      !std::all_of(l.begin(), l.end(),
                   [](char c) { return c >= 'a' && c <= 'z'; }))
    return "";
  const std::string joined = shown(value) + shown(u);
  return "; write " +
         (u.size() > 1 ? shown(value) + u.substr(0, 1) + " or "
                       : std::string()) +
         joined + ", without a space";
}

bool NetlistMessages::fail(int line, const std::string& message) {
  if (error.empty())
    error =
        file_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
  return false;
}

std::optional<double> NetlistMessages::number(const Statement& s,
                                              const std::string& what,
                                              const std::string& text,
                                              bool positive) {
  const SpiceNumber n = scan_spice_number(text);
  if (n.error == SpiceNumber::kNotNumber) {
    fail(s.line,
         what + ": " + quoted(text) + " is not a number" + micro_hint(text));
    return std::nullopt;
  }
  // A value that underflows is zero: a phase or an offset of zero, but no
  // part's value.
  if (n.error == SpiceNumber::kOutOfRange || (positive && n.underflow)) {
    fail(s.line, what + ": " + quoted(text) + " is out of range");
    return std::nullopt;
  }
  const double v = n.value;
  if (!std::isfinite(v)) {
    fail(s.line, what + ": " + quoted(text) + " is not finite");
    return std::nullopt;
  }
  if (positive && !(v > 0)) {
    fail(s.line, what + ": " + quoted(text) + " must be greater than zero");
    return std::nullopt;
  }
  return v;
}

bool NetlistMessages::no_decimal_comma(const Statement& s, std::size_t i,
                                       const std::string& what) {
  const std::vector<std::string>& f = s.fields;
  if (!s.spaced || i + 1 >= f.size() || i >= s.comma_after.size() ||
      !s.comma_after[i] || !starts_digit(f[i + 1]) ||
      (i + 2 < f.size() && f[i + 2] == "=") ||
      scan_spice_number(f[i]).error != SpiceNumber::kNone)
    return true;
  const std::string written = f[i] + "," + f[i + 1];
  return fail(s.line, what + ": " + quoted(written) +
                          " is two fields; a comma separates fields, so "
                          "write " +
                          shown(f[i]) + "." + shown(f[i + 1]) + ", not " +
                          shown(written));
}
