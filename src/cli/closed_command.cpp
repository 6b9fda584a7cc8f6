// closed: the closed box for a total Q, the menu's volume beside Small's.
#include "acoustics/boxes.h"
#include "acoustics/response.h"
#include "cli/commands.h"
#include "menu/formulas.h"

void define_closed(Inputs& in) {
  in.option("--vas", "L", "equivalent compliance volume Vas, in litres", true);
  in.option("--qts", "Q", "total Q of the driver, Qts", true);
  in.option("--fs", "HZ", "free-air resonance Fs, in Hz", true);
  in.option("--qtc", "Q",
            "total Q wanted in the box; default 0.707, the menu's "
            "maximally flat box");
}

void run_closed(const Inputs& in, Report& r) {
  float vas = in.positive_float("--vas");
  float qts = in.positive_float("--qts");
  float fs = in.positive_float("--fs");
  float qtc = in.given("--qtc") ? in.positive_float("--qtc") : 0.707f;
  if (qts >= qtc)
    throw BadInput{"--qts: " + in_quotes(in.text("--qts")) +
                   " is not below the Qtc of " + three_digits(qtc) +
                   ": a box only raises the Q, so no closed box reaches that "
                   "Qtc with this driver"};
  ClosedBoxSize s = closed_box_for_qtc(vas, qts, fs, qtc);
  r.add("alpha", "compliance ratio alpha", s.a);
  r.add("vab_l", "empty box volume Vab", s.vab, "L");
  r.add("vb_l", "box volume Vab/1.2 (menu)", s.vb, "L");
  r.add("fc_hz", "resonance in the box fc", s.fc, "Hz");
  r.add("f3_hz", "-3 dB point f3", closed_box_f3(s.fc, qtc), "Hz");
  r.curve_names = {"spl"};
  r.levels = [fc = double(s.fc), q = double(qtc)](double f) {
    return std::vector<double>{closed_box_db(f, fc, q)};
  };
}
