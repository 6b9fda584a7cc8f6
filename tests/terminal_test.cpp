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
  Terminal(const char* lc_all) : mapp_(ny_mapp()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slav = ptsname(master_);
    // Echo is off before anything is typed, so typed text stays off screen.
    slav_ = open(slav.c_str(), O_RDWR | O_NOCTTY);
    termios t;
    if (slav_ < 0 || tcgetattr(slav_, &t) != 0)
      throw std::runtime_error("pseudo-terminal");
    t.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(slav_, TCSANOW, &t);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int s = open(slav.c_str(), O_RDWR);  // becomes the controlling terminal
      int ut = open((mapp_ + "/ut").c_str(), O_WRONLY | O_CREAT, 0600);
      if (s < 0 || ut < 0 || chdir(mapp_.c_str()) != 0) _exit(126);
      dup2(s, 0);
      dup2(ut, 1);
      close(master_);
      close(slav_);
      setenv("LC_ALL", lc_all, 1);
      alarm(30);
      execl(RODELAK_EXE, "rodelak", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~Terminal() {
    if (pid_ > 0 && !slut_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(slav_);
    close(master_);
    std::filesystem::remove_all(mapp_);
  }

  void skriv(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
  }

  // Reads what the terminal showed until `text` has appeared, for at most
  // ten seconds. Line ends come back as LF.
  bool vanta_pa(const std::string& text) {
    auto gans = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (skarm().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > gans || !las()) return false;
    }
    return true;
  }

  // Takes what the terminal has shown within 100 ms; false once it is closed.
  bool las() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    ra_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  std::string skarm() const {
    std::string s;
    for (std::size_t i = 0; i < ra_.size(); ++i) {
      if (ra_[i] == '\r' && i + 1 < ra_.size() && ra_[i + 1] == '\n') continue;
      s += ra_[i];
    }
    return s;
  }

  bool lever() { return waitpid(pid_, &status_, WNOHANG) == 0; }

  // The exit status, waiting for it at most ten seconds; -1 otherwise.
  int avslut() {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        slut_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
      }
      if (!las()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  std::string ut() const { return las_fil(mapp_ + "/ut"); }

 private:
  std::string mapp_;
  std::string ra_;
  int master_ = -1;
  int slav_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool slut_ = false;
};

void kor_session(const char* lc_all, const std::string& bokstav) {
  Terminal t(lc_all);
  // The formula sheet moves the dialogue to the terminal; the volume
  // calculator then shows its letter there.
  t.skriv("6\n5\n30\n20\n40\n7\n0\n");
  ASSERT_TRUE(t.vanta_pa("Tryck pa valfri tangent"));

  // Standard output got only what came before the first calculation.
  EXPECT_EQ(t.ut(), kBanner + kMeny);

  std::string s = t.skarm();
  EXPECT_EQ(s.rfind("FORMELSAMLING\n", 0), 0u) << s;
  EXPECT_NE(s.find(kRubrikstreck +
                   "\nHojd?:\nBredd?:\nDjup?:\n"
                   "Volym i Liter:24\n" +
                   kSlutrad + kMeny + "\x1b[H\x1b[2J" + kMeny +
                   "Tryck pa valfri tangent for att fortsatta . . . "),
            std::string::npos);
  EXPECT_NE(s.find("det vill s" + bokstav + "ga 0,6"), std::string::npos);

  // The pause waits for a key.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.lever());
  t.skriv("x");
  EXPECT_EQ(t.avslut(), 0);
}

TEST(Terminal, DialogueMovesToTheTerminalAndShowsTheLetterAsUtf8) {
  kor_session("C.UTF-8", "\xC3\xA4");
}

TEST(Terminal, CLocaleGetsTheLatin1Byte) { kor_session("C", "\xE4"); }

// The program as the foreground job of a small shell on a pseudo-terminal
// with the usual canonical, echoing mode: the shell leads the session, so a
// stop typed at the terminal reaches the program. Standard output goes to a
// file.
class Jobb {
 public:
  Jobb() : mapp_(ny_mapp()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slav = ptsname(master_);
    slav_ = open(slav.c_str(), O_RDWR | O_NOCTTY);
    int ror[2];
    if (slav_ < 0 || pipe(ror) != 0) throw std::runtime_error("pty");
    skal_ = fork();
    if (skal_ == 0) {
      close(ror[0]);
      setsid();
      int s = open(slav.c_str(), O_RDWR);  // the controlling terminal
      pid_t barn = fork();
      if (barn == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(s, getpid());
        signal(SIGTTOU, SIG_DFL);
        int ut = open((mapp_ + "/ut").c_str(), O_WRONLY | O_CREAT, 0600);
        if (ut < 0 || chdir(mapp_.c_str()) != 0) _exit(126);
        dup2(s, 0);
        dup2(ut, 1);
        setenv("LC_ALL", "C", 1);
        alarm(30);
        execl(RODELAK_EXE, "rodelak", static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(barn, barn);
      if (write(ror[1], &barn, sizeof barn) != sizeof barn) _exit(126);
      // 128 + the signal that ended the program, as a shell reports it.
      int st = 0;
      while (waitpid(barn, &st, WUNTRACED) == barn && WIFSTOPPED(st)) {
        if (write(ror[1], "T", 1) != 1) _exit(126);
      }
      _exit(WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
    }
    close(ror[1]);
    rapport_ = ror[0];
    if (read(rapport_, &program_, sizeof program_) != sizeof program_)
      throw std::runtime_error("no program");
  }

  ~Jobb() {
    if (!slut_) {
      kill(program_, SIGKILL);
      kill(skal_, SIGKILL);
      waitpid(skal_, nullptr, 0);
    }
    close(rapport_);
    close(slav_);
    close(master_);
    std::filesystem::remove_all(mapp_);
  }

  void skriv(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
  }

  // Waits up to ten seconds for `text` on the screen.
  bool vanta_pa(const std::string& text) {
    auto gans = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (skarm_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > gans) return false;
      las();
    }
    return true;
  }

  // Waits up to ten seconds for the terminal to be raw, or not.
  bool vanta_pa_lage(bool ra) {
    for (int i = 0; i < 1000; ++i) {
      if (kanoniskt() != ra) return true;
      las();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Canonical input with echo, as the user's shell wants it.
  bool kanoniskt() const {
    termios t;
    return tcgetattr(slav_, &t) == 0 && (t.c_lflag & ICANON) &&
           (t.c_lflag & ECHO);
  }

  // Bytes typed that nobody has read.
  int kvar() const {
    int n = -1;
    ioctl(slav_, FIONREAD, &n);
    return n;
  }

  // Waits for the shell to report that the program stopped.
  bool stoppad() {
    pollfd p{rapport_, POLLIN, 0};
    char c;
    return poll(&p, 1, 10000) == 1 && read(rapport_, &c, 1) == 1 && c == 'T';
  }

  // The shell's report of how the program ended, within ten seconds.
  int avslut() {
    for (int i = 0; i < 1000; ++i) {
      int st = 0;
      if (waitpid(skal_, &st, WNOHANG) == skal_) {
        slut_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      las();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool lever() {
    las();
    return kill(program_, 0) == 0 && waitpid(skal_, nullptr, WNOHANG) == 0;
  }

  pid_t program() const { return program_; }
  std::string ut() const { return las_fil(mapp_ + "/ut"); }

 private:
  void las() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) skarm_.append(buf, static_cast<std::size_t>(n));
  }

  std::string mapp_, skarm_;
  int master_ = -1, slav_ = -1, rapport_ = -1;
  pid_t skal_ = -1, program_ = -1;
  bool slut_ = false;
};

// Ends the run with `0`; the pause then waits in raw mode on the terminal.
void till_pausen(Jobb& j) {
  j.skriv("0\n");
  ASSERT_TRUE(j.vanta_pa("Tryck pa valfri tangent for att fortsatta . . . "));
  ASSERT_TRUE(j.vanta_pa_lage(true));
}

TEST(Paus, PromptIsShownWhereItWaits) {
  Jobb j;
  till_pausen(j);
  // Standard output got the dialogue, the terminal the prompt.
  EXPECT_EQ(j.ut(), kBanner + kMeny);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(j.lever());
  j.skriv("x");
  EXPECT_EQ(j.avslut(), 0);
  EXPECT_TRUE(j.kanoniskt());
}

TEST(Paus, SignalsRestoreTheTerminalAndEndTheProgramByThemselves) {
  const struct {
    int sig;
    const char* tangent;  // typed at the terminal, or sent when empty
  } fall[] = {{SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGTERM, ""}, {SIGHUP, ""}};
  for (const auto& f : fall) {
    SCOPED_TRACE(f.sig);
    Jobb j;
    till_pausen(j);
    if (*f.tangent)
      j.skriv(f.tangent);
    else
      kill(j.program(), f.sig);
    EXPECT_EQ(j.avslut(), 128 + f.sig);
    EXPECT_TRUE(j.kanoniskt());
    EXPECT_EQ(j.kvar(), 0);
  }
}

TEST(Paus, StopAndContinue) {
  Jobb j;
  till_pausen(j);
  j.skriv("\x1a");  // Ctrl-Z
  ASSERT_TRUE(j.stoppad());
  EXPECT_TRUE(j.kanoniskt());
  kill(j.program(), SIGCONT);
  // Raw again, and still waiting for its key.
  ASSERT_TRUE(j.vanta_pa_lage(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(j.lever());
  j.skriv("x");
  EXPECT_EQ(j.avslut(), 0);
  EXPECT_TRUE(j.kanoniskt());
}

TEST(Paus, TakesTheWholeKey) {
  for (const char* tangent : {"\x1b[A", "\x1b[15~", "\xC3\xA4"}) {
    SCOPED_TRACE(tangent + 1);
    Jobb j;
    till_pausen(j);
    j.skriv(tangent);
    EXPECT_EQ(j.avslut(), 0);
    EXPECT_EQ(j.kvar(), 0);
    EXPECT_TRUE(j.kanoniskt());
  }
}

}  // namespace
