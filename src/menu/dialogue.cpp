#include "menu/dialogue.h"

#include <string>

#include "menu/input_parsing.h"
#include "platform/platform.h"

float read_number(std::string_view prompt) {
  std::string line;
  for (;;) {
    channel() << prompt << std::endl;
    if (reader_gone()) throw DialogueAborted{DialogueAborted::kReaderGone};
    if (!read_line(input(), line)) {
      int err = input_error();
      throw DialogueAborted{
          err ? DialogueAborted::kReadError : DialogueAborted::kEndOfInput,
          err};
    }
    if (is_number_text(line.data(), line.size())) return number_value(line);
    channel() << "ej numeriskt, anvand ''punkt'' inte ''komma''!" << std::endl;
  }
}

float read_and_log(std::string_view prompt, std::string_view label,
                   std::string_view unit, std::string_view heading) {
  float v = read_number(prompt);
  to_log();
  if (!heading.empty()) channel() << heading << std::endl;
  channel() << label << v << unit << std::endl;
  to_console();
  return v;
}

void clear_screen() {
  end_stretch();
  if (in_memory()) return;
  platform::clear_screen(current_target());
}

void closing_pause() {
  end_stretch();
  // Otherwise the key is the next character of the input: a system pause
  // would read past what this program has already buffered. The prompt goes
  // where the wait is, also while the dialogue is still on a redirected
  // standard output.
  if (!in_memory() && input().in_avail() <= 0 &&
      platform::input_is_terminal() &&
      platform::wait_for_key(console_terminal()))
    return;
  channel() << platform::kPausePrompt;
  input().sbumpc();
  channel() << std::endl;
}
