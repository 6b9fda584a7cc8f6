#include "dialogue.h"

#include <string>

#include "input_parsing.h"
#include "platform.h"

float inmat(std::string_view prompt) {
  std::string rad;
  for (;;) {
    kanal() << prompt << std::endl;
    if (lasaren_borta()) throw Avbrott{Avbrott::kLasarenBorta};
    if (!las_rad(indata(), rad)) {
      int fel = indatafel();
      throw Avbrott{fel ? Avbrott::kLasfel : Avbrott::kIndataSlut, fel};
    }
    if (riktigt_tal(rad.data(), rad.size())) return till_varde(rad);
    kanal() << "ej numeriskt, anvand ''punkt'' inte ''komma''!" << std::endl;
  }
}

float inmat_logga(std::string_view prompt, std::string_view etikett,
                  std::string_view enhet, std::string_view rubrik) {
  float v = inmat(prompt);
  till_logg();
  if (!rubrik.empty()) kanal() << rubrik << std::endl;
  kanal() << etikett << v << enhet << std::endl;
  till_konsol();
  return v;
}

void rensa_skarm() {
  avsluta_stracka();
  if (i_minnet()) return;
  plattform::rensa_skarm(aktuellt_mal());
}

void paus() {
  avsluta_stracka();
  // Otherwise the key is the next character of the input: a system pause
  // would read past what this program has already buffered. The prompt goes
  // where the wait is, also while the dialogue is still on a redirected
  // standard output.
  if (!i_minnet() && indata().in_avail() <= 0 &&
      plattform::indata_fran_terminal() &&
      plattform::vanta_pa_tangent(konsolens_terminal()))
    return;
  kanal() << plattform::kPaustext;
  indata().sbumpc();
  kanal() << std::endl;
}
