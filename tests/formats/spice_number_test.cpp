// SPICE numbers: the values' suffixes, and value texts that read back.
#include "formats/spice_number.h"

#include <gtest/gtest.h>

namespace {

TEST(SpiceNumber, ValuesAndTheirSuffixes) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1t", 1e12},     {"1G", 1e9},         {"2.2Meg", 2.2e6},
      {"4.7k", 4.7e3},  {"1M", 1e-3},        {"1m", 1e-3},
      {"33u", 33e-6},   {"100n", 100e-9},    {"47p", 47e-12},
      {"3f", 3e-15},    {"2mil", 50.8e-6},   {"1e3", 1e3},
      {"1.5e-3k", 1.5}, {".5", 0.5},         {"+8", 8},
      {"3.3ohm", 3.3},  {"12.7uF", 12.7e-6}, {"0.96mH", 0.96e-3},
      {"1megohm", 1e6}, {"10x", 10},         {"6.8E+1", 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SpiceNumber n = scan_spice_number(c.text);
    ASSERT_EQ(n.error, SpiceNumber::kNone);
    EXPECT_NEAR(n.value, c.value, c.value * 1e-15);
  }
}

TEST(SpiceNumber, ValueTextsReadBack) {
  const struct {
    double value;
    char kind;
    const char* text;
  } cases[] = {
      {8.2e-6, 'C', "8.2u"},
      {0.5e-9, 'C', "500p"},
      {1.5e-3, 'L', "1.5m"},
      {2.0, 'L', "2"},
      {5.6, 'R', "5.6"},
      {2.2e3, 'R', "2.2k"},
      {7.8312345678e-6, 'C', "7.8312345678u"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spice_value_text(c.value, c.kind), c.text);
    EXPECT_NEAR(*parse_spice_value(c.text), c.value, 1e-12 * c.value);
  }
  for (const char* bad : {"0", "-1u", "abc", "1e999", "", "4.7.1"})
    EXPECT_FALSE(parse_spice_value(bad)) << bad;
  EXPECT_NEAR(*parse_spice_value("1M"), 1e-3, 1e-18);  // milli, as in SPICE
  EXPECT_NEAR(*parse_spice_value("1meg"), 1e6, 1e-6);
}

}  // namespace
