// The driver a box command takes, its arrangement and the filter in front
// of the amplifier, as the options give them.
#ifndef RODELAK_CLI_BOX_DRIVER_H
#define RODELAK_CLI_BOX_DRIVER_H

#include <optional>
#include <string>

#include "acoustics/box_model.h"
#include "acoustics/driver.h"
#include "cli/driver_options.h"
#include "cli/inputs.h"
#include "cli/report.h"

// Declares the driver's options, --voltage, --power, --frd and --zma, and
// those of the arrangement and the filter.
void define_box_driver_options(Inputs& in);

// Declares --drivers, --isobaric, --wiring, --highpass and --transform.
void define_arrangement_options(Inputs& in);

// Declares --voltage and --power.
void define_drive_options(Inputs& in);

// The drive voltage: --voltage, or --power into the arrangement's Re, else
// 2.83 V. Throws BadInput for both options at once.
double drive_volts(const Inputs& in, const Driver& d,
                   const Arrangement& a = {});

// Vas, Qts and Fs from the options, the datasheet file or the complete
// driver, as the menu reads typed numbers: rounded to floats.
// With several drivers, Vas is the arrangement's equivalent (N Vas, or
// N Vas / 2 for isobaric pairs).
struct BoxDriver {
  DriverInput input;
  float vas, qts, fs;
  std::optional<Driver> complete;  // when the parameters complete a driver
  Arrangement arrangement = {};
  Filter filter = {};
};

// The most drivers, ports or radiators a box command takes.
constexpr int kMostInABox = 1000000;

// The whole number of drivers, ports or radiators that option `name` gives,
// 1 when not given. Throws BadInput for anything but a whole number from 1
// to kMostInABox, naming the cap for one above it.
int box_count(const Inputs& in, const std::string& name);

// Reads the driver, its arrangement and the filter, and reports the
// arrangement's and the filter's fields. Throws BadInput when Vas, Qts or Fs
// is known from nowhere, for a Qts not below Qes or Qms, for --voltage,
// --power, --frd or --zma without a complete driver (naming what is
// missing), and for a bad arrangement or filter. Values more than 2 % from
// the derived ones are warnings in `r`.
BoxDriver read_box_driver(const Inputs& in, Report& r);

// `box` with the driver's arrangement and filter.
Box arranged(const BoxDriver& d, Box box);

// The filter's level added to every curve of r.curves, the normalized
// response.
void add_filter_to_curves(const Filter& filter, Report& r);

// The normalized response of `box` over r.frequencies as the curve "spl" of
// r.curves, from the driver's Vas, Qts and Fs: the box's lumped model, the
// filter included.
void add_normalized_curve(const BoxDriver& d, const Box& box, Report& r);

#endif
