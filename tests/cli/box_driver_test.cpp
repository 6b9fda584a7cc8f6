// The box commands' driver, its arrangement and the filter in front of the
// amplifier, as the options give them.
#include "cli/box_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The 8-inch woofer of the user guide, complete.
const std::string kWoofer =
    " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";

TEST(BoxDriver, SimulationNeedsACompleteDriver) {
  for (const char* option :
       {"--voltage 2", "--power 10", "--frd x.frd", "--zma x.zma"})
    expect_usage_error(
        std::string("closed --vas 62 --qts 0.34 --fs 28 ") + option,
        std::string("rodelak: closed: ") +
            std::string(option).substr(0, std::string(option).find(' ')) +
            " simulates the box and needs a complete driver: missing for the "
            "small-signal set: ");
  expect_usage_error("closed --vb 40 --voltage 2 --power 1" + kWoofer,
                     "rodelak: closed: --voltage and --power cannot be used "
                     "together");
  // Without a complete driver, --response is the normalized response.
  CommandOutput o = run_line("closed --vas 62 --qts 0.34 --fs 28 --response");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "frequency_hz,spl_db");
}

// Several drivers: the box is sized for Vas_eq = N Vas (N Vas / 2 for
// isobaric pairs), as for one driver of that Vas.
TEST(BoxDriver, ArrangementsSizeTheBoxForTheEquivalentVas) {
  const struct {
    std::string arranged, single;
  } cases[] = {
      {"closed --vas 62 --qts 0.34 --fs 28 --drivers 2",
       "closed --vas 124 --qts 0.34 --fs 28"},
      {"closed --vas 62 --qts 0.34 --fs 28 --drivers 3 --isobaric",
       "closed --vas 93 --qts 0.34 --fs 28"},
      {"vented --vas 62 --qts 0.34 --fs 28 --drivers 4 --alignment qb3",
       "vented --vas 248 --qts 0.34 --fs 28 --alignment qb3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arranged);
    Json a = json_of(c.arranged), one = json_of(c.single);
    for (const auto& [key, value] : one.items())
      EXPECT_EQ(a[key], value) << key;
  }
  Json j = json_of("closed --vb 40 --drivers 2 --wiring series" + kWoofer);
  EXPECT_EQ(j["drivers"], 2);
  EXPECT_EQ(j["isobaric"], false);
  EXPECT_EQ(j["wiring"], "series");
  expect_near(j, "vas_equivalent_l", 124, 1e-7);
  expect_near(j, "re_equivalent_ohm", 11.6, 1e-12);
  Json pair = json_of("closed --vb 40 --isobaric" + kWoofer);
  EXPECT_EQ(pair["isobaric"], true);
  EXPECT_EQ(pair["wiring"], "parallel");
  expect_near(pair, "vas_equivalent_l", 31, 1e-7);
  expect_near(pair, "re_equivalent_ohm", 2.9, 1e-12);
  // Without --drivers or --isobaric there are no such fields.
  EXPECT_FALSE(json_of("closed --vb 40" + kWoofer).contains("drivers"));
}

// The arrangement's and the filter's bad values, on every box command.
TEST(BoxDriver, ArrangementAndFilterUsageErrors) {
  const struct {
    std::string options, err;
  } cases[] = {
      {"--drivers 0", "--drivers: '0' must be a whole number of at least 1"},
      {"--drivers 1.5",
       "--drivers: '1.5' must be a whole number of at least 1"},
      // Above the cap, however many digits: the cap is the reason.
      {"--drivers 1000001",
       "--drivers: '1000001' is more than 1000000, the most offered"},
      {"--drivers 99999999999999999999",
       "--drivers: '99999999999999999999' is more than 1000000, the most "
       "offered"},
      {"--drivers 2 --wiring star",
       "--wiring: 'star' must be parallel or series"},
      {"--wiring series",
       "--wiring: 'series' needs two voice coils or more: give --drivers of 2 "
       "or more, or --isobaric"},
      {"--drivers 1 --wiring parallel",
       "--wiring: 'parallel' needs two voice coils or more"},
      {"--highpass 0", "--highpass: '0' must be F or F:Q, positive decimal"},
      {"--highpass 20:", "--highpass: '20:' must be F or F:Q"},
      {"--highpass 20:0.7:1", "--highpass: '20:0.7:1' must be F or F:Q"},
      {"--highpass 20,5", "--highpass: '20,5' must be F or F:Q"},
      {"--transform 40:0.9:20", "--transform: '40:0.9:20' must be F0:Q0:FP:QP"},
      {"--transform 40:0.9:20:-1",
       "--transform: '40:0.9:20:-1' must be F0:Q0:FP:QP, four positive"},
      {"--transform 40:inf:20:0.7", "--transform: '40:inf:20:0.7' must be"},
      // Well formed but beyond a float: the range that works.
      {"--highpass 1e300",
       "--highpass: '1e300' is out of range: each number must be from "
       "1.40e-45 to 3.40e+38"},
      {"--highpass 20:1e-400", "--highpass: '20:1e-400' is out of range"},
      {"--transform 1e300:0.9:20:0.7",
       "--transform: '1e300:0.9:20:0.7' is out of range: each number must be "
       "from 1.40e-45 to 3.40e+38"},
  };
  const std::string commands[] = {
      "closed", "vented",
      "radiator --vb 45 --pr-sd 480 --pr-mms 180 --pr-cms 0.3 --pr-rms 3",
      "bandpass --gain 3"};
  for (const std::string& command : commands)
    for (const auto& c : cases)
      expect_usage_error(
          command + " --vas 62 --qts 0.34 --fs 28 " + c.options,
          "rodelak: " + command.substr(0, command.find(' ')) + ": " + c.err);
}

// The filter in front of the amplifier adds its level to every curve at
// each frequency: a second-order high-pass |H| = x^2 / sqrt((1 - x^2)^2 +
// (x/Q)^2) at x = f/F, and a Linkwitz transform (F0/FP)^2 far below and 1
// far above its frequencies.
TEST(BoxDriver, FilterAddsItsLevelToEveryCurve) {
  const Filter highpass{HighPass{100, 0.5}, std::nullopt};
  const Filter transform{std::nullopt, LinkwitzTransform{40, 0.9, 20, 0.707}};
  const struct {
    Filter filter;
    std::vector<double> f_hz, db;
    double tolerance_db;
  } cases[] = {
      // x = 1/2, 1, 2: |H| = 0.2, 0.5, 0.8.
      {highpass,
       {50, 100, 200},
       {20 * std::log10(0.2), 20 * std::log10(0.5), 20 * std::log10(0.8)},
       1e-9},
      {transform, {0.01, 1e6}, {40 * std::log10(2.0), 0}, 1e-2},
      {Filter{}, {50, 100}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    Report r;
    r.frequencies = c.f_hz;
    r.add_curve("flat", std::vector<double>(c.f_hz.size(), 0));
    std::vector<double> rising;
    for (std::size_t i = 0; i < c.f_hz.size(); ++i) rising.push_back(10.0 * i);
    r.add_curve("rising", rising);
    add_filter_to_curves(c.filter, r);
    ASSERT_EQ(r.curves.size(), 2u);
    for (std::size_t i = 0; i < c.f_hz.size(); ++i) {
      EXPECT_NEAR(r.curves[0].levels_db[i], c.db[i], c.tolerance_db) << i;
      EXPECT_NEAR(r.curves[1].levels_db[i], c.db[i] + 10.0 * i, c.tolerance_db)
          << i;
    }
  }
}

}  // namespace
