// Measured driver curves as text files, one frequency per line:
//   FRD: frequency (Hz), level (dB), phase (degrees)
//        or frequency (Hz), level (dB) on every row: magnitude only
//   ZMA: frequency (Hz), impedance magnitude (ohm), phase (degrees)
// A ZMA always needs its phase: an impedance's phase cannot be told from
// its magnitude alone (a driver's impedance is not minimum phase in
// general, and a load's reactance decides what the filter does). An FRD
// whose first data row has two fields is magnitude only; a later row with
// a different number of fields (two against three or more) is refused.
// A header line of an FRD that names group delay ("Group Delay", "GD" as a
// word, with or without a unit, any case) before naming phase tells that
// the third column is a group delay, not a phase: the file is refused on
// that line, unless its phase is ignored. A header naming phase, or none,
// reads the third column as phase in degrees.
// Fields are separated by any run of spaces, tabs, commas and semicolons;
// the decimal separator is a point. A comma between two digits on a line
// whose fields spaces or tabs separate is refused as a decimal comma
// ("1000,5 8,5 -12,3"); commas alone between the fields are separators. A
// number too small for a double reads as zero; an FRD's level is from
// -kMaxLevelDb to kMaxLevelDb. Columns after
// the phase are ignored. A line whose first field does not begin with a digit,
// a sign or a point is a comment or a header and is skipped, as are empty
// lines. A UTF-8 byte-order mark and CR LF line ends are accepted. A line
// of more than kMaxMeasurementLine characters (its line end not counted)
// is refused on that line: no row of numbers needs it, and a file without
// line ends is then not held whole while it is read.
#ifndef RODELAK_FORMATS_MEASUREMENT_FILE_H
#define RODELAK_FORMATS_MEASUREMENT_FILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "acoustics/measured_curve.h"

// The largest level an FRD holds, in dB either way: its gain 10^(dB/20)
// stays within 1e-150 to 1e150, so that a response multiplied by voltages
// and summed over drivers never overflows or vanishes in a double.
inline constexpr double kMaxLevelDb = 3000;

// The longest line a measurement file may hold, in characters.
inline constexpr std::size_t kMaxMeasurementLine = 4096;

struct MeasurementFile {
  std::vector<MeasurementPoint> points;  // empty when `error` is set
  // False for a magnitude-only FRD or one read with `ignore_phase`: each
  // point's phase_deg is then 0.
  bool has_phase = true;
  std::string error;  // empty when the text was read
};

// How an FRD's third column is read.
struct MeasurementOptions {
  // Read the file as magnitude only: any third column is not read, and a
  // header naming group delay is not refused. Not for a ZMA.
  bool ignore_phase = false;
  // What the user gives to have the phase ignored, named in the refusal of
  // a group-delay header: "phase=minimum", "--woofer-phase minimum".
  std::string ignore_phase_hint;
};

// The points of `text`, the whole content of the file `file_name` (used in
// error messages only). On success every value is finite, there are at least
// two points, frequencies are positive and rise strictly, and a ZMA's
// magnitudes are positive. Otherwise `error` names the file and, for a
// fault on one line, its number: "'woofer.frd' line 12: ...".
MeasurementFile read_measurement(std::string_view text,
                                 std::string_view file_name,
                                 MeasurementKind kind,
                                 const MeasurementOptions& options = {});

// The points that the measured files of one run may hold together, and how
// many they hold so far: the cap that bounds a run's memory (24 bytes a
// point) however many files it reads, where the size cap bounds each file.
struct PointBudget {
  std::size_t limit;
  std::size_t used = 0;
};

// The same reading of a file handed on in pieces as it is read, so that
// its text is never held whole: only the line that a piece ends within is
// kept until its end comes. Pieces may end anywhere, within a line or a
// character; only a line of at most kMaxMeasurementLine characters is
// kept. After a fault the rest is not read. With a `budget`, a point
// beyond its limit is a fault of its line, and every point kept counts in
// it; the budget must outlive the reader.
class MeasurementReader {
 public:
  MeasurementReader(std::string_view file_name, MeasurementKind kind,
                    PointBudget* budget = nullptr,
                    MeasurementOptions options = {});
  // The next piece of the file's text.
  void add(std::string_view piece);
  // What read_measurement gives for the text of every piece added; once.
  MeasurementFile finish();

 private:
  void read_line(std::string_view line);
  void read_header(std::string_view line);
  void fail(std::string message);
  void keep(const MeasurementPoint& p);

  std::string name_;  // quoted, for messages
  bool zma_;
  MeasurementOptions options_;
  // Whether the first data row has a phase, and its line.
  bool phase_column_ = true;
  std::size_t first_row_line_ = 0;
  PointBudget* budget_;
  bool failed_ = false;
  MeasurementFile file_;  // its points filled by finish()
  // The points read so far, in blocks that are never moved as more come.
  std::vector<std::vector<MeasurementPoint>> blocks_;
  std::size_t count_ = 0;
  std::string partial_;     // a line begun in an earlier piece
  std::string previous_f_;  // the last frequency's text, for messages
  std::size_t previous_line_ = 0;
  std::size_t line_number_ = 0;
};

// The text of a measurement file: each of `header_lines` as a comment line
// "* " + line (a header line holding line ends gives one comment line per
// part), then "frequency value phase" per point (without `with_phase`,
// "frequency value": a magnitude-only FRD) in the shortest form that
// reads back as the same doubles, LF line ends. The values must be finite
// for `read_measurement` to read the text back.
std::string measurement_text(const std::vector<std::string>& header_lines,
                             const std::vector<MeasurementPoint>& points,
                             bool with_phase = true);

// The same text from columns of as many values each: `f_hz`, `values` and,
// unless null, `phase_deg` (null gives a magnitude-only FRD).
std::string measurement_text(const std::vector<std::string>& header_lines,
                             const std::vector<double>& f_hz,
                             const std::vector<double>& values,
                             const std::vector<double>* phase_deg);

#endif
