// crossover: the parts of a two-way crossover, orders 1 to 4.
#include <optional>
#include <string>

#include "acoustics/response.h"
#include "cli/commands.h"
#include "cli/crossover_designs.h"
#include "cli/crossover_simulation.h"
#include "cli/response_options.h"

namespace {

Value parts_json(const std::vector<Part>& parts) {
  Value a = Value::list();
  for (const Part& p : parts) {
    a.push_back(Value::record(
        {{"part", std::string(1, part_kind_info(p.kind).letter)},
         {"value", p.value},
         {"unit", part_kind_info(p.kind).display_unit},
         {"position", p.position == Part::kSeries ? "series" : "shunt"}}));
  }
  return a;
}

void add_parts(Report& r, const char* driver, const std::vector<Part>& parts) {
  for (const Part& p : parts) {
    std::string label = std::string(driver) +
                        (p.position == Part::kSeries ? " series " : " shunt ") +
                        part_kind_info(p.kind).letter;
    r.add_row(label, p.value, part_kind_info(p.kind).display_unit);
  }
}

// The drivers' and the sum's levels on resistances of their nominal
// impedances.
void add_curves(const Crossover& x, double zt, double zw, Report& r) {
  std::vector<double> woofer, tweeter, sum;
  for (double f : r.frequencies) {
    const CrossoverLevels l = crossover_db(x, zt, zw, f);
    woofer.push_back(l.woofer_db);
    tweeter.push_back(l.tweeter_db);
    sum.push_back(l.sum_db);
  }
  r.add_curve("woofer", std::move(woofer));
  r.add_curve("tweeter", std::move(tweeter));
  r.add_curve("sum", std::move(sum));
}

}  // namespace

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
  define_crossover_simulation_options(in);
}

void run_crossover(const Inputs& in, Report& r) {
  double f = in.positive("--freq");
  double zt = in.positive("--tweeter");
  double zw = in.positive("--woofer");
  int order = in.whole("--order", 2, 1, 4, "must be 1, 2, 3 or 4");
  std::vector<std::string_view> offered = offered_alignments(order);
  std::string alignment = in.given("--alignment") ? in.text("--alignment")
                                                  : std::string(offered[0]);
  std::optional<Crossover> x =
      design_offered_crossover(order, alignment, f, zt, zw);
  if (!x) {
    std::string list;
    for (std::string_view a : offered)
      list += (list.empty() ? "" : ", ") + std::string(a);
    throw BadInput{"--alignment: " + in_quotes(alignment) +
                   " is not offered for order " + std::to_string(order) +
                   " (choose from: " + list + ")"};
  }
  const char* polarity = x->tweeter_reversed ? "reversed" : "normal";
  r.add_field("order", x->order);
  r.add_field("alignment", std::string(x->alignment));
  r.add_field("tweeter_polarity", polarity);
  r.add_field("woofer", parts_json(x->woofer));
  r.add_field("tweeter", parts_json(x->tweeter));
  r.heading = "order " + std::to_string(order) + ", " +
              std::string(x->alignment) + ", tweeter polarity " + polarity;
  add_parts(r, "woofer", x->woofer);
  add_parts(r, "tweeter", x->tweeter);
  if (response_shown(in)) add_curves(*x, zt, zw, r);
  add_crossover_simulation(in, *x, f, zt, zw, r);
}
