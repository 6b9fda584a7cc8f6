#include "menu.h"

#include <cstdio>
#include <cstring>

#include "bass_reflex.h"
#include "closed_box.h"
#include "crossover.h"
#include "dialogue.h"
#include "input_parsing.h"
#include "volume.h"

const Menyval kMenyn[8] = {
    {1, "1. BESSEL  1:a ordningens filter 6dB/oktav", bessel},
    {2, "2. LINKWITZ-RILEY 2:a ordningens filter 12dB/oktav", linkwitz_riley},
    {3, "3. SLUTEN KONSTRUKTION   ", sluten_konstruktion},
    {4, "4. BASREFLEX   ", basreflex_konstruktion},
    {5, "5. VOLYMKALYLATOR        ", volymkalkylator},
    {6, "6. FORMELSAMLING   ", formelsamling},
    {7, "7. TILLBAKA TILL MENY    ", rensa_skarm},
    {0, "0. AVSLUTA", nullptr},
};

void visameny() {
  static const char* const kTips[] = {
      "Alla varden finns i databladen for elementen!!!",
      "Anvand bara [.] for variabler, INTE [,]",
      "All info sparas i ''rodelak.txt'' i samma mapp som programmet",
      "Byt namn pa denna fil for att behalla den intakt!!!",
      "Programmet adderar info efter foregaende i txt filen annars",
  };
  std::ostream& k = kanal();
  for (const Menyval& m : kMenyn) k << m.rad << std::endl << std::endl;
  for (const char* rad : kTips) k << rad << std::endl;
}

void utforaatgard(std::int32_t val) {
  for (const Menyval& m : kMenyn)
    if (m.val == val && m.utfor) m.utfor();
}

int menyprogram() {
  // clang-format off
  static const char* const kBanner[] = {
      "### ### ##  ### #    #  # #",
      "# # # # # # #   #   # # # #",
      "### # # # # ##  #   # # ## ",
      "##  # # # # #   #   ### # #",
      "# # ### ##  ### ### # # # #",
  };
  // clang-format on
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
