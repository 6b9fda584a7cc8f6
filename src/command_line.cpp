#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "alignments.h"
#include "bass_reflex.h"
#include "closed_box.h"
#include "networks.h"
#include "platform.h"
#include "response.h"
#include "version.h"
#include "volume.h"

namespace {

using Json = nlohmann::ordered_json;

// A bad value or a combination of options that cannot be computed: the
// message after "rodelak: ".
struct BadInput {
  std::string message;
};

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// The options of one command, bound to CLI11 as text and checked here, so
// that every message names the option and quotes its value.
class Inputs {
 public:
  explicit Inputs(CLI::App* app) : app_(app) {}

  void option(const std::string& name, const std::string& type,
              const std::string& help, bool required = false) {
    CLI::Option* o = app_->add_option(name, values_[name], help);
    o->type_name(type);
    if (required) o->required();
  }

  void flag(const std::string& name, const std::string& help) {
    app_->add_flag(name, flags_[name], help);
  }

  bool flag(const std::string& name) const {
    auto f = flags_.find(name);
    return f != flags_.end() && f->second;
  }

  bool given(const std::string& name) const {
    return app_->get_option(name)->count() > 0;
  }

  // A finite decimal number greater than zero that a float holds.
  double positive(const std::string& name) const {
    const std::string& text = values_.at(name);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    bool whole = r.ptr == last && first != last;
    if (r.ec == std::errc::invalid_argument || !whole) {
      std::string m =
          name + ": " + in_quotes(text) + " is not a decimal number";
      std::string point = text;
      std::replace(point.begin(), point.end(), ',', '.');
      if (point != text)
        m +=
            "; use a point as the decimal separator, as in " + in_quotes(point);
      throw BadInput{m};
    }
    if (r.ec == std::errc::result_out_of_range)
      throw BadInput{name + ": " + in_quotes(text) + " is out of range"};
    if (!std::isfinite(v))
      throw BadInput{name + ": " + in_quotes(text) + " is not a finite number"};
    if (v <= 0)
      throw BadInput{name + ": " + in_quotes(text) +
                     " must be greater than zero"};
    float f = static_cast<float>(v);
    if (!std::isfinite(f) || f <= 0)
      throw BadInput{name + ": " + in_quotes(text) + " is out of range"};
    return v;
  }

  // The same, as the menu reads a typed number: rounded to a float.
  float positive_float(const std::string& name) const {
    return static_cast<float>(positive(name));
  }

  std::optional<double> optional_positive(const std::string& name) const {
    if (!given(name)) return std::nullopt;
    return positive(name);
  }

  // A whole number from `lo` to `hi`; `problem` says what is allowed.
  int whole(const std::string& name, int fallback, int lo, int hi,
            const std::string& problem) const {
    if (!given(name)) return fallback;
    const std::string& text = values_.at(name);
    int v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo ||
        v > hi)
      throw BadInput{name + ": " + in_quotes(text) + " " + problem};
    return v;
  }

  const std::string& text(const std::string& name) const {
    return values_.at(name);
  }

 private:
  CLI::App* app_;
  std::map<std::string, std::string> values_;
  std::map<std::string, bool> flags_;
};

// One result: a JSON field and a line of the table.
struct Row {
  std::string label;
  double value;
  std::string unit;
};

struct Report {
  Json json = Json::object();
  std::vector<Row> rows;
  std::string heading;  // the table's first line, when there is one

  // The response: the names of its curves and their levels at a frequency.
  std::vector<std::string> curve_names;
  std::function<std::vector<double>(double)> levels;

  void add(const std::string& field, const std::string& label, double value,
           const std::string& unit = {}) {
    if (!std::isfinite(value))
      throw BadInput{"the results are out of range for these inputs"};
    json[field] = value;
    rows.push_back({label, value, unit});
  }
};

// About three significant digits, never in exponent form.
std::string three_digits(double v) {
  int decimals = 0;
  if (v != 0)
    decimals = std::max(0, 2 - int(std::floor(std::log10(std::fabs(v)))));
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                         decimals);
  return std::string(buf, r.ptr);
}

std::string table(const Report& r) {
  std::size_t width = 0;
  for (const Row& row : r.rows) width = std::max(width, row.label.size());
  std::string out = r.heading.empty() ? "" : r.heading + "\n";
  for (const Row& row : r.rows) {
    std::string line = row.label +
                       std::string(width + 2 - row.label.size(), ' ') +
                       three_digits(row.value);
    if (!row.unit.empty()) line += " " + row.unit;
    out += line + "\n";
  }
  return out;
}

// ---- the commands ----

void define_closed(Inputs& in) {
  in.option("--vas", "L", "equivalent compliance volume Vas, in litres", true);
  in.option("--qts", "Q", "total Q of the driver, Qts", true);
  in.option("--fs", "HZ", "free-air resonance Fs, in Hz", true);
  in.option("--qtc", "Q",
            "total Q wanted in the box; default 0.707, the menu's "
            "maximally flat box");
}

void closed(const Inputs& in, Report& r) {
  float vas = in.positive_float("--vas");
  float qts = in.positive_float("--qts");
  float fs = in.positive_float("--fs");
  float qtc = in.given("--qtc") ? in.positive_float("--qtc") : 0.707f;
  if (qts >= qtc)
    throw BadInput{"--qts: " + in_quotes(in.text("--qts")) +
                   " is not below the Qtc of " + three_digits(qtc) +
                   ": a box only raises the Q, so no closed box reaches that "
                   "Qtc with this driver"};
  ClosedBoxSize s = closed_box_for_qtc(vas, qts, fs, qtc);
  r.add("alpha", "compliance ratio alpha", s.a);
  r.add("vab_l", "empty box volume Vab", s.vab, "L");
  r.add("vb_l", "box volume Vab/1.2 (menu)", s.vb, "L");
  r.add("fc_hz", "resonance in the box fc", s.fc, "Hz");
  r.add("f3_hz", "-3 dB point f3", closed_box_f3(s.fc, qtc), "Hz");
  r.curve_names = {"spl"};
  r.levels = [fc = double(s.fc), q = double(qtc)](double f) {
    return std::vector<double>{closed_box_db(f, fc, q)};
  };
}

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

void vented(const Inputs& in, Report& r) {
  float vas = in.positive_float("--vas");
  float qts = in.positive_float("--qts");
  float fs = in.positive_float("--fs");
  std::optional<double> fb = in.optional_positive("--fb");
  std::optional<double> d = in.optional_positive("--diameter");
  int ports = in.whole("--ports", 1, 1, 1000000,
                       "must be a whole number of at least 1");
  VentedBox b = vented_box(vas, qts, fs, fb);
  r.add("vb_l", "box volume (menu)", b.vb_l, "L");
  r.add("menu_tuning_hz", "tuning without ports (menu)", b.menu_tuning_hz,
        "Hz");
  r.add("f3_hz", "-3 dB point f3 (Keele)", b.f3_hz, "Hz");
  r.add("fb_hz", "tuning Fb", b.fb_hz, "Hz");
  r.add("alpha", "compliance ratio alpha", b.alpha);
  r.add("h", "tuning ratio h = Fb/Fs", b.h);
  double ql = in.given("--ql") ? in.positive("--ql") : 7;
  r.curve_names = {"spl"};
  r.levels = [=](double f) {
    return std::vector<double>{vented_box_db(f, fs, b.fb_hz, qts, b.alpha, ql)};
  };
  if (!d) return;
  VentedPort p = vented_port(vas, qts, fs, b, static_cast<float>(*d), ports);
  if (!(p.length_cm > 0))
    throw BadInput{"--diameter: " + in_quotes(in.text("--diameter")) +
                   " makes the port too narrow for this box and tuning: its "
                   "end-corrected length would be " +
                   three_digits(p.length_cm) + " cm"};
  r.add("port_area_cm2", "port area, all ports", p.area_cm2, "cm2");
  r.add("port_length_cm", "length of each port", p.length_cm, "cm");
  r.add("port_length_menu_cm", "port length (menu)", p.menu_length_cm, "cm");
  r.add("port_length_menu_each_cm", "length of each port (menu)",
        p.menu_each_cm, "cm");
}

void define_volume(Inputs& in) {
  in.option("--height", "CM", "inner height, in cm");
  in.option("--width", "CM", "inner width, in cm");
  in.option("--depth", "CM", "inner depth, in cm");
  in.option("--liters", "L",
            "a volume in litres, for dimensions in the proportion depth : "
            "width : height = 0.6 : 1 : 1.62");
}

void volume(const Inputs& in, Report& r) {
  const bool any =
      in.given("--height") || in.given("--width") || in.given("--depth");
  const bool all =
      in.given("--height") && in.given("--width") && in.given("--depth");
  if (in.given("--liters") == any || (any && !all))
    throw BadInput{
        "give either all of --height, --width and --depth, or "
        "--liters alone"};
  if (in.given("--liters")) {
    double liters = in.positive("--liters");
    Dimensions d = dimensions_for(liters);
    r.add("volume_l", "volume", liters, "L");
    r.add("height_cm", "height", d.height_cm, "cm");
    r.add("width_cm", "width", d.width_cm, "cm");
    r.add("depth_cm", "depth", d.depth_cm, "cm");
    return;
  }
  float h = in.positive_float("--height");
  float w = in.positive_float("--width");
  float d = in.positive_float("--depth");
  r.add("volume_l", "volume", volume_litres(h, w, d), "L");
}

void define_zobel(Inputs& in) {
  in.option("--re", "OHM", "DC resistance of the voice coil Re, in ohm", true);
  in.option("--le", "MH", "inductance of the voice coil Le, in mH", true);
}

void zobel_command(const Inputs& in, Report& r) {
  double re = in.positive("--re");
  double le = in.positive("--le");
  Zobel z = zobel(re, le);
  r.add("r_ohm", "resistor R", z.r_ohm, "ohm");
  r.add("c_uf", "capacitor C", z.c_uf, "uF");
}

void define_lpad(Inputs& in) {
  in.option("--impedance", "OHM", "nominal impedance of the driver, in ohm",
            true);
  in.option("--attenuation", "DB", "attenuation wanted, in dB", true);
}

void lpad_command(const Inputs& in, Report& r) {
  double z = in.positive("--impedance");
  double a = in.positive("--attenuation");
  LPad p = lpad(z, a);
  r.add("series_ohm", "series resistor", p.series_ohm, "ohm");
  r.add("parallel_ohm", "parallel resistor", p.parallel_ohm, "ohm");
}

void define_crossover(Inputs& in) {
  in.option("--freq", "HZ", "crossover frequency, in Hz", true);
  in.option("--tweeter", "OHM", "nominal impedance of the tweeter, in ohm",
            true);
  in.option("--woofer", "OHM", "nominal impedance of the woofer, in ohm", true);
  in.option("--order", "1|2|3|4", "order of the filters; default 2");
  in.option("--alignment", "NAME",
            "order 1: butterworth (default), menu; order 2: linkwitz-riley "
            "(default), butterworth, bessel, menu; order 3: butterworth; "
            "order 4: linkwitz-riley (default), butterworth");
}

Json parts_json(const std::vector<Part>& parts) {
  Json a = Json::array();
  for (const Part& p : parts) {
    a.push_back(
        {{"part", p.kind == Part::kCoil ? "L" : "C"},
         {"value", p.value},
         {"unit", p.kind == Part::kCoil ? "mH" : "uF"},
         {"position", p.position == Part::kSeries ? "series" : "shunt"}});
  }
  return a;
}

void add_parts(Report& r, const char* driver, const std::vector<Part>& parts) {
  for (const Part& p : parts) {
    std::string label = std::string(driver) +
                        (p.position == Part::kSeries ? " series " : " shunt ") +
                        (p.kind == Part::kCoil ? "L" : "C");
    if (!std::isfinite(p.value))
      throw BadInput{"the results are out of range for these inputs"};
    r.rows.push_back({label, p.value, p.kind == Part::kCoil ? "mH" : "uF"});
  }
}

void crossover(const Inputs& in, Report& r) {
  double f = in.positive("--freq");
  double zt = in.positive("--tweeter");
  double zw = in.positive("--woofer");
  int order = in.whole("--order", 2, 1, 4, "must be 1, 2, 3 or 4");
  std::vector<std::string_view> offered = alignments_for(order);
  std::string alignment = in.given("--alignment") ? in.text("--alignment")
                                                  : std::string(offered[0]);
  std::optional<Crossover> x = design_crossover(order, alignment, f, zt, zw);
  if (!x) {
    std::string list;
    for (std::string_view a : offered)
      list += (list.empty() ? "" : ", ") + std::string(a);
    throw BadInput{"--alignment: " + in_quotes(alignment) +
                   " is not offered for order " + std::to_string(order) +
                   " (choose from: " + list + ")"};
  }
  const char* polarity = x->tweeter_reversed ? "reversed" : "normal";
  r.json["order"] = x->order;
  r.json["alignment"] = std::string(x->alignment);
  r.json["tweeter_polarity"] = polarity;
  r.json["woofer"] = parts_json(x->woofer);
  r.json["tweeter"] = parts_json(x->tweeter);
  r.heading = "order " + std::to_string(order) + ", " +
              std::string(x->alignment) + ", tweeter polarity " + polarity;
  add_parts(r, "woofer", x->woofer);
  add_parts(r, "tweeter", x->tweeter);
  r.curve_names = {"woofer", "tweeter", "sum"};
  r.levels = [x = *x, zt, zw](double f) {
    CrossoverLevels l = crossover_db(x, zt, zw, f);
    return std::vector<double>{l.woofer_db, l.tweeter_db, l.sum_db};
  };
}

// The table of commands: each defines its options and computes its report.
struct Command {
  const char* name;
  const char* summary;
  const char* description;
  void (*define)(Inputs&);
  void (*compute)(const Inputs&, Report&);
  double fmin_hz = 0, fmax_hz = 0;  // the response's default range, if any
};

const Command kCommands[] = {
    {"crossover", "two-way crossover parts, orders 1 to 4",
     "The parts of a two-way passive crossover, in ladder order from the "
     "amplifier, each section into its driver's nominal impedance taken as a "
     "resistance. Tweeter polarity: reversed for order 2 (its sections are "
     "180 degrees apart); normal for orders 1 and 4; normal for order 3, "
     "whose Butterworth sections are 90 degrees apart at every frequency and "
     "sum flat with either polarity, so both drivers stay wired alike.",
     define_crossover, crossover, 20, 20000},
    {"closed", "closed box for a chosen total Q",
     "A closed box by Small's relations for a total Q of Qtc.", define_closed,
     closed, 10, 1000},
    {"vented", "vented box, its tuning and ports",
     "A vented box by the common empirical fits, with the menu's values "
     "beside the textbook ones.",
     define_vented, vented, 10, 1000},
    {"volume", "box volume from inner dimensions, or dimensions from a volume",
     "The inner volume of a box, or inner dimensions for a volume.",
     define_volume, volume},
    {"zobel", "Zobel network that flattens a voice coil's impedance",
     "A resistor and a capacitor across the driver that cancel the rise of "
     "its voice coil's impedance.",
     define_zobel, zobel_command},
    {"lpad", "L-pad that attenuates a driver",
     "A series and a parallel resistor that attenuate a driver while the "
     "amplifier still sees its nominal impedance.",
     define_lpad, lpad_command},
};

void define_response(Inputs& in, const Command& c) {
  in.flag("--response",
          "instead of the results, the frequency response as a CSV table");
  in.option("--svg", "FILE",
            "also writes a picture of the frequency response to FILE");
  in.option("--fmin", "HZ",
            "lowest frequency of the response; default " +
                three_digits(c.fmin_hz) + " Hz");
  in.option("--fmax", "HZ",
            "highest frequency of the response; default " +
                three_digits(c.fmax_hz) + " Hz");
}

// The shortest text that reads back as the same double.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The frequencies of the response, checked before anything is computed.
std::vector<double> response_frequencies(const Inputs& in, const Command& c) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  double fmin = in.given("--fmin") ? in.positive("--fmin") : c.fmin_hz;
  double fmax = in.given("--fmax") ? in.positive("--fmax") : c.fmax_hz;
  if (!(fmin < fmax)) {
    if (in.given("--fmin"))
      throw BadInput{"--fmin: " + in_quotes(in.text("--fmin")) +
                     " must be below --fmax (" + shortest(fmax) + ")"};
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " must be above --fmin (" + shortest(fmin) + ")"};
  }
  // Six decades at 24 points an octave keep the picture small.
  if (fmax / fmin > 1e6)
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " is more than six decades above --fmin (" + shortest(fmin) +
                   ")"};
  return log_frequencies(fmin, fmax);
}

// The command and its inputs, without the picture's own file name.
std::string title_of(const std::vector<std::string>& args) {
  std::string t = "rodelak";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--svg") {
      ++i;
      continue;
    }
    if (args[i].rfind("--svg=", 0) == 0) continue;
    t += " " + args[i];
  }
  return t;
}

CommandOutput usage_error(const std::string& message, const std::string& help) {
  CommandOutput o;
  o.status = 2;
  o.err = "rodelak: " + message + "\nTry '" + help + " --help'.\n";
  return o;
}

}  // namespace

CommandOutput run_command_line(const std::vector<std::string>& args) {
  CLI::App app{
      "Passive crossovers and loudspeaker boxes. Without arguments, rodelak "
      "runs its menu dialogue (in Swedish).",
      "rodelak"};
  app.set_version_flag("--version", "rodelak " RODELAK_VERSION);

  struct Entry {
    const Command* command;
    CLI::App* app;
    std::unique_ptr<Inputs> inputs;
  };
  std::vector<Entry> entries;
  entries.reserve(std::size(kCommands));
  for (const Command& c : kCommands) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->footer(c.description);
    entries.push_back({&c, sub, std::make_unique<Inputs>(sub)});
    Inputs& in = *entries.back().inputs;
    c.define(in);
    in.flag("--json", "one JSON object on stdout instead of the table");
    if (c.fmax_hz > 0) define_response(in, c);
  }

  // An unknown command is named as one, not as a stray argument.
  if (!args.empty() && (args[0].empty() || args[0][0] != '-') &&
      std::none_of(std::begin(kCommands), std::end(kCommands),
                   [&](const Command& c) { return args[0] == c.name; }))
    return usage_error("unknown command " + in_quotes(args[0]), "rodelak");

  std::string help = "rodelak";
  if (!args.empty() && args[0][0] != '-') help += " " + args[0];
  try {
    // CLI11 wants the arguments last first. "--vas=" is an empty value;
    // CLI11 would take the next argument as the value instead.
    std::vector<std::string> reversed;
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
      if (a->size() > 2 && a->compare(0, 2, "--") == 0 && a->back() == '=') {
        reversed.push_back("");
        reversed.push_back(a->substr(0, a->size() - 1));
      } else {
        reversed.push_back(*a);
      }
    }
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {0, app.help(), ""};
  } catch (const CLI::CallForVersion& e) {
    return {0, std::string(e.what()) + "\n", ""};
  } catch (const CLI::ExtrasError&) {
    std::vector<std::string> extra = app.remaining(true);
    std::string what = extra.empty() ? "" : extra.front();
    bool option = !what.empty() && what[0] == '-';
    return usage_error(
        (help == "rodelak" ? "" : help.substr(8) + ": ") +
            (option ? "unknown option " : "unexpected argument ") +
            in_quotes(what),
        help);
  } catch (const CLI::ParseError& e) {
    return usage_error(
        (help == "rodelak" ? "" : help.substr(8) + ": ") + e.what(), help);
  }

  for (Entry& e : entries) {
    if (!e.app->parsed()) continue;
    const Command& c = *e.command;
    const Inputs& in = *e.inputs;
    Report r;
    std::vector<double> frequencies;
    const bool response = c.fmax_hz > 0 && in.flag("--response");
    const bool svg = c.fmax_hz > 0 && in.given("--svg");
    try {
      if (c.fmax_hz > 0) frequencies = response_frequencies(in, c);
      c.compute(in, r);
    } catch (const BadInput& b) {
      return usage_error(std::string(c.name) + ": " + b.message, help);
    }

    Curves curves;
    if (response || svg) {
      curves.frequencies = frequencies;
      curves.names = r.curve_names;
      for (double f : frequencies) curves.rows.push_back(r.levels(f));
    }
    if (svg) {
      const std::string& file = in.text("--svg");
      std::string picture = response_svg(curves, title_of(args));
      if (int err = platform::write_file(file.c_str(), picture.data(),
                                         picture.size()))
        return {1, "",
                "rodelak: cannot write " + in_quotes(file) + ": " +
                    std::strerror(err) + "\n"};
    }
    if (response) return {0, response_csv(curves), ""};
    return {0, in.flag("--json") ? r.json.dump(2) + "\n" : table(r), ""};
  }
  return usage_error("no command given", "rodelak");
}

int command_line_main(int argc, const char* const argv[]) {
  platform::start();
  CommandOutput o =
      run_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.out.empty() &&
      !platform::write_all(platform::standard_output(), o.out.data(), o.out.size())) {
    int e = errno ? errno : EIO;
    std::fprintf(stderr, "rodelak: cannot write the results: %s\n",
                 std::strerror(e));
    return o.status == 0 ? 1 : o.status;
  }
  if (!o.err.empty()) std::fputs(o.err.c_str(), stderr);
  return o.status;
}
