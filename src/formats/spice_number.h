// SPICE numbers as a netlist writes a part's value: a decimal number with
// an optional exponent, then an optional scale suffix, then letters that
// are ignored ("12.7uF", "3.3ohm"). The suffixes: t 1e12, g 1e9, meg 1e6,
// k 1e3, m 1e-3 (an "M" is milli too), u 1e-6, n 1e-9, p 1e-12, f 1e-15,
// mil 25.4e-6; case-insensitive.
#ifndef RODELAK_FORMATS_SPICE_NUMBER_H
#define RODELAK_FORMATS_SPICE_NUMBER_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SpiceNumber {
  enum Error { kNone, kNotNumber, kOutOfRange } error = kNone;
  // The number was so small that a double holds it as zero: `value` is 0
  // and `error` kNone.
  bool underflow = false;
  double value = 0;         // scaled
  std::size_t letters = 0;  // where the ignored letters begin
};

// `text` read whole as a SPICE number. It starts with a digit, or a point
// and a digit, after an optional sign.
SpiceNumber scan_spice_number(std::string_view text);

// A part's VALUE as the reader takes it ("8.2u", "0.96mH", "3.3ohm"):
// nullopt unless it is a number, finite and greater than zero.
std::optional<double> parse_spice_value(std::string_view text);

// `value` (> 0, finite) as a part's VALUE: a coil in m (mH) below 1 H, a
// capacitor in u (uF) from 1 nF and in p below, a resistor in k from
// 1 kohm; the number with up to 12 significant digits, so that a value
// from a series reads "8.2u". What it reads back as is the part's value.
std::string spice_value_text(double value, char kind);

#endif
