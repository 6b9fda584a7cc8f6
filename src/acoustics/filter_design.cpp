#include "acoustics/filter_design.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>

#include "acoustics/acoustics.h"

namespace {

using Kind = ActiveFilter::Kind;

AnalogSection section(double f_hz, double b0, double b1, double b2, double a0,
                      double a1, double a2) {
  return {f_hz, {b0, b1, b2}, {a0, a1, a2}};
}

std::vector<PrototypeSection> butterworth(int n) {
  std::vector<PrototypeSection> out;
  if (n % 2 == 1) out.push_back({true, 1, 0});
  // Q = 1 / (2 sin((2k - 1) pi / (2n))) rises as k falls.
  for (int k = n / 2; k >= 1; --k)
    out.push_back({false, 1, 1 / (2 * std::sin((2 * k - 1) * kPi / (2 * n)))});
  return out;
}

// The Butterworth of half the order, squared: two first-order sections at
// F are (1 + p)^2 = p^2 + 2p + 1, one section with Q = 1/2.
std::vector<PrototypeSection> linkwitz_riley(int n) {
  std::vector<PrototypeSection> out;
  for (const PrototypeSection& s : butterworth(n / 2)) {
    if (s.first_order) {
      out.push_back({false, 1, 0.5});
    } else {
      out.push_back(s);
      out.push_back(s);
    }
  }
  return out;
}

// The value of the polynomial c (rising powers) and of its derivative.
std::complex<double> horner(const std::vector<double>& c,
                            std::complex<double> x,
                            std::complex<double>* derivative) {
  std::complex<double> v = 0, d = 0;
  for (std::size_t k = c.size(); k-- > 0;) {
    d = d * x + v;
    v = v * x + c[k];
  }
  *derivative = d;
  return v;
}

// The reverse Bessel polynomial's roots, as the eigenvalues of its
// companion matrix, each polished by Newton's method, then scaled by
// theta_n(0)^(-1/n).
std::vector<PrototypeSection> bessel(int n) {
  // a_k = (2n - k)! / (2^(n-k) k! (n - k)!), a_n = 1, so that
  // a_(k-1) = a_k (2n - k + 1) k / (2 (n - k + 1)): whole numbers, exact in
  // doubles to n = 8.
  std::vector<double> a(n + 1);
  a[n] = 1;
  for (int k = n; k >= 1; --k)
    a[k - 1] = a[k] * (2.0 * n - k + 1) * k / (2.0 * (n - k + 1));
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(n, n);
  for (int i = 1; i < n; ++i) companion(i, i - 1) = 1;
  for (int i = 0; i < n; ++i) companion(i, n - 1) = -a[i];
  Eigen::EigenSolver<Eigen::MatrixXd> solver(companion, false);
  const double scale = std::pow(a[0], -1.0 / n);
  std::vector<PrototypeSection> out;
  for (int i = 0; i < n; ++i) {
    std::complex<double> root = solver.eigenvalues()[i];
    if (root.imag() < 0) continue;  // its conjugate stands for both
    for (int step = 0; step < 3; ++step) {
      std::complex<double> d;
      const std::complex<double> v = horner(a, root, &d);
      if (d != 0.0) root -= v / d;
    }
    const double r = std::abs(root) * scale;
    if (std::abs(root.imag()) <= 1e-9 * std::abs(root))
      out.push_back({true, r, 0});
    else
      out.push_back({false, r, std::abs(root) / (-2 * root.real())});
  }
  std::sort(out.begin(), out.end(),
            [](const PrototypeSection& x, const PrototypeSection& y) {
              if (x.first_order != y.first_order) return x.first_order;
              return x.q < y.q;
            });
  return out;
}

}  // namespace

std::vector<PrototypeSection> alignment_sections(
    ActiveFilter::Alignment alignment, int order) {
  switch (alignment) {
    case ActiveFilter::Alignment::kButterworth:
      return butterworth(order);
    case ActiveFilter::Alignment::kLinkwitzRiley:
      return linkwitz_riley(order);
    case ActiveFilter::Alignment::kBessel:
      return bessel(order);
  }
  return {};
}

namespace {

// 10^(gain/40).
double amplitude_a(double gain_db) { return std::pow(10.0, gain_db / 40); }

// A shelf's Q from its slope S: 1/Q = sqrt((A + 1/A)(1/S - 1) + 2), or
// NaN where S is too steep for the gain.
double shelf_q_from_slope(double gain_db, double s) {
  const double a = amplitude_a(gain_db);
  const double inverse_q_squared = (a + 1 / a) * (1 / s - 1) + 2;
  if (!(inverse_q_squared > 0)) return std::nan("");
  return 1 / std::sqrt(inverse_q_squared);
}

}  // namespace

double shelf_q(const ActiveFilter& f) {
  return f.slope ? shelf_q_from_slope(f.gain_db, f.q) : f.q;
}

std::vector<AnalogSection> analog_sections(const ActiveFilter& f) {
  const double F = f.f_hz, Q = f.q;
  switch (f.kind) {
    case Kind::kLowpass:
    case Kind::kHighpass: {
      std::vector<AnalogSection> out;
      const bool high = f.kind == Kind::kHighpass;
      for (const PrototypeSection& p :
           alignment_sections(f.alignment, f.order)) {
        // The high-pass by p -> 1/p: its section at F / r.
        const double at = high ? F / p.r : F * p.r;
        if (p.first_order)
          out.push_back(high ? section(at, 0, 1, 0, 1, 1, 0)
                             : section(at, 1, 0, 0, 1, 1, 0));
        else
          out.push_back(high ? section(at, 0, 0, 1, 1, 1 / p.q, 1)
                             : section(at, 1, 0, 0, 1, 1 / p.q, 1));
      }
      return out;
    }
    case Kind::kLowpass2:
      return {section(F, 1, 0, 0, 1, 1 / Q, 1)};
    case Kind::kHighpass2:
      return {section(F, 0, 0, 1, 1, 1 / Q, 1)};
    case Kind::kBandpass:
      return {section(F, 0, 1 / Q, 0, 1, 1 / Q, 1)};
    case Kind::kNotch:
      return {section(F, 1, 0, 1, 1, 1 / Q, 1)};
    case Kind::kAllpass:
      return {section(F, 1, -1 / Q, 1, 1, 1 / Q, 1)};
    case Kind::kAllpass1:
      return {section(F, 1, -1, 0, 1, 1, 0)};
    case Kind::kPeak: {
      const double a = amplitude_a(f.gain_db);
      return {section(F, 1, a / Q, 1, 1, 1 / (a * Q), 1)};
    }
    case Kind::kLowshelf:
    case Kind::kHighshelf: {
      const double a = amplitude_a(f.gain_db);
      const double m = std::sqrt(a) / shelf_q(f);
      if (f.kind == Kind::kLowshelf)
        return {section(F, a * a, a * m, a, 1, m, a)};
      return {section(F, a, a * m, a * a, a, m, 1)};
    }
    case Kind::kLinkwitz: {
      // In p = s / wc, wc at the mid-point of the two frequencies.
      const double fc = (F + f.fp_hz) / 2;
      const double r0 = F / fc, rp = f.fp_hz / fc;
      return {section(fc, r0 * r0, r0 / Q, 1, rp * rp, rp / f.qp, 1)};
    }
    case Kind::kGain:
      return {section(1, std::pow(10.0, f.gain_db / 20), 0, 0, 1, 0, 0)};
    case Kind::kInvert:
      return {section(1, -1, 0, 0, 1, 0, 0)};
    case Kind::kDelay:
    case Kind::kBiquad:
      break;
  }
  return {};
}
