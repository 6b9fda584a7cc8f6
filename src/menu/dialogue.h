// What every calculator's dialogue is made of: asking for a number, logging
// it, the fixed rules, clearing the screen and the closing pause.
#ifndef RODELAK_MENU_DIALOGUE_H
#define RODELAK_MENU_DIALOGUE_H

#include <string_view>

#include "menu/report_channel.h"

// The lines under every calculator's title and at the end of its output.
inline constexpr const char* kTitleRule =
    "*************************************************";
inline constexpr const char* kEndRule =
    "**************************************************";

// Thrown by read_number when the dialogue cannot go on: standard input ended or
// could not be read, or the reader of the console went away. The only
// exception the menu dialogue raises.
struct DialogueAborted {
  enum Reason { kEndOfInput, kReadError, kReaderGone } reason;
  int err = 0;  // the read error, for kReadError
};

// Writes the prompt as a line, then reads lines until one is a number and
// returns it. Throws DialogueAborted at the end of input or when the console's
// reader has gone.
float read_number(std::string_view prompt);

// read_number, then appends "<heading>" (when given) and "<label><value><unit>"
// to the log and returns to the console.
float read_and_log(std::string_view prompt, std::string_view label,
                   std::string_view unit = {}, std::string_view heading = {});

// Clears the screen (choice 7).
void clear_screen();

// Waits for a key before the program ends.
void closing_pause();

#endif
