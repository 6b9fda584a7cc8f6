#include "cli/circuit_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands.h"
#include "session.h"

namespace {

// A woofer behind a low-pass and a peak at 48 kHz.
const char* kCircuit =
    "active woofer\n"
    "Vw w 0 AC 2.83\n"
    "Xw w 0 driver r=8\n"
    ".filter Vw lp lowpass2 2k 0.7\n"
    ".filter Vw eq peak 60 4 2\n"
    ".samplerate 48k\n"
    ".end\n";

class CircuitExport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = new_folder();
    write_file(file("a.cir"), kCircuit);
  }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }
  std::string folder_;
};

TEST_F(CircuitExport, WritesTheNetlistsFiltersAsTheirBiquads) {
  const CommandOutput o = run_line("circuit " + file("a.cir") +
                                   " --export biquads " + file("b.csv"));
  ASSERT_EQ(o.status, 0) << o.err;
  // The cookbook's, from tests/formats/dsp_cookbook.py.
  const std::vector<std::vector<double>> want = {
      {0.014378856854864511, 0.028757713709729023, 0.014378856854864511,
       -1.6304323980330466, 0.6879478254525045},
      {1.0009108045148494, -1.9968239811334212, 0.9959747652726296,
       -1.9968239811334212, 0.996885569787479}};
  std::istringstream in(read_file(file("b.csv")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "amplifier,filter,section,b0,b1,b2,a1,a2,fs_hz");
  for (const std::vector<double>& w : want) {
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream f(line);
    std::vector<std::string> v;
    for (std::string s; std::getline(f, s, ',');) v.push_back(s);
    ASSERT_EQ(v.size(), 9u) << line;
    EXPECT_EQ(v[0], "w");
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(std::stod(v[3 + k]), w[k], 1e-12);
  }
}

TEST_F(CircuitExport, TheHeadroomIsThePeaksBoost) {
  // +4 dB at 60 Hz, where the low-pass at 2 kHz adds 0.0002 dB.
  ASSERT_EQ(run_line("circuit " + file("a.cir") + " --export equalizer-apo " +
                     file("apo.txt"))
                .status,
            0);
  const std::string text = read_file(file("apo.txt"));
  const std::size_t at = text.find("Preamp: -");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(at + 8)), -4, 0.01);
}

TEST_F(CircuitExport, EachAmplifierUnderItsOwnName) {
  write_file(file("two.cir"),
             "two-way\n"
             "Vwoofer w 0 AC 2.83\n"
             "Vtweeter t 0 AC 2.83\n"
             "Xw w 0 driver r=8\n"
             "Xt t 0 driver r=6\n"
             ".filter Vwoofer lp lowpass 2k butterworth 2\n"
             ".filter Vtweeter pad gain -4\n"
             ".filter Vtweeter pol invert\n"
             ".filter Vtweeter hp highpass2 2k 0.7\n"
             ".filter Vtweeter d delay 0.5\n"
             ".samplerate 48k\n");
  ASSERT_EQ(run_line("circuit " + file("two.cir") + " --export minidsp " +
                     file("m.txt"))
                .status,
            0);
  const std::string text = read_file(file("m.txt"));
  // 0.5 ms at 48 kHz: 24 samples.
  for (const char* line :
       {"\n# woofer: gain 0 dB, polarity normal, delay 0 ms\nbiquad1,\n",
        "\n# tweeter: gain -4 dB, polarity inverted, delay 0.5 ms (24 "
        "samples)\nbiquad1,\n"})
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_F(CircuitExport, TheFiltersAsFitted) {
  write_file(file("fit.cir"),
             "active two-way\nVw w 0 AC 2.83\nVt t 0 AC 2.83\n"
             "Xw w 0 driver r=8\nXt t 0 driver r=8\n"
             ".filter Vw lp lowpass 1.5k linkwitz-riley 4\n"
             ".filter Vt hp highpass 1.5k linkwitz-riley 4\n"
             ".samplerate 48k\n.ac dec 12 100 20k\n");
  const nlohmann::json j =
      json_of("circuit " + file("fit.cir") +
              " --fit lp.f=1k:4k --target w=lp:lr4:2400 --level 0"
              " --export camilladsp " +
              file("fit.yml"));
  ASSERT_EQ(j["fit"]["filters"].size(), 1u);
  const double fitted = j["fit"]["filters"][0]["value"].get<double>();
  ASSERT_GT(std::abs(fitted - 1500), 100);
  const std::string text = read_file(file("fit.yml"));
  const std::size_t lp = text.find("\"lp\":");
  ASSERT_NE(lp, std::string::npos) << text;
  const std::size_t freq = text.find("freq: ", lp);
  ASSERT_NE(freq, std::string::npos) << text;
  EXPECT_EQ(std::stod(text.substr(freq + 6)), fitted);
  // The tweeter's, not fitted, as the file has it.
  EXPECT_NE(text.find("LinkwitzRileyHighpass\n      freq: 1500\n"),
            std::string::npos)
      << text;
}

TEST_F(CircuitExport, UsageErrorsWriteNothing) {
  write_file(file("no-rate.cir"), "no rate\nVw w 0 AC 1\nXw w 0 driver r=8\n");
  const std::string out = " " + file("x.yml");
  const struct {
    std::string args, err;
  } cases[] = {
      {"no-rate.cir --export camilladsp" + out,
       "rodelak: " + file("no-rate.cir") +
           ": --export needs the DSP's sample rate: a .samplerate line"},
      {"a.cir --export yaml" + out,
       "rodelak: circuit: --export: 'yaml' is not camilladsp, "
       "equalizer-apo, minidsp or biquads"},
      {"a.cir --export" + out,
       "rodelak: circuit: --export takes FORMAT and FILE"},
  };
  for (const auto& c : cases) {
    expect_usage_error("circuit " + file(c.args), c.err);
    EXPECT_FALSE(std::filesystem::exists(file("x.yml"))) << c.args;
  }
}

}  // namespace
