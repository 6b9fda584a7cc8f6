#include "acoustics/filter_design.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>

#include "acoustics/acoustics.h"

namespace {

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
