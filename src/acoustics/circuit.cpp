#include "acoustics/circuit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/driver.h"

namespace {

using Complex = std::complex<double>;

// The peaks among the rows that are refined: a few, for files whose noise
// makes a peak of every other row.
constexpr std::size_t kRefinedPeaks = 4;

// The golden ratio's conjugate, for the golden-section search.
const double kGolden = (std::sqrt(5.0) - 1) / 2;

// The largest of `g` on [lo, hi] in log10(f), for g unimodal there; 64
// steps leave the bracket 1e-13 of its width.
Extremum golden_maximum(double lo, double hi,
                        const std::function<double(double)>& g) {
  double a = std::log10(lo), b = std::log10(hi);
  double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
  double g1 = g(std::pow(10.0, x1)), g2 = g(std::pow(10.0, x2));
  for (int i = 0; i < 64; ++i) {
    if (g1 < g2) {
      a = x1;
      x1 = x2, g1 = g2;
      x2 = a + kGolden * (b - a);
      g2 = g(std::pow(10.0, x2));
    } else {
      b = x2;
      x2 = x1, g2 = g1;
      x1 = b - kGolden * (b - a);
      g1 = g(std::pow(10.0, x1));
    }
  }
  return g1 < g2 ? Extremum{std::pow(10.0, x2), g2}
                 : Extremum{std::pow(10.0, x1), g1};
}

}  // namespace

std::optional<CircuitPoint> solve_circuit_at(
    const Circuit& c, double f_hz, const std::vector<DriverAt>& drivers) {
  const double w = 2 * kPi * f_hz;
  const int n = c.node_count - 1;  // node unknowns; then the source's current
  Eigen::MatrixXcd m = Eigen::MatrixXcd::Zero(n + 1, n + 1);
  Eigen::VectorXcd rhs = Eigen::VectorXcd::Zero(n + 1);
  auto stamp = [&](int a, int b, Complex y) {
    if (a > 0) m(a - 1, a - 1) += y;
    if (b > 0) m(b - 1, b - 1) += y;
    if (a > 0 && b > 0) {
      m(a - 1, b - 1) -= y;
      m(b - 1, a - 1) -= y;
    }
  };
  for (const CircuitPart& p : c.parts) {
    Complex y = p.kind == CircuitPart::kResistor ? Complex(1 / p.value, 0)
                : p.kind == CircuitPart::kInductor
                    ? Complex(0, -1 / (w * p.value))
                    : Complex(0, w * p.value);
    stamp(p.a, p.b, y);
  }
  for (std::size_t d = 0; d < c.drivers.size(); ++d)
    stamp(c.drivers[d].a, c.drivers[d].b, 1.0 / drivers[d].impedance_ohm);
  if (c.source_plus > 0) {
    m(c.source_plus - 1, n) += 1;
    m(n, c.source_plus - 1) += 1;
  }
  if (c.source_minus > 0) {
    m(c.source_minus - 1, n) -= 1;
    m(n, c.source_minus - 1) -= 1;
  }
  rhs(n) = c.source_v;

  Eigen::FullPivLU<Eigen::MatrixXcd> lu(m);
  if (!lu.isInvertible()) return std::nullopt;
  Eigen::VectorXcd x = lu.solve(rhs);
  if (!x.allFinite()) return std::nullopt;

  CircuitPoint p;
  p.node_v.assign(c.node_count, 0.0);
  for (int i = 0; i < n; ++i) p.node_v[i + 1] = x(i);
  // The solved current flows into n+ from the circuit; the amplifier
  // delivers its opposite.
  p.load_ohm = c.source_v / -x(n);
  p.sum = 0;
  const double c_m_s = Air().c_m_s;
  for (std::size_t d = 0; d < c.drivers.size(); ++d) {
    const CircuitDriver& k = c.drivers[d];
    Complex v = p.node_v[k.a] - p.node_v[k.b];
    Complex delay = std::polar(1.0, -w * k.z_m / c_m_s);
    p.terminal_v.push_back(v);
    p.output.push_back(v / k.vref_v * drivers[d].response * delay);
    p.sum += p.output.back();
  }
  return p;
}

CircuitSolution solve_circuit(const Circuit& c,
                              const std::vector<double>& f_hz) {
  CircuitSolution s;
  s.rows.reserve(f_hz.size());
  std::vector<DriverAt> at(c.drivers.size());
  for (std::size_t i = 0; i < f_hz.size(); ++i) {
    for (std::size_t d = 0; d < c.drivers.size(); ++d) {
      const CircuitDriver& k = c.drivers[d];
      at[d].impedance_ohm = k.impedance_ohm[i];
      at[d].response = k.response.empty() ? Complex(1) : k.response[i];
    }
    std::optional<CircuitPoint> p = solve_circuit_at(c, f_hz[i], at);
    if (!p) {
      s.rows.clear();
      s.singular_hz = f_hz[i];
      return s;
    }
    s.rows.push_back(std::move(*p));
  }
  return s;
}

double part_stress(const CircuitPart& p, const CircuitPoint& point,
                   double f_hz) {
  const double v = std::abs(point.node_v[p.a] - point.node_v[p.b]);
  switch (p.kind) {
    case CircuitPart::kResistor:
      return v * v / p.value;
    case CircuitPart::kInductor:
      return v / (2 * kPi * f_hz * p.value);
    case CircuitPart::kCapacitor:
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
  for (std::size_t i : peaks) {
    Extremum e = golden_maximum(f_hz[i > 0 ? i - 1 : 0],
                                f_hz[i + 1 < n ? i + 1 : i], [&](double f) {
                                  std::optional<CircuitPoint> p = model(f);
                                  return p ? quantity(*p, f) : -HUGE_VAL;
                                });
    if (e.value > best.value) best = e;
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

std::optional<double> level_crossing(const std::vector<double>& f_hz,
                                     const std::vector<CircuitPoint>& rows,
                                     std::size_t low, std::size_t high,
                                     double from_hz, double to_hz,
                                     const CircuitModel& model) {
  auto louder = [&](const CircuitPoint& p) {
    return std::abs(p.output[low]) - std::abs(p.output[high]);
  };
  std::optional<double> best_hz;
  double best_level = -HUGE_VAL;
  auto consider = [&](double f, double level) {
    if (level > best_level) best_hz = f, best_level = level;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (f_hz[i] < from_hz || f_hz[i] > to_hz) continue;
    const double d = louder(rows[i]);
    if (d == 0) consider(f_hz[i], std::abs(rows[i].output[low]));
    if (i + 1 >= rows.size() || f_hz[i + 1] > to_hz) continue;
    const double next = louder(rows[i + 1]);
    if (!((d < 0 && next > 0) || (d > 0 && next < 0))) continue;
    // Bisection in log f: 64 halvings leave the ends a rounding apart.
    double lo = f_hz[i], hi = f_hz[i + 1];
    for (int n = 0; n < 64 && model; ++n) {
      const double mid = lo * std::sqrt(hi / lo);
      std::optional<CircuitPoint> p = model(mid);
      if (!p) break;
      ((louder(*p) > 0) == (d > 0) ? lo : hi) = mid;
    }
    const double f = lo * std::sqrt(hi / lo);
    std::optional<CircuitPoint> p = model ? model(f) : std::nullopt;
    consider(f, p ? std::abs(p->output[low]) : std::abs(rows[i].output[low]));
  }
  return best_hz;
}
