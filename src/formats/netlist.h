// A passive crossover as a SPICE netlist, in the syntax that ngspice reads,
// restricted to what a crossover needs, with one addition: the driver.
//   - The first line is the title; "*" starts a comment line, ";" a comment
//     to the end of the line, "+" continues the previous line; blank lines
//     are ignored; ".end" ends the file. Names, keywords and suffixes are
//     case-insensitive. Fields are separated by spaces, tabs and commas; "="
//     separates a driver's keys from their values. On a line whose fields
//     spaces separate, a source's value or a driver's number followed by a
//     comma and digits ("AC 2,83", "r=8,5") is refused as a decimal comma.
//   - Nodes are names or numbers; "0" and "gnd" are ground.
//   - Rname n1 n2 VALUE, Lname n1 n2 VALUE, Cname n1 n2 VALUE: ohm, henry,
//     farad. VALUE is a SPICE number (formats/spice_number.h): a decimal
//     number with an optional exponent and scale suffix, letters after it
//     ignored ("12.7uF", "3.3ohm"). Values are finite and above zero.
//   - Vname n+ n- [DC x] AC [MAG [PHASE]]: an amplifier, MAG volts RMS
//     (its full-scale output; 1 without it), PHASE degrees. At least one;
//     several are amplifiers of their own, each into its own network (the
//     networks may be joined).
//   - Xname n+ n- driver KEY=VALUE...: a driver, current into n+ moving its
//     cone outward. Its load is one of zma=FILE, datasheet=FILE or r=OHM;
//     optional frd=FILE (measured at vref=V across its terminals, default
//     2.83), phase=minimum or phase=measured with an frd (the minimum phase
//     of the frd's level in place of its own phase; default measured) and
//     z=MM (its acoustic centre behind the reference plane, default 0).
//     Either every driver has an frd or none has.
//   - .ac dec N F1 F2, .ac oct N F1 F2, .ac lin N F1 F2: the frequencies.
//   - .filter SOURCE NAME TYPE PARAMS...: a filter in the chain in front of
//     the source SOURCE (its V name), in file order; NAME is the filter's
//     own, once per source. Frequencies in Hz, gains in dB, delays in ms,
//     SPICE numbers (netlist_filters.cpp; acoustics/filters.h the filters):
//       lowpass|highpass F butterworth|linkwitz-riley|bessel ORDER
//       lowpass2|highpass2|bandpass|notch|allpass F Q      allpass1 F
//       peak F GAIN Q      lowshelf|highshelf F GAIN Q|S=SLOPE
//       linkwitz F0 Q0 FP QP      gain DB      delay MS      invert
//       biquad b0 b1 b2 a1 a2 (a0 = 1; needs .samplerate)
//   - .samplerate FS: the DSP's rate in Hz; the filters are its biquads.
//     Without it they are the analog prototypes.
//   - .fractional-delay: delays exact rather than in whole samples.
// Anything else is an error naming its line. So are elements named twice,
// node counts other than two, a node with one connection only, a group of
// elements with no path to a source's nodes, a circuit without a
// ground, sources that close a loop of sources (two across the same
// nodes), a .filter for a source not there or that filter_refusal refuses
// at the sample rate, two filters of one source named alike, .samplerate
// not above 0 or given twice, and more nodes, parts, drivers, sources or
// filters than the limits below.
#ifndef RODELAK_FORMATS_NETLIST_H
#define RODELAK_FORMATS_NETLIST_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acoustics/filters.h"
#include "formats/spice_number.h"

// Node 0 is ground; the others are numbered from 1 in the order they are
// first named.
struct NetlistPart {
  std::string name;  // as written, "R1"
  char kind;         // 'R', 'L' or 'C'
  int a, b;          // node indices
  double value;      // ohm, henry or farad
  int line;
};

struct NetlistDriver {
  enum Load { kZma, kDatasheet, kResistance };
  std::string name;  // as written, "Xwoofer"
  int a, b;          // n+ and n-
  Load load;
  std::string load_file;       // the zma or datasheet path as written
  double r_ohm = 0;            // for kResistance
  std::string frd_file;        // empty: no frd
  bool minimum_phase = false;  // phase=minimum: the frd's phase not read
  double vref_v = 2.83;
  double z_mm = 0;
  int line;
};

struct NetlistFilter {
  std::string name;  // as written
  ActiveFilter filter;
  int line;
};

// A filter's TYPE and an alignment as the .filter line writes them:
// "lowpass", "linkwitz-riley".
const char* filter_type_name(ActiveFilter::Kind kind);
const char* alignment_name(ActiveFilter::Alignment alignment);

struct NetlistSource {
  std::string name;  // as written, "Vwoofer"
  int plus, minus;
  double ac_v = 1;
  double phase_deg = 0;
  int line;
  std::vector<NetlistFilter> filters;  // its chain, in file order
};

struct NetlistSweep {
  enum Kind { kDec, kOct, kLin };
  Kind kind;
  long n;  // points a decade or an octave, or in all
  double f1_hz, f2_hz;
  int line;
};

struct Netlist {
  std::string title;
  std::vector<std::string> nodes;  // names as first written; [0] is ground
  std::vector<NetlistPart> parts;
  std::vector<NetlistDriver> drivers;
  std::vector<NetlistSource> sources;  // in file order, at least one
  std::optional<NetlistSweep> sweep;
  std::optional<double> sample_rate_hz;  // .samplerate
  bool fractional_delay = false;         // .fractional-delay
};

struct NetlistReading {
  std::optional<Netlist> netlist;  // set when `error` is empty
  std::string error;  // "FILE:LINE: ..." or, for the whole file, "FILE: ..."
};

// A netlist file is read up to this size.
inline constexpr std::size_t kNetlistMaxBytes = std::size_t(1) << 20;

// At most this many nodes besides ground, parts and drivers: a crossover
// has far fewer, and each one costs every frequency's solution.
inline constexpr std::size_t kNetlistMaxNodes = 100;
inline constexpr std::size_t kNetlistMaxParts = 200;
inline constexpr std::size_t kNetlistMaxDrivers = 16;
// And at most this many sources, and filters in front of each.
inline constexpr std::size_t kNetlistMaxSources = 16;
inline constexpr std::size_t kNetlistMaxFilters = 64;

// At most this many frequencies from one .ac line.
inline constexpr long kSweepMaxPoints = 100000;

// The reader (netlist_reader.cpp). The netlist in `text`, the whole content of
// the file `file_name` (used in messages only).
NetlistReading read_netlist(std::string_view text, std::string_view file_name);

// The .ac sweep (netlist_sweep.cpp): the frequencies that ngspice's AC
// analysis takes for `sweep`, rising:
//   dec: n = floor(N log10(F2/F1)) steps of d = (F2/F1)^(1/n), F1 d^k for
//        k = 0..n: F1 10^(k/N) when F2 is on that ladder, else spaced to
//        end on F2
//   oct: steps of d = 2^(1/N), F1 d^k, not spaced to end on F2
//   lin: N points from F1 to F2, evenly spaced
// A dec or oct sweep goes on while F1 d^k <= F2 (1 + d 1e-3), SPICE's
// default relative tolerance on the last step: past F2 for N above about
// 2300 a decade or 700 an octave.
std::vector<double> sweep_frequencies(const NetlistSweep& sweep);

struct PartValueEdit {
  int line;           // where the part's statement starts
  std::string value;  // its new VALUE field
  int field = 3;      // which field, from 0: a part's VALUE is the fourth;
                      // -1 the statement's last (its KEY= kept)
};

// The editor (netlist_editor.cpp). `text` with the VALUE field (the fourth,
// or the edit's `field`: a .filter line's parameter) of each statement that
// starts on an edit's line replaced by its value; the
// letters that followed the old value's scale suffix ("F" of "12.7uF") follow
// the new one where they cannot be read as a suffix of their own. Every other
// byte stays.
std::string replace_part_values(std::string_view text,
                                const std::vector<PartValueEdit>& edits);

#endif
