#include "acoustics/crossover_fit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>
#include <utility>

#include "acoustics/acoustics.h"
#include "acoustics/circuit_check.h"
#include "acoustics/least_squares.h"

namespace {

// A stop band need only be this far below the level.
constexpr double kStopBandDb = 30;
// Below any output a driver gives: keeps a silent driver's dB finite.
constexpr double kFloorDb = -400;

// The sine's offset: see FitMapping.
constexpr double kOffset = 2 * kPi;

std::vector<double> to_vector(const Eigen::VectorXd& x) {
  return std::vector<double>(x.data(), x.data() + x.size());
}

// The residuals as Eigen's solvers take them, padded with zeros to at least
// one per variable; with the problem's derivatives, the exact Jacobian.
struct ResidualFunctor : LeastSquaresFunctor {
  const FitProblem* problem;
  const FitMapping* mapping;
  int count;

  int inputs() const { return int(mapping->bounds.size()); }
  int values() const { return count; }

  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    std::vector<double> r =
        fit_residuals(*problem, mapping->values(to_vector(x)));
    f.setZero(count);
    for (std::size_t i = 0; i < r.size(); ++i) f[Eigen::Index(i)] = r[i];
    return 0;
  }

  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    const std::vector<double> v = to_vector(x);
    const std::vector<double> slope = mapping->slopes(v);
    std::vector<std::vector<double>> j =
        fit_jacobian(*problem, mapping->values(v));
    jac.setZero(count, x.size());
    for (std::size_t row = 0; row < j.size(); ++row)
      for (std::size_t k = 0; k < slope.size(); ++k)
        jac(Eigen::Index(row), Eigen::Index(k)) = j[row][k] * slope[k];
    return 0;
  }
};

// Runs Levenberg-Marquardt from x on `functor`, with or without its df.
template <class Functor>
void minimize(Functor& functor, Eigen::VectorXd& x, int maxfev) {
  Eigen::LevenbergMarquardt<Functor> solver(functor);
  solver.parameters.maxfev = maxfev;
  solver.minimize(x);
}

// d(20 log10 |h|) by each k from dh, h != 0.
void add_level_slopes(std::complex<double> h,
                      const std::vector<std::complex<double>>& dh, double scale,
                      std::vector<double>& row) {
  const double k = scale * 20 / std::log(10.0) / std::norm(h);
  for (std::size_t i = 0; i < dh.size(); ++i)
    row[i] = k * std::real(std::conj(h) * dh[i]);
}

double rms(const std::vector<double>& r) {
  if (r.empty()) return 0;
  double sum = 0;
  for (double x : r) sum += x * x;
  return std::sqrt(sum / double(r.size()));
}

}  // namespace

std::vector<double> fit_residuals(const FitProblem& problem,
                                  const std::vector<double>& values) {
  std::vector<std::vector<std::complex<double>>> out = problem.outputs(values);
  std::vector<double> r;
  const double floor_db = problem.level_db - kStopBandDb;
  for (std::size_t i = 0; i < problem.f_hz.size(); ++i) {
    if (!problem.in_range[i]) continue;
    for (const FitTarget& t : problem.targets) {
      double a = std::max(kFloorDb, level_db(out[t.driver][i]));
      double target = problem.level_db +
                      level_db(target_response(t.target, problem.f_hz[i]));
      r.push_back(target >= floor_db ? a - target
                                     : std::max(0.0, a - floor_db));
    }
  }
  if (problem.min_load_ohm > 0) {
    // A singular circuit's load of 0 as a very low one, so that the penalty
    // stays finite.
    std::vector<double> load = problem.load(values);
    for (double& z : load) z = std::max(z, 1e-9);
    for (std::size_t i = 0; i < problem.f_hz.size(); ++i)
      if (problem.in_range[i])
        r.push_back(
            kLoadPenaltyWeight *
            std::max(0.0, 20 * std::log10(kLoadMargin * problem.min_load_ohm /
                                          load[i])));
  }
  return r;
}

std::vector<std::vector<double>> fit_jacobian(
    const FitProblem& problem, const std::vector<double>& values) {
  const CircuitSensitivities s = problem.derivatives(values);
  const std::size_t parts = values.size();
  std::vector<std::vector<double>> jac;
  // A singular circuit's outputs are 0 and its load very low: every
  // residual on its floor, none moving.
  const bool singular = s.singular_hz.has_value();
  const double floor_db = problem.level_db - kStopBandDb;
  for (std::size_t i = 0; i < problem.f_hz.size(); ++i) {
    if (!problem.in_range[i]) continue;
    for (const FitTarget& t : problem.targets) {
      std::vector<double>& row = jac.emplace_back(parts, 0.0);
      if (singular) continue;
      const std::complex<double> a = s.output[t.driver][i];
      const double db = level_db(a);
      const double target = problem.level_db + level_db(target_response(
                                                   t.target, problem.f_hz[i]));
      if (db > kFloorDb && (target >= floor_db || db > floor_db))
        add_level_slopes(a, s.d_output[t.driver][i], 1, row);
    }
  }
  if (problem.min_load_ohm > 0)
    for (std::size_t i = 0; i < problem.f_hz.size(); ++i) {
      if (!problem.in_range[i]) continue;
      std::vector<double>& row = jac.emplace_back(parts, 0.0);
      if (singular) continue;
      const std::complex<double> z = s.load_ohm[i];
      if (std::abs(z) > 1e-9 &&
          kLoadMargin * problem.min_load_ohm > std::abs(z))
        add_level_slopes(z, s.d_load_ohm[i], -kLoadPenaltyWeight, row);
    }
  return jac;
}

namespace {

// A bound's ends on the axis the value is mapped on.
std::pair<double, double> axis_of(const FitBounds& b) {
  return b.linear ? std::pair(b.lower, b.upper)
                  : std::pair(std::log(b.lower), std::log(b.upper));
}

}  // namespace

std::vector<double> FitMapping::values(const std::vector<double>& x) const {
  std::vector<double> v(bounds.size());
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const auto [lo, hi] = axis_of(bounds[i]);
    double u = (1 + std::sin(x[i] - kOffset)) / 2;
    const double a = lo + (hi - lo) * u;
    v[i] = std::clamp(bounds[i].linear ? a : std::exp(a), bounds[i].lower,
                      bounds[i].upper);
  }
  return v;
}

std::vector<double> FitMapping::variables(const std::vector<double>& v) const {
  std::vector<double> x(bounds.size());
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const auto [lo, hi] = axis_of(bounds[i]);
    double u = ((bounds[i].linear ? v[i] : std::log(v[i])) - lo) / (hi - lo);
    x[i] = kOffset + std::asin(std::clamp(2 * u - 1, -1.0, 1.0));
  }
  return x;
}

std::vector<double> FitMapping::slopes(const std::vector<double>& x) const {
  std::vector<double> v = values(x);
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const auto [lo, hi] = axis_of(bounds[i]);
    v[i] = (bounds[i].linear ? 1.0 : v[i]) *
           ((hi - lo) * std::cos(x[i] - kOffset) / 2);
  }
  return v;
}

double fit_error_db(const FitProblem& problem,
                    const std::vector<double>& values) {
  return rms(fit_residuals(problem, values));
}

double response_error_db(const FitProblem& problem,
                         const std::vector<double>& values) {
  FitProblem responses = problem;
  responses.min_load_ohm = 0;
  return fit_error_db(responses, values);
}

Fitted fit_parts(const FitProblem& problem, const std::vector<double>& start,
                 const std::vector<FitBounds>& bounds, int restarts) {
  Fitted best{start, fit_error_db(problem, start)};
  if (start.empty()) return best;
  FitMapping mapping{bounds};
  std::size_t residuals = fit_residuals(problem, start).size();
  ResidualFunctor functor{
      {}, &problem, &mapping, int(std::max(residuals, start.size()))};
  // From the start, then from the best point so far: as it is (a fresh
  // step bound and scaling), and nudged each way in every variable.
  const double nudges[] = {0, 0, 0.4, -0.4};
  std::size_t runs = std::min(std::size(nudges), std::size_t(restarts) + 1);
  const int maxfev = 100 * (int(start.size()) + 1);
  for (std::size_t run = 0; run < runs; ++run) {
    std::vector<double> x0 = mapping.variables(best.values);
    Eigen::VectorXd x =
        Eigen::Map<Eigen::VectorXd>(x0.data(), Eigen::Index(x0.size()));
    for (Eigen::Index i = 0; i < x.size(); ++i)
      x[i] += (i % 2 ? -1 : 1) * nudges[run];
    if (problem.derivatives) {
      minimize(functor, x, maxfev);
    } else {
      Eigen::NumericalDiff<ResidualFunctor> diff(functor);
      minimize(diff, x, maxfev);
    }
    std::vector<double> values = mapping.values(to_vector(x));
    double error = fit_error_db(problem, values);
    if (error < best.error_db) best = {values, error};
  }
  return best;
}

Fitted choose_buyable(const FitProblem& problem,
                      const std::vector<double>& fitted,
                      const std::vector<Bracket>& neighbours) {
  return choose_buyable(
      [&problem](const std::vector<double>& v) {
        return fit_error_db(problem, v);
      },
      fitted, neighbours);
}

Fitted choose_buyable(
    const std::function<double(const std::vector<double>&)>& error,
    const std::vector<double>& fitted, const std::vector<Bracket>& neighbours) {
  std::vector<double> chosen(fitted.size());
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    const Bracket& b = neighbours[i];
    chosen[i] = std::log(fitted[i] / b.lower) <= std::log(b.upper / fitted[i])
                    ? b.lower
                    : b.upper;
  }
  Fitted best{chosen, error(chosen)};
  for (;;) {
    std::size_t best_switch = fitted.size();
    double best_error = best.error_db;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      const Bracket& b = neighbours[i];
      if (b.lower == b.upper) continue;
      std::vector<double> trial = best.values;
      trial[i] = trial[i] == b.lower ? b.upper : b.lower;
      const double e = error(trial);
      if (e < best_error) best_switch = i, best_error = e;
    }
    if (best_switch == fitted.size()) return best;
    const Bracket& b = neighbours[best_switch];
    double& v = best.values[best_switch];
    v = v == b.lower ? b.upper : b.lower;
    best.error_db = best_error;
  }
}

BoundReached bound_reached(double value, const FitBounds& bounds) {
  const double near = 1e-3;
  if (bounds.linear) {
    const double span = near * (bounds.upper - bounds.lower);
    if (value <= bounds.lower + span) return BoundReached::kLower;
    if (value >= bounds.upper - span) return BoundReached::kUpper;
    return BoundReached::kNone;
  }
  if (value <= bounds.lower * (1 + near)) return BoundReached::kLower;
  if (value >= bounds.upper * (1 - near)) return BoundReached::kUpper;
  return BoundReached::kNone;
}

std::optional<double> direct_level_db(const Circuit& c, const FitTarget& target,
                                      const std::vector<double>& f_hz) {
  const CircuitDriver& d = c.drivers[target.driver];
  const double gain_db = level_db(
      std::abs(c.sources[driving_source(c, target.driver)].v) / d.vref_v);
  std::vector<double> levels;
  for (std::size_t i = 0; i < f_hz.size(); ++i)
    if (level_db(target_response(target.target, f_hz[i])) > -3)
      levels.push_back(gain_db +
                       (d.response.empty() ? 0 : level_db(d.response[i])));
  if (levels.empty()) return std::nullopt;
  std::sort(levels.begin(), levels.end());
  const std::size_t m = levels.size() / 2;
  return levels.size() % 2 ? levels[m] : (levels[m - 1] + levels[m]) / 2;
}

std::optional<LevelSpan> sum_span_db(
    const FitProblem& problem, const std::vector<std::complex<double>>& sum) {
  std::optional<LevelSpan> span;
  for (std::size_t i = 0; i < problem.f_hz.size(); ++i) {
    if (!problem.in_range[i]) continue;
    bool passes = false;
    for (const FitTarget& t : problem.targets)
      passes |= level_db(target_response(t.target, problem.f_hz[i])) > -3;
    if (!passes) continue;
    const double db = level_db(sum[i]);
    if (!span)
      span = LevelSpan{db, db};
    else
      span = LevelSpan{std::min(span->min_db, db), std::max(span->max_db, db)};
  }
  return span;
}

std::optional<Extremum> lowest_load_in_range(
    const FitProblem& problem, const std::vector<double>& load_ohm) {
  std::optional<Extremum> low;
  for (std::size_t i = 0; i < problem.f_hz.size(); ++i)
    if (problem.in_range[i] && (!low || load_ohm[i] < low->value))
      low = Extremum{problem.f_hz[i], load_ohm[i]};
  return low;
}
