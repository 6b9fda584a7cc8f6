#include "acoustics/crossover_model.h"

#include <cmath>

#include "acoustics/acoustics.h"

namespace {

using Complex = std::complex<double>;

// The voltage across a node and the current leaving it toward the load.
struct Node {
  Complex v, i;
};

// From `out`, at the ladder's load end, back to the amplifier: a series part
// adds its voltage drop, a shunt part its current.
Node through_ladder(const std::vector<Part>& parts, Complex s, Node out) {
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
    bool coil = p->kind == Part::kCoil;
    if (p->position == Part::kSeries)
      out.v += out.i *
               (coil ? s * (p->value * 1e-3) : 1.0 / (s * (p->value * 1e-6)));
    else
      out.i += out.v *
               (coil ? 1.0 / (s * (p->value * 1e-3)) : s * (p->value * 1e-6));
  }
  return out;
}

// The sign of |woofer| - |tweeter|: which section is louder.
double louder(const CrossoverPoint& p) {
  return std::abs(p.woofer) - std::abs(p.tweeter);
}

}  // namespace

CrossoverPoint simulate_crossover(const Crossover& crossover,
                                  const CrossoverOptions& options,
                                  const CrossoverLoads& loads, double f_hz) {
  const Complex s(0, 2 * kPi * f_hz);

  // One volt across each driver, taken back to the amplifier; the outputs
  // for one volt in are then 1 / v at the input.
  Node woofer{1.0, 1.0 / loads.woofer_ohm};
  if (options.zobel) {
    // 1 / (R + 1 / sC), kept finite for C = 0.
    Complex sc = s * (options.zobel->c_uf * 1e-6);
    woofer.i += sc / (1.0 + sc * options.zobel->r_ohm);
  }
  woofer = through_ladder(crossover.woofer, s, woofer);

  Node tweeter{1.0, 1.0 / loads.tweeter_ohm};
  if (options.lpad) {
    tweeter.i += 1.0 / options.lpad->parallel_ohm;
    tweeter.v += tweeter.i * options.lpad->series_ohm;
  }
  tweeter = through_ladder(crossover.tweeter, s, tweeter);

  CrossoverPoint p;
  p.woofer = loads.woofer_response / woofer.v;
  p.tweeter = loads.tweeter_response / tweeter.v;
  if (crossover.tweeter_reversed) p.tweeter = -p.tweeter;
  p.sum = p.woofer + p.tweeter;
  p.impedance_ohm = 1.0 / (woofer.i / woofer.v + tweeter.i / tweeter.v);
  return p;
}

std::optional<ImpedanceMinimum> minimum_impedance(
    const std::vector<double>& f_hz, const std::vector<CrossoverPoint>& rows) {
  if (rows.empty()) return std::nullopt;
  std::size_t k = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (std::abs(rows[i].impedance_ohm) < std::abs(rows[k].impedance_ohm))
      k = i;
  ImpedanceMinimum low{f_hz[k], std::abs(rows[k].impedance_ohm)};
  if (k == 0 || k + 1 == rows.size()) return low;

  // p(x) = y0 + b (x - x0) + a (x - x0)(x - x1) through the three rows,
  // x = log10 f. The middle row is the first lowest, so a > 0 and the
  // vertex lies between the outer rows, no higher than the middle one.
  double x0 = std::log10(f_hz[k - 1]), x1 = std::log10(f_hz[k]),
         x2 = std::log10(f_hz[k + 1]);
  double y0 = std::abs(rows[k - 1].impedance_ohm), y1 = low.ohm,
         y2 = std::abs(rows[k + 1].impedance_ohm);
  double b = (y1 - y0) / (x1 - x0);
  double a = ((y2 - y1) / (x2 - x1) - b) / (x2 - x0);
  double x = (x0 + x1) / 2 - b / (2 * a);
  return ImpedanceMinimum{std::pow(10.0, x),
                          y0 + b * (x - x0) + a * (x - x0) * (x - x1)};
}

std::optional<double> crossover_hz(
    const std::vector<double>& f_hz, const std::vector<CrossoverPoint>& rows,
    double nominal_hz, const std::function<CrossoverPoint(double)>& model) {
  // Between rows whose louder section differs: bisection in log f on the
  // model, or the dB difference as linear in log f.
  auto between = [&](std::size_t i) {
    double lo = f_hz[i], hi = f_hz[i + 1];
    if (model) {
      const bool woofer_at_lo = louder(rows[i]) > 0;
      // 64 halvings in log f leave the two ends a rounding apart.
      for (int n = 0; n < 64; ++n) {
        double mid = lo * std::sqrt(hi / lo);
        double d = louder(model(mid));
        ((d > 0) == woofer_at_lo ? lo : hi) = mid;
      }
      return lo * std::sqrt(hi / lo);
    }
    double e0 = level_db(rows[i].woofer) - level_db(rows[i].tweeter);
    double e1 = level_db(rows[i + 1].woofer) - level_db(rows[i + 1].tweeter);
    double t = e0 / (e0 - e1);
    return lo * std::pow(hi / lo, t);
  };

  std::optional<double> nearest;
  auto consider = [&](double f) {
    if (!nearest || std::abs(std::log(f / nominal_hz)) <
                        std::abs(std::log(*nearest / nominal_hz)))
      nearest = f;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    double d = louder(rows[i]);
    if (d == 0) consider(f_hz[i]);
    if (i + 1 < rows.size()) {
      double next = louder(rows[i + 1]);
      if ((d < 0 && next > 0) || (d > 0 && next < 0)) consider(between(i));
    }
  }
  return nearest;
}
