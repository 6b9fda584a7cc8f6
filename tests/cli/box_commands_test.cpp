// closed and vented: the user's own box, Thiele's alignments, and with a
// complete driver the simulation in absolute terms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "measurement_files.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

// The 8-inch woofer of the user guide, complete.
const std::string kWoofer =
    " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";

TEST(BoxCommands, ClosedBoxOfTheUsersOwnVolume) {
  // alpha = Vas/Vb, fc = Fs sqrt(1 + alpha), Qtc = Qts sqrt(1 + alpha), f3
  // from u^2 + (2 - 1/Q^2) u - 1 = 0; by mpmath, Qts = Qes Qms/(Qes + Qms).
  Json j = json_of("closed --vas 62 --qes 0.38 --qms 3.1 --fs 28 --vb 40");
  EXPECT_EQ(j.size(), 4u) << j.dump();
  expect_near(j, "alpha", 1.55, 1e-7);
  expect_near(j, "fc_hz", 44.7124143834797, 1e-7);
  expect_near(j, "qtc", 0.540550329882379, 1e-7);
  expect_near(j, "f3_hz", 62.2497936004466, 1e-7);
  expect_usage_error("closed --vas 62 --qts 0.34 --fs 28 --vb 40 --qtc 0.7",
                     "rodelak: closed: --vb: ");
  expect_usage_error("closed --vas 62 --qts 0.34 --fs 28 --vb 0",
                     "rodelak: closed: --vb: '0' must be greater than zero");
  // Qts from Qes and Qms, and Vas, Qts, Fs from nowhere.
  expect_usage_error("closed --qes 0.38 --qms 3.1 --fs 28",
                     "rodelak: closed: --vas is required");
}

TEST(BoxCommands, VentedAlignmentsFromTheory) {
  // Published QB3 and B4 boxes for QL 7 (h, alpha): Qts 0.30 gives
  // 1.314529, 2.845201; Qts 0.4048 gives 1, 1.061318.
  Json qb3 = json_of("vented --vas 60 --qts 0.3 --fs 25 --alignment qb3");
  expect_near(qb3, "alpha", 2.845201, 1e-5);
  expect_near(qb3, "h", 1.314529, 1e-5);
  expect_near(qb3, "vb_l", 60 / 2.845201, 1e-5);
  expect_near(qb3, "fb_hz", 25 * 1.314529, 1e-5);
  // Keele's f3 and the menu's tuning depend on the driver alone.
  expect_near(qb3, "f3_hz", 0.26 * 25 * std::pow(0.3, -1.4), 1e-6);

  Json b4 = json_of("vented --vas 60 --qts 0.403 --fs 25 --alignment b4");
  expect_near(b4, "alpha", 1.061318, 1e-5);
  expect_near(b4, "h", 1, 1e-9);
  // The user's box and tuning override the alignment's.
  Json own =
      json_of("vented --vas 60 --qts 0.3 --fs 25 --alignment qb3 --vb 30");
  expect_near(own, "vb_l", 30, 1e-12);
  expect_near(own, "alpha", 2, 1e-7);
  expect_near(own, "fb_hz", 25 * 1.314529, 1e-5);

  expect_usage_error("vented --vas 60 --qts 0.5 --fs 25 --alignment qb3",
                     "rodelak: vented: --alignment: 'qb3' needs a Qts up to "
                     "0.405");
  expect_usage_error("vented --vas 60 --qts 0.35 --fs 25 --alignment b4",
                     "rodelak: vented: --alignment: 'b4' needs a Qts of 0.405");
  expect_usage_error("vented --vas 60 --qts 0.35 --fs 25 --alignment sc4",
                     "rodelak: vented: --alignment: 'sc4' is not offered");
  expect_usage_error("vented --vas 60 --qts 0.35 --fs 25 --fb -3",
                     "rodelak: vented: --fb: '-3' must be greater than zero");
}

// The simulated responses against the lumped circuit evaluated
// independently with mpmath (30 digits, group delay by numeric
// differentiation) for the user guide's woofer at 2.83 V.
TEST(BoxCommands, SimulatedClosedAndVentedBoxes) {
  const struct {
    std::string line;
    std::string header;
    // At 20 and 50 Hz: SPL, |Z|, phase of Z, excursion, group delay and,
    // vented with a 7 cm port, the port air speed.
    std::vector<std::vector<double>> at;
  } cases[] = {
      {"closed --vb 40" + kWoofer,
       "frequency_hz,spl_db,impedance_ohm,impedance_phase_deg,excursion_mm,"
       "group_delay_ms",
       {{20, 73.7264051884922, 8.36471468007149, 40.1235107895544,
         2.06336578857639, 5.94552117426405},
        {50, 84.6081085390669, 35.6462081224794, -40.7094397017823,
         1.15553040046669, 3.46828863196733}}},
      {"vented --vb 40 --fb 32 --diameter 7" + kWoofer,
       "frequency_hz,spl_db,impedance_ohm,impedance_phase_deg,excursion_mm,"
       "group_delay_ms,port_velocity_m_s",
       {{20, 71.9789175250128, 21.8268357142377, -39.9959255012248,
         2.66035048579044, 14.5728434698404, 3.10304726754435},
        {50, 88.4278791694376, 31.7014987900752, 17.7843534841911,
         1.07167290503274, 6.63906366658058, 1.31952142819974}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CommandOutput o = run_line(c.line + " --response --fmin 20 --fmax 50");
    ASSERT_EQ(o.status, 0) << o.err;
    CsvTable t = csv_table(o.out);
    EXPECT_EQ(t.header, c.header);
    const std::vector<double>* rows[] = {&t.rows.front(), &t.rows.back()};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(rows[i]->size(), c.at[i].size());
      for (std::size_t k = 0; k < c.at[i].size(); ++k)
        EXPECT_NEAR((*rows[i])[k], c.at[i][k], 1e-6 * std::fabs(c.at[i][k]))
            << "column " << k << " at " << c.at[i][0] << " Hz";
    }
    // The pass band: rho Sd Bl e / (2 pi Re Mms) at 1 m, by mpmath.
    Json j = json_of(c.line);
    expect_near(j, "sensitivity_db", 88.9987886999237, 1e-9);
    ASSERT_TRUE(j.contains("response_f3_hz"));
    ASSERT_TRUE(j.contains("peak_db"));
  }
  // The closed box of Qtc 0.54 has no peak, and without Le its response is
  // the textbook high-pass: the same -3 dB point as f3_hz.
  Json closed = json_of("closed --vb 40" + kWoofer);
  EXPECT_EQ(closed["peak_db"], 0.0);
  expect_near(closed, "response_f3_hz", 62.2497936004466, 1e-7);
  EXPECT_FALSE(closed.contains("port_velocity_max_m_s"));
  Json vented = json_of("vented --vb 40 --fb 32 --diameter 7" + kWoofer);
  // The largest port speed is at least the largest printed one.
  EXPECT_GE(vented["port_velocity_max_m_s"].get<double>(), 3.10304726754435);
}

// The menu's figures are of the menu's own box (Keele's volume, and for the
// tuning and f3 Keele's tuning): the table shows them only beside it, the
// JSON always.
TEST(BoxCommands, MenuFiguresOnlyBesideTheMenusBox) {
  const struct {
    std::string options;
    bool tuning_and_f3, port;
  } cases[] = {
      {"", true, true},
      {" --fb 40", false, true},
      {" --vb 15 --fb 42", false, false},
      {" --vb 15", false, false},
      {" --alignment qb3", false, false},
  };
  const std::string fields[] = {"menu_tuning_hz", "f3_hz",
                                "port_length_menu_cm",
                                "port_length_menu_each_cm"};
  for (const auto& c : cases) {
    const std::string line =
        "vented --vas 60 --qts 0.3 --fs 25 --diameter 5" + c.options;
    SCOPED_TRACE(line);
    CommandOutput o = run_line(line);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto shown = [&](const char* label) {
      return o.out.find(label) != std::string::npos;
    };
    EXPECT_EQ(shown("tuning without ports (menu)"), c.tuning_and_f3);
    EXPECT_EQ(shown("-3 dB point f3 (Keele)"), c.tuning_and_f3);
    EXPECT_EQ(shown("port length (menu)"), c.port);
    EXPECT_EQ(shown("length of each port (menu)"), c.port);
    EXPECT_TRUE(shown("length of each port  ")) << o.out;
    EXPECT_EQ(shown("box volume (menu)"), c.port);
    const Json j = json_of(line);
    for (const std::string& field : fields)
      EXPECT_TRUE(j.contains(field)) << field;
  }
}

// The port speed peaks between the rows at 27.1377 Hz for 50 L, 30 Hz, QL
// 7 (mpmath, as in the model's tests): 3.1312858391 m/s through 50 cm^2 at
// 2.83 V, so through a port of 8 cm (16 pi cm^2) the 17 m/s mark lies at
// 15.4459 V.
TEST(BoxCommands, PortAirSpeedAboveTheLimitIsMarked) {
  const std::string line =
      "vented --vb 50 --fb 30 --ql 7 --diameter 8 --fmin 10 --fmax 200" +
      kWoofer;
  const double per_volt = 3.1312858391 * 50 / (16 * kPi) / 2.83;
  CommandOutput fast = run_line(line + " --voltage 15.6");
  ASSERT_EQ(fast.status, 0) << fast.err;
  std::ostringstream mark;
  mark << "port air speed above 17 m/s: " << std::fixed << std::setprecision(1)
       << per_volt * 15.6 << " m/s at 27.1 Hz, at "
       << "the drive\n";
  EXPECT_NE(fast.out.find(mark.str()), std::string::npos) << fast.out;
  CommandOutput slow = run_line(line + " --voltage 15.3");
  ASSERT_EQ(slow.status, 0) << slow.err;
  EXPECT_EQ(slow.out.find("port air speed above"), std::string::npos)
      << slow.out;
  const Json j = json_of(line + " --voltage 15.3");
  EXPECT_EQ(j["port_velocity_limit_m_s"], 17);
  expect_near(j, "port_velocity_max_m_s", per_volt * 15.3, 1e-6);
  // The band-pass box's port too; no port, no limit.
  EXPECT_EQ(json_of("bandpass --gain 3 --diameter 5" +
                    kWoofer)["port_velocity_limit_m_s"],
            17);
  EXPECT_FALSE(
      json_of("closed --vb 40" + kWoofer).contains("port_velocity_limit_m_s"));
  EXPECT_FALSE(json_of("vented --vb 40 --fb 32" + kWoofer)
                   .contains("port_velocity_limit_m_s"));
}

TEST(BoxCommands, DriveLevelAndMaximumSpl) {
  // 1 W into Re is sqrt(5.8) V: 20 log10(2.83 / sqrt(5.8)) dB less.
  Json watt = json_of("closed --vb 40 --power 1" + kWoofer);
  expect_near(watt, "sensitivity_db",
              88.9987886999237 - 20 * std::log10(2.83 / std::sqrt(5.8)), 1e-9);
  Json volts = json_of("closed --vb 40 --voltage 5.66" + kWoofer);
  expect_near(volts, "sensitivity_db", 88.9987886999237 + 20 * std::log10(2.0),
              1e-9);

  CommandOutput o = run_line(
      "closed --vb 40 --xmax 7 --pe 100 --response --fmin 10 --fmax 1000" +
      kWoofer);
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  EXPECT_EQ(t.header.substr(t.header.rfind(',')), ",max_spl_db");
  for (const auto& row : t.rows) {
    // At the limiting voltage V, SPL(V) = SPL(2.83) + 20 log10(V / 2.83):
    // never above the power limit sqrt(Pe Re), and where the excursion
    // limits it, the cone is at Xmax.
    double gain = row[6] - row[1];
    double v = 2.83 * std::pow(10, gain / 20);
    EXPECT_LE(v, std::sqrt(100 * 5.8) * (1 + 1e-9)) << row[0];
    EXPECT_LE(row[4] * v / 2.83, 7 * (1 + 1e-9)) << row[0];
    EXPECT_TRUE(std::fabs(v - std::sqrt(580)) < 1e-6 * v ||
                std::fabs(row[4] * v / 2.83 - 7) < 1e-6)
        << row[0];
  }
  // Xmax limits at 10 Hz, the power well above resonance.
  EXPECT_NEAR(t.rows.front()[4] * 2.83 *
                  std::pow(10, (t.rows.front()[6] - t.rows.front()[1]) / 20) /
                  2.83,
              7, 1e-6);
  EXPECT_NEAR(t.rows.back()[6] - t.rows.back()[1],
              20 * std::log10(std::sqrt(580) / 2.83), 1e-6);
}

TEST(BoxCommands, FrdAndZmaFilesHoldTheSimulation) {
  const std::string folder = new_folder();
  const std::string frd = folder + "/box.frd", zma = folder + "/box.zma";
  const std::string line = "vented --vb 40 --fb 32" + kWoofer;
  CommandOutput o = run_line(line + " --fmax 20000 --response --frd " + frd +
                             " --zma " + zma);
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  expect_file_holds_table(frd, MeasurementKind::kFrd, t, "spl_db", "");
  expect_file_holds_table(zma, MeasurementKind::kZma, t, "impedance_ohm",
                          "impedance_phase_deg");
  EXPECT_EQ(t.rows.back()[0], 20000);
  // The header names the program and the command.
  EXPECT_EQ(
      read_file(frd).rfind("* rodelak 1.1.0: the simulated vented box", 0), 0u);
  EXPECT_NE(read_file(zma).find("* rodelak " + line), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(BoxCommands, EveryBoxWritesItsTableToItsFiles) {
  const std::string folder = new_folder();
  const std::string frd = folder + "/box.frd", zma = folder + "/box.zma";
  for (const char* box :
       {"closed --vb 40", "bandpass --vr 40 --vf 30 --fb 50 --diameter 8",
        "vented --vb 40 --fb 32 --diameter 7 --baffle-width 30 "
        "--baffle-height 40 --driver-x 15 --driver-y 25"}) {
    SCOPED_TRACE(box);
    CommandOutput o =
        run_line(box + kWoofer + " --response --frd " + frd + " --zma " + zma);
    ASSERT_EQ(o.status, 0) << o.err;
    const CsvTable t = csv_table(o.out);
    expect_file_holds_table(frd, MeasurementKind::kFrd, t, "spl_db", "");
    expect_file_holds_table(zma, MeasurementKind::kZma, t, "impedance_ohm",
                            "impedance_phase_deg");
  }
  std::filesystem::remove_all(folder);
}

TEST(BoxCommands, SvgSheetOfPanels) {
  const std::string folder = new_folder();
  const std::string file = folder + "/sheet.svg";
  const struct {
    std::string line;
    std::vector<std::string> panels;
  } cases[] = {
      {"vented --vb 40 --fb 32 --diameter 7 --xmax 7 --pe 100" + kWoofer,
       {"SPL", "Impedance", "Excursion", "Port air speed", "Group delay",
        "Maximum SPL"}},
      {"closed --vb 40" + kWoofer,
       {"SPL", "Impedance", "Excursion", "Group delay"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(run_line(c.line + " --svg " + file).status, 0);
    std::vector<std::string> panels = panel_quantities(read_file(file));
    // The limits are dashed lines with their labels.
    const std::string svg = read_file(file);
    EXPECT_EQ(svg.find(">Xmax 7 mm<") != std::string::npos,
              c.line.find("--xmax 7") != std::string::npos);
    EXPECT_EQ(svg.find(">17 m/s<") != std::string::npos,
              c.line.find("--diameter") != std::string::npos);
    EXPECT_EQ(panels, c.panels);
  }
  // Without a complete driver the picture is the normalized response.
  ASSERT_EQ(run_line("closed --vas 62 --qts 0.34 --fs 28 --svg " + file).status,
            0);
  EXPECT_EQ(read_file(file).find("class=\"panel\""), std::string::npos);
  std::filesystem::remove_all(folder);
}

// Two drivers in parallel in twice the box at 2.83 V: one driver's SPL plus
// 20 log10 2, half its impedance, the same excursion; in series, the same
// SPL and twice the impedance. An isobaric pair in half the box at 2 W: one
// driver in the box at 1 W.
TEST(BoxCommands, ArrangementsAgainstOneDriver) {
  const std::string range = " --fmin 15 --fmax 400";
  CsvTable one = response_of("vented --vb 40 --fb 32" + kWoofer + range);
  CsvTable parallel =
      response_of("vented --vb 80 --fb 32 --drivers 2" + kWoofer + range);
  CsvTable series = response_of(
      "vented --vb 80 --fb 32 --drivers 2 --wiring series" + kWoofer + range);
  CsvTable at_1w = response_of("closed --vb 40 --power 1" + kWoofer + range);
  CsvTable pair =
      response_of("closed --vb 20 --isobaric --power 2" + kWoofer + range);
  ASSERT_EQ(parallel.rows.size(), one.rows.size());
  ASSERT_EQ(series.rows.size(), one.rows.size());
  ASSERT_EQ(pair.rows.size(), at_1w.rows.size());
  for (std::size_t i = 0; i < one.rows.size(); ++i) {
    SCOPED_TRACE(one.rows[i][0]);
    EXPECT_NEAR(parallel.rows[i][1], one.rows[i][1] + 20 * std::log10(2.0),
                1e-9);
    EXPECT_NEAR(parallel.rows[i][2], one.rows[i][2] / 2, 1e-9);
    EXPECT_NEAR(parallel.rows[i][4], one.rows[i][4], 1e-9);
    EXPECT_NEAR(series.rows[i][1], one.rows[i][1], 1e-9);
    EXPECT_NEAR(series.rows[i][2], one.rows[i][2] * 2, 1e-9);
    EXPECT_NEAR(pair.rows[i][1], at_1w.rows[i][1], 1e-9);
    EXPECT_NEAR(pair.rows[i][4], at_1w.rows[i][4], 1e-9);
  }
}

std::string exact(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  return s.str();
}

// The Linkwitz transform from the box's own fc and Qtc to 25 Hz, Q 0.707:
// without Le the response is the closed-box high-pass of 25 Hz, Q 0.707;
// the amplifier needs 40 log10(fc / 25) dB more at the lowest frequencies.
// Without a complete driver, the normalized response has the filter too.
TEST(BoxCommands, FiltersInFrontOfTheAmplifier) {
  const double qts = 0.38 * 3.1 / 3.48, alpha = 62.0 / 40;
  const double fc = 28 * std::sqrt(1 + alpha), qtc = qts * std::sqrt(1 + alpha);
  const std::string line =
      "closed --vb 40 --transform " + exact(fc) + ":" + exact(qtc) +
      ":25:0.707 --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --sd 220";
  Json j = json_of(line);
  expect_near(j, "transform_dc_gain_db", 40 * std::log10(fc / 25), 1e-12);
  expect_near(j, "transform_qp", 0.707, 1e-12);
  CsvTable t = response_of(line);
  for (const auto& row : t.rows) {
    const std::complex<double> s(0, row[0] / 25);
    EXPECT_NEAR(row[1] - j["sensitivity_db"].get<double>(),
                20 * std::log10(std::abs(s * s / (s * s + s / 0.707 + 1.0))),
                1e-6)
        << row[0];
  }

  CsvTable plain = response_of("closed --vas 62 --qts 0.34 --fs 28 --vb 40");
  CsvTable filtered =
      response_of("closed --vas 62 --qts 0.34 --fs 28 --vb 40 --highpass 30:2");
  ASSERT_EQ(plain.rows.size(), filtered.rows.size());
  for (std::size_t i = 0; i < plain.rows.size(); ++i) {
    const std::complex<double> s(0, plain.rows[i][0] / 30);
    EXPECT_NEAR(filtered.rows[i][1] - plain.rows[i][1],
                20 * std::log10(std::abs(s * s / (s * s + s / 2.0 + 1.0))),
                1e-9);
  }
  Json h = json_of("vented --vas 62 --qts 0.34 --fs 28 --highpass 20");
  expect_near(h, "highpass_hz", 20, 1e-12);
  expect_near(h, "highpass_q", 1 / std::sqrt(2.0), 1e-12);
}

// A high-pass leaves the impedance and the maximum SPL as they were; the
// excursion follows |H| of the Butterworth high-pass, x^2 / sqrt(1 + x^4).
TEST(BoxCommands, HighPassLeavesImpedanceAndMaximumSpl) {
  const std::string line =
      "vented --vb 40 --fb 32 --xmax 7 --pe 100 --fmin 10 --fmax 200" + kWoofer;
  CsvTable plain = response_of(line);
  CsvTable filtered = response_of(line + " --highpass 25");
  ASSERT_EQ(plain.header, filtered.header);
  for (std::size_t i = 0; i < plain.rows.size(); ++i) {
    const double x = plain.rows[i][0] / 25;
    EXPECT_EQ(filtered.rows[i][2], plain.rows[i][2]);
    EXPECT_EQ(filtered.rows[i][3], plain.rows[i][3]);
    EXPECT_NEAR(filtered.rows[i][4],
                plain.rows[i][4] * x * x / std::sqrt(1 + x * x * x * x),
                1e-9 * plain.rows[i][4]);
    EXPECT_NEAR(filtered.rows[i][6], plain.rows[i][6], 1e-9);
  }
}

}  // namespace
