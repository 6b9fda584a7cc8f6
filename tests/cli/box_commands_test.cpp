// closed and vented: the user's own box, Thiele's alignments, and with a
// complete driver the simulation in absolute terms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The 8-inch woofer of the README, complete.
const std::string kWoofer =
    " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";

void expect_near(const Json& j, const char* key, double value, double rel) {
  ASSERT_TRUE(j.contains(key)) << key << " in " << j.dump();
  EXPECT_NEAR(j[key].get<double>(), value, std::fabs(value) * rel) << key;
}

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
// differentiation) for the README's woofer at 2.83 V.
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
  MeasurementFile f =
      read_measurement(read_file(frd), frd, MeasurementKind::kFrd);
  MeasurementFile z =
      read_measurement(read_file(zma), zma, MeasurementKind::kZma);
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(z.error, "");
  ASSERT_EQ(f.points.size(), t.rows.size());
  ASSERT_EQ(z.points.size(), t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_EQ(f.points[i].f_hz, t.rows[i][0]);
    EXPECT_EQ(f.points[i].value, t.rows[i][1]);
    EXPECT_EQ(z.points[i].value, t.rows[i][2]);
    EXPECT_EQ(z.points[i].phase_deg, t.rows[i][3]);
  }
  EXPECT_EQ(t.rows.back()[0], 20000);
  // The header names the program and the command.
  EXPECT_EQ(
      read_file(frd).rfind("* rodelak 1.1.0: the simulated vented box", 0), 0u);
  EXPECT_NE(read_file(zma).find("* rodelak " + line), std::string::npos);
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

TEST(BoxCommands, SimulationNeedsACompleteDriver) {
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

}  // namespace
