// bandpass: the fourth-order band-pass box, by the classic design
// procedure or the user's own chambers and tuning; simulated in absolute
// terms with a complete driver.
#include <cmath>
#include <optional>
#include <string>

#include "acoustics/bandpass_design.h"
#include "acoustics/box_model.h"
#include "acoustics/boxes.h"
#include "acoustics/vented_alignments.h"
#include "cli/baffle_options.h"
#include "cli/box_simulation.h"
#include "cli/commands.h"
#include "cli/response_options.h"

namespace {

// The highest tuning a design may have: the top of the audible range.
constexpr int kHighestTuningKhz = 20;
constexpr double kHighestTuningHz = kHighestTuningKhz * 1000.0;

}  // namespace

void define_bandpass(Inputs& in) {
  define_box_driver_options(in);
  in.option("--vr", "L",
            "your own box: the closed rear chamber's net volume, in litres");
  in.option("--vf", "L",
            "your own box: the vented front chamber's net volume, in litres");
  in.option("--fb", "HZ", "your own box: the front chamber's tuning, in Hz");
  in.option("--gain", "DB",
            "the design for this pass-band gain over the drivers' own "
            "mass-controlled level, in dB");
  in.option("--f3-low", "HZ",
            "the design for this lower -3 dB point instead, in Hz");
  in.option("--ripple", "DB",
            "the design's pass-band ripple, 0 to 3 dB; default 0");
  in.option("--diameter", "CM",
            "inner diameter of each port tube, in cm; gives the port lengths");
  in.option("--ports", "N", "number of port tubes, a whole number; default 1");
  in.option("--ql", "Q", "leakage Q of both chambers at Fb; default 7");
  in.option("--ql-rear", "Q",
            "the rear chamber's own leakage Q at Fb; default --ql's");
  define_baffle_options(in, "port");
}

void run_bandpass(const Inputs& in, Report& r) {
  const int own = in.given("--vr") + in.given("--vf") + in.given("--fb");
  const bool design = in.given("--gain") || in.given("--f3-low");
  if (own > 0 && design)
    throw BadInput{std::string(in.given("--gain") ? "--gain" : "--f3-low") +
                   ": the design sizes the box; give your own box (--vr, --vf "
                   "and --fb) or a design, not both"};
  if (in.given("--gain") && in.given("--f3-low"))
    throw BadInput{
        "--gain: the design is for a gain or for a lower -3 dB point; give "
        "--gain or --f3-low, not both"};
  if (own > 0 && own < 3)
    throw BadInput{std::string(!in.given("--vr")   ? "--vr"
                               : !in.given("--vf") ? "--vf"
                                                   : "--fb") +
                   " is required with your own box: give --vr, --vf and "
                   "--fb together"};
  if (own == 0 && !design)
    throw BadInput{
        "no box given: give your own with --vr, --vf and --fb, or design one "
        "with --gain or --f3-low"};
  if (in.given("--ripple") && !design)
    throw BadInput{
        "--ripple: the ripple is the design's; give --gain or "
        "--f3-low with it"};
  if (in.given("--ports") && !in.given("--diameter"))
    throw BadInput{
        "--ports: the ports need their diameter; give --diameter "
        "with it"};

  BoxDriver d = read_box_driver(in, r);
  const double vas = d.vas, qts = d.qts, fs = d.fs;
  double vr, vf, fb;
  std::optional<BandpassDesign> x;
  if (design) {
    const double ripple =
        in.given("--ripple") ? in.non_negative("--ripple") : 0;
    if (ripple > 3)
      throw BadInput{"--ripple: " + in_quotes(in.text("--ripple")) +
                     " must be from 0 to 3 dB"};
    const double s = bandpass_s(ripple);
    if (in.given("--gain")) {
      x = bandpass_for_gain(fs, qts, vas, s, in.finite("--gain"));
      if (!(x->qbc > qts))
        throw BadInput{"--gain: " + in_quotes(in.text("--gain")) +
                       " needs a Qbc of " + three_digits(x->qbc) +
                       ", not above the driver's Qts of " + three_digits(qts) +
                       ": no rear chamber gives it; give a gain above " +
                       three_digits(bandpass_lowest_gain_db(qts, s)) + " dB"};
    } else {
      x = bandpass_for_f3_low(fs, qts, vas, s, in.positive("--f3-low"));
      if (!(x->qbc > qts))
        throw BadInput{"--f3-low: " + in_quotes(in.text("--f3-low")) +
                       " needs a Qbc of " + three_digits(x->qbc) +
                       ", not above the driver's Qts of " + three_digits(qts) +
                       ": no rear chamber gives it; give a lower -3 dB point "
                       "above " +
                       three_digits(bandpass_lowest_f3_low_hz(fs, qts, s)) +
                       " Hz"};
    }
    // A box tuned above the audible range is no loudspeaker.
    if (!(x->fb_hz <= kHighestTuningHz)) {
      const bool gain = in.given("--gain");
      const double lowest = gain ? bandpass_lowest_gain_db(qts, s)
                                 : bandpass_lowest_f3_low_hz(fs, qts, s);
      const double highest =
          gain ? bandpass_gain_for_tuning_db(fs, qts, s, kHighestTuningHz)
               : bandpass_f3_low_for_tuning_hz(fs, qts, s, kHighestTuningHz);
      const std::string option = gain ? "--gain" : "--f3-low";
      const std::string unit = gain ? " dB" : " Hz";
      throw BadInput{
          option + ": " + in_quotes(in.text(option)) +
          " tunes the front chamber above " +
          std::to_string(kHighestTuningKhz) + " kHz" +
          (highest > lowest
               ? ": give " +
                     std::string(gain ? "a gain" : "a lower -3 dB point") +
                     " above " + three_digits(lowest) + unit + " and up to " +
                     three_digits(highest) + unit
               : ", whatever it is for this driver: no design of it fits")};
    }
    vr = x->vr_l;
    vf = x->vf_l;
    fb = x->fb_hz;
  } else {
    vr = in.positive("--vr");
    vf = in.positive("--vf");
    fb = in.positive("--fb");
  }
  std::optional<double> diameter = in.optional_positive("--diameter");
  const int ports = box_count(in, "--ports");
  const double ql = in.given("--ql") ? in.positive("--ql") : 7;
  const double ql_rear = in.given("--ql-rear") ? in.positive("--ql-rear") : ql;

  r.add("vr_l", "rear chamber Vr", vr, "L");
  r.add("vf_l", "front chamber Vf", vf, "L");
  r.add("fb_hz", "tuning Fb", fb, "Hz");
  r.add("fc_hz", "resonance on the rear chamber fc",
        fs * std::sqrt(1 + vas / vr), "Hz");
  r.add("qbc", "total Q on the rear chamber Qbc",
        qts * std::sqrt(1 + vas / vr));
  if (x) {
    r.add("s", "design's S", x->s);
    r.add("ripple_db", "pass-band ripple", x->ripple_db, "dB");
    r.add("gain_db", "pass-band gain Pa", x->gain_db, "dB");
    r.add("f3_low_hz", "lower -3 dB point Fl", x->f3_low_hz, "Hz");
    r.add("f3_high_hz", "upper -3 dB point Fh", x->f3_high_hz, "Hz");
  }

  Box box = arranged(d, Box{Box::kBandpass, vf, fb, ql, std::nullopt});
  box.vr_l = vr;
  box.ql_rear = ql_rear;
  if (diameter) {
    const double length = port_length_cm(*diameter, ports, fb, vf);
    if (!(length > 0))
      throw BadInput{"--diameter: " + in_quotes(in.text("--diameter")) +
                     " makes the port too narrow for this front chamber and "
                     "tuning: its end-corrected length would be " +
                     three_digits(length) + " cm"};
    box.port_area_cm2 = port_area_cm2(*diameter, ports);
    r.add("port_area_cm2", "port area, all ports", *box.port_area_cm2, "cm2");
    r.add("port_length_cm", "length of each port", length, "cm");
    r.add("port_resonance_hz", "first pipe resonance of the port",
          pipe_resonance_hz(length, *diameter, d.input.air.c_m_s), "Hz");
  }
  const std::optional<BoxBaffle> baffle =
      read_port_baffle(in, d, box.port_area_cm2, r);
  if (response_shown(in)) add_normalized_curve(d, box, r);
  add_box_results(in, d, box, baffle, r);
}
