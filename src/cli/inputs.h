// The options of one command, bound to the option parser as text and
// checked here, so that every message names the option and quotes its value.
#ifndef RODELAK_CLI_INPUTS_H
#define RODELAK_CLI_INPUTS_H

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// A bad value or a combination of options that cannot be computed: the
// message after "rodelak: COMMAND: ".
struct BadInput {
  std::string message;
  // The message names its own place ("FILE:LINE: ..."): it follows
  // "rodelak: " without the command's name.
  bool located = false;
};

// `text` in single quotes, as messages quote what the user typed.
std::string in_quotes(const std::string& text);

// The whole text of a file the user brings, read no further than
// `max_bytes` (a whole number of MiB), and noted as read. Throws BadInput
// naming the file when it cannot be read or is larger: "'FILE': why" after
// the command's name, or, `located`, "FILE: why" as the place of the
// message, as the file that a command reads first is named in its own
// messages.
std::string input_file_text(const std::string& file, std::size_t max_bytes,
                            bool located = false);

// The same file handed to `piece` as it is read, piece by piece, for a
// reader that keeps what it reads rather than the text; the same messages.
// On a file that is too large the pieces have been handed on before the
// throw: what was made of them is to be dropped.
void input_file_pieces(const std::string& file, std::size_t max_bytes,
                       const std::function<void(std::string_view)>& piece,
                       bool located = false);

// The files read during one run, as named, so that no output of the run
// replaces one. While a list is alive, input_file_text and note_input_file
// add to it.
class InputFiles {
 public:
  InputFiles();
  ~InputFiles();
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  const std::vector<std::string>& files() const { return files_; }

 private:
  friend void note_input_file(const std::string& file);
  std::vector<std::string> files_;
  InputFiles* outer_;
};

// Adds `file` to the list of files read, for a file read other than through
// input_file_text.
void note_input_file(const std::string& file);

class Inputs {
 public:
  explicit Inputs(CLI::App* app) : app_(app) {}

  // Declares an option that takes a value; `type` names the value in help.
  // An option of type "HZ" is a frequency: positive() and the others read
  // it as frequency() does.
  void option(const std::string& name, const std::string& type,
              const std::string& help, bool required = false);

  // Declares an option that may be given several times, each value kept.
  void repeated(const std::string& name, const std::string& type,
                const std::string& help);

  // Declares an option that takes two values, as "--smooth N FILE"; its
  // values as typed are texts(name), empty when it was not given. One value
  // alone is taken too, for the command's own message.
  void pair(const std::string& name, const std::string& types,
            const std::string& help);

  // Declares an option without a value.
  void flag(const std::string& name, const std::string& help);

  // Whether the flag `name` was given.
  bool flag(const std::string& name) const;

  // Whether the option `name` was given.
  bool given(const std::string& name) const;

  // A finite decimal number greater than zero that a float holds.
  double positive(const std::string& name) const;

  // A finite decimal number of zero or more that a float holds.
  double non_negative(const std::string& name) const;

  // A finite decimal number of either sign that a float holds.
  double finite(const std::string& name) const;

  // The same, as the menu reads a typed number: rounded to a float.
  float positive_float(const std::string& name) const;

  // positive(), or nullopt when the option was not given.
  std::optional<double> optional_positive(const std::string& name) const;

  // A frequency in Hz: positive(), and a number may end in k or K for kHz
  // ("2.5k" is 2500) as in a circuit file. An m or M at its end is refused:
  // milli in a circuit file, mega in SI.
  double frequency(const std::string& name) const;

  // frequency(), or nullopt when the option was not given.
  std::optional<double> optional_frequency(const std::string& name) const;

  // A whole number from `lo` to `hi`, `fallback` when not given; `problem`
  // says what is allowed.
  int whole(const std::string& name, int fallback, int lo, int hi,
            const std::string& problem) const;

  // The value as typed.
  const std::string& text(const std::string& name) const;

  // The values of a repeated option or a pair as typed, in their order.
  const std::vector<std::string>& texts(const std::string& name) const;

 private:
  double number(const std::string& name, bool zero_allowed,
                bool any_sign = false, bool frequency = false) const;

  CLI::App* app_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> types_;
  std::map<std::string, bool> flags_;
  std::map<std::string, std::vector<std::string>> lists_;
};

#endif
