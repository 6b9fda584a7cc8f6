// A command's results: JSON fields and the lines of the table, and the
// curves of its frequency response.
#ifndef RODELAK_CLI_REPORT_H
#define RODELAK_CLI_REPORT_H

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acoustics/measured_curve.h"
#include "formats/formats.h"
#include "formats/table.h"

using Json = nlohmann::ordered_json;

// One result: a JSON field and a line of the table.
struct Row {
  std::string label;
  double value;
  std::string unit;
  std::string text = {};  // shown instead of the value when not empty
};

struct Report {
  Json json = Json::object();
  std::vector<Row> rows;
  std::string heading;             // the table's first line, when there is one
  std::vector<std::string> notes;  // the table's last lines

  // The response: the names of its curves and their levels at a frequency.
  std::vector<std::string> curve_names;
  std::function<std::vector<double>(double)> levels;

  // The command and its inputs as typed, for the headers of files written.
  std::string invocation;
  // The frequencies of the response, for commands that offer one.
  std::vector<double> frequencies;
  // Lines for standard error, each after "rodelak: warning: ".
  std::vector<std::string> warnings;
  // Files to write before anything is printed, all or none.
  struct Output {
    std::string option;  // the option that names the file, for messages
    std::string file;
    std::string contents;
    // An input that this output may replace: a fit kept in its own circuit.
    std::string may_replace = {};
  };
  std::vector<Output> outputs;
  // When set, printed instead of the table or the JSON.
  std::optional<std::string> output;
  // When set, the picture that --svg writes instead of the levels' one.
  std::optional<std::string> picture;

  // Adds a result as the JSON field `field` and a table line; a value that
  // is not finite is a BadInput.
  void add(const std::string& field, const std::string& label, double value,
           const std::string& unit = {});

  // Adds a result as the JSON field `field` alone, without a table line;
  // a number in it that is not finite, at any depth, is a BadInput.
  void add_field(const std::string& field, const Json& value);

  // Adds a result as the field `field` of the JSON record `record` (made
  // when it is not there yet) and a table line; a value that is not finite
  // is a BadInput.
  void add_in(const std::string& record, const std::string& field,
              const std::string& label, double value,
              const std::string& unit = {});

  // Adds `more` after the unit of the last table line, as in "mm, its Xmax
  // 12.0 mm".
  void extend_last_unit(const std::string& more);

  // Adds a table line alone, for a value the JSON holds in another form; a
  // value that is not finite is a BadInput.
  void add_row(const std::string& label, double value,
               const std::string& unit = {});

  // Adds a whole number, a truth value or a word as the JSON field `field`
  // and a table line showing it.
  void add_value(const std::string& field, const std::string& label,
                 const Json& value);

  // Sets the output to the CSV of `t` (see table_csv); a value that is not
  // finite is a BadInput.
  void add_response(const Table& t,
                    const std::vector<std::string>& columns = {});

  // Adds an output: `contents` for the file `file`, which `option` names.
  void add_output(const std::string& option, const std::string& file,
                  std::string contents, const std::string& may_replace = {});
};

// Adds the file `file` that `option` names to r.outputs as an FRD or ZMA
// text of the table's columns `value` and `phase`, its header naming the
// program, its version, `what` it holds, the command and the `columns`. A
// value that is not finite is a BadInput.
void add_measurement_file(Report& r, const std::string& option,
                          const std::string& file, const std::string& what,
                          const std::string& columns, const Table& t,
                          const std::string& value, const std::string& phase);

// Three significant digits: in exponent form ("1.23e+06", "6.47e-04")
// from 10^6 and below 10^-3, and 0 below 10^-12, where a value is the
// rounding residue of a difference that is zero.
std::string three_digits(double v);

// `text` and spaces after it up to `width` bytes, for a column; `text`
// alone when it is as wide or wider.
std::string aligned(const std::string& text, std::size_t width);

// The table: the heading, then one aligned line per row.
std::string table(const Report& r);

#endif
