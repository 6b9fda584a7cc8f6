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
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// A driver by its datasheet values, and its free-air impedance as a
// circuit (Leach, "Introduction to electroacoustics", the motional
// impedance as a parallel R L C): Re and Le in series with
//   Res = Re Qms / Qes, Cmes = Qes / (2 pi fs Re), Lces = 1 / (ws^2 Cmes).
struct Datasheet {
  double fs, qes, qms, vas, re, le_mh, sd;

  std::string json() const {
    std::ostringstream s;
    s.precision(17);
    s << "{\"fs\": " << fs << ", \"qes\": " << qes << ", \"qms\": " << qms
      << ", \"vas\": " << vas << ", \"re\": " << re << ", \"l3\": " << le_mh
      << ", \"sd\": " << sd << "}";
    return s.str();
  }
  // The equivalent circuit from `plus` to `minus`, its nodes named after
  // `name`.
  std::string spice(const std::string& name, const std::string& plus,
                    const std::string& minus) const {
    const double ws = 2 * kPi * fs, cmes = qes / (ws * re);
    std::ostringstream s;
    s.precision(17);
    s << "Re" << name << " " << plus << " " << name << "_a " << re << "\n"
      << "Le" << name << " " << name << "_a " << name << "_b " << le_mh * 1e-3
      << "\n"
      << "Res" << name << " " << name << "_b " << minus << " " << re * qms / qes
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
  const std::vector<Wired> drivers = {{"woofer", "w", "0", &kWoofer, 0},
                                      {"tweeter", "0", "t", &kTweeter, -20}};
  const std::string ac = ".ac oct 6 25 19k";
  SpiceRows spice = ngspice(folder_, body, drivers, ac);
  expect_as_ngspice(
      response_of("circuit " + circuit("two.cir", body, drivers, ac)), spice,
      drivers);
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
