#include "menu/calculators.h"
#include "menu/dialogue.h"
#include "menu/formulas.h"

void closed_box_dialogue() {
  std::ostream& k = channel();
  k << "SLUTEN KONSTRUKTION!" << std::endl << std::endl;
  k << kTitleRule << std::endl << std::endl;
  k << "Tips: Till slutna konstruktioner lampar sig element med" << std::endl;
  k << "ett Q varde 0,45-0,99." << std::endl << std::endl;

  float vas = read_and_log("Vas?:", "Vas=", {},
                           "SLUTEN KONSTRUKTION - med inmatade varden:");
  float qts = read_and_log("Qts?:", "Qts=");
  float fs = read_and_log("Free air resonance(Fs)?:", "Fs=");
  ClosedBoxSize r = closed_box_for_qtc(vas, qts, fs);

  auto write_all = [&] {
    channel() << std::endl;
    channel().precision(3);
    channel() << "Optimal Volym (L):" << r.vb << std::endl << std::endl;
    channel() << "Avstammning(Hz):" << r.fc << std::endl << std::endl;
  };
  to_log();
  write_all();
  to_console();
  write_all();
  channel() << kEndRule << std::endl;
}
