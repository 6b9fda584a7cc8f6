// A table of values by frequency: named columns, written as CSV or as an
// FRD or ZMA file. A complex column is held as two real ones: a level as
// "<name>_db" and "<name>_phase_deg", an impedance as "<name>_ohm" and
// "<name>_phase_deg".
#ifndef RODELAK_FORMATS_TABLE_H
#define RODELAK_FORMATS_TABLE_H

#include <complex>
#include <string>
#include <utility>
#include <vector>

class Table {
 public:
  explicit Table(std::vector<double> frequencies_hz);

  const std::vector<double>& frequencies() const { return frequencies_; }

  // A real column; one value per frequency. A name already taken or a count
  // that differs from the frequencies' is a logic error (std::logic_error).
  void add(const std::string& name, std::vector<double> values);

  // A level from transfer values: its magnitude in dB and its phase.
  void add_level(const std::string& name,
                 const std::vector<std::complex<double>>& h);

  // An impedance: its magnitude in ohm and its phase.
  void add_impedance(const std::string& name,
                     const std::vector<std::complex<double>>& z);

  bool has(const std::string& name) const;

  // The column `name`; "frequency_hz" gives the frequencies. An absent name
  // is a logic error.
  const std::vector<double>& column(const std::string& name) const;

  // The names of the columns in the order added, without the frequency.
  std::vector<std::string> names() const;

  // Whether every frequency and every value of `columns` (all, when empty)
  // is finite.
  bool finite(const std::vector<std::string>& columns = {}) const;

 private:
  std::vector<double> frequencies_;
  std::vector<std::pair<std::string, std::vector<double>>> columns_;
};

// "frequency_hz" and `columns` (all, in their order, when empty) as a header
// line, then one line per frequency, each number in its shortest form.
std::string table_csv(const Table& t,
                      const std::vector<std::string>& columns = {});

// A table of texts as CSV: `header`, then each row, one line each; a field
// that holds a comma, a quote or a line break is quoted, its quotes doubled
// (RFC 4180).
std::string csv_text(const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows);

// An FRD or ZMA file of the columns `value` and `phase`: the header lines as
// comments, then "frequency value phase" per row (see measurement_text);
// an empty `phase` gives "frequency value", a magnitude-only FRD.
std::string table_measurement_text(const std::vector<std::string>& header_lines,
                                   const Table& t, const std::string& value,
                                   const std::string& phase);

#endif
