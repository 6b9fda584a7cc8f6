// End-to-end sessions in which a target cannot be written or a stream is
// missing: the other target goes on, and the losses show in the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "session.h"

namespace {

const std::string kInput = "5\n30\n20\n40\n0\n";
const std::string kConsoleText = kBanner + kMenuText + kVolumeHeading +
                                 "Hojd?:\nBredd?:\nDjup?:\nVolym i Liter:24\n" +
                                 kEndRuleLine + kMenuText + kPauseText;
const std::string kLogText =
    "Volym kalkylen:\nHojden ar=30cm\nBredden ar=20cm\nDjupet ar=40cm\n"
    "Volym i Liter:24\n";

struct TestFolder {
  TestFolder() : home(new_folder()), workdir(home + "/arbete") {
    mkdir(workdir.c_str(), 0700);
  }
  ~TestFolder() { std::filesystem::remove_all(home); }
  std::string file(const std::string& name) const { return home + "/" + name; }
  int open_input(const std::string& input) const {
    write_file(file("in"), input);
    return open(file("in").c_str(), O_RDONLY | O_CLOEXEC);
  }
  int open_output(const std::string& name) const {
    return open(file(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  std::string log() const { return read_file(workdir + "/rodelak.txt"); }

  std::string home, workdir;
};

std::string log_error_text(const std::string& reason, int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "rodelak: kunde inte skriva till rodelak.txt: " + reason + "\n";
  return s;
}

TEST(Faults, LogThatCannotBeOpenedOrWritten) {
  // Three echoes and the result: four stretches of log output, each
  // reported.
  const struct {
    const char* name;
    void (*action)(const std::string& log);
    const char* reason;
  } cases[] = {
      {"folder", [](const std::string& l) { mkdir(l.c_str(), 0700); },
       "Is a directory"},
      {"full device",
       [](const std::string& l) {
         ASSERT_EQ(symlink("/dev/full", l.c_str()), 0);
       },
       "No space left on device"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.name);
    TestFolder m;
    f.action(m.workdir + "/rodelak.txt");
    int in = m.open_input(kInput), out = m.open_output("ut"),
        err = m.open_output("fel");
    EXPECT_EQ(wait_for(start_program(m.workdir, in, out, err)), 2);
    EXPECT_EQ(read_file(m.file("ut")), kConsoleText);
    EXPECT_EQ(read_file(m.file("fel")), log_error_text(f.reason, 4));
  }
}

TEST(Faults, ConsoleThatCannotBeWritten) {
  // The log gets everything; the loss is reported once.
  const struct {
    const char* name;
    bool closed;
    const char* reason;
  } cases[] = {
      {"full device", false, "No space left on device"},
      {"closed", true, "Bad file descriptor"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.name);
    TestFolder m;
    int in = m.open_input(kInput), err = m.open_output("fel");
    int out = f.closed ? -1 : open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(wait_for(start_program(m.workdir, in, out, err)), 2);
    EXPECT_EQ(m.log(), kLogText);
    EXPECT_EQ(read_file(m.file("fel")),
              std::string("rodelak: kunde inte skriva till konsolen: ") +
                  f.reason + "\n");
  }
}

TEST(Faults, ClosedInputEndsAtTheMenu) {
  TestFolder m;
  int out = m.open_output("ut"), err = m.open_output("fel");
  EXPECT_EQ(wait_for(start_program(m.workdir, -1, out, err)), 0);
  EXPECT_EQ(read_file(m.file("ut")), kBanner + kMenuText + kPauseText);
  EXPECT_EQ(read_file(m.file("fel")), "");
}

TEST(Faults, ReaderThatGoesAwayEndsTheRunPromptly) {
  // Far more output than a pipe holds, so the program is still writing when
  // the reader closes its end.
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "5\n30\n20\n40\n";
  input += "0\n";
  TestFolder m;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  int in = m.open_input(input), err = m.open_output("fel");
  auto start = std::chrono::steady_clock::now();
  int pid = start_program(m.workdir, in, pipe_fds[1], err);
  close(pipe_fds[1]);
  // Some calculations are read before the reader goes.
  std::size_t last = 0;
  char buf[4096];
  for (ssize_t n;
       last < 200000 && (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
    last += static_cast<std::size_t>(n);
  close(pipe_fds[0]);
  EXPECT_EQ(wait_for(pid), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(read_file(m.file("fel")),
            "rodelak: kunde inte skriva till konsolen: Broken pipe\n");

  // Only whole lines, and far from all calculations.
  std::string log = m.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  std::istringstream lines(log);
  int volumes = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line == "Volym kalkylen:" || line == "Hojden ar=30cm" ||
                line == "Bredden ar=20cm" || line == "Djupet ar=40cm" ||
                line == "Volym i Liter:24")
        << line;
    volumes += line == "Volym i Liter:24";
  }
  EXPECT_LT(volumes, 20000);
}

TEST(Faults, TwoRunsAtOnceNeverTearALine) {
  constexpr int kEndingSignalCount = 300;
  TestFolder m;
  std::string a, b;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    a += "5\n11\n12\n13\n";
    b += "5\n21\n22\n23\n";
  }
  write_file(m.file("a"), a + "0\n");
  write_file(m.file("b"), b + "0\n");
  int in_a = open(m.file("a").c_str(), O_RDONLY | O_CLOEXEC);
  int in_b = open(m.file("b").c_str(), O_RDONLY | O_CLOEXEC);
  int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pa = start_program(m.workdir, in_a, out, out);
  int pb = start_program(m.workdir, in_b, out, out);
  EXPECT_EQ(wait_for(pa), 0);
  EXPECT_EQ(wait_for(pb), 0);

  std::map<std::string, int> count;
  std::istringstream lines(m.log());
  for (std::string line; std::getline(lines, line);) ++count[line];
  const std::map<std::string, int> expected_counts = {
      {"Volym kalkylen:", 2 * kEndingSignalCount},
      {"Hojden ar=11cm", kEndingSignalCount},
      {"Bredden ar=12cm", kEndingSignalCount},
      {"Djupet ar=13cm", kEndingSignalCount},
      {"Volym i Liter:1.716", kEndingSignalCount},
      {"Hojden ar=21cm", kEndingSignalCount},
      {"Bredden ar=22cm", kEndingSignalCount},
      {"Djupet ar=23cm", kEndingSignalCount},
      {"Volym i Liter:10.626", kEndingSignalCount},
  };
  EXPECT_EQ(count, expected_counts);
}

// Unusual log files: each failed stretch is reported and never hangs; a log
// that may only be written is appended to; a file-size limit keeps the log
// to whole lines.
TEST(Streams, OddLogFiles) {
  const std::string before(1000, 'x');
  const struct {
    const char* name;
    void (*action)(const std::string& log);
    std::function<void()> prepare;
    int status;
    std::string err;
    std::optional<std::string> log;  // as root reads it after the run
  } cases[] = {
      {"FIFO without a reader",
       [](const std::string& l) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); },
       {},
       2,
       log_error_text("No such device or address", 4),
       std::nullopt},
      {"write permission only",
       [](const std::string& l) {
         write_file(l, "fore\n");
         chmod(l.c_str(), 0222);
       },
       as_nobody, 0, "", "fore\n" + kLogText},
      // Room for the first stretch (31 bytes) only; the second is cut back.
      {"file-size limit",
       [](const std::string& l) { write_file(l, std::string(1000, 'x')); },
       [] {
         rlimit r{1040, 1040};
         setrlimit(RLIMIT_FSIZE, &r);
       },
       2, log_error_text("File too large", 3),
       std::string(1000, 'x') + "Volym kalkylen:\nHojden ar=30cm\n"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.name);
    TestFolder m;
    chmod(m.home.c_str(), 0755);
    chmod(m.workdir.c_str(), 0777);
    std::string log = m.workdir + "/rodelak.txt";
    f.action(log);
    // The console is a pipe: the file-size limit holds for every file.
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    int in = m.open_input(kInput), err = m.open_output("fel");
    auto start = std::chrono::steady_clock::now();
    int pid = start_program(m.workdir, in, pipe_fds[1], err, {}, f.prepare);
    close(pipe_fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    EXPECT_EQ(wait_for(pid), f.status);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    EXPECT_EQ(out, kConsoleText);
    EXPECT_EQ(read_file(m.file("fel")), f.err);
    if (f.log) {
      EXPECT_EQ(read_file(log), *f.log);
    }
    close(in);
    close(err);
  }
}

// Sets O_NONBLOCK on the file description behind `fd`, as another program
// might have left it.
void make_non_blocking(int fd) {
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

TEST(Streams, NonBlockingInputFedInParts) {
  TestFolder m;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  make_non_blocking(pipe_fds[0]);
  int out = m.open_output("ut"), err = m.open_output("fel");
  int pid = start_program(m.workdir, pipe_fds[0], out, err);
  close(pipe_fds[0]);
  for (const char* part : {"5\n3", "0\n20\n", "40\n0\n"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GT(write(pipe_fds[1], part, std::strlen(part)), 0);
  }
  close(pipe_fds[1]);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(read_file(m.file("ut")), kConsoleText);
  EXPECT_EQ(read_file(m.file("fel")), "");
  EXPECT_EQ(m.log(), kLogText);
}

TEST(Streams, NonBlockingOutputWithASlowReader) {
  std::string input;
  for (int i = 0; i < 300; ++i) input += i % 2 ? "6\n" : "5\n30\n20\n40\n";
  input += "0\n";
  // The same session with output to a file.
  RunResult expected_run = run_session(input);
  ASSERT_EQ(expected_run.status, 0);

  TestFolder m;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  make_non_blocking(pipe_fds[1]);
  int in = m.open_input(input), err = m.open_output("fel");
  int pid = start_program(m.workdir, in, pipe_fds[1], err);
  close(pipe_fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() % 16 < 4)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(pipe_fds[0]);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(read_file(m.file("fel")), "");
  EXPECT_EQ(out, expected_run.out);
  EXPECT_EQ(m.log(), expected_run.log);
}

TEST(Streams, ReadErrorIsReportedAndEndsTheRun) {
  TestFolder m;
  int in = open(m.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int out = m.open_output("ut"), err = m.open_output("fel");
  EXPECT_EQ(wait_for(start_program(m.workdir, in, out, err)), 1);
  EXPECT_EQ(read_file(m.file("ut")), kBanner + kMenuText);
  EXPECT_EQ(read_file(m.file("fel")),
            "rodelak: kunde inte lasa indata: Is a directory\n");
}

TEST(Faults, EveryLogStretchIsClosedAgain) {
  // Far more stretches than sixteen descriptors: a log left open would run
  // out of them and lose lines.
  std::string input, log;
  for (int i = 0; i < 300; ++i) input += "5\n30\n20\n40\n";
  for (int i = 0; i < 300; ++i) log += kLogText;
  input += "0\n";
  TestFolder m;
  int in = m.open_input(input), out = m.open_output("ut"),
      err = m.open_output("fel");
  int pid = start_program(m.workdir, in, out, err, {}, [] {
    rlimit r{16, 16};
    setrlimit(RLIMIT_NOFILE, &r);
  });
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(read_file(m.file("fel")), "");
  EXPECT_EQ(m.log(), log);
}

TEST(Faults, ALossInTheLastStretchIsReportedToo) {
  // Room for the banner and the menu only: the pause's prompt, the last
  // stretch, cannot be written.
  TestFolder m;
  int in = m.open_input("0\n"), out = m.open_output("ut"),
      err = m.open_output("fel");
  const rlim_t room = kBanner.size() + kMenuText.size();
  int pid = start_program(m.workdir, in, out, err, {}, [room] {
    rlimit r{room, room};
    setrlimit(RLIMIT_FSIZE, &r);
  });
  EXPECT_EQ(wait_for(pid), 2);
  EXPECT_EQ(read_file(m.file("ut")), kBanner + kMenuText);
  EXPECT_EQ(read_file(m.file("fel")),
            "rodelak: kunde inte skriva till konsolen: File too large\n");
}

}  // namespace
