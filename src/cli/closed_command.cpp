// closed: the closed box for a total Q, the menu's volume beside Small's,
// or the user's own box; simulated in absolute terms with a complete driver.
#include <cmath>

#include "acoustics/boxes.h"
#include "acoustics/response.h"
#include "cli/baffle_options.h"
#include "cli/box_simulation.h"
#include "cli/commands.h"
#include "cli/response_options.h"
#include "menu/formulas.h"

void define_closed(Inputs& in) {
  define_box_driver_options(in);
  in.option("--qtc", "Q",
            "total Q wanted in the box; default 0.707, the menu's "
            "maximally flat box");
  in.option("--vb", "L",
            "net volume of your own box, in litres: simulates that box "
            "instead of sizing one for a Qtc");
  define_baffle_options(in);
}

void run_closed(const Inputs& in, Report& r) {
  if (in.given("--vb") && in.given("--qtc"))
    throw BadInput{
        "--vb: a box of its own volume has its own Qtc; give --vb or --qtc, "
        "not both"};
  BoxDriver d = read_box_driver(in, r);
  const std::optional<BoxBaffle> baffle = read_box_baffle(in, d, r);
  double vb_l, fc_hz, qtc;
  if (in.given("--vb")) {
    vb_l = in.positive("--vb");
    const double alpha = d.vas / vb_l;
    fc_hz = d.fs * std::sqrt(1 + alpha);
    qtc = d.qts * std::sqrt(1 + alpha);
    r.add("alpha", "compliance ratio alpha", alpha);
    r.add("fc_hz", "resonance in the box fc", fc_hz, "Hz");
    r.add("f3_hz", "-3 dB point f3", closed_box_f3(fc_hz, qtc), "Hz");
    r.add("qtc", "total Q in the box Qtc", qtc);
  } else {
    const float qtc_wanted =
        in.given("--qtc") ? in.positive_float("--qtc") : 0.707f;
    if (d.qts >= qtc_wanted)
      throw BadInput{(in.given("--qts")
                          ? "--qts: " + in_quotes(in.text("--qts"))
                          : "the driver's Qts " + three_digits(d.qts)) +
                     " is not below the Qtc of " + three_digits(qtc_wanted) +
                     ": a box only raises the Q, so no closed box reaches "
                     "that Qtc with this driver"};
    ClosedBoxSize s = closed_box_for_qtc(d.vas, d.qts, d.fs, qtc_wanted);
    r.add("alpha", "compliance ratio alpha", s.a);
    r.add("vab_l", "empty box volume Vab", s.vab, "L");
    r.add("vb_l", "box volume Vab/1.2 (menu)", s.vb, "L");
    r.add("fc_hz", "resonance in the box fc", s.fc, "Hz");
    r.add("f3_hz", "-3 dB point f3", closed_box_f3(s.fc, qtc_wanted), "Hz");
    vb_l = s.vab;
    fc_hz = s.fc;
    qtc = qtc_wanted;
  }
  if (response_shown(in)) {
    std::vector<double> spl;
    for (double f : r.frequencies) spl.push_back(closed_box_db(f, fc_hz, qtc));
    r.add_curve("spl", std::move(spl));
    add_filter_to_curves(d.filter, r);
  }
  add_box_results(in, d,
                  arranged(d, Box{Box::kClosed, vb_l, 0, 7, std::nullopt}),
                  baffle, r);
}
