#include "menu/calculators.h"
#include "menu/dialogue.h"
#include "menu/formulas.h"

void volume_dialogue() {
  std::ostream& k = channel();
  k << "VOLYMKALKYLATOR!" << std::endl << std::endl;
  k << "Lampliga dimensionsforhallanden ar 0.6 : 1 : 1.62, " << std::endl;
  k << "det vill s\xE4ga 0,6 enheter djup, 1 enhet bred och 1,62 enheter hog"
    << std::endl
    << std::endl;
  k << kTitleRule << std::endl << std::endl;

  float h = read_and_log("Hojd?:", "Hojden ar=", "cm", "Volym kalkylen:");
  float w = read_and_log("Bredd?:", "Bredden ar=", "cm");
  float d = read_and_log("Djup?:", "Djupet ar=", "cm");
  float v = volume_litres(h, w, d);

  to_log();
  channel() << "Volym i Liter:" << v << std::endl;
  to_console();
  channel() << "Volym i Liter:" << v << std::endl;
  channel() << kEndRule << std::endl;
}

void formula_sheet() {
  static const char* const kLines[] = {
      "FORMELSAMLING",
      "sluten",
      "Qtc, Qts, A(lpha), Vas, fs Qtc=0,707",
      "A = (Qtc/Qts)2 -1",
      "Vab = Vas/A",
      "Vb = Vab/1.2",
      "fc = fs*(Qtc/Qts)",
      "Reflex",
      "Vb=15*Qts^2.87)*Vas",
      "Fc=0.42*Qts^-1.4)*Fs",
      "Volym(cm)=(hojd*bredd*djup)/1000 (ifall man vill ha det i Liter)",
  };
  auto write_sheet = [] {
    for (const char* line : kLines) channel() << line << std::endl;
  };

  to_log();
  write_sheet();
  channel() << std::endl << std::endl;
  to_console();
  write_sheet();
  channel() << kEndRule << std::endl << std::endl;
}
