#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/driver_fit.h"
#include "acoustics/response.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// A woofer of known parameters with a semi-inductance coil; Mms 24 g and
// Sd 130 cm^2 in air of 1.204 kg/m^3 and 343.2 m/s give, by python3's math,
// Cms = 1 / (ws^2 Mms) = 1.0306923791741718 mm/N, Bl = sqrt(ws Mms Re /
// Qes) = 8.118440822478943 T m and Vas = rho c^2 Sd^2 Cms = 24.702267184585978
// L.
constexpr double kMmsG = 24, kSdCm2 = 130, kBlTm = 8.118440822478943,
                 kVasL = 24.702267184585978, kCmsMmPerN = 1.0306923791741718;

FreeAirFit woofer() {
  FreeAirFit f;
  f.coil.model = VoiceCoil::Model::kSemi;
  f.coil.re_ohm = 5.6;
  f.coil.leb_mh = 0.25;
  f.coil.le_mh = 1.1;
  f.coil.ke_sh = 0.035;
  f.coil.rss_ohm = 18;
  f.fs_hz = 32;
  f.qms = 4.2;
  f.qes = 0.41;
  return f;
}

// The ZMA of `f` on the frequencies the driver command's own impedance
// uses, 10 Hz (or `f0`) to 20 kHz, so that the two can be compared row by
// row.
std::string zma_of(const FreeAirFit& f, double f0 = 10) {
  std::vector<MeasurementPoint> points;
  for (double fh : log_frequencies(f0, 20000)) {
    const std::complex<double> z = fitted_impedance(f, fh);
    points.push_back({fh, std::abs(z), std::arg(z) * 180 / kPi});
  }
  return measurement_text({"made from known parameters"}, points);
}

class DriverFitCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = new_folder();
    write_file(folder + "/free.zma", zma_of(woofer()));
    // 15 g on the cone: Fs' = Fs k, the Qs / k, k = sqrt(Mms / (Mms + M)).
    FreeAirFit heavy = woofer();
    const double k = std::sqrt(kMmsG / (kMmsG + 15));
    heavy.fs_hz *= k, heavy.qes /= k, heavy.qms /= k;
    write_file(folder + "/mass.zma", zma_of(heavy));
    // A closed box of 8 L: Fc, Qec and Qmc times sqrt(1 + Vas / Vb).
    FreeAirFit boxed = woofer();
    const double b = std::sqrt(1 + kVasL / 8);
    boxed.fs_hz *= b, boxed.qes *= b, boxed.qms *= b;
    write_file(folder + "/box.zma", zma_of(boxed));
    fit = "driver --fit-zma " + folder + "/free.zma";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string folder, fit;
};

TEST_F(DriverFitCommand, EachMechanicalFactGivesTheWholeSet) {
  const std::string mass =
      " --added-mass 15 --loaded-zma " + folder + "/mass.zma";
  const std::string box = " --test-box 8 --loaded-zma " + folder + "/box.zma";
  for (const std::string& fact :
       {std::string(" --mms 24"), std::string(" --vas 24.702267184585978"),
        mass, box}) {
    SCOPED_TRACE(fact);
    const Json j = json_of(fit + fact + " --sd 130");
    expect_near(j, "fs_hz", 32, 1e-3);
    expect_near(j, "qes", 0.41, 1e-3);
    expect_near(j, "qms", 4.2, 1e-3);
    expect_near(j, "re_ohm", 5.6, 1e-3);
    EXPECT_EQ(j["voice_coil"], "semi");
    expect_near(j, "leb_mh", 0.25, 1e-3);
    expect_near(j, "le_mh", 1.1, 1e-3);
    expect_near(j, "ke_sh", 0.035, 1e-3);
    expect_near(j, "rss_ohm", 18, 1e-3);
    expect_near(j, "mms_g", kMmsG, 1e-3);
    expect_near(j, "vas_l", kVasL, 1e-3);
    expect_near(j, "bl_tm", kBlTm, 1e-3);
    expect_near(j, "cms_mm_per_n", kCmsMmPerN, 1e-3);
    EXPECT_LT(j["fit_error_rms_percent"].get<double>(), 1e-3);
    EXPECT_LT(j["fit_error_max_percent"].get<double>(), 1e-3);
  }
  // Without Sd the facts give what they can: the mass and what follows
  // from it, or Vas alone.
  const Json m = json_of(fit + mass);
  expect_near(m, "mms_g", kMmsG, 1e-3);
  expect_near(m, "bl_tm", kBlTm, 1e-3);
  EXPECT_FALSE(m.contains("vas_l"));
  const Json v = json_of(fit + box);
  expect_near(v, "vas_l", kVasL, 1e-3);
  expect_near(v, "test_box_fc_hz", 32 * std::sqrt(1 + kVasL / 8), 1e-3);
  EXPECT_FALSE(v.contains("mms_g"));
  // A given Re is held, and the rest fitted around it.
  const Json held = json_of(fit + " --re 5.5");
  EXPECT_EQ(held["re_ohm"], 5.5);
  expect_near(held, "fs_hz", 32, 0.01);
}

TEST_F(DriverFitCommand, SavedDatasheetGivesTheFittedImpedance) {
  const std::string sheet = folder + "/fitted.json";
  CommandOutput o = run_line(fit + " --mms 24 --sd 130 --xmax 5 --save " +
                             sheet + " --zma " + folder + "/fit.zma");
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(
      run_line("driver --driver " + sheet + " --zma " + folder + "/back.zma")
          .status,
      0);
  const MeasurementFile a = read_measurement(read_file(folder + "/fit.zma"),
                                             "fit.zma", MeasurementKind::kZma);
  const MeasurementFile b = read_measurement(read_file(folder + "/back.zma"),
                                             "back.zma", MeasurementKind::kZma);
  ASSERT_EQ(a.error + b.error, "");
  ASSERT_EQ(a.points.size(), b.points.size());
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    EXPECT_EQ(a.points[i].f_hz, b.points[i].f_hz);
    EXPECT_NEAR(a.points[i].value, b.points[i].value,
                1e-12 * a.points[i].value);
    EXPECT_NEAR(a.points[i].phase_deg, b.points[i].phase_deg, 1e-9);
  }
  EXPECT_EQ(json_of("driver --driver " + sheet)["xmax_mm"], 5.0);
}

// A bump above 3 kHz that no coil model has (a cone's break-up): left out
// by --fmax, the rest of the curve gives the parameters; left in, the
// error shows it.
TEST_F(DriverFitCommand, FitsTheRowsWithinTheBand) {
  std::vector<MeasurementPoint> points;
  for (double fh : log_frequencies(10, 20000)) {
    std::complex<double> z = fitted_impedance(woofer(), fh);
    if (fh > 3000) z *= 1 + 0.2 * std::exp(-std::pow(std::log(fh / 6000), 2));
    points.push_back({fh, std::abs(z), std::arg(z) * 180 / kPi});
  }
  write_file(folder + "/bump.zma", measurement_text({}, points));
  const std::string bump = "driver --fit-zma " + folder + "/bump.zma";
  const Json band = json_of(bump + " --fmax 2500");
  expect_near(band, "fs_hz", 32, 1e-3);
  expect_near(band, "qes", 0.41, 1e-3);
  expect_near(band, "leb_mh", 0.25, 1e-3);
  EXPECT_LT(band["fit_error_max_percent"].get<double>(), 1e-3);
  const Json all = json_of(bump);
  EXPECT_GT(all["fit_error_max_percent"].get<double>(), 2.0);
  EXPECT_GT(all["fit_error_max_hz"].get<double>(), 3000);
}

TEST_F(DriverFitCommand, ResponseAndPicture) {
  const std::string svg = folder + "/fit.svg";
  CommandOutput o =
      run_line(fit + " --voice-coil l2r2 --response --svg " + svg);
  ASSERT_EQ(o.status, 0) << o.err;
  const CsvTable t = csv_table(o.out);
  EXPECT_EQ(t.header,
            "frequency_hz,measured_ohm,measured_phase_deg,model_ohm,"
            "model_phase_deg");
  ASSERT_EQ(t.rows.size(), log_frequencies(10, 20000).size());
  // The measured columns are the file's rows; the l2r2 model misses the
  // semi coil by a few % at most.
  const std::complex<double> z10 = fitted_impedance(woofer(), 10);
  EXPECT_NEAR(t.rows[0][1], std::abs(z10), 1e-9);
  for (const std::vector<double>& row : t.rows)
    EXPECT_NEAR(row[3], row[1], 0.05 * row[1]) << row[0];
  const std::string picture = read_file(svg);
  EXPECT_NE(picture.find("fit error"), std::string::npos);
  EXPECT_NE(picture.find("measured"), std::string::npos);
  EXPECT_NE(picture.find("fitted"), std::string::npos);
}

TEST_F(DriverFitCommand, BadInputs) {
  FreeAirFit flat = woofer();
  flat.coil = VoiceCoil{};
  flat.coil.re_ohm = 5.6;
  flat.qes = 1e6;
  write_file(folder + "/flat.zma", zma_of(flat));
  FreeAirFit bare = woofer();
  bare.coil = VoiceCoil{};
  bare.coil.re_ohm = 5.6;
  write_file(folder + "/bare.zma", zma_of(bare));
  // Above 40 Hz only: the largest |Z| below 1 kHz is the first row.
  write_file(folder + "/cut.zma", zma_of(woofer(), 40));
  const std::string d = "rodelak: driver: ";
  const std::string q = "'" + folder;
  const struct {
    std::string args, err;
  } cases[] = {
      {"--fit-zma " + folder + "/flat.zma",
       d + q + "/flat.zma': no clear impedance peak"},
      {"--fit-zma " + folder + "/bare.zma --voice-coil simple",
       d + q + "/bare.zma': the fit did not converge: le ran into its bound"},
      {"--fit-zma " + folder + "/cut.zma",
       d + q +
           "/cut.zma': its largest impedance below 1 kHz is at the first "
           "row"},
      {fit.substr(7) + " --fmin 1000 --fmax 1100", d + q + "/free.zma': "},
      {fit.substr(7) + " --added-mass 10 --loaded-zma " + folder + "/box.zma",
       d + q + "/box.zma': its resonance"},
      {fit.substr(7) + " --test-box 10 --loaded-zma " + folder + "/mass.zma",
       d + q + "/mass.zma': its resonance"},
      {fit.substr(7) + " --added-mass 10", d + "--added-mass: needs"},
      {fit.substr(7) + " --test-box 10", d + "--test-box: needs"},
      {fit.substr(7) + " --loaded-zma " + folder + "/mass.zma",
       d + "--loaded-zma: needs"},
      {fit.substr(7) + " --mms 20 --vas 30 --sd 130",
       d + "--mms and --vas: give one"},
      {fit.substr(7) + " --vas 30", d + "--vas: needs --sd"},
      {fit.substr(7) + " --fs 30", d + "--fs: the fit finds it"},
      {fit.substr(7) + " --creep 0.05", d + "--creep: the fit finds it"},
      {fit.substr(7) + " --frd " + folder + "/s.frd",
       d + "--frd: not with --fit-zma"},
      {fit.substr(7) + " --voice-coil lossy",
       d + "--voice-coil: 'lossy' is not a model"},
      {fit.substr(7) + " --mms 20 --save " + folder + "/s.json",
       d + "--save: needs the whole set"},
      {fit.substr(7) + " --mms 20 --xmax 5", d + "--xmax: needs the whole set"},
      {fit.substr(7) + " --sd 130", d + "--sd: needs one of --mms"},
      {fit.substr(7) + " --fmin 200 --fmax 100", d + "--fmin: '200'"},
      {"--fs 30 --qes 0.4 --qms 4 --vas 20 --re 6 --sd 130 --svg " + folder +
           "/s.svg",
       d + "--svg: needs --fit-zma"},
  };
  for (const auto& c : cases) expect_usage_error("driver " + c.args, c.err);
  EXPECT_FALSE(std::filesystem::exists(folder + "/s.json"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/s.svg"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/s.frd"));
}

}  // namespace
