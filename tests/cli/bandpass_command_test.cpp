// bandpass: the fourth-order band-pass box, designed or the user's own.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "box_baffle.h"
#include "commands.h"
#include "pictures.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The user guide's 10-inch woofer, and the 8-inch one of the box tests.
const std::string kSubwoofer =
    " --fs 24 --qes 0.42 --qms 5.2 --vas 70 --re 3.4 --le 1.4 --sd 330 "
    "--xmax 12 --pe 250";
const std::string kWoofer =
    " --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";

// The procedure for 6 dB without ripple, by mpmath from its formulas (Qts
// to float precision, as the box commands read it).
TEST(BandpassCommand, DesignForAGain) {
  Json j = json_of("bandpass --gain 6" + kSubwoofer);
  expect_near(j, "vr_l", 12.4866621992721, 1e-6);
  expect_near(j, "vf_l", 21.1427109585745, 1e-6);
  expect_near(j, "fb_hz", 61.6850506135868, 1e-6);
  expect_near(j, "qbc", 0.998814876483345, 1e-6);
  // The design tunes Fb to the rear chamber's fc.
  expect_near(j, "fc_hz", j["fb_hz"].get<double>(), 1e-9);
  expect_near(j, "s", 1 / std::sqrt(2.0), 1e-12);
  EXPECT_EQ(j["ripple_db"], 0);
  expect_near(j, "gain_db", 6, 1e-12);
  expect_near(j, "f3_low_hz", 43.6179380802484, 1e-6);
  expect_near(j, "f3_high_hz", 87.2357941863331, 1e-6);

  // Without leaks the simulation plays the design: the gain over the
  // drivers' mass-controlled level and the -3 dB points.
  Json lossless = json_of("bandpass --gain 6 --ql 1e9" + kSubwoofer);
  expect_near(lossless, "response_gain_db", 6, 1e-7);
  expect_near(lossless, "response_f3_low_hz", 43.6179380802484, 1e-6);
  expect_near(lossless, "response_f3_high_hz", 87.2357941863331, 1e-6);
  expect_near(lossless, "response_peak_hz", 61.6850506135868, 1e-2);
  // The band's level is the gain above rho N Sd Bl e / (2 pi Re Mms).
  Json two = json_of("bandpass --gain 6 --ql 1e9 --drivers 2" + kSubwoofer);
  expect_near(two, "vf_l", 2 * 21.1427109585745, 1e-6);
  EXPECT_NEAR(two["sensitivity_db"].get<double>() -
                  lossless["sensitivity_db"].get<double>(),
              20 * std::log10(2.0), 1e-6);
}

// From Fl = 30 Hz with 0.35 dB of ripple: S = sqrt((1 - sqrt(1 -
// 10^-0.035)) / 2) = 0.600724603453109 (mpmath), and the procedure's
// identities: Fl Fh = Fb^2, the gain 40 log10(2 S Qbc), Vf = (2 S Qts)^2 Vas.
TEST(BandpassCommand, DesignForALowerCorner) {
  Json j = json_of("bandpass --f3-low 30 --ripple 0.35" + kSubwoofer);
  const double qts = double(float(0.42 * 5.2 / 5.62));
  expect_near(j, "s", 0.600724603453109, 1e-12);
  expect_near(j, "ripple_db", 0.35, 1e-9);
  expect_near(j, "f3_low_hz", 30, 1e-12);
  expect_near(
      j, "f3_low_hz",
      std::pow(j["fb_hz"].get<double>(), 2) / j["f3_high_hz"].get<double>(),
      1e-9);
  expect_near(j, "gain_db",
              40 * std::log10(2 * 0.600724603453109 * j["qbc"].get<double>()),
              1e-9);
  expect_near(j, "vf_l", std::pow(2 * 0.600724603453109 * qts, 2) * 70, 1e-6);
  // The ripple's peaks rise above the level at Fb: the response is up to
  // 0.35 dB above the design's gain with no leaks.
  Json lossless =
      json_of("bandpass --f3-low 30 --ripple 0.35 --ql 1e9" + kSubwoofer);
  EXPECT_NEAR(lossless["response_gain_db"].get<double>(),
              j["gain_db"].get<double>() + 0.35, 2e-3);
}

// Two woofers in parallel in your own box (Vr 40 L, Vf 30 L, Fb 50 Hz, QL
// 7, QL rear 10, an 8 cm port) behind a high-pass at 20 Hz, Q 0.8: the
// analogous circuit solved as a linear system in mpmath (30 digits; group
// delay by mpmath.diff of the phase); the port 23562.5 D^2 N / (Fb^2 Vf) -
// 0.732 D long.
TEST(BandpassCommand, SimulatedBoxOfYourOwn) {
  const std::string line =
      "bandpass --vr 40 --vf 30 --fb 50 --ql-rear 10 --diameter 8 --drivers 2 "
      "--highpass 20:0.8" +
      kWoofer;
  CommandOutput o = run_line(line + " --response --fmin 20 --fmax 100");
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  EXPECT_EQ(
      t.header,
      "frequency_hz,spl_db,impedance_ohm,impedance_phase_deg,excursion_mm,"
      "group_delay_ms,port_velocity_m_s");
  const std::vector<double> expected[] = {
      {20, 76.8417038522411, 4.05255947438625, 27.3932575136605,
       1.24334892628167, 19.5793780727451, 1.62444064788234},
      {100, 86.4643157176128, 8.98871956747956, -43.0826524301056,
       0.53899372990865, 4.29767180194195, 0.983703999447746},
  };
  const std::vector<double>* rows[] = {&t.rows.front(), &t.rows.back()};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i]->size(), expected[i].size());
    for (std::size_t k = 0; k < expected[i].size(); ++k)
      EXPECT_NEAR((*rows[i])[k], expected[i][k],
                  1e-8 * std::fabs(expected[i][k]))
          << "column " << k << " at " << expected[i][0] << " Hz";
  }
  Json j = json_of(line);
  expect_near(j, "vr_l", 40, 1e-12);
  expect_near(j, "fc_hz", 28 * std::sqrt(1 + 124.0 / 40), 1e-7);
  expect_near(j, "port_length_cm", 23562.5 * 64 / (50.0 * 50 * 30) - 0.732 * 8,
              1e-12);
  expect_near(j, "port_area_cm2", 3.14159265358979 * 16, 1e-12);
  EXPECT_FALSE(j.contains("gain_db"));
  // The drivers' mass-controlled level, by mpmath: 95.0193886132033 dB.
  expect_near(j, "response_gain_db",
              j["sensitivity_db"].get<double>() - 95.0193886132033, 1e-9);
  EXPECT_GE(j["port_velocity_max_m_s"].get<double>(), 3.48030858177798);
}

// Without a complete driver the normalized response; the rear chamber
// without leaks, it is the published band-pass response with the front
// chamber's QL, in hertz: |H| = f^2 / |D(jf)|.
TEST(BandpassCommand, NormalizedResponseIsThePublishedOne) {
  CommandOutput o = run_line(
      "bandpass --vas 62 --qts 0.35 --fs 28 --vr 40 --vf 30 --fb 50 --ql 5 "
      "--ql-rear 1e15 --response");
  ASSERT_EQ(o.status, 0) << o.err;
  CsvTable t = csv_table(o.out);
  EXPECT_EQ(t.header, "frequency_hz,spl_db");
  const double fs = 28, q = double(0.35f), vas = 62, vr = 40, vf = 30, fb = 50,
               g = 1.0 / 5;
  for (const auto& row : t.rows) {
    const std::complex<double> s(0, row[0]);
    const std::complex<double> den =
        std::pow(s, 4) / (fb * fb) + std::pow(s, 3) * (g + fs / (fb * q)) / fb +
        s * s * (((1 + vas / vr + vas / vf) * fs / fb + g / q) * fs / fb + 1) +
        s * (1 / q + (fs / fb) * (vas / vr + 1) * g) * fs +
        (vas / vr + 1) * fs * fs;
    EXPECT_NEAR(row[1], 20 * std::log10(row[0] * row[0] / std::abs(den)), 1e-6)
        << row[0];
  }
}

TEST(BandpassCommand, SheetOfPanels) {
  const std::string folder = new_folder();
  const std::string svg = folder + "/sheet.svg";
  ASSERT_EQ(
      run_line("bandpass --gain 6 --diameter 10 --svg " + svg + kSubwoofer)
          .status,
      0);
  EXPECT_EQ(panel_quantities(read_file(svg)),
            (std::vector<std::string>{"SPL", "Impedance", "Excursion",
                                      "Port air speed", "Group delay",
                                      "Maximum SPL"}));
  std::filesystem::remove_all(folder);
}

// The port on a 40 x 50 cm front, the listening axis 15 cm above it.
const std::string kGeometry =
    " --baffle-width 40 --baffle-height 50 --driver-x 20 --driver-y 15 "
    "--axis-x 20 --axis-y 30";

TEST(BandpassCommand, BaffleAtThePort) {
  // Only the port radiates: its piston is the circle of the ports' area,
  // for four of 5 cm pi 10^2 / 4 cm^2, a circle 10 cm across.
  const std::string baffle = "baffle --piston-diameter 10" + kGeometry;
  expect_heard_through_baffle(
      "bandpass --gain 6 --diameter 5 --ports 4 --fmax 5000" + kSubwoofer,
      kGeometry, baffle + " --fmin 10 --fmax 5000");
  expect_heard_through_baffle(
      "bandpass --gain 6 --diameter 10 --vas 70 --qts 0.39 --fs 24", kGeometry,
      baffle + " --fmin 10 --fmax 1000", false);
  // The table names the port's axis.
  EXPECT_NE(run_line("bandpass --gain 6 --diameter 10" + kSubwoofer + kGeometry)
                .out.find("baffle: angle off the port's axis"),
            std::string::npos);
}

TEST(BandpassCommand, UsageErrors) {
  const std::string shape = " --vas 70 --qts 0.39 --fs 24";
  const struct {
    std::string options, err;
  } cases[] = {
      {"",
       "no box given: give your own with --vr, --vf and --fb, or design "
       "one with --gain or --f3-low"},
      {" --vr 40 --vf 30", "--fb is required with your own box"},
      {" --vf 30 --fb 50", "--vr is required with your own box"},
      {" --vr 0 --vf 30 --fb 50", "--vr: '0' must be greater than zero"},
      {" --vr 40 --vf -1 --fb 50", "--vf: '-1' must be greater than zero"},
      {" --vr 40 --vf 30 --fb x", "--fb: 'x' is not a decimal number"},
      {" --vr 40 --vf 30 --fb 50 --gain 3",
       "--gain: the design sizes the box; give your own box"},
      {" --gain 3 --f3-low 30", "--gain: the design is for a gain or"},
      {" --gain 3 --ripple 4", "--ripple: '4' must be from 0 to 3 dB"},
      {" --gain 3 --ripple -1", "--ripple: '-1' must not be negative"},
      {" --vr 40 --vf 30 --fb 50 --ripple 1", "--ripple: the ripple is the"},
      // Qbc = 10^(-11/40) / sqrt 2 = 0.375; above 40 log10(sqrt 2 0.39) dB.
      {" --gain -11",
       "--gain: '-11' needs a Qbc of 0.375, not above the driver's Qts of "
       "0.390: no rear chamber gives it; give a gain above -10.3 dB"},
      // x = 10 * 0.39 / 24, Qbc = sqrt(x (x + b)) = 0.376 for b = 0.70627
      // (S = 1/sqrt 2); Qbc = 0.39 at x = 0.17299, Fl = 10.645 Hz.
      {" --f3-low 10",
       "--f3-low: '10' needs a Qbc of 0.376, not above the driver's Qts of "
       "0.390: no rear chamber gives it; give a lower -3 dB point above "
       "10.6 Hz"},
      // A design tuned above 20 kHz: Fb = Qbc Fs / Qts with Qbc =
      // 10^(Pa/40) / (2 S), so Pa up to 40 log10(2 S 20000 Qts / Fs) =
      // 106.496 dB (S = 1/sqrt 2) or 100.473 dB (1.25 dB ripple, S =
      // 0.49995); Fl up to x Fs / Qts, x the root of x (x + b) = (20000 Qts /
      // Fs)^2: 19978.3 Hz.
      {" --gain 1e3",
       "--gain: '1e3' tunes the front chamber above 20 kHz: give a gain above "
       "-10.3 dB and up to 106 dB"},
      {" --gain 101 --ripple 1.25",
       "--gain: '101' tunes the front chamber above 20 kHz: give a gain above "
       "-16.4 dB and up to 100 dB"},
      {" --f3-low 2e4",
       "--f3-low: '2e4' tunes the front chamber above 20 kHz: give a lower "
       "-3 dB point above 10.6 Hz and up to 19978 Hz"},
      {" --gain 3 --ports 2", "--ports: the ports need their diameter"},
      // 23562.5 D^2 / (Fb^2 Vf) < 0.732 D for D = 1 cm, Fb 51.7 Hz, Vf 21.3 L.
      {" --gain 3 --diameter 1",
       "--diameter: '1' makes the port too narrow for this front chamber"},
      {" --gain 3 --diameter 10 --ports 0",
       "--ports: '0' must be a whole number of at least 1"},
      {" --gain 3 --diameter 10 --ports 1000001",
       "--ports: '1000001' is more than 1000000, the most offered"},
      {" --gain 3 --zma x.zma",
       "--zma simulates the box and needs a complete driver"},
      {" --gain 3 --power 10",
       "--power simulates the box and needs a complete driver"},
      {" --gain 3" + kGeometry,
       "--diameter is required for a baffle: the port radiates"},
      // Two ports of 7 cm: a circle of 7 sqrt 2 = 9.899 cm.
      {" --gain 3 --diameter 7 --ports 2 --baffle-width 40 --baffle-height 50 "
       "--driver-x 35.1 --driver-y 15",
       "--driver-x: '35.1' puts the port over the baffle's right edge: its "
       "piston is 9.90 cm across"},
      {" --gain 3 --diameter 7 --driver-x 20",
       "--baffle-width is required for a baffle"},
  };
  for (const auto& c : cases)
    expect_usage_error("bandpass" + shape + c.options,
                       "rodelak: bandpass: " + c.err);
}

}  // namespace
