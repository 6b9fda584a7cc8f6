#include "cli/box_driver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "acoustics/acoustics.h"
#include "formats/decimal.h"

namespace {

float required(std::optional<double> v, const char* option) {
  if (!v)
    throw BadInput{std::string(option) +
                   " is required, or a datasheet file or a driver set that "
                   "gives it"};
  return static_cast<float>(*v);
}

// `v` in three significant digits, in exponent form.
std::string scientific(double v) {
  char buf[32];
  auto r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 2);
  return std::string(buf, r.ptr);
}

// The positive decimal numbers of `name`'s value, separated by ':'; their
// count must be one of `counts`, which `form` names.
std::vector<double> colon_numbers(const Inputs& in, const std::string& name,
                                  std::vector<std::size_t> counts,
                                  const std::string& form) {
  const std::string& text = in.text(name);
  std::vector<double> values;
  bool good = true;
  // A positive decimal number that a float does not hold, too large or too
  // small: well formed, but out of the range that works.
  bool out_of_range = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(':', start), text.size());
    const std::string_view piece(text.data() + start, end - start);
    const Decimal d = scan_decimal(piece);
    const double v = d.value;
    const bool number = d.status == Decimal::kNumber;
    const bool whole = d.status != Decimal::kNone && d.end == piece.size() &&
                       piece[0] != '-' && piece[0] != '+';
    const bool beyond_double =
        d.status == Decimal::kOverflow || d.status == Decimal::kUnderflow;
    const bool beyond_float = number && std::isfinite(v) && v > 0 &&
                              !(std::isfinite(float(v)) && float(v) > 0);
    out_of_range = out_of_range || (whole && (beyond_double || beyond_float));
    good =
        good && whole && number && std::isfinite(v) && v > 0 && !beyond_float;
    values.push_back(v);
    if (end == text.size()) break;
    start = end + 1;
  }
  bool count_fits = false;
  for (std::size_t n : counts) count_fits = count_fits || values.size() == n;
  if (out_of_range && count_fits)
    throw BadInput{name + ": " + in_quotes(text) +
                   " is out of range: each number must be from " +
                   scientific(std::numeric_limits<float>::denorm_min()) +
                   " to " + scientific(std::numeric_limits<float>::max())};
  if (!good || !count_fits)
    throw BadInput{name + ": " + in_quotes(text) + " must be " + form};
  return values;
}

}  // namespace

int box_count(const Inputs& in, const std::string& name) {
  if (in.given(name)) {
    const std::string& text = in.text(name);
    // Digits alone: a whole number, however many digits it has.
    const bool digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        });
    const std::size_t first =
        std::min(text.find_first_not_of('0'), text.size());
    const std::string significant = text.substr(first);
    const std::string cap = std::to_string(kMostInABox);
    if (digits && (significant.size() > cap.size() ||
                   (significant.size() == cap.size() && significant > cap)))
      throw BadInput{name + ": " + in_quotes(text) + " is more than " + cap +
                     ", the most offered"};
  }
  return in.whole(name, 1, 1, kMostInABox,
                  "must be a whole number of at least 1");
}

void define_arrangement_options(Inputs& in) {
  in.option("--drivers", "N",
            "number of identical drivers in the box, a whole number; "
            "default 1");
  in.flag("--isobaric",
          "each driver is an isobaric pair: two drivers moving as one, half "
          "the Vas");
  in.option("--wiring", "HOW",
            "parallel (default) or series: how all the voice coils are "
            "connected");
  in.option("--highpass", "F[:Q]",
            "a second-order high-pass in front of the amplifier at F Hz, of "
            "quality Q (default 0.707)");
  in.option("--transform", "F0:Q0:FP:QP",
            "a Linkwitz transform in front of the amplifier, from a closed "
            "box of F0 Hz and Q0 to one of FP Hz and QP");
}

void define_drive_options(Inputs& in) {
  in.option("--voltage", "V",
            "drive voltage (RMS) for the simulation with a complete driver; "
            "default 2.83");
  in.option("--power", "W",
            "drive as a power into Re (the drivers' equivalent Re) instead, "
            "V = sqrt(W Re)");
}

double drive_volts(const Inputs& in, const Driver& d, const Arrangement& a) {
  if (in.given("--voltage") && in.given("--power"))
    throw BadInput{"--voltage and --power cannot be used together"};
  if (in.given("--power"))
    return std::sqrt(in.positive("--power") * d.re_ohm * a.re_factor());
  return in.given("--voltage") ? in.positive("--voltage") : 2.83;
}

void define_box_driver_options(Inputs& in) {
  define_driver_options(in);
  define_arrangement_options(in);
  define_drive_options(in);
  in.option("--frd", "FILE",
            "also writes the simulated SPL and phase as an FRD file to FILE");
  in.option("--zma", "FILE",
            "also writes the simulated impedance as a ZMA file to FILE");
}

BoxDriver read_box_driver(const Inputs& in, Report& r) {
  BoxDriver b{read_driver_input(in), 0, 0, 0, std::nullopt};
  DriverCompletion c = complete_driver(b.input.parameters, b.input.air);
  // Only an incomplete driver sizes a box from Vas, Qts and Fs alone.
  const bool incomplete = c.status == DriverCompletion::kIncomplete;
  if (c.status == DriverCompletion::kInvalid) throw BadInput{c.error};
  if (incomplete) {
    for (const char* option : {"--voltage", "--power", "--frd", "--zma"})
      if (in.given(option))
        throw BadInput{
            std::string(option) +
            " simulates the box and needs a complete driver: " + c.error};
  } else {
    b.complete = c.driver;
    add_mismatch_warnings(c.mismatches, r);
  }
  ShapeParameters shape = shape_parameters(b.input.parameters, b.input.air);
  b.vas = required(shape.vas_l, "--vas");
  b.qts = required(shape.qts, "--qts");
  b.fs = required(shape.fs_hz, "--fs");
  // As the menu reads them: a value a float does not hold is out of range.
  for (float v : {b.vas, b.qts, b.fs})
    if (!std::isfinite(v) || v <= 0)
      throw BadInput{"the driver's Vas, Qts or Fs is out of range"};

  Arrangement& a = b.arrangement;
  a.drivers = box_count(in, "--drivers");
  a.isobaric = in.flag("--isobaric");
  if (in.given("--wiring")) {
    const std::string& wiring = in.text("--wiring");
    if (wiring != "parallel" && wiring != "series")
      throw BadInput{"--wiring: " + in_quotes(wiring) +
                     " must be parallel or series"};
    if (a.voice_coils() < 2)
      throw BadInput{"--wiring: " + in_quotes(wiring) +
                     " needs two voice coils or more: give --drivers of 2 or "
                     "more, or --isobaric"};
    a.series = wiring == "series";
  }
  if (in.given("--highpass")) {
    std::vector<double> v =
        colon_numbers(in, "--highpass", {1, 2},
                      "F or F:Q, positive decimal numbers (as in '20:0.707')");
    b.filter.highpass =
        HighPass{v[0], v.size() > 1 ? v[1] : 1 / std::sqrt(2.0)};
  }
  if (in.given("--transform")) {
    std::vector<double> v = colon_numbers(
        in, "--transform", {4},
        "F0:Q0:FP:QP, four positive decimal numbers (as in '40:0.9:20:0.707')");
    b.filter.transform = LinkwitzTransform{v[0], v[1], v[2], v[3]};
  }
  // The box is sized for the arrangement's equivalent driver.
  b.vas = static_cast<float>(b.vas * a.vas_factor());

  if (in.given("--drivers") || a.isobaric) {
    r.add_value("drivers", "drivers", a.drivers);
    r.add_value("isobaric", "isobaric pairs", a.isobaric);
    r.add_value("wiring", "voice coils wired in",
                a.series ? "series" : "parallel");
    r.add("vas_equivalent_l", "equivalent Vas", b.vas, "L");
    if (b.complete)
      r.add("re_equivalent_ohm", "equivalent Re",
            b.complete->re_ohm * a.re_factor(), "ohm");
  }
  if (const std::optional<HighPass>& h = b.filter.highpass) {
    r.add("highpass_hz", "high-pass in front", h->f_hz, "Hz");
    r.add("highpass_q", "its Q", h->q);
  }
  if (const std::optional<LinkwitzTransform>& t = b.filter.transform) {
    r.add("transform_f0_hz", "transform from F0", t->f0_hz, "Hz");
    r.add("transform_q0", "and Q0", t->q0);
    r.add("transform_fp_hz", "to FP", t->fp_hz, "Hz");
    r.add("transform_qp", "and QP", t->qp);
    r.add("transform_dc_gain_db", "transform gain at the lowest frequencies",
          40 * std::log10(t->f0_hz / t->fp_hz), "dB");
  }
  return b;
}

Box arranged(const BoxDriver& d, Box box) {
  box.arrangement = d.arrangement;
  box.filter = d.filter;
  return box;
}

void add_filter_to_curves(const Filter& filter, Report& r) {
  if (!filter.highpass && !filter.transform) return;
  for (std::size_t i = 0; i < r.frequencies.size(); ++i) {
    const double db = level_db(filter_response(filter, r.frequencies[i]));
    for (Curve& c : r.curves) c.levels_db[i] += db;
  }
}

void add_normalized_curve(const BoxDriver& d, const Box& box, Report& r) {
  std::vector<double> spl;
  for (double f : r.frequencies)
    spl.push_back(normalized_box_db(d.vas, d.qts, d.fs, box, d.input.air, f));
  r.add_curve("spl", std::move(spl));
}
