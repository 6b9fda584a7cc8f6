// Main may use every layer.
#include "cli/command_line.h"
#include "menu/menu.h"
