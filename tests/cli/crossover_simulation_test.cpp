// The crossover on measured and modelled drivers, against an independent
// evaluation: the ladders' ABCD matrices into the loads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "commands.h"
#include "drivers.h"
#include "ladder.h"
#include "measurement_files.h"
#include "minimum_phase_drivers.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

const char* kColumns =
    "frequency_hz,woofer_db,tweeter_db,sum_db,woofer_phase_deg,"
    "tweeter_phase_deg,sum_phase_deg,impedance_ohm,impedance_phase_deg";

std::vector<Part> parts_of(const Json& parts) {
  std::vector<Part> v;
  for (const Json& p : parts)
    v.push_back({p["part"] == "L" ? Part::kCoil : Part::kCapacitor,
                 p["position"] == "series" ? Part::kSeries : Part::kShunt,
                 p["value"].get<double>()});
  return v;
}

double phase_of(Complex z) { return std::arg(z) * 180 / kPi; }

// A measurement file of `value(f)` (magnitude and phase in degrees) at
// `points` frequencies log-spaced from 10 Hz to 40 kHz.
void write_curve(const std::string& file,
                 const std::function<std::pair<double, double>(double)>& value,
                 int points = 2000) {
  std::string text = "* made by the test\n\"Freq\",\"Value\",\"Phase\"\n";
  for (int i = 0; i < points; ++i) {
    double f = 10 * std::pow(4000.0, double(i) / (points - 1));
    auto [m, p] = value(f);
    char line[128];
    std::snprintf(line, sizeof line, "%.17g, %.17g, %.17g\r\n", f, m, p);
    text += line;
  }
  write_file(file, text);
}

class CrossoverSimulation : public testing::Test {
 protected:
  void SetUp() override { folder_ = new_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const char* name) const { return folder_ + "/" + name; }

  // A voice coil: Re + jw Le.
  std::string coil_zma(const char* name, double re, double le_mh) {
    const std::string f = file(name);
    write_curve(f, [=](double hz) {
      Complex z(re, 2 * kPi * hz * le_mh * 1e-3);
      return std::make_pair(std::abs(z), phase_of(z));
    });
    return f;
  }
  std::string resistor_zma(const char* name, double r) {
    const std::string f = file(name);
    write_curve(
        f, [=](double) { return std::make_pair(r, 0.0); }, 2);
    return f;
  }

  std::string folder_;
};

// Files that are plain resistances give the response into the nominal
// impedances, the four-column table's levels.
TEST_F(CrossoverSimulation, ResistiveLoadFilesGiveTheNominalResponse) {
  const std::string base = "crossover --freq 2500 --tweeter 6 --woofer 8";
  for (const char* order : {" --order 1", " --order 2", " --order 4"}) {
    SCOPED_TRACE(order);
    CsvTable nominal = response_of(base + order);
    CsvTable files =
        response_of(base + order + " --woofer-zma " + resistor_zma("w.zma", 8) +
                    " --tweeter-zma " + resistor_zma("t.zma", 6));
    EXPECT_EQ(nominal.header, "frequency_hz,woofer_db,tweeter_db,sum_db");
    EXPECT_EQ(files.header, kColumns);
    ASSERT_EQ(files.rows.size(), nominal.rows.size());
    for (std::size_t i = 0; i < files.rows.size(); ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(files.rows[i][k], nominal.rows[i][k], 0.001)
            << nominal.rows[i][0] << " Hz, column " << k;
  }
  // Order 1 Butterworth is a constant-resistance network: the amplifier
  // sees 8 ohm at every frequency when both drivers are 8 ohm.
  Json j = json_of(
      "crossover --freq 2500 --tweeter 8 --woofer 8 --order 1 --woofer-zma " +
      resistor_zma("w8.zma", 8) + " --tweeter-zma " +
      resistor_zma("t8.zma", 8));
  EXPECT_NEAR(j["impedance_min_ohm"].get<double>(), 8, 1e-9);
  // Levels equal at the design frequency.
  EXPECT_NEAR(j["crossover_hz"].get<double>(), 2500, 1e-6);
}

// Voice coils and measured responses with phase: every printed row against
// the ladders' ABCD matrices into the same loads.
TEST_F(CrossoverSimulation, ComplexLoadsAndResponsesAgainstAbcdMatrices) {
  const std::string w = coil_zma("w.zma", 5.8, 0.9);
  const std::string t = coil_zma("t.zma", 5.2, 0.05);
  // Responses of a first-order roll-off each, 90 dB at 1 V.
  auto roll_off = [](double fp, bool low) {
    return [=](double f) {
      Complex h = low ? 1.0 / Complex(1, f / fp) : 1.0 / Complex(1, -fp / f);
      return std::make_pair(90 + 20 * std::log10(std::abs(h)), phase_of(h));
    };
  };
  write_curve(file("w.frd"), roll_off(4000, true));
  write_curve(file("t.frd"), roll_off(1000, false));
  const std::string line =
      "crossover --freq 2000 --tweeter 6 --woofer 8 --order 4 --woofer-zma " +
      w + " --tweeter-zma " + t + " --woofer-frd " + file("w.frd") +
      " --tweeter-frd " + file("t.frd");
  Json design = json_of(line);
  const std::vector<Part> woofer = parts_of(design["woofer"]);
  const std::vector<Part> tweeter = parts_of(design["tweeter"]);
  CsvTable got = response_of(line);
  ASSERT_EQ(got.header, kColumns);
  ASSERT_GT(got.rows.size(), 200u);
  for (const auto& row : got.rows) {
    const double f = row[0];
    SCOPED_TRACE(f);
    AbcdSection ws =
        abcd_section(woofer, Complex(5.8, 2 * kPi * f * 0.9e-3), f);
    AbcdSection ts =
        abcd_section(tweeter, Complex(5.2, 2 * kPi * f * 0.05e-3), f);
    const Complex wh = 1.0 / Complex(1, f / 4000) * std::pow(10.0, 4.5);
    const Complex th = 1.0 / Complex(1, -1000 / f) * std::pow(10.0, 4.5);
    const Complex wo = ws.voltage * wh, to = ts.voltage * th;
    const Complex sum = wo + to;  // order 4: the tweeter as wired
    const Complex load =
        1.0 / (1.0 / ws.input_impedance + 1.0 / ts.input_impedance);
    const double expected[] = {f,
                               20 * std::log10(std::abs(wo)),
                               20 * std::log10(std::abs(to)),
                               20 * std::log10(std::abs(sum)),
                               phase_of(wo),
                               phase_of(to),
                               phase_of(sum),
                               std::abs(load),
                               phase_of(load)};
    // The files are read between their points: 2000 of them make that
    // good to well within these.
    const double tolerance[] = {0,    1e-4, 1e-4, 1e-3, 0.01,
                                0.01, 0.05, 1e-4, 0.01};
    for (int k = 1; k < 9; ++k) {
      double slack = tolerance[k] * (k == 7 ? expected[7] : 1);
      double miss = row[k] - expected[k];
      // Phases near 180 degrees may come out on either side of it.
      if (k == 4 || k == 5 || k == 6 || k == 8)
        miss = std::remainder(miss, 360.0);
      EXPECT_NEAR(miss, 0, slack) << "column " << k;
    }
  }
}

TEST_F(CrossoverSimulation, ZobelAndLPad) {
  // The Zobel makes Re + jw Le a resistance of Re: the woofer's level is
  // its level into Re.
  const std::string w = coil_zma("w.zma", 5.8, 0.9);
  CsvTable flat = response_of("crossover --freq 2500 --tweeter 6 --woofer 5.8");
  CsvTable zobel = response_of(
      "crossover --freq 2500 --tweeter 6 --woofer 5.8 --zobel --woofer-re "
      "5.8 --woofer-le 0.9 --woofer-zma " +
      w);
  ASSERT_EQ(zobel.rows.size(), flat.rows.size());
  for (std::size_t i = 0; i < flat.rows.size(); ++i)
    EXPECT_NEAR(zobel.rows[i][1], flat.rows[i][1], 1e-4) << flat.rows[i][0];
  Json j = json_of(
      "crossover --freq 2500 --tweeter 6 --woofer 5.8 --zobel --woofer-re "
      "5.8 --woofer-le 0.9 --tweeter-attenuation 6");
  // R = Re, C = Le/Re^2; the L-pad's Z (1 - g) and Z g/(1 - g).
  EXPECT_NEAR(j["zobel"]["r_ohm"].get<double>(), 5.8, 1e-12);
  EXPECT_NEAR(j["zobel"]["c_uf"].get<double>(), 0.9e-3 / (5.8 * 5.8) * 1e6,
              1e-9);
  const double g = std::pow(10.0, -6.0 / 20);
  EXPECT_NEAR(j["lpad"]["series_ohm"].get<double>(), 6 * (1 - g), 1e-12);
  EXPECT_NEAR(j["lpad"]["parallel_ohm"].get<double>(), 6 * g / (1 - g), 1e-12);
  EXPECT_EQ(j["woofer"].size(), 2u);

  // On a 6 ohm tweeter the L-pad keeps the load and takes 6 dB off.
  const std::string t = resistor_zma("t.zma", 6);
  CsvTable plain = response_of(
      "crossover --freq 2500 --tweeter 6 --woofer 8 "
      "--tweeter-zma " +
      t);
  CsvTable padded = response_of(
      "crossover --freq 2500 --tweeter 6 --woofer 8 "
      "--tweeter-zma " +
      t + " --tweeter-attenuation 6");
  for (std::size_t i = 0; i < plain.rows.size(); ++i)
    EXPECT_NEAR(padded.rows[i][2] - plain.rows[i][2], -6, 1e-9);

  CommandOutput o = run_line(
      "crossover --freq 2500 --tweeter 6 --woofer 5.8 --zobel --woofer-re 5.8 "
      "--woofer-le 0.9 --tweeter-attenuation 6");
  EXPECT_NE(o.out.find("\nzobel R  "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\ntweeter L-pad parallel R  "), std::string::npos);
}

// A semi-inductance woofer has no one Le: its Zobel is the one fitted to
// its modelled impedance, which leaves the load far flatter above the
// resonance than R = Re, C = Le/Re^2 of its parallel Le would.
TEST_F(CrossoverSimulation, ZobelOfASemiInductanceWoofer) {
  write_file(file("semi.json"),
             R"({"fs": "28", "qes": "0.38", "qms": "3.1", "vas": "62",
                 "re": "5.8", "sd": "220", "leb": "0.2", "le": "1.1",
                 "ke": "0.04", "rss": "15"})");
  const std::string base =
      "crossover --freq 2500 --tweeter 6 --woofer 8 --zobel --woofer-driver " +
      file("semi.json");
  const Json j = json_of(base);
  const Json fitted = json_of("zobel --driver " + file("semi.json"));
  EXPECT_EQ(j["zobel"]["r_ohm"], fitted["r_ohm"]);
  EXPECT_EQ(j["zobel"]["c_uf"], fitted["c_uf"]);
  EXPECT_NE(run_line(base).out.find("zobel: fitted to the woofer's "
                                    "semi-inductance model"),
            std::string::npos);

  // The combined impedance's spread over 300 Hz to 20 kHz, in dB.
  DriverParameters given = woofer_parameters();
  given.le_mh.reset();
  given.leb_mh = 0.2, given.semi_le_mh = 1.1, given.ke_sh = 0.04;
  given.rss_ohm = 15;
  const Driver d = *complete_driver(given, Air{}).driver;
  auto spread_db = [&](double r, double c_uf) {
    double lo = INFINITY, hi = 0;
    for (double f = 300; f <= 20000; f *= 1.05) {
      const Complex zd = free_air_impedance(d, f);
      const Complex zz(r, -1 / (2 * kPi * f * c_uf * 1e-6));
      const double z = std::abs(zd * zz / (zd + zz));
      lo = std::min(lo, z), hi = std::max(hi, z);
    }
    return 20 * std::log10(hi / lo);
  };
  const double fit = spread_db(j["zobel"]["r_ohm"].get<double>(),
                               j["zobel"]["c_uf"].get<double>());
  const double by_le = spread_db(5.8, 1.1e-3 / (5.8 * 5.8) * 1e6);
  EXPECT_LT(fit + 0.5, by_le);
  // Re and Le given are taken as they are, as for any woofer.
  EXPECT_NEAR(
      json_of(base + " --woofer-re 5.8 --woofer-le 1.1")["zobel"]["c_uf"]
          .get<double>(),
      1.1e-3 / (5.8 * 5.8) * 1e6, 1e-9);
}

TEST_F(CrossoverSimulation, RangeOfTheFilesAndTheFilesOfTheBoxCommand) {
  // The box command's files, from 10 Hz to 20 kHz, as a woofer's.
  const std::string woofer =
      " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";
  ASSERT_EQ(run_line("closed --vb 40 --fmax 20000 --zma " + file("w.zma") +
                     " --frd " + file("w.frd") + woofer)
                .status,
            0);
  write_curve(file("t.frd"), [](double) { return std::make_pair(88.0, 0.0); });
  const std::string line =
      "crossover --freq 2000 --tweeter 6 --woofer 8 --woofer-zma " +
      file("w.zma") + " --woofer-frd " + file("w.frd") + " --tweeter-frd " +
      file("t.frd");
  CsvTable t = response_of(line);
  ASSERT_EQ(t.header, kColumns);
  EXPECT_EQ(t.rows.front()[0], 20);
  EXPECT_EQ(t.rows.back()[0], 20000);
  // Cut to a file's range, and an explicit end outside it refused.
  write_curve(
      file("short.frd"),
      [](double f) { return std::make_pair(f < 100 ? 80.0 : 88.0, 0.0); }, 50);
  std::string cut = line.substr(0, line.find(" --tweeter-frd")) +
                    " --tweeter-frd " + file("short.frd");
  EXPECT_EQ(response_of(cut).rows.back()[0], 20000);
  write_file(file("mid.frd"), "500 88 0\n5000 88 0\n");
  std::string mid = line.substr(0, line.find(" --tweeter-frd")) +
                    " --tweeter-frd " + file("mid.frd");
  CsvTable m = response_of(mid);
  EXPECT_EQ(m.rows.front()[0], 500);
  EXPECT_EQ(m.rows.back()[0], 5000);
  expect_usage_error(mid + " --fmax 8000",
                     "rodelak: crossover: --fmax: '8000' is outside the "
                     "range of '" +
                         file("mid.frd") +
                         "' (8000 Hz, from 500 "
                         "to 5000 Hz)");
  // Where the two do not cross in the range, the table says so.
  write_file(file("low.frd"), "500 60 0\n5000 60 0\n");
  CommandOutput o = run_line(
      "crossover --freq 2000 --tweeter 6 --woofer 8 "
      "--woofer-frd " +
      file("mid.frd") + " --tweeter-frd " + file("low.frd"));
  EXPECT_NE(o.out.find("\nwoofer and tweeter do not cross between 500 and "
                       "5000 Hz\n"),
            std::string::npos)
      << o.out;
}

TEST_F(CrossoverSimulation, BadInputs) {
  const std::string base = "crossover --freq 2500 --tweeter 6 --woofer 8";
  write_file(file("w.frd"), "100 90 0\n1000 90 0\n");
  write_file(file("nophase.zma"), "100 8\n1000 8\n");
  write_file(file("back.zma"), "* header\n100 8 0\n1000 8 0\n900 8 0\n");
  const struct {
    std::string args;
    std::string err;  // after "rodelak: crossover: "
  } cases[] = {
      {" --woofer-frd " + file("w.frd"),
       "--woofer-frd: give both drivers' FRD files or neither"},
      {" --zobel", "--zobel needs the woofer's Re and Le"},
      {" --zobel --woofer-re 6", "--zobel needs the woofer's Re and Le"},
      {" --woofer-le 0.5", "--woofer-le is for --zobel"},
      {" --woofer-zma " + file("absent.zma"),
       "'" + file("absent.zma") + "': No such file or directory"},
      {" --woofer-zma " + folder_, "'" + folder_ + "': Is a directory"},
      {" --woofer-zma /dev/zero", "'/dev/zero': larger than 16 MiB"},
      {" --woofer-zma " + file("nophase.zma"),
       "'" + file("nophase.zma") + "' line 1 has no phase column"},
      {" --woofer-zma " + file("back.zma"),
       "'" + file("back.zma") + "' line 4"},
      {" --tweeter-driver " + file("absent.json"),
       "'" + file("absent.json") + "': No such file"},
  };
  for (const auto& c : cases)
    expect_usage_error(base + c.args, "rodelak: crossover: " + c.err);
}

// Minimum-phase drivers summed from their levels alone, or with
// --DRIVER-phase minimum from measurements that the time of flight delays
// or whose third column is a group delay, as with their true phases; and
// so in the circuit file it writes.
TEST_F(CrossoverSimulation, DriversWithTheMinimumPhaseOfTheirLevels) {
  auto frd = [&](const char* name, Complex (*h)(double), FrdForm form,
                 double delay_s = 0) {
    write_file(file(name), minimum_phase_frd(h, form, delay_s));
    return file(name);
  };
  const std::string base = "crossover --freq 2000 --tweeter 8 --woofer 8";
  const std::string truth_line =
      base + " --woofer-frd " +
      frd("w.frd", minimum_phase_woofer, FrdForm::kPhase) + " --tweeter-frd " +
      frd("t.frd", minimum_phase_tweeter, FrdForm::kPhase);
  const std::string level =
      " --woofer-frd " +
      frd("wm.frd", minimum_phase_woofer, FrdForm::kMagnitude) +
      " --tweeter-frd " +
      frd("tm.frd", minimum_phase_tweeter, FrdForm::kMagnitude);
  const std::string tg =
      frd("tg.frd", minimum_phase_tweeter, FrdForm::kGroupDelay, 3e-3);
  const std::string asked =
      " --woofer-frd " +
      frd("wd.frd", minimum_phase_woofer, FrdForm::kPhase, 3e-3) +
      " --woofer-phase minimum --tweeter-frd " + tg +
      " --tweeter-phase minimum";
  const std::string cir = file("x.cir");
  const CsvTable truth = response_of(truth_line);
  ASSERT_GT(truth.rows.size(), 200u);
  for (const std::string& line :
       {base + level, base + asked, base + asked + " --circuit " + cir,
        "circuit " + cir}) {
    SCOPED_TRACE(line);
    CsvTable t = response_of(line);
    const int sum = csv_column(t, "sum_db");
    ASSERT_EQ(t.rows.size(), truth.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i)
      EXPECT_NEAR(t.rows[i][sum], truth.rows[i][3], 0.1) << t.rows[i][0];
  }
  EXPECT_NE(read_file(cir).find("frd=tg.frd phase=minimum\n"),
            std::string::npos)
      << read_file(cir);

  Json j = json_of(truth_line);
  EXPECT_EQ(j["woofer_phase"], "measured");
  EXPECT_EQ(j["tweeter_phase"], "measured");
  j = json_of(base + level);
  EXPECT_EQ(j["woofer_phase"], "minimum");
  EXPECT_EQ(j["tweeter_phase"], "minimum");
  const CommandOutput o = run_line(base + asked);
  EXPECT_NE(o.out.find("\nthe tweeter's phase: the minimum phase of its "
                       "level (its ends continued at +"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(run_line(truth_line).out.find("phase:"), std::string::npos);

  const struct {
    std::string args, err;  // after "rodelak: crossover: "
  } cases[] = {
      {" --woofer-frd " + file("w.frd") + " --tweeter-frd " + tg,
       "'" + tg +
           "' line 1: the header names a group delay ('Group Delay (sec)'), "
           "not a phase; export the phase in degrees instead, or give "
           "--tweeter-phase minimum for the minimum phase of its level\n"},
      {level + " --woofer-phase least",
       "--woofer-phase: 'least' is not 'minimum' or 'measured'\n"},
      {" --tweeter-phase minimum",
       "--tweeter-phase is the phase of --tweeter-frd; give it\n"},
  };
  for (const auto& c : cases)
    expect_usage_error(base + c.args, "rodelak: crossover: " + c.err);
}

TEST_F(CrossoverSimulation, PictureAndFiles) {
  const std::string line =
      "crossover --freq 2500 --tweeter 6 --woofer 8 --woofer-zma " +
      coil_zma("w.zma", 5.8, 0.9) + " --svg " + file("x.svg") + " --frd " +
      file("sum.frd") + " --zma " + file("load.zma");
  CsvTable t = response_of(line);
  std::vector<std::string> panels = panel_quantities(read_file(file("x.svg")));
  EXPECT_EQ(panels, (std::vector<std::string>{"Level", "Impedance"}));
  // The files hold the sum and the load, as the table does.
  expect_file_holds_table(file("sum.frd"), MeasurementKind::kFrd, t, "sum_db",
                          "sum_phase_deg");
  expect_file_holds_table(file("load.zma"), MeasurementKind::kZma, t,
                          "impedance_ohm", "impedance_phase_deg");
}

}  // namespace

namespace {

// The crossover written as a circuit file gives the same response through
// the circuit command: with measured and modelled drivers, both networks
// and each polarity, the file in a folder of its own.
TEST_F(CrossoverSimulation, CircuitFileGivesTheSameResponse) {
  const std::string w = coil_zma("w.zma", 5.8, 0.9);
  write_curve(file("w.frd"), [](double f) {
    return std::make_pair(90 - 3 * std::log10(f / 100), -f / 100);
  });
  write_curve(file("t.frd"), [](double f) {
    return std::make_pair(88 + std::sin(f / 3000), 30.0);
  });
  write_file(file("t.json"),
             "{\"fs\": 800, \"qes\": 1.2, \"qms\": 2.5, \"vas\": 0.05, "
             "\"re\": 5.2, \"l3\": 0.05, \"sd\": 8}");
  std::filesystem::create_directory(file("sub"));
  const std::string cir = file("sub/x.cir");
  const std::string measured =
      " --woofer-zma " + w + " --tweeter-driver " + file("t.json") +
      " --woofer-frd " + file("w.frd") + " --tweeter-frd " + file("t.frd");
  for (const std::string& line :
       {"crossover --freq 2500 --tweeter 6 --woofer 8" + measured,
        "crossover --freq 2000 --tweeter 6 --woofer 8 --order 3 --zobel "
        "--woofer-re 5.8 --woofer-le 0.9 --tweeter-attenuation 4" +
            measured,
        "crossover --freq 3000 --tweeter 6 --woofer 8 --order 4 --woofer-zma " +
            w + " --tweeter-attenuation 2"}) {
    SCOPED_TRACE(line);
    CsvTable x = response_of(line + " --circuit " + cir);
    ASSERT_EQ(x.header, kColumns);
    CsvTable c = response_of("circuit " + cir);
    ASSERT_EQ(c.header,
              "frequency_hz,impedance_ohm,impedance_phase_deg,woofer_db,"
              "woofer_phase_deg,tweeter_db,tweeter_phase_deg,sum_db,"
              "sum_phase_deg");
    ASSERT_EQ(c.rows.size(), x.rows.size());
    for (std::size_t i = 0; i < x.rows.size(); ++i) {
      const std::vector<double>&a = x.rows[i], &b = c.rows[i];
      EXPECT_EQ(b[0], a[0]);
      EXPECT_NEAR(b[3], a[1], 1e-6) << a[0];  // woofer
      EXPECT_NEAR(b[5], a[2], 1e-6) << a[0];  // tweeter
      EXPECT_NEAR(b[7], a[3], 1e-6) << a[0];  // sum
      EXPECT_NEAR(std::remainder(b[8] - a[6], 360), 0, 1e-6) << a[0];
      EXPECT_NEAR(b[1], a[7], a[7] * 1e-9) << a[0];  // the load
    }
  }
  // From the nominal impedances alone: resistances.
  CsvTable x = response_of(
      "crossover --freq 2500 --tweeter 6 --woofer 8 --circuit " + cir);
  EXPECT_NE(read_file(cir).find("Xtweeter 0 t1 driver r=6\n"),
            std::string::npos)
      << read_file(cir);
  CsvTable c = response_of("circuit " + cir);
  ASSERT_EQ(c.rows.size(), x.rows.size());
  for (std::size_t i = 0; i < x.rows.size(); ++i)
    for (int k : {1, 2, 3})
      EXPECT_NEAR(c.rows[i][1 + 2 * k], x.rows[i][k], 1e-6) << x.rows[i][0];
  // A path that a circuit file cannot hold.
  write_file(file("a=b.zma"), "10 8 0\n40000 8 0\n");
  expect_usage_error(
      "crossover --freq 2500 --tweeter 6 --woofer 8 --woofer-zma " +
          file("a=b.zma") + " --circuit " + cir,
      "rodelak: crossover: --circuit: the path '../a=b.zma' has a space");
}

// The crossover and the circuit it writes are one circuit solved by one
// solver: the same lowest load, where, and the same crossing, to the last
// digit of the table and of JSON.
TEST_F(CrossoverSimulation, CircuitFileGivesTheSameAnalysis) {
  const std::string w = coil_zma("w.zma", 5.8, 0.9);
  const std::string t = coil_zma("t.zma", 5.2, 0.05);
  write_curve(file("w.frd"), [](double f) {
    return std::make_pair(90 - 3 * std::log10(f / 100), -f / 100);
  });
  write_curve(file("t.frd"), [](double f) {
    return std::make_pair(88 + std::sin(f / 3000), 30.0);
  });
  const std::string cir = file("x.cir");
  const std::string line =
      "crossover --freq 2500 --tweeter 6 --woofer 8 --order 3 --zobel "
      "--woofer-re 5.8 --woofer-le 0.9 --tweeter-attenuation 4 --woofer-zma " +
      w + " --tweeter-zma " + t + " --woofer-frd " + file("w.frd") +
      " --tweeter-frd " + file("t.frd");
  const std::string x = run_line(line + " --circuit " + cir).out;
  const std::string c = run_line("circuit " + cir).out;
  for (const char* label : {"\nlowest impedance ", "\nlowest impedance at ",
                            "\nwoofer and tweeter cross at "}) {
    SCOPED_TRACE(label);
    const std::size_t a = x.find(label), b = c.find(label);
    ASSERT_NE(a, std::string::npos) << x;
    ASSERT_NE(b, std::string::npos) << c;
    EXPECT_EQ(x.substr(a, x.find('\n', a + 1) - a),
              c.substr(b, c.find('\n', b + 1) - b));
  }
  Json jx = json_of(line), jc = json_of("circuit " + cir);
  EXPECT_EQ(jx["impedance_min_ohm"], jc["impedance_min_ohm"]);
  EXPECT_EQ(jx["impedance_min_hz"], jc["impedance_min_hz"]);
  EXPECT_EQ(jx["crossover_hz"], jc["crossings"][0]["hz"]);
  EXPECT_EQ(jx["load_range_hz"], jc["load_range_hz"]);
  EXPECT_EQ(jx["response_range_hz"], jc["response_range_hz"]);
}

// FRDs from 200 Hz, or a woofer's to 5 kHz: the responses cover the FRDs'
// range, the lowest load is looked for from 20 Hz to 20 kHz, where both
// ZMAs have data.
TEST_F(CrossoverSimulation, LoadOverTheImpedancesRange) {
  const std::string w = coil_zma("w.zma", 5.8, 0.9);
  const std::string t = resistor_zma("t.zma", 6);
  const struct {
    const char *woofer, *tweeter;
    double from_hz, to_hz;
  } cases[] = {
      {"200 90 0\n40000 90 0\n", "200 88 0\n40000 88 0\n", 200, 20000},
      {"10 90 0\n5000 90 0\n", "10 88 0\n40000 88 0\n", 20, 5000},
  };
  Json j;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.woofer);
    write_file(file("w.frd"), c.woofer);
    write_file(file("t.frd"), c.tweeter);
    j = json_of("crossover --freq 2500 --tweeter 6 --woofer 8 --woofer-zma " +
                w + " --tweeter-zma " + t + " --woofer-frd " + file("w.frd") +
                " --tweeter-frd " + file("t.frd"));
    EXPECT_EQ(j["load_range_hz"], Json({20.0, 20000.0}));
    EXPECT_EQ(j["response_range_hz"], Json({c.from_hz, c.to_hz}));
  }
  // The load does not depend on the responses: as without the FRDs.
  Json bare = json_of(
      "crossover --freq 2500 --tweeter 6 --woofer 8 "
      "--woofer-zma " +
      w + " --tweeter-zma " + t);
  EXPECT_EQ(j["impedance_min_ohm"], bare["impedance_min_ohm"]);
  EXPECT_EQ(j["impedance_min_hz"], bare["impedance_min_hz"]);
}

}  // namespace
