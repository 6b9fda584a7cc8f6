// The command line layer: the parsing of the English command line, the
// reports' tables, JSON and files, and the table of commands. It holds no
// physics: that is the acoustics layer's, and the files' forms are the
// formats layer's. It may use every other layer.
//
// This header: the table of commands. Each command is one unit: a function
// that declares its options and one that computes its report from them.
#ifndef RODELAK_CLI_COMMANDS_H
#define RODELAK_CLI_COMMANDS_H

#include <cstddef>

#include "cli/inputs.h"
#include "cli/report.h"

struct Command {
  const char* name;
  const char* summary;      // the one-line help
  const char* description;  // the footer of the command's help
  void (*define)(Inputs&);
  void (*run)(const Inputs&, Report&);  // throws BadInput
  double fmin_hz = 0, fmax_hz = 0;      // the response's default range, if any
};

extern const Command kCommands[];
extern const std::size_t kCommandCount;

void define_driver(Inputs& in);
void run_driver(const Inputs& in, Report& r);
void define_crossover(Inputs& in);
void run_crossover(const Inputs& in, Report& r);
void define_closed(Inputs& in);
void run_closed(const Inputs& in, Report& r);
void define_vented(Inputs& in);
void run_vented(const Inputs& in, Report& r);
void define_radiator(Inputs& in);
void run_radiator(const Inputs& in, Report& r);
void define_bandpass(Inputs& in);
void run_bandpass(const Inputs& in, Report& r);
void define_volume(Inputs& in);
void run_volume(const Inputs& in, Report& r);
void define_zobel(Inputs& in);
void run_zobel(const Inputs& in, Report& r);
void define_lpad(Inputs& in);
void run_lpad(const Inputs& in, Report& r);
void define_circuit(Inputs& in);
void run_circuit(const Inputs& in, Report& r);
void define_baffle(Inputs& in);
void run_baffle(const Inputs& in, Report& r);
void define_frd(Inputs& in);
void run_frd(const Inputs& in, Report& r);
void define_merge(Inputs& in);
void run_merge(const Inputs& in, Report& r);

#endif
