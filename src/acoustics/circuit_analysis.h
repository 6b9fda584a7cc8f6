// What a solved circuit tells a builder: the lowest load the amplifier
// sees, each part's largest stress, the drivers in the order of their
// loudest frequencies and where neighbours cross. Extremes are refined
// between the grid's rows by Brent's method in log10(f), one search for
// every figure that peaks between the same rows, crossings by bisection in
// log10(f), both on a model of the circuit at any frequency
// (acoustics/search.h).
//
// Stresses, for buying parts at the drive voltage (RMS): a resistor's power
// |v|^2 / R, a coil's current |v| / (2 pi f L), a capacitor's voltage |v|.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_ANALYSIS_H
#define RODELAK_ACOUSTICS_CIRCUIT_ANALYSIS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "acoustics/circuit.h"

// A part's stress at one solved point: watts, amperes or volts as above.
double part_stress(const CircuitPart& p, const CircuitPoint& point,
                   double f_hz);

// `model` with its solves kept by frequency: asked for a frequency again,
// it answers without solving. Its copies share what it keeps; for one
// circuit whose parts do not change. None for none.
CircuitModel cached_model(CircuitModel model);

struct Extremum {
  double f_hz;
  double value;
};

// Several figures of a solved point at its frequency: out[k] for each.
using PointFigures =
    std::function<void(const CircuitPoint&, double, std::vector<double>&)>;

// Each figure's largest value: its highest row (the first on a tie, as
// above), refined on `model` by Brent's method in log10(f) (to 1e-8 of it)
// between the neighbours of each of its highest row peaks `peaks[k]`, with
// one search for all the figures that peak at the same row; a refined
// value replaces the row's only when higher beyond a tie. nullopt for a
// figure without rows. Give `model` cached to share its solves with other
// searches.
std::vector<std::optional<Extremum>> largest_each(
    const std::vector<double>& f_hz, const std::vector<RowPeaks>& peaks,
    const PointFigures& figures, const CircuitModel& model);

// The largest of `quantity` over the rows, refined likewise. `quantity`
// maps a point and its frequency to a value.
std::optional<Extremum> largest(
    const std::vector<double>& f_hz, const std::vector<CircuitRow>& rows,
    const std::function<double(const CircuitRow&, double)>& quantity,
    const CircuitModel& model);

// The lowest |load_ohm|, refined likewise.
std::optional<Extremum> lowest_impedance(const std::vector<double>& f_hz,
                                         const std::vector<CircuitRow>& rows,
                                         const CircuitModel& model);

// Each source's lowest |loads[s]|, refined likewise (one search for the
// sources whose loads are lowest at the same row): one per source of the
// rows, nullopt for all without rows.
std::vector<std::optional<Extremum>> lowest_loads(
    const std::vector<double>& f_hz, const std::vector<CircuitRow>& rows,
    const CircuitModel& model);

// Each part's largest stress, in the circuit's order, from the peaks
// followed in `s`; nullopt for no rows.
std::vector<std::optional<Extremum>> part_stresses(
    const Circuit& c, const std::vector<double>& f_hz, const CircuitSolution& s,
    const CircuitModel& model);

// The lowest load and each part's largest stress, refined together.
struct LoadFigures {
  std::optional<Extremum> lowest_impedance;  // the first source's
  std::vector<std::optional<Extremum>> stresses;
  std::vector<std::optional<Extremum>> lowest_loads;  // per source
};
LoadFigures load_figures(const Circuit& c, const std::vector<double>& f_hz,
                         const CircuitSolution& s, const CircuitModel& model);

struct LevelCrossing {
  double f_hz;
  double level;  // |output| of either driver there
};

// Every frequency between `from_hz` and `to_hz` where drivers `low` and
// `high` have equal levels |output|: rows where they are equal, and
// between rows where the louder one changes, refined by bisection in
// log10(f) on `model` (without one, the rows' geometric mean). Rising.
std::vector<LevelCrossing> level_crossings(const std::vector<double>& f_hz,
                                           const std::vector<CircuitRow>& rows,
                                           std::size_t low, std::size_t high,
                                           double from_hz, double to_hz,
                                           const CircuitModel& model);

// Of the crossings above, the one at the highest level. nullopt when they
// do not cross there.
std::optional<double> level_crossing(const std::vector<double>& f_hz,
                                     const std::vector<CircuitRow>& rows,
                                     std::size_t low, std::size_t high,
                                     double from_hz, double to_hz,
                                     const CircuitModel& model);

// Two drivers that are neighbours in the order of their loudest rows.
struct DriverPair {
  std::size_t low, high;  // the drivers, `low` loudest at the lower row
  double low_peak_hz, high_peak_hz;
  // Both loudest at the same row: their order and crossing are undefined.
  bool same_peak;
  // Where they cross between their peaks; nullopt when they do not or
  // when `same_peak`.
  std::optional<double> crossing_hz;
};

// The drivers in the order of their loudest rows (the circuit's order on
// a tie) and each pair of neighbours. Empty for fewer than two drivers
// or no rows.
std::vector<DriverPair> driver_pairs(const std::vector<double>& f_hz,
                                     const std::vector<CircuitRow>& rows,
                                     const CircuitModel& model);

#endif
