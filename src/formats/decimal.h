// The one reader of decimal numbers in text the user writes: options,
// netlists and measured files. A number is an optional sign ('+' or '-',
// one of them), digits with an optional point and an optional exponent, as
// std::from_chars reads them ("inf" and "nan" too: the callers refuse what
// is not finite with their own words).
#ifndef RODELAK_FORMATS_DECIMAL_H
#define RODELAK_FORMATS_DECIMAL_H

#include <cstddef>
#include <string_view>

struct Decimal {
  enum Status {
    kNumber,     // read; `value` holds it
    kNone,       // no number starts the text
    kOverflow,   // beyond a double's range
    kUnderflow,  // so small that it is zero in a double: `value` is 0
  };
  Status status = kNone;
  double value = 0;
  std::size_t end = 0;  // how many bytes the number takes (0 for kNone)
};

// The number that starts `text`; what follows it is the caller's.
Decimal scan_decimal(std::string_view text);

// Whether `text` is a decimal number and nothing else, read into `value`
// (an underflow as 0); false for an overflow or anything more.
bool whole_decimal(std::string_view text, double& value);

#endif
