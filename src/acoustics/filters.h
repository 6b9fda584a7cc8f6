// The filters of an active crossover, in front of an amplifier: analog
// prototypes as cascades of first- and second-order sections, and at a
// sample rate FS their digital biquads.
//
// A section is H(p) = (b0 + b1 p + b2 p^2) / (a0 + a1 p + a2 p^2) in
// p = s / w, w = 2 pi f its own frequency (Hz in, SI inside). The sections:
//   lowpass2   1 / (p^2 + p/Q + 1)        highpass2  p^2 / (p^2 + p/Q + 1)
//   bandpass   (p/Q) / (p^2 + p/Q + 1)    (0 dB at F)
//   notch      (p^2 + 1) / (p^2 + p/Q + 1)
//   allpass    (p^2 - p/Q + 1) / (p^2 + p/Q + 1)
//   allpass1   (1 - p) / (1 + p)           (+1 at DC)
//   peak       (p^2 + p A/Q + 1) / (p^2 + p/(A Q) + 1)
//   lowshelf   A (p^2 + p sqrt(A)/Q + A) / (A p^2 + p sqrt(A)/Q + 1)
//   highshelf  A (A p^2 + p sqrt(A)/Q + 1) / (p^2 + p sqrt(A)/Q + A)
// with A = 10^(gain/40) (the peak's gain at F, the shelves' half gain at
// their mid-point F) and, for a shelf given its slope S instead of Q,
// 1/Q = sqrt((A + 1/A)(1/S - 1) + 2). The Linkwitz transform
//   (s^2 + s w0/Q0 + w0^2) / (s^2 + s wp/Qp + wp^2),
// taken in p = s / wc, wc = 2 pi (F0 + FP)/2. gain and invert are constant
// sections (10^(dB/20), -1); a delay is e^(-j w tau).
// lowpass/highpass F ALIGNMENT ORDER are cascades: Butterworth of order n
// the sections at F with Q = 1 / (2 sin((2k - 1) pi / (2n))), k = 1 ..
// n/2, and 1/(1 + p) (p/(1 + p)) when n is odd; Linkwitz-Riley of order n
// the Butterworth of order n/2 squared (the two first-order sections of an
// odd n/2 as one section with Q = 1/2); Bessel the roots of the reverse
// Bessel polynomial theta_n(s) = sum (2n - k)! / (2^(n-k) k! (n - k)!) s^k
// scaled by theta_n(0)^(-1/n) (the phase normalisation: |H| tends to that
// of the Butterworth at the same F far above it, and the -3 dB point lies
// below F, at 0.786 F for order 2, 0.660 F for 4, 0.518 F for 8), each
// conjugate pair -r e^(+-j phi) a section at f = r F with Q = 1/(2 cos phi),
// a real pole a first-order section; the high-pass by p -> 1/p (at F/r).
//
// Digital: each section by the bilinear transform pre-warped at its own
// frequency, p = (1 - z^-1) / (K (1 + z^-1)), K = tan(w0/2), w0 = 2 pi f/FS:
// for the second-order sections above exactly the Audio EQ Cookbook's
// biquads (alpha = sin(w0) / (2Q); the shelves' 2 sqrt(A) alpha), for the
// first-order ones the bilinear transform pre-warped at F, for the Linkwitz
// transform pre-warped at (F0 + FP)/2. The coefficients are given as
// (b0 b1 b2 a1 a2) with a0 = 1: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, and
// the response is H(e^(jw)), w = 2 pi f/FS. A delay is a whole number of
// samples, tau FS rounded half away from zero, or exactly e^(-j w tau)
// when fractional delays are asked for.
//
// References: R. Bristow-Johnson, "Cookbook formulae for audio EQ biquad
// filter coefficients" (the Audio EQ Cookbook), 2005; S. Linkwitz, "Active
// crossover networks for noncoincident drivers", JAES 24, 1976; W. E.
// Thomson, "Delay networks having maximally flat frequency
// characteristics", Proc. IEE 96, 1949 (Bessel); A. V. Oppenheim and R. W.
// Schafer, "Discrete-Time Signal Processing", 3rd ed., 2010, section 7.2
// (the bilinear transform).
#ifndef RODELAK_ACOUSTICS_FILTERS_H
#define RODELAK_ACOUSTICS_FILTERS_H

#include <complex>
#include <optional>
#include <string>
#include <vector>

// A digital biquad with a0 = 1.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// One filter of a chain, as a builder writes it.
struct ActiveFilter {
  enum class Kind {
    kLowpass,    // f_hz, alignment, order
    kHighpass,   // f_hz, alignment, order
    kLowpass2,   // f_hz, q
    kHighpass2,  // f_hz, q
    kBandpass,   // f_hz, q
    kNotch,      // f_hz, q
    kAllpass,    // f_hz, q
    kAllpass1,   // f_hz
    kPeak,       // f_hz, gain_db, q
    kLowshelf,   // f_hz, gain_db, q (or S with `slope`)
    kHighshelf,  // f_hz, gain_db, q (or S with `slope`)
    kLinkwitz,   // f_hz, q (F0, Q0: the driver's), fp_hz, qp (the target)
    kGain,       // gain_db
    kDelay,      // delay_ms
    kInvert,
    kBiquad,  // biquad (needs a sample rate)
  };
  enum class Alignment { kButterworth, kLinkwitzRiley, kBessel };

  Kind kind = Kind::kGain;
  double f_hz = 0;
  double q = 0;
  bool slope = false;  // a shelf's q is its slope S
  double gain_db = 0;
  Alignment alignment = Alignment::kButterworth;
  int order = 0;
  double fp_hz = 0, qp = 0;
  double delay_ms = 0;
  Biquad biquad = {};
};

// The ranges a filter's values may take: beyond them a filter is a
// mistake, and its figures would leave the doubles.
inline constexpr double kFilterMinHz = 1e-3, kFilterMaxHz = 1e9;
inline constexpr double kFilterMinQ = 1e-3, kFilterMaxQ = 1e3;
inline constexpr double kFilterMaxGainDb = 120;
inline constexpr double kFilterMaxDelayMs = 10000;
inline constexpr double kFilterMaxCoefficient = 1e6;  // a biquad's b

// Why `filter` cannot be realised (at `sample_rate_hz`, when given), or
// nullopt when it can: an order its alignment does not have, a frequency
// not above 0 (or not below FS/2, also a Bessel section's own), a Q or S
// not above 0 (or a shelf's S too steep for its gain: its Q not real), a
// value beyond the ranges above or not finite, a delay below 0, a biquad
// without a sample rate or with a pole on or outside the unit circle.
std::optional<std::string> filter_refusal(const ActiveFilter& filter,
                                          std::optional<double> sample_rate_hz);

// A section in p = s / (2 pi f_hz), the coefficients in rising powers.
struct AnalogSection {
  double f_hz = 1;
  double b[3] = {1, 0, 0};
  double a[3] = {1, 0, 0};
  int order() const {
    return (b[2] != 0 || a[2] != 0) ? 2 : (b[1] != 0 || a[1] != 0) ? 1 : 0;
  }
};

// The analog sections of a filter that filter_refusal accepts without a
// sample rate; none for a delay or a biquad.
std::vector<AnalogSection> analog_sections(const ActiveFilter& filter);

// H(j 2 pi f) of one section.
std::complex<double> analog_response(const AnalogSection& section, double f_hz);

// A section by the bilinear transform pre-warped at its frequency, below
// FS/2.
Biquad bilinear(const AnalogSection& section, double sample_rate_hz);

// H(e^(jw)) of a biquad, w = 2 pi f / FS.
std::complex<double> biquad_response(const Biquad& biquad, double f_hz,
                                     double sample_rate_hz);

// A filter as it is realised: its analog sections, and at a sample rate
// its biquads (one per section, the biquad filter's own) and its delay in
// whole samples.
struct RealisedFilter {
  ActiveFilter filter;
  std::vector<AnalogSection> analog;
  std::vector<Biquad> digital;
  double delay_s = 0;        // the delay as realised
  double delay_samples = 0;  // whole samples, at a sample rate without
                             // fractional delays
};

// A chain of filters in order, analog (no sample rate) or digital.
class FilterChain {
 public:
  // The filters must be accepted by filter_refusal at the sample rate.
  FilterChain(const std::vector<ActiveFilter>& filters,
              std::optional<double> sample_rate_hz,
              bool fractional_delay = false);

  // The chain's H at f_hz: the analog prototypes' H(j 2 pi f), or the
  // biquads' H(e^(jw)) at a sample rate.
  std::complex<double> response(double f_hz) const;

  const std::vector<RealisedFilter>& filters() const { return filters_; }
  std::optional<double> sample_rate_hz() const { return sample_rate_hz_; }
  bool fractional_delay() const { return fractional_delay_; }

 private:
  std::vector<RealisedFilter> filters_;
  std::optional<double> sample_rate_hz_;
  bool fractional_delay_;
};

// The chain's largest gain over [lo_hz, hi_hz] (0 < lo < hi, hi at most
// FS/2): 20 log10 |H| and where, searched on a grid of 1/48 octave with
// every section's frequency in it (a biquad's: its poles' angle), each of
// the highest peaks then refined.
struct ChainPeak {
  double f_hz;
  double gain_db;
};
ChainPeak largest_gain(const FilterChain& chain, double lo_hz, double hi_hz);

#endif
