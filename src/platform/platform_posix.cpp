// POSIX: the console device is the controlling terminal, the screen is
// cleared with an ANSI sequence and the pause reads one key in raw mode.
// No shell is ever started.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

int open_file(const char* name, int flags) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool mentions_utf8(const char* s) {
  for (; *s; ++s) {
    if (strncasecmp(s, "utf-8", 5) == 0 || strncasecmp(s, "utf8", 4) == 0)
      return true;
  }
  return false;
}

int stdout_fd = STDOUT_FILENO;

// Waits until `fd` is ready for `events`: a descriptor left non-blocking
// by another program answers EAGAIN instead of waiting itself.
void wait_until_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The closing pause's terminal modes, and the signals that must not leave
// the terminal raw. Only what the handlers need is kept here.
termios saved_mode, raw_mode, rest_mode;
const termios* current_mode = &raw_mode;
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingSignalCount =
    sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previous[kEndingSignalCount], previous_tstp;
bool handled[kEndingSignalCount];

// Puts the user's mode back and ends the program by the same signal.
void on_ending_signal(int sig) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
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
void on_stop(int) {
  int e = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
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
  ::tcsetattr(STDIN_FILENO, TCSANOW, current_mode);
  errno = e;
}

void install_handlers() {
  struct sigaction h {};
  sigemptyset(&h.sa_mask);
  h.sa_handler = on_ending_signal;
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    // A signal the program was started to ignore stays ignored.
    ::sigaction(kEndingSignals[i], nullptr, &previous[i]);
    handled[i] = previous[i].sa_handler != SIG_IGN;
    if (handled[i]) ::sigaction(kEndingSignals[i], &h, nullptr);
  }
  h.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &h, &previous_tstp);
}

void restore_handlers() {
  for (std::size_t i = 0; i < kEndingSignalCount; ++i)
    if (handled[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  ::sigaction(SIGTSTP, &previous_tstp, nullptr);
}

// A partial write that failed is cut back to where it began, so that a
// file keeps whole lines; unless another writer has appended after it.
void cut_back(int fd, std::size_t written) {
  if (written == 0) return;
  struct stat st;
  off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != end)
    return;
  int e = errno;
  if (::ftruncate(fd, end - static_cast<off_t>(written)) == 0)
    ::lseek(fd, end - static_cast<off_t>(written), SEEK_SET);
  errno = e;
}

}  // namespace

void start() {
  // A reader that went away and a file-size limit show as failed writes.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd`.
    if (open_file("/dev/null", O_RDWR) != fd) continue;
    if (fd == STDOUT_FILENO) stdout_fd = -1;
  }
}

int standard_output() { return stdout_fd; }

int open_log(const char* name) {
  // Write-only, so that a log with write permission only can be appended to
  // and a FIFO is never read by the program itself; non-blocking, so that a
  // FIFO without a reader is an error and not a hang.
  return open_file(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
}

int open_console() { return open_file("/dev/tty", O_WRONLY | O_NOCTTY); }

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

bool write_all(int fd, const char* data, std::size_t n) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  std::size_t written = 0;
  while (written < n) {
    ssize_t r = ::write(fd, data + written, n - written);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_until_ready(fd, POLLOUT);
        continue;
      }
      cut_back(fd, written);
      return false;
    }
    written += static_cast<std::size_t>(r);
  }
  return true;
}

bool is_terminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

bool utf8_terminal() {
  // The first of these that is set and not empty decides, as in setlocale.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return mentions_utf8(v);
  }
  return false;
}

long read_input(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, buf, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      wait_until_ready(STDIN_FILENO, POLLIN);
    else if (errno != EINTR)
      return -1;
  }
}

bool input_is_terminal() { return is_terminal(STDIN_FILENO); }

void clear_screen(int console) {
  static const char sequence[] = "\x1b[H\x1b[2J";
  if (is_terminal(console)) write_all(console, sequence, sizeof sequence - 1);
}

bool wait_for_key(int console) {
  if (!is_terminal(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0)
    return false;
  write_all(console, kPausePrompt, sizeof kPausePrompt - 1);
  raw_mode = saved_mode;
  raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  current_mode = &raw_mode;
  install_handlers();
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
  char c[64];
  ssize_t r;
  while ((r = ::read(STDIN_FILENO, c, sizeof c)) < 0 && errno == EINTR) {
  }
  // The rest of the key (an arrow's escape sequence, a letter's second
  // byte) arrives within a tenth of a second; it is taken too, so that
  // nothing of it is left for the shell.
  if (r > 0) {
    rest_mode = raw_mode;
    rest_mode.c_cc[VMIN] = 0;
    rest_mode.c_cc[VTIME] = 1;
    current_mode = &rest_mode;
    tcsetattr(STDIN_FILENO, TCSANOW, &rest_mode);
    while ((r = ::read(STDIN_FILENO, c, sizeof c)) > 0 ||
           (r < 0 && errno == EINTR)) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  restore_handlers();
  write_all(console, "\n", 1);
  return true;
}

int read_file_pieces(const char* name, std::size_t max_bytes,
                     const std::function<void(std::string_view)>& piece) {
  // Not blocking on open, so that a FIFO without a writer does not wait for
  // one; blocking again for the reads.
  int fd = open_file(name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    err = errno;
  char buf[65536];
  std::size_t total = 0;
  while (!err) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno != EINTR) err = errno;
      continue;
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
  ::close(fd);
  return err;
}

std::string file_path_to_working(const std::string& from,
                                 const std::string& path) {
  const char* separators = "/";
  const bool absolute = !path.empty() && path[0] == '/';
  const std::size_t slash = from.find_last_of(separators);
  if (absolute || slash == std::string::npos) return path;
  return from.substr(0, slash + 1) + path;
}

}  // namespace platform
