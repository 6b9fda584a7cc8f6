#include "menu/input_parsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

struct Case {
  std::string text;
  bool accepted;
  float value;  // what the accepted text converts to
};

TEST(NumberInput, ValidatesAndConvertsLikeTheMenuPrompt) {
  const float inf = INFINITY;
  const Case cases[] = {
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
  for (const Case& f : cases) {
    SCOPED_TRACE("text: \"" + f.text.substr(0, 20) + "\"");
    EXPECT_EQ(is_number_text(f.text.data(), f.text.size()), f.accepted);
    float v = number_value(f.text);
    EXPECT_EQ(v, f.value);
    EXPECT_EQ(std::signbit(v), std::signbit(f.value));
  }
}

TEST(NumberInput, LengthCountsNotTheTerminator) {
  // Only the given length is checked: what follows it is not part of the text.
  EXPECT_TRUE(is_number_text("12x", 2));
  EXPECT_FALSE(is_number_text("12", 0));
}

std::vector<std::string> lines(const std::string& input) {
  std::istringstream in(input);
  std::vector<std::string> out;
  std::string line;
  while (read_line(*in.rdbuf(), line)) out.push_back(line);
  return out;
}

TEST(ReadLine, SplitsLinesAtLfAndDropsACrBeforeIt) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines(""), V{});
  EXPECT_EQ(lines("5\n"), V{"5"});
  EXPECT_EQ(lines("5\r\n6\r\n"), (V{"5", "6"}));
  EXPECT_EQ(lines("\n\n"), (V{"", ""}));
  EXPECT_EQ(lines("5\n6"), (V{"5", "6"}));  // last line without LF
  EXPECT_EQ(lines("a\rb\n"), V{"a\rb"});
  EXPECT_EQ(lines(std::string("1\0002\n3\n", 6)), (V{"1", "3"}));
  EXPECT_EQ(lines(std::string("\0005\n", 3)), V{""});
}

TEST(ReadLine, TakesTheFirst999CharactersOfALongLine) {
  using V = std::vector<std::string>;
  const std::string a999(999, 'a');
  EXPECT_EQ(lines(a999 + "\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(lines(a999 + "\r\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(lines(a999 + "b\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(lines(a999 + "\rb\r\nx\n"), (V{a999, "x"}));
  EXPECT_EQ(lines(a999 + std::string(5000, 'b') + "\nx"), (V{a999, "x"}));
  // The cut can leave a CR that was not at the line end as the last character.
  EXPECT_EQ(lines(std::string(998, 'a') + "\rb\n"),
            V{std::string(998, 'a') + "\r"});
}

TEST(MenuChoice, TruncatesTowardZeroAndMarksWhatDoesNotFit) {
  const struct {
    float v;
    std::int32_t choice;
  } cases[] = {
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
  for (const auto& f : cases) {
    SCOPED_TRACE(f.v);
    EXPECT_EQ(menu_choice(f.v), f.choice);
  }
}

}  // namespace
