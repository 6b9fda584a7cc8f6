#include "cli/inputs.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "formats/decimal.h"
#include "platform/platform.h"

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

namespace {

InputFiles* current_input_files = nullptr;

}  // namespace

InputFiles::InputFiles() : outer_(current_input_files) {
  current_input_files = this;
}

InputFiles::~InputFiles() { current_input_files = outer_; }

void note_input_file(const std::string& file) {
  if (current_input_files) current_input_files->files_.push_back(file);
}

void input_file_pieces(const std::string& file, std::size_t max_bytes,
                       const std::function<void(std::string_view)>& piece,
                       bool located) {
  note_input_file(file);
  int err = platform::read_file_pieces(file.c_str(), max_bytes, piece);
  if (!err) return;
  const std::string why = err == EFBIG ? "larger than " +
                                             std::to_string(max_bytes >> 20) +
                                             " MiB, too large to read"
                                       : std::string(std::strerror(err));
  if (located) throw BadInput{file + ": " + why, true};
  throw BadInput{in_quotes(file) + ": " + why};
}

std::string input_file_text(const std::string& file, std::size_t max_bytes,
                            bool located) {
  std::string text;
  input_file_pieces(
      file, max_bytes, [&text](std::string_view piece) { text += piece; },
      located);
  return text;
}

void Inputs::option(const std::string& name, const std::string& type,
                    const std::string& help, bool required) {
  CLI::Option* o = app_->add_option(name, values_[name], help);
  o->type_name(type);
  types_[name] = type;
  if (required) o->required();
}

void Inputs::repeated(const std::string& name, const std::string& type,
                      const std::string& help) {
  CLI::Option* o = app_->add_option(name, lists_[name], help);
  // One value a time: `--target a FILE` leaves FILE to the command.
  o->type_name(type)->expected(1)->allow_extra_args(false)->multi_option_policy(
      CLI::MultiOptionPolicy::TakeAll);
}

void Inputs::pair(const std::string& name, const std::string& types,
                  const std::string& help) {
  CLI::Option* o = app_->add_option(name, lists_[name], help);
  // Not expected(2): the help would show "N FILE x 2".
  o->type_name(types)->expected(1, 2)->allow_extra_args(false);
}

void Inputs::flag(const std::string& name, const std::string& help) {
  app_->add_flag(name, flags_[name], help);
}

bool Inputs::flag(const std::string& name) const {
  auto f = flags_.find(name);
  return f != flags_.end() && f->second;
}

bool Inputs::given(const std::string& name) const {
  return app_->get_option(name)->count() > 0;
}

double Inputs::positive(const std::string& name) const {
  return number(name, false);
}

double Inputs::non_negative(const std::string& name) const {
  return number(name, true);
}

double Inputs::finite(const std::string& name) const {
  return number(name, true, true);
}

double Inputs::frequency(const std::string& name) const {
  return number(name, false, false, true);
}

std::optional<double> Inputs::optional_frequency(
    const std::string& name) const {
  if (!given(name)) return std::nullopt;
  return frequency(name);
}

double Inputs::number(const std::string& name, bool zero_allowed, bool any_sign,
                      bool frequency) const {
  const std::string& text = values_.at(name);
  auto type = types_.find(name);
  frequency = frequency || (type != types_.end() && type->second == "HZ");
  std::string_view digits = text;
  double scale = 1;
  if (frequency && !digits.empty()) {
    const char last = digits.back();
    if (last == 'm' || last == 'M')
      throw BadInput{name + ": " + in_quotes(text) +
                     ": m is milli in a circuit file and M mega in SI; write "
                     "the frequency in Hz, or in kHz with k as in 2.5k"};
    if (last == 'k' || last == 'K') {
      digits.remove_suffix(1);
      scale = 1e3;
    }
  }
  const Decimal d = scan_decimal(digits);
  if (d.status == Decimal::kNone || d.end != digits.size() || digits.empty()) {
    std::string m = name + ": " + in_quotes(text) + " is not a decimal number";
    std::string point = text;
    std::replace(point.begin(), point.end(), ',', '.');
    if (point != text)
      m += "; use a point as the decimal separator, as in " + in_quotes(point);
    throw BadInput{m};
  }
  // A number too small for a double reads as zero where zero is allowed.
  if (d.status == Decimal::kOverflow ||
      (d.status == Decimal::kUnderflow && !zero_allowed))
    throw BadInput{name + ": " + in_quotes(text) + " is out of range"};
  const double v = d.value * scale;
  if (!std::isfinite(v))
    throw BadInput{name + ": " + in_quotes(text) + " is not a finite number"};
  if (any_sign) {
    if (!std::isfinite(static_cast<float>(v)))
      throw BadInput{name + ": " + in_quotes(text) + " is out of range"};
    return v;
  }
  if (zero_allowed && v == 0) return 0;
  if (v <= 0)
    throw BadInput{name + ": " + in_quotes(text) +
                   (zero_allowed ? " must not be negative"
                                 : " must be greater than zero")};
  float f = static_cast<float>(v);
  // Too small for a float, as for a double: zero where zero is allowed.
  if (zero_allowed && f == 0) return 0;
  if (!std::isfinite(f) || f <= 0)
    throw BadInput{name + ": " + in_quotes(text) + " is out of range"};
  return v;
}

float Inputs::positive_float(const std::string& name) const {
  return static_cast<float>(positive(name));
}

std::optional<double> Inputs::optional_positive(const std::string& name) const {
  if (!given(name)) return std::nullopt;
  return positive(name);
}

int Inputs::whole(const std::string& name, int fallback, int lo, int hi,
                  const std::string& problem) const {
  if (!given(name)) return fallback;
  const std::string& text = values_.at(name);
  int v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo ||
      v > hi)
    throw BadInput{name + ": " + in_quotes(text) + " " + problem};
  return v;
}

const std::string& Inputs::text(const std::string& name) const {
  return values_.at(name);
}

const std::vector<std::string>& Inputs::texts(const std::string& name) const {
  return lists_.at(name);
}
