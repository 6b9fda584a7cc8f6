// A whole session, run in process over memory: the input is what the user
// types, the console and the log are strings.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "menu/menu.h"
#include "menu/report_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
  std::string console, log;
  use_memory(&in, &console, &log);
  int status = menu_program();
  // Memory never fails: a run ends normally or at the end of its input.
  if (status != 0 && status != 1) std::abort();
  if (!log.empty() && log.back() != '\n') std::abort();
  return 0;
}
