#include "acoustics/circuit_analysis.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "acoustics/acoustics.h"
#include "acoustics/search.h"

namespace {

// A load's figure: the lowest |load| is the largest of its opposite.
double lowered_load(std::complex<double> z) { return -std::abs(z); }

// The figures of the sources' loads and the parts, the loads' first
// (`sources` of them: 0 for none).
LoadFigures load_and_part_figures(const Circuit& c,
                                  const std::vector<double>& f_hz,
                                  const CircuitSolution& s,
                                  const CircuitModel& model,
                                  std::size_t sources) {
  const std::size_t first = sources, count = first + c.parts.size();
  auto figures = [&](const CircuitPoint& p, double hz,
                     std::vector<double>& out) {
    for (std::size_t k = 0; k < sources; ++k) out[k] = lowered_load(p.loads[k]);
    for (std::size_t k = 0; k < c.parts.size(); ++k)
      out[first + k] = part_stress(c.parts[k], p, hz);
  };
  std::vector<RowPeaks> peaks(count);
  for (const CircuitRow& row : s.rows)
    for (std::size_t k = 0; k < sources; ++k)
      peaks[k].add(lowered_load(row.loads[k]));
  if (s.stress_peaks.size() == c.parts.size())
    std::copy(s.stress_peaks.begin(), s.stress_peaks.end(),
              peaks.begin() + static_cast<std::ptrdiff_t>(first));
  std::vector<std::optional<Extremum>> most =
      largest_each(f_hz, peaks, figures, model);
  LoadFigures out;
  for (std::size_t k = 0; k < sources; ++k) {
    if (most[k]) most[k]->value = -most[k]->value;
    out.lowest_loads.push_back(most[k]);
  }
  if (sources > 0) out.lowest_impedance = out.lowest_loads.front();
  out.stresses.assign(most.begin() + static_cast<std::ptrdiff_t>(first),
                      most.end());
  return out;
}

}  // namespace

double part_stress(const CircuitPart& p, const CircuitPoint& point,
                   double f_hz) {
  const double v = std::abs(point.node_v[p.a] - point.node_v[p.b]);
  switch (p.kind) {
    case PartKind::kResistor:
      return v * v / p.value;
    case PartKind::kInductor:
      return v / (2 * kPi * f_hz * p.value);
    case PartKind::kCapacitor:
      break;
  }
  return v;
}

CircuitModel cached_model(CircuitModel model) {
  if (!model) return model;
  auto kept = std::make_shared<std::map<double, std::optional<CircuitPoint>>>();
  return [model = std::move(model), kept](double f_hz) {
    auto found = kept->find(f_hz);
    if (found == kept->end()) found = kept->emplace(f_hz, model(f_hz)).first;
    return found->second;
  };
}

std::vector<std::optional<Extremum>> largest_each(
    const std::vector<double>& f_hz, const std::vector<RowPeaks>& peaks,
    const PointFigures& figures, const CircuitModel& model) {
  const std::size_t n = f_hz.size(), count = peaks.size();
  std::vector<std::optional<Extremum>> best(count);
  std::vector<std::vector<RowPeak>> highest(count);
  // The figures that peak at each row, with their values there.
  std::map<std::size_t, std::vector<std::pair<std::size_t, double>>> at_row;
  for (std::size_t k = 0; k < count; ++k) {
    highest[k] = peaks[k].highest();
    if (highest[k].empty()) continue;
    best[k] = Extremum{f_hz[highest[k].front().row], highest[k].front().value};
    if (n < 2 || !model) continue;
    for (const RowPeak& p : highest[k]) at_row[p.row].push_back({k, p.value});
  }
  // One search between each peak row's neighbours for all its figures.
  std::vector<std::vector<std::pair<std::size_t, SearchMaximum>>> found(count);
  std::vector<double> all(count);
  for (const auto& [i, at] : at_row) {
    std::vector<double> start_values;
    for (const auto& [k, value] : at) start_values.push_back(value);
    auto values = [&, &at = at](double log_f, std::vector<double>& out) {
      const double f = std::pow(10.0, log_f);
      std::optional<CircuitPoint> p = model(f);
      if (p) figures(*p, f, all);
      for (std::size_t j = 0; j < at.size(); ++j)
        out[j] = p ? all[at[j].first] : -HUGE_VAL;
    };
    const std::vector<SearchMaximum> m =
        brent_max_each(values, std::log10(f_hz[i > 0 ? i - 1 : 0]),
                       std::log10(f_hz[i + 1 < n ? i + 1 : i]),
                       std::log10(f_hz[i]), start_values);
    for (std::size_t j = 0; j < at.size(); ++j)
      found[at[j].first].push_back({i, m[j]});
  }
  // Each figure's peaks, highest first: one refined higher than the best
  // so far replaces it.
  for (std::size_t k = 0; k < count; ++k)
    for (const RowPeak& p : highest[k])
      for (const auto& [row, m] : found[k])
        if (row == p.row && higher_beyond_tie(m.value, best[k]->value))
          best[k] = Extremum{std::pow(10.0, m.x), m.value};
  return best;
}

std::optional<Extremum> largest(
    const std::vector<double>& f_hz, const std::vector<CircuitRow>& rows,
    const std::function<double(const CircuitRow&, double)>& quantity,
    const CircuitModel& model) {
  std::vector<RowPeaks> peaks(1);
  for (std::size_t i = 0; i < rows.size(); ++i)
    peaks[0].add(quantity(rows[i], f_hz[i]));
  return largest_each(
             f_hz, peaks,
             [&](const CircuitPoint& p, double hz, std::vector<double>& out) {
               out[0] = quantity(p, hz);
             },
             model)
      .front();
}

std::optional<Extremum> lowest_impedance(const std::vector<double>& f_hz,
                                         const std::vector<CircuitRow>& rows,
                                         const CircuitModel& model) {
  std::optional<Extremum> e = largest(
      f_hz, rows,
      [](const CircuitRow& p, double) { return lowered_load(p.load_ohm); },
      model);
  if (e) e->value = -e->value;
  return e;
}

std::vector<std::optional<Extremum>> lowest_loads(
    const std::vector<double>& f_hz, const std::vector<CircuitRow>& rows,
    const CircuitModel& model) {
  const std::size_t sources = rows.empty() ? 0 : rows.front().loads.size();
  std::vector<RowPeaks> peaks(sources);
  for (const CircuitRow& row : rows)
    for (std::size_t k = 0; k < sources; ++k)
      peaks[k].add(lowered_load(row.loads[k]));
  std::vector<std::optional<Extremum>> low = largest_each(
      f_hz, peaks,
      [sources](const CircuitPoint& p, double, std::vector<double>& out) {
        for (std::size_t k = 0; k < sources; ++k)
          out[k] = lowered_load(p.loads[k]);
      },
      model);
  for (std::optional<Extremum>& e : low)
    if (e) e->value = -e->value;
  return low;
}

std::vector<std::optional<Extremum>> part_stresses(
    const Circuit& c, const std::vector<double>& f_hz, const CircuitSolution& s,
    const CircuitModel& model) {
  return load_and_part_figures(c, f_hz, s, model, 0).stresses;
}

LoadFigures load_figures(const Circuit& c, const std::vector<double>& f_hz,
                         const CircuitSolution& s, const CircuitModel& model) {
  return load_and_part_figures(c, f_hz, s, model, c.sources.size());
}

std::vector<LevelCrossing> level_crossings(const std::vector<double>& f_hz,
                                           const std::vector<CircuitRow>& rows,
                                           std::size_t low, std::size_t high,
                                           double from_hz, double to_hz,
                                           const CircuitModel& model) {
  auto louder = [&](const CircuitRow& p) {
    return std::abs(p.output[low]) - std::abs(p.output[high]);
  };
  std::vector<LevelCrossing> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (f_hz[i] < from_hz || f_hz[i] > to_hz) continue;
    const double d = louder(rows[i]);
    if (d == 0) out.push_back({f_hz[i], std::abs(rows[i].output[low])});
    if (i + 1 >= rows.size() || f_hz[i + 1] > to_hz) continue;
    const double next = louder(rows[i + 1]);
    if (!((d < 0 && next > 0) || (d > 0 && next < 0))) continue;
    const double lo = std::log10(f_hz[i]), hi = std::log10(f_hz[i + 1]);
    const double x = model ? bisection(
                                 [&](double log_f) {
                                   std::optional<CircuitPoint> p =
                                       model(std::pow(10.0, log_f));
                                   return p && (louder(*p) > 0) == (d > 0);
                                 },
                                 lo, hi)
                           : (lo + hi) / 2;
    const double f = std::pow(10.0, x);
    std::optional<CircuitPoint> p = model ? model(f) : std::nullopt;
    out.push_back(
        {f, p ? std::abs(p->output[low]) : std::abs(rows[i].output[low])});
  }
  return out;
}

std::optional<double> level_crossing(const std::vector<double>& f_hz,
                                     const std::vector<CircuitRow>& rows,
                                     std::size_t low, std::size_t high,
                                     double from_hz, double to_hz,
                                     const CircuitModel& model) {
  std::optional<double> best_hz;
  double best_level = -HUGE_VAL;
  for (const LevelCrossing& x :
       level_crossings(f_hz, rows, low, high, from_hz, to_hz, model))
    if (x.level > best_level) best_hz = x.f_hz, best_level = x.level;
  return best_hz;
}

std::vector<DriverPair> driver_pairs(const std::vector<double>& f_hz,
                                     const std::vector<CircuitRow>& rows,
                                     const CircuitModel& model) {
  if (rows.empty()) return {};
  const std::size_t drivers = rows.front().output.size();
  std::vector<std::size_t> peak(drivers, 0), order(drivers);
  for (std::size_t d = 0; d < drivers; ++d) {
    order[d] = d;
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (std::abs(rows[i].output[d]) > std::abs(rows[peak[d]].output[d]))
        peak[d] = i;
  }
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return peak[a] < peak[b]; });
  std::vector<DriverPair> pairs;
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    const std::size_t a = order[k], b = order[k + 1];
    DriverPair p{a, b, f_hz[peak[a]], f_hz[peak[b]], peak[a] == peak[b], {}};
    if (!p.same_peak)
      p.crossing_hz = level_crossing(f_hz, rows, a, b, p.low_peak_hz,
                                     p.high_peak_hz, model);
    pairs.push_back(p);
  }
  return pairs;
}
