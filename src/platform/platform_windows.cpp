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

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE
                : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A handle is a console when it has a console mode: the NUL device, which
// the C runtime takes for a terminal, has none.
bool is_console(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The program's text is ISO 8859-1, whose bytes are the first 256 UTF-16
// code units; a line end becomes CR LF, as in a text stream.
bool write_console(HANDLE h, const char* data, std::size_t n) {
  std::wstring text;
  text.reserve(n + n / 16);
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] == '\n') text += L'\r';
    text += static_cast<wchar_t>(static_cast<unsigned char>(data[i]));
  }
  const wchar_t* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left), written = 0;
    if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) {
      errno = EIO;
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

}  // namespace

// Windows has no SIGPIPE; standard streams are left as the C runtime set
// them up.
void start() {}

int standard_output() { return 1; }

int open_log(const char* name) {
  // Write-only: opened for update in text mode, the C runtime would cut a
  // trailing CTRL+Z off the existing log.
  return _open(name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

// The console's screen buffer, for reading too: a console handle without
// read access has no console mode, and so could not be told from a file.
int open_console() {
  return _open("CONOUT$", _O_RDWR | _O_TEXT | _O_NOINHERIT);
}

void close_fd(int fd) {
  if (fd >= 0) _close(fd);
}

bool write_all(int fd, const char* data, std::size_t n) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  if (is_console(handle_of(fd))) return write_console(handle_of(fd), data, n);
  while (n > 0) {
    unsigned int chunk = n > 65536 ? 65536u : static_cast<unsigned int>(n);
    SetLastError(0);
    int r = _write(fd, data, chunk);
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

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

// A console is written in UTF-16, whatever its code page.
bool utf8_terminal() { return false; }

long read_input(char* buf, std::size_t n) {
  unsigned int chunk = n > 65536 ? 65536u : static_cast<unsigned int>(n);
  int r = _read(0, buf, chunk);
  return r >= 0 ? r : -1;
}

bool input_is_terminal() { return is_console(handle_of(0)); }

void clear_screen(int console) {
  if (!is_terminal(console)) return;
  // The screen buffer itself, opened for reading too: its size is asked.
  HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info)) {
    DWORD cells =
        static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD origin = {0, 0};
    DWORD done;
    FillConsoleOutputCharacterW(h, L' ', cells, origin, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, cells, origin, &done);
    SetConsoleCursorPosition(h, origin);
  }
  CloseHandle(h);
}

bool wait_for_key(int console) {
  if (!input_is_terminal()) return false;
  write_all(console, kPausePrompt, sizeof kPausePrompt - 1);
  // An arrow or function key comes as two codes, the first 0 or 0xE0.
  int c = _getch();
  if (c == 0 || c == 0xE0) _getch();
  write_all(console, "\n", 1);
  return true;
}

int read_file_pieces(const char* name, std::size_t max_bytes,
                     const std::function<void(std::string_view)>& piece) {
  int fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return errno;
  struct _stat64 st;
  int err = 0;
  if (_fstat64(fd, &st) != 0)
    err = errno;
  else if ((st.st_mode & _S_IFMT) == _S_IFDIR)
    err = EISDIR;
  char buf[65536];
  std::size_t total = 0;
  while (!err) {
    int r = _read(fd, buf, sizeof buf);
    if (r < 0) {
      err = errno;
      break;
    }
    if (r == 0) break;
    const std::size_t n = static_cast<std::size_t>(r);
    if (n > max_bytes - total) {
      piece(std::string_view(buf, max_bytes - total));
      err = EFBIG;
      break;
    }
    total += n;
    piece(std::string_view(buf, n));
  }
  _close(fd);
  return err;
}

std::string file_path_to_working(const std::string& from,
                                 const std::string& path) {
  const char* separators = "/\\";
  const bool absolute = path.find_first_of(separators) == 0 ||
                        (path.size() > 1 && path[1] == ':');
  const std::size_t slash = from.find_last_of(separators);
  if (absolute || slash == std::string::npos) return path;
  return from.substr(0, slash + 1) + path;
}

}  // namespace platform
