// The circuit command against ngspice itself: the same netlists, each
// datasheet driver written for ngspice as its equivalent circuit, solved by
// `ngspice -b` and compared at every frequency; and its outputs and its
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "ladder.h"
#include "measurement_files.h"
#include "minimum_phase_drivers.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// A driver by its datasheet values, and its free-air impedance as a
// circuit (Leach, "Introduction to electroacoustics", the motional
// impedance as a parallel R L C): Re and Le in series with
//   Res = Re Qms / Qes, Cmes = Qes / (2 pi fs Re), Lces = 1 / (ws^2 Cmes),
// and with the l2r2 voice coil L2 and R2 in parallel after Le.
struct Datasheet {
  double fs, qes, qms, vas, re, le_mh, sd;
  double l2_mh = 0, r2_ohm = 0;  // the l2r2 voice coil when not 0

  std::string json() const {
    std::ostringstream s;
    s.precision(17);
    s << "{\"fs\": " << fs << ", \"qes\": " << qes << ", \"qms\": " << qms
      << ", \"vas\": " << vas << ", \"re\": " << re << ", \"l3\": " << le_mh
      << ", \"l2\": " << l2_mh << ", \"r2\": " << r2_ohm << ", \"sd\": " << sd
      << "}";
    return s.str();
  }
  // The equivalent circuit from `plus` to `minus`, its nodes named after
  // `name`.
  std::string spice(const std::string& name, const std::string& plus,
                    const std::string& minus) const {
    const double ws = 2 * kPi * fs, cmes = qes / (ws * re);
    std::ostringstream s;
    s.precision(17);
    const std::string le_end = l2_mh > 0 ? name + "_c" : name + "_b";
    s << "Re" << name << " " << plus << " " << name << "_a " << re << "\n"
      << "Le" << name << " " << name << "_a " << le_end << " " << le_mh * 1e-3
      << "\n";
    if (l2_mh > 0)
      s << "L2" << name << " " << le_end << " " << name << "_b " << l2_mh * 1e-3
        << "\n"
        << "R2" << name << " " << le_end << " " << name << "_b " << r2_ohm
        << "\n";
    s << "Res" << name << " " << name << "_b " << minus << " " << re * qms / qes
      << "\n"
      << "Ces" << name << " " << name << "_b " << minus << " " << cmes << "\n"
      << "Lces" << name << " " << name << "_b " << minus << " "
      << 1 / (ws * ws * cmes) << "\n";
    return s.str();
  }
};

const Datasheet kWoofer{28, 0.38, 3.1, 62, 5.8, 0.9, 220};
const Datasheet kMid{62, 0.45, 2.8, 7.5, 5.6, 0.35, 86};
const Datasheet kTweeter{800, 1.2, 2.5, 0.05, 5.2, 0.05, 8};
const Datasheet kWooferL2R2{28, 0.38, 3.1, 62, 5.8, 0.3, 220, 0.8, 4};

// A driver of the circuit file: its name without the X, its nodes, its
// datasheet and its distance behind the plane.
struct Wired {
  std::string name, plus, minus;
  const Datasheet* sheet;
  double z_mm;
};

// What ngspice solved: per frequency, the driver's terminal voltages and
// the source's current.
struct SpiceRows {
  std::vector<double> f;
  std::vector<std::vector<Complex>> v;  // per row: drivers..., i(v1)
};

bool ngspice_missing() {
  return std::system("command -v ngspice >/dev/null 2>&1") != 0;
}

// Fails in CI, skips elsewhere, when ngspice is not there.
#define REQUIRE_NGSPICE()                                              \
  do {                                                                 \
    if (ngspice_missing()) {                                           \
      const char* ci = std::getenv("CI");                              \
      if (ci && std::string(ci) == "true")                             \
        FAIL() << "ngspice is not installed; the tests need it in CI"; \
      GTEST_SKIP() << "ngspice is not installed";                      \
    }                                                                  \
  } while (0)

// `body` (the circuit without its drivers and .ac) with the drivers as
// their equivalent circuits, solved by ngspice in `folder` at `ac`. The
// vectors are each driver's v(plus, minus), `more_vectors`, then i(v1).
SpiceRows ngspice(const std::string& folder, const std::string& body,
                  const std::vector<Wired>& drivers, const std::string& ac,
                  const std::string& more_vectors = "") {
  std::string net = body;
  std::string vectors;
  for (const Wired& d : drivers) {
    net += d.sheet->spice(d.name, d.plus, d.minus);
    // ngspice names no ground in v(a,b).
    vectors += d.minus == "0"  ? " v(" + d.plus + ")"
               : d.plus == "0" ? " (0-v(" + d.minus + "))"
                               : " v(" + d.plus + "," + d.minus + ")";
  }
  vectors += more_vectors;
  net += ac + "\n.control\nset numdgt=16\nrun\nwrdata spice.out" + vectors +
         " i(v1)\n.endc\n.end\n";
  write_file(folder + "/spice.cir", net);
  // ngspice can hang on some sweeps: never for ever.
  // Its exit status is 1 also after a whole run: the rows tell.
  std::filesystem::remove(folder + "/spice.out");
  std::system(("cd '" + folder +
               "' && timeout 120 ngspice -b spice.cir >spice.log 2>&1")
                  .c_str());
  EXPECT_TRUE(std::filesystem::exists(folder + "/spice.out"))
      << read_file(folder + "/spice.log");
  SpiceRows rows;
  std::istringstream in(read_file(folder + "/spice.out"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream cells(line);
    std::vector<Complex> row;
    double f = 0, re, im;
    while (cells >> f >> re >> im) row.emplace_back(re, im);
    if (row.empty()) continue;
    rows.f.push_back(f);
    rows.v.push_back(row);
  }
  return rows;
}

class CircuitCommand : public testing::Test {
 protected:
  void SetUp() override { folder_ = new_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }

  // The circuit file `name` of `body`, the drivers as X lines with their
  // datasheets beside it, and `ac`.
  std::string circuit(const std::string& name, const std::string& body,
                      const std::vector<Wired>& drivers,
                      const std::string& ac) {
    std::string text = body;
    for (const Wired& d : drivers) {
      write_file(file(d.name + ".json"), d.sheet->json());
      std::ostringstream z;
      z << d.z_mm;
      text += "X" + d.name + " " + d.plus + " " + d.minus +
              " driver datasheet=" + d.name + ".json z=" + z.str() + "\n";
    }
    write_file(file(name), text + ac + "\n");
    return file(name);
  }

  std::string folder_;
};

// The three-way: a baffle-step network before the woofer's low-pass with
// its coil's resistance, a band-pass mid with a series notch across it, a
// high-pass tweeter wired reversed behind an L-pad; the drivers at three
// depths.
const std::string kThreeWay =
    "Three-way with a notch and a baffle-step network\n"
    "V1 in 0 AC 2.83\n"
    "Rbs in bs 4.7\n"
    "Lbs in bs 3.3mH\n"
    "L1 bs w1 2.2mH\n"
    "R1 w1 w2 0.35\n"
    "C1 w2 0 33u\n"
    "C2 in m1 47u\n"
    "L2 m1 0 1.8mH\n"
    "L3 m1 m2 0.33mH\n"
    "C3 m2 0 8.2u\n"
    "Rn m2 n1 2.2\n"
    "Ln n1 n2 0.22mH\n"
    "Cn n2 0 4.7u\n"
    "C4 in t1 4.7u\n"
    "L4 t1 0 0.22mH\n"
    "Rs t1 t2 2.2\n"
    "Rp t2 0 10\n";
const std::vector<Wired> kThreeWayDrivers = {
    {"woofer", "w2", "0", &kWoofer, 0},
    {"mid", "m2", "0", &kMid, -15},
    {"tweeter", "0", "t2", &kTweeter, -32.5}};

// Row by row against ngspice: the frequencies it printed, the load, each
// driver's level and phase (its voltage over vref = 2.83 V, delayed by z),
// and the sum.
void expect_as_ngspice(const CsvTable& got, const SpiceRows& spice,
                       const std::vector<Wired>& drivers) {
  std::string header = "frequency_hz,impedance_ohm,impedance_phase_deg";
  for (const Wired& d : drivers)
    header += "," + d.name + "_db," + d.name + "_phase_deg";
  EXPECT_EQ(got.header, header + ",sum_db,sum_phase_deg");
  ASSERT_EQ(got.rows.size(), spice.f.size());
  for (std::size_t i = 0; i < spice.f.size(); ++i) {
    const double f = spice.f[i];
    SCOPED_TRACE(f);
    const std::vector<double>& row = got.rows[i];
    ASSERT_EQ(row.size(), 5 + 2 * drivers.size());
    EXPECT_NEAR(row[0], f, f * 1e-12);
    const Complex load = 2.83 / -spice.v[i].back();
    EXPECT_NEAR(row[1], std::abs(load), std::abs(load) * 1e-8);
    EXPECT_NEAR(std::remainder(row[2] - std::arg(load) * 180 / kPi, 360), 0,
                1e-6);
    Complex sum = 0;
    for (std::size_t d = 0; d < drivers.size(); ++d) {
      const Complex out =
          spice.v[i][d] / 2.83 *
          std::polar(1.0, -2 * kPi * f * drivers[d].z_mm * 1e-3 / 343.2);
      sum += out;
      EXPECT_NEAR(row[3 + 2 * d], 20 * std::log10(std::abs(out)), 1e-7)
          << drivers[d].name;
      EXPECT_NEAR(
          std::remainder(row[4 + 2 * d] - std::arg(out) * 180 / kPi, 360), 0,
          1e-6)
          << drivers[d].name;
    }
    EXPECT_NEAR(row[row.size() - 2], 20 * std::log10(std::abs(sum)), 1e-7);
    EXPECT_NEAR(std::remainder(row.back() - std::arg(sum) * 180 / kPi, 360), 0,
                1e-6);
  }
}

TEST_F(CircuitCommand, ThreeWayAgainstNgspice) {
  REQUIRE_NGSPICE();
  // F2 off the decade ladder: floor(20 log10(850)) = 58 steps spaced to end
  // on 17 kHz, as ngspice prints them.
  const std::string ac = ".ac dec 20 20 17k";
  const std::string cir = circuit("three.cir", kThreeWay, kThreeWayDrivers, ac);
  SpiceRows spice = ngspice(folder_, kThreeWay, kThreeWayDrivers, ac);
  ASSERT_EQ(spice.f.size(), 59u);
  // The paths in the file are read beside it, not in the working folder.
  expect_as_ngspice(response_of("circuit " + cir), spice, kThreeWayDrivers);
}

TEST_F(CircuitCommand, TwoWayOnOctavesAgainstNgspice) {
  REQUIRE_NGSPICE();
  // A textbook second-order two-way, the tweeter reversed and 20 mm ahead;
  // octaves are not respaced to end on F2.
  const std::string body =
      "two-way\n"
      "V1 in 0 AC 2.83\n"
      "L1 in w 0.51mH\n"
      "C1 w 0 19.9u\n"
      "C2 in t 6.63u\n"
      "L2 t 0 0.38mH\n";
  // The woofer also with the l2r2 voice coil, its datasheet's own model.
  for (const Datasheet* woofer : {&kWoofer, &kWooferL2R2}) {
    SCOPED_TRACE(woofer->l2_mh);
    const std::vector<Wired> drivers = {{"woofer", "w", "0", woofer, 0},
                                        {"tweeter", "0", "t", &kTweeter, -20}};
    const std::string ac = ".ac oct 6 25 19k";
    SpiceRows spice = ngspice(folder_, body, drivers, ac);
    expect_as_ngspice(
        response_of("circuit " + circuit("two.cir", body, drivers, ac)), spice,
        drivers);
  }
}

TEST_F(CircuitCommand, StressesAndExtremesAtTheirTruePeaks) {
  REQUIRE_NGSPICE();
  // The three-way on the default grid (24 an octave); its refined extremes
  // against the largest and lowest values of ngspice on 2000 a decade.
  const std::string cir = circuit("three.cir", kThreeWay, kThreeWayDrivers, "");
  Json j = json_of("circuit " + cir);
  const struct {
    const char* name;
    const char* vector;
    double value;
  } parts[] = {{"R1", " v(w1,w2)", 0.35}, {"L1", " v(bs,w1)", 2.2e-3},
               {"C3", " v(m2)", 8.2e-6},  {"Ln", " v(n1,n2)", 0.22e-3},
               {"Rp", " v(t2)", 10},      {"C4", " v(in,t1)", 4.7e-6}};
  std::string vectors;
  for (const auto& p : parts) vectors += p.vector;
  SpiceRows spice = ngspice(folder_, kThreeWay, kThreeWayDrivers,
                            ".ac dec 2000 20 20k", vectors);
  ASSERT_EQ(spice.f.size(), 6001u);
  std::map<std::string, std::pair<double, double>> most;  // value, at
  std::pair<double, double> lowest{HUGE_VAL, 0};
  for (std::size_t i = 0; i < spice.f.size(); ++i) {
    const double f = spice.f[i];
    for (std::size_t k = 0; k < std::size(parts); ++k) {
      const double v = std::abs(spice.v[i][3 + k]), x = parts[k].value;
      const double stress = parts[k].name[0] == 'R'   ? v * v / x
                            : parts[k].name[0] == 'L' ? v / (2 * kPi * f * x)
                                                      : v;
      if (stress > most[parts[k].name].first) most[parts[k].name] = {stress, f};
    }
    const double z = std::abs(2.83 / spice.v[i].back());
    if (z < lowest.first) lowest = {z, f};
  }
  ASSERT_EQ(most.size(), std::size(parts));
  for (const Json& p : j["parts"]) {
    const std::string name = p["name"];
    if (!most.count(name)) continue;
    SCOPED_TRACE(name);
    const char* field = name[0] == 'R'   ? "max_power_w"
                        : name[0] == 'L' ? "max_current_a"
                                         : "max_voltage_v";
    // The refined peak is no lower than any of ngspice's 2000 points a
    // decade, and above the highest by no more than their spacing allows.
    const double got = p[field].get<double>(), dense = most[name].first;
    EXPECT_GE(got, dense * (1 - 1e-12)) << p["at_hz"];
    EXPECT_LE(got, dense * (1 + 1e-4)) << p["at_hz"];
    EXPECT_NEAR(std::log10(p["at_hz"].get<double>() / most[name].second), 0,
                1.0 / 2000);
  }
  const double low = j["impedance_min_ohm"].get<double>();
  EXPECT_LE(low, lowest.first * (1 + 1e-12));
  EXPECT_GE(low, lowest.first * (1 - 1e-4));
  EXPECT_NEAR(std::log10(j["impedance_min_hz"].get<double>() / lowest.second),
              0, 1.0 / 2000);
}

}  // namespace

namespace {

// First-order Butterworth at 2 kHz into 8 ohm drivers: L = R / (2 pi fc),
// C = 1 / (2 pi fc R). The amplifier sees 8 ohm at every frequency and the
// two levels cross at fc, moved by the ratio of their FRDs' levels.
std::string first_order(const std::string& woofer, const std::string& tweeter,
                        const std::string& source = "V1 in 0 AC 2.83") {
  return "first order\n" + source +
         "\n"
         "L1 in w 0.63661977236758134mH\n"
         "C1 in t 9.9471839432434584uF\n"
         "Xwoofer w 0 driver " +
         woofer + "\nXtweeter t 0 driver " + tweeter + "\n";
}

// A two-point measurement file of a constant value.
void write_flat(const std::string& file, double value) {
  std::ostringstream s;
  s << "10 " << value << " 0\n40000 " << value << " 0\n";
  write_file(file, s.str());
}

TEST_F(CircuitCommand, ResponsesOfMeasuredDrivers) {
  write_flat(file("w.zma"), 8);
  write_flat(file("w.frd"), 90);
  write_flat(file("t.frd"), 87);
  write_file(file("x.cir"),
             first_order("zma=w.zma frd=w.frd", "r=8 frd=t.frd vref=2.83"));
  Json j = json_of("circuit " + file("x.cir"));
  EXPECT_EQ(j["title"], "first order");
  EXPECT_EQ(j["drivers"][0], Json({{"name", "woofer"},
                                   {"load", "zma"},
                                   {"file", "w.zma"},
                                   {"frd", "w.frd"},
                                   {"phase", "measured"},
                                   {"vref", 2.83},
                                   {"z_mm", 0.0}}));
  EXPECT_EQ(j["drivers"][1], Json({{"name", "tweeter"},
                                   {"load", "r"},
                                   {"r_ohm", 8.0},
                                   {"frd", "t.frd"},
                                   {"phase", "measured"},
                                   {"vref", 2.83},
                                   {"z_mm", 0.0}}));
  EXPECT_NEAR(j["impedance_min_ohm"].get<double>(), 8, 1e-9);
  // 1/sqrt(1 + x^2) 10^(90/20) = x/sqrt(1 + x^2) 10^(87/20): x = 10^(3/20).
  ASSERT_EQ(j["crossings"].size(), 1u);
  EXPECT_EQ(j["crossings"][0]["low"], "woofer");
  EXPECT_EQ(j["crossings"][0]["high"], "tweeter");
  EXPECT_NEAR(j["crossings"][0]["hz"].get<double>(),
              2000 * std::pow(10.0, 3.0 / 20), 1e-6);
  EXPECT_EQ(j["parts"][0]["kind"], "L");
  EXPECT_EQ(j["parts"][0]["nodes"], Json({"in", "w"}));
  EXPECT_NEAR(j["parts"][0]["value"].get<double>(), 0.63661977236758134, 1e-15);
  EXPECT_NEAR(j["parts"][1]["value"].get<double>(), 9.9471839432434584, 1e-13);
  // The coil's current is largest at the lowest frequency, 2.83 V / 8 ohm
  // there less its reactance; the capacitor's voltage at the lowest too.
  const double x = 20.0 / 2000;
  EXPECT_EQ(j["parts"][0]["at_hz"], 20);
  EXPECT_NEAR(j["parts"][0]["max_current_a"].get<double>(),
              2.83 / 8 / std::sqrt(1 + x * x), 1e-12);
  EXPECT_NEAR(j["parts"][1]["max_voltage_v"].get<double>(),
              2.83 / std::sqrt(1 + x * x), 1e-12);

  // Each level is its section's, plus its FRD; the sum with phase.
  CsvTable t = response_of("circuit " + file("x.cir"));
  ASSERT_EQ(t.header,
            "frequency_hz,impedance_ohm,impedance_phase_deg,woofer_db,"
            "woofer_phase_deg,tweeter_db,tweeter_phase_deg,sum_db,"
            "sum_phase_deg");
  ASSERT_GT(t.rows.size(), 200u);
  EXPECT_EQ(t.rows.front()[0], 20);
  EXPECT_EQ(t.rows.back()[0], 20000);
  for (const auto& row : t.rows) {
    const Complex s(0, row[0] / 2000);
    const Complex w = 1.0 / (1.0 + s) * std::pow(10.0, 90.0 / 20);
    const Complex tw = s / (1.0 + s) * std::pow(10.0, 87.0 / 20);
    EXPECT_NEAR(row[1], 8, 1e-9);
    EXPECT_NEAR(row[3], 20 * std::log10(std::abs(w)), 1e-9);
    EXPECT_NEAR(row[4], std::arg(w) * 180 / kPi, 1e-9);
    EXPECT_NEAR(row[5], 20 * std::log10(std::abs(tw)), 1e-9);
    EXPECT_NEAR(row[7], 20 * std::log10(std::abs(w + tw)), 1e-9);
    EXPECT_NEAR(row[8], std::arg(w + tw) * 180 / kPi, 1e-9);
  }

  // --voltage over the source's 2.83 V, and the source's phase.
  write_file(file("y.cir"), first_order("zma=w.zma frd=w.frd", "r=8 frd=t.frd",
                                        "V1 in 0 DC 0 AC 1 90"));
  CsvTable v = response_of("circuit " + file("y.cir") + " --voltage 5.66");
  ASSERT_EQ(v.rows.size(), t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_NEAR(v.rows[i][3] - t.rows[i][3], 20 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(std::remainder(v.rows[i][4] - t.rows[i][4] - 90, 360), 0, 1e-9);
    EXPECT_NEAR(v.rows[i][1], 8, 1e-9);
  }
}

// A two-way of minimum-phase drivers: its sum from their levels alone, or
// with phase=minimum from measurements that the time of flight delays or
// whose third column is a group delay, is its sum with their true phases.
TEST_F(CircuitCommand, DriversWithTheMinimumPhaseOfTheirLevels) {
  auto write = [&](const char* name, Complex (*h)(double), FrdForm form,
                   double delay_s = 0) {
    write_file(file(name), minimum_phase_frd(h, form, delay_s));
  };
  write("w.frd", minimum_phase_woofer, FrdForm::kPhase);
  write("t.frd", minimum_phase_tweeter, FrdForm::kPhase);
  write("wm.frd", minimum_phase_woofer, FrdForm::kMagnitude);
  write("tm.frd", minimum_phase_tweeter, FrdForm::kMagnitude);
  write("wd.frd", minimum_phase_woofer, FrdForm::kPhase, 3e-3);
  write("tg.frd", minimum_phase_tweeter, FrdForm::kGroupDelay, 3e-3);
  write_file(file("true.cir"), first_order("r=8 frd=w.frd", "r=8 frd=t.frd"));
  write_file(file("level.cir"),
             first_order("r=8 frd=wm.frd", "r=8 frd=tm.frd"));
  write_file(file("asked.cir"), first_order("r=8 frd=wd.frd phase=minimum",
                                            "r=8 frd=tg.frd phase=MINIMUM"));

  // The true sum: the first-order sections' voltages times the responses
  // (the files' rows interpolated onto the grid's); summed with no phases
  // it is more than 1 dB off.
  CsvTable truth = response_of("circuit " + file("true.cir"));
  ASSERT_GT(truth.rows.size(), 200u);
  double zero_phase_off = 0;
  for (const auto& row : truth.rows) {
    const Complex s(0, row[0] / 2000);
    const Complex w = minimum_phase_woofer(row[0]) / (1.0 + s),
                  t = minimum_phase_tweeter(row[0]) * s / (1.0 + s);
    EXPECT_NEAR(row[7], 20 * std::log10(std::abs(w + t)), 0.01) << row[0];
    const double no_phase =
        20 * std::log10(std::abs(
                 std::abs(minimum_phase_woofer(row[0])) / (1.0 + s) +
                 std::abs(minimum_phase_tweeter(row[0])) * s / (1.0 + s)));
    zero_phase_off = std::max(zero_phase_off, std::abs(no_phase - row[7]));
  }
  EXPECT_GT(zero_phase_off, 1);
  for (const char* cir : {"level.cir", "asked.cir"}) {
    SCOPED_TRACE(cir);
    CsvTable t = response_of("circuit " + file(cir));
    ASSERT_EQ(t.rows.size(), truth.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i)
      EXPECT_NEAR(t.rows[i][7], truth.rows[i][7], 0.1) << t.rows[i][0];
  }

  Json j = json_of("circuit " + file("level.cir"));
  EXPECT_EQ(j["drivers"][0]["phase"], "minimum");
  EXPECT_EQ(j["drivers"][1]["phase"], "minimum");
  const CommandOutput table = run_line("circuit " + file("asked.cir"));
  EXPECT_NE(table.out.find("driver woofer: 8.00 ohm, frd wd.frd at 2.83 V, its "
                           "phase the minimum phase of its level (its ends "
                           "continued at +"),
            std::string::npos)
      << table.out;

  write_file(file("gd.cir"), first_order("r=8 frd=w.frd", "r=8 frd=tg.frd"));
  expect_usage_error("circuit " + file("gd.cir"),
                     "rodelak: " + file("gd.cir") + ":6: Xtweeter: '" +
                         file("tg.frd") +
                         "' line 1: the header names a group delay ('Group "
                         "Delay (sec)'), not a phase; export the phase in "
                         "degrees instead, or give phase=minimum for the "
                         "minimum phase of its level\n");
  write_file(file("few.frd"), "100 80\n200 80\n400 80\n");
  write_file(file("few.cir"), first_order("r=8 frd=few.frd", "r=8 frd=t.frd"));
  expect_usage_error("circuit " + file("few.cir"),
                     "rodelak: " + file("few.cir") + ":5: Xwoofer: '" +
                         file("few.frd") +
                         "' has fewer than eight rows, too little for the "
                         "minimum phase of its level\n");
  // Frequencies no measurement has: refused before any phase is computed.
  write_file(file("vast.frd"),
             "1e-300 80\n1e-250 80\n1e-200 80\n1e-150 80\n1e-100 80\n"
             "1e-50 80\n1 80\n1e10 80\n");
  write_file(file("vast.cir"),
             first_order("r=8 frd=vast.frd", "r=8 frd=t.frd"));
  expect_usage_error("circuit " + file("vast.cir"),
                     "rodelak: " + file("vast.cir") + ":5: Xwoofer: '" +
                         file("vast.frd") +
                         "' reaches beyond 1e-6 Hz to 1e12 Hz, the range a "
                         "minimum phase is computed over\n");
}

TEST_F(CircuitCommand, TableSheetAndFiles) {
  // The tweeter on its own beside a woofer 20 dB down that plays
  // everything: the tweeter is the louder throughout.
  write_file(file("x.cir"),
             "never crossing\n"
             "V1 in 0 AC 2.83\n"
             "C1 in t 198.94367886486917uF\n"
             "Xtweeter t 0 driver r=8\n"
             "R1 in w 72\n"
             "Xwoofer w 0 driver r=8\n");
  CommandOutput o = run_line("circuit " + file("x.cir"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "never crossing");
  for (const char* line :
       // The woofer's level and R1's power are the same at every frequency:
       // where each peaks (the woofer's starts the range) is a tie, any of
       // them.
       {"\nwoofer and tweeter do not cross between ",
        "\ndriver tweeter: 8.00 ohm\n",
        "\nR1  72.0 ohm, largest power 0.0901 W at "})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << o.out;
  Json j = json_of("circuit " + file("x.cir"));
  EXPECT_EQ(j["crossings"][0],
            Json({{"low", "woofer"}, {"high", "tweeter"}, {"hz", nullptr}}));
  // R1 takes (2.83 / 80)^2 72 W at every frequency: the first row's.
  EXPECT_NEAR(j["parts"][1]["max_power_w"].get<double>(),
              std::pow(2.83 / 80, 2) * 72, 1e-15);

  const std::string line = "circuit " + file("x.cir") + " --svg " +
                           file("x.svg") + " --frd " + file("sum.frd") +
                           " --zma " + file("load.zma");
  CsvTable t = response_of(line);
  const std::string svg = read_file(file("x.svg"));
  EXPECT_EQ(panel_quantities(svg),
            (std::vector<std::string>{"Level", "Impedance"}));
  for (const char* name : {"tweeter", "woofer", "sum", "amplifier load"})
    EXPECT_NE(svg.find(std::string("data-name=\"") + name + "\""),
              std::string::npos)
        << name;
  expect_file_holds_table(file("sum.frd"), MeasurementKind::kFrd, t, "sum_db",
                          "sum_phase_deg");
  expect_file_holds_table(file("load.zma"), MeasurementKind::kZma, t,
                          "impedance_ohm", "impedance_phase_deg");
}

TEST_F(CircuitCommand, BadInputs) {
  write_flat(file("w.zma"), 8);
  write_file(file("short.zma"), "100 8 0\n5000 8 0\n");
  write_file(file("high.zma"), "8000 8 0\n9000 8 0\n");
  write_file(file("nophase.zma"), "100 8\n1000 8\n");
  write_file(file("part.json"), "{\"fs\": 28, \"re\": 5.8}");
  write_file(file("loud.frd"), "100 7000 0\n1000 7000 0\n");
  write_file(file("comma.zma"), "* h\n100,5 8,5 -12,3\n1000 8 0\n");
  const std::string x = file("x.cir");
  const struct {
    std::string text;  // of x.cir; empty: the file is not written
    std::string args;  // after "circuit "
    std::string err;   // after "rodelak: "
  } cases[] = {
      {"", file("absent.cir"),
       file("absent.cir") + ": No such file or directory"},
      {"", folder_, folder_ + ": Is a directory"},
      {"", "/dev/zero", "/dev/zero: larger than 1 MiB"},
      {"t\nV1 in 0 AC 1\nR1 in w abc\nXw w 0 driver r=8\n", x,
       x + ":3: R1: 'abc' is not a number"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver datasheet=absent.json\n", x,
       x + ":3: Xw: '" + file("absent.json") + "': No such file"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver datasheet=part.json\n", x,
       x + ":3: Xw: '" + file("part.json") + "': "},
      {"t\nV1 in 0 AC 1\nXw in 0 driver zma=nophase.zma\n", x,
       x + ":3: Xw: '" + file("nophase.zma") + "' line 1 has no phase column"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver r=8 frd=loud.frd\n", x,
       x + ":3: Xw: '" + file("loud.frd") +
           "' line 1: level 7000 dB is out of range"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver zma=comma.zma\n", x,
       x + ":3: Xw: '" + file("comma.zma") +
           "' line 2: '100,5' has a decimal comma"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver r=8 frd=w.zma\nXt in 0 driver r=8 "
       "frd=absent.frd\n",
       x, x + ":4: Xt: '" + file("absent.frd") + "': No such file"},
      // Ranges: the .ac line's, an option's, none in common.
      {"t\nV1 in 0 AC 1\nXw in 0 driver zma=short.zma\n.ac dec 10 100 10k\n", x,
       x + ":4: .ac: 100 to 10000 Hz is outside the range of '" +
           file("short.zma") + "' (from 100 to 5000 Hz)"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver zma=short.zma\n", x + " --fmax 8000",
       "circuit: --fmax: '8000' is outside the range of '" + file("short.zma") +
           "' (8000 Hz, from 100 to 5000 Hz)"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver zma=short.zma\nXt in 0 driver "
       "zma=high.zma\n",
       x, "circuit: the files have no range in common"},
      // Options.
      {"t\nV1 in 0 AC 1\nXw in 0 driver r=8\n", x + " --voltage 0",
       "circuit: --voltage: '0' must be greater than zero"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver r=8\n", x + " --response --json",
       "circuit: --response and --json cannot be used together"},
      {"t\nV1 in 0 AC 1\nXw in 0 driver r=8\n", x + " --fmin 500 --fmax 100",
       "circuit: --fmin: '500' must be below --fmax"},
      // Two parallel L C tanks in series across the source, tuned exactly
      // to 1000 Hz in double arithmetic: the node between them has no
      // admittance there.
      {"t\nV1 a 0 AC 1\nXw a 0 driver r=8\nL1 a m 1e-3\n"
       "C1 a m 2.5330295910584447e-05\nL2 m 0 1e-3\n"
       "C2 m 0 2.5330295910584447e-05\n.ac lin 3 500 1500\n",
       x, x + ": the circuit cannot be solved at 1000 Hz"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) write_file(x, c.text);
    expect_usage_error("circuit " + c.args, "rodelak: " + c.err);
  }
}

}  // namespace

namespace {

// A tweeter FRD from 200 Hz: the responses start there, but every
// impedance is known from 20 Hz, so the load and the stresses are found
// from there.
TEST_F(CircuitCommand, StressesOverTheImpedancesRangeResponsesOverTheFrds) {
  write_file(file("t.frd"), "200 87 0\n40000 87 0\n");
  write_flat(file("w.frd"), 90);
  write_file(file("x.cir"),
             "reach\n"
             "V1 in 0 AC 2.83\n"
             "L1 in w 1mH\n"
             "Xwoofer w 0 driver r=8 frd=w.frd\n"
             "C1 in t 10uF\n"
             "Xtweeter t 0 driver r=8 frd=t.frd\n");
  Json j = json_of("circuit " + file("x.cir"));
  EXPECT_EQ(j["load_range_hz"], Json({20.0, 20000.0}));
  EXPECT_EQ(j["response_range_hz"], Json({200.0, 20000.0}));
  // The coil's current 2.83 / |8 + j w L| is largest at 20 Hz.
  EXPECT_NEAR(j["parts"][0]["at_hz"].get<double>(), 20, 1e-9);
  EXPECT_NEAR(j["parts"][0]["max_current_a"].get<double>(),
              2.83 / std::abs(Complex(8, 2 * kPi * 20 * 1e-3)), 1e-12);
  // The load does not depend on the responses: as without the FRDs.
  write_file(file("bare.cir"),
             "bare\nV1 in 0 AC 2.83\nL1 in w 1mH\nXwoofer w 0 driver r=8\n"
             "C1 in t 10uF\nXtweeter t 0 driver r=8\n");
  Json bare = json_of("circuit " + file("bare.cir"));
  EXPECT_EQ(j["impedance_min_ohm"], bare["impedance_min_ohm"]);
  EXPECT_EQ(j["impedance_min_hz"], bare["impedance_min_hz"]);
  EXPECT_EQ(j["parts"], bare["parts"]);
  const std::string out = run_line("circuit " + file("x.cir")).out;
  EXPECT_NE(out.find("\nthe load and the parts' stresses from 20.0 to 20000 "
                     "Hz, where every impedance is known; the responses from "
                     "200 to 20000 Hz\n"),
            std::string::npos)
      << out;
  // The responses' table starts at the FRD.
  CsvTable t = response_of("circuit " + file("x.cir"));
  EXPECT_EQ(t.rows.front()[0], 200);
  // When the ranges agree, no line says so.
  write_file(file("same.cir"),
             "same\nV1 in 0 AC 2.83\nXwoofer in 0 driver r=8\n");
  EXPECT_EQ(run_line("circuit " + file("same.cir")).out.find("stresses from"),
            std::string::npos);
}

// Two drivers of the same shape peak at the same frequency: their order
// and crossing are undefined, said in one line and as null.
TEST_F(CircuitCommand, DriversOfTheSameShape) {
  write_file(file("x.cir"),
             "twins\n"
             "V1 in 0 AC 2.83\n"
             "L1 in a 1mH\n"
             "Xa a 0 driver r=8\n"
             "L2 in b 1mH\n"
             "Xb b 0 driver r=8\n");
  const std::string out = run_line("circuit " + file("x.cir")).out;
  EXPECT_NE(out.find("\na and b are loudest at the same frequency (20.0 Hz): "
                     "their order and crossing are undefined\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("do not cross"), std::string::npos) << out;
  Json j = json_of("circuit " + file("x.cir"));
  EXPECT_EQ(j["crossings"][0],
            Json({{"low", "a"}, {"high", "b"}, {"hz", nullptr}}));
}

}  // namespace
