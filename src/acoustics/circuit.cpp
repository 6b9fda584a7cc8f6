#include "acoustics/circuit.h"

#include <Eigen/Dense>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/air.h"

namespace {

using Complex = std::complex<double>;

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
    Complex y = p.kind == PartKind::kResistor   ? Complex(1 / p.value, 0)
                : p.kind == PartKind::kInductor ? Complex(0, -1 / (w * p.value))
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
  const double c_m_s = kSpeedOfSoundMS;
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
  s.stress_peaks.resize(c.parts.size());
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
      s.stress_peaks.clear();
      s.singular_hz = f_hz[i];
      return s;
    }
    for (std::size_t k = 0; k < c.parts.size(); ++k)
      s.stress_peaks[k].add(part_stress(c.parts[k], *p, f_hz[i]));
    s.rows.push_back(std::move(static_cast<CircuitRow&>(*p)));
  }
  return s;
}
