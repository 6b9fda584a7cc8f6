// The circuit over a grid of frequencies (acoustics/circuit.h): its rows
// shared among threads, each part's stress followed for its peaks.
#include <algorithm>

#include "acoustics/circuit.h"
#include "acoustics/parallel_rows.h"

CircuitSolution solve_circuit(const Circuit& c, const std::vector<double>& f_hz,
                              const CircuitSolveOptions& options) {
  const std::size_t count = f_hz.size(), parts = c.parts.size();
  CircuitSolution s;
  if (count == 0) return s;
  // The rows in blocks: each part's stress at a block's rows, then taken in
  // the rows' order for its peaks, so that a row keeps no number per part.
  const std::size_t block = std::min<std::size_t>(count, 1024);
  // One system per thread, made by the thread that uses it.
  CircuitSystem first(c, options.factorization);
  const unsigned threads = threads_for_rows(
      block, first.seconds_per_solve() + 0.3e-6 * c.drivers.size(),
      options.threads);
  std::vector<std::optional<CircuitSystem>> systems(threads);
  systems[0] = std::move(first);
  s.rows.resize(count);
  s.stress_peaks.resize(parts);
  std::vector<double> stress(block * parts);
  std::size_t first_singular = count;
  for (std::size_t start = 0; start < count && first_singular == count;
       start += block) {
    const std::size_t rows = std::min(block, count - start);
    std::vector<std::size_t> singular(threads, count);  // per thread
    for_each_row_range(
        rows, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
          if (!systems[t]) systems[t].emplace(c, options.factorization);
          std::vector<DriverAt> at(c.drivers.size());
          SourceGains gains;
          for (std::size_t i = start + begin;
               i < start + end && i < singular[t]; ++i) {
            for (std::size_t d = 0; d < c.drivers.size(); ++d) {
              const CircuitDriver& k = c.drivers[d];
              at[d].impedance_ohm = k.impedance_ohm[i];
              at[d].response =
                  k.response.empty() ? std::complex<double>(1) : k.response[i];
            }
            source_gains_at_row(c, i, gains);
            std::optional<CircuitPoint> p =
                systems[t]->point_at(f_hz[i], at, gains);
            if (!p) {
              singular[t] = i;
              return;
            }
            for (std::size_t k = 0; k < parts; ++k)
              stress[(i - start) * parts + k] =
                  part_stress(c.parts[k], *p, f_hz[i]);
            s.rows[i] = std::move(static_cast<CircuitRow&>(*p));
          }
        });
    first_singular = *std::min_element(singular.begin(), singular.end());
    for (std::size_t i = 0; i < rows && first_singular == count; ++i)
      for (std::size_t k = 0; k < parts; ++k)
        s.stress_peaks[k].add(stress[i * parts + k]);
  }
  if (first_singular < count) {
    s.rows.clear();
    s.stress_peaks.clear();
    s.singular_hz = f_hz[first_singular];
  }
  return s;
}
