// radiator: the box with passive radiators, tuned by their added mass or to
// a chosen tuning; simulated in absolute terms with a complete driver.
#include <cmath>
#include <string>

#include "acoustics/box_model.h"
#include "acoustics/passive_radiator.h"
#include "cli/baffle_options.h"
#include "cli/box_simulation.h"
#include "cli/commands.h"
#include "cli/response_options.h"

namespace {

struct RadiatorOption {
  const char* name;
  const char* type;
  const char* help;
  std::optional<double> RadiatorParameters::*field;
};

const RadiatorOption kRadiatorOptions[] = {
    {"--pr-sd", "CM2", "the radiator's effective area, in cm^2",
     &RadiatorParameters::sd_cm2},
    {"--pr-fs", "HZ", "the radiator's free-air resonance, in Hz",
     &RadiatorParameters::fs_hz},
    {"--pr-vas", "L", "the radiator's compliance volume, in litres",
     &RadiatorParameters::vas_l},
    {"--pr-qms", "Q", "the radiator's mechanical Q", &RadiatorParameters::qms},
    {"--pr-mms", "G", "the radiator's moving mass with its air load, in g",
     &RadiatorParameters::mms_g},
    {"--pr-cms", "MM/N", "the radiator's suspension compliance, in mm/N",
     &RadiatorParameters::cms_mm_per_n},
    {"--pr-rms", "KG/S", "the radiator's mechanical resistance, in kg/s",
     &RadiatorParameters::rms_kg_s},
    {"--pr-xmax", "MM", "the radiator's linear excursion, one way, in mm",
     &RadiatorParameters::xmax_mm},
};

// The radiator from its datasheet file and the options over it, in the
// driver's air.
Radiator read_radiator(const Inputs& in, const Air& air, Report& r) {
  RadiatorParameters p;
  bool any = false;
  if (in.given("--radiator")) {
    const DriverParameters sheet =
        read_datasheet_file(in.text("--radiator")).parameters;
    p = {sheet.sd_cm2, sheet.fs_hz,        sheet.vas_l,    sheet.qms,
         sheet.mms_g,  sheet.cms_mm_per_n, sheet.rms_kg_s, sheet.xmax_mm};
    any = true;
  }
  for (const RadiatorOption& o : kRadiatorOptions)
    if (in.given(o.name)) {
      p.*o.field = in.positive(o.name);
      any = true;
    }
  if (!any)
    throw BadInput{
        "no radiator given: name its datasheet with --radiator FILE, or give "
        "--pr-sd with --pr-fs, --pr-vas and --pr-qms, or with --pr-mms, "
        "--pr-cms and --pr-rms"};
  RadiatorCompletion c = complete_radiator(p, air);
  if (!c.error.empty()) throw BadInput{"the radiator: " + c.error};
  add_mismatch_warnings(c.mismatches, r, "the radiator's ");
  return *c.radiator;
}

}  // namespace

void define_radiator(Inputs& in) {
  define_box_driver_options(in);
  in.option("--vb", "L", "net volume of the box, in litres", true);
  in.option("--radiator", "FILE",
            "the passive radiator's datasheet file (JSON, as --driver reads "
            "one); the --pr- options override its values");
  for (const RadiatorOption& o : kRadiatorOptions)
    in.option(o.name, o.type, o.help);
  in.option("--radiators", "N",
            "number of identical radiators, a whole number; default 1");
  in.option("--added-mass", "G",
            "mass added to each radiator, in g; default 0");
  in.option("--fb", "HZ",
            "the box's tuning instead: the added mass for it is computed");
  in.option("--ql", "Q", "leakage Q of the box at its tuning; default 7");
  define_baffle_options(in);
}

void run_radiator(const Inputs& in, Report& r) {
  const double vb = in.positive("--vb");
  BoxDriver d = read_box_driver(in, r);
  const std::optional<BoxBaffle> baffle = read_box_baffle(in, d, r);
  const Radiator radiator = read_radiator(in, d.input.air, r);
  const int count = box_count(in, "--radiators");
  if (in.given("--added-mass") && in.given("--fb"))
    throw BadInput{
        "--added-mass: the added mass sets the tuning; give --added-mass or "
        "--fb, not both"};
  const double ql = in.given("--ql") ? in.positive("--ql") : 7;

  double added = 0;
  if (in.given("--added-mass")) {
    added = in.non_negative("--added-mass");
  } else if (in.given("--fb")) {
    const double fb = in.positive("--fb");
    if (fb < 1)
      throw BadInput{"--fb: " + in_quotes(in.text("--fb")) +
                     " is below 1 Hz, the lowest tuning offered"};
    added = added_mass_for_tuning_g(radiator, count, vb, fb, d.input.air);
    if (added < 0)
      throw BadInput{
          "--fb: " + in_quotes(in.text("--fb")) +
          " is above the tuning this radiator gives on this box without "
          "added mass, " +
          three_digits(
              radiator_tuning(radiator, 0, count, vb, d.input.air).fb_hz) +
          " Hz, the highest it can be tuned to"};
  }
  const RadiatorTuning t =
      radiator_tuning(radiator, added, count, vb, d.input.air);
  if (!(t.fb_hz >= 1))
    throw BadInput{"--added-mass: " + in_quotes(in.text("--added-mass")) +
                   " tunes the box to " + three_digits(t.fb_hz) +
                   " Hz, below 1 Hz"};

  r.add("vb_l", "box volume Vb", vb, "L");
  r.add("alpha", "compliance ratio alpha", d.vas / vb);
  r.add_value("radiators", "radiators", count);
  r.add("added_mass_g", "mass added to each radiator", added, "g");
  r.add("radiator_mms_g", "each radiator's moving mass", t.mmp_g, "g");
  r.add("fp_hz", "each radiator's resonance fp (the notch)", t.fp_hz, "Hz");
  r.add("delta", "compliance ratio delta", t.delta);
  r.add("fb_hz", "tuning Fb", t.fb_hz, "Hz");
  r.add("h", "tuning ratio h = Fb/Fs", t.fb_hz / d.fs);

  Box box = arranged(d, Box{Box::kRadiator, vb, t.fb_hz, ql, std::nullopt});
  box.radiator = radiator;
  box.radiator.mms_g = t.mmp_g;
  box.radiators = count;
  if (response_shown(in)) add_normalized_curve(d, box, r);
  add_box_results(in, d, box, baffle, r);
}
