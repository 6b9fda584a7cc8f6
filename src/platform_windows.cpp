// Windows: the console device is the console's screen buffer. A console is
// written in UTF-16 with WriteConsoleW, so that its code page never changes a
// letter; it is cleared through the Console API, and the closing pause reads
// one key from it. No other program is ever started. Files and pipes are text
// streams, so line ends are CR LF.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform.h"

namespace plattform {

namespace {

HANDLE handtag(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE
                : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A handle is a console when it has a console mode: the NUL device, which
// the C runtime takes for a terminal, has none.
bool ar_konsol(HANDLE h) {
  DWORD lage;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &lage) != 0;
}

// The program's text is ISO 8859-1, whose bytes are the first 256 UTF-16
// code units; a line end becomes CR LF, as in a text stream.
bool skriv_konsol(HANDLE h, const char* data, std::size_t n) {
  std::wstring text;
  text.reserve(n + n / 16);
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] == '\n') text += L'\r';
    text += static_cast<wchar_t>(static_cast<unsigned char>(data[i]));
  }
  const wchar_t* p = text.data();
  std::size_t kvar = text.size();
  while (kvar > 0) {
    DWORD bit = kvar > 8192 ? 8192 : static_cast<DWORD>(kvar), skrivet = 0;
    if (!WriteConsoleW(h, p, bit, &skrivet, nullptr) || skrivet == 0) {
      errno = EIO;
      return false;
    }
    p += skrivet;
    kvar -= skrivet;
  }
  return true;
}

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

// The console's screen buffer, for reading too: a console handle without
// read access has no console mode, and so could not be told from a file.
int oppna_konsol() {
  return _open("CONOUT$", _O_RDWR | _O_TEXT | _O_NOINHERIT);
}

void stang(int fd) {
  if (fd >= 0) _close(fd);
}

bool skriv(int fd, const char* data, std::size_t n) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  if (ar_konsol(handtag(fd))) return skriv_konsol(handtag(fd), data, n);
  while (n > 0) {
    unsigned int bit = n > 65536 ? 65536u : static_cast<unsigned int>(n);
    SetLastError(0);
    int r = _write(fd, data, bit);
    if (r < 0) {
      if (errno == EINTR) continue;
      // A reader that went away shows as EINVAL from the C runtime; the
      // system's own error tells.
      DWORD e = GetLastError();
      if (e == ERROR_NO_DATA || e == ERROR_BROKEN_PIPE ||
          e == ERROR_PIPE_NOT_CONNECTED)
        errno = EPIPE;
      return false;
    }
    // In text mode the count is of the bytes given, not of those written.
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool ar_terminal(int fd) { return ar_konsol(handtag(fd)); }

// A console is written in UTF-16, whatever its code page.
bool utf8_terminal() { return false; }

long las_indata(char* buf, std::size_t n) {
  unsigned int bit = n > 65536 ? 65536u : static_cast<unsigned int>(n);
  int r = _read(0, buf, bit);
  return r >= 0 ? r : -1;
}

bool indata_fran_terminal() { return ar_konsol(handtag(0)); }

void rensa_skarm(int konsol) {
  if (!ar_terminal(konsol)) return;
  // The screen buffer itself, opened for reading too: its size is asked.
  HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info)) {
    DWORD celler =
        static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD borjan = {0, 0};
    DWORD gjort;
    FillConsoleOutputCharacterW(h, L' ', celler, borjan, &gjort);
    FillConsoleOutputAttribute(h, info.wAttributes, celler, borjan, &gjort);
    SetConsoleCursorPosition(h, borjan);
  }
  CloseHandle(h);
}

bool vanta_pa_tangent(int konsol) {
  if (!indata_fran_terminal()) return false;
  skriv(konsol, kPaustext, sizeof kPaustext - 1);
  // An arrow or function key comes as two codes, the first 0 or 0xE0.
  int c = _getch();
  if (c == 0 || c == 0xE0) _getch();
  skriv(konsol, "\n", 1);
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
