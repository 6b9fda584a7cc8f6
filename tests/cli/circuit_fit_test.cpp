// The circuit command's fit: textbook answers recovered, the buyable
// values, the saved circuit and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "acoustics/preferred_values.h"
#include "commands.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The published Linkwitz-Riley fourth-order two-way into R at f: woofer
// L1 = 0.3000 R/f, C2 = 0.2533/(R f), L3 = 0.1500 R/f, C4 = 0.0563/(R f);
// tweeter C1 = 0.0844/(R f), L2 = 0.1000 R/f, C3 = 0.1688/(R f),
// L4 = 0.4501 R/f (henry and farad).
struct Textbook {
  const char* name;
  double value;
};
std::vector<Textbook> linkwitz_riley(double r, double f) {
  return {{"Lw1", 0.3000 * r / f},   {"Cw2", 0.2533 / (r * f)},
          {"Lw3", 0.1500 * r / f},   {"Cw4", 0.0563 / (r * f)},
          {"Ct1", 0.0844 / (r * f)}, {"Lt2", 0.1000 * r / f},
          {"Ct3", 0.1688 / (r * f)}, {"Lt4", 0.4501 * r / f}};
}

std::string shortest(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

class CircuitFit : public testing::Test {
 protected:
  void SetUp() override { folder_ = new_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The two-way ladder into 8 ohm resistors, each part the textbook's
  // times its factor.
  std::string two_way(const std::vector<double>& factors) {
    std::vector<Textbook> parts = linkwitz_riley(8, 2400);
    const char* nodes[] = {"in w1", "w1 0", "w1 w2", "w2 0",
                           "in t1", "t1 0", "t1 t2", "t2 0"};
    std::string text = "two-way, parts off their values\nV1 in 0 AC 2.83\n";
    for (std::size_t i = 0; i < parts.size(); ++i)
      text += std::string(parts[i].name) + " " + nodes[i] + " " +
              shortest(parts[i].value * factors[i]) + "\n";
    text += "Xwoofer w2 0 driver r=8\nXtweeter t2 0 driver r=8\n.end\n";
    write_file(file("two-way.cir"), text);
    return file("two-way.cir");
  }

  std::string folder_;
};

const char* kAllEight = "--fit Lw1,Cw2,Lw3,Cw4,Ct1,Lt2,Ct3,Lt4";
const char* kTargets =
    "--target woofer=lp:lr4:2400 --target tweeter=hp:lr4:2400";

TEST_F(CircuitFit, RecoversTheTextbookLinkwitzRiley) {
  std::string cir = two_way({1.3, 0.7, 1.6, 0.6, 0.8, 1.45, 0.65, 1.2});
  Json j = json_of("circuit " + cir + " " + kAllEight + " " + kTargets +
                   " --series none");
  const Json& fit = j["fit"];
  // 2.83 V into drivers taken at 2.83 V: 0 dB.
  EXPECT_NEAR(fit["level_db"].get<double>(), 0, 1e-12);
  EXPECT_GT(fit["error_start_db"].get<double>(), 1);
  EXPECT_LT(fit["error_fitted_db"].get<double>(), 0.01);
  std::vector<Textbook> book = linkwitz_riley(8, 2400);
  ASSERT_EQ(fit["parts"].size(), book.size());
  for (std::size_t i = 0; i < book.size(); ++i) {
    const Json& p = fit["parts"][i];
    SCOPED_TRACE(book[i].name);
    EXPECT_EQ(p["name"], book[i].name);
    bool coil = book[i].name[0] == 'L';
    double expected = book[i].value * (coil ? 1e3 : 1e6);
    EXPECT_EQ(p["unit"], coil ? "mH" : "uF");
    EXPECT_NEAR(p["fitted"].get<double>(), expected, 0.01 * expected);
    // Coils to 0.01 mH; capacitors kept as fitted.
    if (coil)
      EXPECT_NEAR(p["value"].get<double>(), p["fitted"].get<double>(), 0.005);
    else
      EXPECT_NEAR(p["value"].get<double>(), p["fitted"].get<double>(),
                  1e-9 * expected);
  }
  // The circuit's own results describe the chosen values.
  for (const Json& part : j["parts"])
    for (const Json& p : fit["parts"])
      if (p["name"] == part["name"]) {
        EXPECT_EQ(part["value"], p["value"]);
      }
}

// Buyable values, the saved circuit and its results, and the same output
// twice.
TEST_F(CircuitFit, ChosenValuesAreBuyableAndSavedAsSimulated) {
  std::string cir = two_way({1.3, 0.7, 1.6, 0.6, 0.8, 1.45, 0.65, 1.2});
  // A comment and a continuation line stay as they are.
  std::string text = read("two-way.cir");
  text.replace(text.find("Lw3 w1 w2"), 0, "* the woofer's second coil\n");
  text.replace(text.find("Ct3 t1 t2 "), 10, "Ct3 t1\n+ t2 ");
  write_file(cir, text);
  const std::string line = "circuit " + cir + " " + kAllEight + " " + kTargets +
                           " --fit-range 200:20000 --save " + file("saved.cir");
  CommandOutput first = run_line(line + " --json");
  ASSERT_EQ(first.status, 0) << first.err;
  CommandOutput again = run_line(line + " --json");
  EXPECT_EQ(again.out, first.out);
  Json j = Json::parse(first.out);
  const Json& fit = j["fit"];
  EXPECT_LT(fit["error_fitted_db"].get<double>(),
            fit["error_start_db"].get<double>());
  EXPECT_GE(fit["error_db"].get<double>(),
            fit["error_fitted_db"].get<double>());
  std::vector<double> e12 = e_series(12);
  for (const Json& p : fit["parts"]) {
    SCOPED_TRACE(p["name"].get<std::string>());
    double v = p["value"].get<double>();
    if (p["kind"] == "L") {
      EXPECT_NEAR(v * 100, std::round(v * 100), 1e-6);
    } else {
      double mantissa = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
      EXPECT_TRUE(std::any_of(e12.begin(), e12.end(), [&](double m) {
        return std::abs(m - mantissa) < 1e-9;
      })) << mantissa;
    }
  }

  // The saved file: every line kept but the values, and the same results.
  std::string saved = read("saved.cir");
  std::istringstream before(text), after(saved);
  for (std::string a, b; std::getline(before, a) && std::getline(after, b);)
    if (a.rfind("L", 0) != 0 && a.rfind("C", 0) != 0 && a.rfind("+", 0) != 0) {
      EXPECT_EQ(a, b);
    }
  EXPECT_NE(saved.find("* the woofer's second coil\n"), std::string::npos);
  Json plain = json_of("circuit " + file("saved.cir"));
  for (const char* field : {"parts", "crossings", "impedance_min_ohm"})
    EXPECT_EQ(plain[field], j[field]) << field;
  EXPECT_EQ(run_line("circuit " + file("saved.cir") + " --response").out,
            run_line(line + " --response").out);
  // Fitting the saved circuit starts where the first fit ended.
  Json refit = json_of("circuit " + file("saved.cir") + " " + kAllEight + " " +
                       kTargets + " --fit-range 200:20000");
  EXPECT_DOUBLE_EQ(refit["fit"]["error_start_db"].get<double>(),
                   fit["error_db"].get<double>());
}

TEST_F(CircuitFit, UsageErrors) {
  std::string cir = two_way({1, 1, 1, 1, 1, 1, 1, 1});
  const std::string c = "circuit " + cir + " ";
  const std::string t = std::string(" ") + kTargets;
  const struct {
    std::string line, err;
  } cases[] = {
      {c + "--fit C9" + t, "rodelak: circuit: --fit: 'C9' is not a part of"},
      {c + "--fit Xwoofer" + t,
       "rodelak: circuit: --fit: 'Xwoofer' is a driver"},
      {c + "--fit Lw1,lw1" + t,
       "rodelak: circuit: --fit: 'lw1' names Lw1 twice"},
      {c + "--fit Lw1=2m:1m" + t,
       "rodelak: circuit: --fit: 'Lw1=2m:1m' has no bounds"},
      {c + "--fit Lw1=2m" + t,
       "rodelak: circuit: --fit: 'Lw1=2m' has no bounds"},
      {c + "--fit Lw1=-1m:2m" + t,
       "rodelak: circuit: --fit: 'Lw1=-1m:2m' has no bounds"},
      {c + "--fit Lw1=2m:3m" + t,
       "rodelak: circuit: --fit: 'Lw1=2m:3m' does not hold Lw1's value"},
      {c + "--fit Lw1", "rodelak: circuit: --fit needs --target"},
      {c + "--target woofer=lp:lr4:2400",
       "rodelak: circuit: --target needs --fit"},
      {c + "--save x.cir", "rodelak: circuit: --save needs --fit and --target"},
      {c + "--fit Lw1 --target mid=lp:lr4:2400",
       "rodelak: circuit: --target: 'mid=lp:lr4:2400': no driver Xmid"},
      {c + "--fit Lw1 --target woofer=lp:lr4:2400 --target woofer=flat",
       "rodelak: circuit: --target: 'woofer=flat': a second target"},
      {c + "--fit Lw1 --target woofer=lp:lr3:2400",
       "rodelak: circuit: --target: 'woofer=lp:lr3:2400' has an unknown "
       "filter"},
      {c + "--fit Lw1 --target woofer=xp:lr4:2400",
       "rodelak: circuit: --target: 'woofer=xp:lr4:2400' has an unknown kind"},
      {c + "--fit Lw1 --target woofer=lp:lr4",
       "rodelak: circuit: --target: 'woofer=lp:lr4' is not lp:TYPE:F"},
      {c + "--fit Lw1 --target woofer=lp:lr4:0",
       "rodelak: circuit: --target: 'woofer=lp:lr4:0' has a frequency '0'"},
      {c + "--fit Lw1 --target woofer=bp:lr4:3000:300",
       "rodelak: circuit: --target: 'woofer=bp:lr4:3000:300' has a band-pass"},
      {c + "--fit Lw1 --target woofer=lp:lr4:30000",
       "rodelak: circuit: --target: 'woofer=lp:lr4:30000': 30000 Hz is "
       "outside"},
      {c + "--fit Lw1 --target woofer",
       "rodelak: circuit: --target: 'woofer' is not DRIVER=SPEC"},
      {c + "--fit Lw1" + t + " --series E7",
       "rodelak: circuit: --series: 'E7' is not one of"},
      {c + "--fit Lw1" + t + " --coil-step 0",
       "rodelak: circuit: --coil-step: '0' must be greater than zero"},
      {c + "--fit Lw1" + t + " --fit-range 2000:200",
       "rodelak: circuit: --fit-range: '2000:200' is not two frequencies"},
      {c + "--fit Lw1" + t + " --fit-range 10:2000",
       "rodelak: circuit: --fit-range: '10:2000' is not within"},
      {c + "--fit Lw1" + t + " --level loud",
       "rodelak: circuit: --level: 'loud' is not a decimal number"},
  };
  for (const auto& k : cases) expect_usage_error(k.line, k.err);
  EXPECT_FALSE(std::filesystem::exists(file("x.cir")));
}

}  // namespace
