#include "acoustics/circuit_sensitivity.h"

#include <algorithm>
#include <stdexcept>

#include "acoustics/acoustics.h"
#include "acoustics/parallel_rows.h"

namespace {

using Complex = std::complex<double>;

// The derivative of a part's admittance with respect to its value.
Complex admittance_derivative(const CircuitPart& p, double w) {
  switch (p.kind) {
    case PartKind::kResistor:
      return -1 / (p.value * p.value);
    case PartKind::kInductor:
      return Complex(0, 1 / (w * p.value * p.value));
    case PartKind::kCapacitor:
      break;
  }
  return Complex(0, w);
}

}  // namespace

CircuitSensitivities circuit_sensitivities(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<std::size_t>& parts) {
  return circuit_sensitivities(c, f_hz, parts, CircuitSolveOptions{});
}

CircuitSensitivities circuit_sensitivities(
    const Circuit& c, const std::vector<double>& f_hz,
    const std::vector<std::size_t>& parts, const CircuitSolveOptions& options) {
  for (std::size_t k : parts)
    if (k >= c.parts.size())
      throw std::out_of_range("circuit_sensitivities: no part " +
                              std::to_string(k));
  const std::size_t count = f_hz.size(), drivers = c.drivers.size();
  CircuitSensitivities s;
  s.output.assign(drivers, std::vector<Complex>(count));
  s.d_output.assign(drivers, std::vector<std::vector<Complex>>(count));
  s.load_ohm.assign(count, 0.0);
  s.d_load_ohm.assign(count, {});
  if (count == 0) return s;

  CircuitSystem first(c, options.factorization);
  const unsigned threads = threads_for_rows(
      count, first.seconds_per_solve() * static_cast<double>(drivers + 2),
      options.threads);
  std::vector<std::optional<CircuitSystem>> systems(threads);
  systems[0] = std::move(first);
  std::vector<std::size_t> singular(threads, count);  // per thread
  for_each_row_range(
      count, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
        if (!systems[t]) systems[t].emplace(c, options.factorization);
        CircuitSystem& system = *systems[t];
        std::vector<DriverAt> at(drivers);
        std::vector<Complex> x, w;
        // The change of a quantity c'x for each part, from w = A'^-1 c.
        auto derivatives = [&](double omega, Complex scale) {
          std::vector<Complex> d(parts.size());
          for (std::size_t k = 0; k < parts.size(); ++k) {
            const CircuitPart& p = c.parts[parts[k]];
            d[k] = -scale * admittance_derivative(p, omega) *
                   (w[p.a] - w[p.b]) * (x[p.a] - x[p.b]);
          }
          return d;
        };
        for (std::size_t i = begin; i < end && i < singular[t]; ++i) {
          const double f = f_hz[i], omega = 2 * kPi * f;
          for (std::size_t d = 0; d < drivers; ++d) {
            const CircuitDriver& k = c.drivers[d];
            at[d].impedance_ohm = k.impedance_ohm[i];
            at[d].response = k.response.empty() ? Complex(1) : k.response[i];
          }
          if (!system.factorize(f, at) || !system.solve(x)) {
            singular[t] = i;
            return;
          }
          for (std::size_t d = 0; d < drivers; ++d) {
            const CircuitDriver& k = c.drivers[d];
            w.assign(x.size(), 0.0);
            w[k.a] += 1.0, w[k.b] -= 1.0;
            system.solve_transposed(w);
            const Complex g = driver_output(k, f, 1.0, at[d].response);
            s.output[d][i] =
                driver_output(k, f, x[k.a] - x[k.b], at[d].response);
            s.d_output[d][i] = derivatives(omega, g);
          }
          const Complex current = x[c.node_count];
          w.assign(x.size(), 0.0);
          w[c.node_count] = 1.0;
          system.solve_transposed(w);
          s.load_ohm[i] = c.source_v / -current;
          s.d_load_ohm[i] =
              derivatives(omega, c.source_v / (current * current));
        }
      });
  const std::size_t first_singular =
      *std::min_element(singular.begin(), singular.end());
  if (first_singular < count) {
    s = CircuitSensitivities{};
    s.singular_hz = f_hz[first_singular];
  }
  return s;
}
