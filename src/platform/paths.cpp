// Paths and folders that std::filesystem handles alike on every system,
// and the whole text of a file as its pieces are read.
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace platform {

int read_file(const char* name, std::size_t max_bytes, std::string& text) {
  text.clear();
  const int err = read_file_pieces(
      name, max_bytes, [&text](std::string_view piece) { text += piece; });
  if (err) text.clear();
  return err;
}

std::string working_path_to_file(const std::string& file,
                                 const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path target = fs::absolute(path, e).lexically_normal();
  const fs::path folder =
      fs::absolute(file, e).lexically_normal().parent_path();
  const fs::path relative = target.lexically_relative(folder);
  return (e || relative.empty() ? target : relative).generic_string();
}

int list_folder(const std::string& folder, std::size_t max_entries,
                std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  names.clear();
  std::error_code e;
  fs::directory_iterator it(fs::u8path(folder.empty() ? "." : folder), e);
  for (; !e && it != fs::directory_iterator(); it.increment(e)) {
    if (names.size() == max_entries) {
      names.clear();
      return E2BIG;
    }
    names.push_back(it->path().filename().u8string());
  }
  if (e) {
    names.clear();
    // Windows' own codes as the errno they stand for, where there is one.
    const std::error_condition c = e.default_error_condition();
    return c.category() == std::generic_category() && c.value() ? c.value()
                                                                : EIO;
  }
  return 0;
}

}  // namespace platform
