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
  const std::size_t count = f_hz.size(), drivers = c.drivers.size(),
                    sources = c.sources.size();
  CircuitSensitivities s;
  s.output.assign(drivers, std::vector<Complex>(count));
  s.d_output.assign(drivers, std::vector<std::vector<Complex>>(count));
  s.d_output_gain.assign(drivers, std::vector<std::vector<Complex>>(count));
  s.loads.assign(sources, std::vector<Complex>(count));
  s.d_loads.assign(sources, std::vector<std::vector<Complex>>(count));
  s.d_loads_gain.assign(sources, std::vector<std::vector<Complex>>(count));
  if (count == 0) {
    s.load_ohm.clear();
    s.d_load_ohm.clear();
    return s;
  }

  CircuitSystem first(c, options.factorization);
  const unsigned threads = threads_for_rows(
      count,
      first.seconds_per_solve() * static_cast<double>(drivers + sources + 1),
      options.threads);
  std::vector<std::optional<CircuitSystem>> systems(threads);
  systems[0] = std::move(first);
  std::vector<std::size_t> singular(threads, count);  // per thread
  const std::size_t currents = static_cast<std::size_t>(c.node_count);
  for_each_row_range(
      count, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
        if (!systems[t]) systems[t].emplace(c, options.factorization);
        CircuitSystem& system = *systems[t];
        std::vector<DriverAt> at(drivers);
        SourceGains gains;
        std::vector<Complex> x, w, unit;
        // The change of a quantity c'x for each part, from w = A'^-1 c and
        // the solution `v`.
        auto derivatives = [&](double omega, Complex scale,
                               const std::vector<Complex>& v) {
          std::vector<Complex> d(parts.size());
          for (std::size_t k = 0; k < parts.size(); ++k) {
            const CircuitPart& p = c.parts[parts[k]];
            d[k] = -scale * admittance_derivative(p, omega) *
                   (w[p.a] - w[p.b]) * (v[p.a] - v[p.b]);
          }
          return d;
        };
        // The change of c'x for each source's gain: V_t w_t.
        auto by_gains = [&](Complex scale) {
          std::vector<Complex> d(sources);
          for (std::size_t u = 0; u < sources; ++u)
            d[u] = scale * c.sources[u].v * w[currents + u];
          return d;
        };
        for (std::size_t i = begin; i < end && i < singular[t]; ++i) {
          const double f = f_hz[i], omega = 2 * kPi * f;
          for (std::size_t d = 0; d < drivers; ++d) {
            const CircuitDriver& k = c.drivers[d];
            at[d].impedance_ohm = k.impedance_ohm[i];
            at[d].response = k.response.empty() ? Complex(1) : k.response[i];
          }
          source_gains_at_row(c, i, gains);
          if (!system.factorize(f, at) || !system.solve(x, gains)) {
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
            s.d_output[d][i] = derivatives(omega, g, x);
            s.d_output_gain[d][i] = by_gains(g);
          }
          for (std::size_t u = 0; u < sources; ++u) {
            w.assign(x.size(), 0.0);
            w[currents + u] = 1.0;
            system.solve_transposed(w);
            const Complex e =
                gains.empty() ? c.sources[u].v : c.sources[u].v * gains[u];
            s.loads[u][i] = system.load_of(u, x, gains);
            if (e != Complex(0)) {
              const Complex current = x[currents + u];
              const Complex scale = e / (current * current);
              s.d_loads[u][i] = derivatives(omega, scale, x);
              s.d_loads_gain[u][i] = by_gains(scale);
              s.d_loads_gain[u][i][u] -= c.sources[u].v / current;
            } else {
              s.d_loads[u][i].assign(parts.size(), 0.0);
              s.d_loads_gain[u][i].assign(sources, 0.0);
              if (system.solve_source(u, unit)) {
                const Complex current = unit[currents + u];
                s.d_loads[u][i] =
                    derivatives(omega, 1.0 / (current * current), unit);
              }
            }
          }
        }
      });
  const std::size_t first_singular =
      *std::min_element(singular.begin(), singular.end());
  if (first_singular < count) {
    s = CircuitSensitivities{};
    s.singular_hz = f_hz[first_singular];
    return s;
  }
  s.load_ohm = s.loads.front();
  s.d_load_ohm = s.d_loads.front();
  return s;
}
