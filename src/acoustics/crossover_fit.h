// Fitting a crossover's parts to acoustic targets, then choosing the values
// that can be bought.
//
// The circuit is a function from the fitted parts' values (SI) to each
// driver's complex acoustic output at the grid's frequencies. At each
// frequency f of the fit range and for each targeted driver d, with its
// output A_d(f) in dB and its target T_d(f) = L + 20 log10 |H_d(j f / F)|,
// the residual is
//   A - T                      where T >= L - 30 dB,
//   max(0, A - (L - 30 dB))    where the target is deeper (a stop band need
//                              only be low enough);
// With a lowest load Zmin for the amplifier, each frequency of the fit
// range adds the penalty
//   w max(0, 20 log10(m Zmin / |Z(f)|)),  w = kLoadPenaltyWeight = 10,
//                                          m = kLoadMargin = 1.03,
// where Z is the load V/I: a load 1 dB below the limit weighs as much as a
// response 10 dB off its target, so the fit gives up response before load;
// the 3 % margin keeps the buyable values, off the fitted ones, above Zmin.
// The error is the root mean square of all residuals, in dB.
//
// The search is Levenberg-Marquardt (MINPACK's, in Eigen) on those
// residuals over one variable per part: the part's log(value), mapped into
// its bounds by log v = log lo + (log hi - log lo) (1 + sin x) / 2, so that
// every x is a value within the bounds; a value fitted linearly (a
// filter's gain or delay) likewise by v = lo + (hi - lo) (1 + sin x) / 2.
// It starts from the given values and
// restarts a few times from the best point so far, plain and nudged, in a
// fixed order: the same input gives the same result. Its Jacobian is exact
// where the problem gives the outputs' and the load's derivatives, by the
// chain rule through the residuals: d(20 log10 |A|) = 20/ln 10 Re(A* dA)/|A|^2
// (likewise for the load), 0 where a max(0, .) or a floor holds, times
// dv/dx = v (log hi - log lo) cos x / 2 ((hi - lo) cos x / 2 linearly);
// else by forward differences.
//
// Then each part goes to one of its two buyable neighbours: first the
// nearer in log, then single parts switch to their other neighbour while
// that lowers the error (the best switch first), until no switch does.
#ifndef RODELAK_ACOUSTICS_CROSSOVER_FIT_H
#define RODELAK_ACOUSTICS_CROSSOVER_FIT_H

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "acoustics/acoustic_target.h"
#include "acoustics/circuit.h"
#include "acoustics/circuit_sensitivity.h"
#include "acoustics/preferred_values.h"

// outputs[d][i]: driver d's output at frequency i, for the parts' values.
using CircuitOutputs =
    std::function<std::vector<std::vector<std::complex<double>>>(
        const std::vector<double>& values)>;

struct FitTarget {
  std::size_t driver;  // index into the outputs
  AcousticTarget target;
};

// The load |V/I| in ohm at each frequency of the grid, for the values.
using CircuitLoad =
    std::function<std::vector<double>(const std::vector<double>& values)>;

inline constexpr double kLoadPenaltyWeight = 10;
inline constexpr double kLoadMargin = 1.03;

struct FitProblem {
  std::vector<double> f_hz;    // the grid, rising, > 0
  std::vector<bool> in_range;  // which of f_hz the error counts
  std::vector<FitTarget> targets;
  double level_db;  // L
  CircuitOutputs outputs;
  double min_load_ohm = 0;  // Zmin; 0 for no limit
  CircuitLoad load;         // needed only with a limit
  // The outputs and the load with their derivatives by each value (k as in
  // `values`), for the exact Jacobian; empty for finite differences.
  std::function<CircuitSensitivities(const std::vector<double>& values)>
      derivatives;
};

// The residuals, in dB, for `values`, frequency by frequency and driver by
// driver within a frequency; then, with a limit, the load's penalties
// frequency by frequency.
std::vector<double> fit_residuals(const FitProblem& problem,
                                  const std::vector<double>& values);

// The root mean square of the residuals for `values`, in dB; 0 when none.
double fit_error_db(const FitProblem& problem,
                    const std::vector<double>& values);

// The same of the responses' residuals alone, without the load's
// penalties: the error a builder compares, the same with a limit or none
// (the penalties, mostly 0, would otherwise dilute it).
double response_error_db(const FitProblem& problem,
                         const std::vector<double>& values);

// d residual[j] / d values[k] as jacobian[j][k], the residuals in the order
// of fit_residuals; from problem.derivatives, which must be set.
std::vector<std::vector<double>> fit_jacobian(
    const FitProblem& problem, const std::vector<double>& values);

struct FitBounds {
  double lower, upper;  // 0 < lower < upper; lower < upper when `linear`
  bool linear = false;  // mapped linearly, not in log
};

// The solver's variables: x -> value within the bounds, as above. The
// variables are offset by a full turn of the sine, so that a start at the
// middle of every bound is not x = 0: the solver's first step bound is
// proportional to |x|, and would start from (almost) nothing there.
struct FitMapping {
  std::vector<FitBounds> bounds;
  std::vector<double> values(const std::vector<double>& x) const;
  std::vector<double> variables(const std::vector<double>& values) const;
  // dv/dx for each variable.
  std::vector<double> slopes(const std::vector<double>& x) const;
};

struct Fitted {
  std::vector<double> values;
  double error_db;
};

// The least-squares fit from `start` (each within its bounds), with up to
// three `restarts` after the first solve.
Fitted fit_parts(const FitProblem& problem, const std::vector<double>& start,
                 const std::vector<FitBounds>& bounds, int restarts = 3);

// From the fitted values and each part's two buyable neighbours, the
// chosen values and their error.
Fitted choose_buyable(const FitProblem& problem,
                      const std::vector<double>& fitted,
                      const std::vector<Bracket>& neighbours);

// The same step for any error of the values: the chosen values and their
// error by `error`.
Fitted choose_buyable(
    const std::function<double(const std::vector<double>&)>& error,
    const std::vector<double>& fitted, const std::vector<Bracket>& neighbours);

// Within 0.1 % of a bound (linearly: of the bounds' span), the fit has run
// into it: the part would go further if it could.
enum class BoundReached { kNone, kLower, kUpper };
BoundReached bound_reached(double value, const FitBounds& bounds);

// The level of `target`'s driver wired straight to its source (with several,
// the one driving it: driving_source of acoustics/circuit_check.h): the median,
// over the grid's frequencies where the target is above -3 dB, of
// 20 log10(|V| / vref |H(f)|) (H = 1 for a driver without a response).
// nullopt where the target is at or below -3 dB at every frequency. The fit's
// level, when none is given, is the lowest of its targets'.
std::optional<double> direct_level_db(const Circuit& c, const FitTarget& target,
                                      const std::vector<double>& f_hz);

// The summed response's lowest and highest level, 20 log10 |sum(f)|, over
// the frequencies of the fit range where any target is above -3 dB;
// nullopt where there are none. `sum` has one value per frequency.
struct LevelSpan {
  double min_db, max_db;
};
std::optional<LevelSpan> sum_span_db(
    const FitProblem& problem, const std::vector<std::complex<double>>& sum);

// The lowest of `load_ohm` (one per frequency) over the fit range, and where.
std::optional<Extremum> lowest_load_in_range(
    const FitProblem& problem, const std::vector<double>& load_ohm);

#endif
