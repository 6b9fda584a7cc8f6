#include "cli/crossover_designs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "ladder.h"

namespace {

TEST(CrossoverDesigns, OrdersOneAndTwoAlsoOfferTheMenusValues) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(offered_alignments(1), (V{"butterworth", "menu"}));
  EXPECT_EQ(offered_alignments(2),
            (V{"linkwitz-riley", "butterworth", "bessel", "menu"}));
  EXPECT_EQ(offered_alignments(3), (V{"butterworth"}));
  EXPECT_EQ(offered_alignments(4), (V{"linkwitz-riley", "butterworth"}));
  EXPECT_TRUE(offered_alignments(5).empty());
  EXPECT_FALSE(design_offered_crossover(3, "menu", 1000, 8, 8));
  EXPECT_FALSE(design_offered_crossover(2, "chebyshev", 1000, 8, 8));
  EXPECT_EQ(design_offered_crossover(4, "butterworth", 1000, 8, 8)->alignment,
            "butterworth");
}

TEST(CrossoverDesigns, MenuValuesAreTheMenusFloats) {
  // The menu's worked examples: C1 = 0.159 / (6 * 50) * 10^6,
  // L1 = 8 / (50 * 6.28) * 1000; second order at 2500 Hz, 6 and 8 ohm.
  Crossover one = *design_offered_crossover(1, "menu", 50, 6, 8);
  EXPECT_FALSE(one.tweeter_reversed);
  ASSERT_EQ(one.woofer.size(), 1u);
  EXPECT_EQ(one.woofer[0].value, double(25.477707f));
  EXPECT_EQ(one.tweeter[0].value, double(530.0f));

  Crossover two = *design_offered_crossover(2, "menu", 2500, 6, 8);
  EXPECT_TRUE(two.tweeter_reversed);
  EXPECT_EQ(two.woofer[0].value, double(0.88192f));
  EXPECT_EQ(two.woofer[1].value, double(4.56f));
  EXPECT_EQ(two.tweeter[0].value, double(6.08f));
  EXPECT_EQ(two.tweeter[1].value, double(0.66144f));
  EXPECT_EQ(two.tweeter[0].kind, Part::kCapacitor);
  EXPECT_EQ(two.tweeter[1].position, Part::kShunt);
}

TEST(CrossoverDesigns, MenuSecondOrderRisesByTwiceItsQAtTheCrossover) {
  // The menu's second-order sections have Q = 0.575: reversed, they sum to
  // 2Q = 1.15 at fc.
  Crossover menu = *design_offered_crossover(2, "menu", 1000, 8, 8);
  Complex peak = abcd_response(menu.woofer, 8, 1000) -
                 abcd_response(menu.tweeter, 8, 1000);
  EXPECT_NEAR(20 * std::log10(std::abs(peak)), 20 * std::log10(2 * 0.575),
              0.02);
}

}  // namespace
