// What every calculator's dialogue is made of: asking for a number, logging
// it, the fixed rules, clearing the screen and the closing pause.
#ifndef RODELAK_DIALOGUE_H
#define RODELAK_DIALOGUE_H

#include <string_view>

#include "report_channel.h"

// The lines under every calculator's title and at the end of its output.
inline constexpr const char* kUnderstrykning =
    "*************************************************";
inline constexpr const char* kSlutstreck =
    "**************************************************";

// Thrown by inmat when the dialogue cannot go on: standard input ended or
// could not be read, or the reader of the console went away. The only
// exception the menu dialogue raises.
struct Avbrott {
  enum Orsak { kIndataSlut, kLasfel, kLasarenBorta } orsak;
  int fel = 0;  // the read error, for kLasfel
};

// Writes the prompt as a line, then reads lines until one is a number and
// returns it. Throws Avbrott at the end of input or when the console's
// reader has gone.
float inmat(std::string_view prompt);

// inmat, then appends "<rubrik>" (when given) and "<etikett><value><enhet>"
// to the log and returns to the console.
float inmat_logga(std::string_view prompt, std::string_view etikett,
                  std::string_view enhet = {}, std::string_view rubrik = {});

// Clears the screen (choice 7).
void rensa_skarm();

// Waits for a key before the program ends.
void paus();

#endif
