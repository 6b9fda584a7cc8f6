// A driver as the crossover and circuit commands load it: its measured
// impedance (ZMA) and response (FRD) files, a datasheet, or a nominal
// resistance; the files read under one size cap; and the grids the
// simulation is solved on.
#ifndef RODELAK_CLI_DRIVER_LOADS_H
#define RODELAK_CLI_DRIVER_LOADS_H

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit.h"
#include "acoustics/driver.h"
#include "acoustics/measured_curve.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/measurement_file.h"
#include "formats/table.h"

// A measurement file is read up to this size, and the measured files of a
// run up to this many points together: 6,000,000 points are 137 MiB, which
// keeps the largest circuit the caps accept within 512 MiB, where 32 files
// of 16 MiB of short lines (38 million points) would take 880 MiB. Six
// files of 65,536 lines each are 393,216 points.
inline constexpr std::size_t kMeasurementMaxBytes = std::size_t(16) << 20;
inline constexpr std::size_t kMeasurementMaxPoints = 6000000;

struct LoadCurve {
  std::string file;  // as read, relative to the working folder
  MeasuredCurve curve;
  // False when the curve's phase is not the file's: the minimum phase of its
  // level (a magnitude-only FRD, or FrdPhase::minimum), or 0 where the
  // caller fills none (FrdPhase::fill false).
  bool measured_phase = true;
  // With a minimum phase filled in: the slopes its ends were continued at
  // (dB per octave), and whether its grid was capped.
  double slope_low_db_per_octave = 0, slope_high_db_per_octave = 0;
  bool grid_capped = false;
};

// How an FRD's phase is taken.
struct FrdPhase {
  // The file's phase column, if any, is ignored (a group-delay header is
  // then not refused) and the minimum phase of its level used instead.
  bool minimum = false;
  // What the user gives for `minimum`, named in the refusal of a
  // group-delay header: "phase=minimum", "--woofer-phase minimum".
  std::string hint;
  // A curve without its file's phase gets the minimum phase of its level;
  // false leaves its phase 0, for a caller that computes it itself.
  bool fill = true;
};

// One driver's load and response: measured, modelled or nominal.
struct DriverLoad {
  std::optional<LoadCurve> zma, frd;
  std::optional<Driver> datasheet;
  double nominal_ohm = 0;

  // The ZMA's, else the datasheet's free-air impedance, else the nominal
  // resistance.
  std::complex<double> impedance(double f_hz) const;
  // The FRD's, else 1.
  std::complex<double> response(double f_hz) const;
};

// The measurement file `file`, its points counted in `budget` (the run's,
// kMeasurementMaxPoints), an FRD's phase taken as `phase` says; BadInput
// naming it when it is unreadable, too large, beyond the budget, not a
// measurement, or when it needs a minimum phase that its points cannot
// carry (minimum_phase_refusal).
LoadCurve read_load_curve(const std::string& file, MeasurementKind kind,
                          PointBudget& budget, const FrdPhase& phase = {});

// "measured" or "minimum": where `c`'s phase comes from.
const char* phase_source(const LoadCurve& c);

// What a report says of a curve with a minimum phase filled in: "the
// minimum phase of its level (its ends continued at +12 and -6 dB per
// octave)".
std::string minimum_phase_note(const LoadCurve& c);

// The complete driver of the datasheet file `file`, its mismatches warned
// of in `r`; BadInput naming it otherwise.
Driver read_load_datasheet(const std::string& file, Report& r);

// The frequencies a datasheet's model is sampled on where no file gives
// them: 48 an octave from 10 Hz, and 20 kHz.
std::vector<double> datasheet_model_grid_hz();

// The frequencies a simulation is solved on.
struct DriverGrids {
  std::vector<double> response_hz;  // where every file has data
  // Where every driver's impedance is known, for the load and the parts'
  // stresses: the ZMAs' range, which may reach beyond the FRDs'.
  std::vector<double> load_hz;
};

// The grids from --fmin and --fmax, the ends not given from `sweep_hz`
// (a netlist's .ac line; nullptr for none) or else 20 Hz to 20 kHz cut to
// the files' ranges. An end given outside a file's range is refused;
// `sweep_error` makes the BadInput for a sweep outside one.
DriverGrids driver_grids(
    const Inputs& in, const std::vector<const DriverLoad*>& loads,
    const std::vector<double>* sweep_hz = nullptr,
    const std::function<BadInput(const std::string&)>& sweep_error = {});

// Fills each of `c`'s drivers (as many as `loads`, in their order) with
// its impedance on `f_hz`, and with its response there when it has an FRD
// and `responses`.
void sample_loads(Circuit& c, const std::vector<const DriverLoad*>& loads,
                  const std::vector<double>& f_hz, bool responses = true);

// The sources' gains at any frequency (their chains'); none for 1 each.
using GainsAt = std::function<SourceGains(double)>;

// `c` at any frequency, the drivers' values taken from `loads` (the
// responses as 1 without `responses`) and the sources' gains from `gains`,
// for refining between rows.
CircuitModel load_model(const Circuit& c,
                        const std::vector<const DriverLoad*>& loads,
                        bool responses = true, GainsAt gains = {});

// --frd and --zma of a circuit's table `t`: its sum_db and impedance_ohm
// columns with their phases, the FRD's header saying it holds `what`.
void add_sum_and_load_files(const Inputs& in, const Table& t,
                            const std::string& what, Report& r);

#endif
