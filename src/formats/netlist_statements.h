// A netlist's text as statements: its lines joined with their
// continuations, split into fields, comments and blank lines gone; for the
// reader.
#ifndef RODELAK_FORMATS_NETLIST_STATEMENTS_H
#define RODELAK_FORMATS_NETLIST_STATEMENTS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/netlist.h"

// One element or dot command: its fields and the line it starts on.
struct Statement {
  std::vector<std::string> fields;
  int line = 0;
  bool comma = false;  // whether a comma separated any of its fields
  // Per field, whether one comma alone joined it to the next field ("2,83").
  std::vector<bool> comma_after;
  bool spaced = false;  // whether a space or a tab separated any fields
};

struct Statements {
  std::string title;
  std::vector<Statement> statements;  // up to .end
  int error_line = 0;                 // set with `error`
  std::string error;
};

// The statements of `text`, a whole netlist file.
Statements netlist_statements(std::string_view text);

// The messages of one file: the first fault found, with its place.
class NetlistMessages {
 public:
  explicit NetlistMessages(std::string_view file) : file_(file) {}

  std::string error;  // the first message

  // Sets "FILE:LINE: message", or "FILE: message" for line 0, unless an
  // error is set already; false.
  bool fail(int line, const std::string& message);

  // A SPICE number: the value, or nullopt with the error set. `positive`
  // asks for a value above zero.
  std::optional<double> number(const Statement& s, const std::string& what,
                               const std::string& text, bool positive);

  // Refuses the number that fields `i` and `i + 1` make when the one comma
  // between them, in a statement whose fields spaces separate, was meant as
  // a decimal comma ("2,83" read as "2" and "83"); true when it is no such
  // number.
  bool no_decimal_comma(const Statement& s, std::size_t i,
                        const std::string& what);

 protected:
  std::string file_;
};

// `s` in single quotes, shortened when long.
std::string quoted(std::string_view s);

// The hint for a value and its unit split by a space ("10 uF"): "; write
// 10u or 10uF, without a space", or empty when `unit` is not a scaled unit.
std::string unit_hint(const std::string& value, const std::string& unit);

// The whole netlist's checks once every statement is read: a driver, the
// frd files, the connections; false with the error set in `m`.
bool check_netlist(const Netlist& n, NetlistMessages& m);

// The .ac statement `s` into `n`; false with the error set in `m`.
bool read_sweep(const Statement& s, Netlist& n, NetlistMessages& m);

// The active crossover's lines (netlist_filters.cpp): the .filter lines as
// read, each to be put in its source's chain once every line is read.
struct FilterLines {
  struct Pending {
    std::string source;  // as written
    NetlistFilter filter;
  };
  std::vector<Pending> filters;
  int sample_rate_line = 0, fractional_delay_line = 0;
};

// Whether `keyword` (lower case) is .filter, .samplerate or
// .fractional-delay.
bool is_filter_statement(const std::string& keyword);

// Such a statement: a .filter's parameters into `lines`, the others into
// `n`; false with the error set in `m`.
bool read_filter_statement(const Statement& s, Netlist& n, FilterLines& lines,
                           NetlistMessages& m);

// The sources as a whole: none closes a loop of sources (two across the
// same nodes, or around a ring), which has no solution; false with the
// error set in `m`.
bool check_sources(const Netlist& n, NetlistMessages& m);

// Once every line is read: each filter checked (filters.h's filter_refusal
// at n's sample rate) and put in its source's chain, in file order; false
// with the error set in `m`.
bool attach_filters(Netlist& n, const FilterLines& lines, NetlistMessages& m);

#endif
