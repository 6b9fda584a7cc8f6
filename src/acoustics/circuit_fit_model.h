// A circuit as the fit's model (acoustics/crossover_fit.h): the values it
// fits are the chosen parts' values (SI), then the chosen filters'
// parameters, each filter in the chain in front of one source:
//   NAME.f      its frequency (Hz; a Linkwitz transform's F0), fitted in log
//   NAME.q      its Q (a shelf's S when it is given so; a Linkwitz
//               transform's Q0), fitted in log
//   NAME.gain   its gain (dB), fitted linearly
//   NAME.delay  its delay (ms), fitted linearly
// At every set of values each chain with a fitted parameter is rebuilt
// (acoustics/filters.h FilterChain) and its response g_s(f) sampled on the
// grid as its source's gain. The Jacobian is exact by the chain rule:
//   d out / dq = (d out / d g_s)(d g_s / dq)
// with d out / d g_s by the adjoint (acoustics/circuit_sensitivity.h) and
// d g_s / dq by a central difference of the chain's closed form (steps of
// 1e-5 in log for a frequency or a Q, 1e-4 dB for a gain: the truncation
// about 1e-10 of the slope, the rounding about 1e-11); a delay's exactly,
// d g_s / d tau = -j 2 pi f g_s / 1000 per ms, also where the delay is
// realised in whole samples (there the response moves in steps, and the
// exact delay's slope is the direction a fit can take).
//
// With several sources the fit's load is, at each frequency, the lowest of
// the sources' |load|, so that the limit holds for every amplifier.
#ifndef RODELAK_ACOUSTICS_CIRCUIT_FIT_MODEL_H
#define RODELAK_ACOUSTICS_CIRCUIT_FIT_MODEL_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/filters.h"

enum class FilterParameter { kFrequency, kQ, kGain, kDelay };

// The parameter's value in `filter`; nullopt where its kind has none such.
std::optional<double> filter_parameter(const ActiveFilter& filter,
                                       FilterParameter parameter);
// `filter` with the parameter set to `value`; it must have it.
void set_filter_parameter(ActiveFilter& filter, FilterParameter parameter,
                          double value);
// A frequency and a Q in log, a gain and a delay linearly.
bool fitted_linearly(FilterParameter parameter);

// The chains in front of the circuit's sources.
struct SourceChains {
  std::vector<std::vector<ActiveFilter>> filters;  // per source, in order;
                                                   // none for no chains
  std::optional<double> sample_rate_hz;
  bool fractional_delay = false;
};

// A filter's parameter the fit moves: filters[source][filter]'s.
struct FittedFilter {
  std::size_t source, filter;
  FilterParameter parameter;
};

// `problem`'s outputs, load (and the limit) and derivatives for the values
// of c.parts[parts[k]] followed by those of `fitted`, solved on
// problem.f_hz. A set of values that makes a filter unrealisable
// (filter_refusal) silences its source (gain 0). Without chains the
// sources' gains are c's own.
void set_circuit_fit_model(FitProblem& problem, const Circuit& c,
                           const std::vector<std::size_t>& parts,
                           double min_load_ohm, const SourceChains& chains = {},
                           const std::vector<FittedFilter>& fitted = {});

// The fit's load |V/I| at each of `count` frequencies: the lowest of the
// sources' in each row of `s`; 0 where it has no rows (singular).
std::vector<double> fit_load_ohm(const CircuitSolution& s, std::size_t count);

// Each source's gains on `f_hz` from its chain (none for a source without
// filters), into c.sources[s].gain; false, and that source's gains 0, where
// a chain's filter is refused.
bool set_source_gains(Circuit& c, const SourceChains& chains,
                      const std::vector<double>& f_hz);

#endif
