// Writing files on POSIX systems: each regular file through a temporary in
// its own folder, renamed over it once complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

int open_new(const char* name) {
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether `name` exists and is not a regular file (a device, a FIFO): such
// a target is written in place, never replaced.
bool written_in_place(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

int write_in_place(const char* name, const char* data, std::size_t n) {
  // Never renamed over: run as root, that would replace a device with a
  // file. Not blocking, so that a FIFO without a reader fails at once;
  // write_all waits where the device is not ready.
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int err = write_all(fd, data, n) ? 0 : errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

struct Staged {
  std::string target, temporary;
};

// Writes `n` bytes to a new temporary beside the file that `name` leads to
// (a link is followed, so that the file it leads to is replaced and the link
// stays). Nothing is left behind on failure.
int stage(const char* name, const char* data, std::size_t n, Staged& s) {
  struct stat st;
  s.target = name;
  const bool exists = ::stat(name, &st) == 0;
  if (exists) {
    char* real = ::realpath(name, nullptr);
    if (!real) return errno;
    s.target = real;
    std::free(real);
  }
  const std::string::size_type slash = s.target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : s.target.substr(0, slash + 1);
  // Created with the usual mode under the user's umask; a replaced file
  // keeps its own.
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    s.temporary = folder + "/.rodelak-" + std::to_string(::getpid()) + "-" +
                  std::to_string(attempt);
    fd = open_new(s.temporary.c_str());
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return errno;
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  int err = write_all(fd, data, n) ? 0 : errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) ::unlink(s.temporary.c_str());
  return err;
}

std::filesystem::path resolved(const std::string& name) {
  std::error_code e;
  std::filesystem::path p =
      std::filesystem::weakly_canonical(std::filesystem::absolute(name, e), e);
  return e ? std::filesystem::path(name).lexically_normal() : p;
}

}  // namespace

int write_file(const char* name, const char* data, std::size_t n) {
  std::size_t failed = 0;
  return write_files({{name, std::string(data, n)}}, failed);
}

int write_files(const std::vector<FileToWrite>& files, std::size_t& failed) {
  std::vector<Staged> staged(files.size());
  auto discard = [&](std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i)
      if (!staged[i].temporary.empty()) ::unlink(staged[i].temporary.c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileToWrite& f = files[i];
    if (written_in_place(f.name.c_str())) continue;
    if (int err = stage(f.name.c_str(), f.contents.data(), f.contents.size(),
                        staged[i])) {
      staged[i].temporary.clear();
      discard(0);
      failed = i;
      return err;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!staged[i].temporary.empty()) continue;
    const FileToWrite& f = files[i];
    if (int err = write_in_place(f.name.c_str(), f.contents.data(),
                                 f.contents.size())) {
      discard(0);
      failed = i;
      return err;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (staged[i].temporary.empty()) continue;
    if (::rename(staged[i].temporary.c_str(), staged[i].target.c_str()) != 0) {
      const int err = errno;
      discard(i);
      failed = i;
      return err;
    }
  }
  return 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return resolved(a) == resolved(b);
}

bool is_device(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

int may_write(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(name.c_str(), W_OK) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  // A new file: its folder must take it.
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace platform
