// A Zobel network fitted to a driver's impedance as given at frequencies
// (measured, or modelled from a datasheet), where zobel() of networks.h
// sizes one from Re and Le alone.
//
// One or two R-C branches in parallel with the driver, each
// Zk = Rk + 1/(jw Ck), give the terminals
//   Zt = 1 / (1/Zd + sum_k 1/Zk),  w = 2 pi f.
// Over the rows i of the band the fit minimises
//   S = sum_i (ln|Zt(fi)| - ln Rt)^2
// over the branches' values and Rt, the level the impedance is flattened
// to, with Rt not below the driver's own lowest |Zd| in the band (without
// that floor S reaches 0 with the driver shorted). For given branches the
// best ln Rt is the mean of ln|Zt| (S is a parabola in ln Rt), or the
// floor's log when the mean is below it, so Rt is eliminated and the
// residuals ln|Zt(fi)| - ln Rt are fitted over the branches alone.
//
// The search: a coarse log grid over R1 and C1 (then over R2 and C2 with
// the first branch kept) for a start, then Levenberg-Marquardt (MINPACK's,
// in Eigen) over all the values in log, mapped into their bounds as the
// crossover fit maps its parts (FitMapping, crossover_fit.h). The same
// input gives the same result. With a series, each value then goes to one
// of its two neighbours in it as the crossover fit chooses its parts
// (choose_buyable), by S.
//
// The deviation of an impedance from Rt: the largest over the band of
// 100 ||Z(fi)| / Rt - 1|, in %.
//
// Units: ohm, uF, Hz. References: O. J. Zobel, "Theory and design of
// uniform and composite electric wave-filters", Bell System Technical
// Journal 2 (1923), for the constant-resistance network; J. J. More, "The
// Levenberg-Marquardt algorithm: implementation and theory", Numerical
// Analysis, Lecture Notes in Mathematics 630 (1978), for the search.
#ifndef RODELAK_ACOUSTICS_ZOBEL_FIT_H
#define RODELAK_ACOUSTICS_ZOBEL_FIT_H

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "acoustics/crossover_fit.h"

struct ZobelBranch {
  double r_ohm;
  double c_uf;
};

// The driver's impedance `zd_ohm` at `f_hz` with `branches` across it.
std::complex<double> with_zobel(std::complex<double> zd_ohm, double f_hz,
                                const std::vector<ZobelBranch>& branches);

// The rows the fit counts: [first, last], indices into the impedance.
struct ZobelBand {
  std::size_t first, last;
};

// The default band: from the lowest |Z| above the resonance to the last
// row. The resonance is the row of largest |Z| among those where the phase
// falls through zero (from above zero to zero or below); without one, the
// lowest |Z| of all the rows. The rows by rising frequency, at least one.
ZobelBand default_zobel_band(const std::vector<std::complex<double>>& z_ohm);

// The driver's impedance over the band: its rows and the floor of Rt.
struct ZobelProblem {
  std::vector<double> f_hz;                 // rising, > 0
  std::vector<std::complex<double>> z_ohm;  // each |Z| > 0
  double floor_ohm() const;                 // the lowest |Z|
};

struct ZobelLevel {
  double sum;  // S
  double rt_ohm;
};

// S and Rt for `branches`, Rt eliminated as above.
ZobelLevel zobel_level(const ZobelProblem& p,
                       const std::vector<ZobelBranch>& branches);

// The largest deviation in % of the driver's impedance with `branches`
// (none: the driver alone) from `rt_ohm` over the problem's rows.
double zobel_deviation_percent(const ZobelProblem& p,
                               const std::vector<ZobelBranch>& branches,
                               double rt_ohm);

// The fit's bounds: R within a factor 1000 of the driver's lowest |Z|
// either way, C from 1e-4 to 1e6 uF (100 pF to 1 F).
inline constexpr double kZobelRSpan = 1e3, kZobelCMinUf = 1e-4,
                        kZobelCMaxUf = 1e6;

struct ZobelFit {
  std::vector<ZobelBranch> branches;  // as many as the stages
  // Each fitted value against its bound (bound_reached of crossover_fit.h),
  // R1, C1, R2, C2 in turn: a C at its lower bound is a branch that does
  // next to nothing.
  std::vector<BoundReached> at_bound;
  double sum;  // S
  double rt_ohm;
  double deviation_before_percent;  // the driver alone, from rt_ohm
  double deviation_after_percent;   // with the branches
};

// The fit of `stages` (1 or 2) branches to `p` (at least as many rows as
// values: 2 a stage), exact or, with `series` (6, 12, 24, 48 or 96 values
// a decade), in that E-series.
ZobelFit fit_zobel(const ZobelProblem& p, int stages,
                   std::optional<int> series = std::nullopt);

#endif
