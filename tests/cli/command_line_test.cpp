#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "session.h"

namespace {

using Json = nlohmann::json;

bool under_wine() { return std::getenv("RODELAK_WINE_EXE") != nullptr; }

Json run_json(std::vector<std::string> args) {
  args.push_back("--json");
  CommandOutput o = run_command_line(args);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  return Json::parse(o.out);
}

struct Field {
  const char* name;
  double value;
};

// Expected values are the formulas evaluated outside the program in double
// precision on the inputs rounded to float; the menu's floats are checked
// exactly elsewhere, so a relative 1e-6 is enough here.
void expect_fields(const Json& j, std::initializer_list<Field> fields) {
  EXPECT_EQ(j.size(), fields.size()) << j.dump();
  for (const Field& f : fields) {
    ASSERT_TRUE(j.contains(f.name)) << f.name;
    EXPECT_NEAR(j[f.name].get<double>(), f.value, std::fabs(f.value) * 1e-6)
        << f.name;
  }
}

TEST(CommandLine, ClosedBox) {
  expect_fields(run_json({"closed", "--vas", "30", "--qts", "0.4", "--fs", "25",
                          "--qtc", "0.5"}),
                {{"alpha", 0.5624999534338722},
                 {"vab_l", 53.33333774849249},
                 {"vb_l", 44.44444812374374},
                 {"fc_hz", 31.24999953433872},
                 {"f3_hz", 48.55543596490629}});
  expect_fields(run_json({"closed", "--vas", "80", "--qts", "0.3", "--fs", "40",
                          "--qtc", "1"}),
                {{"alpha", 10.11111022807939},
                 {"vab_l", 7.9120886030728235},
                 {"vb_l", 6.593407169227353},
                 {"fc_hz", 133.3333280351429},
                 {"f3_hz", 104.82017953581006}});
}

TEST(CommandLine, ClosedBoxWithTheDefaultQtcGivesTheMenusFloats) {
  // The menu's worked example: Vas 50, Qts 0.35, Fs 30.
  Json j = run_json({"closed", "--vas", "50", "--qts", "0.35", "--fs", "30"});
  EXPECT_EQ(j["alpha"].get<double>(), double(3.08040023f));
  EXPECT_EQ(j["vab_l"].get<double>(), double(16.231657f));
  EXPECT_EQ(j["vb_l"].get<double>(), double(13.5263805f));
  EXPECT_EQ(j["fc_hz"].get<double>(), double(60.6000023f));
  EXPECT_NEAR(j["f3_hz"].get<double>(), 60.6091548726135, 1e-9);
}

TEST(CommandLine, VentedBox) {
  expect_fields(
      run_json({"vented", "--vas", "20", "--qts", "0.4", "--fs", "40"}),
      {{"vb_l", 21.62885097957015},
       {"menu_tuning_hz", 60.593394784026245},
       {"f3_hz", 37.51019677106387},
       {"fb_hz", 38.32262802138371},
       {"alpha", 0.9246908224062061},
       {"h", 0.9580657005345927}});
  // Default tuning with one port; then a tuning and three ports.
  expect_fields(run_json({"vented", "--vas", "100", "--qts", "0.3", "--fs",
                          "22", "--diameter", "10"}),
                {{"vb_l", 47.3619210620376},
                 {"menu_tuning_hz", 49.85425037579234},
                 {"f3_hz", 30.86215499453812},
                 {"fb_hz", 27.30629806085926},
                 {"alpha", 2.1114008418073613},
                 {"h", 1.2411953664026936},
                 {"port_area_cm2", 78.53981633974483},
                 {"port_length_cm", 59.40159274825917},
                 {"port_length_menu_cm", 50.70113616533063},
                 {"port_length_menu_each_cm", 50.70113616533063},
                 // c / (2 (L + 1.463 r)) with c = 343.2 m/s.
                 {"port_resonance_hz", 257.2073796506605}});
  expect_fields(
      run_json({"vented", "--vas", "60", "--qts", "0.45", "--fs", "28", "--fb",
                "40", "--diameter", "5", "--ports", "3"}),
      {{"vb_l", 90.98344793515807},
       {"menu_tuning_hz", 35.96746408048581},
       {"f3_hz", 22.265573002205503},
       {"fb_hz", 40},
       {"alpha", 0.6594606091732279},
       {"h", 1.4285714285714286},
       {"port_area_cm2", 58.90486225480862},
       {"port_length_cm", 8.479484846597016},
       {"port_length_menu_cm", 3.0748949919231947},
       {"port_length_menu_each_cm", 9.224684975769584},
       {"port_resonance_hz", 1413.860214615934}});
}

TEST(CommandLine, VentedBoxGivesTheMenusFloats) {
  // The menu's worked example: 50, 0.35, 30, a 7 cm port, 2 ports, 35 Hz.
  Json j = run_json({"vented", "--vas", "50", "--qts", "0.35", "--fs", "30",
                     "--fb", "35", "--diameter", "7", "--ports", "2"});
  EXPECT_EQ(j["vb_l"].get<double>(), double(36.8584061f));
  EXPECT_EQ(j["menu_tuning_hz"].get<double>(), double(54.7867203f));
  EXPECT_EQ(j["port_length_menu_cm"].get<double>(), double(19.4310417f));
  EXPECT_EQ(j["port_length_menu_each_cm"].get<double>(), double(38.8620834f));
  // 23562.5 * 49 * 2 / (35^2 * Vb) - 0.732 * 7.
  EXPECT_NEAR(j["port_length_cm"].get<double>(), 46.01766, 1e-4);
}

TEST(CommandLine, VolumeZobelAndLPad) {
  EXPECT_EQ(
      run_json({"volume", "--height", "30", "--width", "20", "--depth", "40"}),
      Json::parse(R"({"volume_l": 24.0})"));
  expect_fields(run_json({"volume", "--height", "10.5", "--width", "10",
                          "--depth", "12"}),
                {{"volume_l", 1.26}});
  expect_fields(run_json({"volume", "--liters", "50"}),
                {{"volume_l", 50},
                 {"height_cm", 60.248965507395255},
                 {"width_cm", 37.190719449009414},
                 {"depth_cm", 22.314431669405646}});
  expect_fields(run_json({"volume", "--liters", "12.5"}),
                {{"volume_l", 12.5},
                 {"height_cm", 37.95446993857871},
                 {"width_cm", 23.42868514727081},
                 {"depth_cm", 14.057211088362484}});
  expect_fields(run_json({"zobel", "--re", "6", "--le", "0.5"}),
                {{"r_ohm", 6}, {"c_uf", 13.88888888888889}});
  expect_fields(run_json({"zobel", "--re", "3.2", "--le", "0.25"}),
                {{"r_ohm", 3.2}, {"c_uf", 24.414062499999993}});
  expect_fields(run_json({"lpad", "--impedance", "8", "--attenuation", "3"}),
                {{"series_ohm", 2.3364337249268967},
                 {"parallel_ohm", 19.392174371221447}});
  expect_fields(
      run_json({"lpad", "--impedance", "16", "--attenuation", "10.5"}),
      {{"series_ohm", 11.223387809731264},
       {"parallel_ohm", 6.8095120956289685}});
}

TEST(CommandLine, CrossoverJson) {
  Json j = run_json(
      {"crossover", "--freq", "2500", "--tweeter", "6", "--woofer", "8"});
  EXPECT_EQ(j["order"], 2);
  EXPECT_EQ(j["alignment"], "linkwitz-riley");
  EXPECT_EQ(j["tweeter_polarity"], "reversed");
  // L = 0.3183 R / f, C = 0.0796 / (R f), to the digits of the tables.
  const struct {
    const char* driver;
    int i;
    const char *part, *unit, *position;
    double value;
  } parts[] = {
      {"woofer", 0, "L", "mH", "series", 1.0186},
      {"woofer", 1, "C", "uF", "shunt", 3.979},
      {"tweeter", 0, "C", "uF", "series", 5.305},
      {"tweeter", 1, "L", "mH", "shunt", 0.7639},
  };
  for (const auto& p : parts) {
    const Json& part = j[p.driver][p.i];
    SCOPED_TRACE(part.dump());
    EXPECT_EQ(part["part"], p.part);
    EXPECT_EQ(part["unit"], p.unit);
    EXPECT_EQ(part["position"], p.position);
    EXPECT_NEAR(part["value"].get<double>(), p.value, 5e-4 * p.value);
  }
  EXPECT_EQ(j["woofer"].size(), 2u);

  const struct {
    const char* order;
    const char* alignment;  // nullptr: the default
    const char* named;
    const char* polarity;
  } orders[] = {{"1", nullptr, "butterworth", "normal"},
                {"1", "menu", "menu", "normal"},
                {"2", "bessel", "bessel", "reversed"},
                {"3", nullptr, "butterworth", "normal"},
                {"4", nullptr, "linkwitz-riley", "normal"},
                {"4", "butterworth", "butterworth", "normal"}};
  for (const auto& o : orders) {
    std::vector<std::string> args = {"crossover", "--freq",  "1000",
                                     "--tweeter", "8",       "--woofer",
                                     "8",         "--order", o.order};
    if (o.alignment) args.insert(args.end(), {"--alignment", o.alignment});
    Json x = run_json(args);
    EXPECT_EQ(x["alignment"], o.named);
    EXPECT_EQ(x["tweeter_polarity"], o.polarity);
    EXPECT_EQ(x["woofer"].size(), std::size_t(std::atoi(o.order)));
    EXPECT_EQ(x["tweeter"].size(), std::size_t(std::atoi(o.order)));
  }
}

TEST(CommandLine, Tables) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"closed", "--vas", "50", "--qts", "0.35", "--fs", "30"},
       "compliance ratio alpha     3.08\n"
       "empty box volume Vab       16.2 L\n"
       "box volume Vab/1.2 (menu)  13.5 L\n"
       "resonance in the box fc    60.6 Hz\n"
       "-3 dB point f3             60.6 Hz\n"},
      {{"crossover", "--freq", "2500", "--tweeter", "6", "--woofer", "8"},
       "order 2, linkwitz-riley, tweeter polarity reversed\n"
       "woofer series L   1.02 mH\n"
       "woofer shunt C    3.98 uF\n"
       "tweeter series C  5.31 uF\n"
       "tweeter shunt L   0.764 mH\n"},
      {{"volume", "--height", "30", "--width", "20", "--depth", "40"},
       "volume  24.0 L\n"},
      {{"lpad", "--impedance", "8", "--attenuation", "20"},
       // g = 0.1: 8 * 0.9 and 8 * 0.1 / 0.9.
       "series resistor    7.20 ohm\n"
       "parallel resistor  0.889 ohm\n"},
      {{"volume", "--liters", "2000"},
       "volume  2000 L\n"
       "height  206 cm\n"
       "width   127 cm\n"
       "depth   76.3 cm\n"},
  };
  for (const auto& c : cases) {
    CommandOutput o = run_command_line(c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST(CommandLine, BadInvocations) {
  const std::string closed = "closed --vas 50 --qts 0.35 --fs 30";
  const struct {
    std::string args;
    std::string err;  // the first line
  } cases[] = {
      {"frob", "rodelak: unknown command 'frob'"},
      {"--frob", "rodelak: unknown option '--frob'"},
      {closed + " --frob 2", "rodelak: closed: unknown option '--frob'"},
      {closed + " 12", "rodelak: closed: unexpected argument '12'"},
      {"closed --qts 0.35 --fs 30", "rodelak: closed: --vas is required"},
      {"closed --vas 0,35 --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '0,35' is not a decimal number; use a point "
       "as the decimal separator, as in '0.35'"},
      {"closed --vas 50x --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '50x' is not a decimal number"},
      {"closed --vas= --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '' is not a decimal number"},
      {"closed --vas 50 --qts nan --fs 30",
       "rodelak: closed: --qts: 'nan' is not a finite number"},
      {"closed --vas 50 --qts 0.35 --fs -inf",
       "rodelak: closed: --fs: '-inf' is not a finite number"},
      {"closed --vas 1e999 --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '1e999' is out of range"},
      {"closed --vas 1e39 --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '1e39' is out of range"},
      {"closed --vas 0 --qts 0.35 --fs 30",
       "rodelak: closed: --vas: '0' must be greater than zero"},
      {"closed --vas 50 --qts -0.35 --fs 30",
       "rodelak: closed: --qts: '-0.35' must be greater than zero"},
      {"closed --vas 50 --qts 0.707 --fs 30",
       "rodelak: closed: --qts: '0.707' is not below the Qtc of 0.707: a box "
       "only raises the Q, so no closed box reaches that Qtc with this "
       "driver"},
      {closed + " --qtc 0.3",
       "rodelak: closed: --qts: '0.35' is not below the Qtc of 0.300: a box "
       "only raises the Q, so no closed box reaches that Qtc with this "
       "driver"},
      {"vented --vas 50 --qts 0.35 --fs 30 --diameter 7 --ports 0",
       "rodelak: vented: --ports: '0' must be a whole number of at least 1"},
      {"vented --vas 50 --qts 0.35 --fs 30 --diameter 7 --ports 2.5",
       "rodelak: vented: --ports: '2.5' must be a whole number of at least 1"},
      // 23562.5 * 1 / (60^2 * 10.8144) - 0.732 * 1 = -0.1268.
      {"vented --vas 10 --qts 0.4 --fs 50 --fb 60 --diameter 1 --ports 1",
       "rodelak: vented: --diameter: '1' makes the port too narrow for this "
       "box and tuning: its end-corrected length would be -0.127 cm"},
      {"crossover --freq 1000 --tweeter 8 --woofer 8 --order 5",
       "rodelak: crossover: --order: '5' must be 1, 2, 3 or 4"},
      {"crossover --freq 1000 --tweeter 8 --woofer 8 --order 3 "
       "--alignment bessel",
       "rodelak: crossover: --alignment: 'bessel' is not offered for order 3 "
       "(choose from: butterworth)"},
      {"crossover --freq 1000 --tweeter 8 --woofer 8 --alignment menu2",
       "rodelak: crossover: --alignment: 'menu2' is not offered for order 2 "
       "(choose from: linkwitz-riley, butterworth, bessel, menu)"},
      {"volume --height 30 --width 20",
       "rodelak: volume: give either all of --height, --width and --depth, "
       "or --liters alone"},
      {"volume --liters 20 --depth 3",
       "rodelak: volume: give either all of --height, --width and --depth, "
       "or --liters alone"},
      {"lpad --impedance 8 --attenuation -3",
       "rodelak: lpad: --attenuation: '-3' must be greater than zero"},
      {"zobel --re 6 --le 0",
       "rodelak: zobel: --le: '0' must be greater than zero"},
  };
  for (const auto& c : cases) expect_usage_error(c.args, c.err);

  // An empty command, and an empty value.
  EXPECT_EQ(run_command_line({""}).err,
            "rodelak: unknown command ''\nTry 'rodelak --help'.\n");
  CommandOutput o =
      run_command_line({"closed", "--vas", "", "--qts", "0.35", "--fs", "30"});
  EXPECT_EQ(o.err,
            "rodelak: closed: --vas: '' is not a decimal number\n"
            "Try 'rodelak closed --help'.\n");
}

// A frequency takes k for kHz, as a circuit file does; m and M, milli there
// and mega in SI, are refused. Other options take plain numbers.
TEST(CommandLine, FrequenciesInKilohertz) {
  const struct {
    std::vector<std::string> with_k, in_hz;
  } same[] = {
      {{"crossover", "--freq", "2.5k", "--tweeter", "8", "--woofer", "8"},
       {"crossover", "--freq", "2500", "--tweeter", "8", "--woofer", "8"}},
      {{"vented", "--vas", "50", "--qts", "0.35", "--fs", ".03K", "--fb",
        "0.04k", "--fmin", "0.02k", "--fmax", "1e1k", "--diameter", "7"},
       {"vented", "--vas", "50", "--qts", "0.35", "--fs", "30", "--fb", "40",
        "--fmin", "20", "--fmax", "10000", "--diameter", "7"}},
  };
  for (const auto& c : same) {
    CommandOutput k = run_command_line(c.with_k),
                  hz = run_command_line(c.in_hz);
    EXPECT_EQ(k.err, "");
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.out, hz.out);
  }
  const std::string m =
      ": m is milli in a circuit file and M mega in SI; write the frequency "
      "in Hz, or in kHz with k as in 2.5k";
  expect_usage_error("crossover --freq 2.5M --tweeter 8 --woofer 8",
                     "rodelak: crossover: --freq: '2.5M'" + m);
  expect_usage_error("closed --vas 50 --qts 0.35 --fs 30m",
                     "rodelak: closed: --fs: '30m'" + m);
  expect_usage_error("crossover --freq k --tweeter 8 --woofer 8",
                     "rodelak: crossover: --freq: 'k' is not a decimal number");
  expect_usage_error("crossover --freq 2.5kk --tweeter 8 --woofer 8",
                     "rodelak: crossover: --freq: '2.5kk' is not a decimal "
                     "number");
  expect_usage_error("closed --vas 50k --qts 0.35 --fs 30",
                     "rodelak: closed: --vas: '50k' is not a decimal number");
  // A number too small for a double: zero where zero is allowed, out of
  // range where it must be above zero, as one too small for a float is.
  expect_usage_error("closed --vas 1e-400 --qts 0.35 --fs 30",
                     "rodelak: closed: --vas: '1e-400' is out of range");
  // --le 0 is none; 1e-400, too small for a double, is 0 as well, and so
  // is 1e-50, too small for the float the value is kept in.
  const std::vector<std::string> driver = {
      "driver", "--fs", "30",   "--qes", "0.4",  "--qms", "3",
      "--vas",  "50",   "--re", "6",     "--sd", "200",   "--le"};
  auto with_le = [&](const std::string& le) {
    std::vector<std::string> args = driver;
    args.push_back(le);
    return run_command_line(args);
  };
  const CommandOutput none = with_le("0");
  for (const char* tiny : {"1e-400", "1e-50"}) {
    const CommandOutput o = with_le(tiny);
    EXPECT_EQ(o.err, "") << tiny;
    EXPECT_EQ(o.out, none.out) << tiny;
  }
  EXPECT_NE(none.out.find("voice-coil inductance Le             0 mH\n"),
            std::string::npos)
      << none.out;
  EXPECT_NE(with_le("0.5").out, none.out);
}

TEST(CommandLine, EveryRequiredOptionIsRequired) {
  const struct {
    const char* command;
    std::vector<std::pair<const char*, const char*>> options;
  } commands[] = {
      {"crossover",
       {{"--freq", "2500"}, {"--tweeter", "6"}, {"--woofer", "8"}}},
      {"closed", {{"--vas", "50"}, {"--qts", "0.35"}, {"--fs", "30"}}},
      {"vented", {{"--vas", "50"}, {"--qts", "0.35"}, {"--fs", "30"}}},
      {"zobel", {{"--re", "6"}, {"--le", "0.5"}}},
      {"lpad", {{"--impedance", "8"}, {"--attenuation", "3"}}},
  };
  for (const auto& c : commands) {
    for (std::size_t left_out = 0; left_out < c.options.size(); ++left_out) {
      std::string line = c.command;
      for (std::size_t i = 0; i < c.options.size(); ++i)
        if (i != left_out)
          line +=
              std::string(" ") + c.options[i].first + " " + c.options[i].second;
      expect_usage_error(line, std::string("rodelak: ") + c.command + ": " +
                                   c.options[left_out].first + " is required");
    }
  }
}

TEST(CommandLine, HelpAndVersion) {
  CommandOutput v = run_command_line({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "rodelak 1.1.0\n");

  for (const char* flag : {"-h", "--help"}) {
    CommandOutput h = run_command_line({flag});
    EXPECT_EQ(h.status, 0);
    for (const char* c :
         {"crossover", "closed", "vented", "volume", "zobel", "lpad"})
      EXPECT_NE(h.out.find(std::string("\n  ") + c + " "), std::string::npos)
          << c;
  }
  const struct {
    const char* command;
    std::vector<const char*> shown;
  } commands[] = {
      {"closed",
       {"--vas L", "--qts Q", "--fs HZ", "--qtc Q", "0.707", "--json"}},
      {"vented",
       {"--vas L", "--fb HZ", "--diameter CM", "--ports N", "default 1"}},
      {"crossover",
       {"--freq HZ", "--tweeter OHM", "--woofer OHM", "--order 1|2|3|4",
        "--alignment NAME", "default 2", "order 3"}},
      {"volume", {"--height CM", "--width CM", "--depth CM", "--liters L"}},
      {"zobel", {"--re OHM", "--le MH"}},
      {"lpad", {"--impedance OHM", "--attenuation DB"}},
      // The range bounds the rows a fit takes, the whole file by default.
      {"driver",
       {"--fmin HZ",
        "default 10.0 Hz; with --fit-zma the lowest of the rows "
        "fitted, default the file's lowest",
        "--fmax HZ",
        "default 20000 Hz; with --fit-zma the highest of the "
        "rows fitted, default the file's highest"}},
  };
  for (const auto& c : commands) {
    CommandOutput h = run_command_line({c.command, "--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err, "");
    for (const char* s : c.shown)
      EXPECT_NE(h.out.find(s), std::string::npos) << c.command << ": " << s;
  }
}

// The real program: arguments choose the command line, which neither reads
// standard input nor makes the log; the same JSON under Wine.
TEST(CommandLineProgram, GivesTheSameJsonAsInProcess) {
  const std::vector<std::vector<std::string>> commands = {
      {"closed", "--vas", "50", "--qts", "0.35", "--fs", "30", "--json"},
      {"vented", "--vas", "50", "--qts", "0.35", "--fs", "30", "--diameter",
       "7", "--ports", "2", "--json"},
      {"crossover", "--freq", "2500", "--tweeter", "6", "--woofer", "8",
       "--order", "4", "--json"},
      {"lpad", "--impedance", "8", "--attenuation", "6", "--json"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c[0]);
    RunResult k = run_with_args(c);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.err, "");
    EXPECT_FALSE(k.log.has_value());
    EXPECT_EQ(Json::parse(k.out), Json::parse(run_command_line(c).out));
  }
  RunResult err = run_with_args({"closed", "--vas", "0,35"});
  EXPECT_EQ(err.status, 2);
  EXPECT_EQ(err.out, "");
  EXPECT_EQ(err.err.rfind("rodelak: closed: ", 0), 0u) << err.err;
}

TEST(CommandLineProgram, OutputThatCannotBeWrittenIsExitStatusOne) {
  if (under_wine()) GTEST_SKIP() << "a Linux device and descriptor test";
  const std::vector<std::string> args = {"zobel", "--re", "6", "--le", "0.5"};
  std::string folder = new_folder();
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  int err_fd =
      open((folder + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  for (int out : {full, -1}) {
    int status = wait_for(start_program(folder, -1, out, err_fd, args));
    EXPECT_EQ(status, 1);
  }
  close(full);
  close(err_fd);
  std::string err = read_file(folder + "/fel");
  EXPECT_EQ(err,
            "rodelak: cannot write the results: No space left on device\n"
            "rodelak: cannot write the results: Bad file descriptor\n");
  std::filesystem::remove_all(folder);
}

// A folder with a circuit whose woofer is a measured ZMA and FRD and whose
// tweeter an FRD, for the tests of what a run may write.
class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(file("w.zma"), "10 8 0\n40000 8 0\n");
    write_file(file("w.frd"), "10 90 0\n40000 90 0\n");
    write_file(file("t.frd"), "10 87 0\n40000 87 0\n");
    write_file(file("s1.cir"),
               "two\nV1 in 0 AC 2.83\nL1 in w 0.5mH\nC1 in t 10uF\n"
               "Xwoofer w 0 driver zma=w.zma frd=w.frd\n"
               "Xtweeter t 0 driver r=6 frd=t.frd\n");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }
  // Every file of the folder and its text.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.is_regular_file())
        all[e.path().filename().string()] = read_file(e.path().string());
    return all;
  }

  // `line` run by the program itself, as the user nobody when the tests run
  // as root: a device named as an output is then one the program could not
  // replace, even by a fault that renamed a file over it.
  CommandOutput run_unprivileged(const std::string& line) {
    chmod(folder_.c_str(), 0777);
    const std::string streams = new_folder();
    const int out =
        open((streams + "/out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err =
        open((streams + "/err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    CommandOutput o;
    o.status =
        wait_for(start_program(folder_, -1, out, err, words(line), as_nobody));
    close(out);
    close(err);
    o.out = read_file(streams + "/out");
    o.err = read_file(streams + "/err");
    std::filesystem::remove_all(streams);
    return o;
  }

  std::string folder_ = new_folder();
};

TEST_F(Outputs, NeverReplaceAnInputNorEachOther) {
  std::filesystem::create_symlink(file("w.frd"), file("link.frd"));
  const std::string circuit = "circuit " + file("s1.cir");
  const std::string crossover =
      "crossover --freq 2500 --tweeter 6 --woofer 8 --woofer-zma " +
      file("w.zma") + " --woofer-frd " + file("w.frd") + " --tweeter-frd " +
      file("t.frd");
  const struct {
    std::string args, err;
  } cases[] = {
      {circuit + " --svg " + file("s1.cir"),
       "rodelak: circuit: --svg '" + file("s1.cir") +
           "': would replace the input '" + file("s1.cir") + "'"},
      // A driver's file, named inside the circuit.
      {circuit + " --zma " + file("w.zma"),
       "rodelak: circuit: --zma '" + file("w.zma") +
           "': would replace the input '" + folder_ + "/w.zma'"},
      // By identity: a link to an input, a path spelt otherwise.
      {circuit + " --frd " + file("link.frd"),
       "rodelak: circuit: --frd '" + file("link.frd") +
           "': would replace the input"},
      {crossover + " --frd " + folder_ + "/./w.frd",
       "rodelak: crossover: --frd '" + folder_ +
           "/./w.frd': would replace the input '" + file("w.frd") + "'"},
      {crossover + " --circuit " + file("w.zma"),
       "rodelak: crossover: --circuit '" + file("w.zma") +
           "': would replace the input"},
      // Two outputs, neither of which exists yet.
      {circuit + " --frd " + file("x") + " --zma " + folder_ + "/../" +
           std::filesystem::path(folder_).filename().string() + "/x",
       "rodelak: circuit: --zma '" + folder_ + "/../"},
      {circuit + " --fit C1 --target tweeter=hp:lr2:2500 --save " +
           file("x.cir") + " --svg " + file("x.cir"),
       "rodelak: circuit: --svg '" + file("x.cir") + "': --save '" +
           file("x.cir") + "' writes the same file"},
  };
  const auto before = files();
  for (const auto& c : cases) {
    expect_usage_error(c.args, c.err);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(Outputs, DevicesAndAFitKeptInItsOwnCircuit) {
  if (under_wine()) GTEST_SKIP() << "Linux devices";
  CommandOutput o = run_unprivileged("circuit " + file("s1.cir") +
                                     " --frd /dev/null --zma /dev/null");
  EXPECT_EQ(o.status, 0) << o.err;
  o = run_line("circuit " + file("s1.cir") +
               " --fit C1 --target tweeter=hp:lr2:2500 --save " +
               file("s1.cir"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file(file("s1.cir")).find("C1 in t 10uF"), std::string::npos);
}

TEST_F(Outputs, AllOrNothing) {
  if (under_wine()) GTEST_SKIP() << "Linux devices";
  write_file(file("old.frd"), "kept\n");
  chmod(file("old.frd").c_str(), 0666);
  std::filesystem::create_directory(file("folder"));
  const std::string line = "circuit " + file("s1.cir") + " --frd " +
                           file("old.frd") + " --svg " + file("new.svg");
  const auto before = files();
  // A folder is refused before anything is written; a full device fails
  // after the temporaries are complete, before they replace anything.
  for (const std::string& bad : {file("folder"), std::string("/dev/full")}) {
    SCOPED_TRACE(bad);
    CommandOutput o = run_unprivileged(line + " --zma " + bad);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("rodelak: cannot write '" + bad + "': "),
              std::string::npos)
        << o.err;
    EXPECT_EQ(files(), before);  // no temporaries, the old file kept
  }
  ASSERT_EQ(run_line(line).status, 0);
  EXPECT_NE(read_file(file("old.frd")), "kept\n");
  EXPECT_NE(read_file(file("new.svg")).find("<svg"), std::string::npos);
}

// As cp would: a file the user may not write is not replaced, though its
// folder would let it be. Root may write any file; the user nobody may not.
TEST_F(Outputs, ReadOnlyDestinationIsRefused) {
  if (under_wine()) GTEST_SKIP() << "POSIX permissions";
  write_file(file("ro.json"), "kept\n");
  ASSERT_EQ(chmod(file("ro.json").c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  const std::vector<std::string> args = {
      "driver", "--fs",  "28",  "--qes",  "0.38",         "--qms",
      "3.1",    "--vas", "62",  "--re",   "5.8",          "--sd",
      "220",    "--le",  "0.9", "--save", file("ro.json")};
  const int err =
      open(file("fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(err, 0);
  const int status =
      wait_for(start_program(folder_, -1, -1, err, args, as_nobody));
  close(err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      read_file(file("fel")),
      "rodelak: cannot write '" + file("ro.json") + "': Permission denied\n");
  EXPECT_EQ(read_file(file("ro.json")), "kept\n");
  // Root writes it, as cp does.
  if (geteuid() == 0) {
    std::vector<std::string> line(args.begin(), args.end());
    EXPECT_EQ(run_command_line(line).status, 0);
    EXPECT_NE(read_file(file("ro.json")), "kept\n");
  }
}

}  // namespace
