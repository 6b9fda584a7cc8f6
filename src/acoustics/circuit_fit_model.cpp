#include "acoustics/circuit_fit_model.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "acoustics/acoustics.h"
#include "acoustics/circuit_sensitivity.h"

namespace {

using Complex = std::complex<double>;
using Kind = ActiveFilter::Kind;

// The circuit solved for the fitted values, once per set of values: the fit
// asks for the outputs and then the load of the same values. A fit solves
// its small grid thousands of times: on the calling thread, as threads
// started for each solve cost more than they share, and dense up to 30
// unknowns, as the sparse pattern analysed anew for each solve costs more
// than it saves there (a 30-part fit of 18 unknowns: 8 s of CPU time dense,
// 15 s sparse).
CircuitSolveOptions fit_solve_options(const Circuit& c) {
  return {c.node_count <= 30 ? CircuitFactorization::kDense
                             : CircuitFactorization::kAuto,
          1};
}

// One chain's response on the grid; false where it cannot be realised.
bool chain_response(const std::vector<ActiveFilter>& filters,
                    const SourceChains& chains, const std::vector<double>& f,
                    std::vector<Complex>& out) {
  out.assign(f.size(), 0.0);
  for (const ActiveFilter& a : filters)
    if (filter_refusal(a, chains.sample_rate_hz)) return false;
  const FilterChain chain(filters, chains.sample_rate_hz,
                          chains.fractional_delay);
  for (std::size_t i = 0; i < f.size(); ++i) out[i] = chain.response(f[i]);
  return true;
}

class FitEvaluator {
 public:
  FitEvaluator(const Circuit& c, std::vector<std::size_t> parts,
               std::vector<double> f, SourceChains chains,
               std::vector<FittedFilter> fitted)
      : work_(c),
        parts_(std::move(parts)),
        f_(std::move(f)),
        chains_(std::move(chains)),
        fitted_(std::move(fitted)),
        options_(fit_solve_options(c)) {
    if (!chains_.filters.empty()) set_source_gains(work_, chains_, f_);
  }

  const CircuitSolution& solve(const std::vector<double>& values) {
    if (!solved_ || values != values_) {
      set(values);
      solution_ = solve_circuit(work_, f_, options_);
      values_ = values, solved_ = true;
    }
    return solution_;
  }

  CircuitSensitivities sensitivities(const std::vector<double>& values) {
    set(values);
    CircuitSensitivities s = circuit_sensitivities(work_, f_, parts_, options_);
    if (s.singular_hz) return s;
    // Each fitted filter's d g / dq, then by the chain rule.
    const std::size_t sources = work_.sources.size();
    for (std::size_t j = 0; j < fitted_.size(); ++j) {
      const FittedFilter& q = fitted_[j];
      const std::vector<Complex> dg = gain_slope(q);
      for (std::size_t d = 0; d < s.d_output.size(); ++d)
        for (std::size_t i = 0; i < f_.size(); ++i)
          s.d_output[d][i].push_back(s.d_output_gain[d][i][q.source] * dg[i]);
      for (std::size_t u = 0; u < sources; ++u)
        for (std::size_t i = 0; i < f_.size(); ++i)
          s.d_loads[u][i].push_back(s.d_loads_gain[u][i][q.source] * dg[i]);
    }
    // The fit's load: the lowest of the sources' at each frequency.
    for (std::size_t i = 0; i < f_.size(); ++i) {
      std::size_t low = 0;
      for (std::size_t u = 1; u < sources; ++u)
        if (std::abs(s.loads[u][i]) < std::abs(s.loads[low][i])) low = u;
      s.load_ohm[i] = s.loads[low][i];
      s.d_load_ohm[i] = s.d_loads[low][i];
    }
    return s;
  }

 private:
  void set(const std::vector<double>& values) {
    for (std::size_t k = 0; k < parts_.size(); ++k)
      work_.parts[parts_[k]].value = values[k];
    if (fitted_.empty()) return;
    std::vector<bool> moved(chains_.filters.size(), false);
    for (std::size_t j = 0; j < fitted_.size(); ++j) {
      const FittedFilter& q = fitted_[j];
      ActiveFilter& a = chains_.filters[q.source][q.filter];
      const double v = values[parts_.size() + j];
      if (filter_parameter(a, q.parameter) != v) {
        set_filter_parameter(a, q.parameter, v);
        moved[q.source] = true;
      }
    }
    for (std::size_t s = 0; s < moved.size(); ++s)
      if (moved[s])
        chain_response(chains_.filters[s], chains_, f_, work_.sources[s].gain);
  }

  // d g_s / dq on the grid for the parameter q as it is set.
  std::vector<Complex> gain_slope(const FittedFilter& q) const {
    const std::vector<Complex>& g = work_.sources[q.source].gain;
    std::vector<Complex> slope(f_.size(), 0.0);
    std::vector<ActiveFilter> filters = chains_.filters[q.source];
    ActiveFilter& a = filters[q.filter];
    const double v = *filter_parameter(a, q.parameter);
    if (q.parameter == FilterParameter::kDelay) {
      for (std::size_t i = 0; i < f_.size(); ++i)
        slope[i] = Complex(0, -2 * kPi * f_[i] / 1000) * g[i];
      return slope;
    }
    const bool linear = fitted_linearly(q.parameter);
    const double h = linear ? 1e-4 : 1e-5;
    const double up = linear ? v + h : v * std::exp(h);
    const double down = linear ? v - h : v * std::exp(-h);
    std::vector<Complex> above, below;
    set_filter_parameter(a, q.parameter, up);
    const bool ok_above = chain_response(filters, chains_, f_, above);
    set_filter_parameter(a, q.parameter, down);
    const bool ok_below = chain_response(filters, chains_, f_, below);
    if (!ok_above || !ok_below) return slope;
    for (std::size_t i = 0; i < f_.size(); ++i)
      slope[i] = (above[i] - below[i]) / (up - down);
    return slope;
  }

  Circuit work_;  // a working copy: the drivers' curves are not copied again
  std::vector<std::size_t> parts_;
  std::vector<double> f_;
  SourceChains chains_;  // as last set
  std::vector<FittedFilter> fitted_;
  CircuitSolveOptions options_;
  std::vector<double> values_;
  CircuitSolution solution_;
  bool solved_ = false;
};

bool has_frequency(Kind k) {
  return k != Kind::kGain && k != Kind::kDelay && k != Kind::kInvert &&
         k != Kind::kBiquad;
}

bool has_q(Kind k) {
  switch (k) {
    case Kind::kLowpass2:
    case Kind::kHighpass2:
    case Kind::kBandpass:
    case Kind::kNotch:
    case Kind::kAllpass:
    case Kind::kPeak:
    case Kind::kLowshelf:
    case Kind::kHighshelf:
    case Kind::kLinkwitz:
      return true;
    default:
      return false;
  }
}

bool has_gain(Kind k) {
  return k == Kind::kPeak || k == Kind::kLowshelf || k == Kind::kHighshelf ||
         k == Kind::kGain;
}

}  // namespace

std::optional<double> filter_parameter(const ActiveFilter& filter,
                                       FilterParameter parameter) {
  switch (parameter) {
    case FilterParameter::kFrequency:
      if (has_frequency(filter.kind)) return filter.f_hz;
      break;
    case FilterParameter::kQ:
      if (has_q(filter.kind)) return filter.q;
      break;
    case FilterParameter::kGain:
      if (has_gain(filter.kind)) return filter.gain_db;
      break;
    case FilterParameter::kDelay:
      if (filter.kind == Kind::kDelay) return filter.delay_ms;
      break;
  }
  return std::nullopt;
}

void set_filter_parameter(ActiveFilter& filter, FilterParameter parameter,
                          double value) {
  switch (parameter) {
    case FilterParameter::kFrequency:
      filter.f_hz = value;
      break;
    case FilterParameter::kQ:
      filter.q = value;
      break;
    case FilterParameter::kGain:
      filter.gain_db = value;
      break;
    case FilterParameter::kDelay:
      filter.delay_ms = value;
      break;
  }
}

std::vector<double> fit_load_ohm(const CircuitSolution& s, std::size_t count) {
  std::vector<double> load(count, 0.0);
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    load[i] = std::abs(s.rows[i].load_ohm);
    for (Complex z : s.rows[i].loads) load[i] = std::min(load[i], std::abs(z));
  }
  return load;
}

bool fitted_linearly(FilterParameter parameter) {
  return parameter == FilterParameter::kGain ||
         parameter == FilterParameter::kDelay;
}

bool set_source_gains(Circuit& c, const SourceChains& chains,
                      const std::vector<double>& f_hz) {
  bool all = true;
  for (std::size_t s = 0; s < c.sources.size(); ++s) {
    if (s >= chains.filters.size() || chains.filters[s].empty()) {
      c.sources[s].gain.clear();
      continue;
    }
    all &= chain_response(chains.filters[s], chains, f_hz, c.sources[s].gain);
  }
  return all;
}

void set_circuit_fit_model(FitProblem& problem, const Circuit& c,
                           const std::vector<std::size_t>& parts,
                           double min_load_ohm, const SourceChains& chains,
                           const std::vector<FittedFilter>& fitted) {
  const std::vector<double>& f = problem.f_hz;
  auto evaluator = std::make_shared<FitEvaluator>(c, parts, f, chains, fitted);
  // A singular circuit gives no rows: every output 0.
  problem.outputs = [evaluator, drivers = c.drivers.size(),
                     count = f.size()](const std::vector<double>& values) {
    const CircuitSolution& s = evaluator->solve(values);
    std::vector<std::vector<std::complex<double>>> out(
        drivers, std::vector<std::complex<double>>(count, 0.0));
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      for (std::size_t d = 0; d < drivers; ++d) out[d][i] = s.rows[i].output[d];
    return out;
  };
  problem.min_load_ohm = min_load_ohm;
  problem.load = [evaluator,
                  count = f.size()](const std::vector<double>& values) {
    return fit_load_ohm(evaluator->solve(values), count);
  };
  problem.derivatives = [evaluator](const std::vector<double>& values) {
    return evaluator->sensitivities(values);
  };
}
