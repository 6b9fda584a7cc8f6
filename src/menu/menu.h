// The menu layer: the menu program in Swedish, byte for byte as its users
// know it. It holds the menu's own formulas in their arithmetic (floats
// through a 64-bit significand), the calculators' dialogues, the report
// channel that writes to the console and the log file, the parsing of typed
// input, and the table of choices. It uses the platform layer only; the
// command line may use its formulas, never its dialogue.
//
// This header: the banner, the menu loop over the table of choices, and the
// end of the run.
#ifndef RODELAK_MENU_MENU_H
#define RODELAK_MENU_MENU_H

#include <cstdint>

// One row of the menu: the choice, its line, and what it does (nothing for
// the choice that ends the run).
struct MenuEntry {
  std::int32_t choice;
  const char* line;
  void (*action)();
};

// The menu in the order it is shown.
extern const MenuEntry kMenu[8];

// Writes the menu and the usage notes.
void show_menu();

// Performs one menu choice; choices without an entry do nothing.
void perform_choice(std::int32_t choice);

// Runs the whole dialogue on the report channel; returns the exit status.
int menu_program();

#endif
