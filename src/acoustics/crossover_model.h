// A two-way passive crossover simulated on its drivers' complex impedances,
// for one volt from the amplifier. At s = j 2 pi f a coil of L mH is
// s L 1e-3 ohm and a capacitor of C uF is 1 / (s C 1e-6) ohm. Each section
// is its ladder of parts from the amplifier on, into its driver:
//   woofer:  low-pass -> driver, with an optional Zobel (R in series with
//            C) across the driver's terminals
//   tweeter: high-pass -> optional L-pad series resistor -> driver, with the
//            L-pad's parallel resistor across the driver's terminals
// A driver's output is the voltage across its terminals times its acoustic
// response (1 without a measurement, else its FRD's complex value). The
// sum is woofer + tweeter, the tweeter times -1 when reversed. The
// amplifier sees the two sections' input impedances in parallel.
#ifndef RODELAK_ACOUSTICS_CROSSOVER_MODEL_H
#define RODELAK_ACOUSTICS_CROSSOVER_MODEL_H

#include <complex>
#include <functional>
#include <optional>
#include <vector>

#include "acoustics/acoustics.h"
#include "acoustics/alignments.h"
#include "acoustics/networks.h"

struct CrossoverLoads {
  std::complex<double> woofer_ohm, tweeter_ohm;  // the drivers' impedances
  std::complex<double> woofer_response = 1, tweeter_response = 1;
};

struct CrossoverOptions {
  std::optional<Zobel> zobel;  // across the woofer
  std::optional<LPad> lpad;    // on the tweeter
};

struct CrossoverPoint {
  std::complex<double> woofer;
  std::complex<double> tweeter;  // polarity included
  std::complex<double> sum;
  std::complex<double> impedance_ohm;  // seen by the amplifier
};

// The crossover at `f_hz` (> 0) into `loads`. Impedances and part values
// must be non-zero; an L-pad's parallel resistor may be infinite (no
// attenuation).
CrossoverPoint simulate_crossover(const Crossover& crossover,
                                  const CrossoverOptions& options,
                                  const CrossoverLoads& loads, double f_hz);

struct ImpedanceMinimum {
  double f_hz;
  double ohm;
};

// The lowest |impedance_ohm| over `rows`, simulated at the rising
// frequencies `f_hz` (as many); the first such row on a tie. When that row
// has a neighbour on each side, the minimum is refined to the vertex of the
// parabola in log10(f) through the three rows. nullopt for no rows.
std::optional<ImpedanceMinimum> minimum_impedance(
    const std::vector<double>& f_hz, const std::vector<CrossoverPoint>& rows);

// The frequency where the woofer's and the tweeter's levels are equal: of
// the crossings between rows (simulated at the rising frequencies `f_hz`)
// where |woofer| - |tweeter| changes sign or is zero, the one nearest
// `nominal_hz` in log10(f), the lower on a tie. With a `model` giving the
// crossover at any frequency in the grid's range, the crossing is refined
// by bisection in log10(f) on it to within rounding; without one, the dB
// difference is taken as linear in log10(f) between the two rows. nullopt
// when the levels do not cross over the grid.
std::optional<double> crossover_hz(
    const std::vector<double>& f_hz, const std::vector<CrossoverPoint>& rows,
    double nominal_hz,
    const std::function<CrossoverPoint(double)>& model = nullptr);

#endif
