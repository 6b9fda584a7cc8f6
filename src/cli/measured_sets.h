// A driver's measured set in a circuit file, frdset=PREFIX: the files
// "PREFIX hor A.frd" and "PREFIX ver A.frd" in the folder PREFIX names
// (relative to the circuit file's), A the angle in degrees off the
// driver's own axis (a decimal, possibly negative: "woofer hor -22.5.frd"),
// "hor" and "ver" and ".frd" in either case. Each file is read as the
// drivers' FRDs are (cli/driver_loads.h), within the run's point budget.
#ifndef RODELAK_CLI_MEASURED_SETS_H
#define RODELAK_CLI_MEASURED_SETS_H

#include <string>
#include <vector>

#include "acoustics/measured_directivity.h"
#include "cli/driver_loads.h"

// At most this many files in one set, and this many entries in the folder
// that holds it.
inline constexpr std::size_t kMeasuredSetMaxFiles = 1000;
inline constexpr std::size_t kMeasuredSetMaxEntries = 100000;

struct MeasuredSetFile {
  double angle_deg;
  LoadCurve curve;
};

struct MeasuredSet {
  std::vector<MeasuredSetFile> horizontal, vertical;
  // The driver's response on its own axis: the "hor 0" file, else "ver 0".
  const LoadCurve& on_axis() const;
};

// The set of `prefix`, as the circuit file `circuit_file` writes it: every
// matching file read, and the set checked (measured_set_refusal: one grid,
// the two 0-degree files within 0.1 dB). A plane with a 0-degree file takes
// the other plane's when it has none. Throws BadInput (its message not
// located: the caller names the driver's line) when the folder cannot be
// listed, no file matches, neither plane has a 0-degree file, or a file or
// the set is refused.
MeasuredSet read_measured_set(const std::string& circuit_file,
                              const std::string& prefix, PointBudget& budget);

// One plane's files as responses on the grid `f_hz` (within every file's
// range), for MeasuredPlane.
std::vector<MeasuredResponse> measured_plane_on(
    const std::vector<MeasuredSetFile>& plane, const std::vector<double>& f_hz);

#endif
