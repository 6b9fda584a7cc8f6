// The circuit command's fit: textbook answers recovered, the buyable
// values, the saved circuit and the usage errors.
#include "cli/circuit_fit.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "acoustics/acoustics.h"
#include "acoustics/preferred_values.h"
#include "commands.h"
#include "fit_jacobian.h"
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
  // The sum's extremes: over the fit range where a target is within 3 dB
  // of the level; lr4's magnitudes are 1/(1 + x^4) and 1/(1 + x^-4).
  const std::string coarse = "circuit " + cir + " " + kAllEight + " " +
                             kTargets + " --series E6 --fit-range 20:1000";
  Json e6 = json_of(coarse)["fit"];
  CsvTable rows = response_of(coarse);
  double high = -1e9, low = 1e9;
  for (const std::vector<double>& row : rows.rows) {
    double x = row[0] / 2400, floor = std::pow(10.0, -3 / 20.0);
    if (row[0] > 1000 || (1 / (1 + std::pow(x, 4)) <= floor &&
                          1 / (1 + std::pow(x, -4)) <= floor))
      continue;
    high = std::max(high, row[7]);  // sum_db
    low = std::min(low, row[7]);
  }
  EXPECT_NEAR(e6["sum_max_db"].get<double>(), high, 1e-9);
  EXPECT_NEAR(e6["sum_min_db"].get<double>(), low, 1e-9);

  // The circuit's own results describe the chosen values.
  for (const Json& part : j["parts"])
    for (const Json& p : fit["parts"])
      if (p["name"] == part["name"]) {
        EXPECT_EQ(part["value"], p["value"]);
      }
}

// A three-way on a datasheet woofer and measured mid and tweeter, all with
// FRDs: the fit lowers the error, the chosen values are buyable, the saved
// circuit gives the same results, and the same input the same output.
TEST_F(CircuitFit, ThreeWayOnRealLoadsIsBuyableAndSavedAsSimulated) {
  using Complex = std::complex<double>;
  const Complex j(0, 1);
  // A curve of 400 points from 10 Hz to 40 kHz: magnitude and phase.
  auto curve = [&](const std::string& name,
                   const std::function<Complex(double)>& h, bool decibels) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
      double f = 10 * std::pow(4000.0, i / 399.0);
      Complex v = h(f);
      double m = decibels ? 20 * std::log10(std::abs(v)) : std::abs(v);
      text += shortest(f) + " " + shortest(m) + " " +
              shortest(std::arg(v) * 180 / 3.141592653589793) + "\n";
    }
    write_file(file(name), text);
  };
  auto high_pass = [&](double f, double fc) {
    Complex s = j * f / fc;
    return s * s / (s * s + std::sqrt(2.0) * s + 1.0);
  };
  curve(
      "woofer.frd",
      [&](double f) {
        return std::pow(10.0, 88 / 20.0) / (1.0 + j * f / 3000.0);
      },
      true);
  curve(
      "mid.frd",
      [&](double f) {
        return std::pow(10.0, 90 / 20.0) * high_pass(f, 150) /
               (1.0 + j * f / 8000.0);
      },
      true);
  curve(
      "tweeter.frd",
      [&](double f) { return std::pow(10.0, 92 / 20.0) * high_pass(f, 1200); },
      true);
  // Voice coils, the mid's with its resonance at 120 Hz.
  curve(
      "mid.zma",
      [&](double f) {
        Complex motion = 25.0 / (1.0 + j * 3.0 * (f / 120 - 120 / f));
        return 6.0 + j * 2.0 * 3.141592653589793 * f * 0.3e-3 + motion;
      },
      false);
  curve(
      "tweeter.zma",
      [&](double f) { return 5.0 + j * 2.0 * 3.141592653589793 * f * 0.05e-3; },
      false);
  write_file(file("woofer.json"),
             R"({"fs": 28, "qes": 0.38, "qms": 3.1, "vas": 62, "re": 5.8,
                 "l3": 0.9, "sd": 220})");
  // A comment and a continuation line, which --save keeps.
  const std::string text =
      "three-way\n"
      "V1 in 0 AC 2.83\n"
      "L1 in w 2.2mH\nC1 w 0 33uF\n"
      "Xwoofer w 0 driver datasheet=woofer.json frd=woofer.frd\n"
      "* the mid's band-pass\n"
      "C2 in m1 22uF\nL2 m1 0 1.5mH ; its shunt coil\n"
      "L3 m1\n+ m2 0.5mH\nC3 m2 0 6.8uF\n"
      "Xmid m2 0 driver zma=mid.zma frd=mid.frd\n"
      "C4 in t1 4.7uF\nL4 t1 0 0.4mH\nR1 t1 t2 2.2ohm\n"
      "Xtweeter t2 0 driver zma=tweeter.zma frd=tweeter.frd\n"
      ".end\n";
  write_file(file("three-way.cir"), text);
  const std::string fit =
      " --fit L1,C1,C2,L2,L3,C3,C4,L4,R1 --target woofer=lp:lr4:400 "
      "--target mid=bp:lr4:400:3500 --target tweeter=hp:lr4:3500 "
      "--fit-range 200:20000";
  const std::string line =
      "circuit " + file("three-way.cir") + fit + " --save " + file("saved.cir");
  CommandOutput first = run_line(line + " --json");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(run_line(line + " --json").out, first.out);
  Json j3 = Json::parse(first.out);
  const Json& result = j3["fit"];
  EXPECT_LT(result["error_fitted_db"].get<double>(),
            0.5 * result["error_start_db"].get<double>());
  std::vector<double> e12 = e_series(12);
  for (const Json& p : result["parts"]) {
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

  // The saved file: each line kept but for the values, and the same
  // results; fitting it again starts from the error reported.
  std::string saved = read("saved.cir");
  std::istringstream before(text), after(saved);
  std::string a, b;
  int values = 0;
  while (std::getline(before, a) && std::getline(after, b)) {
    std::istringstream wa(a), wb(b);
    std::vector<std::string> ta, tb;
    for (std::string w; wa >> w;) ta.push_back(w);
    for (std::string w; wb >> w;) tb.push_back(w);
    ASSERT_EQ(ta.size(), tb.size()) << b;
    for (std::size_t k = 0; k < ta.size(); ++k) {
      // A value: a number with its unit's letters, kept after it.
      std::size_t unit = ta[k].find_first_not_of("0123456789.");
      if (std::isdigit(static_cast<unsigned char>(ta[k][0])) &&
          unit != std::string::npos) {
        ++values;
        EXPECT_EQ(tb[k].substr(tb[k].size() - (ta[k].size() - unit - 1)),
                  ta[k].substr(unit + 1));
      } else {
        EXPECT_EQ(ta[k], tb[k]);
      }
    }
  }
  EXPECT_EQ(values, 9);
  EXPECT_FALSE(std::getline(after, b));
  Json plain = json_of("circuit " + file("saved.cir"));
  for (const char* field : {"parts", "crossings", "impedance_min_ohm"})
    EXPECT_EQ(plain[field], j3[field]) << field;
  EXPECT_EQ(run_line("circuit " + file("saved.cir") + " --response").out,
            run_line(line + " --response").out);
  Json refit = json_of("circuit " + file("saved.cir") + fit);
  EXPECT_DOUBLE_EQ(refit["fit"]["error_start_db"].get<double>(),
                   result["error_db"].get<double>());

  // The sheet draws each target beside its driver.
  ASSERT_EQ(run_line(line + " --svg " + file("fit.svg")).status, 0);
  std::string svg = read("fit.svg");
  std::size_t guides = 0;
  for (std::size_t at = 0;
       (at = svg.find("class=\"guide\"", at)) != std::string::npos; ++at)
    ++guides;
  EXPECT_EQ(guides, 3u);
}

// A two-way whose tweeter, 6 dB louder than the woofer, has an L-pad whose
// shunt is 2.2 ohm: left to itself the fit attenuates with the series
// resistor at its lower bound, a tenth of its start, the amplifier's load
// falling to about 2 ohm; with --min-impedance, the shunt fitted too, the
// load stays at or above the limit. (With both resistors fitted and no
// limit, every point of a valley gives the same response: the attenuation
// and the filter's corner fix three of the four tweeter parts' degrees.)
// Parts on a bound are marked, and the chosen values are written as the
// series writes them.
TEST_F(CircuitFit, LPadAtItsBoundsAndTheLoadsLimit) {
  auto flat = [&](const std::string& name, double db) {
    std::string text;
    for (int i = 0; i < 300; ++i)
      text += shortest(10 * std::pow(4000.0, i / 299.0)) + " " + shortest(db) +
              " 0\n";
    write_file(file(name), text);
  };
  flat("woofer.frd", 0);
  flat("tweeter.frd", 6);
  write_file(file("lpad.cir"),
             "two-way with an L-pad\nV1 in 0 AC 2.83\n"
             "L1 in w 0.53mH\nC1 w 0 7.9uF\n"
             "Xwoofer w 0 driver r=8 frd=woofer.frd\n"
             "C2 in t1 5.3uF\nL2 t1 0 0.53mH\n"
             "R1 t1 t2 22\nR2 t2 0 2.2\n"
             "Xtweeter t2 0 driver r=6 frd=tweeter.frd\n.end\n");
  const std::string line = "circuit " + file("lpad.cir") +
                           " --target woofer=lp:lr4:2500 --target "
                           "Xtweeter=hp:lr4:2500 --fit L1,C1,C2,L2,R1";
  auto part = [](const Json& parts, const std::string& name) {
    for (const Json& p : parts)
      if (p["name"] == name) return p;
    return Json();
  };

  const Json free = json_of(line);
  const Json& fit = free["fit"];
  EXPECT_LT(free["impedance_min_ohm"].get<double>(), 3);
  EXPECT_EQ(part(fit["parts"], "R1")["at_bound"], "lower");
  EXPECT_EQ(part(fit["parts"], "R1")["value"], 2.2);
  for (const char* name : {"L1", "C1", "C2", "L2"})
    EXPECT_TRUE(part(fit["parts"], name)["at_bound"].is_null()) << name;
  EXPECT_FALSE(fit.contains("load_min_ohm"));
  // Every chosen value is the series' (E12) or the coils' step's decimal
  // number, in the fit's parts and the circuit's alike.
  for (const Json& p : fit["parts"]) {
    SCOPED_TRACE(p.dump());
    const double v = p["value"].get<double>();
    const int digits =
        p["kind"] == "L" ? 2 : 1 - int(std::floor(std::log10(v)));
    std::ostringstream text;
    text.precision(digits > 0 ? digits : 0);
    text << std::fixed << v;
    EXPECT_EQ(v, std::stod(text.str()));
    EXPECT_EQ(part(free["parts"], p["name"])["value"], p["value"]);
  }
  const std::string table = run_line(line).out;
  EXPECT_NE(table.find("\nR1    22.0      2.20      2.20 ohm, at the lower "
                       "bound\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\nfit: R1 ends at a bound of the fit, which holds "
                       "it back; widen it with --fit NAME=MIN:MAX\n"),
            std::string::npos)
      << table;

  for (double limit : {4.0, 6.0}) {
    SCOPED_TRACE(limit);
    const std::string held =
        line + ",R2 --min-impedance " + shortest(limit) + " --json";
    const Json j = json_of(held);
    // The circuit's own lowest impedance, refined between the rows.
    EXPECT_GE(j["impedance_min_ohm"].get<double>(), limit);
    EXPECT_GE(j["fit"]["load_min_ohm"].get<double>(), limit);
    EXPECT_EQ(j["fit"]["min_impedance_ohm"].get<double>(), limit);
    EXPECT_LT(j["fit"]["error_db"].get<double>(), 1.5);
    EXPECT_NE(
        run_line(held.substr(0, held.size() - 7)).out.find("\nload: lowest "),
        std::string::npos);
  }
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
       "rodelak: circuit: --target: 'mid=lp:lr4:2400': no driver Xmid in '" +
           cir + "' (its drivers are Xwoofer and Xtweeter)"},
      {c + "--fit Lw1 --target Xmid=lp:lr4:2400",
       "rodelak: circuit: --target: 'Xmid=lp:lr4:2400': no driver Xmid in"},
      {c + "--min-impedance 4",
       "rodelak: circuit: --min-impedance needs --fit and --target"},
      {c + "--fit Lw1" + t + " --min-impedance 0",
       "rodelak: circuit: --min-impedance: '0' must be greater than zero"},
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
       "rodelak: circuit: --target: 'woofer' is not DRIVER=TARGET"},
      {c + "--fit Lw1" + t + " --series E7",
       "rodelak: circuit: --series: 'E7' is not one of"},
      {c + "--fit Lw1" + t + " --coil-step 0",
       "rodelak: circuit: --coil-step: '0' must be greater than zero"},
      {c + "--fit Lw1" + t + " --fit-range 2000:200",
       "rodelak: circuit: --fit-range: '2000:200' is not two frequencies"},
      {c + "--fit Lw1" + t + " --fit-range 10:2000",
       "rodelak: circuit: --fit-range: '10:2000' is not within"},
      {c + "--fit Lw1" + t + " --fit-range 200:2k",
       "rodelak: circuit: --fit-range: '200:2k' is not two frequencies"},
      {c + "--fit Lw1" + t + " --level loud",
       "rodelak: circuit: --level: 'loud' is not a decimal number"},
  };
  for (const auto& k : cases) expect_usage_error(k.line, k.err);
  EXPECT_FALSE(std::filesystem::exists(file("x.cir")));

  // A fit takes at most 2000 frequencies: one more is refused before the
  // fit starts, and 2000 are fitted.
  std::string text = read("two-way.cir");
  text.insert(text.rfind(".end"), ".ac lin 2001 20 20000\n");
  write_file(file("many.cir"), text);
  expect_usage_error("circuit " + file("many.cir") + " --fit Lw1" + t,
                     "rodelak: circuit: --fit: the grid has 2001 frequencies, "
                     "and a fit takes at most 2000, as it solves the circuit "
                     "at each of them for every step: give fewer in the .ac "
                     "line\n");
  text.replace(text.find("2001"), 4, "2000");
  write_file(file("many.cir"), text);
  const CommandOutput o =
      run_line("circuit " + file("many.cir") + " --fit Lw1" + t + " --json");
  EXPECT_EQ(o.status, 0) << o.err;
}

// An active two-way on 8 ohm drivers, the woofer behind a series 0.5 ohm,
// each amplifier behind a Linkwitz-Riley 4 at 1500 Hz (the woofer's also
// behind a gain of -3 dB), at 48 kHz when `fs` is given.
std::string active_two_way(const std::string& path, bool fs) {
  write_file(path,
             "active two-way\nVw w 0 AC 2.83\nVt t 0 AC 2.83\nRs w x 0.5\n"
             "Xw x 0 driver r=8\nXt t 0 driver r=8\n"
             ".filter Vw lp lowpass 1.5k linkwitz-riley 4\n"
             ".filter Vw g gain -3\n"
             ".filter Vt hp highpass 1.5k linkwitz-riley 4\n"
             ".filter Vt d delay 0.1\n" +
                 std::string(fs ? ".samplerate 48k\n" : "") +
                 ".ac dec 12 100 20k\n");
  return path;
}

TEST_F(CircuitFit, FiltersOfAnActiveTwoWay) {
  // Targets LR4 at 2400 Hz at 0 dB: the crossover's frequencies go to 2400
  // Hz and the woofer's gain makes up its resistor's 20 log10(8/8.5) dB,
  // 20 log10(8.5/8) = 0.526578774 dB; the amplifiers' chains and the sum
  // are those fitted.
  const std::string cir = active_two_way(file("active.cir"), false);
  const Json j = json_of("circuit " + cir +
                         " --fit lp.f=1k:4k,w.g.gain,hp.f"
                         " --target w=lp:lr4:2400 --target t=hp:lr4:2400"
                         " --level 0");
  const Json& fit = j["fit"];
  EXPECT_LT(fit["error_db"].get<double>(), 1e-6);
  ASSERT_EQ(fit["filters"].size(), 3u);
  const struct {
    const char* name;
    double start, value;
    const char* unit;
  } want[] = {{"w.lp.f", 1500, 2400, "Hz"},
              {"w.g.gain", -3, 0.526578774, "dB"},
              {"t.hp.f", 1500, 2400, "Hz"}};
  for (std::size_t k = 0; k < 3; ++k) {
    const Json& x = fit["filters"][k];
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(x["name"], want[k].name);
    EXPECT_EQ(x["unit"], want[k].unit);
    EXPECT_EQ(x["start"].get<double>(), want[k].start);
    EXPECT_NEAR(x["value"].get<double>(), want[k].value, 1e-6);
    EXPECT_TRUE(x["at_bound"].is_null());
  }
  EXPECT_NEAR(j["amplifiers"][0]["filters"][0]["f_hz"].get<double>(), 2400,
              1e-6);
  EXPECT_NEAR(j["amplifiers"][1]["filters"][0]["f_hz"].get<double>(), 2400,
              1e-6);
  EXPECT_NEAR(fit["sum_max_db"].get<double>(), 0, 1e-6);

  // Saved: each fitted value in its field of its .filter line, a shelf's
  // slope after its S=, every other byte as it was; the saved file's
  // amplifiers are the fitted ones.
  std::string text = read("active.cir");
  text.insert(text.find(".filter Vt d"),
              ".filter Vt sh highshelf 8k 1 S=0.7\n");
  text.insert(text.find(".filter Vw g"), ".filter Vw pk peak 300 -2 1.5\n");
  write_file(file("shelf.cir"), text);
  const Json saved =
      json_of("circuit " + file("shelf.cir") +
              " --fit sh.q=0.3:1,sh.gain,pk.q,pk.gain,lp.f=1k:4k,d.delay=0:1"
              " --target w=lp:lr4:2400 --target t=hp:lr4:2400 --level 0"
              " --save " +
              file("saved.cir"));
  const Json& values = saved["fit"]["filters"];
  ASSERT_EQ(values.size(), 6u);
  // The shortest text that reads back as the value.
  auto shortest_of = [&](std::size_t k) {
    char buf[32];
    auto r =
        std::to_chars(buf, buf + sizeof buf, values[k]["value"].get<double>());
    return std::string(buf, r.ptr);
  };
  std::string expected = text;
  auto set = [&](const std::string& from, const std::string& to) {
    ASSERT_NE(expected.find(from), std::string::npos) << from;
    expected.replace(expected.find(from), from.size(), to);
  };
  set("highshelf 8k 1 S=0.7",
      "highshelf 8k " + shortest_of(1) + " S=" + shortest_of(0));
  set("peak 300 -2 1.5", "peak 300 " + shortest_of(3) + " " + shortest_of(2));
  set("lowpass 1.5k", "lowpass " + shortest_of(4));
  set("delay 0.1", "delay " + shortest_of(5));
  EXPECT_EQ(read("saved.cir"), expected);
  const Json again = json_of("circuit " + file("saved.cir"));
  EXPECT_EQ(again["amplifiers"], saved["amplifiers"]);

  // A bound that holds a value back, in the table.
  const CommandOutput o =
      run_line("circuit " + cir +
               " --fit lp.f=1k:2k,hp.f --target w=lp:lr4:2400"
               " --target t=hp:lr4:2400 --level 0");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("w.lp.f  1500      2000 Hz, at the upper bound"),
            std::string::npos)
      << o.out;
}

TEST_F(CircuitFit, FiltersUsageErrors) {
  const std::string c =
      "circuit " + active_two_way(file("active.cir"), true) + " ";
  const std::string d =
      "circuit " + active_two_way(file("analog.cir"), false) + " ";
  const std::string t = " --target w=lp:lr4:2400";
  const struct {
    std::string line, err;
  } cases[] = {
      {c + "--fit lp.x" + t,
       "rodelak: circuit: --fit: 'lp.x' is not NAME.f, NAME.q, NAME.gain or "
       "NAME.delay\n"},
      {c + "--fit lp.q" + t,
       "rodelak: circuit: --fit: 'lp.q' names a value its filter does not "
       "have\n"},
      {c + "--fit zz.f" + t, "rodelak: circuit: --fit: 'zz.f' is not a part"},
      {c + "--fit lp.f=2k:4k" + t,
       "rodelak: circuit: --fit: 'lp.f=2k:4k' does not hold the file's value "
       "1500\n"},
      {c + "--fit lp.f=-1:4k" + t,
       "rodelak: circuit: --fit: 'lp.f=-1:4k' has no bounds MIN:MAX of two "
       "positive values"},
      {c + "--fit g.gain=3:-3" + t,
       "rodelak: circuit: --fit: 'g.gain=3:-3' has no bounds MIN:MAX with "
       "MIN below MAX, as in"},
      {c + "--fit d.delay=-1:1" + t,
       "rodelak: circuit: --fit: 'd.delay=-1:1' has no bounds MIN:MAX with "
       "MIN below MAX and not below 0"},
      {c + "--fit lp.f=1k:30k" + t,
       "rodelak: circuit: --fit: 'lp.f=1k:30k' reaches a filter that cannot "
       "be realised"},
      {c + "--fit lp.f,lp.f" + t,
       "rodelak: circuit: --fit: 'lp.f' names w.lp.f twice\n"},
  };
  for (const auto& k : cases) expect_usage_error(k.line, k.err);

  // A name two amplifiers' filters share is named with its amplifier.
  std::string text = read("analog.cir");
  text.replace(text.find("Vt hp"), 5, "Vt lp");
  write_file(file("same.cir"), text);
  expect_usage_error(
      "circuit " + file("same.cir") + " --fit lp.f" + t,
      "rodelak: circuit: --fit: 'lp.f' names filters of several amplifiers: "
      "name one as AMPLIFIER.lp.f\n");
  const CommandOutput o =
      run_line("circuit " + file("same.cir") + " --fit t.lp.f" + t + " --json");
  EXPECT_EQ(o.status, 0) << o.err;
}

// The fit's Jacobian from the circuit's sensitivities against central
// differences of its residuals, on a two-way with every kind of part (the
// woofer's ladder and Zobel, the tweeter's ladder and L-pad), a driver's
// impedance with its coil's inductance and a measured-like response, with
// the load's limit and without.
TEST(CircuitFitJacobian, MatchesCentralDifferencesOnEveryKindOfPart) {
  using Complex = std::complex<double>;
  std::vector<double> f;
  for (double x = 100; x < 20001; x *= std::pow(2.0, 1.0 / 6)) f.push_back(x);
  enum { kIn = 1, kW, kZ, kT1, kT2, kNodes };
  Circuit c;
  c.node_count = kNodes;
  c.sources[0].v = 2.83;
  c.parts = {{PartKind::kInductor, kIn, kW, 0.6e-3},
             {PartKind::kCapacitor, kW, 0, 12e-6},
             {PartKind::kResistor, kW, kZ, 7},
             {PartKind::kCapacitor, kZ, 0, 8e-6},
             {PartKind::kCapacitor, kIn, kT1, 7e-6},
             {PartKind::kInductor, kT1, 0, 0.4e-3},
             {PartKind::kResistor, kT1, kT2, 2.2},
             {PartKind::kResistor, kT2, 0, 12}};
  CircuitDriver woofer, tweeter;
  woofer.a = kW, woofer.b = 0, tweeter.a = 0, tweeter.b = kT2;
  for (double x : f) {
    const Complex s(0, 2 * kPi * x);
    woofer.impedance_ohm.push_back(5.6 + s * 0.8e-3);
    tweeter.impedance_ohm.push_back(6.0 + s * 0.05e-3);
    tweeter.response.push_back(std::polar(1.4, -x / 9000));
  }
  c.drivers = {woofer, tweeter};
  const std::vector<std::size_t> parts{0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<double> values;
  for (std::size_t k : parts) values.push_back(c.parts[k].value);

  for (double limit : {0.0, 6.0}) {
    SCOPED_TRACE(limit);
    FitProblem p;
    p.f_hz = f;
    p.in_range.assign(f.size(), true);
    p.in_range[0] = false;
    p.targets = {{0, {AcousticTarget::kLowPass, 2, false, 2000}},
                 {1, {AcousticTarget::kHighPass, 2, true, 2000}}};
    p.level_db = 0;
    set_circuit_fit_model(p, c, parts, limit);
    ASSERT_TRUE(p.derivatives);
    const std::vector<double> r = fit_residuals(p, values);
    const JacobianEntries n = expect_jacobian_matches_differences(p, values);
    // Stop bands below the floor (and loads above the limit) stand still.
    EXPECT_GT(n.zeros, 0u);
    EXPECT_GT(n.moving, 0u);
    if (limit > 0) {
      std::size_t penalised = 0;
      for (std::size_t j = r.size() / 3 * 2; j < r.size(); ++j)
        penalised += r[j] > 0;
      EXPECT_GT(penalised, 0u);
      EXPECT_LT(penalised, r.size() / 3);
    }
  }
}

}  // namespace
