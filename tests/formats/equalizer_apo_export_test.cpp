#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "dsp_readback.h"
#include "formats/dsp_export.h"

namespace {

using namespace dsp_readback;

// A frequency as Equalizer APO reads it: a point before exactly three last
// digits, without an exponent, is a thousands separator.
double apo_frequency(const std::string& s) {
  double f = std::stod(s);
  if (s.size() >= 5 && s.find_first_of("eE") == std::string::npos &&
      s[s.size() - 4] == '.')
    f *= 1000;
  return f;
}

// The channels the configuration sets up, as Equalizer APO runs it at
// `fs`: each channel's filters, from the Copy line's sources.
struct Read {
  std::map<int, Channel> channels;
  std::map<int, int> copied_from;
  std::vector<std::string> filter_lines;
};

Read read_apo(const std::string& text, double fs) {
  Read r;
  std::vector<int> selected;
  std::istringstream in(text);
  std::string line;
  int count = 0;
  const std::regex filter_re(R"(^Filter (\d+): ON ([A-Z]+)(.*)$)");
  const std::regex fc_re(R"(\s+Fc\s*([-+0-9.eE]+)\s*Hz)");
  const std::regex gain_re(R"(\s+Gain\s*([-+0-9.eE]+)\s*dB)");
  const std::regex q_re(R"(\s+Q\s*([-+0-9.eE]+))");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':');
    const std::string command = line.substr(0, colon);
    std::istringstream rest(line.substr(colon + 1));
    if (command == "Copy") {
      std::string a;
      while (rest >> a)
        r.copied_from[std::stoi(a)] = std::stoi(a.substr(a.find('=') + 1));
    } else if (command == "Channel") {
      selected.clear();
      for (int c; rest >> c;) selected.push_back(c);
    } else if (command == "Preamp") {
      double db;
      std::string unit;
      rest >> db >> unit;
      EXPECT_EQ(unit, "dB");
      for (int c : selected) r.channels[c].gain *= std::pow(10, db / 20);
    } else if (command == "Delay") {
      double ms;
      std::string unit;
      rest >> ms >> unit;
      EXPECT_EQ(unit, "ms");
      // Whole samples, rounded as the program does.
      for (int c : selected)
        r.channels[c].delay_samples +=
            static_cast<unsigned>(fs * ms / 1000 + 0.5);
    } else if (std::regex_match(line, m, filter_re)) {
      EXPECT_EQ(std::stoi(m[1]), ++count) << line;
      const std::string type = m[2], params = m[3];
      r.filter_lines.push_back(line);
      Coefficients c;
      if (type == "IIR") {
        std::istringstream k(params.substr(params.find("Coefficients") + 12));
        double b0, b1, b2, a0, a1, a2;
        k >> b0 >> b1 >> b2 >> a0 >> a1 >> a2;
        EXPECT_TRUE(k) << line;
        c = normalised(b0, b1, b2, a0, a1, a2);
      } else {
        std::smatch fm, gm, qm;
        EXPECT_TRUE(std::regex_search(params, fm, fc_re)) << line;
        // The Q always written: the program's defaults are not ours.
        EXPECT_TRUE(std::regex_search(params, qm, q_re)) << line;
        const bool gain = std::regex_search(params, gm, gain_re);
        const double f = apo_frequency(fm[1]), q = std::stod(qm[1]);
        const double g = gain ? std::stod(gm[1]) : 0;
        const std::map<std::string, std::string> kinds = {
            {"LPQ", "lowpass"},  {"HPQ", "highpass"}, {"BP", "bandpass"},
            {"NO", "notch"},     {"AP", "allpass"},   {"PK", "peak"},
            {"LSC", "lowshelf"}, {"HSC", "highshelf"}};
        EXPECT_TRUE(kinds.count(type)) << line;
        if (kinds.count(type)) c = cookbook(kinds.at(type), f, fs, q, g);
      }
      for (int s : selected) r.channels[s].biquads.push_back(c);
    } else {
      ADD_FAILURE() << "not a line of the program's: " << line;
    }
  }
  return r;
}

TEST(EqualizerApoExport, ReadsBackToTheChainsResponses) {
  const TwoWay t = two_way();
  const Read r = read_apo(equalizer_apo_text(t.setup), 48000);
  // Channels 1, 2 the left speaker's from L, 3, 4 the right's from R.
  EXPECT_EQ(r.copied_from,
            (std::map<int, int>{{1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  for (int c = 1; c <= 4; ++c) {
    const DspAmplifier& a = t.setup.amplifiers[(c - 1) % 2];
    ASSERT_TRUE(r.channels.count(c));
    expect_same(r.channels.at(c), *a.chain, a.headroom_db, 48000,
                "channel " + std::to_string(c));
  }
}

TEST(EqualizerApoExport, TheProgramsOwnTypesWithTheirQ) {
  const TwoWay t = two_way();
  const std::vector<std::string> lines =
      read_apo(equalizer_apo_text(t.setup), 48000).filter_lines;
  auto has = [&](const std::string& line) {
    for (const std::string& l : lines)
      if (l.substr(l.find(": ON") + 2) == line) return true;
    return false;
  };
  // 1234.567 Hz would read as 1234567 Hz: a fourth decimal.
  EXPECT_TRUE(has("ON PK Fc 1234.5670 Hz Gain -3 dB Q 2.5"));
  EXPECT_TRUE(has("ON HSC Fc 8000 Hz Gain -2 dB Q 0.7"));
  EXPECT_TRUE(has("ON NO Fc 5000 Hz Q 4"));
  EXPECT_TRUE(has("ON BP Fc 3000 Hz Q 0.5"));
  EXPECT_TRUE(has("ON AP Fc 2500 Hz Q 0.6"));
  EXPECT_TRUE(has("ON LPQ Fc 18000 Hz Q 0.8"));
  EXPECT_TRUE(has("ON HPQ Fc 1000 Hz Q 0.6"));
  // The inversion, the Linkwitz transform, the first-order sections and
  // the biquad as coefficients.
  EXPECT_TRUE(has("ON IIR Order 2 Coefficients -1 0 0 1 0 0"));
  EXPECT_TRUE(has("ON IIR Order 2 Coefficients 1.01 -1.9 0.9 1 -1.9 0.91"));
}

TEST(EqualizerApoExport, FractionalDelaySaysItIsRounded) {
  const TwoWay t = two_way(true);
  const std::string text = equalizer_apo_text(t.setup);
  EXPECT_NE(text.find("# 14.4 samples: Equalizer APO rounds the delay to "
                      "whole ones\nDelay: 0.3 ms\n"),
            std::string::npos)
      << text;
}

}  // namespace
