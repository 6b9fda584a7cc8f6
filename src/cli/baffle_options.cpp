#include "cli/baffle_options.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "formats/baffle_svg.h"

namespace {

const char* const kGeometry[] = {"--baffle-width", "--baffle-height",
                                 "--driver-x", "--driver-y"};

// A finite number in cm, in metres.
double finite_cm(const Inputs& in, const char* option) {
  return in.finite(option) / 100;
}

// The driver's centre along one axis of a baffle `size_m` long: within
// the piston's radius of neither edge.
void check_fit(const Inputs& in, const char* option, double centre_m,
               double size_m, double radius_m, const char* low_edge,
               const char* high_edge, const char* dimension,
               const std::string& source) {
  const bool over_low = centre_m < radius_m;
  const bool over_high = centre_m > size_m - radius_m;
  if (!over_low && !over_high) return;
  if (2 * radius_m > size_m)
    throw BadInput{option + (": " + in_quotes(in.text(option))) +
                   ": no place on the baffle fits the " + source +
                   ": its piston is " + three_digits(2 * radius_m * 100) +
                   " cm across, wider than the baffle's " + dimension + " of " +
                   three_digits(size_m * 100) + " cm"};
  const bool low = over_low;
  throw BadInput{option + (": " + in_quotes(in.text(option))) + " puts the " +
                 source + " over the baffle's " + (low ? low_edge : high_edge) +
                 " edge: its piston is " + three_digits(2 * radius_m * 100) +
                 " cm across and its centre must lie from " +
                 three_digits(radius_m * 100) + " to " +
                 three_digits((size_m - radius_m) * 100) + " cm"};
}

double angle(const Inputs& in, const char* option) {
  if (!in.given(option)) return 0;
  const double deg = in.finite(option);
  if (!(deg > -90 && deg < 90))
    throw BadInput{option + (": " + in_quotes(in.text(option))) +
                   " must be strictly between -90 and 90 degrees: the "
                   "listener is in front of the baffle"};
  return deg;
}

// A figure as a field of `record`, or of the report itself when that is
// empty, and a line labelled after `prefix`.
void add_figure(Report& r, const std::string& record, const std::string& prefix,
                const char* field, const std::string& label, double value,
                const char* unit) {
  if (record.empty())
    r.add(field, prefix + label, value, unit);
  else
    r.add_in(record, field, prefix + label, value, unit);
}

}  // namespace

void define_baffle_options(Inputs& in, const std::string& source) {
  in.option("--baffle-width", "CM", "width W of the baffle, in cm");
  in.option("--baffle-height", "CM", "height H of the baffle, in cm");
  in.option("--driver-x", "CM",
            "the " + source + "'s centre, in cm from the baffle's left edge");
  in.option("--driver-y", "CM",
            "the " + source + "'s centre, in cm from the baffle's bottom edge");
  in.option("--axis-x", "CM",
            "the listening axis's point on the baffle, in cm from its left "
            "edge; default the " +
                source + "'s centre");
  in.option("--axis-y", "CM",
            "the listening axis's point, in cm from the bottom edge; give "
            "both or neither");
  in.option("--distance", "M",
            "the listener's distance from the axis point, in m; default 2");
  in.option("--horizontal", "DEG",
            "the listener's angle off the axis towards the right edge, "
            "above -90 and below 90; default 0");
  in.option("--vertical", "DEG",
            "the listener's angle off the axis towards the top edge, above "
            "-90 and below 90; default 0");
  in.option("--driver-z", "CM",
            "the " + source +
                "'s acoustic centre behind the front, in cm (a pure delay); "
                "default 0");
}

bool baffle_given(const Inputs& in) {
  for (const char* o : {"--baffle-width", "--baffle-height", "--driver-x",
                        "--driver-y", "--axis-x", "--axis-y", "--distance",
                        "--horizontal", "--vertical", "--driver-z"})
    if (in.given(o)) return true;
  return false;
}

void require_baffle_geometry(const Inputs& in, const std::string& context) {
  for (const char* o : kGeometry)
    if (!in.given(o))
      throw BadInput{std::string(o) + " is required" +
                     (context.empty() ? "" : " " + context) +
                     ": the baffle needs --baffle-width, --baffle-height, "
                     "--driver-x and --driver-y"};
}

Baffle read_baffle(const Inputs& in, double radius_m,
                   const std::string& context, const std::string& source) {
  require_baffle_geometry(in, context);
  const double w = in.positive("--baffle-width") / 100;
  const double h = in.positive("--baffle-height") / 100;
  const double xd = finite_cm(in, "--driver-x");
  const double yd = finite_cm(in, "--driver-y");
  check_fit(in, "--driver-x", xd, w, radius_m, "left", "right", "width",
            source);
  check_fit(in, "--driver-y", yd, h, radius_m, "bottom", "top", "height",
            source);

  Baffle b;
  b.outline = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  b.driver = {xd, yd};
  b.piston_radius_m = radius_m;
  b.axis = b.driver;
  if (in.given("--axis-x") != in.given("--axis-y"))
    throw BadInput{in.given("--axis-x")
                       ? "--axis-x needs --axis-y: give both or neither"
                       : "--axis-y needs --axis-x: give both or neither"};
  if (in.given("--axis-x")) {
    b.axis = {finite_cm(in, "--axis-x"), finite_cm(in, "--axis-y")};
    const struct {
      const char* option;
      double value, size;
    } axes[] = {{"--axis-x", b.axis.x_m, w}, {"--axis-y", b.axis.y_m, h}};
    for (const auto& a : axes)
      if (!(a.value >= 0 && a.value <= a.size))
        throw BadInput{a.option + (": " + in_quotes(in.text(a.option))) +
                       " is off the baffle: the axis point lies from 0 to " +
                       three_digits(a.size * 100) + " cm"};
  }
  b.horizontal_deg = angle(in, "--horizontal");
  b.vertical_deg = angle(in, "--vertical");
  b.distance_m = in.given("--distance") ? in.positive("--distance") : 2;
  double farthest = 0;
  for (const BafflePoint& c : b.outline)
    farthest =
        std::max(farthest, std::hypot(c.x_m - b.axis.x_m, c.y_m - b.axis.y_m));
  if (b.distance_m < farthest)
    throw BadInput{(in.given("--distance")
                        ? "--distance: " + in_quotes(in.text("--distance"))
                        : std::string("--distance: the default of 2 m")) +
                   " is closer than the baffle: its farthest corner is " +
                   three_digits(farthest) + " m from the axis point"};
  b.driver_z_m = in.given("--driver-z") ? finite_cm(in, "--driver-z") : 0;
  return b;
}

BaffleModel baffle_model(const Baffle& b, double c_m_s, double fmax_hz) {
  // 16 MB of elements and some milliseconds a frequency at most: room for
  // a front of 10 m at 100 kHz, the top of the half-step search.
  constexpr double kMostElements = 1e6;
  const double top_hz = std::max(fmax_hz, 1e5);
  if (!(baffle_element_count(b, c_m_s, top_hz) <= kMostElements))
    throw BadInput{"the baffle needs more than a million edge elements at " +
                   three_digits(top_hz) +
                   " Hz: their number grows with its size against the "
                   "wavelength and with the driver's nearness to an edge; use "
                   "a smaller --baffle-width or --baffle-height, a driver "
                   "farther from the edges, or a lower --fmax"};
  return BaffleModel(b, c_m_s, fmax_hz);
}

void add_baffle_figures(const BaffleFigures& f, Report& r,
                        const std::string& record,
                        const std::string& label_prefix,
                        const std::string& source) {
  const std::string& p = label_prefix;
  std::vector<std::string>& notes = r.notes;
  add_figure(r, record, p, "low_frequency_db", "level at low frequency",
             f.low_frequency_db, "dB");
  if (f.half_step_hz)
    add_figure(r, record, p, "half_step_hz", "half-way point of the step",
               *f.half_step_hz, "Hz");
  else
    notes.push_back(p + "half-way point of the step: " +
                    (!(f.low_frequency_db < 0)
                         ? "none, the low-frequency level is not below 0 dB"
                     : f.half_step_below_1_hz ? "below 1 Hz"
                                              : "not reached below 100 kHz"));
  add_figure(r, record, p, "peak_db", "largest level", f.peak_db, "dB");
  add_figure(r, record, p, "peak_hz", "largest level at", f.peak_hz, "Hz");
  if (f.dip_db) {
    add_figure(r, record, p, "dip_db", "lowest level above it", *f.dip_db,
               "dB");
    add_figure(r, record, p, "dip_hz", "lowest level above it at", *f.dip_hz,
               "Hz");
    add_figure(r, record, p, "ripple_db", "ripple, largest minus lowest",
               f.peak_db - *f.dip_db, "dB");
  } else {
    notes.push_back(p + "no dip: the level is largest at the top of the range");
  }
  add_figure(r, record, p, "shelf_estimate_hz", "rule-of-thumb shelf 115/W",
             f.shelf_estimate_hz, "Hz");
  add_figure(r, record, p, "delay_ms", "delay against the axis point",
             f.delay_ms, "ms");
  add_figure(r, record, p, "off_axis_deg",
             "angle off the " + source + "'s axis", f.off_axis_deg, "deg");
}

std::string baffle_picture(const BaffleFigures& f, const Baffle& baffle,
                           const std::string& title) {
  BaffleDrawing d;
  d.frequencies = f.frequencies;
  for (const BaffleResponse& r : f.response)
    d.levels_db.push_back(level_db(r.h));
  d.low_frequency_db = f.low_frequency_db;
  d.half_step_hz = f.half_step_hz;
  d.outline = baffle.outline;
  d.driver = baffle.driver;
  d.piston_radius_m = baffle.piston_radius_m;
  d.axis = baffle.axis;
  return baffle_svg(d, title);
}
