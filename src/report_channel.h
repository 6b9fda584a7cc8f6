// The report channel: the one output stream whose target is switched
// between the console and the log file, and whose precision and notation
// hold for the whole run, whatever the target. Output is collected in
// stretches, each handed on in a single write: a stretch ends when the
// target switches, before a read that would wait, at a clear, at the pause
// and at the end.
#ifndef RODELAK_REPORT_CHANNEL_H
#define RODELAK_REPORT_CHANNEL_H

#include <ostream>
#include <streambuf>
#include <string>

inline constexpr const char* kLoggfil = "rodelak.txt";

// Prepares the process's standard streams; call it before any other
// function here.
void starta_kanal();

// Ends the last stretch. The exit status for what the run lost: 2 when any
// log or console output could not be written, else 0. Each loss has been
// reported on standard error.
int avslutsstatus();

// Runs the dialogue over memory instead of the standard streams and the log
// file (for tests and fuzzing): input from `in`, console text and log text
// appended to the two strings. Also starts a new run: precision 6, general
// notation, target the console.
void anvand_minne(std::streambuf* in, std::string* konsol, std::string* logg);

// The report channel. Lines end in std::endl, which writes nothing itself.
std::ostream& kanal();

// Points the report channel at the end of the log file, opened anew.
void till_logg();

// Closes the log and points the report channel at the console device.
void till_konsol();

// For the dialogue.

// Hands the stretch collected so far on; reports console losses.
void avsluta_stracka();

// True once the console's reader has gone away.
bool lasaren_borta();

// The input the dialogue reads: standard input, or the memory input. A read
// that would wait ends the stretch first, so that the prompt shows.
std::streambuf& indata();

// The error that ended standard input; 0 when it ended plainly.
int indatafel();

// True when the run is held in memory.
bool i_minnet();

// The descriptor of the current target; -1 in memory.
int aktuellt_mal();

// The terminal where the console is shown: the current target when it is
// one, else the console device.
int konsolens_terminal();

#endif
