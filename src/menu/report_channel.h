// The report channel: the one output stream whose target is switched
// between the console and the log file, and whose precision and notation
// hold for the whole run, whatever the target. Output is collected in
// stretches, each handed on in a single write: a stretch ends when the
// target switches, before a read that would wait, at a clear, at the pause
// and at the end.
#ifndef RODELAK_MENU_REPORT_CHANNEL_H
#define RODELAK_MENU_REPORT_CHANNEL_H

#include <ostream>
#include <streambuf>
#include <string>

inline constexpr const char* kLogFile = "rodelak.txt";

// Prepares the process's standard streams; call it before any other
// function here.
void start_channel();

// Ends the last stretch. The exit status for what the run lost: 2 when any
// log or console output could not be written, else 0. Each loss has been
// reported on standard error.
int exit_status();

// Runs the dialogue over memory instead of the standard streams and the log
// file (for tests and fuzzing): input from `in`, console text and log text
// appended to the two strings. Also starts a new run: precision 6, general
// notation, target the console.
void use_memory(std::streambuf* in, std::string* console, std::string* log);

// The report channel. Lines end in std::endl, which writes nothing itself.
std::ostream& channel();

// Points the report channel at the end of the log file, opened anew.
void to_log();

// Closes the log and points the report channel at the console device.
void to_console();

// For the dialogue.

// Hands the stretch collected so far on; reports console losses.
void end_stretch();

// True once the console's reader has gone away.
bool reader_gone();

// The input the dialogue reads: standard input, or the memory input. A read
// that would wait ends the stretch first, so that the prompt shows.
std::streambuf& input();

// The error that ended standard input; 0 when it ended plainly.
int input_error();

// True when the run is held in memory.
bool in_memory();

// The descriptor of the current target; -1 in memory.
int current_target();

// The terminal where the console is shown: the current target when it is
// one, else the console device.
int console_terminal();

#endif
