// Writing files on Windows: each disk file through a temporary in its own
// folder, renamed over it once complete; a device (NUL, CON) is written in
// place.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

int write_to(int fd, const char* data, std::size_t n) {
  if (fd < 0) return errno;
  int err = write_all(fd, data, n) ? 0 : errno;
  if (_close(fd) != 0 && !err) err = errno;
  return err;
}

// An existing target that is not a disk file: a device such as NUL or CON.
bool written_in_place(const char* name) {
  int existing = _open(name, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (existing < 0) return false;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(existing));
  const bool device = GetFileType(h) != FILE_TYPE_DISK;
  _close(existing);
  return device;
}

// Writes `n` bytes to a new temporary beside `name`; nothing is left behind
// on failure.
int stage(const char* name, const char* data, std::size_t n,
          std::string& temporary) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(name).parent_path();
  if (folder.empty()) folder = ".";
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = (folder / (".rodelak-" + std::to_string(_getpid()) + "-" +
                           std::to_string(attempt)))
                    .string();
    fd = _open(temporary.c_str(),
               _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporary.clear();
    return errno ? errno : EIO;
  }
  int err = write_to(fd, data, n);
  if (err) {
    _unlink(temporary.c_str());
    temporary.clear();
  }
  return err;
}

// The volume and file index of an existing file.
bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileA(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}

// The resolved path, in one case: Windows file names ignore case.
std::string resolved(const std::string& name) {
  std::error_code e;
  std::filesystem::path p =
      std::filesystem::weakly_canonical(std::filesystem::absolute(name, e), e);
  std::string s =
      (e ? std::filesystem::path(name).lexically_normal() : p).string();
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

int write_file(const char* name, const char* data, std::size_t n) {
  std::size_t failed = 0;
  return write_files({{name, std::string(data, n)}}, failed);
}

int write_files(const std::vector<FileToWrite>& files, std::size_t& failed) {
  std::vector<std::string> temporaries(files.size());
  std::vector<bool> device(files.size());
  auto discard = [&](std::size_t from) {
    for (std::size_t i = from; i < temporaries.size(); ++i)
      if (!temporaries[i].empty()) _unlink(temporaries[i].c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    device[i] = written_in_place(files[i].name.c_str());
    if (device[i]) continue;
    if (int err = stage(files[i].name.c_str(), files[i].contents.data(),
                        files[i].contents.size(), temporaries[i])) {
      discard(0);
      failed = i;
      return err;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!device[i]) continue;
    int fd = _open(files[i].name.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (int err =
            write_to(fd, files[i].contents.data(), files[i].contents.size())) {
      discard(0);
      failed = i;
      return err;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (device[i]) continue;
    std::error_code ec;
    std::filesystem::rename(temporaries[i], files[i].name, ec);
    if (ec) {
      const int e = ec.default_error_condition().value();
      discard(i);
      failed = i;
      return e ? e : EIO;
    }
    temporaries[i].clear();
  }
  return 0;
}

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (identity(a, ia) && identity(b, ib))
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
  return resolved(a) == resolved(b);
}

bool is_device(const std::string& name) {
  return written_in_place(name.c_str());
}

int may_write(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  return 0;
}

}  // namespace platform
