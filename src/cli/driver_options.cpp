#include "cli/driver_options.h"

#include <cstring>
#include <optional>

#include "formats/datasheet.h"

namespace {

struct ParameterOption {
  const char* name;
  const char* type;
  const char* help;
  std::optional<double> DriverParameters::*field;
};

const ParameterOption kParameterOptions[] = {
    {"--fs", "HZ", "free-air resonance Fs, in Hz", &DriverParameters::fs_hz},
    {"--qes", "Q", "electrical Q of the driver, Qes", &DriverParameters::qes},
    {"--qms", "Q", "mechanical Q of the driver, Qms", &DriverParameters::qms},
    {"--qts", "Q", "total Q of the driver, Qts", &DriverParameters::qts},
    {"--vas", "L", "equivalent compliance volume Vas, in litres",
     &DriverParameters::vas_l},
    {"--re", "OHM", "DC resistance of the voice coil Re, in ohm",
     &DriverParameters::re_ohm},
    {"--le", "MH",
     "inductance of the voice coil Le, in mH; default 0; with --leb, --ke "
     "and --rss the semi model's Le in parallel",
     &DriverParameters::le_mh},
    {"--leb", "MH",
     "the semi voice-coil model's series inductance Leb, in mH (with --le, "
     "--ke and --rss)",
     &DriverParameters::leb_mh},
    {"--ke", "SH",
     "the semi voice-coil model's semi-inductance Ke, in ohm s^1/2",
     &DriverParameters::ke_sh},
    {"--rss", "OHM",
     "the semi voice-coil model's eddy-current loss Rss, in ohm",
     &DriverParameters::rss_ohm},
    {"--l2", "MH",
     "the l2r2 voice-coil model's second inductance L2, in mH (with --r2; "
     "--le its series Le)",
     &DriverParameters::l2_mh},
    {"--r2", "OHM", "the l2r2 voice-coil model's loss resistance R2, in ohm",
     &DriverParameters::r2_ohm},
    {"--creep", "LAMBDA",
     "the suspension's creep lambda, from 0 (none, the default) to below 1",
     &DriverParameters::creep},
    {"--sd", "CM2", "effective cone area Sd, in cm^2",
     &DriverParameters::sd_cm2},
    {"--bl", "TM", "force factor Bl, in T m", &DriverParameters::bl_tm},
    {"--mms", "G", "moving mass Mms with its air load, in g",
     &DriverParameters::mms_g},
    {"--cms", "MM/N", "suspension compliance Cms, in mm/N",
     &DriverParameters::cms_mm_per_n},
    {"--rms", "KG/S", "mechanical resistance Rms, in kg/s",
     &DriverParameters::rms_kg_s},
    {"--xmax", "MM", "linear excursion Xmax, one way, in mm",
     &DriverParameters::xmax_mm},
    {"--pe", "W", "thermal power rating Pe, in W", &DriverParameters::pe_w},
};

}  // namespace

void define_driver_options(Inputs& in) {
  for (const ParameterOption& o : kParameterOptions)
    in.option(o.name, o.type, o.help);
  in.option("--driver", "FILE",
            "a datasheet file (JSON) with the driver's parameters; the "
            "options given override its values");
}

DriverInput read_datasheet_file(const std::string& file) {
  DatasheetReading sheet =
      read_datasheet(input_file_text(file, kDatasheetMaxBytes), file);
  if (!sheet.error.empty()) throw BadInput{sheet.error};
  DriverInput d;
  d.parameters = sheet.datasheet->parameters;
  if (sheet.datasheet->rho_kg_m3) d.air.rho_kg_m3 = *sheet.datasheet->rho_kg_m3;
  if (sheet.datasheet->c_m_s) d.air.c_m_s = *sheet.datasheet->c_m_s;
  d.brand = sheet.datasheet->brand;
  d.model = sheet.datasheet->model;
  return d;
}

DriverInput read_driver_input(const Inputs& in) {
  DriverInput d;
  if (in.given("--driver")) d = read_datasheet_file(in.text("--driver"));
  DriverParameters& p = d.parameters;
  for (const ParameterOption& o : kParameterOptions) {
    if (!in.given(o.name) || o.field == &DriverParameters::le_mh) continue;
    // A creep of 0 is none, as when it is not given.
    if (o.field == &DriverParameters::creep && in.non_negative(o.name) == 0) {
      p.creep = std::nullopt;
      continue;
    }
    p.*o.field = in.positive(o.name);
  }
  if (p.creep && *p.creep >= 1)
    throw BadInput{"--creep: " + in_quotes(in.text("--creep")) +
                   " must be below 1"};
  // --le is the semi model's parallel Le where the semi model's other
  // values are given, by the options or the file, else the series Le; 0 is
  // none, as when it is not given.
  if (in.given("--le")) {
    std::optional<double> le;
    if (in.non_negative("--le") > 0) le = in.positive("--le");
    const bool semi = p.leb_mh || p.ke_sh || p.rss_ohm || p.semi_le_mh;
    (semi ? p.semi_le_mh : p.le_mh) = le;
  }
  const VoiceCoilChoice coil = choose_voice_coil(p, "--");
  if (!coil.error.empty())
    throw BadInput{coil.error +
                   (in.given("--driver")
                        ? " (the options and " +
                              in_quotes(in.text("--driver")) + " together)"
                        : "")};
  return d;
}

Driver complete_driver_or_throw(const DriverInput& d, Report& r) {
  DriverCompletion c = complete_driver(d.parameters, d.air);
  if (!c.error.empty()) throw BadInput{c.error};
  add_mismatch_warnings(c.mismatches, r);
  return *c.driver;
}

void add_mismatch_warnings(const std::vector<ParameterMismatch>& mismatches,
                           Report& r, const std::string& prefix) {
  for (const ParameterMismatch& m : mismatches)
    r.warnings.push_back(
        prefix + m.key + ": the given " + shortest_text(m.given) +
        " is more than 2 % from the derived " + shortest_text(m.derived));
}
