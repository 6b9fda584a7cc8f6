// POSIX: the console device is the controlling terminal, the screen is
// cleared with an ANSI sequence and the pause reads one key in raw mode.
// No shell is ever started.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform.h"

namespace plattform {

namespace {

int oppna(const char* namn, int flaggor) {
  int fd;
  do {
    fd = ::open(namn, flaggor | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool innehaller_utf8(const char* s) {
  for (; *s; ++s) {
    if (strncasecmp(s, "utf-8", 5) == 0 || strncasecmp(s, "utf8", 4) == 0)
      return true;
  }
  return false;
}

int standard_fd = STDOUT_FILENO;

}  // namespace

void starta() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd`.
    if (oppna("/dev/null", O_RDWR) != fd) continue;
    if (fd == STDOUT_FILENO) standard_fd = -1;
  }
}

int standard_ut() { return standard_fd; }

int oppna_logg(const char* namn) {
  // Append-and-update, as a C stream opened with "a+": every write goes to
  // the end.
  return oppna(namn, O_RDWR | O_APPEND | O_CREAT);
}

int oppna_konsol() { return oppna("/dev/tty", O_WRONLY | O_NOCTTY); }

void stang(int fd) {
  if (fd >= 0) ::close(fd);
}

bool skriv(int fd, const char* data, std::size_t n) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  while (n > 0) {
    ssize_t r = ::write(fd, data, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool ar_terminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

bool utf8_terminal() {
  // The first of these that is set and not empty decides, as in setlocale.
  for (const char* namn : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(namn);
    if (v && *v) return innehaller_utf8(v);
  }
  return false;
}

std::size_t las_indata(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return 0;
  }
}

void rensa_skarm(int konsol) {
  static const char sekvens[] = "\x1b[H\x1b[2J";
  if (ar_terminal(konsol)) skriv(konsol, sekvens, sizeof sekvens - 1);
}

bool vanta_pa_tangent(int konsol) {
  termios gammal;
  if (!ar_terminal(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gammal) != 0)
    return false;
  skriv(konsol, kPaustext, sizeof kPaustext - 1);
  termios ra = gammal;
  ra.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  ra.c_cc[VMIN] = 1;
  ra.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &ra);
  char c;
  while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &gammal);
  skriv(konsol, "\n", 1);
  return true;
}

int skriv_fil(const char* namn, const char* data, std::size_t n) {
  struct stat st;
  if (::stat(namn, &st) == 0 && !S_ISREG(st.st_mode)) {
    // Never renamed over: run as root, that would replace a device with a
    // file. Not blocking, so that a FIFO without a reader fails at once.
    int fd = oppna(namn, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int fel = skriv(fd, data, n) ? 0 : errno;
    if (::close(fd) != 0 && !fel) fel = errno;
    return fel;
  }

  // A link is followed, so that the file it leads to is replaced and the
  // link stays.
  std::string mal = namn;
  bool finns = ::stat(namn, &st) == 0;
  if (finns) {
    char* verklig = ::realpath(namn, nullptr);
    if (!verklig) return errno;
    mal = verklig;
    std::free(verklig);
  }
  std::string::size_type snedstreck = mal.rfind('/');
  std::string mapp =
      snedstreck == std::string::npos ? "." : mal.substr(0, snedstreck + 1);
  std::string tillfallig = mapp + "/.rodelak-XXXXXX";
  int fd = ::mkostemp(tillfallig.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // A new file gets the usual mode; a replaced one keeps its own.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, finns ? (st.st_mode & 07777) : (0666 & ~mask));
  int fel = skriv(fd, data, n) ? 0 : errno;
  if (!fel && ::fsync(fd) != 0) fel = errno;
  if (::close(fd) != 0 && !fel) fel = errno;
  if (!fel && ::rename(tillfallig.c_str(), mal.c_str()) != 0) fel = errno;
  if (fel) ::unlink(tillfallig.c_str());
  return fel;
}

}  // namespace plattform
