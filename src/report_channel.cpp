#include "report_channel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale>

#include "platform.h"

namespace {

// An output target: collects a stretch of output and hands it on in a single
// write when told, so that a line is never torn. Flushing the stream writes
// nothing. A failed write is recorded, never turned into stream state: the
// next stretch is tried again.
class Utbuffert : public std::streambuf {
 public:
  // Starts writing to `fd`; `eget` says whether slapp() closes it. `fel` is
  // the reason the target could not be opened, 0 when it could.
  void koppla(int fd, bool eget, int fel = 0) {
    fd_ = fd;
    eget_ = eget;
    minne_ = nullptr;
    fel_ = fel;
    utf8_ = false;
  }

  // For a console target: shows the letter as a terminal expects it.
  void som_konsol() {
    utf8_ = plattform::ar_terminal(fd_) && plattform::utf8_terminal();
  }

  // Starts appending to `minne` instead of a descriptor.
  void koppla(std::string* minne) {
    koppla(-1, false);
    minne_ = minne;
  }

  // Hands the stretch on.
  void skicka() {
    if (stracka_.empty()) return;
    if (minne_) {
      *minne_ += stracka_;
    } else if (!plattform::skriv(fd_, stracka_.data(), stracka_.size()) &&
               !fel_) {
      fel_ = errno ? errno : EIO;
    }
    stracka_.clear();
  }

  // Hands the stretch on and, when the descriptor is ours, closes it.
  void slapp() {
    skicka();
    if (eget_) plattform::stang(fd_);
    fd_ = -1;
    eget_ = false;
    minne_ = nullptr;
  }

  bool oppen() const { return fd_ >= 0 || minne_; }
  int fd() const { return fd_; }

  // The reason of the first failure since the last call, 0 when none.
  int ta_fel() {
    int e = fel_;
    fel_ = 0;
    return e;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    lagg_till(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) lagg_till(s[i]);
    return n;
  }

 private:
  void lagg_till(char c) {
    // The program's one non-ASCII letter, a-umlaut in ISO 8859-1, is shown
    // as UTF-8 on a terminal that expects it.
    if (utf8_ && c == '\xE4') {
      stracka_ += "\xC3\xA4";
      return;
    }
    stracka_ += c;
  }

  std::string stracka_;
  std::string* minne_ = nullptr;
  int fd_ = -1;
  bool eget_ = false;
  bool utf8_ = false;
  int fel_ = 0;
};

// Standard input, read in blocks. A read that would wait first ends the
// stretch of output, so that the prompt shows. A read error ends the input
// too, and is kept for the report.
class Inbuffert : public std::streambuf {
 public:
  int fel() const { return fel_; }

 protected:
  int_type underflow() override {
    if (fel_) return traits_type::eof();
    avsluta_stracka();
    long n = plattform::las_indata(buf_, sizeof buf_);
    if (n < 0) fel_ = errno ? errno : EIO;
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[4096];
  int fel_ = 0;
};

void rapportera(const char* vad, int fel) {
  std::fprintf(stderr, "rodelak: kunde inte skriva till %s: %s\n", vad,
               std::strerror(fel));
}

struct Kanal {
  Kanal() : ut(&standard) {
    ut.imbue(std::locale::classic());
    aterstall(nullptr, nullptr, nullptr);
  }

  // Back to the start of a run: standard output as target, precision 6 and
  // general notation. With `minne_konsol` set, the run is held in memory.
  void aterstall(std::streambuf* indata, std::string* minne_konsol,
                 std::string* minne_logg) {
    // The log is closed after every stretch already.
    konsol.slapp();
    in = indata ? indata : &standard_in;
    konsol_minne = minne_konsol;
    logg_minne = minne_logg;
    if (konsol_minne)
      standard.koppla(konsol_minne);
    else
      koppla_standard_ut(standard);
    aktuell = &standard;
    ut.rdbuf(&standard);
    ut.flags(std::ios::dec | std::ios::skipws);
    ut.precision(6);
    logg_forlorad = konsol_forlorad = lasaren_borta = false;
  }

  // The console device is opened once, when first needed; without one the
  // console is the inherited standard output.
  Utbuffert& konsolen() {
    if (konsol.oppen()) return konsol;
    if (konsol_minne) {
      konsol.koppla(konsol_minne);
      return konsol;
    }
    int fd = plattform::oppna_konsol();
    if (fd >= 0) {
      konsol.koppla(fd, true);
      konsol.som_konsol();
    } else {
      koppla_standard_ut(konsol);
    }
    return konsol;
  }

  static void koppla_standard_ut(Utbuffert& b) {
    int fd = plattform::standard_ut();
    b.koppla(fd, false, fd < 0 ? EBADF : 0);
    b.som_konsol();
  }

  // Reports the first failure of console output, once per run. A reader that
  // went away ends the dialogue at the next read.
  void kontrollera_konsol() {
    for (Utbuffert* b : {&standard, &konsol}) {
      int e = b->ta_fel();
      if (!e || konsol_forlorad) continue;
      konsol_forlorad = true;
      lasaren_borta = e == EPIPE;
      rapportera("konsolen", e);
    }
  }

  // Ends the current stretch of output: the log is closed after each one,
  // and a stretch that could not be written is reported.
  void lamna() {
    if (aktuell == &logg) {
      logg.slapp();
      if (int e = logg.ta_fel()) {
        logg_forlorad = true;
        rapportera(kLoggfil, e);
      }
    } else {
      aktuell->skicka();
    }
    kontrollera_konsol();
  }

  // Ends a stretch on the console, before a read, a clear or the pause.
  void lamna_stracka() {
    if (aktuell == &logg) return;
    aktuell->skicka();
    kontrollera_konsol();
  }

  void ga_till(Utbuffert& mal) {
    aktuell = &mal;
    ut.rdbuf(&mal);
  }

  Utbuffert standard, logg, konsol;
  Utbuffert* aktuell;
  std::ostream ut;
  Inbuffert standard_in;
  std::streambuf* in;
  std::string* konsol_minne;
  std::string* logg_minne;
  bool logg_forlorad, konsol_forlorad, lasaren_borta;
};

Kanal& tillstand() {
  static Kanal k;
  return k;
}

}  // namespace

std::ostream& kanal() { return tillstand().ut; }

void till_logg() {
  Kanal& k = tillstand();
  k.lamna();
  if (k.logg_minne) {
    k.logg.koppla(k.logg_minne);
  } else {
    int fd = plattform::oppna_logg(kLoggfil);
    k.logg.koppla(fd, true, fd < 0 ? errno : 0);
  }
  k.ga_till(k.logg);
}

void till_konsol() {
  Kanal& k = tillstand();
  k.lamna();
  k.ga_till(k.konsolen());
}

void avsluta_stracka() { tillstand().lamna_stracka(); }

bool lasaren_borta() {
  Kanal& k = tillstand();
  k.kontrollera_konsol();
  return k.lasaren_borta;
}

std::streambuf& indata() { return *tillstand().in; }

int indatafel() {
  Kanal& k = tillstand();
  return k.in == &k.standard_in ? k.standard_in.fel() : 0;
}

bool i_minnet() { return tillstand().konsol_minne != nullptr; }

int aktuellt_mal() { return tillstand().aktuell->fd(); }

int konsolens_terminal() {
  Kanal& k = tillstand();
  int fd = k.aktuell->fd();
  return plattform::ar_terminal(fd) ? fd : k.konsolen().fd();
}

void starta_kanal() { plattform::starta(); }

int avslutsstatus() {
  Kanal& k = tillstand();
  k.lamna();
  return k.logg_forlorad || k.konsol_forlorad ? 2 : 0;
}

void anvand_minne(std::streambuf* in, std::string* konsol, std::string* logg) {
  tillstand().aterstall(in, konsol, logg);
}
