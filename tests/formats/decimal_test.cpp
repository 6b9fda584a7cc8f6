// The one decimal scanner: what it reads, where it stops, and an overflow
// told from an underflow, which reads as zero.
#include "formats/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Decimal, ReadsTheNumberThatStartsTheText) {
  const struct {
    const char* text;
    Decimal::Status status;
    double value;
    std::size_t end;
  } cases[] = {
      {"2.5k", Decimal::kNumber, 2.5, 3},
      {"+.5e1x", Decimal::kNumber, 5, 5},
      {"-12", Decimal::kNumber, -12, 3},
      {"1e", Decimal::kNumber, 1, 1},  // an exponent without digits is none
      {"1e-320", Decimal::kNumber, 1e-320, 6},
      {"+-5", Decimal::kNone, 0, 0},
      {"--5", Decimal::kNone, 0, 0},
      {"", Decimal::kNone, 0, 0},
      {"k5", Decimal::kNone, 0, 0},
      {".e1", Decimal::kNone, 0, 0},
      {"0x10", Decimal::kNumber, 0, 1},
      // Beyond 1.8e308 and below 4.9e-324, however written.
      {"1e400", Decimal::kOverflow, 0, 5},
      {"-1e309", Decimal::kOverflow, 0, 6},
      {"2000000e302", Decimal::kOverflow, 0, 11},
      {"1e-400", Decimal::kUnderflow, 0, 6},
      {"-1e-400 dB", Decimal::kUnderflow, 0, 7},
      {"0.00000000001e-320", Decimal::kUnderflow, 0, 18},
      {"100000e-330", Decimal::kUnderflow, 0, 11},
      {"1e-99999999999999999999", Decimal::kUnderflow, 0, 23},
      {"1e99999999999999999999", Decimal::kOverflow, 0, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal d = scan_decimal(c.text);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.end, c.end);
  }
  // Words that from_chars reads: the callers refuse them as not finite.
  EXPECT_TRUE(std::isinf(scan_decimal("-inf").value));
  EXPECT_TRUE(std::isnan(scan_decimal("nan").value));
}

TEST(Decimal, AWholeFieldOnly) {
  double v = -1;
  EXPECT_TRUE(whole_decimal("1e-400", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(whole_decimal("+7.25", v));
  EXPECT_EQ(v, 7.25);
  for (const char* bad : {"7.25 ", "1e400", "", "7,25", "+"})
    EXPECT_FALSE(whole_decimal(bad, v)) << bad;
}

}  // namespace
