#include "formats/datasheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The exception id nlohmann gives a number too large for a double.
constexpr int kNumberOverflow = 406;
// Longest value quoted in a message, in bytes.
constexpr std::size_t kQuotedLength = 40;

struct NumberKey {
  const char* key;
  std::optional<double> DriverParameters::*parameter;  // or null
  std::optional<double> Datasheet::*air;               // or null
};

constexpr NumberKey kNumberKeys[] = {
    {"re", &DriverParameters::re_ohm, nullptr},
    {"l3", &DriverParameters::le_mh, nullptr},
    {"leb", &DriverParameters::leb_mh, nullptr},
    {"le", &DriverParameters::semi_le_mh, nullptr},
    {"ke", &DriverParameters::ke_sh, nullptr},
    {"rss", &DriverParameters::rss_ohm, nullptr},
    {"l2", &DriverParameters::l2_mh, nullptr},
    {"r2", &DriverParameters::r2_ohm, nullptr},
    {"creep", &DriverParameters::creep, nullptr},
    {"bl", &DriverParameters::bl_tm, nullptr},
    {"mms", &DriverParameters::mms_g, nullptr},
    {"cms", &DriverParameters::cms_mm_per_n, nullptr},
    {"rms", &DriverParameters::rms_kg_s, nullptr},
    {"sd", &DriverParameters::sd_cm2, nullptr},
    {"fs", &DriverParameters::fs_hz, nullptr},
    {"qes", &DriverParameters::qes, nullptr},
    {"qms", &DriverParameters::qms, nullptr},
    {"qts", &DriverParameters::qts, nullptr},
    {"vas", &DriverParameters::vas_l, nullptr},
    {"xmax", &DriverParameters::xmax_mm, nullptr},
    {"pe", &DriverParameters::pe_w, nullptr},
    {"cs", nullptr, &Datasheet::c_m_s},
    {"rho", nullptr, &Datasheet::rho_kg_m3},
};

const NumberKey* number_key(const std::string& key) {
  for (const NumberKey& k : kNumberKeys)
    if (key == k.key) return &k;
  return nullptr;
}

bool known(const std::string& key) {
  return number_key(key) || key == "brand" || key == "model";
}

// One JSON value, as written.
struct Written {
  enum Kind { kNumber, kString, kNull, kBoolean, kObject, kArray } kind;
  double number = 0;  // for kNumber
  std::string text;   // a number or a boolean as written, a string's content
};

// Keeps the top-level value's kind and the values of the known keys at the
// top of an object, in the order of the text; a later duplicate replaces
// the value of an earlier one. Nested values are passed over unstored.
class TopLevel {
 public:
  bool null() { return value({Written::kNull, 0, "null"}); }
  bool boolean(bool b) {
    return value({Written::kBoolean, 0, b ? "true" : "false"});
  }
  bool number_integer(Json::number_integer_t v) {
    return value({Written::kNumber, static_cast<double>(v), std::to_string(v)});
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    return value({Written::kNumber, static_cast<double>(v), std::to_string(v)});
  }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return value({Written::kNumber, v, s});
  }
  bool string(Json::string_t& s) {
    return value({Written::kString, 0, std::move(s)});
  }
  bool binary(Json::binary_t&) {  // never from JSON text
    return value({Written::kObject, 0, ""});
  }
  bool start_object(std::size_t) {
    value({Written::kObject, 0, ""});
    ++depth_;
    return true;
  }
  bool key(Json::string_t& k) {
    if (depth_ == 1) key_ = std::move(k);
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    value({Written::kArray, 0, ""});
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const Json::exception& e) {
    failed_ = true;
    position_ = position;
    overflow_ = e.id == kNumberOverflow;
    token_ = last_token;
    if (depth_ != 1 || top_ != Written::kObject) key_.clear();
    return false;
  }

  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  bool overflow() const { return overflow_; }
  const std::string& token() const { return token_; }
  // The key whose value was being read when the text failed, if known.
  const std::string& failed_key() const { return key_; }
  Written::Kind top() const { return top_; }
  const std::vector<std::pair<std::string, Written>>& values() const {
    return values_;
  }

 private:
  bool value(Written w) {
    if (depth_ == 0) {
      top_ = w.kind;
    } else if (depth_ == 1 && top_ == Written::kObject && known(key_)) {
      for (auto& [k, v] : values_)
        if (k == key_) {
          v = std::move(w);
          return true;
        }
      values_.emplace_back(key_, std::move(w));
    }
    return true;
  }

  int depth_ = 0;
  Written::Kind top_ = Written::kNull;
  std::string key_;
  std::vector<std::pair<std::string, Written>> values_;
  bool failed_ = false;
  bool overflow_ = false;
  std::size_t position_ = 0;
  std::string token_;
};

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// At most kQuotedLength bytes of `s`, cut between UTF-8 characters.
std::string shortened(std::string s) {
  if (s.size() <= kQuotedLength) return s;
  std::size_t n = kQuotedLength;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n) + "...";
}

std::string as_json_string(const std::string& s) {
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// "line L, column C" of the byte that `position` (counted from 1, as
// nlohmann counts) points at; one past the end at the end of the text.
std::string where(std::string_view text, std::size_t position) {
  std::size_t end = position > 0 ? position - 1 : 0;
  if (end > text.size()) end = text.size();
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

const char* kind_name(Written::Kind kind) {
  switch (kind) {
    case Written::kNumber:
      return "a number";
    case Written::kString:
      return "a string";
    case Written::kNull:
      return "null";
    case Written::kBoolean:
      return "a boolean";
    case Written::kObject:
      return "an object";
    case Written::kArray:
      return "an array";
  }
  return "";
}

// The value in `w` into `out` (nullopt when not given); returns what is
// wrong with it, empty when nothing is.
std::string read_number(const Written& w, std::optional<double>& out) {
  out.reset();
  double v = 0;
  switch (w.kind) {
    case Written::kNull:
      return "";
    case Written::kNumber:
      v = w.number;
      break;
    case Written::kString: {
      std::string_view s = w.text;
      std::size_t first = s.find_first_not_of(" \t");
      if (first == std::string_view::npos) return "";
      s = s.substr(first, s.find_last_not_of(" \t") + 1 - first);
      if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') return "is not a number";
      }
      auto r = std::from_chars(s.data(), s.data() + s.size(), v,
                               std::chars_format::general);
      if (r.ec == std::errc::invalid_argument || r.ptr != s.data() + s.size())
        return "is not a number";
      if (r.ec == std::errc::result_out_of_range) return "is out of range";
      break;
    }
    default:
      return "is not a number";
  }
  if (!std::isfinite(v)) return "is not a finite number";
  if (v < 0) return "is negative";
  if (v > 0) out = v;
  return "";
}

std::string quoted(const Written& w) {
  switch (w.kind) {
    case Written::kNumber:
    case Written::kNull:
    case Written::kBoolean:
      return shortened(w.text);
    case Written::kString:
      return as_json_string(shortened(w.text));
    default:
      return kind_name(w.kind);
  }
}

// The shortest text that reads back as the same double.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

DatasheetReading read_datasheet(std::string_view text,
                                const std::string& file_name) {
  DatasheetReading result;
  std::string name = in_quotes(file_name) + ": ";
  if (blank(text)) {
    result.error = name + "empty, not JSON";
    return result;
  }
  TopLevel top;
  Json::sax_parse(text.data(), text.data() + text.size(), &top);
  if (top.failed()) {
    std::string number = shortened(top.token());
    if (top.overflow() && number_key(top.failed_key()))
      result.error = name + "key " + as_json_string(top.failed_key()) + ": " +
                     number + " is out of range";
    else if (top.overflow())
      // At the number's first byte; nlohmann stops at its last.
      result.error =
          name + "number " + number + " out of range at " +
          where(text, top.position() + 1 -
                          std::min(top.position(), top.token().size()));
    else if (top.position() > text.size())
      result.error = name + "not JSON: the text ends early at " +
                     where(text, top.position());
    else
      result.error =
          name + "not JSON: syntax error at " + where(text, top.position());
    return result;
  }
  if (top.top() != Written::kObject) {
    result.error = name + "not a JSON object but " + kind_name(top.top());
    return result;
  }

  Datasheet sheet;
  for (const auto& [key, w] : top.values()) {
    if (key == "brand" || key == "model") {
      std::string& heading = key == "brand" ? sheet.brand : sheet.model;
      heading = w.kind == Written::kString ? w.text : "";
      continue;
    }
    const NumberKey* k = number_key(key);
    std::optional<double> v;
    std::string problem = read_number(w, v);
    if (!problem.empty()) {
      result.error = name + "key " + as_json_string(key) + ": " + quoted(w) +
                     " " + problem;
      return result;
    }
    if (k->parameter)
      sheet.parameters.*k->parameter = v;
    else
      sheet.*k->air = v;
  }
  // The voice coil's values make one model; a creep is below 1.
  const VoiceCoilChoice coil = choose_voice_coil(sheet.parameters, "");
  if (!coil.error.empty()) {
    result.error = name + coil.error;
    return result;
  }
  if (sheet.parameters.creep && *sheet.parameters.creep >= 1) {
    result.error = name +
                   "key \"creep\": " + shortest(*sheet.parameters.creep) +
                   " is not below 1";
    return result;
  }
  result.datasheet = std::move(sheet);
  return result;
}
