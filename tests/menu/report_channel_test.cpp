#include "menu/report_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "menu/menu.h"

namespace {

// Writes through the report channel's own stream with the given format and
// puts the stream back as it was.
std::string written(float v, int precision, bool fixed_notation) {
  std::ostream& k = channel();
  std::stringbuf sb;
  std::streambuf* previous_buf = k.rdbuf(&sb);
  std::ios_base::fmtflags flags = k.flags();
  std::streamsize p = k.precision(precision);
  if (fixed_notation) k.setf(std::ios::fixed, std::ios::floatfield);
  k << v;
  k.flags(flags);
  k.precision(p);
  k.rdbuf(previous_buf);
  return sb.str();
}

TEST(ReportChannel, WritesValuesInGeneralAndFixedNotation) {
  const struct {
    float v;
    const char *g6, *g2, *f2;
  } cases[] = {
      {3000, "3000", "3e+03", "3000.00"},
      {0.5f, "0.5", "0.5", "0.50"},
      {0.5306f, "0.5306", "0.53", "0.53"},
      {12.3f, "12.3", "12", "12.30"},
      {132.7f, "132.7", "1.3e+02", "132.70"},
      {1234567, "1.23457e+06", "1.2e+06", "1234567.00"},
      {0.0001f, "0.0001", "0.0001", "0.00"},
      {0.00001f, "1e-05", "1e-05", "0.00"},
      {INFINITY, "inf", "inf", "inf"},
      {-INFINITY, "-inf", "-inf", "-inf"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.g6);
    EXPECT_EQ(written(f.v, 6, false), f.g6);
    EXPECT_EQ(written(f.v, 2, false), f.g2);
    EXPECT_EQ(written(f.v, 2, true), f.f2);
  }
}

// A whole run over memory, as the fuzzer drives it: the letter stays the
// byte 0xE4 whatever the locale says, and each target gets its own text.
TEST(ReportChannel, RunsOverMemory) {
  setenv("LC_ALL", "C.UTF-8", 1);
  std::stringbuf in("5\n30\n20\n40\n0\nx");
  std::string console, log;
  use_memory(&in, &console, &log);
  EXPECT_EQ(menu_program(), 0);
  EXPECT_NE(console.find("det vill s\xE4ga 0,6"), std::string::npos);
  EXPECT_EQ(console.find("\xC3\xA4"), std::string::npos);
  EXPECT_EQ(log,
            "Volym kalkylen:\nHojden ar=30cm\nBredden ar=20cm\n"
            "Djupet ar=40cm\nVolym i Liter:24\n");
  EXPECT_EQ(console.substr(console.size() - 49),
            "Tryck pa valfri tangent for att fortsatta . . . \n");
}

}  // namespace
