// The values parts are sold in. Capacitors and resistors come in the
// preferred-number series of IEC 60063 (E6 to E96: 6 to 96 values per
// decade, E24 and below with their historical roundings, E48 and E96 the
// three-digit roundings of 10^(i/N)); coils are wound to order, to a
// multiple of a step.
#ifndef RODELAK_ACOUSTICS_PREFERRED_VALUES_H
#define RODELAK_ACOUSTICS_PREFERRED_VALUES_H

#include <optional>
#include <string_view>
#include <vector>

// The series' values in [1, 10), rising; empty for a count other than 6,
// 12, 24, 48 or 96.
std::vector<double> e_series(int values_per_decade);

// The series named "E6" .. "E96" (case-insensitive), as its count; nullopt
// for any other name.
std::optional<int> e_series_named(std::string_view name);

// The two buyable values next to a positive finite `value`: lower <= value
// <= upper, both equal to `value` when it is one of them (to 1e-9 of it).
struct Bracket {
  double lower, upper;
};

// In the series of `values_per_decade` (a valid count), in any decade.
Bracket bracket_in_series(double value, int values_per_decade);

// Multiples of `step` (> 0); the lower is at least one step.
Bracket bracket_in_steps(double value, double step);

// The values as they are written, without the binary residue of a unit's
// scale ("15u" is 15 * 1e-6 F, which is 14.999999999999998 uF):
// `value` (finite) rounded to `digits` significant decimal digits (1 to 17).
double rounded_to_digits(double value, int digits);

// The significant digits of the series' values: 2 up to E24, 3 for E48 and
// E96.
int series_digits(int values_per_decade);

// The multiple of `step` (> 0) nearest to `value`, as the decimal number it
// is: with no more decimals than `step` has (at most 12).
double rounded_to_step(double value, double step);

#endif
