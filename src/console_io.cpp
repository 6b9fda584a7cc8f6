#include "console_io.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>

#include "platform.h"

namespace {

// An output target: collects one line and hands it on in a single write when
// the stream is flushed, so that a line is never torn. A failed write is
// recorded, never turned into stream state: the next line is tried again.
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

  // Flushes and, when the descriptor is ours, closes it.
  void slapp() {
    sync();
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

  int sync() override {
    if (rad_.empty()) return 0;
    if (minne_) {
      *minne_ += rad_;
    } else if (!plattform::skriv(fd_, rad_.data(), rad_.size()) && !fel_) {
      fel_ = errno ? errno : EIO;
    }
    rad_.clear();
    return 0;
  }

 private:
  void lagg_till(char c) {
    // The program's one non-ASCII letter, a-umlaut in ISO 8859-1, is shown
    // as UTF-8 on a terminal that expects it.
    if (utf8_ && c == '\xE4') {
      rad_ += "\xC3\xA4";
      return;
    }
    rad_ += c;
  }

  std::string rad_;
  std::string* minne_ = nullptr;
  int fd_ = -1;
  bool eget_ = false;
  bool utf8_ = false;
  int fel_ = 0;
};

// Standard input, read in blocks. A read error ends the input too, and is
// kept for the report.
class Inbuffert : public std::streambuf {
 public:
  int fel() const { return fel_; }

 protected:
  int_type underflow() override {
    if (fel_) return traits_type::eof();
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
    logg.slapp();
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
    ut.flush();
    if (aktuell == &logg) {
      logg.slapp();
      if (int e = logg.ta_fel()) {
        logg_forlorad = true;
        rapportera(kLoggfil, e);
      }
    }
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

bool riktigt_tal(const char* text, std::size_t langd) {
  bool dom = true;
  for (std::size_t i = 0; i < langd; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) dom = false;
  }
  return langd != 0 && dom;
}

float till_varde(std::string_view text) {
  std::size_t i = 0;
  bool negativ = i < text.size() && text[i] == '-';
  if (negativ) ++i;
  bool punkt = false, siffra = false, heltalsdel = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      siffra = true;
      if (!punkt && c != '0') heltalsdel = true;
    } else if (c == '.' && !punkt) {
      punkt = true;
    } else {
      break;
    }
  }
  if (!siffra) return 0.0f;

  double d = 0.0;
  auto r = std::from_chars(text.data(), text.data() + i, d,
                           std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small a zero, with the sign kept.
    d = heltalsdel ? HUGE_VAL : 0.0;
    if (negativ) d = -d;
  }
  return static_cast<float>(d);
}

bool las_rad(std::streambuf& in, std::string& rad) {
  constexpr std::size_t kMax = 999;
  rad.clear();
  std::size_t langd = 0;
  int sista = 0;
  for (;;) {
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (langd == 0) return false;
      break;
    }
    if (c == '\n') break;
    // One character more than the text can hold tells whether a CR is the
    // last character of the line and so part of its end.
    if (rad.size() <= kMax) rad += static_cast<char>(c);
    ++langd;
    sista = c;
  }
  if (sista == '\r' && langd <= kMax + 1) rad.pop_back();
  if (rad.size() > kMax) rad.resize(kMax);
  std::size_t nul = rad.find('\0');
  if (nul != std::string::npos) rad.resize(nul);
  return true;
}

float inmat(std::string_view prompt) {
  Kanal& k = tillstand();
  std::string rad;
  for (;;) {
    k.ut << prompt << std::endl;
    k.kontrollera_konsol();
    if (k.lasaren_borta) throw Avbrott{Avbrott::kLasarenBorta};
    if (!las_rad(*k.in, rad)) {
      int fel = k.in == &k.standard_in ? k.standard_in.fel() : 0;
      throw Avbrott{fel ? Avbrott::kLasfel : Avbrott::kIndataSlut, fel};
    }
    if (riktigt_tal(rad.data(), rad.size())) return till_varde(rad);
    k.ut << "ej numeriskt, anvand ''punkt'' inte ''komma''!" << std::endl;
  }
}

float inmat_logga(std::string_view prompt, std::string_view etikett,
                  std::string_view enhet, std::string_view rubrik) {
  float v = inmat(prompt);
  till_logg();
  if (!rubrik.empty()) kanal() << rubrik << std::endl;
  kanal() << etikett << v << enhet << std::endl;
  till_konsol();
  return v;
}

std::int32_t till_val(float v) {
  float t = std::trunc(v);
  // 2^31 is exactly representable; every float below it that truncates to a
  // whole number fits.
  if (!(t >= -2147483648.0f && t < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(t);
}

void rensa_skarm() {
  Kanal& k = tillstand();
  k.ut.flush();
  if (k.konsol_minne) return;
  plattform::rensa_skarm(k.aktuell->fd());
}

void paus() {
  Kanal& k = tillstand();
  k.ut.flush();
  // Otherwise the key is the next character of the input: a system pause
  // would read past what this program has already buffered.
  if (!k.konsol_minne && k.in->in_avail() <= 0 &&
      plattform::indata_fran_terminal()) {
    // The prompt goes where the wait is, also while the dialogue is still
    // on a redirected standard output.
    int fd = k.aktuell->fd();
    if (!plattform::ar_terminal(fd)) fd = k.konsolen().fd();
    if (plattform::vanta_pa_tangent(fd)) return;
  }
  k.ut << plattform::kPaustext << std::flush;
  k.in->sbumpc();
  k.ut << std::endl;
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
