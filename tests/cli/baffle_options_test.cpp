// The baffle on the box commands: the half-space simulation heard through
// the baffle response at the listener, and the options' usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "box_baffle.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "session.h"

namespace {

// The 8-inch woofer of the user guide, complete, and a 25 x 40 cm front with
// the woofer low and the listening axis 15 cm above it.
const std::string kWoofer =
    " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";
const std::string kGeometry =
    " --baffle-width 25 --baffle-height 40 --driver-x 12.5 --driver-y 15 "
    "--axis-x 12.5 --axis-y 30";
// The same piston on the baffle command: Sd 220 cm^2.
const std::string kBaffle = "baffle --sd 220" + kGeometry;

TEST(BoxBaffle, SimulationHeardThroughTheBaffle) {
  const std::string box =
      "vented --vb 40 --fb 32 --diameter 7 --xmax 7 --pe 100" + kWoofer;
  CsvTable half = response_of(box + " --fmax 20000");
  CsvTable with = response_of(box + kGeometry + " --fmax 20000");
  CsvTable baffle = response_of(kBaffle + " --fmin 10 --fmax 20000");
  EXPECT_EQ(with.header, half.header + ",baffle_db,baffle_phase_deg");
  ASSERT_EQ(with.rows.size(), half.rows.size());
  ASSERT_EQ(with.rows.size(), baffle.rows.size());
  // frequency, spl, |Z|, phase of Z, excursion, group delay, port speed,
  // max spl, then the baffle's level and phase.
  for (std::size_t i = 0; i < with.rows.size(); ++i) {
    const std::vector<double>&h = half.rows[i], &w = with.rows[i],
          &b = baffle.rows[i];
    SCOPED_TRACE(h[0]);
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(b[0], h[0]);
    EXPECT_NEAR(w[8], b[1], 1e-12);
    EXPECT_NEAR(w[9], b[2], 1e-12);
    EXPECT_NEAR(w[1], h[1] + b[1], 1e-9);
    EXPECT_NEAR(w[7], h[7] + b[1], 1e-9);
    for (int k : {0, 2, 3, 4, 6}) EXPECT_EQ(w[k], h[k]) << "column " << k;
  }

  // The group delay adds the baffle's, the slope of its phase: over
  // 0.02 Hz at 1 kHz.
  const std::string narrow = " --fmin 999.99 --fmax 1000.01";
  CsvTable gh = response_of(box + narrow),
           gw = response_of(box + kGeometry + narrow);
  ASSERT_EQ(gw.rows.size(), 2u);
  const double slope_ms =
      -std::remainder(gw.rows[1][9] - gw.rows[0][9], 360) / 360 / 0.02 * 1e3;
  EXPECT_NEAR(
      (gw.rows[0][5] + gw.rows[1][5]) / 2 - (gh.rows[0][5] + gh.rows[1][5]) / 2,
      slope_ms, 1e-6);

  // The figures of the box in half space stay, the baffle's are added.
  const nlohmann::json jh = json_of(box + " --fmax 20000"),
                       jw = json_of(box + kGeometry + " --fmax 20000"),
                       jb = json_of(kBaffle + " --fmin 10 --fmax 20000");
  for (const char* key :
       {"sensitivity_db", "response_f3_hz", "peak_db", "port_velocity_max_m_s"})
    EXPECT_EQ(jw[key], jh[key]) << key;
  EXPECT_EQ(jw["baffle"], jb);
}

TEST(BoxBaffle, FrdAndSheetCarryTheBaffle) {
  const std::string folder = new_folder();
  const std::string box = "closed --vb 40" + kWoofer + " --fmax 20000";
  ASSERT_EQ(run_line(box + " --frd " + folder + "/half.frd").status, 0);
  ASSERT_EQ(run_line(box + kGeometry + " --frd " + folder + "/with.frd").status,
            0);
  const std::string half_text = read_file(folder + "/half.frd"),
                    with_text = read_file(folder + "/with.frd");
  MeasurementFile h = read_measurement(half_text, "h", MeasurementKind::kFrd);
  MeasurementFile w = read_measurement(with_text, "w", MeasurementKind::kFrd);
  CsvTable b = response_of(kBaffle + " --fmin 10 --fmax 20000");
  ASSERT_EQ(h.points.size(), b.rows.size());
  ASSERT_EQ(w.points.size(), b.rows.size());
  for (std::size_t i = 0; i < b.rows.size(); ++i) {
    EXPECT_NEAR(w.points[i].value, h.points[i].value + b.rows[i][1], 1e-9);
    EXPECT_NEAR(
        std::remainder(
            w.points[i].phase_deg - h.points[i].phase_deg - b.rows[i][2], 360),
        0, 1e-9);
  }
  EXPECT_NE(with_text.find("with its baffle at the listener"),
            std::string::npos);

  // The sheet's SPL panel is at the listener; its impedance is the box's.
  auto curve = [](const std::string& svg, const std::string& name) {
    const std::size_t at = svg.find("data-name=\"" + name + "\"");
    return at == std::string::npos ? ""
                                   : svg.substr(at, svg.find('>', at) - at);
  };
  ASSERT_EQ(run_line(box + " --svg " + folder + "/half.svg").status, 0);
  ASSERT_EQ(run_line(box + kGeometry + " --svg " + folder + "/with.svg").status,
            0);
  const std::string half_svg = read_file(folder + "/half.svg"),
                    with_svg = read_file(folder + "/with.svg");
  EXPECT_NE(curve(with_svg, "spl"), curve(half_svg, "spl"));
  EXPECT_NE(curve(with_svg, "impedance"), "");
  EXPECT_EQ(curve(with_svg, "impedance"), curve(half_svg, "impedance"));
  std::filesystem::remove_all(folder);
}

TEST(BoxBaffle, NormalizedResponseWithTheBaffle) {
  // Without a complete driver: the normalized level through the baffle.
  const std::string box = "closed --vas 62 --qts 0.34 --fs 28 --sd 220";
  CsvTable half = response_of(box), with = response_of(box + kGeometry);
  CsvTable b = response_of(kBaffle + " --fmin 10 --fmax 1000");
  EXPECT_EQ(with.header, "frequency_hz,spl_db,baffle_db,baffle_phase_deg");
  ASSERT_EQ(with.rows.size(), half.rows.size());
  for (std::size_t i = 0; i < with.rows.size(); ++i) {
    EXPECT_NEAR(with.rows[i][1], half.rows[i][1] + b.rows[i][1], 1e-9);
    EXPECT_EQ(with.rows[i][3], b.rows[i][2]);
  }
  EXPECT_TRUE(json_of(box + kGeometry).contains("baffle"));
  // And its table lines after the box's.
  CommandOutput o = run_line(box + kGeometry);
  EXPECT_NE(o.out.find("\nbaffle: level at low frequency"), std::string::npos)
      << o.out;
}

TEST(BoxBaffle, ArrangedAndFilteredResponseThroughTheBaffle) {
  // Two drivers behind a high-pass, and isobaric pairs behind one without a
  // complete driver: the baffle acts on the arranged, filtered response.
  const std::string range = " --fmin 10 --fmax 1000";
  expect_heard_through_baffle(
      "vented --vb 80 --fb 32 --diameter 7 --xmax 7 --drivers 2 "
      "--highpass 20" +
          kWoofer,
      kGeometry, kBaffle + range);
  expect_heard_through_baffle(
      "closed --vas 62 --qts 0.34 --fs 28 --sd 220 --isobaric --highpass 30",
      kGeometry, kBaffle + range, false);
}

TEST(BoxBaffle, DatasheetsSpeedOfSound) {
  // With the datasheet's cs the response is that of 343.2 m/s at
  // f 343.2 / cs: the same ratio of size to wavelength.
  const std::string folder = new_folder();
  const std::string sheet = folder + "/woofer.json";
  write_file(sheet,
             "{\"fs\": 28, \"qts\": 0.34, \"vas\": 62, \"sd\": 220, "
             "\"cs\": 330}");
  CsvTable with = response_of("closed --driver " + sheet + kGeometry);
  CsvTable b =
      response_of(kBaffle + " --fmin " + std::to_string(10 * 343.2 / 330) +
                  " --fmax " + std::to_string(1000 * 343.2 / 330));
  ASSERT_EQ(with.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < b.rows.size(); ++i)
    EXPECT_NEAR(with.rows[i][2], b.rows[i][1], 1e-4) << with.rows[i][0];
  std::filesystem::remove_all(folder);
}

TEST(BoxBaffle, UsageErrors) {
  const std::string closed = "closed --vas 62 --qts 0.34 --fs 28 --sd 220";
  const struct {
    std::string line, err;
  } cases[] = {
      {closed + " --baffle-width 25 --baffle-height 40 --driver-x 12.5",
       "closed: --driver-y is required for a baffle: the baffle needs "
       "--baffle-width, --baffle-height, --driver-x and --driver-y"},
      {closed + " --distance 3",
       "closed: --baffle-width is required for a "
       "baffle"},
      {"closed --vas 62 --qts 0.34 --fs 28" + kGeometry,
       "closed: --sd is required for a baffle"},
      // 2 sqrt(220 / pi) = 16.7 cm across.
      {closed +
           " --baffle-width 25 --baffle-height 40 --driver-x 5 --driver-y 15",
       "closed: --driver-x: '5' puts the driver over the baffle's left edge: "
       "its piston is 16.7 cm across"},
      {"vented --vb 40 --fb 32" + kWoofer + kGeometry + " --horizontal 95",
       "vented: --horizontal: '95' must be strictly between -90 and 90"},
      {"vented --vb 40 --fb 32" + kWoofer + kGeometry + " --distance 0.3",
       "vented: --distance: '0.3' is closer than the baffle"},
      {closed +
           " --baffle-width 400 --baffle-height 40 --driver-x 200 --driver-y "
           "15",
       "closed: --distance: the default of 2 m is closer than the baffle: its "
       "farthest corner is 2.02 m from the axis point"},
      {"vented --vb 40 --fb 32" + kWoofer + kGeometry + " --driver-z x",
       "vented: --driver-z: 'x' is not a decimal number"},
  };
  for (const auto& c : cases) expect_usage_error(c.line, "rodelak: " + c.err);
}

}  // namespace
