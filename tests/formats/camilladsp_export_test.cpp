#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>

#include "dsp_readback.h"
#include "formats/dsp_export.h"

namespace {

using namespace dsp_readback;

// The filter `key` of the YAML as CamillaDSP computes it, into `c`.
void read_filter(const YAML::Node& filter, double fs, bool* fractional,
                 Channel& c) {
  const std::string type = filter["type"].as<std::string>();
  const YAML::Node p = filter["parameters"];
  auto num = [&](const char* name) { return p[name].as<double>(); };
  if (type == "Gain") {
    c.gain *=
        std::pow(10, num("gain") / 20) * (p["inverted"].as<bool>() ? -1 : 1);
  } else if (type == "Delay") {
    EXPECT_EQ(p["unit"].as<std::string>(), "ms");
    const bool subsample = p["subsample"].as<bool>();
    *fractional = subsample;
    // Without subsample CamillaDSP rounds to whole samples.
    if (subsample)
      c.delay_s += num("delay") / 1000;
    else
      c.delay_samples += std::round(num("delay") / 1000 * fs);
  } else if (type == "BiquadCombo") {
    const std::string t = p["type"].as<std::string>();
    const int order = p["order"].as<int>();
    const bool high = t.find("Highpass") != std::string::npos;
    std::vector<double> qs;
    if (t.find("LinkwitzRiley") == 0) {
      qs = butterworth_qs(order / 2);
      qs.insert(qs.end(), qs.begin(), qs.end());
    } else {
      qs = butterworth_qs(order);
    }
    for (double q : qs)
      c.biquads.push_back(
          q == 0 ? first_order(high ? "highpass" : "lowpass", num("freq"), fs)
                 : cookbook(high ? "highpass" : "lowpass", num("freq"), fs, q));
  } else if (type == "Biquad") {
    const std::string t = p["type"].as<std::string>();
    const std::map<std::string, std::string> second = {{"Lowpass", "lowpass"},
                                                       {"Highpass", "highpass"},
                                                       {"Bandpass", "bandpass"},
                                                       {"Notch", "notch"},
                                                       {"Allpass", "allpass"}};
    const std::map<std::string, std::string> first = {
        {"LowpassFO", "lowpass"},
        {"HighpassFO", "highpass"},
        {"AllpassFO", "allpass"}};
    if (second.count(t)) {
      c.biquads.push_back(cookbook(second.at(t), num("freq"), fs, num("q")));
    } else if (first.count(t)) {
      c.biquads.push_back(first_order(first.at(t), num("freq"), fs));
    } else if (t == "Peaking") {
      c.biquads.push_back(
          cookbook("peak", num("freq"), fs, num("q"), num("gain")));
    } else if (t == "Lowshelf" || t == "Highshelf") {
      const double q =
          p["slope"] ? shelf_q(num("gain"), num("slope") / 12) : num("q");
      c.biquads.push_back(cookbook(t == "Lowshelf" ? "lowshelf" : "highshelf",
                                   num("freq"), fs, q, num("gain")));
    } else if (t == "LinkwitzTransform") {
      c.biquads.push_back(linkwitz(num("freq_act"), num("q_act"),
                                   num("freq_target"), num("q_target"), fs));
    } else if (t == "Free") {
      c.biquads.push_back(
          {num("b0"), num("b1"), num("b2"), num("a1"), num("a2")});
    } else {
      ADD_FAILURE() << "Biquad type " << t;
    }
  } else {
    ADD_FAILURE() << "filter type " << type;
  }
}

// Every output of the configuration as CamillaDSP sets it up.
std::vector<Channel> read_outputs(const YAML::Node& config, double fs,
                                  bool* fractional) {
  const YAML::Node mixer = config["mixers"]["split"];
  EXPECT_EQ(mixer["channels"]["in"].as<int>(), 2);
  std::vector<Channel> out(mixer["channels"]["out"].as<std::size_t>());
  std::vector<int> inputs(out.size(), -1);
  for (const YAML::Node& m : mixer["mapping"]) {
    const std::size_t dest = m["dest"].as<std::size_t>();
    EXPECT_EQ(m["sources"].size(), 1u);
    const YAML::Node s = m["sources"][0];
    inputs.at(dest) = s["channel"].as<int>();
    out[dest].gain = std::pow(10, s["gain"].as<double>() / 20) *
                     (s["inverted"].as<bool>() ? -1 : 1);
  }
  for (std::size_t d = 0; d < out.size(); ++d)
    EXPECT_EQ(inputs[d], d < out.size() / 2 ? 0 : 1) << "output " << d;
  const YAML::Node pipeline = config["pipeline"];
  EXPECT_EQ(pipeline[0]["type"].as<std::string>(), "Mixer");
  EXPECT_EQ(pipeline[0]["name"].as<std::string>(), "split");
  for (std::size_t i = 1; i < pipeline.size(); ++i) {
    EXPECT_EQ(pipeline[i]["type"].as<std::string>(), "Filter");
    for (const YAML::Node& channel : pipeline[i]["channels"])
      for (const YAML::Node& name : pipeline[i]["names"])
        read_filter(config["filters"][name.as<std::string>()], fs, fractional,
                    out.at(channel.as<std::size_t>()));
  }
  return out;
}

TEST(CamillaDspExport, ReadsBackToTheChainsResponses) {
  for (bool fractional : {false, true}) {
    const TwoWay t = two_way(fractional);
    const YAML::Node config = YAML::Load(camilladsp_text(t.setup));
    // The devices are the user's: a comment only.
    EXPECT_FALSE(config["devices"]);
    EXPECT_EQ(config["title"].as<std::string>(), "Two-way");
    bool read_fractional = !fractional;
    const std::vector<Channel> out =
        read_outputs(config, 48000, &read_fractional);
    EXPECT_EQ(read_fractional, fractional);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const DspAmplifier& a = t.setup.amplifiers[i % 2];
      expect_same(out[i], *a.chain, a.headroom_db, 48000,
                  a.name + (i < 2 ? " left" : " right"));
    }
  }
}

TEST(CamillaDspExport, NativeTypesAndNamesOfEveryFilter) {
  const TwoWay t = two_way();
  const YAML::Node filters = YAML::Load(camilladsp_text(t.setup))["filters"];
  // A name two amplifiers share is each one's own; a Bessel filter is
  // its sections.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"woofer.hp.1", "HighpassFO"},
      {"woofer.hp.2", "Highpass"},
      {"tweeter.hp", "ButterworthHighpass"},
      {"lt", "LinkwitzTransform"},
      {"woofer.eq", "Peaking"},
      {"lp", "LinkwitzRileyLowpass"},
      {"ls", "Lowshelf"},
      {"tweeter.eq", "Highshelf"},
      {"n", "Notch"},
      {"bp", "Bandpass"},
      {"ap", "Allpass"},
      {"ap1", "AllpassFO"},
      {"lp2", "Lowpass"},
      {"hp2", "Highpass"},
      {"raw", "Free"}};
  for (const auto& [key, type] : want) {
    ASSERT_TRUE(filters[key]) << key;
    EXPECT_EQ(filters[key]["parameters"]["type"].as<std::string>(), type)
        << key;
  }
  EXPECT_EQ(filters["trim"]["type"].as<std::string>(), "Gain");
  EXPECT_TRUE(filters["pol"]["parameters"]["inverted"].as<bool>());
  EXPECT_TRUE(filters["woofer.d"]);
  EXPECT_TRUE(filters["tweeter.d"]);
  // A shelf given its slope S = 0.8: 9.6 dB per octave.
  EXPECT_DOUBLE_EQ(filters["ls"]["parameters"]["slope"].as<double>(), 9.6);
  EXPECT_EQ(filters["lp"]["parameters"]["order"].as<int>(), 6);
}

TEST(CamillaDspExport, NamesAndNumbersReadBackAsWritten) {
  const std::vector<ActiveFilter> filters = {
      filter(ActiveFilter::Kind::kGain, 0, 0, 1e-5)};
  const FilterChain chain(filters, 96000);
  DspSetup s;
  s.title = "a \"quoted\" #title: \\ \t";
  s.sample_rate_hz = 96000;
  s.amplifiers = {{"w: #1", {"- {x}"}, &chain, 0}};
  const std::string text = camilladsp_text(s);
  // A YAML 1.1 reader takes 1e-05 for text: a point in every mantissa.
  EXPECT_NE(text.find("gain: 1.0e-05\n"), std::string::npos) << text;
  const YAML::Node config = YAML::Load(text);
  EXPECT_EQ(config["title"].as<std::string>(), s.title);
  EXPECT_DOUBLE_EQ(
      config["filters"]["- {x}"]["parameters"]["gain"].as<double>(), 1e-5);
  EXPECT_EQ(config["pipeline"][1]["description"].as<std::string>(), "w: #1");
  EXPECT_EQ(config["mixers"]["split"]["channels"]["out"].as<int>(), 2);
}

}  // namespace
