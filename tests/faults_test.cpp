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

const std::string kIndata = "5\n30\n20\n40\n0\n";
const std::string kKonsol = kBanner + kMeny + kVolymHuvud +
                            "Hojd?:\nBredd?:\nDjup?:\nVolym i Liter:24\n" +
                            kSlutrad + kMeny + kPaus;
const std::string kLogg =
    "Volym kalkylen:\nHojden ar=30cm\nBredden ar=20cm\nDjupet ar=40cm\n"
    "Volym i Liter:24\n";

struct Mapp {
  Mapp() : hem(ny_mapp()), arbete(hem + "/arbete") {
    mkdir(arbete.c_str(), 0700);
  }
  ~Mapp() { std::filesystem::remove_all(hem); }
  std::string fil(const std::string& namn) const { return hem + "/" + namn; }
  int oppna_in(const std::string& indata) const {
    skriv_fil(fil("in"), indata);
    return open(fil("in").c_str(), O_RDONLY | O_CLOEXEC);
  }
  int oppna_ut(const std::string& namn) const {
    return open(fil(namn).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  std::string logg() const { return las_fil(arbete + "/rodelak.txt"); }

  std::string hem, arbete;
};

std::string loggfel(const std::string& orsak, int antal) {
  std::string s;
  for (int i = 0; i < antal; ++i)
    s += "rodelak: kunde inte skriva till rodelak.txt: " + orsak + "\n";
  return s;
}

TEST(Fel, LogThatCannotBeOpenedOrWritten) {
  // Three echoes and the result: four stretches of log output, each
  // reported.
  const struct {
    const char* namn;
    void (*gor)(const std::string& logg);
    const char* orsak;
  } fall[] = {
      {"folder", [](const std::string& l) { mkdir(l.c_str(), 0700); },
       "Is a directory"},
      {"full device",
       [](const std::string& l) {
         ASSERT_EQ(symlink("/dev/full", l.c_str()), 0);
       },
       "No space left on device"},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.namn);
    Mapp m;
    f.gor(m.arbete + "/rodelak.txt");
    int in = m.oppna_in(kIndata), ut = m.oppna_ut("ut"),
        fel = m.oppna_ut("fel");
    EXPECT_EQ(vanta(starta(m.arbete, in, ut, fel)), 2);
    EXPECT_EQ(las_fil(m.fil("ut")), kKonsol);
    EXPECT_EQ(las_fil(m.fil("fel")), loggfel(f.orsak, 4));
  }
}

TEST(Fel, ConsoleThatCannotBeWritten) {
  // The log gets everything; the loss is reported once.
  const struct {
    const char* namn;
    bool stangd;
    const char* orsak;
  } fall[] = {
      {"full device", false, "No space left on device"},
      {"closed", true, "Bad file descriptor"},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.namn);
    Mapp m;
    int in = m.oppna_in(kIndata), fel = m.oppna_ut("fel");
    int ut = f.stangd ? -1 : open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(vanta(starta(m.arbete, in, ut, fel)), 2);
    EXPECT_EQ(m.logg(), kLogg);
    EXPECT_EQ(las_fil(m.fil("fel")),
              std::string("rodelak: kunde inte skriva till konsolen: ") +
                  f.orsak + "\n");
  }
}

TEST(Fel, ClosedInputEndsAtTheMenu) {
  Mapp m;
  int ut = m.oppna_ut("ut"), fel = m.oppna_ut("fel");
  EXPECT_EQ(vanta(starta(m.arbete, -1, ut, fel)), 0);
  EXPECT_EQ(las_fil(m.fil("ut")), kBanner + kMeny + kPaus);
  EXPECT_EQ(las_fil(m.fil("fel")), "");
}

TEST(Fel, ReaderThatGoesAwayEndsTheRunPromptly) {
  // Far more output than a pipe holds, so the program is still writing when
  // the reader closes its end.
  std::string indata;
  for (int i = 0; i < 20000; ++i) indata += "5\n30\n20\n40\n";
  indata += "0\n";
  Mapp m;
  int ror[2];
  ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
  int in = m.oppna_in(indata), fel = m.oppna_ut("fel");
  auto start = std::chrono::steady_clock::now();
  int pid = starta(m.arbete, in, ror[1], fel);
  close(ror[1]);
  // Some calculations are read before the reader goes.
  std::size_t last = 0;
  char buf[4096];
  for (ssize_t n; last < 200000 && (n = read(ror[0], buf, sizeof buf)) > 0;)
    last += static_cast<std::size_t>(n);
  close(ror[0]);
  EXPECT_EQ(vanta(pid), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(las_fil(m.fil("fel")),
            "rodelak: kunde inte skriva till konsolen: Broken pipe\n");

  // Only whole lines, and far from all calculations.
  std::string logg = m.logg();
  ASSERT_FALSE(logg.empty());
  EXPECT_EQ(logg.back(), '\n');
  std::istringstream rader(logg);
  int volymer = 0;
  for (std::string rad; std::getline(rader, rad);) {
    EXPECT_TRUE(rad == "Volym kalkylen:" || rad == "Hojden ar=30cm" ||
                rad == "Bredden ar=20cm" || rad == "Djupet ar=40cm" ||
                rad == "Volym i Liter:24")
        << rad;
    volymer += rad == "Volym i Liter:24";
  }
  EXPECT_LT(volymer, 20000);
}

TEST(Fel, TwoRunsAtOnceNeverTearALine) {
  constexpr int kAntal = 300;
  Mapp m;
  std::string a, b;
  for (int i = 0; i < kAntal; ++i) {
    a += "5\n11\n12\n13\n";
    b += "5\n21\n22\n23\n";
  }
  skriv_fil(m.fil("a"), a + "0\n");
  skriv_fil(m.fil("b"), b + "0\n");
  int ina = open(m.fil("a").c_str(), O_RDONLY | O_CLOEXEC);
  int inb = open(m.fil("b").c_str(), O_RDONLY | O_CLOEXEC);
  int ut = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pa = starta(m.arbete, ina, ut, ut);
  int pb = starta(m.arbete, inb, ut, ut);
  EXPECT_EQ(vanta(pa), 0);
  EXPECT_EQ(vanta(pb), 0);

  std::map<std::string, int> antal;
  std::istringstream rader(m.logg());
  for (std::string rad; std::getline(rader, rad);) ++antal[rad];
  const std::map<std::string, int> vantat = {
      {"Volym kalkylen:", 2 * kAntal},  {"Hojden ar=11cm", kAntal},
      {"Bredden ar=12cm", kAntal},      {"Djupet ar=13cm", kAntal},
      {"Volym i Liter:1.716", kAntal},  {"Hojden ar=21cm", kAntal},
      {"Bredden ar=22cm", kAntal},      {"Djupet ar=23cm", kAntal},
      {"Volym i Liter:10.626", kAntal},
  };
  EXPECT_EQ(antal, vantat);
}

// Unusual log files: each failed stretch is reported and never hangs; a log
// that may only be written is appended to; a file-size limit keeps the log
// to whole lines.
TEST(Strommar, OddLogFiles) {
  const std::string fore(1000, 'x');
  const struct {
    const char* namn;
    void (*gor)(const std::string& logg);
    std::function<void()> forbered;
    int status;
    std::string fel;
    std::optional<std::string> logg;  // as root reads it after the run
  } fall[] = {
      {"FIFO without a reader",
       [](const std::string& l) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); },
       {},
       2,
       loggfel("No such device or address", 4),
       std::nullopt},
      {"write permission only",
       [](const std::string& l) {
         skriv_fil(l, "fore\n");
         chmod(l.c_str(), 0222);
       },
       som_nobody, 0, "", "fore\n" + kLogg},
      // Room for the first stretch (31 bytes) only; the second is cut back.
      {"file-size limit",
       [](const std::string& l) { skriv_fil(l, std::string(1000, 'x')); },
       [] {
         rlimit r{1040, 1040};
         setrlimit(RLIMIT_FSIZE, &r);
       },
       2, loggfel("File too large", 3),
       std::string(1000, 'x') + "Volym kalkylen:\nHojden ar=30cm\n"},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.namn);
    Mapp m;
    chmod(m.hem.c_str(), 0755);
    chmod(m.arbete.c_str(), 0777);
    std::string logg = m.arbete + "/rodelak.txt";
    f.gor(logg);
    // The console is a pipe: the file-size limit holds for every file.
    int ror[2];
    ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
    int in = m.oppna_in(kIndata), fel = m.oppna_ut("fel");
    auto start = std::chrono::steady_clock::now();
    int pid = starta(m.arbete, in, ror[1], fel, {}, f.forbered);
    close(ror[1]);
    std::string ut;
    char buf[4096];
    for (ssize_t n; (n = read(ror[0], buf, sizeof buf)) > 0;)
      ut.append(buf, static_cast<std::size_t>(n));
    close(ror[0]);
    EXPECT_EQ(vanta(pid), f.status);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    EXPECT_EQ(ut, kKonsol);
    EXPECT_EQ(las_fil(m.fil("fel")), f.fel);
    if (f.logg) {
      EXPECT_EQ(las_fil(logg), *f.logg);
    }
    close(in);
    close(fel);
  }
}

// Sets O_NONBLOCK on the file description behind `fd`, as another program
// might have left it.
void icke_blockerande(int fd) {
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

TEST(Strommar, NonBlockingInputFedInParts) {
  Mapp m;
  int ror[2];
  ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
  icke_blockerande(ror[0]);
  int ut = m.oppna_ut("ut"), fel = m.oppna_ut("fel");
  int pid = starta(m.arbete, ror[0], ut, fel);
  close(ror[0]);
  for (const char* del : {"5\n3", "0\n20\n", "40\n0\n"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GT(write(ror[1], del, std::strlen(del)), 0);
  }
  close(ror[1]);
  EXPECT_EQ(vanta(pid), 0);
  EXPECT_EQ(las_fil(m.fil("ut")), kKonsol);
  EXPECT_EQ(las_fil(m.fil("fel")), "");
  EXPECT_EQ(m.logg(), kLogg);
}

TEST(Strommar, NonBlockingOutputWithASlowReader) {
  std::string indata;
  for (int i = 0; i < 300; ++i) indata += i % 2 ? "6\n" : "5\n30\n20\n40\n";
  indata += "0\n";
  // The same session with output to a file.
  Korning forvantad = kor(indata);
  ASSERT_EQ(forvantad.status, 0);

  Mapp m;
  int ror[2];
  ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
  fcntl(ror[1], F_SETPIPE_SZ, 4096);
  icke_blockerande(ror[1]);
  int in = m.oppna_in(indata), fel = m.oppna_ut("fel");
  int pid = starta(m.arbete, in, ror[1], fel);
  close(ror[1]);
  std::string ut;
  char buf[512];
  for (ssize_t n; (n = read(ror[0], buf, sizeof buf)) > 0;) {
    ut.append(buf, static_cast<std::size_t>(n));
    if (ut.size() % 16 < 4)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(ror[0]);
  EXPECT_EQ(vanta(pid), 0);
  EXPECT_EQ(las_fil(m.fil("fel")), "");
  EXPECT_EQ(ut, forvantad.ut);
  EXPECT_EQ(m.logg(), forvantad.logg);
}

TEST(Strommar, ReadErrorIsReportedAndEndsTheRun) {
  Mapp m;
  int in = open(m.hem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int ut = m.oppna_ut("ut"), fel = m.oppna_ut("fel");
  EXPECT_EQ(vanta(starta(m.arbete, in, ut, fel)), 1);
  EXPECT_EQ(las_fil(m.fil("ut")), kBanner + kMeny);
  EXPECT_EQ(las_fil(m.fil("fel")),
            "rodelak: kunde inte lasa indata: Is a directory\n");
}

TEST(Fel, EveryLogStretchIsClosedAgain) {
  // Far more stretches than sixteen descriptors: a log left open would run
  // out of them and lose lines.
  std::string indata, logg;
  for (int i = 0; i < 300; ++i) indata += "5\n30\n20\n40\n";
  for (int i = 0; i < 300; ++i) logg += kLogg;
  indata += "0\n";
  Mapp m;
  int in = m.oppna_in(indata), ut = m.oppna_ut("ut"), fel = m.oppna_ut("fel");
  int pid = starta(m.arbete, in, ut, fel, {}, [] {
    rlimit r{16, 16};
    setrlimit(RLIMIT_NOFILE, &r);
  });
  EXPECT_EQ(vanta(pid), 0);
  EXPECT_EQ(las_fil(m.fil("fel")), "");
  EXPECT_EQ(m.logg(), logg);
}

TEST(Fel, ALossInTheLastStretchIsReportedToo) {
  // Room for the banner and the menu only: the pause's prompt, the last
  // stretch, cannot be written.
  Mapp m;
  int in = m.oppna_in("0\n"), ut = m.oppna_ut("ut"), fel = m.oppna_ut("fel");
  const rlim_t plats = kBanner.size() + kMeny.size();
  int pid = starta(m.arbete, in, ut, fel, {}, [plats] {
    rlimit r{plats, plats};
    setrlimit(RLIMIT_FSIZE, &r);
  });
  EXPECT_EQ(vanta(pid), 2);
  EXPECT_EQ(las_fil(m.fil("ut")), kBanner + kMeny);
  EXPECT_EQ(las_fil(m.fil("fel")),
            "rodelak: kunde inte skriva till konsolen: File too large\n");
}

}  // namespace
