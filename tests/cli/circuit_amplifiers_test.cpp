// The circuit command with amplifiers: each source behind its chain of
// filters, against the same filters, drivers and parts evaluated outside
// the program (tests/cli/circuit_amplifiers_reference.py: the cookbook's
// biquads by scipy.signal.freqz, the FRDs from the formulas below, the
// passive parts by complex arithmetic), and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "measurement_files.h"
#include "session.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The grid of `.ac oct 3 100 12800`, as the sweep makes it.
double grid_hz(int k) { return 100 * std::exp2(k / 3.0); }

// s^2 / (s^2 + s/q + 1), s = j f / f0: a driver's low end.
Complex analog_hp2(double f, double f0, double q) {
  const Complex s(0, f / f0);
  return s * s / (s * s + s / q + 1.0);
}

// An FRD of `scale` times analog_hp2 on the grid, exactly at its points.
std::string frd(double f0, double q, double scale) {
  std::ostringstream s;
  s.precision(17);
  for (int k = 0; k < 22; ++k) {
    const Complex h = scale * analog_hp2(grid_hz(k), f0, q);
    s << grid_hz(k) << " " << 20 * std::log10(std::abs(h)) << " "
      << std::arg(h) * 180 / kPi << "\n";
  }
  return s.str();
}

// A ZMA of 6 ohm and 0.5 mH in series, at the grid's points and beyond.
std::string zma() {
  std::ostringstream s;
  s.precision(17);
  for (int k = -3; k < 25; ++k) {
    const double f = grid_hz(k);
    const Complex z(6, 2 * kPi * f * 0.5e-3);
    s << f << " " << std::abs(z) << " " << std::arg(z) * 180 / kPi << "\n";
  }
  return s.str();
}

// The folder of the two-way: its drivers' files and its circuit, with
// `tweeter` the tweeter's network from its amplifier's node t.
std::string two_way(const std::string& tweeter) {
  const std::string dir = new_folder();
  write_file(dir + "/woofer.frd", frd(50, 0.707, 1));
  write_file(dir + "/tweeter.frd", frd(1200, 0.6, std::pow(10, 3 / 20.0)));
  write_file(dir + "/woofer.zma", zma());
  write_file(dir + "/two.cir",
             "active two-way\n"
             "Vwoofer w 0 AC 2.83\n"
             "Vtweeter t 0 AC 2.83\n"
             "Xwoofer w 0 driver zma=woofer.zma frd=woofer.frd\n" +
                 tweeter +
                 ".filter Vwoofer lp lowpass 2k linkwitz-riley 4\n"
                 ".filter Vwoofer eq peak 60 6 2\n"
                 ".filter Vwoofer g gain -2\n"
                 ".filter Vtweeter hp highpass 2k linkwitz-riley 4\n"
                 ".filter Vtweeter d delay 0.1\n"
                 ".filter Vtweeter i invert\n"
                 ".samplerate 48k\n"
                 ".ac oct 3 100 12800\n");
  return dir + "/two.cir";
}

struct Expected {
  int row;
  double db, deg;
};

void expect_column(const CsvTable& t, const std::string& name,
                   const std::vector<Expected>& rows) {
  const int db = csv_column(t, name + "_db"),
            deg = csv_column(t, name + "_phase_deg");
  ASSERT_GT(db, 0) << t.header;
  ASSERT_EQ(t.rows.size(), 22u);
  for (const Expected& e : rows) {
    SCOPED_TRACE(name + " row " + std::to_string(e.row));
    EXPECT_NEAR(t.rows[e.row][db], e.db, 1e-7);
    EXPECT_NEAR(t.rows[e.row][deg], e.deg, 1e-6);
  }
}

TEST(CircuitAmplifiers, ActiveTwoWayOfMeasuredDrivers) {
  const std::string cir = two_way("Xtweeter t 0 driver r=6 frd=tweeter.frd\n");
  const CsvTable t = response_of("circuit " + cir);
  // Each amplifier's load before the drivers' columns, in file order.
  EXPECT_EQ(t.header,
            "frequency_hz,woofer_impedance_ohm,woofer_impedance_phase_deg,"
            "tweeter_impedance_ohm,tweeter_impedance_phase_deg,woofer_db,"
            "woofer_phase_deg,tweeter_db,tweeter_phase_deg,sum_db,"
            "sum_phase_deg");
  expect_column(t, "sum",
                {{0, -1.1388761514679575, 20.10388262987733},
                 {5, -1.946124695853182, -16.838628093426657},
                 {10, -2.7526872512414613, -87.01955204130243},
                 {13, -11.242344919776508, -49.23651266461171},
                 {16, 2.3612879544171506, 140.02969112265555},
                 {21, 2.968716210768908, 88.25169891125702}});
  // The drivers on their amplifiers alone: their own impedances.
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_NEAR(t.rows[i][1],
                std::abs(Complex(6, 2 * kPi * t.rows[i][0] * 0.5e-3)), 1e-12);
    EXPECT_NEAR(t.rows[i][3], 6, 1e-12);
  }

  const nlohmann::json j = json_of("circuit " + cir);
  ASSERT_EQ(j["amplifiers"].size(), 2u);
  const nlohmann::json& w = j["amplifiers"][0];
  EXPECT_EQ(w["name"], "woofer");
  EXPECT_EQ(w["source"], "Vwoofer");
  EXPECT_EQ(j["sample_rate_hz"], 48000);
  // The peak's 6 dB at 60 Hz less the gain's 2: scipy's largest on a fine
  // grid, 3.9999931 dB at 60.001 Hz.
  EXPECT_NEAR(w["headroom_db"].get<double>(), 3.9999931, 1e-5);
  EXPECT_NEAR(w["headroom_hz"].get<double>(), 60, 0.05);
  EXPECT_EQ(j["amplifiers"][1]["headroom_db"], 0);
  // The lowest load of the woofer's 6 ohm + 0.5 mH: at the grid's lowest
  // frequency.
  EXPECT_NEAR(w["load_min_ohm"].get<double>(),
              std::abs(Complex(6, 2 * kPi * 100 * 0.5e-3)), 1e-6);
  // The cookbook's low-pass at 2 kHz, Q 1/sqrt(2), FS 48 kHz.
  const nlohmann::json& lp = w["filters"][0];
  EXPECT_EQ(lp["type"], "lowpass");
  EXPECT_EQ(lp["alignment"], "linkwitz-riley");
  ASSERT_EQ(lp["biquads"].size(), 2u);
  const double cookbook[] = {0.01440144034651116, 0.02880288069302232,
                             0.01440144034651116, -1.632993161855452,
                             0.6905989232414969};
  const char* keys[] = {"b0", "b1", "b2", "a1", "a2"};
  for (int k = 0; k < 5; ++k)
    EXPECT_NEAR(lp["biquads"][1][keys[k]].get<double>(), cookbook[k],
                1e-13 * std::abs(cookbook[k]))
        << keys[k];
  // 0.1 ms is 4.8 samples at 48 kHz: 5, reported.
  const nlohmann::json& d = j["amplifiers"][1]["filters"][1];
  EXPECT_EQ(d["samples"], 5);
  EXPECT_NEAR(d["realised_ms"].get<double>(), 5 / 48.0, 1e-15);
  const CommandOutput table = run_line("circuit " + cir);
  EXPECT_NE(table.out.find("amplifier tweeter, delay d: 0.100 ms as 5 "
                           "samples at 48000 Hz, 0.104 ms\n"),
            std::string::npos)
      << table.out;
}

TEST(CircuitAmplifiers, PassiveLadderBehindAnActiveOne) {
  // C1 in series and L1 across the tweeter after its amplifier's chain.
  const std::string cir = two_way(
      "C1 t n 10u\nL1 n 0 0.25m\nXtweeter n 0 driver r=6 "
      "frd=tweeter.frd\n");
  const CsvTable t = response_of("circuit " + cir);
  expect_column(t, "tweeter",
                {{5, -124.48263446936834, 112.13780063002923},
                 {10, -47.0478298660107, -39.237410670227554},
                 {13, -10.32617301868687, 118.66827387405492},
                 {16, 4.607674093040797, -158.21604500149695},
                 {21, 3.315939388502465, 100.71388057085939}});
  // Its amplifier's load is the ladder's, whatever the chain in front.
  const int z = csv_column(t, "tweeter_impedance_ohm");
  const double ladder[] = {158.9979711, 126.12366937, 100.01241356, 79.26417291,
                           62.76658564, 49.63540758,  39.16728686,  30.80242463,
                           24.09529956, 18.69223727,  14.31530415,  10.75301869,
                           7.86025437,  5.57380899,   3.95385155,   3.19421875,
                           3.30209458,  3.84099338,   4.42676966,   4.91268321,
                           5.27283861,  5.52393105};
  for (int k = 0; k < 22; ++k)
    EXPECT_NEAR(t.rows[k][z], ladder[k], 1e-7 * ladder[k]) << "row " << k;
}

TEST(CircuitAmplifiers, LoadsOfJoinedAmplifiers) {
  // Va (2 V behind a low-pass) through Ra and Vb (1 V behind +6 dB) through
  // Rb into one driver: each one's load its own voltage over its own
  // current.
  const std::string dir = new_folder();
  write_file(dir + "/j.cir",
             "joined\nVa a 0 AC 2\nVb b 0 AC 1\nRa a d 4\nRb b d 2\n"
             "Xd d 0 driver r=8\n"
             ".filter Va lp lowpass2 1k 0.7\n.filter Vb g gain 6\n"
             ".samplerate 48k\n.ac oct 3 100 12800\n");
  const CsvTable t = response_of("circuit " + dir + "/j.cir");
  const int a = csv_column(t, "a_impedance_ohm"),
            b = csv_column(t, "b_impedance_ohm");
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 3);
  const struct {
    int row;
    double a_ohm, a_deg, b_ohm, b_deg;
  } rows[] = {{0, 23.455571885706142, 28.481562251225593, 13.261576485982918,
               -15.709872102170163},
              {10, 3.655843403000491, 48.611847633299966, 4.215259760204074,
               -24.78021288127594},
              {21, 0.02433010133869402, 4.814874108744181, 4.655869878363168,
               -0.011214782174420382}};
  for (const auto& e : rows) {
    SCOPED_TRACE(e.row);
    EXPECT_NEAR(t.rows[e.row][a], e.a_ohm, 1e-9 * e.a_ohm);
    EXPECT_NEAR(t.rows[e.row][a + 1], e.a_deg, 1e-7);
    EXPECT_NEAR(t.rows[e.row][b], e.b_ohm, 1e-9 * e.b_ohm);
    EXPECT_NEAR(t.rows[e.row][b + 1], e.b_deg, 1e-7);
  }
  // The lowest of each refined between the rows: not above its rows'.
  const nlohmann::json j = json_of("circuit " + dir + "/j.cir");
  EXPECT_LE(j["amplifiers"][0]["load_min_ohm"].get<double>(),
            0.02433010133869402);
  EXPECT_LE(j["amplifiers"][1]["load_min_ohm"].get<double>(),
            4.215259760204074);
}

TEST(CircuitAmplifiers, AnalogChainsWithoutASampleRate) {
  // The prototype itself, 1 / (p^2 + p/Q + 1), p = j f / 1 kHz: at 2 kHz
  // |H| = 1 / |(1 - 4) + 2j / 2|.
  const std::string dir = new_folder();
  write_file(dir + "/a.cir",
             "t\nV1 1 0 AC 1\nXd 1 0 driver r=8\n"
             ".filter V1 lp lowpass2 1k 2\n.ac lin 2 1k 2k\n");
  const CsvTable t = response_of("circuit " + dir + "/a.cir");
  const int d = csv_column(t, "d_db");
  ASSERT_GT(d, 0) << t.header;
  EXPECT_NEAR(t.rows[1][d],
              20 * std::log10(1 / std::abs(Complex(-3, 1)) / 2.83), 1e-12);
  const nlohmann::json j = json_of("circuit " + dir + "/a.cir");
  EXPECT_TRUE(j["sample_rate_hz"].is_null());
  const nlohmann::json& s = j["amplifiers"][0]["filters"][0]["sections"][0];
  EXPECT_EQ(s["f_hz"], 1000);
  EXPECT_EQ(s["b"], nlohmann::json::parse("[1, 0, 0]"));
  EXPECT_EQ(s["a"], nlohmann::json::parse("[1, 0.5, 1]"));
  // Q 2 peaks by 20 log10(Q / sqrt(1 - 1/(4 Q^2))) = 6.30 dB at
  // f = F sqrt(1 - 1/(2 Q^2)) = 935 Hz.
  const nlohmann::json& a = j["amplifiers"][0];
  EXPECT_NEAR(a["headroom_db"].get<double>(),
              20 * std::log10(2 / std::sqrt(1 - 1 / 16.0)), 1e-9);
  EXPECT_NEAR(a["headroom_hz"].get<double>(), 1000 * std::sqrt(1 - 1 / 8.0),
              1e-3);
}

TEST(CircuitAmplifiers, RefusalsAndWarnings) {
  const std::string dir = new_folder();
  const std::string two =
      "t\nVw w 0 AC 1\nVt t 0 AC 1\nXw w 0 driver r=8\n"
      "Xt t 0 driver r=8\n";
  write_file(dir + "/two.cir", two);
  write_file(dir + "/slow.cir", two + ".samplerate 32k\n");
  expect_usage_error(
      "circuit " + dir + "/slow.cir",
      "rodelak: " + dir +
          "/slow.cir: the frequencies reach 20000 Hz, above "
          "half the sample rate (16000 Hz of .samplerate 32000)");
  expect_usage_error(
      "circuit " + dir + "/two.cir --voltage 2",
      "rodelak: circuit: --voltage: the circuit has 2 amplifiers");
  expect_usage_error("circuit " + dir + "/two.cir --zma " + dir + "/z.zma",
                     "rodelak: circuit: --zma: the circuit has 2 amplifiers");
  // Within FS/2 it runs.
  EXPECT_EQ(run_line("circuit " + dir + "/slow.cir --fmax 16k").status, 0);

  // A boost beyond 24 dB is a warning, not an error.
  write_file(dir + "/boost.cir",
             "t\nV1 1 0 AC 1\nX1 1 0 driver r=8\n.filter V1 eq peak 1k 30 "
             "1\n");
  const CommandOutput o = run_line("circuit " + dir + "/boost.cir");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err.rfind("rodelak: warning: amplifier 1: its filters boost by "
                        "30.0 dB at 1000 Hz, more than 24 dB",
                        0),
            0u)
      << o.err;
  // One amplifier with filters: its load under its own name, --zma, and
  // --voltage its voltage.
  EXPECT_EQ(json_of("circuit " + dir +
                    "/boost.cir --voltage 2")["amplifiers"][0]["voltage_v"],
            2);
  const CsvTable t = response_of("circuit " + dir + "/boost.cir");
  EXPECT_EQ(t.header.substr(0, 50),
            "frequency_hz,1_impedance_ohm,1_impedance_phase_deg");
  EXPECT_EQ(
      run_line("circuit " + dir + "/boost.cir --zma " + dir + "/b.zma").status,
      0);
}

}  // namespace
