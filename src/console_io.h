// Reading numbers and the report channel: the one output stream whose target
// is switched between the console and the log file, and whose precision and
// notation hold for the whole run, whatever the target.
#ifndef RODELAK_CONSOLE_IO_H
#define RODELAK_CONSOLE_IO_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// Every formula is evaluated with a 64-bit significand; a platform whose
// long double is narrower would print other digits.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format");

// The lines under every calculator's title and at the end of its output.
inline constexpr const char* kUnderstrykning =
    "*************************************************";
inline constexpr const char* kSlutstreck =
    "**************************************************";
inline constexpr const char* kLoggfil = "rodelak.txt";

// Thrown by inmat when the dialogue cannot go on: standard input ended or
// could not be read, or the reader of the console went away. The only
// exception the menu dialogue raises.
struct Avbrott {
  enum Orsak { kIndataSlut, kLasfel, kLasarenBorta } orsak;
  int fel = 0;  // the read error, for kLasfel
};

// Prepares the process's standard streams; call it before any other
// function here.
void starta_kanal();

// The exit status for what the run lost: 2 when any log or console output
// could not be written, else 0. Each loss has been reported on standard
// error.
int avslutsstatus();

// Runs the dialogue over memory instead of the standard streams and the log
// file (for tests and fuzzing): input from `in`, console text and log text
// appended to the two strings. Also starts a new run: precision 6, general
// notation, target the console.
void anvand_minne(std::streambuf* in, std::string* konsol, std::string* logg);

// The report channel. Write lines ending in std::endl: each line end flushes.
std::ostream& kanal();

// Points the report channel at the end of the log file, opened anew.
void till_logg();

// Closes the log and points the report channel at the console device.
void till_konsol();

// Writes the prompt as a line, then reads lines until one is a number and
// returns it. Throws Avbrott at the end of input or when the console's
// reader has gone.
float inmat(std::string_view prompt);

// inmat, then appends "<rubrik>" (when given) and "<etikett><value><enhet>"
// to the log and returns to the console.
float inmat_logga(std::string_view prompt, std::string_view etikett,
                  std::string_view enhet = {}, std::string_view rubrik = {});

// True when `langd` > 0 and every character is a digit, a point or a minus.
bool riktigt_tal(const char* text, std::size_t langd);

// The value of the longest leading decimal number of `text` (optional minus,
// digits with at most one point, at least one digit), 0 when there is none.
float till_varde(std::string_view text);

// Reads one input line: at most 999 characters, cut at a NUL, without its
// line end (LF, or CR LF). The rest of a longer line is dropped. Returns
// false at the end of input when nothing was read.
bool las_rad(std::streambuf& in, std::string& rad);

// A menu choice: the value truncated toward zero, or INT32_MIN when that does
// not fit in 32 bits.
std::int32_t till_val(float v);

// Clears the screen (choice 7).
void rensa_skarm();

// Waits for a key before the program ends.
void paus();

#endif
