#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "commands.h"
#include "formats/measurement_file.h"
#include "measurement_files.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

// The 8-inch woofer of the user guide.
const std::string kWoofer =
    "driver --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220";

// Expected values: Cms = Vas/(rho c^2 Sd^2), Mms = 1/(ws^2 Cms),
// Rms = ws Mms/Qms, Bl = sqrt(ws Mms Re/Qes), eta0 = 4 pi^2 Fs^3 Vas/(c^3
// Qes) and SPL = 10 log10(rho c eta0/(2 pi pref^2)), evaluated with mpmath
// at 30 digits and rounded to three significant digits.
TEST(DriverCommand, TableOfTheWorkedExample) {
  CommandOutput o = run_line(kWoofer + " --xmax 7 --pe 100");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "free-air resonance Fs                28.0 Hz\n"
            "electrical Q Qes                     0.380\n"
            "mechanical Q Qms                     3.10\n"
            "total Q Qts                          0.339\n"
            "equivalent volume Vas                62.0 L\n"
            "voice-coil resistance Re             5.80 ohm\n"
            "voice-coil inductance Le             0.900 mH\n"
            "cone area Sd                         220 cm2\n"
            "force factor Bl                      9.80 T m\n"
            "moving mass Mms                      35.8 g\n"
            "compliance Cms                       0.903 mm/N\n"
            "mechanical resistance Rms            2.03 kg/s\n"
            "linear excursion Xmax                7.00 mm\n"
            "power rating Pe                      100 W\n"
            "efficiency bandwidth product Fs/Qes  73.7 Hz\n"
            "displacement volume Sd Xmax          154 cm3\n"
            "reference efficiency eta0            0.350 %\n"
            "level at 1 W, 1 m                    87.6 dB\n"
            "level at 2.83 V, 1 m                 89.0 dB\n");
}

TEST(DriverCommand, JsonFromEitherSet) {
  Json small = json_of(kWoofer);
  EXPECT_NEAR(small["cms_mm_per_n"].get<double>(), 0.903286007092445, 1e-12);
  EXPECT_NEAR(small["mms_g"].get<double>(), 35.7683509460710, 1e-10);
  EXPECT_NEAR(small["rms_kg_s"].get<double>(), 2.02990224501261, 1e-12);
  EXPECT_NEAR(small["bl_tm"].get<double>(), 9.80032791681868, 1e-12);
  EXPECT_NEAR(small["eta0_percent"].get<double>(), 0.349784117766169, 1e-12);
  EXPECT_NEAR(small["spl_1w_db"].get<double>(), 87.5973399250672, 1e-10);
  // Xmax, Pe and what follows from them only when given.
  for (const char* key : {"xmax_mm", "pe_w", "vd_cm3", "brand", "model"})
    EXPECT_FALSE(small.contains(key)) << key;

  // The mechanical set gives the same driver back.
  Json mech = json_of(
      "driver --re 5.8 --le 0.9 --sd 220 --bl 9.80032791681868 --mms "
      "35.768350946071 --cms 0.903286007092445 --rms 2.02990224501261");
  for (const char* key : {"fs_hz", "qes", "qms", "qts", "vas_l"})
    EXPECT_NEAR(mech[key].get<double>(), small[key].get<double>(),
                1e-9 * small[key].get<double>())
        << key;
}

TEST(DriverCommand, GivenValuesAreCheckedAgainstTheDerivedOnes) {
  // Bl 3 % above the derived 9.80 warns; Mms 1 % above does not.
  CommandOutput o = run_line(kWoofer + " --bl 10.094 --mms 36.126");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out, "");
  EXPECT_EQ(o.err.rfind("rodelak: warning: bl: ", 0), 0u) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);

  expect_usage_error(kWoofer + " --qts 0.4", "rodelak: driver: qts 0.4");
  expect_usage_error("driver --fs 28 --qts 0.3 --vas 62",
                     "rodelak: driver: missing for the small-signal set: ");
  const std::string no_le =
      "driver --fs 28 --qes 0.38 --qms 3.1 --vas 62 "
      "--re 5.8 --sd 220";
  expect_usage_error(no_le + " --le -1", "rodelak: driver: --le: '-1'");
  EXPECT_EQ(json_of(no_le + " --le 0")["le_mh"], 0.0);
}

TEST(DriverCommand, ImpedanceResponseAndZmaFile) {
  const std::string folder = new_folder();
  const std::string zma = folder + "/woofer.zma";
  CommandOutput o =
      run_line(kWoofer + " --response --fmin 10 --fmax 20000 --zma " + zma);
  ASSERT_EQ(o.status, 0) << o.err;
  std::istringstream lines(o.out);
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header,
            "frequency_hz,impedance_ohm,impedance_phase_deg,spl_db,"
            "spl_phase_deg,excursion_mm");
  std::vector<MeasurementPoint> rows;
  for (std::string line; std::getline(lines, line);) {
    MeasurementPoint p{};
    char comma;
    std::istringstream(line) >> p.f_hz >> comma >> p.value >> comma >>
        p.phase_deg;
    rows.push_back(p);
  }
  ASSERT_GT(rows.size(), 2u);
  // Z = Re + jw Le + Bl^2 / (Rms + jw Mms + 1/(jw Cms)), by mpmath.
  EXPECT_EQ(rows.front().f_hz, 10);
  EXPECT_NEAR(rows.front().value, 9.06166739428975, 1e-9);
  EXPECT_NEAR(rows.front().phase_deg, 43.1514824730266, 1e-9);
  EXPECT_EQ(rows.back().f_hz, 20000);
  EXPECT_NEAR(rows.back().value, 113.224619411626, 1e-9);
  EXPECT_NEAR(rows.back().phase_deg, 87.0636988264779, 1e-9);

  // The file holds the same points, after a header naming the program.
  const std::string text = read_file(zma);
  EXPECT_EQ(text.rfind("* rodelak 1.1.0", 0), 0u) << text.substr(0, 80);
  expect_file_holds_table(zma, MeasurementKind::kZma, csv_table(o.out),
                          "impedance_ohm", "impedance_phase_deg");
  std::filesystem::remove_all(folder);
}

// The response on an infinite baffle (the box model's, tested there
// against a closed box of 10^6 L) at the drive: the model is linear, so
// 5.66 V is 20 log10(2) = 6.0206 dB and twice the excursion over 2.83 V,
// and 1 W into Re = 5.8 ohm is sqrt(5.8) V; --frd holds the level.
TEST(DriverCommand, ResponseOnAnInfiniteBaffleAtTheDrive) {
  const std::string range = " --response --fmin 20 --fmax 20000";
  const CsvTable base = response_of(kWoofer + range);
  const int spl = csv_column(base, "spl_db"),
            phase = csv_column(base, "spl_phase_deg"),
            mm = csv_column(base, "excursion_mm");
  ASSERT_GT(spl, 0);
  const struct {
    const char* drive;
    double gain;
  } drives[] = {{" --voltage 5.66", 2}, {" --power 1", std::sqrt(5.8) / 2.83}};
  for (const auto& d : drives) {
    SCOPED_TRACE(d.drive);
    const CsvTable t = response_of(kWoofer + range + d.drive);
    ASSERT_EQ(t.rows.size(), base.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_NEAR(t.rows[i][spl] - base.rows[i][spl], 20 * std::log10(d.gain),
                  1e-9);
      EXPECT_NEAR(t.rows[i][phase], base.rows[i][phase], 1e-9);
      EXPECT_NEAR(t.rows[i][mm] / base.rows[i][mm], d.gain, 1e-9);
    }
  }
  const std::string folder = new_folder();
  const std::string frd = folder + "/woofer.frd";
  ASSERT_EQ(run_line(kWoofer + " --fmin 20 --frd " + frd).status, 0);
  expect_file_holds_table(frd, MeasurementKind::kFrd, base, "spl_db",
                          "spl_phase_deg");
  EXPECT_NE(read_file(frd).find("infinite baffle at 2.83 V"),
            std::string::npos);
  std::filesystem::remove_all(folder);

  expect_usage_error(kWoofer + " --voltage 5",
                     "rodelak: driver: --voltage drives the response on an "
                     "infinite baffle: give --response or --frd");
  expect_usage_error(kWoofer + range + " --voltage 5 --power 1",
                     "rodelak: driver: --voltage and --power cannot be used "
                     "together");
}

TEST(DriverCommand, SavedDatasheetReadsBackToTheSameDriver) {
  const std::string folder = new_folder();
  const std::string sheet = folder + "/woofer.json";
  CommandOutput saved = run_line(kWoofer + " --xmax 7 --json --save " + sheet);
  ASSERT_EQ(saved.status, 0) << saved.err;
  CommandOutput back = run_line("driver --json --driver " + sheet);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(back.out, saved.out);

  // Options override the file; a file's own air applies to the run.
  EXPECT_EQ(json_of("driver --driver " + sheet + " --re 8")["re_ohm"], 8.0);
  write_file(sheet,
             "{\"brand\": \"Acme\", \"model\": \"W8\", \"fs\": \"28\", "
             "\"qes\": 0.38, \"qms\": \"3.1\", \"vas\": 62, \"re\": \"5.8\", "
             "\"sd\": 220, \"rho\": \"1.18\", \"cs\": 340, \"lambda\": 2, "
             "\"l3\": 0.9, \"mms\": 0}");
  CommandOutput named = run_line("driver --driver " + sheet);
  EXPECT_EQ(named.out.rfind("Acme W8\nfree-air resonance Fs", 0), 0u)
      << named.out;
  Json j = json_of("driver --driver " + sheet);
  // Cms and Bl in air of 1.18 kg/m^3 and 340 m/s, by mpmath.
  EXPECT_NEAR(j["cms_mm_per_n"].get<double>(), 0.939088422627111, 1e-12);
  EXPECT_NEAR(j["bl_tm"].get<double>(), 9.61169553447805, 1e-12);
  EXPECT_EQ(j["le_mh"], 0.9);
  EXPECT_EQ(j["brand"], "Acme");
  std::filesystem::remove_all(folder);
}

TEST(DriverCommand, BadDatasheetFiles) {
  const std::string folder = new_folder();
  const struct {
    const char* name;
    const char* text;  // nullptr: not made
    const char* err;   // after "rodelak: driver: '<file>'"
  } cases[] = {
      {"absent.json", nullptr, ": No such file or directory"},
      {"broken.json", "{\n  \"re\": 5.8,\n  \"bl\" 9\n}", ": not JSON"},
      {"array.json", "[1, 2]", ": not a JSON object"},
      {"negative.json", "{\"re\": -5.8}", ": key \"re\": -5.8 is negative"},
      {"nan.json", "{\"re\": \"nan\"}", ": key \"re\": \"nan\""},
      {"comma.json", "{\"re\": \"5,8\"}",
       ": key \"re\": \"5,8\" is not a number"},
  };
  for (const auto& c : cases) {
    const std::string file = folder + "/" + c.name;
    if (c.text) write_file(file, c.text);
    expect_usage_error("driver --driver " + file,
                       "rodelak: driver: '" + file + "'" + c.err);
  }
  expect_usage_error("driver --driver " + folder,
                     "rodelak: driver: '" + folder + "': Is a directory");
  // A device that never ends is read no further than the limit.
  expect_usage_error("driver --driver /dev/zero",
                     "rodelak: driver: '/dev/zero': larger than 1 MiB");
  // A FIFO without a writer is an empty file, not a wait.
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  expect_usage_error("driver --driver " + fifo,
                     "rodelak: driver: '" + fifo + "': empty");
  std::filesystem::remove_all(folder);
}

// The voice coil's model from the options given: --le alone is the simple
// model's Le, with --leb, --ke and --rss the semi model's parallel Le.
TEST(DriverCommand, VoiceCoilOptions) {
  Json semi = json_of(kWoofer + " --leb 0.2 --ke 0.04 --rss 15");
  EXPECT_EQ(semi["voice_coil"], "semi");
  EXPECT_EQ(semi["le_mh"], 0.9);
  EXPECT_EQ(semi["leb_mh"], 0.2);
  EXPECT_EQ(semi["ke_sh"], 0.04);
  EXPECT_EQ(semi["rss_ohm"], 15.0);
  EXPECT_FALSE(semi.contains("creep"));
  Json l2r2 = json_of(kWoofer + " --l2 0.8 --r2 4 --creep 0.05");
  EXPECT_EQ(l2r2["voice_coil"], "l2r2");
  EXPECT_EQ(l2r2["le_mh"], 0.9);
  EXPECT_EQ(l2r2["l2_mh"], 0.8);
  EXPECT_EQ(l2r2["r2_ohm"], 4.0);
  EXPECT_EQ(l2r2["creep"], 0.05);
  // The simple model and no creep: the JSON of before, no model named.
  Json simple = json_of(kWoofer + " --creep 0");
  EXPECT_FALSE(simple.contains("voice_coil"));
  EXPECT_FALSE(simple.contains("creep"));

  CommandOutput table = run_line(kWoofer + " --leb 0.2 --ke 0.04 --rss 15");
  EXPECT_NE(table.out.find("voice-coil resistance Re             5.80 ohm\n"
                           "voice-coil model                     semi\n"
                           "series inductance Leb                0.200 mH\n"
                           "parallel inductance Le               0.900 mH\n"
                           "semi-inductance Ke                   0.0400 sH\n"
                           "eddy-current loss Rss                15.0 ohm\n"
                           "cone area Sd"),
            std::string::npos)
      << table.out;

  const std::string no_le =
      "driver --fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --sd 220";
  const struct {
    const char* options;
    const char* err;
  } errors[] = {
      {" --le 0.9 --leb 0.2 --ke 0.04",
       "missing for the semi voice-coil model: --rss (it takes --leb, --le, "
       "--ke and --rss)"},
      {" --leb 0.2 --ke 0.04 --rss 15",
       "missing for the semi voice-coil model: --le (it takes --leb, --le, "
       "--ke and --rss)"},
      {" --le 0 --leb 0.2 --ke 0.04 --rss 15",
       "missing for the semi voice-coil model: --le"},
      {" --r2 4",
       "missing for the l2r2 voice-coil model: --l2 (it takes --l2 "
       "and --r2)"},
      {" --rss 15 --l2 0.8 --r2 4",
       "the semi voice-coil model's --rss and the l2r2 model's --l2, --r2 "
       "are both given; give one model"},
      {" --creep 1", "--creep: '1' must be below 1"},
      {" --creep -0.1", "--creep: '-0.1' must not be negative"},
      {" --ke 0 --leb 0.2 --le 1 --rss 15",
       "--ke: '0' must be greater than zero"},
  };
  for (const auto& e : errors)
    expect_usage_error(no_le + e.options,
                       std::string("rodelak: driver: ") + e.err);
}

// A datasheet's model and the options over it: --le beside a semi file is
// its parallel Le; the semi model's values over a simple file need --le.
TEST(DriverCommand, VoiceCoilOptionsOverADatasheet) {
  const std::string folder = new_folder();
  const std::string semi = folder + "/semi.json", simple = folder + "/w.json";
  CommandOutput saved = run_line(kWoofer + " --leb 0.2 --ke 0.04 --rss 15 " +
                                 "--creep 0.06 --save " + semi);
  ASSERT_EQ(saved.status, 0) << saved.err;
  CommandOutput back = run_line("driver --driver " + semi);
  EXPECT_EQ(back.out, saved.out);
  Json over = json_of("driver --driver " + semi + " --le 1.5");
  EXPECT_EQ(over["voice_coil"], "semi");
  EXPECT_EQ(over["le_mh"], 1.5);
  EXPECT_EQ(over["creep"], 0.06);
  expect_usage_error("driver --driver " + semi + " --l2 0.8 --r2 4",
                     "rodelak: driver: the semi voice-coil model's --leb, "
                     "--le, --ke, --rss and the l2r2 model's --l2, --r2 are "
                     "both given; give one model (the options and '" +
                         semi + "' together)");
  ASSERT_EQ(run_line(kWoofer + " --save " + simple).status, 0);
  expect_usage_error("driver --driver " + simple + " --leb 0.2 --ke 1 --rss 9",
                     "rodelak: driver: missing for the semi voice-coil model: "
                     "--le");
  std::filesystem::remove_all(folder);
}

// The impedance --response gives is the driver's own model: a semi voice
// coil with creep at 3 kHz against tests/acoustics/voice_coil_reference.py
// (8.611675702152978 + 6.173595207963399j ohm).
TEST(DriverCommand, ImpedanceOfTheSemiModelWithCreep) {
  CsvTable t = response_of(
      "driver --re 5.8 --bl 9.8 --mms 35.8 --cms 0.9 --rms 2 --sd 220 --leb "
      "0.2 --le 1.1 --ke 0.04 --rss 15 --creep 0.06 --fmin 3000 --fmax 3001");
  ASSERT_FALSE(t.rows.empty());
  EXPECT_EQ(t.rows[0][0], 3000);
  const std::complex<double> z(8.611675702152978, 6.173595207963399);
  EXPECT_NEAR(t.rows[0][1], std::abs(z), 1e-9 * std::abs(z));
  EXPECT_NEAR(t.rows[0][2], std::arg(z) * 180 / 3.14159265358979323846, 1e-9);
}

}  // namespace
