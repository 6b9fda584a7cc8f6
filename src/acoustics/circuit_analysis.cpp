#include "acoustics/circuit_analysis.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/search.h"

namespace {

// The peaks among the rows that are refined: a few, for files whose noise
// makes a peak of every other row.
constexpr std::size_t kRefinedPeaks = 4;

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

std::optional<Extremum> largest(
    const std::vector<double>& f_hz, const std::vector<CircuitPoint>& rows,
    const std::function<double(const CircuitPoint&, double)>& quantity,
    const CircuitModel& model) {
  if (rows.empty()) return std::nullopt;
  const std::size_t n = rows.size();
  std::vector<double> q(n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    q[i] = quantity(rows[i], f_hz[i]);
    if (q[i] > q[k]) k = i;
  }
  Extremum best{f_hz[k], q[k]};
  if (n < 2 || !model) return best;
  // The rows that are peaks of their own, highest first: a sharp one may
  // rise above the highest row between its neighbours.
  std::vector<std::size_t> peaks;
  for (std::size_t i = 0; i < n; ++i)
    if ((i == 0 || q[i] >= q[i - 1]) && (i + 1 == n || q[i] >= q[i + 1]))
      peaks.push_back(i);
  std::stable_sort(peaks.begin(), peaks.end(),
                   [&](std::size_t a, std::size_t b) { return q[a] > q[b]; });
  if (peaks.size() > kRefinedPeaks) peaks.resize(kRefinedPeaks);
  auto at = [&](double log_f) {
    const double f = std::pow(10.0, log_f);
    std::optional<CircuitPoint> p = model(f);
    return p ? quantity(*p, f) : -HUGE_VAL;
  };
  for (std::size_t i : peaks) {
    const double lo = f_hz[i > 0 ? i - 1 : 0], hi = f_hz[i + 1 < n ? i + 1 : i];
    SearchMaximum m = golden_section_max(at, std::log10(lo), std::log10(hi));
    if (m.value > best.value) best = {std::pow(10.0, m.x), m.value};
  }
  return best;
}

std::optional<Extremum> lowest_impedance(const std::vector<double>& f_hz,
                                         const std::vector<CircuitPoint>& rows,
                                         const CircuitModel& model) {
  std::optional<Extremum> e = largest(
      f_hz, rows,
      [](const CircuitPoint& p, double) { return -std::abs(p.load_ohm); },
      model);
  if (e) e->value = -e->value;
  return e;
}

std::vector<std::optional<Extremum>> part_stresses(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<CircuitPoint>& rows, const CircuitModel& model) {
  std::vector<std::optional<Extremum>> out;
  for (const CircuitPart& part : c.parts)
    out.push_back(largest(
        f_hz, rows,
        [&](const CircuitPoint& point, double hz) {
          return part_stress(part, point, hz);
        },
        model));
  return out;
}

std::vector<LevelCrossing> level_crossings(
    const std::vector<double>& f_hz, const std::vector<CircuitPoint>& rows,
    std::size_t low, std::size_t high, double from_hz, double to_hz,
    const CircuitModel& model) {
  auto louder = [&](const CircuitPoint& p) {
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
                                     const std::vector<CircuitPoint>& rows,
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
                                     const std::vector<CircuitPoint>& rows,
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
