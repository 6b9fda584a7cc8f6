#include "acoustics/driver_fit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include "acoustics/acoustics.h"
#include "acoustics/crossover_fit.h"
#include "acoustics/least_squares.h"

namespace {

// The parameters a fit may free, named as their options.
enum class Param {
  kRe,
  kFs,
  kQms,
  kQes,
  kLe,
  kLeb,
  kKe,
  kRss,
  kL2,
  kR2,
  kCreep
};

const char* param_name(Param p) {
  switch (p) {
    case Param::kRe:
      return "re";
    case Param::kFs:
      return "fs";
    case Param::kQms:
      return "qms";
    case Param::kQes:
      return "qes";
    case Param::kLe:
      return "le";
    case Param::kLeb:
      return "leb";
    case Param::kKe:
      return "ke";
    case Param::kRss:
      return "rss";
    case Param::kL2:
      return "l2";
    case Param::kR2:
      return "r2";
    case Param::kCreep:
      return "creep";
  }
  return "";
}

double& param(FreeAirFit& f, Param p) {
  switch (p) {
    case Param::kRe:
      return f.coil.re_ohm;
    case Param::kFs:
      return f.fs_hz;
    case Param::kQms:
      return f.qms;
    case Param::kQes:
      return f.qes;
    case Param::kLe:
      return f.coil.le_mh;
    case Param::kLeb:
      return f.coil.leb_mh;
    case Param::kKe:
      return f.coil.ke_sh;
    case Param::kRss:
      return f.coil.rss_ohm;
    case Param::kL2:
      return f.coil.l2_mh;
    case Param::kR2:
      return f.coil.r2_ohm;
    case Param::kCreep:
      return f.creep;
  }
  return f.creep;
}

// The bounds of a parameter around its start: the curve's own figures
// within a few times their start, the coil's and the creep's within what
// any driver has.
FitBounds bounds_of(Param p, double start) {
  switch (p) {
    case Param::kRe:
      return {start / 5, start * 1.5};
    case Param::kFs:
      return {start / 2, start * 2};
    case Param::kQms:
    case Param::kQes:
      return {start / 20, start * 20};
    case Param::kLe:
      return {1e-5, 1e4};
    case Param::kLeb:
    case Param::kL2:
      return {1e-5, 1e4};
    case Param::kKe:
      return {1e-7, 100};
    case Param::kRss:
    case Param::kR2:
      return {1e-3, 1e6};
    case Param::kCreep:
      return {1e-4, 0.9};
  }
  return {start / 2, start * 2};
}

struct Problem {
  const ImpedanceCurve* curve;
  FreeAirFit base;  // the values held, and the free ones' starts
  std::vector<Param> free;
  FitMapping mapping;

  FreeAirFit at(const Eigen::VectorXd& x) const {
    std::vector<double> v =
        mapping.values(std::vector<double>(x.data(), x.data() + x.size()));
    FreeAirFit f = base;
    for (std::size_t k = 0; k < free.size(); ++k) param(f, free[k]) = v[k];
    return f;
  }
};

struct Residuals : LeastSquaresFunctor {
  const Problem* problem;

  int inputs() const { return int(problem->free.size()); }
  int values() const { return int(2 * problem->curve->f_hz.size()); }

  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
    const FreeAirFit f = problem->at(x);
    const ImpedanceCurve& c = *problem->curve;
    const Eigen::Index n = Eigen::Index(c.f_hz.size());
    for (Eigen::Index i = 0; i < n; ++i) {
      const std::size_t k = std::size_t(i);
      const std::complex<double> d =
          (fitted_impedance(f, c.f_hz[k]) - c.z[k]) / std::abs(c.z[k]);
      r[2 * i] = d.real();
      r[2 * i + 1] = d.imag();
    }
    return 0;
  }
};

ImpedanceFit solve(const ImpedanceCurve& c, const FreeAirFit& start,
                   const std::vector<Param>& free) {
  Problem problem{&c, start, free, {}};
  std::vector<double> v;
  for (Param p : free) {
    v.push_back(param(problem.base, p));
    problem.mapping.bounds.push_back(bounds_of(p, v.back()));
  }
  std::vector<double> x0 = problem.mapping.variables(v);
  Eigen::VectorXd x =
      Eigen::Map<Eigen::VectorXd>(x0.data(), Eigen::Index(x0.size()));
  Residuals r{{}, &problem};
  Eigen::NumericalDiff<Residuals, Eigen::Central> diff(r);
  // Twice: the second run from the first's end with a fresh step bound
  // and scaling, which settles a fit the first left on a long valley.
  Eigen::LevenbergMarquardtSpace::Status status{};
  for (int run = 0; run < 2; ++run) {
    Eigen::LevenbergMarquardt<decltype(diff)> solver(diff);
    solver.parameters.maxfev = 200 * (int(free.size()) + 1);
    status = solver.minimize(x);
  }
  ImpedanceFit out;
  out.fit = problem.at(x);
  // A creep at its lower bound is none: the curve has none to show.
  for (std::size_t k = 0; k < free.size(); ++k)
    if (free[k] == Param::kCreep &&
        bound_reached(out.fit.creep, problem.mapping.bounds[k]) ==
            BoundReached::kLower)
      out.fit.creep = 0;
  out.error = fit_error(c, out.fit);
  if (status == Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation ||
      status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters)
    out.problem = "the fit did not converge";
  for (std::size_t k = 0; k < free.size() && out.problem.empty(); ++k)
    if (!(free[k] == Param::kCreep && out.fit.creep == 0) &&
        bound_reached(param(out.fit, free[k]), problem.mapping.bounds[k]) !=
            BoundReached::kNone)
      out.problem = std::string("the fit did not converge: ") +
                    param_name(free[k]) + " ran into its bound";
  return out;
}

}  // namespace

Driver fitted_driver(const FreeAirFit& fit, double mms_g, double sd_cm2,
                     const Air& air) {
  Driver d;
  const double ws = 2 * kPi * fit.fs_hz, mms = mms_g * 1e-3;
  d.fs_hz = fit.fs_hz;
  d.qes = fit.qes;
  d.qms = fit.qms;
  d.qts = fit.qes * fit.qms / (fit.qes + fit.qms);
  set_voice_coil(d, fit.coil);
  d.mms_g = mms_g;
  const double cms = 1 / (ws * ws * mms);
  d.cms_mm_per_n = cms * 1e3;
  d.bl_tm = std::sqrt(ws * mms * fit.coil.re_ohm / fit.qes);
  d.rms_kg_s = ws * mms / fit.qms;
  d.sd_cm2 = sd_cm2;
  const double sd = sd_cm2 * 1e-4;
  d.vas_l = air.rho_kg_m3 * air.c_m_s * air.c_m_s * sd * sd * cms * 1e3;
  d.creep = fit.creep;
  return d;
}

std::complex<double> fitted_impedance(const FreeAirFit& fit, double f_hz) {
  return free_air_impedance(fitted_driver(fit, 10), f_hz);
}

FitError fit_error(const ImpedanceCurve& c, const FreeAirFit& fit) {
  FitError e;
  double sum = 0;
  for (std::size_t i = 0; i < c.f_hz.size(); ++i) {
    const double d = 100 * std::abs(fitted_impedance(fit, c.f_hz[i]) - c.z[i]) /
                     std::abs(c.z[i]);
    sum += d * d;
    if (i == 0 || d > e.max_percent) e.max_percent = d, e.max_hz = c.f_hz[i];
  }
  if (!c.f_hz.empty()) e.rms_percent = std::sqrt(sum / double(c.f_hz.size()));
  return e;
}

ImpedanceFit fit_free_air(const ImpedanceCurve& c, VoiceCoil::Model model,
                          bool creep, const FitStart& start,
                          std::optional<double> re_ohm) {
  FreeAirFit f;
  f.coil.re_ohm = re_ohm ? *re_ohm : start.re_ohm;
  f.fs_hz = start.fs_hz;
  f.qms = start.qms;
  f.qes = start.qes;
  const double wmax = 2 * kPi * c.f_hz.back();
  const double le0 =
      std::clamp(1e3 * (c.z.back().imag() - 0) / wmax, 1e-3, 1e3);  // mH
  f.coil.le_mh = le0;
  std::vector<Param> free = {Param::kFs, Param::kQms, Param::kQes};
  if (!re_ohm) free.insert(free.begin(), Param::kRe);
  // The simple model first: its Le starts the other models' coils.
  std::vector<Param> simple = free;
  simple.push_back(Param::kLe);
  ImpedanceFit first = solve(c, f, simple);
  if (model == VoiceCoil::Model::kSimple && !creep) return first;
  const FreeAirFit g = first.problem.empty() ? first.fit : f;
  const double le = g.coil.le_mh;
  std::vector<Param> coil = {Param::kLe};
  if (model == VoiceCoil::Model::kSemi)
    coil = {Param::kLeb, Param::kLe, Param::kKe, Param::kRss};
  if (model == VoiceCoil::Model::kL2R2)
    coil = {Param::kLe, Param::kL2, Param::kR2};
  free.insert(free.end(), coil.begin(), coil.end());
  if (creep) free.push_back(Param::kCreep);
  // Two starts of the coil, the second with more of the inductance in its
  // lossy part; the better fit is kept.
  std::optional<ImpedanceFit> best;
  for (int k = 0; k < (model == VoiceCoil::Model::kSimple ? 1 : 2); ++k) {
    FreeAirFit h = g;
    h.coil.model = model;
    if (model == VoiceCoil::Model::kSemi) {
      h.coil.leb_mh = le / (k ? 10 : 3);
      h.coil.le_mh = le * (k ? 5 : 2);
      h.coil.ke_sh = le * 1e-3 * std::sqrt(wmax) / (k ? 1 : 2);
      h.coil.rss_ohm = g.coil.re_ohm * (k ? 1 : 3);
    } else if (model == VoiceCoil::Model::kL2R2) {
      h.coil.le_mh = le / (k ? 5 : 2);
      h.coil.l2_mh = le * (k ? 3 : 1);
      h.coil.r2_ohm = g.coil.re_ohm * (k ? 3 : 1);
    }
    if (creep) h.creep = 0.05;
    ImpedanceFit out = solve(c, h, free);
    if (creep && out.problem.empty() && out.fit.creep == 0) {
      // Settled without the creep.
      std::vector<Param> rest(free.begin(), free.end() - 1);
      out = solve(c, out.fit, rest);
    }
    if (!best || (out.problem.empty() && !best->problem.empty()) ||
        (out.problem.empty() == best->problem.empty() &&
         out.error.rms_percent < best->error.rms_percent))
      best = out;
  }
  return *best;
}

ImpedanceFit fit_loaded(const ImpedanceCurve& c, const FreeAirFit& free,
                        const FitStart& start) {
  FreeAirFit f = free;
  f.fs_hz = start.fs_hz;
  f.qms = start.qms;
  f.qes = start.qes;
  return solve(c, f, {Param::kFs, Param::kQms, Param::kQes});
}
