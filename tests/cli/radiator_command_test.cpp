// radiator: the passive-radiator box, its tuning and its simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "box_baffle.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "measurement_files.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The user guide's 10-inch woofer and 12-inch radiator.
const std::string kWoofer =
    " --fs 24 --qes 0.42 --qms 5.2 --vas 70 --re 3.4 --le 1.4 --sd 330 "
    "--xmax 12 --pe 250";
const std::string kRadiator =
    " --pr-sd 480 --pr-mms 180 --pr-cms 0.30 --pr-rms 3.0 --pr-xmax 25";

// By mpmath: the mass for 24 Hz on 45 L is 285.894615467235 g, the
// radiator's own resonance then 13.4621882324518 Hz, delta = Vap / Vb with
// Vap = rho c^2 Sp^2 Cmp = 98.0222743019520 L; without added mass the box
// is tuned to 38.6116921345744 Hz.
TEST(RadiatorCommand, TuningByAddedMassOrFb) {
  Json j = json_of("radiator --vb 45 --fb 24" + kWoofer + kRadiator);
  expect_near(j, "vb_l", 45, 1e-12);
  expect_near(j, "alpha", 70.0 / 45, 1e-7);
  EXPECT_EQ(j["radiators"], 1);
  expect_near(j, "added_mass_g", 285.894615467235, 1e-9);
  expect_near(j, "radiator_mms_g", 465.894615467235, 1e-9);
  expect_near(j, "fp_hz", 13.4621882324518, 1e-9);
  expect_near(j, "delta", 98.0222743019520 / 45, 1e-9);
  expect_near(j, "fb_hz", 24, 1e-9);
  expect_near(j, "h", 1, 1e-7);
  EXPECT_EQ(j["radiator_xmax_mm"], 25);

  // The same mass given: the same tuning; none: the radiator's own.
  Json given = json_of("radiator --vb 45 --added-mass 285.894615467235" +
                       kRadiator + " --vas 70 --qts 0.39 --fs 24");
  expect_near(given, "fb_hz", 24, 1e-9);
  Json none =
      json_of("radiator --vb 45 --vas 70 --qts 0.39 --fs 24" + kRadiator);
  expect_near(none, "fb_hz", 38.6116921345744, 1e-9);
  EXPECT_EQ(none["added_mass_g"], 0);
  // Two radiators on the box, each with its share of it.
  Json two = json_of(
      "radiator --vb 45 --radiators 2 --vas 70 --qts 0.39 "
      "--fs 24" +
      kRadiator);
  EXPECT_EQ(two["radiators"], 2);
  expect_near(two, "delta", 2 * 98.0222743019520 / 45, 1e-9);
}

// The radiator's datasheet is read as a driver's: the options override it,
// the keys of a motor are ignored, and values 2 % off the derived ones are
// warnings.
TEST(RadiatorCommand, RadiatorDatasheetFile) {
  const std::string folder = new_folder();
  const std::string file = folder + "/radiator.json";
  write_file(file,
             "{\"brand\":\"X\",\"sd\":\"480\",\"mms\":180,\"cms\":0.3,"
             "\"rms\":3,\"xmax\":25,\"re\":6,\"bl\":0,\"fs\":30}\n");
  const std::string base = "radiator --vb 45 --vas 70 --qts 0.39 --fs 24";
  CommandOutput o = run_line(base + " --radiator " + file + " --json");
  ASSERT_EQ(o.status, 0) << o.err;
  // The file's fs of 30 Hz is not the 21.6582444787132 Hz of its mass and
  // compliance (mpmath).
  EXPECT_EQ(o.err,
            "rodelak: warning: the radiator's fs: the given 30 is more than 2 "
            "% from the derived 21.658244478713225\n");
  Json j = Json::parse(o.out);
  expect_near(j, "fb_hz", 38.6116921345744, 1e-9);
  Json heavier = json_of(base + " --radiator " + file + " --pr-mms 200");
  expect_near(heavier, "radiator_mms_g", 200, 1e-12);
  expect_usage_error(base + " --radiator " + folder + "/none.json",
                     "rodelak: radiator: '" + folder + "/none.json': ");
  write_file(file, "{\"sd\": 480,\n \"mms\": x}");
  expect_usage_error(
      base + " --radiator " + file,
      "rodelak: radiator: '" + file + "': not JSON: syntax error at line 2");
  std::filesystem::remove_all(folder);
}

// The subwoofer at 100 W behind the Butterworth high-pass at 20 Hz,
// against the analogous circuit solved as a linear system in mpmath (30
// digits; group delay by mpmath.diff of the phase; the maximum SPL from the
// smallest of the voltages that bring the cone to 12 mm, the radiator to
// 25 mm, or the coil to 250 W, without the filter).
TEST(RadiatorCommand, SimulatedSubwoofer) {
  const std::string line =
      "radiator --vb 45 --fb 24 --power 100 --highpass 20" + kWoofer +
      kRadiator;
  CommandOutput o = run_line(line + " --response --fmin 10 --fmax 40");
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  EXPECT_EQ(
      t.header,
      "frequency_hz,spl_db,impedance_ohm,impedance_phase_deg,excursion_mm,"
      "group_delay_ms,radiator_excursion_mm,max_spl_db");
  const std::vector<double> expected[] = {
      {10, 58.8571565367555, 4.89305651282399, 40.0450708860323,
       5.82140217568053, 23.4468262340169, 3.29268693539136, 65.1402293804614},
      {40, 103.779219139885, 22.8245984421346, 26.318360590702,
       7.96570161835131, 10.7719708253239, 2.09213115014543, 107.338363371946},
  };
  const std::vector<double>* rows[] = {&t.rows.front(), &t.rows.back()};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i]->size(), expected[i].size());
    for (std::size_t k = 0; k < expected[i].size(); ++k)
      EXPECT_NEAR((*rows[i])[k], expected[i][k],
                  1e-8 * std::fabs(expected[i][k]))
          << "column " << k << " at " << expected[i][0] << " Hz";
  }
  // Without an Xmax or a Pe, the driver's or the radiator's, nothing limits
  // the drive: no maximum SPL.
  EXPECT_EQ(response_of("radiator --vb 45 --fb 24 --fs 24 --qes 0.42 --qms "
                        "5.2 --vas 70 --re 3.4 --sd 330 --pr-sd 480 --pr-mms "
                        "180 --pr-cms 0.30 --pr-rms 3.0")
                .header,
            "frequency_hz,spl_db,impedance_ohm,impedance_phase_deg,"
            "excursion_mm,group_delay_ms,radiator_excursion_mm");
  // rho Sd Bl e / (2 pi Re Mms) at 1 m, e = sqrt(100 W * 3.4 ohm).
  Json j = json_of(line);
  expect_near(j, "sensitivity_db", 105.681342803498, 1e-12);
  ASSERT_TRUE(j.contains("response_f3_hz"));
  ASSERT_TRUE(j.contains("peak_db"));
  // The largest of the rows is within the largest over the range.
  double largest = 0;
  for (const auto& row : response_of(line).rows)
    largest = std::max(largest, row[6]);
  EXPECT_GE(j["radiator_excursion_max_mm"].get<double>(), largest);
  EXPECT_LE(j["radiator_excursion_max_mm"].get<double>(), largest * 1.01);
  // The table sets the radiator's excursion beside its Xmax.
  CommandOutput table = run_line(line);
  EXPECT_NE(table.out.find(" mm, its Xmax 25.0 mm\n"), std::string::npos);
}

// Without a complete driver the normalized response; with the leaks and
// the radiator's losses all but gone it is Small's passive-radiator
// function (JAES 1974) of Fs, Qts, alpha, fp and fb.
TEST(RadiatorCommand, NormalizedResponseIsSmallsFunction) {
  CommandOutput o = run_line(
      "radiator --vb 45 --vas 70 --qts 0.39 --fs 24 --pr-sd 480 --pr-mms 180 "
      "--pr-cms 0.3 --pr-rms 1e-7 --ql 1e12 --response --fmax 200");
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  EXPECT_EQ(t.header, "frequency_hz,spl_db");
  const double pi = 3.14159265358979323846;
  const double ws = 2 * pi * 24, q = double(0.39f), a = 70.0 / 45;
  const double wp = 2 * pi * 21.6582444787132, wb = 2 * pi * 38.6116921345744;
  for (const auto& row : t.rows) {
    if (std::fabs(row[0] / 21.6582444787132 - 1) < 0.02) continue;  // notch
    const std::complex<double> s(0, 2 * pi * row[0]);
    const std::complex<double> g =
        s * s * (s * s + wp * wp) /
        (std::pow(s, 4) + ws / q * std::pow(s, 3) +
         ((1 + a) * ws * ws + wb * wb) * s * s + wb * wb * ws / q * s +
         ws * ws * (wb * wb + a * wp * wp));
    EXPECT_NEAR(row[1], 20 * std::log10(std::abs(g)), 1e-4) << row[0];
  }
}

TEST(RadiatorCommand, SheetAndFiles) {
  const std::string folder = new_folder();
  const std::string svg = folder + "/sheet.svg", frd = folder + "/box.frd",
                    zma = folder + "/box.zma";
  const std::string line = "radiator --vb 45 --fb 24" + kWoofer + kRadiator;
  CommandOutput o = run_line(line + " --response --svg " + svg + " --frd " +
                             frd + " --zma " + zma);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(panel_quantities(read_file(svg)),
            (std::vector<std::string>{"SPL", "Impedance", "Excursion",
                                      "Radiator excursion", "Group delay",
                                      "Maximum SPL"}));
  EXPECT_NE(read_file(svg).find(">Xmax 25 mm<"), std::string::npos);
  CsvTable t = csv_table(o.out);
  expect_file_holds_table(frd, MeasurementKind::kFrd, t, "spl_db", "");
  expect_file_holds_table(zma, MeasurementKind::kZma, t, "impedance_ohm",
                          "impedance_phase_deg");
  EXPECT_EQ(read_file(frd).rfind(
                "* rodelak 1.1.0: the simulated passive-radiator box", 0),
            0u);
  std::filesystem::remove_all(folder);
}

// The cone on a 40 x 50 cm front, the listening axis 15 cm above it.
const std::string kGeometry =
    " --baffle-width 40 --baffle-height 50 --driver-x 20 --driver-y 15 "
    "--axis-x 20 --axis-y 30";

TEST(RadiatorCommand, BaffleAtTheCone) {
  // The piston is the cone's: the baffle command with the same Sd.
  const std::string baffle = "baffle --sd 330" + kGeometry;
  expect_heard_through_baffle(
      "radiator --vb 45 --fb 24 --fmax 5000" + kWoofer + kRadiator, kGeometry,
      baffle + " --fmin 10 --fmax 5000");
  expect_heard_through_baffle(
      "radiator --vb 45 --fb 24 --vas 70 --qts 0.39 --fs 24 --sd 330" +
          kRadiator,
      kGeometry, baffle + " --fmin 10 --fmax 1000", false);
}

TEST(RadiatorCommand, UsageErrors) {
  const std::string shape = " --vas 70 --qts 0.39 --fs 24";
  const struct {
    std::string options, err;
  } cases[] = {
      {" --vb 45",
       "no radiator given: name its datasheet with --radiator FILE"},
      {" --vb 45 --pr-sd 480 --pr-mms 180",
       "the radiator: missing for the small-signal set: fs, vas, qms (or for "
       "the mechanical set: cms, rms)"},
      {kRadiator, "--vb is required"},
      {" --vb 0" + kRadiator, "--vb: '0' must be greater than zero"},
      {" --vb 45 --radiators 0" + kRadiator,
       "--radiators: '0' must be a whole number of at least 1"},
      {" --vb 45 --radiators 1000000000" + kRadiator,
       "--radiators: '1000000000' is more than 1000000, the most offered"},
      {" --vb 45 --added-mass -1" + kRadiator,
       "--added-mass: '-1' must not be negative"},
      {" --vb 45 --added-mass 10 --fb 24" + kRadiator,
       "--added-mass: the added mass sets the tuning; give --added-mass or "
       "--fb, not both"},
      {" --vb 45 --added-mass 1e9" + kRadiator,
       "--added-mass: '1e9' tunes the box to 0.0"},
      {" --vb 45 --fb 40" + kRadiator,
       "--fb: '40' is above the tuning this radiator gives on this box "
       "without added mass, 38.6 Hz"},
      {" --vb 45 --fb 0.5" + kRadiator, "--fb: '0.5' is below 1 Hz"},
      {" --vb 45 --voltage 2" + kRadiator,
       "--voltage simulates the box and needs a complete driver"},
      {" --vb 45 --frd x.frd" + kRadiator,
       "--frd simulates the box and needs a complete driver"},
      {" --vb 45" + kRadiator + kGeometry, "--sd is required for a baffle"},
      // The cone of 330 cm^2 is 2 sqrt(330 / pi) = 20.498 cm across.
      {" --vb 45 --sd 330 --baffle-width 40 --baffle-height 50 --driver-x 20 "
       "--driver-y 10" +
           kRadiator,
       "--driver-y: '10' puts the driver over the baffle's bottom edge: its "
       "piston is 20.5 cm across"},
      {" --vb 45 --sd 330 --baffle-width 40 --driver-x 20" + kRadiator,
       "--baffle-height is required for a baffle"},
  };
  for (const auto& c : cases)
    expect_usage_error("radiator" + shape + c.options,
                       "rodelak: radiator: " + c.err);
}

}  // namespace
