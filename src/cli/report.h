// A command's results: typed fields for the JSON, the lines of the table,
// the curves of its frequency response and the files it writes.
#ifndef RODELAK_CLI_REPORT_H
#define RODELAK_CLI_REPORT_H

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "acoustics/measured_curve.h"
#include "formats/formats.h"
#include "formats/table.h"

// A result as the JSON gives it: null, a truth value, a whole number, a
// number, a text, a list, or a record of named values in the order added.
// A number is checked when made: one that is not finite is a BadInput, so
// that a Value never holds one.
class Value {
 public:
  enum class Kind { kNull, kBool, kInteger, kNumber, kText, kList, kRecord };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool truth) : kind_(Kind::kBool), truth_(truth) {}
  // A whole number of any integer type but bool and char; one above the
  // largest long long is a logic error (std::logic_error).
  template <typename T, std::enable_if_t<std::is_integral_v<T> &&
                                             !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char>,
                                         int> = 0>
  Value(T whole)
      : kind_(Kind::kInteger), integer_(static_cast<long long>(whole)) {
    if constexpr (std::is_unsigned_v<T>)
      if (whole > static_cast<unsigned long long>(
                      std::numeric_limits<long long>::max()))
        throw std::logic_error("a whole number beyond long long");
  }
  Value(double number);  // BadInput when not finite
  Value(const char* text) : Value(std::string(text)) {}
  Value(std::string text) : kind_(Kind::kText), text_(std::move(text)) {}
  // Null when empty.
  template <typename T>
  Value(const std::optional<T>& v) : Value(v ? Value(*v) : Value()) {}
  // Any other pointer would be read as a truth value.
  template <typename T>
  Value(T*) = delete;

  static Value list(std::vector<Value> items = {});
  static Value record(std::vector<std::pair<std::string, Value>> fields = {});

  Kind kind() const { return kind_; }
  bool truth() const { return truth_; }
  long long integer() const { return integer_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }
  // A list's items, or a record's values in the order of names().
  const std::vector<Value>& items() const { return items_; }
  const std::vector<std::string>& names() const { return names_; }

  // Appends to a list; a logic error (std::logic_error) for another kind.
  void push_back(Value item);
  // The record's field `name` set to `v`, in its place when it is there and
  // last when not; a logic error for another kind.
  void set(const std::string& name, Value v);
  // The record's field `name`, nullptr when there is none or this is not a
  // record.
  const Value* find(const std::string& name) const;
  Value* find(const std::string& name);

 private:
  Kind kind_ = Kind::kNull;
  bool truth_ = false;
  long long integer_ = 0;
  double number_ = 0;
  std::string text_;
  std::vector<std::string> names_;
  std::vector<Value> items_;
};

// `v` as JSON text: each level indented by `indent` spaces, on one line
// when `indent` is negative; numbers in their shortest form that reads back
// the same, whole ones and truth values as themselves.
std::string json_text(const Value& v, int indent = 2);

// One line of the table.
struct Row {
  std::string label;
  double value;
  std::string unit;
  std::string text = {};  // shown instead of the value when not empty
};

// A curve of the response: its name and its level at each of the report's
// frequencies, in dB.
struct Curve {
  std::string name;
  std::vector<double> levels_db;
};

class Report {
 public:
  std::string heading;             // the table's first line, when there is one
  std::vector<std::string> notes;  // the table's last lines

  // The command and its inputs as typed, for the headers of files written.
  std::string invocation;
  // The frequencies of the response, for commands that offer one.
  std::vector<double> frequencies;
  // The response for --response and --svg, when no output or picture of
  // the command's own replaces it: curves over `frequencies`.
  std::vector<Curve> curves;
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
  // When set, the picture that --svg writes instead of the curves' one.
  std::optional<std::string> picture;

  // The JSON record of the results and the table's lines, which the add
  // functions below fill, every number checked finite.
  const Value& json() const { return json_; }
  const std::vector<Row>& rows() const { return rows_; }

  // Adds a result as the JSON field `field` and a table line; a value that
  // is not finite is a BadInput.
  void add(const std::string& field, const std::string& label, double value,
           const std::string& unit = {});

  // Adds a result as the JSON field `field` alone, without a table line.
  void add_field(const std::string& field, Value value);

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

  // Adds a table line showing `text`, for a value the JSON holds in another
  // form or not at all.
  void add_text_row(const std::string& label, std::string text);

  // Adds a whole number, a truth value or a word as the JSON field `field`
  // and a table line showing it.
  void add_value(const std::string& field, const std::string& label,
                 Value value);

  // Adds a curve of the response; levels of another count than the
  // frequencies' are a logic error (std::logic_error).
  void add_curve(const std::string& name, std::vector<double> levels_db);

  // Sets the output to the CSV of `t` (see table_csv); a value that is not
  // finite is a BadInput.
  void add_response(const Table& t,
                    const std::vector<std::string>& columns = {});

  // Adds an output: `contents` for the file `file`, which `option` names.
  void add_output(const std::string& option, const std::string& file,
                  std::string contents, const std::string& may_replace = {});

 private:
  Value json_ = Value::record();
  std::vector<Row> rows_;
};

// The report's curves over its frequencies, for the response's table and
// picture; a level that is not finite is a BadInput.
Curves response_curves(const Report& r);

// Adds the file `file` that `option` names to r.outputs as an FRD or ZMA
// text of the table's columns `value` and `phase`, its header naming the
// program, its version, `what` it holds, the command and the `columns`; an
// empty `phase` writes the values alone. A value that is not finite is a
// BadInput.
void add_measurement_file(Report& r, const std::string& option,
                          const std::string& file, const std::string& what,
                          const std::string& columns, const Table& t,
                          const std::string& value, const std::string& phase);

// The same of columns of as many values each, `f_hz`, `values` and, unless
// null, `phase_deg`.
void add_measurement_file(Report& r, const std::string& option,
                          const std::string& file, const std::string& what,
                          const std::string& columns,
                          const std::vector<double>& f_hz,
                          const std::vector<double>& values,
                          const std::vector<double>* phase_deg);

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
