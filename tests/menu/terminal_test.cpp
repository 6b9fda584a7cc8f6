// Sessions on a pseudo-terminal that is the program's controlling terminal,
// with standard output redirected to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "session.h"

namespace {

class Terminal {
 public:
  // Starts rodelak with the slave side as its controlling terminal and
  // standard input, standard output going to a file, under `lc_all`.
  Terminal(const char* lc_all) : folder_(new_folder()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slave_name = ptsname(master_);
    // Echo is off before anything is typed, so typed text stays off screen.
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios t;
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0)
      throw std::runtime_error("pseudo-terminal");
    t.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(slave_, TCSANOW, &t);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int s =
          open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      int out = open((folder_ + "/ut").c_str(), O_WRONLY | O_CREAT, 0600);
      if (s < 0 || out < 0 || chdir(folder_.c_str()) != 0) _exit(126);
      dup2(s, 0);
      dup2(out, 1);
      close(master_);
      close(slave_);
      setenv("LC_ALL", lc_all, 1);
      alarm(30);
      execl(RODELAK_EXE, "rodelak", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~Terminal() {
    if (pid_ > 0 && !end_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(slave_);
    close(master_);
    std::filesystem::remove_all(folder_);
  }

  void write_all(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
  }

  // Reads what the terminal showed until `text` has appeared, for at most
  // ten seconds. Line ends come back as LF.
  bool wait_until_ready(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some())
        return false;
    }
    return true;
  }

  // Takes what the terminal has shown within 100 ms; false once it is closed.
  bool read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    raw_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  std::string screen() const {
    std::string s;
    for (std::size_t i = 0; i < raw_.size(); ++i) {
      if (raw_[i] == '\r' && i + 1 < raw_.size() && raw_[i + 1] == '\n')
        continue;
      s += raw_[i];
    }
    return s;
  }

  bool alive() { return waitpid(pid_, &status_, WNOHANG) == 0; }

  // The exit status, waiting for it at most ten seconds; -1 otherwise.
  int exit_code() {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        end_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
      }
      if (!read_some())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  std::string out() const { return read_file(folder_ + "/ut"); }

 private:
  std::string folder_;
  std::string raw_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool end_ = false;
};

void run_terminal_session(const char* lc_all, const std::string& letter) {
  Terminal t(lc_all);
  // The formula sheet moves the dialogue to the terminal; the volume
  // calculator then shows its letter there.
  t.write_all("6\n5\n30\n20\n40\n7\n0\n");
  ASSERT_TRUE(t.wait_until_ready("Tryck pa valfri tangent"));

  // Standard output got only what came before the first calculation.
  EXPECT_EQ(t.out(), kBanner + kMenuText);

  std::string s = t.screen();
  EXPECT_EQ(s.rfind("FORMELSAMLING\n", 0), 0u) << s;
  EXPECT_NE(s.find(kTitleRuleLine +
                   "\nHojd?:\nBredd?:\nDjup?:\n"
                   "Volym i Liter:24\n" +
                   kEndRuleLine + kMenuText + "\x1b[H\x1b[2J" + kMenuText +
                   "Tryck pa valfri tangent for att fortsatta . . . "),
            std::string::npos);
  EXPECT_NE(s.find("det vill s" + letter + "ga 0,6"), std::string::npos);

  // The pause waits for a key.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.alive());
  t.write_all("x");
  EXPECT_EQ(t.exit_code(), 0);
}

TEST(Terminal, DialogueMovesToTheTerminalAndShowsTheLetterAsUtf8) {
  run_terminal_session("C.UTF-8", "\xC3\xA4");
}

TEST(Terminal, CLocaleGetsTheLatin1Byte) { run_terminal_session("C", "\xE4"); }

// The program as the foreground job of a small shell on a pseudo-terminal
// with the usual canonical, echoing mode: the shell leads the session, so a
// stop typed at the terminal reaches the program. Standard output goes to a
// file.
class ShellJob {
 public:
  ShellJob() : folder_(new_folder()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slave_name = ptsname(master_);
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    int pipe_fds[2];
    if (slave_ < 0 || pipe(pipe_fds) != 0) throw std::runtime_error("pty");
    shell_ = fork();
    if (shell_ == 0) {
      close(pipe_fds[0]);
      setsid();
      int s = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
      pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(s, getpid());
        signal(SIGTTOU, SIG_DFL);
        int out = open((folder_ + "/ut").c_str(), O_WRONLY | O_CREAT, 0600);
        if (out < 0 || chdir(folder_.c_str()) != 0) _exit(126);
        dup2(s, 0);
        dup2(out, 1);
        setenv("LC_ALL", "C", 1);
        alarm(30);
        execl(RODELAK_EXE, "rodelak", static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(child, child);
      if (write(pipe_fds[1], &child, sizeof child) != sizeof child) _exit(126);
      // 128 + the signal that ended the program, as a shell reports it.
      int st = 0;
      while (waitpid(child, &st, WUNTRACED) == child && WIFSTOPPED(st)) {
        if (write(pipe_fds[1], "T", 1) != 1) _exit(126);
      }
      _exit(WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
    }
    close(pipe_fds[1]);
    report_ = pipe_fds[0];
    if (read(report_, &program_, sizeof program_) != sizeof program_)
      throw std::runtime_error("no program");
  }

  ~ShellJob() {
    if (!end_) {
      kill(program_, SIGKILL);
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    close(report_);
    close(slave_);
    close(master_);
    std::filesystem::remove_all(folder_);
  }

  void write_all(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
  }

  // Waits up to ten seconds for `text` on the screen.
  bool wait_until_ready(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      read_some();
    }
    return true;
  }

  // Waits up to ten seconds for the terminal to be raw, or not.
  bool wait_for_mode(bool raw) {
    for (int i = 0; i < 1000; ++i) {
      if (canonical() != raw) return true;
      read_some();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Canonical input with echo, as the user's shell wants it.
  bool canonical() const {
    termios t;
    return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ICANON) &&
           (t.c_lflag & ECHO);
  }

  // Bytes typed that nobody has read.
  int left() const {
    int n = -1;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }

  // Waits for the shell to report that the program stopped.
  bool stopped() {
    pollfd p{report_, POLLIN, 0};
    char c;
    return poll(&p, 1, 10000) == 1 && read(report_, &c, 1) == 1 && c == 'T';
  }

  // The shell's report of how the program ended, within ten seconds.
  int exit_code() {
    for (int i = 0; i < 1000; ++i) {
      int st = 0;
      if (waitpid(shell_, &st, WNOHANG) == shell_) {
        end_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      read_some();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool alive() {
    read_some();
    return kill(program_, 0) == 0 && waitpid(shell_, nullptr, WNOHANG) == 0;
  }

  pid_t program() const { return program_; }
  std::string out() const { return read_file(folder_ + "/ut"); }

 private:
  void read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) screen_.append(buf, static_cast<std::size_t>(n));
  }

  std::string folder_, screen_;
  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t shell_ = -1, program_ = -1;
  bool end_ = false;
};

// Ends the run with `0`; the pause then waits in raw mode on the terminal.
void until_pause(ShellJob& j) {
  j.write_all("0\n");
  ASSERT_TRUE(
      j.wait_until_ready("Tryck pa valfri tangent for att fortsatta . . . "));
  ASSERT_TRUE(j.wait_for_mode(true));
}

TEST(Pause, PromptIsShownWhereItWaits) {
  ShellJob j;
  until_pause(j);
  // Standard output got the dialogue, the terminal the prompt.
  EXPECT_EQ(j.out(), kBanner + kMenuText);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(j.alive());
  j.write_all("x");
  EXPECT_EQ(j.exit_code(), 0);
  EXPECT_TRUE(j.canonical());
}

TEST(Pause, SignalsRestoreTheTerminalAndEndTheProgramByThemselves) {
  const struct {
    int sig;
    const char* key;  // typed at the terminal, or sent when empty
  } cases[] = {
      {SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGTERM, ""}, {SIGHUP, ""}};
  for (const auto& f : cases) {
    SCOPED_TRACE(f.sig);
    ShellJob j;
    until_pause(j);
    if (*f.key)
      j.write_all(f.key);
    else
      kill(j.program(), f.sig);
    EXPECT_EQ(j.exit_code(), 128 + f.sig);
    EXPECT_TRUE(j.canonical());
    EXPECT_EQ(j.left(), 0);
  }
}

TEST(Pause, StopAndContinue) {
  ShellJob j;
  until_pause(j);
  j.write_all("\x1a");  // Ctrl-Z
  ASSERT_TRUE(j.stopped());
  EXPECT_TRUE(j.canonical());
  kill(j.program(), SIGCONT);
  // Raw again, and still waiting for its key.
  ASSERT_TRUE(j.wait_for_mode(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(j.alive());
  j.write_all("x");
  EXPECT_EQ(j.exit_code(), 0);
  EXPECT_TRUE(j.canonical());
}

TEST(Pause, TakesTheWholeKey) {
  for (const char* key : {"\x1b[A", "\x1b[15~", "\xC3\xA4"}) {
    SCOPED_TRACE(key + 1);
    ShellJob j;
    until_pause(j);
    j.write_all(key);
    EXPECT_EQ(j.exit_code(), 0);
    EXPECT_EQ(j.left(), 0);
    EXPECT_TRUE(j.canonical());
  }
}

}  // namespace
