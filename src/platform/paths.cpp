// Paths that std::filesystem handles alike on every system, and the whole
// text of a file as its pieces are read.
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

}  // namespace platform
