#include "menu/calculators.h"
#include "menu/dialogue.h"
#include "menu/formulas.h"

void bass_reflex_dialogue() {
  std::ostream& k = channel();
  k << "BASREFLEX!" << std::endl << std::endl;
  k << kTitleRule << std::endl << std::endl;

  float vas =
      read_and_log("Vas?:", "Vas=", {}, "BASREFLEX - med inmatade varden:");
  float qts = read_and_log("Qts?:", "Qts=");
  float fs = read_and_log("Free air resonance(Fs)?:", "Fs=");
  float d =
      read_and_log("Innerdiameter pa roret(cm)?:", "Ror=", "cm i diameter!");
  float n = read_and_log("Antal ror?:", "Antal ror i bygget=");
  float fb = read_and_log("Avstammning(Hz)?:", "Avstammning=", "Hz");
  BassReflexDesign r = bass_reflex_design(vas, qts, fs, d, n, fb);

  k << std::endl;
  // The console sets precision 2 for its last line only, and it stays.
  auto write_all = [&](int last_precision) {
    std::ostream& k = channel();
    k.precision(3);
    k << "Optimal Volym (L):" << r.vb << std::endl << std::endl;
    k << "Avstammning innan montering av ror(Hz):" << r.fb0 << std::endl
      << std::endl;
    k << "Portens langd med onskad avstammning " << fb << "Hz i cm:" << r.lp
      << std::endl
      << std::endl;
    k.precision(last_precision);
    k << n << " ror med langden per styck(cm):" << r.lpn << std::endl;
  };
  to_log();
  write_all(3);
  to_console();
  write_all(2);
  channel() << kEndRule << std::endl;
}
