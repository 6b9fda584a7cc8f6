#include "main.h"

#include <cstdio>
#include <cstring>

#include "bass_reflex.h"
#include "closed_box.h"
#include "command_line.h"
#include "console_io.h"
#include "crossover.h"
#include "volume.h"

void visameny() {
  static const char* const kMeny[] = {
      "1. BESSEL  1:a ordningens filter 6dB/oktav",
      "2. LINKWITZ-RILEY 2:a ordningens filter 12dB/oktav",
      "3. SLUTEN KONSTRUKTION   ",
      "4. BASREFLEX   ",
      "5. VOLYMKALYLATOR        ",
      "6. FORMELSAMLING   ",
      "7. TILLBAKA TILL MENY    ",
      "0. AVSLUTA",
  };
  static const char* const kTips[] = {
      "Alla varden finns i databladen for elementen!!!",
      "Anvand bara [.] for variabler, INTE [,]",
      "All info sparas i ''rodelak.txt'' i samma mapp som programmet",
      "Byt namn pa denna fil for att behalla den intakt!!!",
      "Programmet adderar info efter foregaende i txt filen annars",
  };
  std::ostream& k = kanal();
  for (const char* rad : kMeny) k << rad << std::endl << std::endl;
  for (const char* rad : kTips) k << rad << std::endl;
}

void utforaatgard(std::int32_t val) {
  switch (val) {
    case 1:
      bessel();
      break;
    case 2:
      linkwitz_riley();
      break;
    case 3:
      sluten_konstruktion();
      break;
    case 4:
      basreflex_konstruktion();
      break;
    case 5:
      volymkalkylator();
      break;
    case 6:
      formelsamling();
      break;
    case 7:
      rensa_skarm();
      break;
    default:
      break;
  }
}

int main(int argc, char** argv) {
  // With arguments, the command line; without, the menu dialogue.
  if (argc > 1) return command_line_main(argc, argv);

  // clang-format off
  static const char* const kBanner[] = {
      "### ### ##  ### #    #  # #",
      "# # # # # # #   #   # # # #",
      "### # # # # ##  #   # # ## ",
      "##  # # # # #   #   ### # #",
      "# # ### ##  ### ### # # # #",
  };
  // clang-format on
  starta_kanal();
  std::ostream& k = kanal();
  k << std::endl;
  for (const char* rad : kBanner) k << rad << std::endl;
  k << std::endl;

  try {
    for (;;) {
      visameny();
      float v;
      try {
        v = inmat("");
      } catch (const Avbrott& a) {
        // The end of input at the menu ends the run as choice 0.
        if (a.orsak != Avbrott::kIndataSlut) throw;
        break;
      }
      std::int32_t val = till_val(v);
      utforaatgard(val);
      if (val == 0) break;
    }
  } catch (const Avbrott& a) {
    int forlust = avslutsstatus();
    if (a.orsak == Avbrott::kLasarenBorta) return forlust;
    if (a.orsak == Avbrott::kLasfel) {
      std::fprintf(stderr, "rodelak: kunde inte lasa indata: %s\n",
                   std::strerror(a.fel));
      return 1;
    }
    std::fputs("rodelak: indata tog slut mitt i en berakning\n", stderr);
    return 1;
  }
  paus();
  return avslutsstatus();
}
