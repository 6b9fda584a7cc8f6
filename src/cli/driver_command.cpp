// driver: a driver's complete parameter set, its figures and its free-air
// impedance, from options or a datasheet file.
#include <cmath>
#include <complex>

#include "acoustics/acoustics.h"
#include "acoustics/driver.h"
#include "cli/box_simulation.h"
#include "cli/commands.h"
#include "cli/driver_fit_command.h"
#include "cli/driver_options.h"
#include "cli/response_options.h"
#include "formats/datasheet.h"

namespace {

// The impedance's default range.
constexpr double kFminHz = 10, kFmaxHz = 20000;

}  // namespace

void add_voice_coil(const Driver& d, Report& r) {
  if (d.voice_coil == VoiceCoil::Model::kSimple) {
    r.add("le_mh", "voice-coil inductance Le", d.le_mh, "mH");
    return;
  }
  r.add_value("voice_coil", "voice-coil model", voice_coil_name(d.voice_coil));
  if (d.voice_coil == VoiceCoil::Model::kSemi) {
    r.add("leb_mh", "series inductance Leb", d.leb_mh, "mH");
    r.add("le_mh", "parallel inductance Le", d.le_mh, "mH");
    r.add("ke_sh", "semi-inductance Ke", d.ke_sh, "sH");
    r.add("rss_ohm", "eddy-current loss Rss", d.rss_ohm, "ohm");
  } else {
    r.add("le_mh", "voice-coil inductance Le", d.le_mh, "mH");
    r.add("l2_mh", "second inductance L2", d.l2_mh, "mH");
    r.add("r2_ohm", "its loss resistance R2", d.r2_ohm, "ohm");
  }
}

void define_driver(Inputs& in) {
  define_driver_options(in);
  define_driver_fit(in);
  in.option("--save", "FILE",
            "also writes the complete driver as a datasheet file to FILE");
  in.flag("--response",
          "instead of the results, the free-air impedance and the response "
          "on an infinite baffle as a CSV table");
  in.option("--zma", "FILE",
            "also writes the free-air impedance as a ZMA file to FILE");
  in.option("--frd", "FILE",
            "also writes the SPL and phase on an infinite baffle as an FRD "
            "file to FILE");
  define_drive_options(in);
  // With --fit-zma they bound the rows fitted, and the file's rows are the
  // response.
  in.option("--fmin", "HZ",
            "lowest frequency of the response, default " +
                three_digits(kFminHz) +
                " Hz; with --fit-zma the lowest of the rows fitted, default "
                "the file's lowest");
  in.option("--fmax", "HZ",
            "highest frequency of the response, default " +
                three_digits(kFmaxHz) +
                " Hz; with --fit-zma the highest of the rows fitted, default "
                "the file's highest");
}

void add_driver_rows(const Driver& d, const Air& air, Report& r) {
  r.add("fs_hz", "free-air resonance Fs", d.fs_hz, "Hz");
  r.add("qes", "electrical Q Qes", d.qes);
  r.add("qms", "mechanical Q Qms", d.qms);
  r.add("qts", "total Q Qts", d.qts);
  r.add("vas_l", "equivalent volume Vas", d.vas_l, "L");
  r.add("re_ohm", "voice-coil resistance Re", d.re_ohm, "ohm");
  add_voice_coil(d, r);
  r.add("sd_cm2", "cone area Sd", d.sd_cm2, "cm2");
  r.add("bl_tm", "force factor Bl", d.bl_tm, "T m");
  r.add("mms_g", "moving mass Mms", d.mms_g, "g");
  r.add("cms_mm_per_n", "compliance Cms", d.cms_mm_per_n, "mm/N");
  r.add("rms_kg_s", "mechanical resistance Rms", d.rms_kg_s, "kg/s");
  if (d.creep != 0) r.add("creep", "suspension creep lambda", d.creep);
  if (d.xmax_mm) r.add("xmax_mm", "linear excursion Xmax", *d.xmax_mm, "mm");
  if (d.pe_w) r.add("pe_w", "power rating Pe", *d.pe_w, "W");
  const DriverFigures fig = driver_figures(d, air);
  r.add("ebp_hz", "efficiency bandwidth product Fs/Qes", fig.ebp_hz, "Hz");
  if (fig.vd_cm3)
    r.add("vd_cm3", "displacement volume Sd Xmax", *fig.vd_cm3, "cm3");
  r.add("eta0_percent", "reference efficiency eta0", fig.eta0_percent, "%");
  r.add("spl_1w_db", "level at 1 W, 1 m", fig.spl_1w_db, "dB");
  r.add("spl_2v83_db", "level at 2.83 V, 1 m", fig.spl_2v83_db, "dB");
}

void run_driver(const Inputs& in, Report& r) {
  if (driver_fit_asked(in)) return run_driver_fit(in, r);
  const std::vector<double> grid = response_grid(in, kFminHz, kFmaxHz);
  const DriverInput input = read_driver_input(in);
  const Driver d = complete_driver_or_throw(input, r);

  std::string name = input.brand;
  if (!input.model.empty()) name += (name.empty() ? "" : " ") + input.model;
  r.heading = name;
  if (!input.brand.empty()) r.add_field("brand", input.brand);
  if (!input.model.empty()) r.add_field("model", input.model);
  add_driver_rows(d, input.air, r);
  if (in.given("--save"))
    r.add_output("--save", in.text("--save"),
                 datasheet_text(d, input.air, input.brand, input.model));
  const bool baffle = in.flag("--response") || in.given("--frd");
  for (const char* option : {"--voltage", "--power"})
    if (in.given(option) && !baffle)
      throw BadInput{std::string(option) +
                     " drives the response on an infinite baffle: give "
                     "--response or --frd"};
  if (!in.given("--zma") && !baffle) return;
  std::vector<std::complex<double>> z;
  for (double f : grid) z.push_back(free_air_impedance(d, f));
  Table t(grid);
  t.add_impedance("impedance", z);
  if (in.given("--zma"))
    add_measurement_file(r, "--zma", in.text("--zma"),
                         "the driver's free-air impedance",
                         "frequency_hz impedance_ohm phase_deg", t,
                         "impedance_ohm", "impedance_phase_deg");
  if (baffle) add_infinite_baffle(in, d, input.air, t, r);
  if (in.flag("--response")) r.add_response(t);
}
