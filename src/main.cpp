// The program's entry: the command line with arguments, the menu dialogue
// without.
#include "cli/command_line.h"
#include "menu/menu.h"
#include "menu/report_channel.h"

int main(int argc, char** argv) {
  if (argc > 1) return command_line_main(argc, argv);
  start_channel();
  return menu_program();
}
