// The driver options shared by the commands that take a driver, and the
// datasheet file that `--driver` names.
#ifndef RODELAK_CLI_DRIVER_OPTIONS_H
#define RODELAK_CLI_DRIVER_OPTIONS_H

#include <string>
#include <vector>

#include "acoustics/driver.h"
#include "cli/inputs.h"
#include "cli/report.h"

// A datasheet file is read up to this size.
inline constexpr std::size_t kDatasheetMaxBytes = 1 << 20;

// What the options and the datasheet file give, the options over the file.
struct DriverInput {
  DriverParameters parameters;
  Air air;  // the file's own rho and cs where it gives them
  std::string brand, model;
};

// Declares the driver's parameters and --driver FILE.
void define_driver_options(Inputs& in);

// The driver and air of the datasheet file `file`. Throws BadInput naming
// the file.
DriverInput read_datasheet_file(const std::string& file);

// Reads the datasheet file, when one is named, and the options over it.
// Throws BadInput naming the file or the option.
DriverInput read_driver_input(const Inputs& in);

// The complete driver; each value given beside it that is more than 2 %
// from the derived one is a warning in `r`. Throws BadInput naming what is
// missing for which set, or a Qts not below Qes or Qms.
Driver complete_driver_or_throw(const DriverInput& d, Report& r);

// One warning in `r` for each mismatch, after `prefix`.
void add_mismatch_warnings(const std::vector<ParameterMismatch>& mismatches,
                           Report& r, const std::string& prefix = {});

#endif
