// Thiele's flat vented-box alignments with box leakage, and the first
// resonance of a port tube.
//
// The vented box (Small 1973) with h = Fb/Fs, alpha = Vas/Vb, the driver's
// Qts and the leakage QL is the high-pass
//   H(s) = s^4 / (s^4 + a1 s^3 + a2 s^2 + a3 s + 1),  s in units of
//   1/sqrt(ws wb),
//   a1 = 1/(sqrt(h) Qts) + sqrt(h)/QL,
//   a2 = (alpha + 1 + h^2)/h + 1/(QL Qts),
//   a3 = sqrt(h)/Qts + 1/(sqrt(h) QL),
// so that |H|^2 = w^8 / (w^8 + A w^6 + B w^4 + C w^2 + 1) with
//   A = a1^2 - 2 a2,  B = a2^2 - 2 a1 a3 + 2,  C = a3^2 - 2 a2.
// A = 0 gives alpha = 1/(2 Qts^2) + h^2/(2 QL^2) - 1 - h^2, and then
//   C = (h - 1/h) (1/Qts^2 - 1/QL^2),
// so a flat alignment (C >= 0) has h >= 1.
//   QB3 (quasi-third-order Butterworth): A = B = 0, C >= 0.
//   B4 (fourth-order Butterworth): A = B = C = 0: h = 1 and
//     1/Qts + 1/QL = sqrt(4 + 2 sqrt 2), alpha = 1/(2 Qts^2) + 1/(2 QL^2) - 2;
//     lossless Qts = 0.3827, alpha = sqrt 2.
// QL may be infinite for a box without leakage.
//
// Port tube: the half-wave resonance of a tube of length L and radius r with
// one flanged and one free end, f = c / (2 (L + 1.463 r)).
//
// References: A. N. Thiele, "Loudspeakers in vented boxes", 1971;
// R. H. Small, "Vented-box loudspeaker systems", JAES 1973.
#ifndef RODELAK_ACOUSTICS_VENTED_ALIGNMENTS_H
#define RODELAK_ACOUSTICS_VENTED_ALIGNMENTS_H

#include <optional>

// A vented box for a driver, relative to it.
struct VentedAlignment {
  double alpha;  // Vas / Vb
  double h;      // Fb / Fs
};

// The QB3 box for a driver of total Q `qts` > 0 in a box of leakage `ql`;
// nullopt above the B4 Qts for `ql`, where the alignment does not exist. At
// the B4 Qts it is the B4 box.
std::optional<VentedAlignment> qb3_alignment(double qts, double ql);

// The one Qts that has a B4 box at leakage `ql`, 1 / (sqrt(4 + 2 sqrt 2) -
// 1/QL); meaningful for QL above about 1.31, below which no B4 box exists.
double b4_qts(double ql);

// The exact B4 box at leakage `ql` (the box for b4_qts(ql)) when `qts` is
// within 1 % of b4_qts(ql); nullopt otherwise or when no B4 box exists.
std::optional<VentedAlignment> b4_alignment(double qts, double ql);

// The first resonance in hertz of a port tube `length_cm` long of inner
// `diameter_cm`, in air of sound speed `c_m_s`.
double pipe_resonance_hz(double length_cm, double diameter_cm, double c_m_s);

#endif
