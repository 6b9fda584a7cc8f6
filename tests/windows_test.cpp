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

#define KRAV_WINE()                                                       \
  if (!wine_exe())                                                        \
  GTEST_SKIP() << "needs the Windows program under Wine: configure with " \
                  "-DRODELAK_WINDOWS_EXE=path/to/rodelak.exe"

// wine rodelak.exe with a pseudo-terminal as its terminal and standard
// streams, so that the terminal becomes Wine's console.
class WineKonsol {
 public:
  WineKonsol() : mapp_(ny_mapp()) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    std::string slav = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int s = open(slav.c_str(), O_RDWR);
      if (s < 0 || chdir(mapp_.c_str()) != 0) _exit(126);
      for (int fd = 0; fd < 3; ++fd) dup2(s, fd);
      close(master_);
      setenv("LC_ALL", "C.UTF-8", 1);
      alarm(120);
      execlp("wine", "wine", wine_exe(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~WineKonsol() {
    if (!slut_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    std::filesystem::remove_all(mapp_);
  }

  // Types a line as the console's Enter key ends it, at a typist's pace:
  // Wine's console reads the terminal raw and takes CR as Enter.
  void skriv(const std::string& rad) {
    std::string s = rad + "\r";
    ASSERT_EQ(write(master_, s.data(), s.size()),
              static_cast<ssize_t>(s.size()));
    auto till =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < till) las();
  }

  // Waits up to a minute for `text` after position `fran` of the screen.
  bool vanta_pa(const std::string& text, std::size_t fran = 0) {
    auto gans = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ra_.find(text, fran) == std::string::npos) {
      if (std::chrono::steady_clock::now() > gans) return false;
      las();
    }
    return true;
  }

  std::size_t langd() const { return ra_.size(); }
  const std::string& ra() const { return ra_; }
  bool lever() { return waitpid(pid_, &status_, WNOHANG) == 0; }

  int avslut() {
    for (int i = 0; i < 600; ++i) {
      las();
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        slut_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
      }
    }
    return -1;
  }

 private:
  void las() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) ra_.append(buf, static_cast<std::size_t>(n));
  }

  std::string mapp_, ra_;
  int master_ = -1, status_ = 0;
  pid_t pid_ = -1;
  bool slut_ = false;
};

// Wine's console sends the terminal only what changed on its screen, so each
// session shows the letter once: first on standard output as the console,
// then on the console device after another calculation.
TEST(WineKonsol, VolumeClearingAndPauseInTheConsole) {
  KRAV_WINE();
  for (bool efter_formler : {false, true}) {
    SCOPED_TRACE(efter_formler);
    WineKonsol k;
    // The console takes typed keys once it is set up; the menu shows that.
    ASSERT_TRUE(k.vanta_pa("txt filen annars"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::size_t fran = 0;
    if (efter_formler) {
      k.skriv("6");
      ASSERT_TRUE(k.vanta_pa("FORMELSAMLING"));
      fran = k.langd();
    }
    for (const char* rad : {"5", "30", "20", "40"}) k.skriv(rad);
    ASSERT_TRUE(k.vanta_pa("Volym i Liter:24", fran));
    EXPECT_NE(k.ra().find("det vill s\xC3\xA4ga 0,6", fran), std::string::npos);

    // Clearing moves the cursor home on the terminal; no command runs.
    fran = k.langd();
    k.skriv("7");
    ASSERT_TRUE(k.vanta_pa("\x1b[H", fran));
    EXPECT_EQ(k.ra().find("Invalid function"), std::string::npos);

    // The pause waits for a key.
    k.skriv("0");
    ASSERT_TRUE(k.vanta_pa("Tryck pa valfri tangent for att fortsatta", fran));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(k.lever());
    k.skriv("x");
    EXPECT_EQ(k.avslut(), 0);
  }
}

TEST(WineRor, NullInputEndsWithoutAConsolePause) {
  KRAV_WINE();
  std::string hem = ny_mapp();
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int ut = open((hem + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(vanta(starta(hem, in, ut, ut)), 0);
  close(in);
  close(ut);
  std::string s = las_fil(hem + "/ut");
  EXPECT_EQ(s.find("Press any key"), std::string::npos);
  EXPECT_NE(s.find("Tryck pa valfri tangent for att fortsatta . . . \r\n"),
            std::string::npos);
  std::filesystem::remove_all(hem);
}

TEST(WineRor, ReaderThatGoesAwayEndsTheRun) {
  KRAV_WINE();
  std::string hem = ny_mapp(), indata;
  for (int i = 0; i < 3000; ++i) indata += "6\n";
  indata += "0\n";
  skriv_fil(hem + "/in", indata);
  int in = open((hem + "/in").c_str(), O_RDONLY | O_CLOEXEC);
  int fel = open((hem + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int ror[2];
  ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
  auto start = std::chrono::steady_clock::now();
  int pid = starta(hem, in, ror[1], fel);
  close(ror[1]);
  char buf[100];
  std::size_t last = 0;
  for (ssize_t n;
       last < sizeof buf && (n = read(ror[0], buf, sizeof buf - last)) > 0;)
    last += static_cast<std::size_t>(n);
  close(ror[0]);
  EXPECT_EQ(vanta(pid), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(las_fil(hem + "/fel")
                .find("rodelak: kunde inte skriva till konsolen: Broken pipe"),
            std::string::npos);
  // A few formula sheets at most reach the log.
  std::string logg;
  if (access((hem + "/rodelak.txt").c_str(), F_OK) == 0)
    logg = las_fil(hem + "/rodelak.txt");
  std::size_t blad = 0;
  for (std::size_t p = 0;
       (p = logg.find("FORMELSAMLING", p)) != std::string::npos; ++p)
    ++blad;
  EXPECT_LT(blad, 10u);
  close(in);
  close(fel);
  std::filesystem::remove_all(hem);
}

}  // namespace
