// merge: a vented box's near fields (cone and port) and its far field on a
// baffle, with the room's reflections below 300 Hz, joined back into the
// true far field; the files written; the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "acoustics/baffle.h"
#include "acoustics/box_model.h"
#include "commands.h"
#include "drivers.h"
#include "formats/measurement_file.h"
#include "measurement_files.h"
#include "session.h"

namespace {

using Complex = std::complex<double>;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
const Air kAir{};

// 48 rows an octave from `f1` to `f2`, a whole number of octaves above.
std::vector<double> rows(double f1, double f2) {
  std::vector<double> f;
  for (int i = 0; f1 * std::exp2(i / 48.0) <= f2 * (1 + 1e-12); ++i)
    f.push_back(f1 * std::exp2(i / 48.0));
  return f;
}

double db(Complex h) { return 20 * std::log10(std::abs(h) / 20e-6); }

void write_frd(const std::string& file, const std::vector<double>& f,
               const std::vector<Complex>& h, bool with_phase) {
  std::vector<MeasurementPoint> p;
  for (std::size_t i = 0; i < f.size(); ++i)
    p.push_back({f[i], db(h[i]), std::arg(h[i]) * 180 / kPi});
  write_file(file, measurement_text({"made up"}, p, with_phase));
}

// The guide's 8-inch woofer in 50 litres tuned to 30 Hz without leaks, on
// a 30 x 45 cm front: the cone (16.736 cm across, its Sd 220 cm^2) 30 cm
// up and a 5 cm port 10 cm up, both centred; heard 2 m in front of the
// cone. Without leaks the box's flow splits exactly (box_model.h: Up =
// pB / (s Map), pB = -U / Y): the cone's pressure p (1 - fb^2 / f^2) and the
// port's p fb^2 / f^2, p the box's.
struct VentedBox {
  Driver driver = *complete_driver(woofer_parameters(), kAir).driver;
  Box box{Box::kVented, 50, 30, std::numeric_limits<double>::infinity(),
          std::nullopt};
  double cone_radius_m = std::sqrt(220e-4 / kPi), port_radius_m = 0.025;
  Baffle cone_baffle{{{0, 0}, {0.3, 0}, {0.3, 0.45}, {0, 0.45}},
                     {0.15, 0.30},
                     cone_radius_m,
                     0,
                     {0.15, 0.30},
                     2};
  Baffle port_baffle{{{0, 0}, {0.3, 0}, {0.3, 0.45}, {0, 0.45}},
                     {0.15, 0.10},
                     port_radius_m,
                     0,
                     {0.15, 0.30},
                     2};
  BaffleModel cone_edges{cone_baffle, kAir.c_m_s, 20000};
  BaffleModel port_edges{port_baffle, kAir.c_m_s, 20000};
  double time_of_flight_s = 2 / kAir.c_m_s;

  Complex pressure(double f) const {
    return simulate_box(driver, box, kAir, 2.83, f).pressure_pa;
  }
  double port_share(double f) const { return box.fb_hz * box.fb_hz / (f * f); }
  // Near the pistons: their flows over their radii (Keele).
  Complex cone_near(double f) const {
    return pressure(f) * (1 - port_share(f)) / cone_radius_m;
  }
  Complex port_near(double f) const {
    return pressure(f) * port_share(f) / port_radius_m;
  }
  // At the listener: each through its own baffle, with the time of flight.
  Complex far(double f) const {
    return (pressure(f) * (1 - port_share(f)) * cone_edges.at(f).h +
            pressure(f) * port_share(f) * port_edges.at(f).h) *
           std::polar(1.0, -2 * kPi * f * time_of_flight_s);
  }
  // What a far-field measurement in a room holds: reflections 4 and 6.5 ms
  // late, 6 and 10 dB down, faded out from 200 to 300 Hz as a gate does.
  Complex measured_far(double f) const {
    double g = 1;
    if (f >= 300) {
      g = 0;
    } else if (f > 200) {
      g = std::pow(std::cos(kPi / 2 * std::log(f / 200) / std::log(1.5)), 2);
    }
    const Complex room = 0.5 * std::polar(1.0, -2 * kPi * f * 0.004) +
                         0.316 * std::polar(1.0, -2 * kPi * f * 0.0065);
    return far(f) * (1.0 + g * room);
  }
};

struct MergeFiles {
  std::string folder = new_folder();
  std::string far = folder + "/far.frd", cone = folder + "/cone.frd",
              port = folder + "/port.frd", out = folder + "/merged.frd";
  VentedBox v;
  explicit MergeFiles(bool near_phase = true, bool far_phase = true) {
    std::vector<Complex> h;
    const std::vector<double> near_f = rows(10, 1280), far_f = rows(20, 20480);
    for (double f : near_f) h.push_back(v.cone_near(f));
    write_frd(cone, near_f, h, near_phase);
    h.clear();
    for (double f : near_f) h.push_back(v.port_near(f));
    write_frd(port, near_f, h, near_phase);
    h.clear();
    for (double f : far_f) h.push_back(v.measured_far(f));
    write_frd(far, far_f, h, far_phase);
  }
  ~MergeFiles() { std::filesystem::remove_all(folder); }
  std::string line() const {
    return "merge --far " + far + " --near " + cone + " --port " + port +
           " --port-diameter 5 --cone-diameter 16.736 --baffle-width 30 "
           "--baffle-height 45 --driver-x 15 --driver-y 30 --splice 400 "
           "--out " +
           out;
  }
};

TEST(MergeCommand, VentedBoxOnItsBaffleMergedBackToItsFarField) {
  // The measured phases, and files of magnitude only: the near fields'
  // minimum phases summed instead, a far field without a delay. The port's
  // flow is minus the box's pressure over s Map, its minimum phase the
  // opposite of its phase (a double pole at 0 Hz): summed reversed.
  // Below fb cone and port cancel (at 10 Hz each is 9 times their sum),
  // so the minimum phases' error at the near fields' lowest rows (some 10
  // degrees) makes the sum's lowest octave a few dB off, and the merged
  // level's minimum phase then up to some 25 degrees off at 40 Hz.
  struct Case {
    bool near_phase, far_phase;
    double phase_deg;
  };
  for (const Case c :
       {Case{true, true, 5}, Case{false, true, 30}, Case{true, false, 5}}) {
    SCOPED_TRACE(std::to_string(c.near_phase) + std::to_string(c.far_phase));
    MergeFiles m(c.near_phase, c.far_phase);
    const Json j =
        json_of(m.line() + (c.near_phase ? "" : " --port-polarity reversed"));
    ASSERT_TRUE(j.contains("delay_ms")) << j.dump();
    // The time of flight, 2 m / 343.2 m/s, within 5 us despite the room.
    const double delay_s = m.v.time_of_flight_s;
    if (c.far_phase) {
      EXPECT_NEAR(j["delay_ms"].get<double>(), delay_s * 1e3, 0.005);
    } else {
      EXPECT_TRUE(j["delay_ms"].is_null());
    }
    const MeasurementFile merged =
        read_measurement(read_file(m.out), m.out, MeasurementKind::kFrd);
    ASSERT_EQ(merged.error, "");
    EXPECT_EQ(merged.points.front().f_hz, 10);
    EXPECT_EQ(merged.points.back().f_hz, 20480);
    double worst_db = 0, worst_deg = 0;
    for (const MeasurementPoint& p : merged.points) {
      if (p.f_hz < 20 || p.f_hz > 20000) continue;
      Complex truth = m.v.far(p.f_hz);
      if (!c.far_phase) truth *= std::polar(1.0, 2 * kPi * p.f_hz * delay_s);
      worst_db = std::max(worst_db, std::fabs(p.value - db(truth)));
      if (p.f_hz >= 40 && p.f_hz <= 10000)
        worst_deg = std::max(
            worst_deg, std::fabs(std::remainder(
                           p.phase_deg - std::arg(truth) * 180 / kPi, 360)));
    }
    EXPECT_LT(worst_db, 0.5);
    // The phase: the merged level's minimum phase and the delay.
    EXPECT_LT(worst_deg, c.phase_deg);
  }
}

TEST(MergeCommand, OutputsAgreeAndThePictureMarksTheSplice) {
  MergeFiles m;
  const std::string svg = m.folder + "/merge.svg";
  const CsvTable t = response_of(m.line() + " --svg " + svg);
  EXPECT_EQ(t.header, "frequency_hz,merged_db,merged_phase_deg");
  expect_file_holds_table(m.out, MeasurementKind::kFrd, t, "merged_db",
                          "merged_phase_deg");
  const std::string picture = read_file(svg);
  for (const char* name : {"near", "far", "merged"})
    EXPECT_NE(picture.find(std::string("data-name=\"") + name + "\""),
              std::string::npos)
        << name;
  EXPECT_NE(picture.find("class=\"mark\""), std::string::npos);

  // Without the baffle the near field stays in half space: below the
  // crossfade the merged level is the one with the baffle less
  // 20 log10 |B(f)|, plus the shifts' difference, the mean of
  // 20 log10 |B| at the far field's rows in the level band (the same rows
  // as the near field's); above it the far field's alone. Within 1e-4 dB:
  // the command's cone is 16.736 cm, the test's 2 sqrt(220 cm^2 / pi).
  const Json with = json_of(m.line());
  const MeasurementFile b =
      read_measurement(read_file(m.out), m.out, MeasurementKind::kFrd);
  const std::string half = "merge --far " + m.far + " --near " + m.cone +
                           " --port " + m.port +
                           " --port-diameter 5 --cone-diameter 16.736 "
                           "--splice 400 --out " +
                           m.out;
  const Json without = json_of(half);
  const MeasurementFile h =
      read_measurement(read_file(m.out), m.out, MeasurementKind::kFrd);
  ASSERT_EQ(b.points.size(), h.points.size());
  auto baffle_db = [&](double f) {
    return 20 * std::log10(std::abs(m.v.cone_edges.at(f).h));
  };
  double band = 0;
  int n = 0;
  for (const MeasurementPoint& p : b.points)
    if (p.f_hz >= 400 * std::exp2(-1.0 / 6) &&
        p.f_hz <= 400 * std::exp2(1.0 / 6))
      band += baffle_db(p.f_hz), ++n;
  band /= n;
  EXPECT_NEAR(without["level_shift_db"].get<double>() -
                  with["level_shift_db"].get<double>(),
              band, 1e-4);
  for (std::size_t i = 0; i < b.points.size(); ++i) {
    const double f = b.points[i].f_hz;
    if (f < 400 * std::exp2(-1.0 / 6)) {
      EXPECT_NEAR(h.points[i].value - b.points[i].value, band - baffle_db(f),
                  1e-4)
          << f;
    } else if (f > 400 * std::exp2(1.0 / 6)) {
      EXPECT_EQ(h.points[i].value, b.points[i].value) << f;
    }
  }
}

TEST(MergeCommand, UsageErrors) {
  MergeFiles m;
  const std::string few = m.folder + "/few.frd", tiny = m.folder + "/tiny.frd",
                    high = m.folder + "/high.frd";
  // Levels 0 and 100 dB by turns: none within 10 dB of their median, 50.
  std::vector<MeasurementPoint> p;
  int k = 0;
  for (double f :
       {250, 400, 700, 1000, 1500, 2000, 3000, 5000, 7000, 10000, 15000, 20000})
    p.push_back({f, 100.0 * (k++ % 2), 0});
  write_file(few, measurement_text({}, p));
  write_file(tiny, measurement_text({}, {{300, 0, 0},
                                         {400, 0, 0},
                                         {500, 0, 0},
                                         {1000, 0, 0},
                                         {20000, 0, 0}}));
  write_file(high, measurement_text({}, {{2000, 0, 0}, {3000, 0, 0}}));
  const std::string delay = m.folder + "/delay.frd";
  write_file(delay,
             "* Data: db(Response), Group Delay (sec)\n" + read_file(m.far));
  const std::string base = "merge --far " + m.far + " --near " + m.cone +
                           " --svg " + m.folder + "/x.svg --out " + m.folder +
                           "/x.frd";
  const std::string cone = "'" + m.cone + "'", port = " --port " + m.port;
  const std::string baffle =
      " --baffle-width 30 --baffle-height 45 --driver-x 15 --driver-y 30";
  struct Case {
    std::string args, err;
  };
  const Case cases[] = {
      {" --splice 1200",
       "rodelak: merge: --splice: '1200': the crossfade and the level band, "
       "1069 to 1347 Hz, reach outside the range of the near field of " +
           cone + " (10 to 1280 Hz)"},
      {" --splice 21",
       "rodelak: merge: --splice: '21': the crossfade and the level band, "
       "18.7 to 23.6 Hz, reach outside the range of '" +
           m.far + "'"},
      {" --splice 400 --width 4" + port +
           " --port-diameter 5 --cone-diameter 16",
       "rodelak: merge: --splice: '400': the crossfade and the level band, "
       "100 to 1600 Hz, reach outside the range of the near field of " +
           cone + " with '" + m.port + "'"},
      {" --splice 400" + port + " --cone-diameter 16",
       "rodelak: merge: --port needs --port-diameter"},
      {" --splice 400" + port + " --port-diameter 5",
       "rodelak: merge: --port needs --cone-diameter"},
      {" --splice 400" + port + " --port-diameter 0 --cone-diameter 16",
       "rodelak: merge: --port-diameter: '0' must be greater than zero"},
      {" --splice 400 --cone-diameter -3" + baffle,
       "rodelak: merge: --cone-diameter: '-3' must be greater than zero"},
      {" --splice 400" + port +
           " --port-diameter 5 --cone-diameter 16 --port-polarity sideways",
       "rodelak: merge: --port-polarity: 'sideways' must be normal or "
       "reversed"},
      {" --splice 400 --port-diameter 5",
       "rodelak: merge: --port-diameter needs --port"},
      {" --splice 400 --cone-diameter 16",
       "rodelak: merge: --cone-diameter needs --port or the baffle's options"},
      {" --splice 400" + baffle,
       "rodelak: merge: --cone-diameter is required with the baffle's "
       "options"},
      {" --splice 400 --port " + high + " --port-diameter 5 --cone-diameter 16",
       "rodelak: merge: '" + high +
           "' (2000 to 3000 Hz) covers fewer than "
           "two rows of " +
           cone},
      {" --splice 400 --width 11",
       "rodelak: merge: --width: '11' must be at most 10 octaves"},
      {" --splice 400 --response --json",
       "rodelak: merge: --response and --json cannot be used together"},
  };
  for (const Case& c : cases) expect_usage_error(base + c.args, c.err);

  // The far field's own faults, and an output that is an input.
  const std::string near = " --near " + m.cone + " --splice 400 --out ";
  expect_usage_error("merge --far " + few + near + m.out,
                     "rodelak: merge: '" + few +
                         "': fewer than eight rows lie within 10 dB of its "
                         "median level, too few to estimate its delay");
  expect_usage_error("merge --far " + tiny + near + m.out,
                     "rodelak: merge: '" + tiny +
                         "' has fewer than eight rows: too few to estimate "
                         "its delay");
  const std::string loud = m.folder + "/loud.frd";
  write_file(loud, measurement_text({}, {{10, 2900, 0},
                                         {100, 2900, 0},
                                         {200, -2900, 0},
                                         {2000, -2900, 0}}));
  expect_usage_error("merge --far " + m.far + " --near " + loud +
                         " --splice 400 --out " + m.out,
                     "rodelak: merge: the near field shifted by ");
  expect_usage_error("merge --far " + delay + near + m.out,
                     "rodelak: merge: '" + delay +
                         "' line 1: the header names a group delay ('Group "
                         "Delay (sec)'), not a phase; export the phase in "
                         "degrees instead");
  expect_usage_error("merge --far " + m.far + near + m.far,
                     "rodelak: merge: --out '" + m.far +
                         "': would replace the input '" + m.far + "'");
  for (const char* f : {"x.svg", "x.frd", "merged.frd"})
    EXPECT_FALSE(std::filesystem::exists(m.folder + "/" + f)) << f;
}

}  // namespace
