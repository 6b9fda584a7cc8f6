// baffle: the step and the edges' ripple at the listener, its figures,
// files and usage errors.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "formats/measurement_file.h"
#include "measurement_files.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// A 16 cm piston centred on a 20 x 30 cm front.
const std::string kBaffle =
    "baffle --baffle-width 20 --baffle-height 30 --driver-x 10 --driver-y 15 "
    "--piston-diameter 16";

TEST(BaffleCommand, FiguresOfTheStep) {
  Json j = json_of(kBaffle);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "delay_ms", "dip_db", "dip_hz", "half_step_hz",
                      "low_frequency_db", "off_axis_deg", "peak_db", "peak_hz",
                      "ripple_db", "shelf_estimate_hz"}));
  // On the driver's axis: 20 log10(1/2); 115 / 0.20 m.
  EXPECT_NEAR(j["low_frequency_db"].get<double>(), -6.02059991327962, 1e-9);
  EXPECT_NEAR(j["shelf_estimate_hz"].get<double>(), 575, 1e-9);
  EXPECT_EQ(j["delay_ms"].get<double>(), 0);
  EXPECT_EQ(j["off_axis_deg"].get<double>(), 0);
  // The flat front's half-way point lies well below the rule of thumb.
  EXPECT_LT(j["half_step_hz"].get<double>(), 0.75 * 575);
  EXPECT_GT(j["half_step_hz"].get<double>(), 0.25 * 575);

  // The peak and the dip above it are the response's rows.
  CsvTable t = response_of(kBaffle);
  EXPECT_EQ(t.header, "frequency_hz,baffle_db,baffle_phase_deg");
  EXPECT_EQ(t.rows.front()[0], 20);
  EXPECT_EQ(t.rows.back()[0], 20000);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < t.rows.size(); ++i)
    if (t.rows[i][1] > t.rows[peak][1]) peak = i;
  double dip = HUGE_VAL;
  for (std::size_t i = peak + 1; i < t.rows.size(); ++i)
    dip = std::min(dip, t.rows[i][1]);
  EXPECT_EQ(j["peak_db"].get<double>(), t.rows[peak][1]);
  EXPECT_EQ(j["peak_hz"].get<double>(), t.rows[peak][0]);
  EXPECT_EQ(j["dip_db"].get<double>(), dip);
  EXPECT_NEAR(j["ripple_db"].get<double>(), t.rows[peak][1] - dip, 1e-12);

  // The table, and a line for a figure left out: a range that ends on the
  // rising step has its peak in the last row.
  CommandOutput o = run_line(kBaffle + " --fmax 100");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')),
            "level at low frequency        -6.02 dB");
  EXPECT_NE(o.out.find("\nno dip: the level is largest at the top of the "
                       "range\n"),
            std::string::npos)
      << o.out;
  EXPECT_FALSE(json_of(kBaffle + " --fmax 100").contains("ripple_db"));

  // Heard from the side over the driver, 0.2410 m from it at 0.5 m from
  // the axis point: 20 log10(r / (2 rs)) = 0.3176 dB by python3's math, and
  // no step down to halve.
  const std::string side =
      "baffle --baffle-width 40 --baffle-height 40 --driver-x 5 --driver-y 20 "
      "--axis-x 35 --axis-y 20 --horizontal -70 --distance 0.5 "
      "--piston-diameter 4";
  Json s = json_of(side);
  EXPECT_NEAR(s["low_frequency_db"].get<double>(), 0.3176209056195722, 1e-9);
  EXPECT_FALSE(s.contains("half_step_hz"));
  EXPECT_NE(run_line(side).out.find("\nhalf-way point of the step: none, the "
                                    "low-frequency level is not below 0 dB\n"),
            std::string::npos);
}

TEST(BaffleCommand, WideBaffleAndThePistonsSize) {
  // A 16 cm piston on a 10 m square, 30 degrees off axis at 8 m: the
  // piston alone, 20 log10 |2 J1(u)/u| with u = ka sin 30 at 3 kHz, by
  // mpmath; Sd = pi 8^2 cm^2 is the same piston.
  const std::string wide =
      "baffle --baffle-width 1000 --baffle-height 1000 --driver-x 500 "
      "--driver-y 500 --distance 8 --horizontal 30 --fmin 2000 --fmax 3000";
  CsvTable d = response_of(wide + " --piston-diameter 16");
  CsvTable s = response_of(wide + " --sd 201.061929829747");
  ASSERT_EQ(d.rows.back()[0], 3000);
  EXPECT_NEAR(d.rows.back()[1], -5.9079345649362, 0.01);
  ASSERT_EQ(d.rows.size(), s.rows.size());
  for (std::size_t i = 0; i < d.rows.size(); ++i)
    EXPECT_NEAR(d.rows[i][1], s.rows[i][1], 1e-9);
}

TEST(BaffleCommand, PathDelayAndOffsetDrivers) {
  // A driver 10 cm above the axis point at 2 m arrives
  // (sqrt(2^2 + 0.1^2) - 2) / 343.2 s later, by mpmath.
  Json above = json_of(
      "baffle --baffle-width 20 --baffle-height 32 --driver-x 10 --driver-y "
      "21 --axis-x 10 --axis-y 11 --piston-diameter 2.5");
  EXPECT_NEAR(above["delay_ms"].get<double>(), 0.00727983522750167, 1e-12);
  EXPECT_NEAR(above["off_axis_deg"].get<double>(),
              std::atan2(0.1, 2) * 180 / 3.14159265358979323846, 1e-9);

  // A tweeter centred on a square front ripples more than off centre.
  const std::string square =
      "baffle --baffle-width 30 --baffle-height 30 --piston-diameter 2.5";
  const double centred =
      json_of(square + " --driver-x 15 --driver-y 15")["ripple_db"];
  const double offset =
      json_of(square + " --driver-x 10 --driver-y 19")["ripple_db"];
  EXPECT_GT(centred, offset + 1) << centred << " against " << offset;
}

TEST(BaffleCommand, FrdAndPicture) {
  const std::string folder = new_folder();
  const std::string frd = folder + "/baffle.frd", svg = folder + "/baffle.svg";
  CommandOutput o =
      run_line(kBaffle + " --response --frd " + frd + " --svg " + svg);
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  const std::string text = read_file(frd);
  expect_file_holds_table(frd, MeasurementKind::kFrd, t, "baffle_db",
                          "baffle_phase_deg");
  EXPECT_EQ(text.rfind("* rodelak 1.1.0: the baffle at the listener", 0), 0u);
  EXPECT_NE(text.find("half space"), std::string::npos);
  EXPECT_NE(text.find("\n* rodelak " + kBaffle), std::string::npos);

  // The picture: the level with its marks, and the baffle to scale.
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(read_file(svg).c_str()), tinyxml2::XML_SUCCESS);
  std::map<std::string, const tinyxml2::XMLElement*> by_class;
  std::vector<std::string> texts;
  std::function<void(const tinyxml2::XMLElement*)> walk =
      [&](const tinyxml2::XMLElement* e) {
        for (; e; e = e->NextSiblingElement()) {
          if (const char* c = e->Attribute("class")) by_class[c] = e;
          if (e->GetText()) texts.push_back(e->GetText());
          walk(e->FirstChildElement());
        }
      };
  walk(doc.RootElement());
  for (const char* c : {"curve", "half-space", "low-frequency", "half-step",
                        "outline", "driver", "axis-point"})
    EXPECT_TRUE(by_class.count(c)) << c;
  for (const char* name : {"Frequency (Hz)", "Level (dB)", "x (cm)", "y (cm)"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
  // The half-way point at its frequency on the log axis, 20 Hz to 20 kHz
  // over 800 px from x = 70.
  const double half = json_of(kBaffle)["half_step_hz"];
  EXPECT_NEAR(by_class["half-step"]->DoubleAttribute("x1"),
              70 + 800 * std::log10(half / 20) / 3, 0.06);
  // The outline 20 x 30 and the piston 16 across, to one scale.
  std::istringstream points(by_class["outline"]->Attribute("points"));
  std::vector<double> xs, ys;
  for (std::string p; points >> p;) {
    xs.push_back(std::stod(p.substr(0, p.find(','))));
    ys.push_back(std::stod(p.substr(p.find(',') + 1)));
  }
  ASSERT_EQ(xs.size(), 4u);
  const double w = *std::max_element(xs.begin(), xs.end()) -
                   *std::min_element(xs.begin(), xs.end());
  const double h = *std::max_element(ys.begin(), ys.end()) -
                   *std::min_element(ys.begin(), ys.end());
  EXPECT_NEAR(h / w, 1.5, 0.01);
  EXPECT_NEAR(by_class["driver"]->DoubleAttribute("r") / w, 8.0 / 20, 0.01);
  std::filesystem::remove_all(folder);
}

TEST(BaffleCommand, UsageErrors) {
  const std::string folder = new_folder();
  const std::string files =
      " --frd " + folder + "/x.frd --svg " + folder + "/x.svg";
  const std::string geometry =
      "baffle --baffle-width 20 --baffle-height 30 --driver-x 10 --driver-y "
      "15";
  const struct {
    std::string line, err;
  } cases[] = {
      {"baffle --baffle-width 0 --baffle-height 30 --driver-x 10 --driver-y "
       "15 --piston-diameter 16",
       "--baffle-width: '0' must be greater than zero"},
      {"baffle --baffle-width 20 --baffle-height nan --driver-x 10 --driver-y "
       "15 --piston-diameter 16",
       "--baffle-height: 'nan' is not a finite number"},
      {geometry + " --piston-diameter -2",
       "--piston-diameter: '-2' must be greater than zero"},
      {geometry + " --sd 0", "--sd: '0' must be greater than zero"},
      {kBaffle + " --distance 0", "--distance: '0' must be greater than zero"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x inf --driver-y "
       "15 --piston-diameter 16",
       "--driver-x: 'inf' is not a finite number"},
      {kBaffle + " --axis-x 10 --axis-y 1,5",
       "--axis-y: '1,5' is not a decimal number"},
      {kBaffle + " --driver-z nan", "--driver-z: 'nan' is not a finite number"},
      {kBaffle + " --horizontal 90",
       "--horizontal: '90' must be strictly between -90 and 90 degrees"},
      {kBaffle + " --vertical -90",
       "--vertical: '-90' must be strictly between -90 and 90 degrees"},
      {kBaffle + " --horizontal -inf",
       "--horizontal: '-inf' is not a finite number"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 7 --driver-y "
       "15 --piston-diameter 16",
       "--driver-x: '7' puts the driver over the baffle's left edge: its "
       "piston is 16.0 cm across and its centre must lie from 8.00 to 12.0 "
       "cm"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 12.5 "
       "--driver-y 15 --piston-diameter 16",
       "--driver-x: '12.5' puts the driver over the baffle's right edge"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 10 --driver-y "
       "7.9 --piston-diameter 16",
       "--driver-y: '7.9' puts the driver over the baffle's bottom edge"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 10 --driver-y "
       "23 --sd 201.06",
       "--driver-y: '23' puts the driver over the baffle's top edge: its "
       "piston is 16.0 cm across"},
      // Wider than the baffle: no centre fits, on the axis it overhangs.
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 10 --driver-y "
       "15 --piston-diameter 21",
       "--driver-x: '10': no place on the baffle fits the driver: its piston "
       "is 21.0 cm across, wider than the baffle's width of 20.0 cm"},
      {"baffle --baffle-width 30 --baffle-height 20 --driver-x 0 --driver-y "
       "10 --piston-diameter 20.5",
       "--driver-x: '0' puts the driver over the baffle's left edge"},
      {"baffle --baffle-width 30 --baffle-height 20 --driver-x 15 --driver-y "
       "10 --piston-diameter 20.5",
       "--driver-y: '10': no place on the baffle fits the driver: its piston "
       "is 20.5 cm across, wider than the baffle's height of 20.0 cm"},
      {kBaffle + " --axis-x 20.5 --axis-y 3",
       "--axis-x: '20.5' is off the baffle: the axis point lies from 0 to "
       "20.0 cm"},
      {kBaffle + " --axis-x 3 --axis-y -1",
       "--axis-y: '-1' is off the baffle: the axis point lies from 0 to 30.0 "
       "cm"},
      {kBaffle + " --axis-x 3", "--axis-x needs --axis-y: give both"},
      {kBaffle + " --axis-y 3", "--axis-y needs --axis-x: give both"},
      // sqrt(0.10^2 + 0.15^2) m from the driver's centre to each corner.
      {kBaffle + " --distance 0.15",
       "--distance: '0.15' is closer than the baffle: its farthest corner is "
       "0.180 m from the axis point"},
      {"baffle --baffle-width 20 --driver-x 10 --driver-y 15 "
       "--piston-diameter 16",
       "--baffle-height is required: the baffle needs --baffle-width, "
       "--baffle-height, --driver-x and --driver-y"},
      {geometry, "a piston is required: --piston-diameter CM or --sd CM2"},
      {kBaffle + " --sd 200",
       "--piston-diameter and --sd cannot be used together"},
      // 400 m of edge at 100 kHz, and a speck of a piston at the edge.
      {"baffle --baffle-width 10000 --baffle-height 10000 --driver-x 5000 "
       "--driver-y 5000 --piston-diameter 16 --distance 100",
       "the baffle needs more than a million edge elements at 100000 Hz"},
      {"baffle --baffle-width 20 --baffle-height 30 --driver-x 0.00001 "
       "--driver-y 15 --piston-diameter 0.00002",
       "the baffle needs more than a million edge elements"},
      {kBaffle + " --response --json",
       "--response and --json cannot be used together"},
      {kBaffle + " --fmin 30000", "--fmin: '30000' must be below --fmax"},
  };
  for (const auto& c : cases) {
    expect_usage_error(c.line + files, "rodelak: baffle: " + c.err);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.line;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
