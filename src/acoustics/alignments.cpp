#include "acoustics/alignments.h"

#include <cmath>

#include "acoustics/acoustics.h"

namespace {

// The low-pass prototype of an alignment: D(s) with H(s) = 1 / D(s) at the
// crossover frequency 1 rad/s, coefficients from s^0 up.
using Polynomial = std::vector<double>;

Polynomial multiply(const Polynomial& a, const Polynomial& b) {
  Polynomial p(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) p[i + j] += a[i] * b[j];
  return p;
}

// |H|^2 = 1 / (1 + w^2n): the poles on the left half of the unit circle.
Polynomial butterworth(int n) {
  std::vector<std::complex<double>> p{1.0};
  for (int k = 1; k <= n; ++k) {
    std::complex<double> pol =
        std::polar(1.0, kPi * (2.0 * k + n - 1) / (2.0 * n));
    // Multiplies by (s - pol), normalised to D(0) = 1 below.
    std::vector<std::complex<double>> q(p.size() + 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      q[i] -= p[i] * pol;
      q[i + 1] += p[i];
    }
    p = q;
  }
  Polynomial d;
  for (const auto& c : p) d.push_back(c.real() / p[0].real());
  return d;
}

// A second-order section with its resonance at 1 rad/s and quality q.
Polynomial second_order(double q) { return {1.0, 1.0 / q, 1.0}; }

// The normalised values of the series-first ladder into 1 ohm whose
// V(source) / V(load) is `d`, solved from the ladder's own polynomial:
//   1: L1 s
//   2: L1 s + L1 C2 s^2
//   3: (L1 + L3) s + L1 C2 s^2 + L1 C2 L3 s^3
//   4: (L1 + L3) s + (L1 C2 + (L1 + L3) C4) s^2 + L1 C2 L3 s^3
//      + L1 C2 L3 C4 s^4
std::vector<double> ladder_values(const Polynomial& d) {
  switch (d.size() - 1) {
    case 1:
      return {d[1]};
    case 2:
      return {d[1], d[2] / d[1]};
    case 3: {
      double l3 = d[3] / d[2];
      double l1 = d[1] - l3;
      return {l1, d[2] / l1, l3};
    }
    default: {
      double c4 = d[4] / d[3];
      double l1c2 = d[2] - c4 * d[1];
      double l3 = d[3] / l1c2;
      double l1 = d[1] - l3;
      return {l1, l1c2 / l1, l3, c4};
    }
  }
}

std::optional<Polynomial> prototype(int order, std::string_view alignment) {
  if (alignment == "butterworth") return butterworth(order);
  if (alignment == "linkwitz-riley") {
    Polynomial b = butterworth(order / 2);
    return multiply(b, b);
  }
  if (alignment == "bessel") return second_order(1.0 / std::sqrt(3.0));
  return std::nullopt;
}

Part coil(Part::Position p, double mh) { return {Part::kCoil, p, mh}; }
Part capacitor(Part::Position p, double uf) {
  return {Part::kCapacitor, p, uf};
}

}  // namespace

std::vector<std::string_view> alignments_for(int order) {
  switch (order) {
    case 1:
      return {"butterworth"};
    case 2:
      return {"linkwitz-riley", "butterworth", "bessel"};
    case 3:
      return {"butterworth"};
    case 4:
      return {"linkwitz-riley", "butterworth"};
    default:
      return {};
  }
}

std::optional<Crossover> design_crossover(int order, std::string_view alignment,
                                          double freq_hz, double tweeter_ohm,
                                          double woofer_ohm) {
  std::optional<std::string_view> name;
  for (std::string_view a : alignments_for(order))
    if (a == alignment) name = a;
  if (!name) return std::nullopt;
  std::vector<double> g = ladder_values(*prototype(order, *name));
  // Second order: the sections are 180 degrees apart at every frequency.
  Crossover x{order, *name, order == 2, {}, {}};
  const double w = 2 * kPi * freq_hz;
  for (std::size_t i = 0; i < g.size(); ++i) {
    // The low-pass alternates series coils and shunt capacitors; the
    // high-pass is its mirror image, s -> 1/s.
    if (i % 2 == 0) {
      x.woofer.push_back(coil(Part::kSeries, g[i] * woofer_ohm / w * 1e3));
      x.tweeter.push_back(
          capacitor(Part::kSeries, 1 / (g[i] * tweeter_ohm * w) * 1e6));
    } else {
      x.woofer.push_back(
          capacitor(Part::kShunt, g[i] / (woofer_ohm * w) * 1e6));
      x.tweeter.push_back(coil(Part::kShunt, tweeter_ohm / (g[i] * w) * 1e3));
    }
  }
  return x;
}

std::complex<double> ladder_response(const std::vector<Part>& parts,
                                     double load_ohm, double freq_hz) {
  const std::complex<double> s(0.0, 2 * kPi * freq_hz);
  // From the load back to the amplifier: the voltage and current at each
  // node for one volt across the load.
  std::complex<double> v = 1.0, i = 1.0 / load_ohm;
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
    std::complex<double> z = p->kind == Part::kCoil
                                 ? s * (p->value * 1e-3)
                                 : 1.0 / (s * (p->value * 1e-6));
    if (p->position == Part::kSeries)
      v += i * z;
    else
      i += v / z;
  }
  return 1.0 / v;
}
