// A driver's load and response as the crossover and circuit commands take
// them: the first of its sources that is there, and a circuit's drivers
// filled from them.
#include "cli/driver_loads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "drivers.h"
#include "minimum_phase_drivers.h"
#include "session.h"

namespace {

using Complex = std::complex<double>;

// A flat curve from 10 Hz to 40 kHz.
LoadCurve flat(MeasurementKind kind, double value, double phase_deg) {
  return {"x", MeasuredCurve(
                   {{10, value, phase_deg}, {40000, value, phase_deg}}, kind)};
}

void expect_near(Complex got, Complex want) {
  EXPECT_NEAR(got.real(), want.real(), 1e-12 * std::abs(want)) << got;
  EXPECT_NEAR(got.imag(), want.imag(), 1e-12 * std::abs(want)) << got;
}

TEST(DriverLoad, TheZmaElseTheDatasheetElseTheNominal) {
  const Driver woofer = *complete_driver(woofer_parameters(), Air{}).driver;
  DriverLoad load;
  load.nominal_ohm = 8;
  EXPECT_EQ(load.impedance(1000), Complex(8));
  load.datasheet = woofer;
  expect_near(load.impedance(1000), free_air_impedance(woofer, 1000));
  load.zma = flat(MeasurementKind::kZma, 4, 30);
  expect_near(load.impedance(1000),
              std::polar(4.0, 30 * std::acos(-1.0) / 180));

  // An FRD of 20 dB at 90 degrees is 10 j; without one the response is 1.
  EXPECT_EQ(load.response(1000), Complex(1));
  load.frd = flat(MeasurementKind::kFrd, 20, 90);
  expect_near(load.response(1000), Complex(0, 10));
}

// A datasheet's voice-coil model and creep in the load a circuit's
// datasheet= and the crossover's --*-driver use: a semi voice coil with
// creep at 3 kHz against tests/acoustics/voice_coil_reference.py.
TEST(DriverLoad, DatasheetWithTheSemiModelAndCreep) {
  const std::string folder = new_folder(), file = folder + "/semi.json";
  write_file(file,
             R"({"re": 5.8, "bl": 9.8, "mms": 35.8, "cms": 0.9, "rms": 2,
                 "sd": 220, "leb": 0.2, "le": 1.1, "ke": 0.04, "rss": 15,
                 "l3": 0.9, "creep": 0.06})");
  Report r;
  DriverLoad load;
  load.datasheet = read_load_datasheet(file, r);
  expect_near(load.impedance(3000),
              Complex(8.611675702152978, 6.173595207963399));
  std::filesystem::remove_all(folder);
}

// Two drivers across a 2.83 V source, the measurements' voltage: each
// output is its response.
TEST(DriverLoad, CircuitFilledWithWhatIsAsked) {
  DriverLoad with_frd, bare;
  with_frd.nominal_ohm = 8;
  with_frd.frd = flat(MeasurementKind::kFrd, 20, 90);
  bare.nominal_ohm = 6;
  const std::vector<const DriverLoad*> loads = {&with_frd, &bare};
  Circuit c;
  c.node_count = 2;
  c.sources[0].v = 2.83;
  c.drivers.resize(2);
  for (CircuitDriver& d : c.drivers) {
    d.a = 1;
    d.b = 0;
    d.response = {3.0, 3.0, 3.0};  // left from an earlier grid
  }
  const std::vector<double> f = {100, 1000};

  sample_loads(c, loads, f);
  EXPECT_EQ(c.drivers[0].impedance_ohm, std::vector<Complex>(2, 8.0));
  EXPECT_EQ(c.drivers[1].impedance_ohm, std::vector<Complex>(2, 6.0));
  ASSERT_EQ(c.drivers[0].response.size(), 2u);
  expect_near(c.drivers[0].response[1], Complex(0, 10));
  EXPECT_TRUE(c.drivers[1].response.empty());

  sample_loads(c, loads, f, false);
  EXPECT_EQ(c.drivers[0].impedance_ohm.size(), 2u);
  EXPECT_TRUE(c.drivers[0].response.empty());
  EXPECT_TRUE(c.drivers[1].response.empty());

  const struct {
    bool responses;
    Complex first, second;
  } cases[] = {{true, Complex(0, 10), 1}, {false, 1, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.responses);
    const std::optional<CircuitPoint> p =
        load_model(c, loads, k.responses)(1000);
    ASSERT_TRUE(p);
    expect_near(p->output[0], k.first);
    expect_near(p->output[1], k.second);
    expect_near(p->load_ohm, 8.0 * 6 / 14);
  }
}

// An FRD of level only, or one whose phase is to be ignored, is given the
// minimum phase of its level (the true phase of a minimum-phase response,
// less the measurement's delay), or left at 0 for a caller that computes
// it; a measured phase is kept. Within 5 degrees: the minimum phase's own
// accuracy is its unit's to test; here a phase left out or delayed is tens
// of degrees off.
TEST(DriverLoad, PhaseOfAnFrdAsAsked) {
  const std::string folder = new_folder();
  const std::string level = folder + "/level.frd", delayed = folder + "/d.frd";
  write_file(level,
             minimum_phase_frd(minimum_phase_tweeter, FrdForm::kMagnitude));
  write_file(delayed,
             minimum_phase_frd(minimum_phase_tweeter, FrdForm::kPhase, 1e-3));
  const struct {
    std::string file;
    FrdPhase phase;
    bool measured, zero;
  } cases[] = {
      {level, {}, false, false},
      {level, {false, "", false}, false, true},
      {delayed, {}, true, false},
      {delayed, {true, "phase=minimum"}, false, false},
      {delayed, {true, "phase=minimum", false}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.phase.minimum ? " minimum" : ""));
    PointBudget budget{kMeasurementMaxPoints};
    const LoadCurve l =
        read_load_curve(c.file, MeasurementKind::kFrd, budget, c.phase);
    EXPECT_EQ(l.measured_phase, c.measured);
    EXPECT_EQ(phase_source(l),
              std::string(c.measured ? "measured" : "minimum"));
    for (double f : {200.0, 2000.0, 5000.0}) {
      const double truth = std::arg(minimum_phase_tweeter(f)) * 180 / kPi -
                           (c.measured ? 360 * f * 1e-3 : 0);
      const double got = l.curve.at(f).phase_deg;
      if (c.zero)
        EXPECT_EQ(got, 0) << f;
      else
        EXPECT_NEAR(std::remainder(got - truth, 360), 0, 5) << f;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

// The files of a run share one budget: the point beyond it is refused on
// its own file's line, however the points are spread over the files.
TEST(DriverLoad, FilesShareTheRunsPointBudget) {
  const std::string folder = new_folder();
  write_file(folder + "/a.zma", "10 8 0\n100 9 10\n1000 8 5\n");
  write_file(folder + "/b.frd", "# level\n10 80 0\n100 85 0\n1000 86 0\n");
  PointBudget budget{5};
  EXPECT_EQ(read_load_curve(folder + "/a.zma", MeasurementKind::kZma, budget)
                .curve.points()
                .size(),
            3u);
  try {
    read_load_curve(folder + "/b.frd", MeasurementKind::kFrd, budget);
    ADD_FAILURE() << "the sixth point was read";
  } catch (const BadInput& e) {
    EXPECT_EQ(e.message.substr(0, e.message.find(':', e.message.find("line"))),
              "'" + folder + "/b.frd' line 4");
    EXPECT_NE(e.message.find("more than 5 points"), std::string::npos)
        << e.message;
  }
  std::filesystem::remove_all(folder);
}
