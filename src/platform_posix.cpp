// POSIX: the console device is the controlling terminal, the screen is
// cleared with an ANSI sequence and the pause reads one key in raw mode.
// No shell is ever started.
#include <fcntl.h>
#include <poll.h>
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

// Waits until `fd` is ready for `handelse`: a descriptor left non-blocking
// by another program answers EAGAIN instead of waiting itself.
void vanta_pa(int fd, short handelse) {
  pollfd p{fd, handelse, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The closing pause's terminal modes, and the signals that must not leave
// the terminal raw. Only what the handlers need is kept here.
termios sparat_lage, ra_lage, resten_lage;
const termios* aktuellt_lage = &ra_lage;
constexpr int kAvslutande[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t kAntal = sizeof kAvslutande / sizeof kAvslutande[0];
struct sigaction tidigare[kAntal], tidigare_tstp;
bool hanterad[kAntal];

// Puts the user's mode back and ends the program by the same signal.
void vid_avslut(int sig) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &sparat_lage);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(sig, &standard, nullptr);
  sigset_t m;
  sigemptyset(&m);
  sigaddset(&m, sig);
  ::sigprocmask(SIG_UNBLOCK, &m, nullptr);
  ::raise(sig);
}

// Ctrl-Z: the user's mode while stopped, the raw mode again on SIGCONT.
void vid_stopp(int) {
  int e = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &sparat_lage);
  struct sigaction standard {
  }, var;
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &standard, &var);
  sigset_t m;
  sigemptyset(&m);
  sigaddset(&m, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &m, nullptr);
  // Stopped here until SIGCONT; the signal mask is put back when the
  // handler returns.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &var, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, aktuellt_lage);
  errno = e;
}

void satt_hanterare() {
  struct sigaction h {};
  sigemptyset(&h.sa_mask);
  h.sa_handler = vid_avslut;
  for (std::size_t i = 0; i < kAntal; ++i) {
    // A signal the program was started to ignore stays ignored.
    ::sigaction(kAvslutande[i], nullptr, &tidigare[i]);
    hanterad[i] = tidigare[i].sa_handler != SIG_IGN;
    if (hanterad[i]) ::sigaction(kAvslutande[i], &h, nullptr);
  }
  h.sa_handler = vid_stopp;
  ::sigaction(SIGTSTP, &h, &tidigare_tstp);
}

void aterstall_hanterare() {
  for (std::size_t i = 0; i < kAntal; ++i)
    if (hanterad[i]) ::sigaction(kAvslutande[i], &tidigare[i], nullptr);
  ::sigaction(SIGTSTP, &tidigare_tstp, nullptr);
}

// A partial write that failed is cut back to where it began, so that a
// file keeps whole lines; unless another writer has appended after it.
void klipp_tillbaka(int fd, std::size_t skrivet) {
  if (skrivet == 0) return;
  struct stat st;
  off_t slut = ::lseek(fd, 0, SEEK_CUR);
  if (slut < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != slut)
    return;
  int e = errno;
  if (::ftruncate(fd, slut - static_cast<off_t>(skrivet)) == 0)
    ::lseek(fd, slut - static_cast<off_t>(skrivet), SEEK_SET);
  errno = e;
}

}  // namespace

void starta() {
  // A reader that went away and a file-size limit show as failed writes.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd`.
    if (oppna("/dev/null", O_RDWR) != fd) continue;
    if (fd == STDOUT_FILENO) standard_fd = -1;
  }
}

int standard_ut() { return standard_fd; }

int oppna_logg(const char* namn) {
  // Write-only, so that a log with write permission only can be appended to
  // and a FIFO is never read by the program itself; non-blocking, so that a
  // FIFO without a reader is an error and not a hang.
  return oppna(namn, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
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
  std::size_t skrivet = 0;
  while (skrivet < n) {
    ssize_t r = ::write(fd, data + skrivet, n - skrivet);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        vanta_pa(fd, POLLOUT);
        continue;
      }
      klipp_tillbaka(fd, skrivet);
      return false;
    }
    skrivet += static_cast<std::size_t>(r);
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

long las_indata(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, buf, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      vanta_pa(STDIN_FILENO, POLLIN);
    else if (errno != EINTR)
      return -1;
  }
}

bool indata_fran_terminal() { return ar_terminal(STDIN_FILENO); }

void rensa_skarm(int konsol) {
  static const char sekvens[] = "\x1b[H\x1b[2J";
  if (ar_terminal(konsol)) skriv(konsol, sekvens, sizeof sekvens - 1);
}

bool vanta_pa_tangent(int konsol) {
  if (!ar_terminal(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &sparat_lage) != 0)
    return false;
  skriv(konsol, kPaustext, sizeof kPaustext - 1);
  ra_lage = sparat_lage;
  ra_lage.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  ra_lage.c_cc[VMIN] = 1;
  ra_lage.c_cc[VTIME] = 0;
  aktuellt_lage = &ra_lage;
  satt_hanterare();
  tcsetattr(STDIN_FILENO, TCSANOW, &ra_lage);
  char c[64];
  ssize_t r;
  while ((r = ::read(STDIN_FILENO, c, sizeof c)) < 0 && errno == EINTR) {
  }
  // The rest of the key (an arrow's escape sequence, a letter's second
  // byte) arrives within a tenth of a second; it is taken too, so that
  // nothing of it is left for the shell.
  if (r > 0) {
    resten_lage = ra_lage;
    resten_lage.c_cc[VMIN] = 0;
    resten_lage.c_cc[VTIME] = 1;
    aktuellt_lage = &resten_lage;
    tcsetattr(STDIN_FILENO, TCSANOW, &resten_lage);
    while ((r = ::read(STDIN_FILENO, c, sizeof c)) > 0 ||
           (r < 0 && errno == EINTR)) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &sparat_lage);
  aterstall_hanterare();
  skriv(konsol, "\n", 1);
  return true;
}

int skriv_fil(const char* namn, const char* data, std::size_t n) {
  struct stat st;
  if (::stat(namn, &st) == 0 && !S_ISREG(st.st_mode)) {
    // Never renamed over: run as root, that would replace a device with a
    // file. Not blocking, so that a FIFO without a reader fails at once;
    // skriv waits where the device is not ready.
    int fd = oppna(namn, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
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
  // Created with the usual mode under the user's umask; a replaced file
  // keeps its own.
  std::string tillfallig;
  int fd = -1;
  for (int forsok = 0; fd < 0 && forsok < 100; ++forsok) {
    tillfallig = mapp + "/.rodelak-" + std::to_string(::getpid()) + "-" +
                 std::to_string(forsok);
    fd = oppna(tillfallig.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return errno;
  if (finns) ::fchmod(fd, st.st_mode & 07777);
  int fel = skriv(fd, data, n) ? 0 : errno;
  if (!fel && ::fsync(fd) != 0) fel = errno;
  if (::close(fd) != 0 && !fel) fel = errno;
  if (!fel && ::rename(tillfallig.c_str(), mal.c_str()) != 0) fel = errno;
  if (fel) ::unlink(tillfallig.c_str());
  return fel;
}

}  // namespace plattform
