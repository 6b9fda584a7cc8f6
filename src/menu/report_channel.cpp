#include "menu/report_channel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale>

#include "platform/platform.h"

namespace {

// An output target: collects a stretch of output and hands it on in a single
// write when told, so that a line is never torn. Flushing the stream writes
// nothing. A failed write is recorded, never turned into stream state: the
// next stretch is tried again.
class OutputBuffer : public std::streambuf {
 public:
  // Starts writing to `fd`; `owned` says whether release() closes it. `err` is
  // the reason the target could not be opened, 0 when it could.
  void attach(int fd, bool owned, int err = 0) {
    fd_ = fd;
    owned_ = owned;
    memory_ = nullptr;
    error_ = err;
    utf8_ = false;
  }

  // For a console target: shows the letter as a terminal expects it.
  void as_console() {
    utf8_ = platform::is_terminal(fd_) && platform::utf8_terminal();
  }

  // Starts appending to `memory` instead of a descriptor.
  void attach(std::string* memory) {
    attach(-1, false);
    memory_ = memory;
  }

  // Hands the stretch on.
  void send() {
    if (stretch_.empty()) return;
    if (memory_) {
      *memory_ += stretch_;
    } else if (!platform::write_all(fd_, stretch_.data(), stretch_.size()) &&
               !error_) {
      error_ = errno ? errno : EIO;
    }
    stretch_.clear();
  }

  // Hands the stretch on and, when the descriptor is ours, closes it.
  void release() {
    send();
    if (owned_) platform::close_fd(fd_);
    fd_ = -1;
    owned_ = false;
    memory_ = nullptr;
  }

  bool is_open() const { return fd_ >= 0 || memory_; }
  int fd() const { return fd_; }

  // The reason of the first failure since the last call, 0 when none.
  int take_error() {
    int e = error_;
    error_ = 0;
    return e;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    append(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) append(s[i]);
    return n;
  }

 private:
  void append(char c) {
    // The program's one non-ASCII letter, a-umlaut in ISO 8859-1, is shown
    // as UTF-8 on a terminal that expects it.
    if (utf8_ && c == '\xE4') {
      stretch_ += "\xC3\xA4";
      return;
    }
    stretch_ += c;
  }

  std::string stretch_;
  std::string* memory_ = nullptr;
  int fd_ = -1;
  bool owned_ = false;
  bool utf8_ = false;
  int error_ = 0;
};

// Standard input, read in blocks. A read that would wait first ends the
// stretch of output, so that the prompt shows. A read error ends the input
// too, and is kept for the report.
class InputBuffer : public std::streambuf {
 public:
  int err() const { return error_; }

 protected:
  int_type underflow() override {
    if (error_) return traits_type::eof();
    end_stretch();
    long n = platform::read_input(buf_, sizeof buf_);
    if (n < 0) error_ = errno ? errno : EIO;
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[4096];
  int error_ = 0;
};

void report_loss(const char* what, int err) {
  std::fprintf(stderr, "rodelak: kunde inte skriva till %s: %s\n", what,
               std::strerror(err));
}

struct ReportChannel {
  ReportChannel() : out(&standard) {
    out.imbue(std::locale::classic());
    reset(nullptr, nullptr, nullptr);
  }

  // Back to the start of a run: standard output as target, precision 6 and
  // general notation. With `console_text` set, the run is held in memory.
  void reset(std::streambuf* input, std::string* console_text,
             std::string* log_text) {
    // The log is closed after every stretch already.
    console.release();
    in = input ? input : &standard_in;
    console_memory = console_text;
    log_memory = log_text;
    if (console_memory)
      standard.attach(console_memory);
    else
      attach_standard_output(standard);
    current = &standard;
    out.rdbuf(&standard);
    out.flags(std::ios::dec | std::ios::skipws);
    out.precision(6);
    log_lost = console_lost = reader_gone = false;
  }

  // The console device is opened once, when first needed; without one the
  // console is the inherited standard output.
  OutputBuffer& console_buffer() {
    if (console.is_open()) return console;
    if (console_memory) {
      console.attach(console_memory);
      return console;
    }
    int fd = platform::open_console();
    if (fd >= 0) {
      console.attach(fd, true);
      console.as_console();
    } else {
      attach_standard_output(console);
    }
    return console;
  }

  static void attach_standard_output(OutputBuffer& b) {
    int fd = platform::standard_output();
    b.attach(fd, false, fd < 0 ? EBADF : 0);
    b.as_console();
  }

  // Reports the first failure of console output, once per run. A reader that
  // went away ends the dialogue at the next read.
  void check_console() {
    for (OutputBuffer* b : {&standard, &console}) {
      int e = b->take_error();
      if (!e || console_lost) continue;
      console_lost = true;
      reader_gone = e == EPIPE;
      report_loss("konsolen", e);
    }
  }

  // Ends the current stretch of output: the log is closed after each one,
  // and a stretch that could not be written is reported.
  void leave() {
    if (current == &log) {
      log.release();
      if (int e = log.take_error()) {
        log_lost = true;
        report_loss(kLogFile, e);
      }
    } else {
      current->send();
    }
    check_console();
  }

  // Ends a stretch on the console, before a read, a clear or the pause.
  void end_console_stretch() {
    if (current == &log) return;
    current->send();
    check_console();
  }

  void go_to(OutputBuffer& target) {
    current = &target;
    out.rdbuf(&target);
  }

  OutputBuffer standard, log, console;
  OutputBuffer* current;
  std::ostream out;
  InputBuffer standard_in;
  std::streambuf* in;
  std::string* console_memory;
  std::string* log_memory;
  bool log_lost, console_lost, reader_gone;
};

ReportChannel& channel_state() {
  static ReportChannel k;
  return k;
}

}  // namespace

std::ostream& channel() { return channel_state().out; }

void to_log() {
  ReportChannel& k = channel_state();
  k.leave();
  if (k.log_memory) {
    k.log.attach(k.log_memory);
  } else {
    int fd = platform::open_log(kLogFile);
    k.log.attach(fd, true, fd < 0 ? errno : 0);
  }
  k.go_to(k.log);
}

void to_console() {
  ReportChannel& k = channel_state();
  k.leave();
  k.go_to(k.console_buffer());
}

void end_stretch() { channel_state().end_console_stretch(); }

bool reader_gone() {
  ReportChannel& k = channel_state();
  k.check_console();
  return k.reader_gone;
}

std::streambuf& input() { return *channel_state().in; }

int input_error() {
  ReportChannel& k = channel_state();
  return k.in == &k.standard_in ? k.standard_in.err() : 0;
}

bool in_memory() { return channel_state().console_memory != nullptr; }

int current_target() { return channel_state().current->fd(); }

int console_terminal() {
  ReportChannel& k = channel_state();
  int fd = k.current->fd();
  return platform::is_terminal(fd) ? fd : k.console_buffer().fd();
}

void start_channel() { platform::start(); }

int exit_status() {
  ReportChannel& k = channel_state();
  k.leave();
  return k.log_lost || k.console_lost ? 2 : 0;
}

void use_memory(std::streambuf* in, std::string* console, std::string* log) {
  channel_state().reset(in, console, log);
}
