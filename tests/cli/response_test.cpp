#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "commands.h"
#include "ladder.h"
#include "session.h"

namespace {

using Table = CsvTable;

Table run_table(std::vector<std::string> args) {
  args.push_back("--response");
  CommandOutput o = run_command_line(args);
  EXPECT_EQ(o.status, 0) << o.err;
  return csv_table(o.out);
}

nlohmann::json run_json(std::vector<std::string> args) {
  args.push_back("--json");
  return nlohmann::json::parse(run_command_line(args).out);
}

// The frequencies run from `fmin` to `fmax`, both included, at least 24 to
// the octave and no denser than needed.
void expect_frequencies(const Table& t, double fmin, double fmax) {
  ASSERT_GE(t.rows.size(), 2u);
  EXPECT_EQ(t.rows.front()[0], fmin);
  EXPECT_EQ(t.rows.back()[0], fmax);
  for (std::size_t i = 1; i < t.rows.size(); ++i) {
    double step = t.rows[i][0] / t.rows[i - 1][0];
    EXPECT_GT(step, 1);
    EXPECT_LE(step, std::exp2(1.0 / 24) * (1 + 1e-12)) << t.rows[i][0];
  }
  double octaves = std::log2(fmax / fmin);
  EXPECT_LE(t.rows.size(), std::ceil(octaves * 24) + 1);
}

double db(double magnitude) { return 20 * std::log10(magnitude); }

TEST(Response, ClosedBoxIsTheSecondOrderHighPass) {
  Table t = run_table({"closed", "--vas", "50", "--qts", "0.35", "--fs", "30"});
  EXPECT_EQ(t.header, "frequency_hz,spl_db");
  expect_frequencies(t, 10, 1000);
  // fc = 0.707 / 0.35 * 30 as the menu computes it, Qtc = 0.707.
  const double fc = 60.6000023, q = 0.707;
  for (const auto& row : t.rows) {
    double x2 = std::pow(row[0] / fc, 2);
    double power = x2 * x2 / (std::pow(1 - x2, 2) + x2 / (q * q));
    EXPECT_NEAR(row[1], 10 * std::log10(power), 1e-5) << row[0];
  }
  // At fc the level is 20 log10(Qtc).
  Table at =
      run_table({"closed", "--vas", "50", "--qts", "0.35", "--fs", "30",
                 "--qtc", "1.2", "--fmin", "30", "--fmax", "102.857142"});
  EXPECT_NEAR(at.rows.back()[1], db(1.2), 1e-3);
  expect_frequencies(at, 30, 102.857142);
}

TEST(Response, VentedBoxIsSmallsFourthOrderFunction) {
  const struct {
    std::vector<std::string> args;
    double vas, qts, fs, ql;
  } cases[] = {
      {{"vented", "--vas", "50", "--qts", "0.35", "--fs", "30", "--fb", "35"},
       50,
       0.35,
       30,
       7},
      {{"vented", "--vas", "120", "--qts", "0.42", "--fs", "22", "--ql", "15",
        "--fmin", "5", "--fmax", "200"},
       120,
       0.42,
       22,
       15},
  };
  for (const auto& c : cases) {
    nlohmann::json j = run_json(c.args);
    Table t = run_table(c.args);
    EXPECT_EQ(t.header, "frequency_hz,spl_db");
    const double fb = j["fb_hz"], vb = j["vb_l"];
    const double h = fb / c.fs, alpha = c.vas / vb, q = c.qts, ql = c.ql;
    const double a1 = (ql + h * q) / (std::sqrt(h) * ql * q);
    const double a2 = (h + (alpha + 1 + h * h) * ql * q) / (h * ql * q);
    const double a3 = (h * ql + q) / (std::sqrt(h) * ql * q);
    for (const auto& row : t.rows) {
      // s T0 = j y: the real and imaginary parts of the denominator.
      double y = row[0] / std::sqrt(c.fs * fb);
      double re = std::pow(y, 4) - a2 * y * y + 1;
      double im = a3 * y - a1 * std::pow(y, 3);
      EXPECT_NEAR(row[1], db(std::pow(y, 4) / std::hypot(re, im)), 1e-4)
          << row[0];
    }
    if (c.fs == 22) expect_frequencies(t, 5, 200);
  }
}

TEST(Response, CrossoverSectionsAndTheirSum) {
  const std::vector<std::string> args = {"crossover", "--freq",  "2500",
                                         "--tweeter", "6",       "--woofer",
                                         "8",         "--order", "3"};
  Table t = run_table(args);
  EXPECT_EQ(t.header, "frequency_hz,woofer_db,tweeter_db,sum_db");
  expect_frequencies(t, 20, 20000);
  Crossover x = *design_crossover(3, "butterworth", 2500, 6, 8);
  for (const auto& row : t.rows) {
    Complex w = abcd_response(x.woofer, 8, row[0]);
    Complex tw = abcd_response(x.tweeter, 6, row[0]);
    EXPECT_NEAR(row[1], db(std::abs(w)), 1e-6) << row[0];
    EXPECT_NEAR(row[2], db(std::abs(tw)), 1e-6) << row[0];
    EXPECT_NEAR(row[3], db(std::abs(w + tw)), 1e-6) << row[0];
  }
}

double peak(const Table& t, std::size_t column) {
  double m = -1e300;
  for (const auto& row : t.rows) m = std::max(m, row[column]);
  return m;
}

TEST(Response, MenuSumRisesWhereLinkwitzRileySumsFlat) {
  auto sum = [](const char* order, const char* alignment) {
    return run_table({"crossover", "--freq", "2500", "--tweeter", "8",
                      "--woofer", "8", "--order", order, "--alignment",
                      alignment});
  };
  // 2Q = 2 sqrt(0.0912 / 0.2756) = 1.150: +1.2 dB.
  Table menu = sum("2", "menu");
  EXPECT_NEAR(peak(menu, 3), 1.2, 0.05);
  for (const char* order : {"2", "4"}) {
    Table lr = sum(order, "linkwitz-riley");
    for (const auto& row : lr.rows) EXPECT_NEAR(row[3], 0, 0.1) << row[0];
  }
}

TEST(Response, BadRanges) {
  const std::string box = "closed --vas 50 --qts 0.35 --fs 30 --response";
  const struct {
    std::string args, err;
  } cases[] = {
      {box + " --json",
       "rodelak: closed: --response and --json cannot be used together\n"},
      {box + " --fmin 1000",
       "rodelak: closed: --fmin: '1000' must be below --fmax (1000)\n"},
      {box + " --fmin 50 --fmax 20",
       "rodelak: closed: --fmin: '50' must be below --fmax (20)\n"},
      {box + " --fmax 5",
       "rodelak: closed: --fmax: '5' must be above --fmin (10)\n"},
      {box + " --fmin 0",
       "rodelak: closed: --fmin: '0' must be greater than "
       "zero\n"},
      {box + " --fmax -5",
       "rodelak: closed: --fmax: '-5' must be greater "
       "than zero\n"},
      {box + " --fmin 0.001 --fmax 1e4",
       "rodelak: closed: --fmax: '1e4' is more than six decades above "
       "--fmin (0.001)\n"},
  };
  for (const auto& c : cases) expect_usage_error(c.args, c.err);
}

std::set<std::string> folder(const std::string& path) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.insert(e.path().filename().string());
  return names;
}

TEST(ResponseSvg, IsAPictureOfTheTable) {
  std::string dir = new_folder();
  std::string file = dir + "/x.svg";
  std::vector<std::string> args = {
      "crossover", "--freq",      "2500", "--tweeter", "6", "--woofer",
      "8",         "--alignment", "menu", "--svg",     file};
  CommandOutput o = run_command_line(args);
  EXPECT_EQ(o.status, 0) << o.err;
  // The results still go to standard output.
  EXPECT_EQ(o.out.rfind("order 2, menu, tweeter polarity reversed\n", 0), 0u);
  std::string svg = read_file(file);
  EXPECT_LE(svg.size(), 200u * 1024);
  EXPECT_EQ(folder(dir), std::set<std::string>{"x.svg"});

  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
  const tinyxml2::XMLElement* root = doc.RootElement();
  ASSERT_STREQ(root->Name(), "svg");
  EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");

  std::vector<const tinyxml2::XMLElement*> curves;
  std::set<std::string> texts;
  std::function<void(const tinyxml2::XMLElement*)> walk =
      [&](const tinyxml2::XMLElement* e) {
        if (std::string(e->Name()) == "polyline") curves.push_back(e);
        if (std::string(e->Name()) == "text" && e->GetText())
          texts.insert(e->GetText());
        for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
          walk(c);
      };
  walk(root);

  std::size_t rows = run_table({"crossover", "--freq", "2500", "--tweeter", "6",
                                "--woofer", "8", "--alignment", "menu"})
                         .rows.size();
  ASSERT_EQ(curves.size(), 3u);
  std::vector<std::string> names;
  for (const auto* c : curves) {
    names.push_back(c->Attribute("data-name"));
    std::istringstream points(c->Attribute("points"));
    std::size_t n = 0;
    double previous_x = -1;
    for (std::string p; points >> p; ++n) {
      double x = std::stod(p.substr(0, p.find(',')));
      EXPECT_GT(x, previous_x);  // left to right, frequency by frequency
      previous_x = x;
    }
    EXPECT_EQ(n, rows);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"woofer", "tweeter", "sum"}));
  for (const char* t :
       {"woofer", "tweeter", "sum", "100", "1k", "10k", "0", "-20",
        "Frequency (Hz)", "Level (dB)",
        "rodelak crossover --freq 2500 --tweeter 6 --woofer 8 --alignment "
        "menu"})
    EXPECT_TRUE(texts.count(t)) << t;
  std::filesystem::remove_all(dir);
}

TEST(ResponseSvg, TitleIsEscaped) {
  std::string dir = new_folder();
  CommandOutput o =
      run_command_line({"closed", "--vas", "50", "--qts", "0.35", "--fs", "30",
                        "--svg", dir + "/a&b.svg", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(read_file(dir + "/a&b.svg").c_str()),
            tinyxml2::XML_SUCCESS);
  std::filesystem::remove_all(dir);
}

// Runs `f` in a child process, as the user nobody when started as root.
int in_child(const std::function<int()>& f, bool unprivileged,
             rlim_t file_limit = RLIM_INFINITY) {
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && getuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
         setuid(65534) != 0))
      _exit(99);
    if (file_limit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{file_limit, file_limit};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    _exit(f());
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(ResponseSvg, FailuresLeaveNothingBehind) {
  std::string dir = new_folder();
  chmod(dir.c_str(), 0777);
  std::string read_only = dir + "/read-only";
  mkdir(read_only.c_str(), 0555);
  std::string kept = dir + "/kept.svg";
  write_file(kept, "the old picture");
  chmod(kept.c_str(), 0666);

  const struct {
    std::string target;
    bool unprivileged;
    rlim_t file_limit;
    std::string message;
  } cases[] = {
      {dir + "/missing/x.svg", false, RLIM_INFINITY,
       "No such file or directory"},
      {read_only + "/x.svg", true, RLIM_INFINITY, "Permission denied"},
      {"/dev/full", true, RLIM_INFINITY, "No space left on device"},
      // A write that fails halfway leaves the old file as it was.
      {kept, false, 4096, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string err;
    int status = in_child(
        [&] {
          CommandOutput o =
              run_command_line({"crossover", "--freq", "2500", "--tweeter", "6",
                                "--woofer", "8", "--svg", c.target});
          std::string expected =
              "rodelak: cannot write '" + c.target + "': " + c.message + "\n";
          if (o.err != expected || !o.out.empty()) return 98;
          return o.status;
        },
        c.unprivileged, c.file_limit);
    EXPECT_EQ(status, 1);
  }
  EXPECT_EQ(folder(dir), (std::set<std::string>{"kept.svg", "read-only"}));
  EXPECT_TRUE(folder(read_only).empty());
  EXPECT_EQ(read_file(kept), "the old picture");
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  std::filesystem::remove_all(dir);
}

TEST(ResponseSvg, ReplacesARegularFileAndFollowsALink) {
  std::string dir = new_folder();
  std::string file = dir + "/picture.svg", link = dir + "/link.svg";
  write_file(file, "old");
  chmod(file.c_str(), 0640);
  symlink("picture.svg", link.c_str());
  CommandOutput o = run_command_line(
      {"closed", "--vas", "50", "--qts", "0.35", "--fs", "30", "--svg", link});
  EXPECT_EQ(o.status, 0) << o.err;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(file).rfind("<?xml", 0), 0u);
  EXPECT_EQ(folder(dir), (std::set<std::string>{"link.svg", "picture.svg"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
