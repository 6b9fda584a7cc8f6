// The circuit command with its drivers on a panel: the outputs in a
// direction, the CTA-2034 curves, measured sets, and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "commands.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The column `name` of `t`.
std::vector<double> column(const CsvTable& t, const std::string& name) {
  std::vector<std::string> names;
  std::istringstream in(t.header);
  for (std::string n; std::getline(in, n, ',');) names.push_back(n);
  std::vector<double> out;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name)
      for (const std::vector<double>& row : t.rows) out.push_back(row[k]);
  EXPECT_FALSE(out.empty()) << name << " in " << t.header;
  return out;
}

CommandOutput run_args(std::vector<std::string> args) {
  return run_command_line(args);
}

class CircuitDirectivity : public testing::Test {
 protected:
  void SetUp() override { folder_ = new_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }
  // A circuit file `name` of one driver wired to the source, its output
  // 1 (0 dB) on its own axis: `driver` its keys, `more` the lines after.
  std::string single(const std::string& name, const std::string& driver,
                     const std::string& more) {
    write_file(file(name), "one driver\nV1 in 0 AC 2.83\nXd in 0 driver r=8 " +
                               driver + "\n" + more);
    return file(name);
  }
  std::string folder_;
};

TEST_F(CircuitDirectivity, APistonInAnInfiniteBaffleOffAxis) {
  // The driver at the axis point: its path is the axis point's, and its
  // level at angle t is 20 log10 |2 J1(ka sin t) / (ka sin t)| (a = 0.05 m,
  // c = 343.2 m/s), by SciPy:
  //   x = 2 pi f / c * a * sin(t); 20 * log10(abs(2 * j1(x) / x))
  const std::string cir = single("p.cir", "x=0 y=0 diameter=0.1",
                                 ".baffle infinite\n.ac lin 3 2000 6000\n");
  const struct {
    const char* direction;
    double db[3];  // at 2, 4 and 6 kHz
  } cases[] = {
      {"0:0", {0, 0, 0}},
      {"30:0", {-0.9262259815676015, -3.935936304803329, -10.141261413661738}},
      {"-30:0", {-0.9262259815676015, -3.935936304803329, -10.141261413661738}},
      {"0:60", {-2.889382620564493, -15.281341881287652, -18.26407231002481}},
      {"0:-60", {-2.889382620564493, -15.281341881287652, -18.26407231002481}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    const std::vector<double> sum =
        column(response_of("circuit " + cir + " --direction " + c.direction),
               "sum_db");
    ASSERT_EQ(sum.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sum[i], c.db[i], 1e-6) << i;
  }
  // Behind an infinite panel: nothing, at the level floor.
  const std::vector<double> behind =
      column(response_of("circuit " + cir + " --direction 120:0"), "sum_db");
  for (double db : behind) EXPECT_EQ(db, -200);
}

TEST_F(CircuitDirectivity, ASymmetricPanelAndTheListeningWindow) {
  // A woofer centred across a panel 0.3 m wide: +-h alike; heard at the
  // axis point, its listening window within 0.1 dB of its on-axis response
  // where the panel is small beside the wavelength (3.4 m at 100 Hz).
  const std::string cir = single("s.cir", "x=0.15 y=0.2 diameter=0.13",
                                 ".baffle 0.3 0.45\n.ac dec 10 50 20k\n");
  for (const char* h : {"40", "100", "170"}) {
    const std::vector<double> right = column(
        response_of("circuit " + cir + " --direction " + std::string(h) + ":0"),
        "sum_db");
    const std::vector<double> left =
        column(response_of("circuit " + cir + " --direction -" +
                           std::string(h) + ":0"),
               "sum_db");
    ASSERT_EQ(right.size(), left.size());
    for (std::size_t i = 0; i < right.size(); ++i)
      EXPECT_NEAR(right[i], left[i], 1e-9) << h << " " << i;
  }
  ASSERT_EQ(run_line("circuit " + cir + " --cta2034 " + file("c.csv")).status,
            0);
  const CsvTable t = csv_table(read_file(file("c.csv")));
  EXPECT_EQ(t.header,
            "frequency_hz,on_axis_db,listening_window_db,early_reflections_db,"
            "sound_power_db,estimated_in_room_db,early_reflections_di_db,"
            "sound_power_di_db,floor_db,ceiling_db,front_wall_db,side_wall_db,"
            "rear_wall_db");
  ASSERT_EQ(t.rows.size(), 27u);  // 50 Hz to 20 kHz at 10 a decade
  for (const std::vector<double>& row : t.rows) {
    ASSERT_EQ(row.size(), 13u);
    if (row[0] <= 300) {
      EXPECT_NEAR(row[2], row[1], 0.1) << row[0];
    }
    // The DIs: LW - ER and LW - SP.
    EXPECT_NEAR(row[6], row[2] - row[3], 1e-9);
    EXPECT_NEAR(row[7], row[2] - row[4], 1e-9);
  }
  // The pictures, written with the CSV.
  ASSERT_EQ(run_line("circuit " + cir + " --spinorama " + file("s.svg") +
                     " --polar " + file("p.svg") + " --normalize")
                .status,
            0);
  for (const char* name : {"s.svg", "p.svg"}) {
    const std::string svg = read_file(file(name));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << name;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << name;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << name;
  }
  // The on-axis curve is the response on the axis, which is the default.
  const std::vector<double> on =
      column(response_of("circuit " + cir), "sum_db");
  for (std::size_t i = 0; i < on.size(); ++i)
    EXPECT_NEAR(t.rows[i][1], on[i], 1e-9);
}

// Writes the response of `cir` at each 10 degrees as the files of a
// measured set "set hor A.frd" and "set ver A.frd" (horizontal from
// `h_from`); the driver sits at the axis point, so that its own angle is
// the direction's.
void write_set(const std::string& folder, const std::string& cir, int h_from) {
  for (int plane = 0; plane < 2; ++plane)
    for (int a = plane == 0 ? h_from : -170; a <= 180; a += 10) {
      const std::string dir =
          plane == 0 ? std::to_string(a) + ":0" : "0:" + std::to_string(a);
      const std::string name = folder + "/set " +
                               (plane == 0 ? "hor " : "ver ") +
                               std::to_string(a) + ".frd";
      CommandOutput o =
          run_args({"circuit", cir, "--direction", dir, "--frd", name});
      ASSERT_EQ(o.status, 0) << o.err;
    }
}

TEST_F(CircuitDirectivity, AMeasuredSetOfTheModelGivesTheModelsCurves) {
  const std::string panel = ".baffle 0.25 0.4\n.ac dec 8 100 10k\n";
  const std::string model =
      single("model.cir", "x=0.125 y=0.3 diameter=0.1", panel);
  // The horizontal plane from 0 only: mirrored, as the driver is centred.
  write_set(folder_, model, 0);
  const std::string set =
      single("set.cir", "x=0.125 y=0.3 diameter=0.1 frdset=set", panel);
  ASSERT_EQ(run_line("circuit " + model + " --cta2034 " + file("m.csv")).status,
            0);
  CommandOutput o = run_line("circuit " + set + " --cta2034 " + file("s.csv"));
  ASSERT_EQ(o.status, 0) << o.err;
  const CsvTable m = csv_table(read_file(file("m.csv")));
  const CsvTable s = csv_table(read_file(file("s.csv")));
  ASSERT_EQ(m.rows.size(), s.rows.size());
  ASSERT_EQ(m.header, s.header);
  // The files hold levels and phases to their written digits.
  for (std::size_t i = 0; i < m.rows.size(); ++i)
    for (std::size_t k = 1; k < m.rows[i].size(); ++k)
      EXPECT_NEAR(s.rows[i][k], m.rows[i][k], 1e-3) << i << " " << k;
  // Between the measured angles, interpolated: near the model at 15
  // degrees where the level changes slowly (below 1 kHz).
  const std::vector<double> mid_m =
      column(response_of("circuit " + model + " --direction 15:0"), "sum_db");
  const std::vector<double> mid_s =
      column(response_of("circuit " + set + " --direction 15:0"), "sum_db");
  for (std::size_t i = 0; i < mid_m.size() && m.rows[i][0] < 1000; ++i)
    EXPECT_NEAR(mid_s[i], mid_m[i], 0.05) << i;
}

TEST_F(CircuitDirectivity, TheGeometryChangesNothingElectrical) {
  const std::string body =
      "two-way\nV1 in 0 AC 2.83\nC1 in t 6.8u\nL1 t 0 0.33m\n"
      "Xt t 0 driver r=6 x=0.1 y=0.25 diameter=25m\n"
      "L2 in w 0.82m\nC2 w 0 22u\nXw w 0 driver r=8 x=0.1 y=0.1 "
      "diameter=0.13\n.ac dec 20 100 20k\n";
  write_file(file("plain.cir"), body);
  write_file(file("panel.cir"), body + ".baffle 0.2 0.32\n.listen 3\n");
  const Json plain = json_of("circuit " + file("plain.cir"));
  const Json panel = json_of("circuit " + file("panel.cir"));
  EXPECT_EQ(plain["parts"], panel["parts"]);
  EXPECT_EQ(plain["impedance_min_ohm"], panel["impedance_min_ohm"]);
  EXPECT_EQ(panel["axis_m"], Json({0.1, 0.25}));
  EXPECT_EQ(panel["listen_m"], 3.0);
  EXPECT_TRUE(plain["directivity"].is_null() || !plain.contains("directivity"));
  ASSERT_TRUE(panel["directivity"].is_object());
  EXPECT_EQ(panel["directivity"]["octave_hz"],
            Json({500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0}));
  ASSERT_EQ(panel["directivity"]["vertical_tilt"].size(), 1u);
}

TEST_F(CircuitDirectivity, TheVerticalLobeAtTheCrossing) {
  // A second-order two-way on resistive loads, pistons in an infinite
  // baffle, heard 2 m from the tweeter: the crossing and the lobe by
  // tests/cli/circuit_directivity_tilt.py, the circuit's transfer functions
  // and the pistons' paths and directivity computed there on their own.
  // Wired in phase the two are 180 degrees apart at the crossing and the
  // lobe tips far down; the tweeter reversed, it points between the two.
  const struct {
    const char* tweeter;
    double deg;
  } cases[] = {{"Xtweeter t 0", -34}, {"Xtweeter 0 t", -3}};
  for (const auto& c : cases) {
    write_file(file("lr2.cir"),
               std::string("LR2\nV1 in 0 AC 2.83\nL1 in w 1.273m\n"
                           "C1 w 0 4.97u\nXwoofer w 0 driver r=8 x=0.1 y=0.1 "
                           "diameter=0.13\nC2 in t 6.63u\nL2 t 0 0.955m\n") +
                   c.tweeter +
                   " driver r=6 x=0.1 y=0.25 diameter=0.025\n"
                   ".baffle infinite\n.ac dec 24 100 20k\n");
    const Json j = json_of("circuit " + file("lr2.cir"));
    ASSERT_EQ(j["directivity"]["vertical_tilt"].size(), 1u) << c.tweeter;
    const Json& tilt = j["directivity"]["vertical_tilt"][0];
    EXPECT_NEAR(tilt["hz"].get<double>(), 1993.6737760836215, 1e-6);
    EXPECT_EQ(tilt["deg"].get<double>(), c.deg) << c.tweeter;
  }
}

TEST_F(CircuitDirectivity, TheFitOnADriversOwnCurve) {
  // A small piston at the axis point on an infinite panel, below 200 Hz
  // (ka < 0.04): on its axis its output is the circuit's, so the fit on
  // "on" is the fit without a panel. Its sound power is the front half
  // of the 70 directions with its level, the rear with none: in the
  // standard's weights w(A) (0.000604486 at 0, 0.019629373 at 90
  // degrees), (w0 + 4 (w10 + ... + w80) + 4 w90) / (2 w0 + 8 (w10 + ...
  // + w80) + 4 w90) = 0.53940, -2.6809 dB: the level the fit's rule finds
  // on "sp".
  const std::string body =
      "one\nV1 in 0 AC 2.83\nL1 in d 0.5m\nXd d 0 driver r=8 x=0 y=0 "
      "diameter=0.02\n.ac dec 10 20 2k\n";
  write_file(file("plain.cir"), body);
  write_file(file("panel.cir"), body + ".baffle infinite\n");
  const std::string fit = " --fit L1 --target d=lp:bw1:1000 --fit-range 20:200";
  const Json plain = json_of("circuit " + file("plain.cir") + fit);
  const Json on = json_of("circuit " + file("panel.cir") + fit);
  const Json sp =
      json_of("circuit " + file("panel.cir") + fit + " --target-curve sp");
  EXPECT_EQ(on["fit"], plain["fit"]);
  EXPECT_NEAR(sp["fit"]["level_db"].get<double>(), -2.6809, 0.005);
  // The target's shape alike: L1 = R / (2 pi 1000 Hz) on either curve.
  EXPECT_NEAR(sp["fit"]["parts"][0]["fitted"].get<double>(),
              8 / (2 * 3.141592653589793 * 1000) * 1e3, 0.005);
}

TEST_F(CircuitDirectivity, UsageErrors) {
  write_file(file("plain.cir"),
             "t\nV1 in 0 AC 1\nXd in 0 driver r=8\n.ac dec 5 100 10k\n");
  const std::string plain = file("plain.cir");
  const std::string cir = single("c.cir", "x=0.1 y=0.1 diameter=0.1",
                                 ".baffle 0.2 0.3\n.ac dec 5 100 10k\n");
  // A set measured at -30 ... 30 horizontally and 0 vertically.
  for (int a : {-30, 0, 30})
    write_file(file("w hor " + std::to_string(a) + ".frd"),
               "100 0 0\n1000 -1 -10\n10000 -3 -90\n");
  write_file(file("v ver 0.frd"), "100 0 0\n10000 0 0\n");
  write_file(file("v hor 0.frd"), "100 0.2 0\n10000 0 0\n");
  write_file(file("g hor 0.frd"), "100 0 0\n10000 0 0\n");
  write_file(file("g hor 10.frd"), "100 0 0\n5000 0 0\n10000 0 0\n");
  write_file(file("n hor 10.frd"), "100 0 0\n10000 0 0\n");
  const std::string set = single("set.cir", "x=0.1 y=0.1 diameter=0.1 frdset=w",
                                 ".baffle 0.2 0.3\n.ac dec 5 100 10k\n");
  const struct {
    std::string args;  // after "circuit "
    std::string err;   // after "rodelak: "
  } cases[] = {
      {plain + " --cta2034 x.csv",
       "circuit: --cta2034 needs the drivers on a panel"},
      {plain + " --spinorama x.svg", "circuit: --spinorama needs the drivers"},
      {plain + " --polar x.svg", "circuit: --polar needs the drivers"},
      {plain + " --direction 30:0", "circuit: --direction needs the drivers"},
      {plain + " --target-curve sp", "circuit: --target-curve sp needs"},
      {cir + " --target-curve lf", "circuit: --target-curve: 'lf' is not on"},
      {cir + " --normalize", "circuit: --normalize is of the polar maps"},
      {cir + " --direction 181:0",
       "circuit: --direction: '181:0' is not within"},
      {cir + " --direction 0:-180.5",
       "circuit: --direction: '0:-180.5' is not"},
      {cir + " --direction 30", "circuit: --direction: '30' is not H:V"},
      {cir + " --direction a:b", "circuit: --direction: 'a:b' is not H:V"},
      {cir + " --cta2034 " + cir, "circuit: --cta2034"},
      {set + " --direction 30:10",
       "circuit: --direction: the direction 30:10 is off both planes"},
      {set + " --direction 40:0",
       "circuit: --direction: Xd's measured set (hor) holds -30 degrees to 30 "
       "degrees, not its own angle 40 degrees"},
      {set + " --cta2034 x.csv", "circuit: --cta2034: Xd's measured set"},
      {set + " --polar x.svg", "circuit: --polar: Xd's measured set"},
      {single("a.cir", "x=0.1 y=0.1 diameter=0.1 frdset=none",
              ".baffle 0.2 0.3\n"),
       "a.cir:3: Xd: frdset 'none': no files 'none hor A.frd'"},
      {single("b.cir", "x=0.1 y=0.1 diameter=0.1 frdset=v",
              ".baffle 0.2 0.3\n"),
       "b.cir:3: Xd: frdset 'v': "},
      {single("d.cir", "x=0.1 y=0.1 diameter=0.1 frdset=g",
              ".baffle 0.2 0.3\n"),
       "d.cir:3: Xd: frdset 'g': "},
      {single("e.cir", "x=0.1 y=0.1 diameter=0.1 frdset=n",
              ".baffle 0.2 0.3\n"),
       "e.cir:3: Xd: frdset 'n': no file at 0 degrees"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CommandOutput o = run_line("circuit " + c.args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.out, "");
    const std::string err = o.err.substr(0, o.err.find('\n'));
    const std::string expected = "rodelak: " + c.err;
    if (c.err.find(".cir:") != std::string::npos)
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    else
      EXPECT_EQ(err.substr(0, expected.size()), expected);
  }
  // The two 0-degree files 0.2 dB apart; the grids differ.
  CommandOutput v = run_line("circuit " + file("b.cir"));
  EXPECT_NE(v.err.find("within 0.1 dB"), std::string::npos) << v.err;
  CommandOutput g = run_line("circuit " + file("d.cir"));
  EXPECT_NE(g.err.find("are not those of"), std::string::npos) << g.err;
}

}  // namespace
