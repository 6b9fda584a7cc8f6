#include <gtest/gtest.h>

#include <sstream>

#include "dsp_readback.h"
#include "formats/dsp_export.h"

namespace {

using namespace dsp_readback;
using K = ActiveFilter::Kind;

std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, ',');)
      fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(BiquadCsvExport, EverySectionReadsBackToTheChains) {
  const TwoWay t = two_way();
  const auto rows = rows_of(biquad_csv_text(t.setup));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"amplifier", "filter", "section", "b0",
                                      "b1", "b2", "a1", "a2", "fs_hz"}));
  Channel woofer, tweeter;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& r = rows[i];
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[8], "48000");
    Channel& c = r[0] == "woofer" ? woofer : tweeter;
    c.biquads.push_back({std::stod(r[3]), std::stod(r[4]), std::stod(r[5]),
                         std::stod(r[6]), std::stod(r[7])});
  }
  // The Bessel high-pass of order 3: two sections; the Linkwitz-Riley of
  // order 6: three.
  EXPECT_EQ(rows[1][1] + rows[1][2] + rows[2][1] + rows[2][2], "hp1hp2");
  EXPECT_EQ(rows[7][1] + rows[7][2], "lp3");
  // A delay has no biquad: the fixture's, by hand.
  woofer.delay_samples = 14;
  tweeter.delay_samples = 3;
  expect_same(woofer, *t.setup.amplifiers[0].chain, 0, 48000, "woofer");
  expect_same(tweeter, *t.setup.amplifiers[1].chain, 0, 48000, "tweeter");
}

// The cookbook's coefficients from tests/formats/dsp_cookbook.py.
TEST(BiquadCsvExport, TheCookbooksCoefficients) {
  ActiveFilter lowpass1 = filter(K::kLowpass, 300);
  lowpass1.order = 1;
  const struct {
    ActiveFilter filter;
    double fs;
    double want[5];
  } cases[] = {
      {filter(K::kPeak, 1000, 1.41, 6),
       48000,
       {1.0315779106167673, -1.9199761435975966, 0.9049656314387664,
        -1.9199761435975966, 0.9365435420555338}},
      {filter(K::kLowpass2, 2500, 0.7),
       44100,
       {0.025125657853272722, 0.050251315706545445, 0.025125657853272722,
        -1.5006817108098707, 0.6011843422229617}},
      {filter(K::kNotch, 50, 10),
       96000,
       {0.9998364024432136, -1.9996620974418187, 0.9998364024432136,
        -1.9996620974418187, 0.9996728048864271}},
      {filter(K::kHighshelf, 3000, 0.8, -4),
       48000,
       {0.6691061774710086, -0.9569269244264137, 0.388148770186072,
        -1.5459675571065226, 0.6462955803371895}},
      {lowpass1,
       48000,
       {0.01925927420233575, 0.01925927420233575, 0, -0.9614814515953285, 0}},
  };
  for (const auto& c : cases) {
    const FilterChain chain({c.filter}, c.fs);
    DspSetup s;
    s.sample_rate_hz = c.fs;
    s.amplifiers = {{"a", {"f"}, &chain, 0}};
    const auto rows = rows_of(biquad_csv_text(s));
    ASSERT_EQ(rows.size(), 2u);
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(std::stod(rows[1][3 + k]), c.want[k], 1e-12)
          << rows[1][1] << " coefficient " << k << " at " << c.fs;
  }
}

}  // namespace
