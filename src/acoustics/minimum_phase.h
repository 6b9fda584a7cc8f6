// The minimum phase of a magnitude response known at measured frequencies:
//   arg H(f) = -Hilbert{ln |H|}(f)   (radians; Bode's gain-phase relation)
// computed by the homomorphic method (A. V. Oppenheim, R. W. Schafer,
// "Discrete-Time Signal Processing", 3rd ed., 2010, sec. 13.5): on a uniform
// grid f_k = k df from 0 to a top frequency F (N/2 + 1 bins of an N-point
// FFT, df = 2F/N), the real cepstrum c = IFFT(ln |H|) is folded onto
// positive quefrencies (c[0], 2 c[1..N/2-1], c[N/2], zero above) and
// transformed back: arg H(f_k) = Im FFT(folded c)[k]. The level being even
// and the folded cepstrum zero above N/2, the two transforms are a cosine
// and a sine transform, each computed by one real FFT of N/2 points
// (W. H. Press et al., "Numerical Recipes", 3rd ed., 2007, sec. 12.4.2).
//
// The data covers only [fa, fb], its lowest and highest frequencies. Its
// ends are continued by an asymptote whose phase is known in closed form:
//   A(f) = |jf / (fa + jf)|^a |1 / (1 + jf / fb)|^b
//   arg A(f) = a atan(fa / f) - b atan(f / fb)
// a = slope_low / 6.02 and b = -slope_high / 6.02 (dB per octave, 6.02 =
// 20 log10 2; fractional orders allowed), the slopes fitted by least squares
// of level on log2 f over the last third of an octave at each end, limited
// to 0..+24 (low) and -24..0 (high): a level rising towards 0 Hz is
// continued flat. A level that differs between the two ends is taken out
// by a shelf, since the grid's spectrum is periodic and would otherwise
// wrap from one end's level to the other's at its top:
//   S(f) = |(1 + jf / fb) / (1 + jf / fa)|^c,  c = ln(|H(fb)| / |H(fa)|) /
//   ln(fa / fb),  arg S(f) = c (atan(f / fb) - atan(f / fa))
// The remainder |H| / (A S), in dB, is interpolated onto the grid linearly
// in log f; beyond fa and fb the data goes on at the slopes used (so that
// the remainder levels off). Its phase from the grid plus arg A + arg S is
// the result, interpolated back onto the data's frequencies linearly in f.
//
// The grid: top F = 4 fb, N the smallest power of two (at least 2^14) for
// which fa spans at least 8 bins (df <= fa / 8), at most 2^21; a range that
// needs more is computed at 2^21 bins with fa spanning fewer.
//
// The grid's spectrum is periodic, mirrored about F, so beyond F it holds
// an image of itself where the remainder R only levels off towards its
// limit. For f << F that costs a phase error linear in f, which is taken
// out: by Bode's relation, phase(f) = (2f/pi) int (R(f') - R(f)) /
// (f'^2 - f^2) df', the images add (2f/pi) M with
//   M = int_F^inf (R_images(f') - R(f')) / f'^2 df'
//     = int_0^F (R(u) - R(inf)) [(pi/2F)^2 / sin^2(pi u/2F) - 1/u^2] du
//       - int_F^inf (R(f') - R(inf)) / f'^2 df'
// (the sum over the images 2mF +- u, m >= 1; the second integral in closed
// form from R's continuation). What remains is smaller by (f/F)^2.
//
// The result is only as right as the response is minimum phase: a driver's
// break-up off axis, a port's pipe resonance or an acoustic delay are not,
// and data that stops inside a slope that still changes continues it
// wrongly (the phase is then off most at the data's ends).
#ifndef RODELAK_ACOUSTICS_MINIMUM_PHASE_H
#define RODELAK_ACOUSTICS_MINIMUM_PHASE_H

#include <string>
#include <vector>

// The slopes of the level at the two ends, dB per octave, fitted over the
// last third of an octave at each end (at least two rows), not limited.
struct EndSlopes {
  double low_db_per_octave;
  double high_db_per_octave;
};

// `f_hz` rising > 0 with at least two rows; zero slopes otherwise.
EndSlopes end_slopes(const std::vector<double>& f_hz,
                     const std::vector<double>& level_db);

// Empty when the points can carry a minimum phase; else the reason: too
// little ("has fewer than eight rows", "spans less than an octave", "has
// frequencies that do not rise"), or frequencies outside 1e-6 Hz to 1e12
// Hz, its consequence said ("reaches beyond 1e-6 Hz to 1e12 Hz, the range
// a minimum phase is computed over"): far outside it the terms overflow.
std::string minimum_phase_refusal(const std::vector<double>& f_hz);

// Whether `refusal`, a reason minimum_phase_refusal gave, is one of too
// little, which a caller completes with what it is too little for.
bool minimum_phase_too_little(const std::string& refusal);

struct MinimumPhase {
  std::vector<double> phase_deg;    // at each of f_hz
  double slope_low_db_per_octave;   // the slopes the tails used (after
  double slope_high_db_per_octave;  // limiting to 0..+24 and -24..0)
  bool grid_capped = false;         // computed at 2^21 bins although the range
                                    // needed more
};

// Precondition: minimum_phase_refusal(f_hz) is empty, f_hz rising > 0,
// levels finite (within +-3000 dB). The phase is in degrees, continuous
// (unwrapped) and finite.
MinimumPhase minimum_phase(const std::vector<double>& f_hz,
                           const std::vector<double>& level_db);

// The median of the levels (the mean of the middle two for an even count);
// 0 for none.
double median_level_db(const std::vector<double>& level_db);

#endif
