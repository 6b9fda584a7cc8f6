// Paths that std::filesystem handles alike on every system.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace platform {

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
