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
// the error is the root mean square of all residuals, in dB.
//
// The search is Levenberg-Marquardt (MINPACK's, in Eigen) on those
// residuals over one variable per part: the part's log(value), mapped into
// its bounds by log v = log lo + (log hi - log lo) (1 + sin x) / 2, so that
// every x is a value within the bounds. It starts from the given values and
// restarts a few times from the best point so far, plain and nudged, in a
// fixed order: the same input gives the same result.
//
// Then each part goes to one of its two buyable neighbours: first the
// nearer in log, then single parts switch to their other neighbour while
// that lowers the error (the best switch first), until no switch does.
#ifndef RODELAK_ACOUSTICS_CROSSOVER_FIT_H
#define RODELAK_ACOUSTICS_CROSSOVER_FIT_H

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

#include "acoustics/acoustic_target.h"
#include "acoustics/preferred_values.h"

// outputs[d][i]: driver d's output at frequency i, for the parts' values.
using CircuitOutputs =
    std::function<std::vector<std::vector<std::complex<double>>>(
        const std::vector<double>& values)>;

struct FitTarget {
  std::size_t driver;  // index into the outputs
  AcousticTarget target;
};

struct FitProblem {
  std::vector<double> f_hz;    // the grid, rising, > 0
  std::vector<bool> in_range;  // which of f_hz the error counts
  std::vector<FitTarget> targets;
  double level_db;  // L
  CircuitOutputs outputs;
};

// The residuals, in dB, for `values`, frequency by frequency and driver by
// driver within a frequency.
std::vector<double> fit_residuals(const FitProblem& problem,
                                  const std::vector<double>& values);

// The root mean square of the residuals for `values`, in dB; 0 when none.
double fit_error_db(const FitProblem& problem,
                    const std::vector<double>& values);

struct FitBounds {
  double lower, upper;  // 0 < lower < upper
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

#endif
