// The active crossover's lines of a netlist: several sources, each one's
// chain of .filter lines, .samplerate and .fractional-delay, and every
// refusal naming its line.
#include <gtest/gtest.h>

#include "formats/netlist.h"

namespace {

using Kind = ActiveFilter::Kind;

Netlist read_ok(const std::string& text) {
  NetlistReading r = read_netlist(text, "x.cir");
  EXPECT_EQ(r.error, "");
  return r.netlist ? *r.netlist : Netlist{};
}

// Two amplifiers, each into its own driver, around `body`.
std::string two_amps(const std::string& body) {
  return "active\nVw w 0 AC 2\nXw w 0 driver r=8\nVt t 0 AC 1\n"
         "Xt t 0 driver r=6\n" +
         body;
}

TEST(NetlistFilters, ChainsInFileOrderPerSource) {
  // A filter may come before its source and before the sample rate; names
  // and types are case-insensitive, values SPICE numbers.
  const Netlist n = read_ok(
      "active\n"
      ".filter vt hp HIGHPASS 2.5k Linkwitz-Riley 4\n"
      "Vw w 0 AC 2\nXw w 0 driver r=8\nVt t 0 AC 1\nXt t 0 driver r=6\n"
      ".filter Vw lp lowpass 2.5k bessel 3\n"
      ".filter Vw eq peak 60 -3.5 2\n"
      ".filter Vw ls lowshelf 200 6 S=0.5\n"
      ".filter Vw hs highshelf 8k -2 0.7\n"
      ".filter Vw lt linkwitz 45 0.9 25 0.5\n"
      ".filter Vw g gain -1.5\n"
      ".filter Vw d delay 0.25\n"
      ".filter Vw i invert\n"
      ".filter Vt lp lowpass2 20k 0.707\n"
      ".filter Vt ap allpass1 1k\n"
      ".filter Vt bq biquad 0.5 0.25 0.125 -0.5 0.25\n"
      ".samplerate 96k\n"
      ".fractional-delay\n");
  ASSERT_EQ(n.sources.size(), 2u);
  EXPECT_EQ(n.sources[0].name, "Vw");
  EXPECT_EQ(n.sources[0].ac_v, 2);
  EXPECT_EQ(n.sources[1].name, "Vt");
  ASSERT_EQ(n.sample_rate_hz, 96000);
  EXPECT_TRUE(n.fractional_delay);

  const std::vector<NetlistFilter>& w = n.sources[0].filters;
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[0].name, "lp");
  EXPECT_EQ(w[0].line, 7);
  EXPECT_EQ(w[0].filter.kind, Kind::kLowpass);
  EXPECT_EQ(w[0].filter.f_hz, 2500);
  EXPECT_EQ(w[0].filter.alignment, ActiveFilter::Alignment::kBessel);
  EXPECT_EQ(w[0].filter.order, 3);
  EXPECT_EQ(w[1].filter.kind, Kind::kPeak);
  EXPECT_EQ(w[1].filter.gain_db, -3.5);
  EXPECT_EQ(w[1].filter.q, 2);
  EXPECT_EQ(w[2].filter.kind, Kind::kLowshelf);
  EXPECT_TRUE(w[2].filter.slope);
  EXPECT_EQ(w[2].filter.q, 0.5);
  EXPECT_EQ(w[3].filter.kind, Kind::kHighshelf);
  EXPECT_FALSE(w[3].filter.slope);
  EXPECT_EQ(w[3].filter.f_hz, 8000);
  EXPECT_EQ(w[4].filter.kind, Kind::kLinkwitz);
  EXPECT_EQ(w[4].filter.f_hz, 45);
  EXPECT_EQ(w[4].filter.q, 0.9);
  EXPECT_EQ(w[4].filter.fp_hz, 25);
  EXPECT_EQ(w[4].filter.qp, 0.5);
  EXPECT_EQ(w[5].filter.gain_db, -1.5);
  EXPECT_EQ(w[6].filter.kind, Kind::kDelay);
  EXPECT_EQ(w[6].filter.delay_ms, 0.25);
  EXPECT_EQ(w[7].filter.kind, Kind::kInvert);

  const std::vector<NetlistFilter>& t = n.sources[1].filters;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].name, "hp");
  EXPECT_EQ(t[0].line, 2);
  EXPECT_EQ(t[0].filter.kind, Kind::kHighpass);
  EXPECT_EQ(t[0].filter.alignment, ActiveFilter::Alignment::kLinkwitzRiley);
  EXPECT_EQ(t[0].filter.order, 4);
  EXPECT_EQ(t[1].filter.kind, Kind::kLowpass2);
  EXPECT_EQ(t[1].filter.q, 0.707);
  EXPECT_EQ(t[2].filter.kind, Kind::kAllpass1);
  EXPECT_EQ(t[3].filter.kind, Kind::kBiquad);
  EXPECT_EQ(t[3].filter.biquad.b0, 0.5);
  EXPECT_EQ(t[3].filter.biquad.b1, 0.25);
  EXPECT_EQ(t[3].filter.biquad.b2, 0.125);
  EXPECT_EQ(t[3].filter.biquad.a1, -0.5);
  EXPECT_EQ(t[3].filter.biquad.a2, 0.25);

  // Without the lines: analog, no chains, delays in whole samples.
  const Netlist plain = read_ok(two_amps(""));
  EXPECT_FALSE(plain.sample_rate_hz);
  EXPECT_FALSE(plain.fractional_delay);
  EXPECT_TRUE(plain.sources[0].filters.empty());
}

TEST(NetlistFilters, RefusalsNameTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // The source and the name.
      {two_amps(".filter Vm lp lowpass2 1k 0.7\n"),
       "x.cir:6: .filter lp: no source 'Vm' (the circuit's: Vw, Vt)"},
      {two_amps(".filter Vw lp lowpass2 1k 0.7\n.filter Vw LP gain 1\n"),
       "x.cir:7: .filter LP: a second filter of that name in front of Vw "
       "(the first is on line 6)"},
      {two_amps(".filter Vw\n"),
       "x.cir:6: write .filter SOURCE NAME TYPE PARAMS... (no NAME)"},
      {two_amps(".filter Vw lp\n"), "x.cir:6: write .filter SOURCE NAME TYPE"},
      // The type and its parameters.
      {two_amps(".filter Vw lp lowpass3 1k 0.7\n"),
       "x.cir:6: .filter lp: the type 'lowpass3' is not known (lowpass, "
       "highpass, lowpass2"},
      {two_amps(".filter Vw lp lowpass 1k butterworth\n"),
       "x.cir:6: .filter lp: lowpass needs F ALIGNMENT ORDER"},
      {two_amps(".filter Vw lp lowpass2 1k 0.7 2\n"),
       "x.cir:6: .filter lp: lowpass2 takes F Q; unexpected '2'"},
      {two_amps(".filter Vw i invert 1\n"),
       "x.cir:6: .filter i: invert takes no parameters; unexpected '1'"},
      {two_amps(".filter Vw lp lowpass2 k1 0.7\n"),
       "x.cir:6: .filter lp F: 'k1' is not a number"},
      {two_amps(".filter Vw lp lowpass2 2,5k 0.7\n"),
       "x.cir:6: .filter lp F: '2,5k' is two fields"},
      {two_amps(".filter Vw lp lowpass 1k chebyshev 4\n"),
       "x.cir:6: .filter lp: the alignment 'chebyshev' is not butterworth, "
       "linkwitz-riley or bessel"},
      {two_amps(".filter Vw lp lowpass 1k butterworth 2.5\n"),
       "x.cir:6: .filter lp ORDER: '2.5' is not an order from 1 to 8"},
      {two_amps(".filter Vw lp lowpass 1k linkwitz-riley 3\n"),
       "x.cir:6: .filter lp: linkwitz-riley has the orders 2, 4, 6 and 8"},
      {two_amps(".filter Vw lp lowpass 1k butterworth 9\n"),
       "x.cir:6: .filter lp ORDER: '9' is not an order from 1 to 8"},
      {two_amps(".filter Vw lp lowpass2 0 0.7\n"),
       "x.cir:6: .filter lp: F not above 0"},
      {two_amps(".filter Vw lp lowpass2 -1k 0.7\n"),
       "x.cir:6: .filter lp: F not above 0"},
      {two_amps(".filter Vw lp lowpass2 1k 0\n"),
       "x.cir:6: .filter lp: Q not above 0"},
      {two_amps(".filter Vw lt linkwitz 40 0.7 20 -0.5\n"),
       "x.cir:6: .filter lt: QP not above 0"},
      {two_amps(".filter Vw lp lowpass2 24k 0.7\n.samplerate 48k\n"),
       "x.cir:6: .filter lp: F not below FS/2 (FS 48000 Hz)"},
      {two_amps(".filter Vw d delay -1\n"),
       "x.cir:6: .filter d: delay below 0"},
      // A shelf's slope.
      {two_amps(".filter Vw ls lowshelf 100 6 S=0\n"),
       "x.cir:6: .filter ls: S not above 0"},
      {two_amps(".filter Vw ls lowshelf 100 24 S=5\n"),
       "x.cir:6: .filter ls: S too steep for the gain"},
      {two_amps(".filter Vw ls lowshelf 100 6 W=1\n"),
       "x.cir:6: .filter ls: 'W' is not S or Q"},
      {two_amps(".filter Vw eq peak 100 6 S=1\n"),
       "x.cir:6: .filter eq: '=' only joins a shelf's S to its slope"},
      // Biquads.
      {two_amps(".filter Vw b biquad 1 0 0 0 0\n"),
       "x.cir:6: .filter b: a biquad needs a sample rate; give .samplerate FS"},
      {two_amps(".filter Vw b biquad 1 0 0 0 1\n.samplerate 48k\n"),
       "x.cir:6: .filter b: unstable: a pole on or outside the unit circle"},
      {two_amps(".filter Vw b biquad 1 0 0 -2 1.1\n.samplerate 48k\n"),
       "x.cir:6: .filter b: unstable"},
      // The sample rate and the delays.
      {two_amps(".samplerate 0\n"),
       "x.cir:6: .samplerate: '0' must be greater than zero"},
      {two_amps(".samplerate -48k\n"),
       "x.cir:6: .samplerate: '-48k' must be greater than zero"},
      {two_amps(".samplerate\n"), "x.cir:6: write .samplerate FS"},
      {two_amps(".samplerate 48k\n.samplerate 96k\n"),
       "x.cir:7: .samplerate is given twice (the first is on line 6)"},
      {two_amps(".samplerate 10g\n"), "x.cir:6: .samplerate: '10g' is beyond"},
      {two_amps(".fractional-delay\n.fractional-delay\n"),
       "x.cir:7: .fractional-delay is given twice (the first is on line 6)"},
      {two_amps(".fractional-delay 1\n"),
       "x.cir:6: .fractional-delay: unexpected '1'"},
      // Sources in a loop have no solution.
      {two_amps("V3 w 0 AC 1\n"),
       "x.cir:6: V3 closes a loop of voltage sources with Vw (line 2)"},
      {two_amps("V3 t w AC 1\n"),
       "x.cir:6: V3 closes a loop of voltage sources with Vw (line 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NetlistReading r = read_netlist(c.text, "x.cir");
    EXPECT_FALSE(r.netlist);
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
  }
}

TEST(NetlistFilters, Limits) {
  // 16 sources and 64 filters in front of each.
  std::string many = "t\n";
  for (int k = 0; k < 17; ++k) {
    const std::string node = "n" + std::to_string(k);
    many += "V" + std::to_string(k) + " " + node + " 0 AC 1\nX" +
            std::to_string(k) + " " + node + " 0 driver r=8\n";
  }
  EXPECT_EQ(read_netlist(many, "x.cir").error,
            "x.cir:34: more than 16 voltage sources");
  std::string chain = two_amps("");
  for (int k = 0; k <= 64; ++k)
    chain += ".filter Vw g" + std::to_string(k) + " gain 0\n";
  EXPECT_EQ(read_netlist(chain, "x.cir").error,
            "x.cir:70: more than 64 filters in front of Vw");
}

}  // namespace
