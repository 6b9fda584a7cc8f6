// vented: the vented box by Keele's fits, with the menu's values beside.
#include <optional>

#include "acoustics/boxes.h"
#include "acoustics/response.h"
#include "cli/commands.h"
#include "menu/formulas.h"

void define_vented(Inputs& in) {
  in.option("--vas", "L", "equivalent compliance volume Vas, in litres", true);
  in.option("--qts", "Q", "total Q of the driver, Qts", true);
  in.option("--fs", "HZ", "free-air resonance Fs, in Hz", true);
  in.option("--fb", "HZ",
            "tuning frequency, in Hz; default Keele's 0.42 Fs Qts^-0.9");
  in.option("--diameter", "CM",
            "inner diameter of each port tube, in cm; gives the port lengths");
  in.option("--ports", "N", "number of port tubes, a whole number; default 1");
  in.option("--ql", "Q",
            "leakage Q of the box, for --response and --svg; default 7");
}

void run_vented(const Inputs& in, Report& r) {
  float vas = in.positive_float("--vas");
  float qts = in.positive_float("--qts");
  float fs = in.positive_float("--fs");
  std::optional<double> fb_given = in.optional_positive("--fb");
  std::optional<double> d = in.optional_positive("--diameter");
  int ports = in.whole("--ports", 1, 1, 1000000,
                       "must be a whole number of at least 1");
  // The box is the menu's volume; the tuning Keele's unless given.
  BassReflexDesign menu = bass_reflex_design(vas, qts, fs, 0, 1, 1);
  const double fb = fb_given ? *fb_given : keele_tuning_hz(fs, qts);
  const double alpha = vas / double(menu.vb);
  r.add("vb_l", "box volume (menu)", menu.vb, "L");
  r.add("menu_tuning_hz", "tuning without ports (menu)", menu.fb0, "Hz");
  r.add("f3_hz", "-3 dB point f3 (Keele)", keele_f3_hz(fs, qts), "Hz");
  r.add("fb_hz", "tuning Fb", fb, "Hz");
  r.add("alpha", "compliance ratio alpha", alpha);
  r.add("h", "tuning ratio h = Fb/Fs", fb / fs);
  double ql = in.given("--ql") ? in.positive("--ql") : 7;
  r.curve_names = {"spl"};
  r.levels = [=](double f) {
    return std::vector<double>{vented_box_db(f, fs, fb, qts, alpha, ql)};
  };
  if (!d) return;
  BassReflexDesign menu_port = bass_reflex_design(
      vas, qts, fs, static_cast<float>(*d), float(ports), float(fb));
  // The length from the diameter as the menu reads it, a float.
  const double d_cm = static_cast<float>(*d);
  const double length = port_length_cm(d_cm, ports, fb, menu.vb);
  if (!(length > 0))
    throw BadInput{"--diameter: " + in_quotes(in.text("--diameter")) +
                   " makes the port too narrow for this box and tuning: its "
                   "end-corrected length would be " +
                   three_digits(length) + " cm"};
  r.add("port_area_cm2", "port area, all ports", port_area_cm2(d_cm, ports),
        "cm2");
  r.add("port_length_cm", "length of each port", length, "cm");
  r.add("port_length_menu_cm", "port length (menu)", menu_port.lp, "cm");
  r.add("port_length_menu_each_cm", "length of each port (menu)", menu_port.lpn,
        "cm");
}
