#include "volume.h"

#include <cmath>

#include "dialogue.h"
#include "precision.h"

float volym_liter(float hojd, float bredd, float djup) {
  return static_cast<float>(LD(hojd) * bredd * djup / 1000);
}

Dimensions dimensions_for(double liters) {
  double w = std::cbrt(liters * 1000 / (0.6 * 1.62));
  return {1.62 * w, w, 0.6 * w};
}

void volymkalkylator() {
  std::ostream& k = kanal();
  k << "VOLYMKALKYLATOR!" << std::endl << std::endl;
  k << "Lampliga dimensionsforhallanden ar 0.6 : 1 : 1.62, " << std::endl;
  k << "det vill s\xE4ga 0,6 enheter djup, 1 enhet bred och 1,62 enheter hog"
    << std::endl
    << std::endl;
  k << kUnderstrykning << std::endl << std::endl;

  float h = inmat_logga("Hojd?:", "Hojden ar=", "cm", "Volym kalkylen:");
  float w = inmat_logga("Bredd?:", "Bredden ar=", "cm");
  float d = inmat_logga("Djup?:", "Djupet ar=", "cm");
  float v = volym_liter(h, w, d);

  till_logg();
  kanal() << "Volym i Liter:" << v << std::endl;
  till_konsol();
  kanal() << "Volym i Liter:" << v << std::endl;
  kanal() << kSlutstreck << std::endl;
}

void formelsamling() {
  static const char* const kRader[] = {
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
  auto skriv_blad = [] {
    for (const char* rad : kRader) kanal() << rad << std::endl;
  };

  till_logg();
  skriv_blad();
  kanal() << std::endl << std::endl;
  till_konsol();
  skriv_blad();
  kanal() << kSlutstreck << std::endl << std::endl;
}
