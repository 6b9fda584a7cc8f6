#include <gtest/gtest.h>

#include "formats/netlist.h"

namespace {

// Values written back into a circuit file: only the VALUE fields change,
// a unit's letters after the old value's suffix are kept, and the text
// reads back as the values written.
TEST(NetlistEditor, PartValuesReplacedInPlace) {
  const std::string text =
      "title: R9 a b 1\r\n"
      "V1 in 0 AC 2.83\r\n"
      "* a comment, R1 in 0 5\r\n"
      "R1 in a 3.3ohm ; the wire\r\n"
      "L1 a\r\n"
      "* between the continuations\r\n"
      "\r\n"
      "+ b,  1.5mH\r\n"
      "C1 b 0 10F\r\n"
      "  C2 b 0 12.7uF\r\n"
      "Xd b 0 driver r=8\r\n";
  std::string out = replace_part_values(
      text, {{4, "3.9"}, {5, "1.6m"}, {9, "8.2u"}, {10, "15u"}});
  EXPECT_EQ(out,
            "title: R9 a b 1\r\n"
            "V1 in 0 AC 2.83\r\n"
            "* a comment, R1 in 0 5\r\n"
            "R1 in a 3.9ohm ; the wire\r\n"
            "L1 a\r\n"
            "* between the continuations\r\n"
            "\r\n"
            "+ b,  1.6mH\r\n"
            // 10F is ten femtofarads: the F was its suffix, not a unit.
            "C1 b 0 8.2u\r\n"
            "  C2 b 0 15uF\r\n"
            "Xd b 0 driver r=8\r\n");
  NetlistReading r = read_netlist(out, "x.cir");
  ASSERT_TRUE(r.netlist) << r.error;
  const double expected[] = {3.9, 1.6e-3, 8.2e-6, 15e-6};
  ASSERT_EQ(r.netlist->parts.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(r.netlist->parts[i].value, expected[i], 1e-12 * expected[i]);
}

// A .filter line's parameters by field, and a shelf's last one with its
// S= kept, joined or apart, on a continuation line too.
TEST(NetlistEditor, FilterParametersReplacedByField) {
  const std::string text =
      "V1 in 0 AC 2.83\n"
      ".filter V1 pk peak 300 -2 1.5 ; the room\n"
      ".filter V1 a highshelf 8k 1 S=0.7\n"
      ".filter V1 b lowshelf 100 3\n"
      "+ S = 0.5\n";
  EXPECT_EQ(replace_part_values(text, {{2, "-1.25", 5},
                                       {2, "2", 6},
                                       {3, "0.9", -1},
                                       {3, "7.5k", 4},
                                       {4, "0.6", -1}}),
            "V1 in 0 AC 2.83\n"
            ".filter V1 pk peak 300 -1.25 2 ; the room\n"
            ".filter V1 a highshelf 7.5k 1 S=0.9\n"
            ".filter V1 b lowshelf 100 3\n"
            "+ S = 0.6\n");
}

}  // namespace
