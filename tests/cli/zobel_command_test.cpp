#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "acoustics/driver.h"
#include "acoustics/zobel_fit.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "session.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// A woofer's impedance with a lossy coil: Re + jw Leb + (jw Le || Rss ||
// Ke sqrt(jw)) + Bl^2 / (Rms + jw Mms + 1/(jw Cms)).
Complex woofer(double f) {
  const double w = 2 * kPi * f;
  const Complex jw(0, w);
  const Complex coil =
      1.0 / (1.0 / (jw * 0.6e-3) + 1 / 40.0 +
             1.0 / (0.02 * std::sqrt(w) * Complex(1, 1) / std::sqrt(2.0)));
  const double mms = 15e-3, ws = 2 * kPi * 40, cms = 1 / (ws * ws * mms);
  return 5.6 + jw * 0.05e-3 + coil +
         36.0 / (ws * mms / 4 + jw * mms + 1.0 / (jw * cms));
}

// The woofer as a ZMA file of 200 rows from 10 Hz to 20 kHz.
std::string write_zma(const std::string& folder, std::vector<double>& f,
                      std::vector<Complex>& z) {
  std::ostringstream text;
  text.precision(17);
  for (int i = 0; i < 200; ++i) {
    f.push_back(10 * std::pow(2000.0, i / 199.0));
    z.push_back(woofer(f.back()));
    text << f.back() << " " << std::abs(z.back()) << " "
         << std::arg(z.back()) * 180 / kPi << "\n";
  }
  const std::string file = folder + "/woofer.zma";
  write_file(file, text.str());
  return file;
}

// The fit of the rows from `first` on, as the acoustics layer gives it (to
// the solver's tolerance: the file's rows read back differ in the last
// digit).
ZobelFit fit_of(const std::vector<double>& f, const std::vector<Complex>& z,
                std::size_t first, int stages, std::optional<int> series = {}) {
  ZobelProblem p;
  p.f_hz.assign(f.begin() + long(first), f.end());
  p.z_ohm.assign(z.begin() + long(first), z.end());
  return fit_zobel(p, stages, series);
}

TEST(ZobelCommand, FittedToAMeasuredImpedance) {
  const std::string folder = new_folder();
  std::vector<double> f;
  std::vector<Complex> z;
  const std::string zma = write_zma(folder, f, z);
  const std::size_t first = default_zobel_band(z).first;

  const struct {
    const char* options;
    int stages;
    std::optional<int> series;
  } cases[] = {{"", 1, {}}, {" --stages 2", 2, {}}, {" --series E12", 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const nlohmann::json j =
        json_of("zobel --driver-zma " + zma + std::string(c.options));
    const ZobelFit fit = fit_of(f, z, first, c.stages, c.series);
    expect_near(j, "r_ohm", fit.branches[0].r_ohm, 1e-6);
    expect_near(j, "c_uf", fit.branches[0].c_uf, 1e-6);
    EXPECT_EQ(j.contains("r2_ohm"), c.stages == 2);
    if (c.stages == 2) {
      expect_near(j, "r2_ohm", fit.branches[1].r_ohm, 1e-6);
      expect_near(j, "c2_uf", fit.branches[1].c_uf, 1e-6);
    }
    expect_near(j, "rt_ohm", fit.rt_ohm, 1e-6);
    expect_near(j, "deviation_before_percent", fit.deviation_before_percent,
                1e-6);
    expect_near(j, "deviation_after_percent", fit.deviation_after_percent,
                1e-6);
    expect_near(j, "fmin_hz", f[first], 1e-15);
    expect_near(j, "fmax_hz", 20000, 1e-15);
  }

  // --fmin and --fmax choose the rows between them; --zma writes the
  // combined impedance 1 / (1/Zd + 1/(R + 1/(jw C))) on every row.
  const std::string out = folder + "/with-zobel.zma";
  const nlohmann::json j = json_of("zobel --driver-zma " + zma +
                                   " --fmin 1000 --fmax 10k --zma " + out);
  std::size_t from = 0, to = 0;
  while (f[from] < 1000) ++from;
  while (to + 1 < f.size() && f[to + 1] <= 10000) ++to;
  ZobelProblem band;
  band.f_hz.assign(f.begin() + long(from), f.begin() + long(to) + 1);
  band.z_ohm.assign(z.begin() + long(from), z.begin() + long(to) + 1);
  expect_near(j, "r_ohm", fit_zobel(band, 1).branches[0].r_ohm, 1e-6);
  const double r = j["r_ohm"], c = j["c_uf"].get<double>() * 1e-6;
  const MeasurementFile m =
      read_measurement(read_file(out), out, MeasurementKind::kZma);
  ASSERT_EQ(m.error, "");
  ASSERT_EQ(m.points.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const Complex zc = r + 1.0 / Complex(0, 2 * kPi * f[i] * c);
    const Complex zt = z[i] * zc / (z[i] + zc);
    EXPECT_NEAR(m.points[i].value, std::abs(zt), 1e-9 * std::abs(zt));
    EXPECT_NEAR(m.points[i].phase_deg, std::arg(zt) * 180 / kPi, 1e-9);
  }
  std::filesystem::remove_all(folder);
}

// A datasheet file: its model, voice coil and creep, on 48 points an octave
// from 10 Hz to 20 kHz.
TEST(ZobelCommand, FittedToADatasheetModel) {
  const std::string folder = new_folder();
  const std::string woofer =
      " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --sd 220";
  const struct {
    std::string name, options;
  } drivers[] = {
      {"simple", woofer + " --le 1.3"},
      {"semi", woofer + " --leb 0.2 --le 1.1 --ke 0.04 --rss 15 --creep 0.06"},
  };
  std::vector<double> f;
  for (int k = 0; k <= 526; ++k) f.push_back(10 * std::exp2(k / 48.0));
  f.push_back(20000);
  double c_uf[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(drivers[i].name);
    const std::string sheet = folder + "/" + drivers[i].name + ".json";
    ASSERT_EQ(
        run_line("driver" + drivers[i].options + " --save " + sheet).status, 0);
    DriverParameters given;
    given.fs_hz = 28, given.qes = 0.38, given.qms = 3.1, given.vas_l = 62;
    given.re_ohm = 5.8, given.sd_cm2 = 220;
    if (i == 0) {
      given.le_mh = 1.3;
    } else {
      given.leb_mh = 0.2, given.semi_le_mh = 1.1, given.ke_sh = 0.04;
      given.rss_ohm = 15, given.creep = 0.06;
    }
    const DriverCompletion d = complete_driver(given, Air{});
    ASSERT_TRUE(d.driver) << d.error;
    std::vector<Complex> z;
    for (double x : f) z.push_back(free_air_impedance(*d.driver, x));
    const ZobelFit fit = fit_of(f, z, default_zobel_band(z).first, 1);
    const nlohmann::json j = json_of("zobel --driver " + sheet);
    expect_near(j, "r_ohm", fit.branches[0].r_ohm, 1e-6);
    expect_near(j, "c_uf", fit.branches[0].c_uf, 1e-6);
    expect_near(j, "rt_ohm", fit.rt_ohm, 1e-6);
    c_uf[i] = fit.branches[0].c_uf;
  }
  // The lossy coil of the same Leb + Le needs a much smaller C.
  EXPECT_LT(c_uf[1], 0.5 * c_uf[0]);

  const std::string sheet = folder + "/tweeter.json";
  ASSERT_EQ(run_line("driver --fs 800 --qes 1.2 --qms 2.5 --vas 0.05 --re "
                     "5.2 --le 0.05 --sd 8 --save " +
                     sheet)
                .status,
            0);
  // Re + jw Le is flattened by one branch: a second one is left open, and
  // the table says so.
  const CommandOutput two = run_line("zobel --driver " + sheet + " --stages 2");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.out.find("\nfit: the second branch does next to nothing (C2 "
                         "at the fit's lowest, 1.00e-04 uF): one stage is "
                         "enough\n"),
            std::string::npos)
      << two.out;
  std::filesystem::remove_all(folder);
}

TEST(ZobelCommand, UsageErrors) {
  const std::string folder = new_folder();
  std::vector<double> f;
  std::vector<Complex> z;
  const std::string zma = write_zma(folder, f, z);
  const std::string bad = folder + "/bad.zma";
  write_file(bad, "100 6 0\n200 x 0\n");
  const std::string fit = "zobel --driver-zma " + zma;
  const struct {
    std::string line, err;  // err after "rodelak: zobel: "
  } cases[] = {
      {fit + " --re 6", "--re sizes the Zobel from Re and Le"},
      {fit + " --driver " + zma, "--driver-zma and --driver cannot be used"},
      {"zobel --re 6 --le 0.5 --stages 2", "--stages needs the driver's"},
      {"zobel --re 6 --le 0.5 --zma " + folder + "/z.zma",
       "--zma needs the driver's"},
      {fit + " --stages 3", "--stages: '3'"},
      {fit + " --series E7", "--series: 'E7' is not one of"},
      {fit + " --fmin 5", "--fmin: '5' is outside the range of '" + zma},
      {fit + " --fmin 2000 --fmax 1000", "--fmin: '2000' must be below"},
      {fit + " --fmin 19000 --fmax 19900",
       "--fmin and --fmax: the band holds 1 rows"},
      {"zobel --driver-zma " + bad, "'" + bad + "' line 2: "},
      {fit + " --zma " + zma, "--zma '" + zma + "': would replace the input"},
  };
  for (const auto& c : cases)
    expect_usage_error(c.line, "rodelak: zobel: " + c.err);
  std::filesystem::remove_all(folder);
}

}  // namespace
