// frd: the look at a measured response, the files it writes and its usage
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "formats/measurement_file.h"
#include "pictures.h"
#include "session.h"

namespace {

using Complex = std::complex<double>;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

// The made-up woofer: a closed box's high-pass (60 Hz, Q 0.707) and a
// Butterworth low-pass (2.5 kHz), both second order, minimum phase.
Complex woofer(double f) {
  const Complex s(0, f), h = s / 60.0, l = s / 2500.0;
  return h * h / (h * h + h / 0.707 + 1.0) / (l * l + std::sqrt(2.0) * l + 1.0);
}

// Its phase, unwrapped from 20 Hz: about +180 degrees there.
double woofer_phase_deg(double f) { return std::arg(woofer(f)) * 180 / kPi; }

double wrapped(double deg) { return deg - 360 * std::floor(deg / 360 + 0.5); }

// The woofer as measured at 87 dB and 24 rows an octave from 20 Hz to
// 20480 Hz, 1.5 ms late, its phase with 20 degrees of noise alternating in
// sign (large against the minimum phase's own error, so that the delay fit's
// residual is the noise's), as this python3 writes it:
//   f = float('%.5g' % (20 * 2 ** (i / 24)))                 i = 0 .. 240
//   level = 87 + 20 log10 |h(f)|
//   phase = deg(arg h(f)) - 360 f 1.5e-3 + (20 if i odd else -20),
//           wrapped to [-180, 180)
//   '%.5g %.3f %.2f' % (f, level, phase)
// Without `phase` the rows stop after the level.
std::string woofer_frd(bool phase = true) {
  std::string text = "* a woofer measured at 0.5 m\n";
  char line[100];
  for (int i = 0; i <= 240; ++i) {
    std::snprintf(line, sizeof line, "%.5g", 20 * std::pow(2.0, i / 24.0));
    const double f = std::stod(line);
    const double level = 87 + 20 * std::log10(std::abs(woofer(f)));
    const double deg = wrapped(std::arg(woofer(f)) * 180 / kPi -
                               360 * f * 1.5e-3 + (i % 2 ? 20 : -20));
    if (phase)
      std::snprintf(line, sizeof line, "%.5g %.3f %.2f\n", f, level, deg);
    else
      std::snprintf(line, sizeof line, "%.5g %.3f\n", f, level);
    text += line;
  }
  return text;
}

// A folder holding the woofer's file as woofer.frd.
struct Folder {
  std::string dir = new_folder();
  std::string frd = dir + "/woofer.frd";
  Folder() { write_file(frd, woofer_frd()); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

MeasurementFile read_back(const std::string& file) {
  MeasurementFile m =
      read_measurement(read_file(file), file, MeasurementKind::kFrd);
  EXPECT_EQ(m.error, "") << file;
  return m;
}

TEST(FrdCommand, TableOfAMeasuredWoofer) {
  Folder d;
  // By numpy on the file's text: the median of the levels; the slopes by
  // least squares of level on log2 f over the nine rows of each end's
  // third of an octave (11.8024, -12.0385); the band of the 176 rows within
  // 10 dB of the median; the delay (1.50053 ms) and the rms residual
  // (19.9986 degrees) by least squares of d = phase - exact minimum phase on
  // c - 360 f tau over that band.
  CommandOutput o = run_line("frd " + d.frd);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "range                    20.0 to 20480 Hz\n"
            "rows                     241\n"
            "phase                    measured\n"
            "median level             84.9 dB\n"
            "slope of the low end     11.8 dB/octave\n"
            "slope of the high end    -12.0 dB/octave\n"
            "excess delay             1.50 ms\n"
            "delay fitted over        30.8 to 4833 Hz\n"
            "rms residual of the fit  20.0 deg\n");
  EXPECT_EQ(o.err, "");

  const Json j = json_of("frd " + d.frd);
  std::vector<std::string> keys;
  const auto ordered =
      nlohmann::ordered_json::parse(run_line("frd " + d.frd + " --json").out);
  for (auto it = ordered.begin(); it != ordered.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "range_hz", "rows", "has_phase", "median_db",
                "slope_low_db_per_octave", "slope_high_db_per_octave",
                "excess_delay_ms", "delay_band_hz", "delay_residual_deg"}));
  EXPECT_EQ(j["range_hz"], Json::array({20.0, 20480.0}));
  EXPECT_EQ(j["rows"], 241);
  EXPECT_EQ(j["has_phase"], true);
  EXPECT_EQ(j["median_db"], 84.913);
  EXPECT_NEAR(j["slope_low_db_per_octave"].get<double>(), 11.80235079, 1e-6);
  EXPECT_NEAR(j["slope_high_db_per_octave"].get<double>(), -12.03847472, 1e-6);
  // A noisy measurement's delay is recovered within 10 us.
  EXPECT_NEAR(j["excess_delay_ms"].get<double>(), 1.50053, 0.010);
  EXPECT_EQ(j["delay_band_hz"], Json::array({30.844, 4832.6}));
  EXPECT_NEAR(j["delay_residual_deg"].get<double>(), 19.9986, 0.1);
}

TEST(FrdCommand, MinimumPhaseFileHoldsTheLevelWithItsPhase) {
  Folder d;
  const std::string out = d.path("minimum.frd");
  CommandOutput o = run_line("frd " + d.frd + " --minimum-phase " + out);
  ASSERT_EQ(o.status, 0) << o.err;
  const MeasurementFile in = read_back(d.frd), m = read_back(out);
  ASSERT_EQ(m.points.size(), in.points.size());
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    const MeasurementPoint& p = m.points[i];
    SCOPED_TRACE(p.f_hz);
    EXPECT_EQ(p.f_hz, in.points[i].f_hz);
    EXPECT_EQ(p.value, in.points[i].value);
    // The closed form's phase: within 2 degrees from 40 Hz to 10 kHz and
    // 10 degrees at the ends.
    const double tolerance = p.f_hz >= 40 && p.f_hz <= 10000 ? 2 : 10;
    EXPECT_NEAR(wrapped(p.phase_deg - woofer_phase_deg(p.f_hz)), 0, tolerance);
    EXPECT_LE(std::fabs(p.phase_deg), 180);
  }
}

TEST(FrdCommand, RemoveDelayTakesOutTheEstimateOrTheGivenDelay) {
  Folder d;
  const std::string estimated = d.path("estimated.frd"),
                    given = d.path("given.frd");
  CommandOutput o =
      run_line("frd " + d.frd + " --json --remove-delay " + estimated);
  ASSERT_EQ(o.status, 0) << o.err;
  const double tau_s =
      Json::parse(o.out)["excess_delay_ms"].get<double>() / 1e3;
  o = run_line("frd " + d.frd + " --remove-delay " + given + " --delay 1.5");
  ASSERT_EQ(o.status, 0) << o.err;

  const MeasurementFile in = read_back(d.frd), a = read_back(estimated),
                        b = read_back(given);
  ASSERT_EQ(a.points.size(), in.points.size());
  ASSERT_EQ(b.points.size(), in.points.size());
  for (std::size_t i = 0; i < in.points.size(); ++i) {
    const double f = in.points[i].f_hz, phase = in.points[i].phase_deg;
    SCOPED_TRACE(f);
    EXPECT_EQ(a.points[i].value, in.points[i].value);
    EXPECT_NEAR(wrapped(a.points[i].phase_deg - phase - 360 * f * tau_s), 0,
                1e-6);
    // Less the delay it was made with: the woofer's phase and its noise,
    // to the file's two decimals.
    EXPECT_NEAR(wrapped(b.points[i].phase_deg - woofer_phase_deg(f) -
                        (i % 2 ? 20 : -20)),
                0, 0.006);
    EXPECT_LE(std::fabs(b.points[i].phase_deg), 180);
  }
}

TEST(FrdCommand, SmoothedFileAgainstAWindowAverage) {
  Folder d;
  const std::string out = d.path("third.frd");
  CommandOutput o = run_line("frd " + d.frd + " --smooth 3 " + out);
  ASSERT_EQ(o.status, 0) << o.err;
  const MeasurementFile m = read_back(out);
  ASSERT_EQ(m.points.size(), 241u);
  // numpy on the file's text: over [f 2^(-1/6), f 2^(1/6)] cut at the ends,
  // dB and the phase (unwrapped row to row) linear in ln f, trapezoids in
  // ln f between the rows inside and the window's ends;
  // 10 log10(mean |H|^2) and arg(mean H).
  struct Row {
    std::size_t i;
    double db, deg;
  };
  for (const Row& r : {Row{0, 68.8927874127489, 138.00250774481825},
                       Row{1, 69.16008789776401, 137.42617159966855},
                       Row{100, 86.99450007569509, 167.61395154275493},
                       Row{240, 51.50970881986352, -166.47088769859474}}) {
    SCOPED_TRACE(r.i);
    EXPECT_NEAR(m.points[r.i].value, r.db, 1e-6);
    EXPECT_NEAR(wrapped(m.points[r.i].phase_deg - r.deg), 0, 1e-5);
  }
}

// The same woofer without its phase, and with group delay in its third
// column as a header names it: its level alone, the minimum phase standing
// in for the phase, the delay left out.
TEST(FrdCommand, LevelAloneAndGroupDelay) {
  Folder d;
  const std::string level = d.path("level.frd"), delay = d.path("delay.frd");
  write_file(level, woofer_frd(false));
  std::string grouped = "Freq(Hz) Data: db(Response), Group Delay (sec)\n";
  for (const MeasurementPoint& p : read_back(d.frd).points)
    grouped +=
        std::to_string(p.f_hz) + " " + std::to_string(p.value) + " 0.0015\n";
  write_file(delay, grouped);

  // The figures of the level as in the table above.
  const std::string figures =
      "median level           84.9 dB\n"
      "slope of the low end   11.8 dB/octave\n"
      "slope of the high end  -12.0 dB/octave\n";
  CommandOutput o = run_line("frd " + level);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "range                  20.0 to 20480 Hz\n"
            "rows                   241\n"
            "phase                  none, the level alone\n" +
                figures);
  const Json j = json_of("frd " + level);
  EXPECT_EQ(j["has_phase"], false);
  EXPECT_FALSE(j.contains("excess_delay_ms"));

  expect_usage_error(
      "frd " + delay,
      "rodelak: frd: '" + delay + "' line 1: the header names a group delay");
  const std::string minimum = d.path("minimum.frd");
  o = run_line("frd " + delay + " --minimum-phase " + minimum);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "range                  20.0 to 20480 Hz\n"
            "rows                   241\n"
            "phase                  third column ignored\n" +
                figures);
  const MeasurementFile m = read_back(minimum);
  ASSERT_EQ(m.points.size(), 241u);
  EXPECT_TRUE(m.has_phase);
  EXPECT_NEAR(m.points[120].phase_deg, woofer_phase_deg(m.points[120].f_hz), 2);

  // Smoothed, the level stays alone: the window averages of the level with
  // a phase (above), which the power average does not use.
  const std::string third = d.path("third.frd");
  o = run_line("frd " + level + " --smooth 3 " + third);
  ASSERT_EQ(o.status, 0) << o.err;
  const MeasurementFile s = read_back(third);
  ASSERT_EQ(s.points.size(), 241u);
  EXPECT_FALSE(s.has_phase);
  EXPECT_NEAR(s.points[0].value, 68.8927874127489, 1e-6);
  EXPECT_NEAR(s.points[100].value, 86.99450007569509, 1e-6);

  expect_usage_error("frd " + level + " --remove-delay " + d.path("x.frd"),
                     "rodelak: frd: --remove-delay: '" + level +
                         "' has no phase to take a delay out of");
  const std::string svg = d.path("level.svg");
  ASSERT_EQ(run_line("frd " + level + " --svg " + svg).status, 0);
  EXPECT_EQ(panel_quantities(read_file(svg)),
            (std::vector<std::string>{"Level", "Minimum phase"}));
}

TEST(FrdCommand, PictureOfLevelAndPhase) {
  Folder d;
  const std::string svg = d.path("woofer.svg");
  CommandOutput o = run_line("frd " + d.frd + " --svg " + svg);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string picture = read_file(svg);
  EXPECT_EQ(panel_quantities(picture),
            (std::vector<std::string>{
                "Level", "Phase less the excess delay, minimum phase dashed"}));
  // The minimum phase, dashed beside the measured one.
  EXPECT_NE(picture.find("class=\"guide\""), std::string::npos);
}

TEST(FrdCommand, UsageErrors) {
  Folder d;
  const std::string few = d.path("few.frd"), narrow = d.path("narrow.frd"),
                    spread = d.path("spread.frd"), out = d.path("out.frd");
  write_file(few, "20 80 0\n40 80 0\n80 80 0\n160 80 0\n320 80 0\n");
  std::string rows, wide;
  for (int i = 0; i < 12; ++i) {
    rows += std::to_string(1000 + 50 * i) + " 80 0\n";
    // Levels 100 dB apart: no row within 10 dB of the median.
    wide += std::to_string(20 * (i + 1)) + (i % 2 ? " 100 0\n" : " 0 0\n");
  }
  write_file(narrow, rows);
  // Frequencies whose ratio is beyond a double: no frequency axis.
  const std::string vast = d.path("vast.frd");
  write_file(vast, "1e-300 80 0\n1e10 80 0\n");
  // The same over eight rows: too wide a range for a minimum phase too.
  const std::string vast8 = d.path("vast8.frd");
  write_file(vast8,
             "1e-300 80\n1e-250 80\n1e-200 80\n1e-150 80\n1e-100 80\n"
             "1e-50 80\n1 80\n1e10 80\n");
  const std::string bad = d.path("bad.frd");
  write_file(bad, "20 80 0\n40 x 0\n80 80 0\n");
  write_file(spread, wide);
  const std::string q = "rodelak: frd: ", w = d.frd + " ";
  struct Case {
    std::string args, err;
  };
  for (const Case& c : std::vector<Case>{
           {w + "--smooth 5 " + out, q + "--smooth: '5' is not 1, 2, 3, 6, 12"},
           {w + "--smooth x " + out, q + "--smooth: 'x' is not 1, 2, 3, 6, 12"},
           {w + "--smooth 6", q + "--smooth takes N and FILE"},
           {w + "--delay 1", q + "--delay is the delay --remove-delay takes"},
           {w + "--remove-delay " + out + " --delay 1,5",
            q + "--delay: '1,5' is not a decimal number"},
           // All or none: the first output is not written either.
           {w + "--minimum-phase " + out + " --smooth 3 " + d.frd,
            q + "--smooth '" + d.frd + "': would replace the input"},
           {w + "--minimum-phase " + out + " --svg " + out,
            q + "--svg '" + out + "': --minimum-phase '" + out +
                "' writes the same file"},
           {few + " --minimum-phase " + out,
            q + "--minimum-phase: '" + few +
                "' has fewer than eight rows: a minimum phase needs eight "
                "rows over an octave at least"},
           {narrow + " --minimum-phase " + out,
            q + "--minimum-phase: '" + narrow + "' spans less than an octave"},
           {spread + " --remove-delay " + out,
            q + "--remove-delay: no delay estimate: only 0 of '" + spread +
                "''s rows lie within 10 dB of its median level; the estimate "
                "needs eight; give the delay with --delay"},
           {d.path("none.frd"), q + "'" + d.path("none.frd") + "': "},
           {bad, q + "'" + bad + "' line 2: "},
           {vast + " --svg " + out,
            q + "--svg: '" + vast +
                "' spans 1e-300 to 1e+10 Hz, too wide a range to draw"},
           {bad + " --minimum-phase " + out, q + "'" + bad + "' line 2: "},
           {vast8 + " --minimum-phase " + out,
            q + "--minimum-phase: '" + vast8 +
                "' reaches beyond 1e-6 Hz to 1e12 Hz, the range a minimum "
                "phase is computed over\n"},
       }) {
    expect_usage_error("frd " + c.args, c.err);
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}

// A file too small to estimate a delay from is still shown, and says why.
TEST(FrdCommand, FewRowsLeaveTheDelayOut) {
  const std::string dir = new_folder(), few = dir + "/few.frd";
  write_file(few, "20 80 10\n40 86 0\n80 90 -10\n160 90 -20\n320 90 -30\n");
  CommandOutput o = run_line("frd " + few);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "range                  20.0 to 320 Hz\n"
            "rows                   5\n"
            "phase                  measured\n"
            "median level           90.0 dB\n"
            "slope of the low end   6.00 dB/octave\n"
            "slope of the high end  0 dB/octave\n"
            "excess delay           none: '" +
                few +
                "' has fewer than eight rows: a minimum phase needs eight "
                "rows over an octave at least\n");
  const Json j = json_of("frd " + few);
  EXPECT_TRUE(j["excess_delay_ms"].is_null());
  EXPECT_TRUE(j["delay_band_hz"].is_null());
  EXPECT_TRUE(j["delay_residual_deg"].is_null());
}

// The minimum phase says where it departs from the file: an end's slope
// beyond what its tails take, a range wider than its largest grid.
TEST(FrdCommand, TailsAndGridSaySo) {
  const std::string dir = new_folder(), rising = dir + "/rising.frd",
                    wide = dir + "/wide.frd", out = dir + "/out.frd";
  // Rising 6 dB an octave from 100 Hz to 1600 Hz: the high end's tail is
  // flat instead.
  std::string text;
  for (int i = 0; i <= 48; ++i)
    text += std::to_string(100 * std::pow(2.0, i / 12.0)) + " " +
            std::to_string(80 + 0.5 * i) + "\n";
  write_file(rising, text);
  CommandOutput o = run_line("frd " + rising + " --minimum-phase " + out);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string note =
      "the minimum phase's tails: 6.00 dB/octave at the low end, 0 at the "
      "high end (limited to 0 to 24 and -24 to 0)\n";
  ASSERT_GE(o.out.size(), note.size());
  EXPECT_EQ(o.out.substr(o.out.size() - note.size()), note);
  // Without it (a slope within the limits) no such line.
  Folder d;
  EXPECT_EQ(
      run_line("frd " + d.frd + " --minimum-phase " + out).out.find("tails"),
      std::string::npos);

  // 0.1 Hz to 20 kHz: 2^21 bins give the lowest frequency fewer than 8.
  text.clear();
  for (int i = 0; i < 10; ++i)
    text += std::to_string(0.1 * std::pow(2e5, i / 9.0)) + " 80\n";
  write_file(wide, text);
  o = run_line("frd " + wide + " --minimum-phase " + out);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "rodelak: warning: '" + wide +
                       "': the minimum phase is computed on 2^21 frequencies, "
                       "fewer than its range needs: the phase of its lowest "
                       "rows is coarser\n");
}

}  // namespace
