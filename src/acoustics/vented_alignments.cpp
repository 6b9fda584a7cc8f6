#include "acoustics/vented_alignments.h"

#include <cmath>

#include "acoustics/search.h"

namespace {

// 1/Qts + 1/QL of the B4 box.
double b4_sum() { return std::sqrt(4 + 2 * std::sqrt(2.0)); }

// alpha from A = 0 at tuning ratio `h`, g = 1/QL.
double alpha_for(double qts, double g, double h) {
  return 1 / (2 * qts * qts) + h * h * g * g / 2 - 1 - h * h;
}

// 4 h^2 B once A = 0: with u = 1/Qts + g h,
//   u^4 - 8 h u (h/Qts + g) + 8 h^2.
// It falls from its value at h = 1 through the QB3 root; a second root, at
// h of order 8 QL^3 / Qts, has a negative alpha.
double reduced_b(double qts, double g, double h) {
  const double u = 1 / qts + g * h;
  return u * u * u * u - 8 * h * u * (h / qts + g) + 8 * h * h;
}

}  // namespace

std::optional<VentedAlignment> qb3_alignment(double qts, double ql) {
  const double g = 1 / ql;
  const double q4 = b4_qts(ql);
  if (!(q4 > 0) || qts > q4 * (1 + 1e-9)) return std::nullopt;

  double h = 1;
  if (reduced_b(qts, g, 1) > 0) {
    // Step up to the first sign change, then bisect it.
    double lo = 1, hi = 1;
    while (reduced_b(qts, g, hi) > 0) {
      lo = hi;
      hi *= 1.05;
      if (hi > 1e3) return std::nullopt;
    }
    h = bisection([&](double x) { return reduced_b(qts, g, x) > 0; }, lo, hi,
                  60);
  }
  const double alpha = alpha_for(qts, g, h);
  if (!(alpha > 0)) return std::nullopt;
  return VentedAlignment{alpha, h};
}

double b4_qts(double ql) { return 1 / (b4_sum() - 1 / ql); }

std::optional<VentedAlignment> b4_alignment(double qts, double ql) {
  const double g = 1 / ql;
  const double q4 = b4_qts(ql);
  // Below QL = 1.31 alpha turns negative; far below, Qts would exceed QL.
  if (!(q4 > 0) || q4 * g >= 1) return std::nullopt;
  const double alpha = alpha_for(q4, g, 1);
  if (!(alpha > 0) || std::abs(qts - q4) > 0.01 * q4) return std::nullopt;
  return VentedAlignment{alpha, 1};
}

double pipe_resonance_hz(double length_cm, double diameter_cm, double c_m_s) {
  const double length_m = length_cm * 1e-2, radius_m = diameter_cm * 0.5e-2;
  return c_m_s / (2 * (length_m + 1.463 * radius_m));
}
