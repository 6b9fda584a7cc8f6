// driver --fit-zma: the electrical side fitted to the measured curve, the
// mechanical side from --mms, --vas with --sd, or a second curve measured
// with an added mass or in a test box.
#include "cli/driver_fit_command.h"

#include <complex>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/driver_fit.h"
#include "cli/driver_loads.h"
#include "cli/driver_options.h"
#include "formats/datasheet.h"
#include "formats/sheet_svg.h"

namespace {

// The driver's options that the fit finds itself.
const char* const kFitted[] = {
    "--fs", "--qes", "--qms",   "--qts", "--le",  "--leb", "--ke",    "--rss",
    "--l2", "--r2",  "--creep", "--bl",  "--cms", "--rms", "--driver"};

struct Measured {
  std::string file;
  ImpedanceCurve all;   // every row of the file
  ImpedanceCurve band;  // the rows within --fmin to --fmax
};

Measured read_zma(const Inputs& in, const std::string& option,
                  PointBudget& budget) {
  Measured m;
  m.file = in.text(option);
  LoadCurve c = read_load_curve(m.file, MeasurementKind::kZma, budget);
  const double lo = in.given("--fmin") ? in.frequency("--fmin") : 0;
  const double hi = in.given("--fmax") ? in.frequency("--fmax") : 1e300;
  for (const MeasurementPoint& p : c.curve.points()) {
    const std::complex<double> z = std::polar(p.value, p.phase_deg * kPi / 180);
    m.all.f_hz.push_back(p.f_hz);
    m.all.z.push_back(z);
    if (p.f_hz < lo || p.f_hz > hi) continue;
    m.band.f_hz.push_back(p.f_hz);
    m.band.z.push_back(z);
  }
  // Twice the most parameters a fit frees, for a fit that means something.
  if (m.band.f_hz.size() < 24)
    throw BadInput{in_quotes(m.file) + ": " +
                   std::to_string(m.band.f_hz.size()) +
                   " rows within --fmin to --fmax; the fit needs 24"};
  return m;
}

FitStart start_or_throw(const Measured& m, std::optional<double> re_ohm) {
  StartReading s = start_from_curve(m.band, re_ohm);
  if (!s.start) throw BadInput{in_quotes(m.file) + ": " + s.missing};
  return *s.start;
}

void throw_unless_converged(const ImpedanceFit& f, const Measured& m) {
  if (!f.problem.empty())
    throw BadInput{in_quotes(m.file) + ": " + f.problem +
                   "; no parameters are given"};
}

VoiceCoil::Model model_option(const Inputs& in) {
  if (!in.given("--voice-coil")) return VoiceCoil::Model::kSemi;
  const std::string& m = in.text("--voice-coil");
  if (m == "simple") return VoiceCoil::Model::kSimple;
  if (m == "semi") return VoiceCoil::Model::kSemi;
  if (m == "l2r2") return VoiceCoil::Model::kL2R2;
  throw BadInput{"--voice-coil: " + in_quotes(m) +
                 " is not a model; give simple, semi or l2r2"};
}

// The facts for the mechanical side: at most one, each with what it needs.
void check_facts(const Inputs& in) {
  for (const char* o : kFitted)
    if (in.given(o))
      throw BadInput{std::string(o) + ": the fit finds it from --fit-zma; " +
                     "leave it out"};
  // The driver on a baffle is the modelled driver's, not the fit's.
  for (const char* o : {"--frd", "--voltage", "--power"})
    if (in.given(o)) throw BadInput{std::string(o) + ": not with --fit-zma"};
  int facts = 0;
  std::string names;
  for (const char* o : {"--mms", "--vas", "--added-mass", "--test-box"})
    if (in.given(o)) {
      ++facts;
      names += (names.empty() ? "" : " and ") + std::string(o);
    }
  if (facts > 1)
    throw BadInput{names + ": give one fact for the mechanical side"};
  if (in.given("--vas") && !in.given("--sd"))
    throw BadInput{"--vas: needs --sd for the moving mass"};
  const bool loaded = in.given("--added-mass") || in.given("--test-box");
  if (loaded && !in.given("--loaded-zma"))
    throw BadInput{
        std::string(in.given("--added-mass") ? "--added-mass" : "--test-box") +
        ": needs --loaded-zma, the curve measured so"};
  if (!loaded && in.given("--loaded-zma"))
    throw BadInput{"--loaded-zma: needs --added-mass or --test-box"};
  if (in.given("--sd") && facts == 0)
    throw BadInput{
        "--sd: needs one of --mms, --vas, --added-mass and --test-box"};
  for (const char* o : {"--save", "--xmax", "--pe"})
    if (in.given(o) && !(facts == 1 && in.given("--sd")))
      throw BadInput{std::string(o) +
                     ": needs the whole set: --sd and one of --mms, --vas, "
                     "--added-mass and --test-box"};
}

void add_resonance(const FreeAirFit& f, Report& r) {
  r.add("fs_hz", "free-air resonance Fs", f.fs_hz, "Hz");
  r.add("qes", "electrical Q Qes", f.qes);
  r.add("qms", "mechanical Q Qms", f.qms);
  r.add("qts", "total Q Qts", f.qes * f.qms / (f.qes + f.qms));
  r.add("re_ohm", "voice-coil resistance Re", f.coil.re_ohm, "ohm");
}

void add_error(const std::string& prefix, const std::string& what,
               const FitError& e, Report& r) {
  r.add(prefix + "rms_percent", what + " error, rms", e.rms_percent, "%");
  r.add(prefix + "max_percent", what + " error, largest", e.max_percent, "%");
  r.add(prefix + "max_hz", what + " error largest at", e.max_hz, "Hz");
}

// The second curve's fit and what it gives: Mms in g, or Vas in litres.
struct LoadedFact {
  std::optional<ImpedanceFit> fit;
  std::optional<double> mms_g, vas_l;
};

LoadedFact loaded_fact(const Inputs& in, const FreeAirFit& a,
                       PointBudget& budget) {
  if (!in.given("--loaded-zma")) return {};
  const Measured m = read_zma(in, "--loaded-zma", budget);
  LoadedFact out;
  out.fit = fit_loaded(m.band, a, start_or_throw(m, a.coil.re_ohm));
  throw_unless_converged(*out.fit, m);
  const FreeAirFit& b = out.fit->fit;
  if (in.given("--added-mass")) {
    out.mms_g =
        mms_from_added_mass(in.positive("--added-mass"), a.fs_hz, b.fs_hz);
    if (!out.mms_g)
      throw BadInput{in_quotes(m.file) + ": its resonance " +
                     three_digits(b.fs_hz) +
                     " Hz is not below the free air's " +
                     three_digits(a.fs_hz) + " Hz: an added mass lowers it"};
  } else {
    out.vas_l = vas_from_test_box(in.positive("--test-box"), a.fs_hz, a.qes,
                                  b.fs_hz, b.qes);
    if (!out.vas_l && !(b.fs_hz > a.fs_hz))
      throw BadInput{in_quotes(m.file) + ": its resonance " +
                     three_digits(b.fs_hz) +
                     " Hz is not above the free air's " +
                     three_digits(a.fs_hz) + " Hz: a closed box raises it"};
    if (!out.vas_l)
      throw BadInput{
          in_quotes(m.file) + ": its Fc Qec " + three_digits(b.fs_hz * b.qes) +
          " Hz is not above the free air's Fs Qes " +
          three_digits(a.fs_hz * a.qes) + " Hz: a closed box raises it"};
  }
  return out;
}

void add_loaded(const LoadedFact& l, Report& r) {
  if (!l.fit) return;
  const FreeAirFit& b = l.fit->fit;
  if (l.mms_g) {
    r.add("added_mass_fs_hz", "resonance with the added mass", b.fs_hz, "Hz");
  } else {
    r.add("test_box_fc_hz", "resonance in the test box Fc", b.fs_hz, "Hz");
    r.add("test_box_qec", "electrical Q in the test box Qec", b.qes);
  }
  add_error("loaded_fit_error_", "loaded fit", l.fit->error, r);
}

std::string picture(const Measured& m, const FreeAirFit& f, const Report& r,
                    const FitError& e) {
  SheetPanel mag{"Impedance", "ohm", {"measured", "fitted"}, {}, {}, {}};
  SheetPanel phase{"Phase", "deg", {"measured", "fitted"}, {}, {}, {}};
  for (std::size_t i = 0; i < m.all.f_hz.size(); ++i) {
    const std::complex<double> z = fitted_impedance(f, m.all.f_hz[i]);
    mag.rows.push_back({std::abs(m.all.z[i]), std::abs(z)});
    phase.rows.push_back({phase_deg(m.all.z[i]), phase_deg(z)});
  }
  return sheet_svg(
      m.all.f_hz, {mag, phase},
      r.invocation + " (fit error " + three_digits(e.rms_percent) + " % rms)");
}

}  // namespace

void define_driver_fit(Inputs& in) {
  in.option("--fit-zma", "FILE",
            "fits the driver's parameters to its measured free-air "
            "impedance, the ZMA file FILE");
  in.option("--voice-coil", "MODEL",
            "with --fit-zma: the voice coil's model fitted, simple, semi or "
            "l2r2; default semi");
  in.flag("--fit-creep", "with --fit-zma: fits the suspension's creep too");
  in.option("--added-mass", "G",
            "with --fit-zma: the mass on the cone for --loaded-zma, in g");
  in.option("--test-box", "L",
            "with --fit-zma: the closed test box's net volume for "
            "--loaded-zma, in litres");
  in.option("--loaded-zma", "FILE",
            "with --fit-zma: the impedance measured with --added-mass or in "
            "--test-box");
  in.option("--svg", "FILE",
            "with --fit-zma: also writes a picture of the measured and the "
            "fitted impedance to FILE");
}

bool driver_fit_asked(const Inputs& in) {
  if (in.given("--fit-zma")) return true;
  for (const char* o :
       {"--voice-coil", "--added-mass", "--test-box", "--loaded-zma", "--svg"})
    if (in.given(o)) throw BadInput{std::string(o) + ": needs --fit-zma"};
  if (in.flag("--fit-creep")) throw BadInput{"--fit-creep: needs --fit-zma"};
  return false;
}

void run_driver_fit(const Inputs& in, Report& r) {
  check_facts(in);
  const VoiceCoil::Model model = model_option(in);
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  if (in.given("--fmin") && in.given("--fmax") &&
      !(in.frequency("--fmin") < in.frequency("--fmax")))
    throw BadInput{"--fmin: " + in_quotes(in.text("--fmin")) +
                   " must be below --fmax (" + in.text("--fmax") + ")"};
  const std::optional<double> re = in.optional_positive("--re");
  PointBudget budget{kMeasurementMaxPoints};
  const Measured m = read_zma(in, "--fit-zma", budget);
  const ImpedanceFit free = fit_free_air(m.band, model, in.flag("--fit-creep"),
                                         start_or_throw(m, re), re);
  throw_unless_converged(free, m);
  const FreeAirFit& f = free.fit;
  const LoadedFact loaded = loaded_fact(in, f, budget);

  const std::optional<double> sd = in.optional_positive("--sd");
  std::optional<double> mms_g = loaded.mms_g;
  if (in.given("--mms")) mms_g = in.positive("--mms");
  const Air air;
  const double sd_m2 = sd ? *sd * 1e-4 : 0;
  const double ws = 2 * kPi * f.fs_hz;
  std::optional<double> vas_l = loaded.vas_l;
  if (in.given("--vas")) vas_l = in.positive("--vas");
  if (vas_l && sd) {
    const double cms =
        *vas_l * 1e-3 / (air.rho_kg_m3 * air.c_m_s * air.c_m_s * sd_m2 * sd_m2);
    mms_g = 1e3 / (ws * ws * cms);
  }
  if (mms_g && sd) {
    Driver d = fitted_driver(f, *mms_g, *sd, air);
    if (in.given("--xmax")) d.xmax_mm = in.positive("--xmax");
    if (in.given("--pe")) d.pe_w = in.positive("--pe");
    add_driver_rows(d, air, r);
    if (in.given("--save"))
      r.add_output("--save", in.text("--save"), datasheet_text(d, air, {}, {}));
  } else {
    add_resonance(f, r);
    add_voice_coil(fitted_driver(f, 10), r);
    if (f.creep != 0) r.add("creep", "suspension creep lambda", f.creep);
    if (vas_l) r.add("vas_l", "equivalent volume Vas", *vas_l, "L");
    if (mms_g) {
      const Driver d = fitted_driver(f, *mms_g);
      r.add("bl_tm", "force factor Bl", d.bl_tm, "T m");
      r.add("mms_g", "moving mass Mms", d.mms_g, "g");
      r.add("cms_mm_per_n", "compliance Cms", d.cms_mm_per_n, "mm/N");
      r.add("rms_kg_s", "mechanical resistance Rms", d.rms_kg_s, "kg/s");
    }
  }
  add_error("fit_error_", "fit", free.error, r);
  add_loaded(loaded, r);

  if (!in.given("--zma") && !in.flag("--response") && !in.given("--svg"))
    return;
  std::vector<std::complex<double>> z;
  for (double fh : m.all.f_hz) z.push_back(fitted_impedance(f, fh));
  Table t(m.all.f_hz);
  t.add_impedance("measured", m.all.z);
  t.add_impedance("model", z);
  if (in.given("--zma"))
    add_measurement_file(r, "--zma", in.text("--zma"),
                         "the fitted driver's free-air impedance",
                         "frequency_hz impedance_ohm phase_deg", t, "model_ohm",
                         "model_phase_deg");
  if (in.given("--svg"))
    r.add_output("--svg", in.text("--svg"), picture(m, f, r, free.error));
  if (in.flag("--response")) r.add_response(t);
}
