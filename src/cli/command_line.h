// The command line layer, in English: each calculator as a command with
// named options, its results as a short table, as JSON, or as a frequency
// response in CSV and SVG. It holds the option reading and the result forms
// shared by all commands and one unit per command, listed in one table
// (commands.h). It uses the acoustics layer, the file formats, the platform
// layer for writing files, and the menu's formulas for the menu's values
// beside the textbook ones; never the menu's dialogue. It reads no standard
// input and never touches the menu's log.
#ifndef RODELAK_CLI_COMMAND_LINE_H
#define RODELAK_CLI_COMMAND_LINE_H

#include <string>
#include <vector>

struct CommandOutput {
  int status = 0;   // 0 done, 1 a file could not be written, 2 bad usage
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Runs the command line for `args`, the arguments after the program's name.
// Standard output and error are returned, not written.
CommandOutput run_command_line(const std::vector<std::string>& args);

// Runs the command line and writes its output. The exit status is 1 also
// when standard output could not be written.
int command_line_main(int argc, const char* const argv[]);

#endif
