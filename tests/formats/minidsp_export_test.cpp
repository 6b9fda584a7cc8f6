#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "dsp_readback.h"
#include "formats/dsp_export.h"

namespace {

using namespace dsp_readback;

// The blocks of biquads as miniDSP's plugin takes them (a1, a2 of the
// other sign), each amplifier's gain, polarity and delay from its comment
// line, whole samples at `fs` unless `fractional`.
struct Block {
  std::string name;
  Channel channel;
  std::vector<std::string> lines;
};

std::vector<Block> read_minidsp(const std::string& text, double fs,
                                bool fractional) {
  std::vector<Block> blocks;
  const std::regex amplifier(
      R"(^# (.*): gain (\S+) dB, polarity (normal|inverted), delay (\S+) ms.*$)");
  const std::regex coefficient(R"(^(b0|b1|b2|a1|a2)=([-+0-9.eE]+),?$)");
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  int next = 0;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, amplifier)) {
      Block b;
      b.name = m[1];
      b.channel.gain =
          std::pow(10, std::stod(m[2]) / 20) * (m[3] == "inverted" ? -1 : 1);
      const double ms = std::stod(m[4]);
      if (fractional)
        b.channel.delay_s = ms / 1000;
      else
        b.channel.delay_samples = std::round(ms / 1000 * fs);
      blocks.push_back(b);
      next = 1;
      continue;
    }
    if (line[0] == '#') continue;
    EXPECT_FALSE(blocks.empty()) << line;
    if (blocks.empty()) return blocks;
    Block& b = blocks.back();
    b.lines.push_back(line);
    if (line.rfind("biquad", 0) == 0) {
      EXPECT_EQ(line, "biquad" + std::to_string(next++) + ",");
      b.channel.biquads.push_back({});
      continue;
    }
    EXPECT_TRUE(std::regex_match(line, m, coefficient)) << line;
    EXPECT_FALSE(b.channel.biquads.empty()) << line;
    if (b.channel.biquads.empty()) continue;
    Coefficients& c = b.channel.biquads.back();
    const double v = std::stod(m[2]);
    const std::string k = m[1];
    (k == "b0"   ? c.b0
     : k == "b1" ? c.b1
     : k == "b2" ? c.b2
     : k == "a1" ? c.a1
                 : c.a2) = k[0] == 'a' ? -v : v;
  }
  return blocks;
}

TEST(MinidspExport, ReadsBackToTheChainsResponses) {
  for (bool fractional : {false, true}) {
    const TwoWay t = two_way(fractional);
    const std::vector<Block> blocks =
        read_minidsp(minidsp_text(t.setup), 48000, fractional);
    ASSERT_EQ(blocks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const DspAmplifier& a = t.setup.amplifiers[i];
      EXPECT_EQ(blocks[i].name, a.name);
      // The headroom is the user's to set: the chain as it is.
      expect_same(blocks[i].channel, *a.chain, 0, 48000, a.name);
      // Each line ends in a comma but a block's last.
      const std::vector<std::string>& lines = blocks[i].lines;
      for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].back() == ',', k + 1 < lines.size()) << lines[k];
    }
  }
}

TEST(MinidspExport, SignsAndTheAmplifiersOwnControls) {
  const TwoWay t = two_way();
  const std::string text = minidsp_text(t.setup);
  // The tweeter's own biquad, b0 1.01 b1 -1.9 b2 0.9 a1 -1.9 a2 0.91,
  // after its two-section cascade and seven filters of one section: the
  // block's last, without a comma.
  EXPECT_NE(
      text.find("biquad10,\nb0=1.01,\nb1=-1.9,\nb2=0.9,\na1=1.9,\na2=-0.91\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("# woofer: gain -1.5 dB, polarity normal, delay "
                      "0.2916666666666667 ms (14 samples), headroom 2.5 dB\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("# tweeter: gain 0 dB, polarity inverted, delay 0.0625 "
                      "ms (3 samples)\n"),
            std::string::npos)
      << text;
}

TEST(MinidspExport, AnAmplifierWithoutBiquads) {
  ActiveFilter gain;
  gain.kind = ActiveFilter::Kind::kGain;
  gain.gain_db = -6;
  const FilterChain chain({gain}, 96000);
  DspSetup s;
  s.sample_rate_hz = 96000;
  s.amplifiers = {{"sub", {"g"}, &chain, 0}};
  EXPECT_NE(minidsp_text(s).find(
                "# sub: gain -6 dB, polarity normal, delay 0 ms\n# (no "
                "biquads)\n"),
            std::string::npos);
}

}  // namespace
