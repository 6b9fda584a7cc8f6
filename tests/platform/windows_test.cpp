// The Windows program under Wine: in Wine's console on a pseudo-terminal,
// and with piped standard streams, where there is no console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "session.h"

namespace {

const char* wine_exe() { return std::getenv("RODELAK_WINE_EXE"); }

#define REQUIRE_WINE()                                                    \
  if (!wine_exe())                                                        \
  GTEST_SKIP() << "needs the Windows program under Wine: configure with " \
                  "-DRODELAK_WINDOWS_EXE=path/to/rodelak.exe"

// wine rodelak.exe with a pseudo-terminal as its terminal and standard
// streams, so that the terminal becomes Wine's console.
class WineConsole {
 public:
  WineConsole() : folder_(new_folder()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slave_name = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int s = open(slave_name.c_str(), O_RDWR);
      if (s < 0 || chdir(folder_.c_str()) != 0) _exit(126);
      for (int fd = 0; fd < 3; ++fd) dup2(s, fd);
      close(master_);
      setenv("LC_ALL", "C.UTF-8", 1);
      alarm(120);
      execlp("wine", "wine", wine_exe(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~WineConsole() {
    if (!end_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    std::filesystem::remove_all(folder_);
  }

  // Types a line as the console's Enter key ends it, at a typist's pace:
  // Wine's console reads the terminal raw and takes CR as Enter.
  void write_all(const std::string& line) {
    std::string s = line + "\r";
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
    auto to = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < to) read_some();
  }

  // Waits up to a minute for `text` after position `from` of the screen.
  bool wait_until_ready(const std::string& text, std::size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (raw_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      read_some();
    }
    return true;
  }

  std::size_t length() const { return raw_.size(); }
  const std::string& raw() const { return raw_; }
  bool alive() { return waitpid(pid_, &status_, WNOHANG) == 0; }

  int exit_code() {
    for (int i = 0; i < 600; ++i) {
      read_some();
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        end_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
      }
    }
    return -1;
  }

 private:
  void read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) raw_.append(buf, static_cast<std::size_t>(n));
  }

  std::string folder_, raw_;
  int master_ = -1, status_ = 0;
  pid_t pid_ = -1;
  bool end_ = false;
};

// Wine's console sends the terminal only what changed on its screen, so each
// session shows the letter once: first on standard output as the console,
// then on the console device after another calculation.
TEST(WineConsole, VolumeClearingAndPauseInTheConsole) {
  REQUIRE_WINE();
  for (bool after_formulas : {false, true}) {
    SCOPED_TRACE(after_formulas);
    WineConsole k;
    // The console takes typed keys once it is set up; the menu shows that.
    ASSERT_TRUE(k.wait_until_ready("txt filen annars"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::size_t from = 0;
    if (after_formulas) {
      k.write_all("6");
      ASSERT_TRUE(k.wait_until_ready("FORMELSAMLING"));
      from = k.length();
    }
    for (const char* line : {"5", "30", "20", "40"}) k.write_all(line);
    ASSERT_TRUE(k.wait_until_ready("Volym i Liter:24", from));
    EXPECT_NE(k.raw().find("det vill s\xC3\xA4ga 0,6", from),
              std::string::npos);

    // Clearing moves the cursor home on the terminal; no command runs.
    from = k.length();
    k.write_all("7");
    ASSERT_TRUE(k.wait_until_ready("\x1b[H", from));
    EXPECT_EQ(k.raw().find("Invalid function"), std::string::npos);

    // The pause waits for a key.
    k.write_all("0");
    ASSERT_TRUE(
        k.wait_until_ready("Tryck pa valfri tangent for att fortsatta", from));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(k.alive());
    k.write_all("x");
    EXPECT_EQ(k.exit_code(), 0);
  }
}

TEST(WinePipes, NullInputEndsWithoutAConsolePause) {
  REQUIRE_WINE();
  std::string home = new_folder();
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open((home + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(wait_for(start_program(home, in, out, out)), 0);
  close(in);
  close(out);
  std::string s = read_file(home + "/ut");
  EXPECT_EQ(s.find("Press any key"), std::string::npos);
  EXPECT_NE(s.find("Tryck pa valfri tangent for att fortsatta . . . \r\n"),
            std::string::npos);
  std::filesystem::remove_all(home);
}

TEST(WinePipes, ReaderThatGoesAwayEndsTheRun) {
  REQUIRE_WINE();
  std::string home = new_folder(), input;
  for (int i = 0; i < 3000; ++i) input += "6\n";
  input += "0\n";
  write_file(home + "/in", input);
  int in = open((home + "/in").c_str(), O_RDONLY | O_CLOEXEC);
  int err = open((home + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  auto start = std::chrono::steady_clock::now();
  int pid = start_program(home, in, pipe_fds[1], err);
  close(pipe_fds[1]);
  char buf[100];
  std::size_t last = 0;
  for (ssize_t n; last < sizeof buf &&
                  (n = read(pipe_fds[0], buf, sizeof buf - last)) > 0;)
    last += static_cast<std::size_t>(n);
  close(pipe_fds[0]);
  EXPECT_EQ(wait_for(pid), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(read_file(home + "/fel")
                .find("rodelak: kunde inte skriva till konsolen: Broken pipe"),
            std::string::npos);
  // A few formula sheets at most reach the log.
  std::string log;
  if (access((home + "/rodelak.txt").c_str(), F_OK) == 0)
    log = read_file(home + "/rodelak.txt");
  std::size_t sheet = 0;
  for (std::size_t p = 0;
       (p = log.find("FORMELSAMLING", p)) != std::string::npos; ++p)
    ++sheet;
  EXPECT_LT(sheet, 10u);
  close(in);
  close(err);
  std::filesystem::remove_all(home);
}

}  // namespace
