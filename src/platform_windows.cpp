// Windows: the console device is "con", the screen is cleared with the
// command interpreter's "cls" and the closing pause is its "PAUSE". Every
// stream is a text stream, so line ends are CR LF.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform.h"

namespace plattform {

namespace {

// Commands for the console device when standard output goes elsewhere.
bool ar_standard_ut(int fd) { return fd == 1; }

}  // namespace

// Windows has no SIGPIPE; standard streams are left as the C runtime set
// them up.
void starta() {}

int standard_ut() { return 1; }

int oppna_logg(const char* namn) {
  // Write-only: opened for update in text mode, the C runtime would cut a
  // trailing CTRL+Z off the existing log.
  return _open(namn, _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

int oppna_konsol() { return _open("con", _O_WRONLY | _O_TEXT | _O_NOINHERIT); }

void stang(int fd) {
  if (fd >= 0) _close(fd);
}

bool skriv(int fd, const char* data, std::size_t n) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  while (n > 0) {
    unsigned int bit = n > 65536 ? 65536u : static_cast<unsigned int>(n);
    int r = _write(fd, data, bit);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // In text mode the count is of the bytes given, not of those written.
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool ar_terminal(int fd) { return fd >= 0 && _isatty(fd) != 0; }

// The console shows the byte as the program writes it.
bool utf8_terminal() { return false; }

long las_indata(char* buf, std::size_t n) {
  unsigned int bit = n > 65536 ? 65536u : static_cast<unsigned int>(n);
  int r = _read(0, buf, bit);
  return r >= 0 ? r : -1;
}

bool indata_fran_terminal() { return ar_terminal(0); }

void rensa_skarm(int konsol) {
  if (!ar_terminal(konsol)) return;
  std::system(ar_standard_ut(konsol) ? "cls" : "cls >con");
}

bool vanta_pa_tangent(int konsol) {
  if (!ar_terminal(0)) return false;
  std::system(ar_standard_ut(konsol) ? "PAUSE" : "PAUSE >con");
  return true;
}

int skriv_fil(const char* namn, const char* data, std::size_t n) {
  namespace fs = std::filesystem;
  auto skriv_till = [&](int fd) {
    if (fd < 0) return errno;
    int fel = skriv(fd, data, n) ? 0 : errno;
    if (_close(fd) != 0 && !fel) fel = errno;
    return fel;
  };
  // A device such as NUL or CON is written in place, never replaced.
  int befintlig = _open(namn, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (befintlig >= 0) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(befintlig));
    if (GetFileType(h) != FILE_TYPE_DISK) return skriv_till(befintlig);
    _close(befintlig);
  }
  fs::path mal(namn);
  fs::path mapp = mal.parent_path();
  if (mapp.empty()) mapp = ".";
  std::string tillfallig;
  int fd = -1;
  for (int forsok = 0; fd < 0 && forsok < 100; ++forsok) {
    tillfallig = (mapp / (".rodelak-" + std::to_string(_getpid()) + "-" +
                          std::to_string(forsok)))
                     .string();
    fd = _open(tillfallig.c_str(),
               _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  int fel = skriv_till(fd);
  if (fd >= 0 && !fel) {
    std::error_code ec;
    fs::rename(tillfallig, mal, ec);
    if (ec) {
      int e = ec.default_error_condition().value();
      fel = e ? e : EIO;
    }
  }
  if (fd >= 0 && fel) _unlink(tillfallig.c_str());
  return fel;
}

}  // namespace plattform
