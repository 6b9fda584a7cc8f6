// The voice coil's blocked impedance Ze (the cone held still) and the
// suspension's creep, the two parts of a driver's model that a plain
// Re + jw Le and a constant Cms get wrong.
//
// Ze at s = jw (w = 2 pi f), in ohm, SI inside (H, ohm, semi-henry = ohm
// s^1/2):
//   simple  Ze = Re + s Le
//   semi    Ze = Re + s Leb + 1 / (1/(s Le) + 1/Rss + 1/(Ke sqrt(s))),
//           sqrt(jw) = sqrt(w) (1 + j) / sqrt(2): Leb in series, then Le, Rss
//           and the semi-inductor Ke in parallel (eddy currents in the pole
//           piece). After Thorborg, Unruh and Struck, "An Improved Electrical
//           Equivalent Circuit Model for Dynamic Moving Coil Transducers",
//           AES Convention Paper 7089, 2007. As Ke and Rss grow without bound
//           it tends to the simple model with Le = Leb + Le.
//   l2r2    Ze = Re + s Le + (s L2 R2) / (s L2 + R2): a second inductor L2
//           with its loss resistance R2 in parallel, in series with Le.
// The creep, after Knudsen and Jensen's LOG model, "Low-Frequency
// Loudspeaker Models That Include Suspension Creep", J. Audio Eng. Soc. 41,
// 1993: the compliance depends on frequency,
//   Cms(s) = Cms (1 - lambda log10(s / ws)),  0 <= lambda < 1,
// ws = 2 pi Fs, log10(jw / ws) = log10(w / ws) + j (pi/2) / ln 10; it enters
// the mechanical impedance Zm = Rms + s Mms + 1/(s Cms(s)). lambda = 0 is the
// constant Cms.
#ifndef RODELAK_ACOUSTICS_VOICE_COIL_H
#define RODELAK_ACOUSTICS_VOICE_COIL_H

#include <cmath>
#include <complex>

// A voice coil in the units datasheets use.
struct VoiceCoil {
  enum class Model { kSimple, kSemi, kL2R2 } model = Model::kSimple;
  double re_ohm = 0;
  double le_mh = 0;  // simple: the series Le; semi: Le in parallel; l2r2: the
                     // series Le
  double leb_mh = 0, ke_sh = 0, rss_ohm = 0;  // semi
  double l2_mh = 0, r2_ohm = 0;               // l2r2
};

// "simple", "semi" or "l2r2".
const char* voice_coil_name(VoiceCoil::Model model);

// The voice coil in SI units, for evaluating at any s.
struct VoiceCoilSi {
  VoiceCoil::Model model;
  double re, le, leb, ke, rss, l2, r2;  // ohm, H, H, ohm s^1/2, ohm, H, ohm
};

VoiceCoilSi voice_coil_si(const VoiceCoil& vc);

// Ze at `s` (jw), for std::complex<double> or a type with the same
// arithmetic and a sqrt found by argument-dependent lookup (a dual number).
template <class T>
T blocked_impedance_at(const VoiceCoilSi& c, const T& s) {
  using std::sqrt;
  switch (c.model) {
    case VoiceCoil::Model::kSemi:
      return c.re + s * c.leb +
             1.0 / (1.0 / (s * c.le) + 1.0 / c.rss + 1.0 / (c.ke * sqrt(s)));
    case VoiceCoil::Model::kL2R2:
      return c.re + s * c.le + s * (c.l2 * c.r2) / (s * c.l2 + c.r2);
    case VoiceCoil::Model::kSimple:
      break;
  }
  return c.re + s * c.le;
}

// Cms(s) of `cms` (m/N) with creep `lambda` about `ws` (rad/s), for the same
// types; a log found by argument-dependent lookup. lambda = 0 returns cms.
template <class T>
T creep_compliance_at(double cms, double lambda, double ws, const T& s) {
  using std::log;
  if (lambda == 0) return T(cms);
  return cms * (1.0 - (lambda / std::log(10.0)) * log(s / ws));
}

// Ze at `f_hz` > 0, ohm.
std::complex<double> blocked_impedance(const VoiceCoil& vc, double f_hz);

// Cms(jw) = Cms (1 - lambda log10(jw / ws)), in the unit of `cms_m_per_n`;
// lambda = 0 gives cms_m_per_n.
std::complex<double> creep_compliance(double cms_m_per_n, double lambda,
                                      double f_hz, double fs_hz);

#endif
