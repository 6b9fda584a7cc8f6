#include "menu/menu.h"

#include <cstdio>
#include <cstring>

#include "menu/calculators.h"
#include "menu/dialogue.h"
#include "menu/input_parsing.h"

const MenuEntry kMenu[8] = {
    {1, "1. BESSEL  1:a ordningens filter 6dB/oktav", bessel_dialogue},
    {2, "2. LINKWITZ-RILEY 2:a ordningens filter 12dB/oktav",
     linkwitz_riley_dialogue},
    {3, "3. SLUTEN KONSTRUKTION   ", closed_box_dialogue},
    {4, "4. BASREFLEX   ", bass_reflex_dialogue},
    {5, "5. VOLYMKALYLATOR        ", volume_dialogue},
    {6, "6. FORMELSAMLING   ", formula_sheet},
    {7, "7. TILLBAKA TILL MENY    ", clear_screen},
    {0, "0. AVSLUTA", nullptr},
};

void show_menu() {
  static const char* const kTips[] = {
      "Alla varden finns i databladen for elementen!!!",
      "Anvand bara [.] for variabler, INTE [,]",
      "All info sparas i ''rodelak.txt'' i samma mapp som programmet",
      "Byt namn pa denna fil for att behalla den intakt!!!",
      "Programmet adderar info efter foregaende i txt filen annars",
  };
  std::ostream& k = channel();
  for (const MenuEntry& m : kMenu) k << m.line << std::endl << std::endl;
  for (const char* line : kTips) k << line << std::endl;
}

void perform_choice(std::int32_t choice) {
  for (const MenuEntry& m : kMenu)
    if (m.choice == choice && m.action) m.action();
}

int menu_program() {
  // clang-format off
  static const char* const kBanner[] = {
      "### ### ##  ### #    #  # #",
      "# # # # # # #   #   # # # #",
      "### # # # # ##  #   # # ## ",
      "##  # # # # #   #   ### # #",
      "# # ### ##  ### ### # # # #",
  };
  // clang-format on
  std::ostream& k = channel();
  k << std::endl;
  for (const char* line : kBanner) k << line << std::endl;
  k << std::endl;

  try {
    for (;;) {
      show_menu();
      float v;
      try {
        v = read_number("");
      } catch (const DialogueAborted& a) {
        // The end of input at the menu ends the run as choice 0.
        if (a.reason != DialogueAborted::kEndOfInput) throw;
        break;
      }
      std::int32_t choice = menu_choice(v);
      perform_choice(choice);
      if (choice == 0) break;
    }
  } catch (const DialogueAborted& a) {
    int loss = exit_status();
    if (a.reason == DialogueAborted::kReaderGone) return loss;
    if (a.reason == DialogueAborted::kReadError) {
      std::fprintf(stderr, "rodelak: kunde inte lasa indata: %s\n",
                   std::strerror(a.err));
      return 1;
    }
    std::fputs("rodelak: indata tog slut mitt i en berakning\n", stderr);
    return 1;
  }
  closing_pause();
  return exit_status();
}
