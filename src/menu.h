// The menu program: the banner, the menu loop over the table of choices,
// and the end of the run.
#ifndef RODELAK_MENU_H
#define RODELAK_MENU_H

#include <cstdint>

// One row of the menu: the choice, its line, and what it does (nothing for
// the choice that ends the run).
struct Menyval {
  std::int32_t val;
  const char* rad;
  void (*utfor)();
};

// The menu in the order it is shown.
extern const Menyval kMenyn[8];

// Writes the menu and the usage notes.
void visameny();

// Performs one menu choice; choices without an entry do nothing.
void utforaatgard(std::int32_t val);

// Runs the whole dialogue on the report channel; returns the exit status.
int menyprogram();

#endif
