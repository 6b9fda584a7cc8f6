#include "acoustics/acoustic_target.h"

#include <cmath>

#include "acoustics/acoustics.h"

namespace {

// The Butterworth low-pass of `order` at the normalized s: its poles on
// the unit circle in conjugate pairs, s^2 + 2 sin((2k - 1) pi / 2n) s + 1,
// and s + 1 for an odd order.
std::complex<double> butterworth(int order, std::complex<double> s) {
  std::complex<double> d = order % 2 ? s + 1.0 : 1.0;
  for (int k = 1; k <= order / 2; ++k)
    d *= s * s + 2 * std::sin((2 * k - 1) * kPi / (2 * order)) * s + 1.0;
  return 1.0 / d;
}

std::complex<double> low_pass(const AcousticTarget& t, std::complex<double> s) {
  std::complex<double> h = butterworth(t.order, s);
  return t.linkwitz_riley ? h * h : h;
}

}  // namespace

std::complex<double> target_response(const AcousticTarget& target,
                                     double f_hz) {
  const std::complex<double> j(0, 1);
  switch (target.kind) {
    case AcousticTarget::kFlat:
      return 1;
    case AcousticTarget::kLowPass:
      return low_pass(target, j * f_hz / target.f1_hz);
    case AcousticTarget::kHighPass:
      return low_pass(target, target.f1_hz / (j * f_hz));
    case AcousticTarget::kBandPass:
      return low_pass(target, target.f1_hz / (j * f_hz)) *
             low_pass(target, j * f_hz / target.f2_hz);
  }
  return 1;
}
