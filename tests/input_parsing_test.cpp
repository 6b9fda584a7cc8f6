#include "input_parsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

struct Fall {
  std::string text;
  bool godkand;
  float varde;  // what the accepted text converts to
};

TEST(Inmatning, ValidatesAndConvertsLikeTheMenuPrompt) {
  const float inf = INFINITY;
  const Fall fall[] = {
      {"", false, 0},
      {"3,5", false, 3},
      {" 3", false, 0},
      {"3 ", false, 3},
      {"5e3", false, 5},
      {"+5", false, 0},
      {"\t5", false, 0},
      {"abc", false, 0},
      {"\xE4", false, 0},
      {"3.5", true, 3.5f},
      {"1.2.3", true, 1.2f},
      {"12-3", true, 12},
      {"-", true, 0},
      {".", true, 0},
      {"--5", true, 0},
      {"-.5", true, -0.5f},
      {".5", true, 0.5f},
      {"5.", true, 5},
      {"0.1", true, 0.1f},
      // 2^24 + 1 lies halfway between two floats: ties go to even.
      {"16777217", true, 16777216.0f},
      {std::string(60, '9'), true, inf},
      {"-" + std::string(60, '9'), true, -inf},
      {"1" + std::string(400, '0'), true, inf},
      {"0." + std::string(400, '0') + "1", true, 0},
      {"-0." + std::string(400, '0') + "1", true, -0.0f},
  };
  for (const Fall& f : fall) {
    SCOPED_TRACE("text: \"" + f.text.substr(0, 20) + "\"");
    EXPECT_EQ(riktigt_tal(f.text.data(), f.text.size()), f.godkand);
    float v = till_varde(f.text);
    EXPECT_EQ(v, f.varde);
    EXPECT_EQ(std::signbit(v), std::signbit(f.varde));
  }
}

TEST(Inmatning, LengthCountsNotTheTerminator) {
  // Only the given length is checked: what follows it is not part of the text.
  EXPECT_TRUE(riktigt_tal("12x", 2));
  EXPECT_FALSE(riktigt_tal("12", 0));
}

std::vector<std::string> rader(const std::string& indata) {
  std::istringstream in(indata);
  std::vector<std::string> ut;
  std::string rad;
  while (las_rad(*in.rdbuf(), rad)) ut.push_back(rad);
  return ut;
}

TEST(LasRad, SplitsLinesAtLfAndDropsACrBeforeIt) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rader(""), V{});
  EXPECT_EQ(rader("5\n"), V{"5"});
  EXPECT_EQ(rader("5\r\n6\r\n"), (V{"5", "6"}));
  EXPECT_EQ(rader("\n\n"), (V{"", ""}));
  EXPECT_EQ(rader("5\n6"), (V{"5", "6"}));  // last line without LF
  EXPECT_EQ(rader("a\rb\n"), V{"a\rb"});
  EXPECT_EQ(rader(std::string("1\0002\n3\n", 6)), (V{"1", "3"}));
  EXPECT_EQ(rader(std::string("\0005\n", 3)), V{""});
}

TEST(LasRad, TakesTheFirst999CharactersOfALongLine) {
  using V = std::vector<std::string>;
  const std::string a999(999, 'a');
  EXPECT_EQ(rader(a999 + "\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(rader(a999 + "\r\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(rader(a999 + "b\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(rader(a999 + "\rb\r\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(rader(a999 + std::string(5000, 'b') + "\nx"), (V{a999, "x"}));
  // The cut can leave a CR that was not at the line end as the last character.
  EXPECT_EQ(rader(std::string(998, 'a') + "\rb\n"),
            V{std::string(998, 'a') + "\r"});
}

TEST(Val, TruncatesTowardZeroAndMarksWhatDoesNotFit) {
  const struct {
    float v;
    std::int32_t val;
  } fall[] = {
      {1.9f, 1},
      {-0.7f, 0},
      {0.9f, 0},
      {-0.5f, 0},
      {7.99f, 7},
      {-1, -1},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, INT32_MIN},
      {2147483648.0f, INT32_MIN},
      {4294967296.0f, INT32_MIN},
      {4294967297.0f, INT32_MIN},
      {20000000000.0f, INT32_MIN},
      {-20000000000.0f, INT32_MIN},
      {INFINITY, INT32_MIN},
      {-INFINITY, INT32_MIN},
      {NAN, INT32_MIN},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.v);
    EXPECT_EQ(till_val(f.v), f.val);
  }
}

}  // namespace
