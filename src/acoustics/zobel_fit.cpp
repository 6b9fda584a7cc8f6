#include "acoustics/zobel_fit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include "acoustics/acoustics.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/least_squares.h"
#include "acoustics/preferred_values.h"

namespace {

using Complex = std::complex<double>;

// The coarse grid: two decades of R around the floor and C from 10 nF to
// 10 mF, 20 points a decade.
constexpr double kGridRSpan = 10, kGridCMinUf = 1e-2, kGridCMaxUf = 1e4;
constexpr int kGridPerDecade = 20;
// The coarse grid reads at most this many rows, evenly spread.
constexpr std::size_t kGridRows = 512;

std::vector<ZobelBranch> branches_of(const std::vector<double>& v) {
  std::vector<ZobelBranch> b;
  for (std::size_t i = 0; i + 1 < v.size(); i += 2)
    b.push_back({v[i], v[i + 1]});
  return b;
}

// ln|Zt| at each row.
std::vector<double> log_magnitudes(const ZobelProblem& p,
                                   const std::vector<ZobelBranch>& b) {
  std::vector<double> a(p.f_hz.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = std::log(std::abs(with_zobel(p.z_ohm[i], p.f_hz[i], b)));
  return a;
}

// ln Rt: the mean of `a`, not below ln floor.
double log_level(const std::vector<double>& a, double floor_ohm) {
  double mean = 0;
  for (double x : a) mean += x;
  mean /= double(a.size());
  return std::max(mean, std::log(floor_ohm));
}

// The residuals ln|Zt| - ln Rt over the values in the mapping's variables.
struct ZobelFunctor : LeastSquaresFunctor {
  const ZobelProblem* problem;
  const FitMapping* mapping;
  double floor_ohm;

  int inputs() const { return int(mapping->bounds.size()); }
  int values() const { return int(problem->f_hz.size()); }

  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    const std::vector<double> v =
        mapping->values(std::vector<double>(x.data(), x.data() + x.size()));
    const std::vector<double> a = log_magnitudes(*problem, branches_of(v));
    const double level = log_level(a, floor_ohm);
    f.resize(Eigen::Index(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
      f[Eigen::Index(i)] = a[i] - level;
    return 0;
  }
};

// S and Rt with Rt's floor `floor_ohm`.
ZobelLevel level_over(const ZobelProblem& p,
                      const std::vector<ZobelBranch>& branches,
                      double floor_ohm) {
  const std::vector<double> a = log_magnitudes(p, branches);
  const double level = log_level(a, floor_ohm);
  double sum = 0;
  for (double x : a) sum += (x - level) * (x - level);
  return {sum, std::exp(level)};
}

// The best of a log grid for a branch after `fixed`, on `p`, Rt's floor
// `floor`.
ZobelBranch grid_start(const ZobelProblem& p, double floor,
                       const std::vector<ZobelBranch>& fixed) {
  ZobelBranch best{floor, 1};
  double best_sum = HUGE_VAL;
  const int r_steps =
      int(std::lround(2 * std::log10(kGridRSpan))) * kGridPerDecade;
  const int c_steps =
      int(std::lround(std::log10(kGridCMaxUf / kGridCMinUf))) * kGridPerDecade;
  std::vector<ZobelBranch> b = fixed;
  b.push_back(best);
  for (int i = 0; i <= r_steps; ++i)
    for (int j = 0; j <= c_steps; ++j) {
      b.back() = {
          floor / kGridRSpan * std::pow(10.0, double(i) / kGridPerDecade),
          kGridCMinUf * std::pow(10.0, double(j) / kGridPerDecade)};
      const double s = level_over(p, b, floor).sum;
      if (s < best_sum) best_sum = s, best = b.back();
    }
  return best;
}

// At most kGridRows of `p`'s rows, evenly spread.
ZobelProblem thinned(const ZobelProblem& p) {
  if (p.f_hz.size() <= kGridRows) return p;
  ZobelProblem t;
  const double step = double(p.f_hz.size() - 1) / double(kGridRows - 1);
  for (std::size_t k = 0; k < kGridRows; ++k) {
    const auto i = std::size_t(std::lround(double(k) * step));
    t.f_hz.push_back(p.f_hz[i]);
    t.z_ohm.push_back(p.z_ohm[i]);
  }
  return t;
}

// The bounds of `stages` branches' values.
std::vector<FitBounds> bounds_of(std::size_t stages, double floor) {
  std::vector<FitBounds> b;
  for (std::size_t k = 0; k < stages; ++k) {
    b.push_back({floor / kZobelRSpan, floor * kZobelRSpan});
    b.push_back({kZobelCMinUf, kZobelCMaxUf});
  }
  return b;
}

// Levenberg-Marquardt on `p` from `start` (each value within its bound),
// twice: the second run from the first's end, with a fresh step bound. The
// best values seen.
std::vector<double> refined(const ZobelProblem& p, double floor,
                            std::vector<double> start) {
  FitMapping mapping{bounds_of(start.size() / 2, floor)};
  ZobelFunctor functor{{}, &p, &mapping, floor};
  Eigen::NumericalDiff<ZobelFunctor, Eigen::Central> diff(functor);
  double best_sum = level_over(p, branches_of(start), floor).sum;
  for (int run = 0; run < 2; ++run) {
    const std::vector<double> x0 = mapping.variables(start);
    Eigen::VectorXd x =
        Eigen::Map<const Eigen::VectorXd>(x0.data(), Eigen::Index(x0.size()));
    Eigen::LevenbergMarquardt<decltype(diff)> solver(diff);
    solver.parameters.maxfev = 400 * (int(x0.size()) + 1);
    solver.minimize(x);
    const std::vector<double> v =
        mapping.values(std::vector<double>(x.data(), x.data() + x.size()));
    const double sum = level_over(p, branches_of(v), floor).sum;
    if (sum < best_sum) start = v, best_sum = sum;
  }
  return start;
}

}  // namespace

Complex with_zobel(Complex zd_ohm, double f_hz,
                   const std::vector<ZobelBranch>& branches) {
  const Complex jw(0, 2 * kPi * f_hz);
  Complex y = 1.0 / zd_ohm;
  for (const ZobelBranch& b : branches)
    y += jw * (b.c_uf * 1e-6) / (1.0 + jw * (b.c_uf * 1e-6) * b.r_ohm);
  return 1.0 / y;
}

ZobelBand default_zobel_band(const std::vector<Complex>& z_ohm) {
  const std::size_t n = z_ohm.size();
  std::size_t from = 0;
  bool resonance = false;
  for (std::size_t i = 1; i < n; ++i)
    if (std::arg(z_ohm[i - 1]) > 0 && std::arg(z_ohm[i]) <= 0 &&
        (!resonance || std::abs(z_ohm[i]) > std::abs(z_ohm[from])))
      from = i, resonance = true;
  std::size_t low = from;
  for (std::size_t i = from; i < n; ++i)
    if (std::abs(z_ohm[i]) < std::abs(z_ohm[low])) low = i;
  return {low, n - 1};
}

double ZobelProblem::floor_ohm() const {
  double low = HUGE_VAL;
  for (const Complex& z : z_ohm) low = std::min(low, std::abs(z));
  return low;
}

ZobelLevel zobel_level(const ZobelProblem& p,
                       const std::vector<ZobelBranch>& branches) {
  return level_over(p, branches, p.floor_ohm());
}

double zobel_deviation_percent(const ZobelProblem& p,
                               const std::vector<ZobelBranch>& branches,
                               double rt_ohm) {
  double largest = 0;
  for (std::size_t i = 0; i < p.f_hz.size(); ++i)
    largest = std::max(
        largest,
        std::abs(std::abs(with_zobel(p.z_ohm[i], p.f_hz[i], branches)) /
                     rt_ohm -
                 1));
  return 100 * largest;
}

ZobelFit fit_zobel(const ZobelProblem& p, int stages,
                   std::optional<int> series) {
  const double floor = p.floor_ohm();
  const ZobelProblem coarse = thinned(p);
  // Each branch from the grid, with those before it fitted and kept, then
  // all of them fitted together: two branches do no worse than one.
  std::vector<double> best;
  for (int k = 0; k < stages; ++k) {
    const ZobelBranch b = grid_start(coarse, floor, branches_of(best));
    best.push_back(b.r_ohm);
    best.push_back(b.c_uf);
    best = refined(p, floor, best);
  }
  ZobelFit fit;
  const std::vector<FitBounds> bounds = bounds_of(best.size() / 2, floor);
  for (std::size_t i = 0; i < best.size(); ++i)
    fit.at_bound.push_back(bound_reached(best[i], bounds[i]));
  if (series) {
    std::vector<Bracket> neighbours;
    for (double v : best) neighbours.push_back(bracket_in_series(v, *series));
    const auto sum_of = [&p](const std::vector<double>& v) {
      return zobel_level(p, branches_of(v)).sum;
    };
    best = choose_buyable(sum_of, best, neighbours).values;
    const int digits = series_digits(*series);
    for (double& v : best) v = rounded_to_digits(v, digits);
  }
  fit.branches = branches_of(best);
  const ZobelLevel level = zobel_level(p, fit.branches);
  fit.sum = level.sum;
  fit.rt_ohm = level.rt_ohm;
  fit.deviation_before_percent = zobel_deviation_percent(p, {}, fit.rt_ohm);
  fit.deviation_after_percent =
      zobel_deviation_percent(p, fit.branches, fit.rt_ohm);
  return fit;
}
