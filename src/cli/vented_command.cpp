// vented: the vented box by Keele's fits or Thiele's alignments, or the
// user's own box, with the menu's values beside; simulated in absolute terms
// with a complete driver.
#include <optional>
#include <string>

#include "acoustics/boxes.h"
#include "acoustics/response.h"
#include "acoustics/vented_alignments.h"
#include "cli/baffle_options.h"
#include "cli/box_simulation.h"
#include "cli/commands.h"
#include "cli/response_options.h"
#include "menu/formulas.h"

namespace {

// Thiele's alignment `name` for the driver's Qts and the box's QL:
// alpha = Vas/Vb and h = Fb/Fs.
VentedAlignment thiele_alignment(const std::string& name, double qts,
                                 double ql) {
  if (name == "qb3") {
    if (std::optional<VentedAlignment> a = qb3_alignment(qts, ql)) return *a;
    throw BadInput{"--alignment: 'qb3' needs a Qts up to " +
                   three_digits(b4_qts(ql)) + " (the B4 value for a QL of " +
                   three_digits(ql) + "); this driver's " + three_digits(qts) +
                   " would peak: use --alignment keele or a closed box"};
  }
  if (name == "b4") {
    if (std::optional<VentedAlignment> a = b4_alignment(qts, ql)) return *a;
    throw BadInput{"--alignment: 'b4' needs a Qts of " +
                   three_digits(b4_qts(ql)) + " within 1 % for a QL of " +
                   three_digits(ql) + "; this driver's is " +
                   three_digits(qts) + ": use --alignment qb3"};
  }
  throw BadInput{"--alignment: " + in_quotes(name) +
                 " is not offered (choose from: keele, qb3, b4)"};
}

}  // namespace

void define_vented(Inputs& in) {
  define_box_driver_options(in);
  in.option("--alignment", "NAME",
            "keele (default: the empirical fits), qb3 (Thiele's "
            "quasi-Butterworth, for Qts up to the B4 value) or b4 (the "
            "fourth-order Butterworth, for one Qts only)");
  in.option("--vb", "L",
            "net volume of your own box, in litres; overrides the "
            "alignment's");
  in.option("--fb", "HZ",
            "tuning frequency, in Hz; overrides the alignment's (default "
            "Keele's 0.42 Fs Qts^-0.9)");
  in.option("--diameter", "CM",
            "inner diameter of each port tube, in cm; gives the port lengths");
  in.option("--ports", "N", "number of port tubes, a whole number; default 1");
  in.option("--ql", "Q", "leakage Q of the box at its tuning; default 7");
  define_baffle_options(in);
}

void run_vented(const Inputs& in, Report& r) {
  BoxDriver d = read_box_driver(in, r);
  const std::optional<BoxBaffle> baffle = read_box_baffle(in, d, r);
  const float vas = d.vas, qts = d.qts, fs = d.fs;
  std::optional<double> vb_given = in.optional_positive("--vb");
  std::optional<double> fb_given = in.optional_positive("--fb");
  std::optional<double> diameter = in.optional_positive("--diameter");
  int ports = box_count(in, "--ports");
  const double ql = in.given("--ql") ? in.positive("--ql") : 7;
  const std::string alignment =
      in.given("--alignment") ? in.text("--alignment") : "keele";

  // Keele's box is the menu's volume; the others follow from alpha and h.
  BassReflexDesign menu = bass_reflex_design(vas, qts, fs, 0, 1, 1);
  double vb = menu.vb, fb = keele_tuning_hz(fs, qts);
  if (alignment != "keele") {
    VentedAlignment a = thiele_alignment(alignment, qts, ql);
    vb = vas / a.alpha;
    fb = a.h * fs;
  }
  if (vb_given) vb = *vb_given;
  if (fb_given) fb = *fb_given;
  const double alpha = vas / vb;
  // The menu's figures are of its own box, Keele's volume at Keele's
  // tuning; the table shows them only beside that box, so that a builder
  // never reads them as the box simulated. The JSON keeps them all.
  const bool menu_volume = alignment == "keele" && !vb_given;
  const bool menu_box = menu_volume && !fb_given;
  auto menu_figure = [&r](bool shown, const std::string& field,
                          const std::string& label, double value,
                          const std::string& unit) {
    if (shown)
      r.add(field, label, value, unit);
    else
      r.add_field(field, value);
  };
  r.add("vb_l", menu_volume ? "box volume (menu)" : "box volume Vb", vb, "L");
  menu_figure(menu_box, "menu_tuning_hz", "tuning without ports (menu)",
              menu.fb0, "Hz");
  menu_figure(menu_box, "f3_hz", "-3 dB point f3 (Keele)", keele_f3_hz(fs, qts),
              "Hz");
  r.add("fb_hz", "tuning Fb", fb, "Hz");
  r.add("alpha", "compliance ratio alpha", alpha);
  r.add("h", "tuning ratio h = Fb/Fs", fb / fs);
  if (response_shown(in)) {
    std::vector<double> spl;
    for (double f : r.frequencies)
      spl.push_back(vented_box_db(f, fs, fb, qts, alpha, ql));
    r.add_curve("spl", std::move(spl));
    add_filter_to_curves(d.filter, r);
  }

  Box box = arranged(d, Box{Box::kVented, vb, fb, ql, std::nullopt});
  if (diameter) {
    BassReflexDesign menu_port = bass_reflex_design(
        vas, qts, fs, static_cast<float>(*diameter), float(ports), float(fb));
    // The length from the diameter as the menu reads it, a float.
    const double d_cm = static_cast<float>(*diameter);
    const double length = port_length_cm(d_cm, ports, fb, vb);
    if (!(length > 0))
      throw BadInput{"--diameter: " + in_quotes(in.text("--diameter")) +
                     " makes the port too narrow for this box and tuning: its "
                     "end-corrected length would be " +
                     three_digits(length) + " cm"};
    box.port_area_cm2 = port_area_cm2(d_cm, ports);
    r.add("port_area_cm2", "port area, all ports", *box.port_area_cm2, "cm2");
    r.add("port_length_cm", "length of each port", length, "cm");
    // The menu's port is for its own volume at this tuning.
    menu_figure(menu_volume, "port_length_menu_cm", "port length (menu)",
                menu_port.lp, "cm");
    menu_figure(menu_volume, "port_length_menu_each_cm",
                "length of each port (menu)", menu_port.lpn, "cm");
    r.add("port_resonance_hz", "first pipe resonance of the port",
          pipe_resonance_hz(length, d_cm, d.input.air.c_m_s), "Hz");
  }
  add_box_results(in, d, box, baffle, r);
}
