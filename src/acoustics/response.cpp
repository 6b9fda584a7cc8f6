#include "acoustics/response.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "acoustics/acoustics.h"

namespace {

using Complex = std::complex<double>;

}  // namespace

std::vector<double> log_frequencies(double fmin_hz, double fmax_hz) {
  double octaves = std::log2(fmax_hz / fmin_hz);
  int steps = std::max(1, static_cast<int>(std::ceil(octaves * 24 - 1e-9)));
  std::vector<double> f;
  for (int i = 0; i < steps; ++i)
    f.push_back(fmin_hz * std::exp2(octaves * i / steps));
  f.push_back(fmax_hz);
  return f;
}

double closed_box_db(double f_hz, double fc_hz, double qtc) {
  Complex s(0, f_hz / fc_hz);  // s / wc
  return level_db(s * s / (s * s + s / qtc + 1.0));
}

double vented_box_db(double f_hz, double fs_hz, double fb_hz, double qts,
                     double alpha, double ql) {
  const double h = fb_hz / fs_hz, rh = std::sqrt(h);
  const double a1 = (ql + h * qts) / (rh * ql * qts);
  const double a2 = (h + (alpha + 1 + h * h) * ql * qts) / (h * ql * qts);
  const double a3 = (h * ql + qts) / (rh * ql * qts);
  // s T0 with T0 = 1 / sqrt(ws wb).
  Complex s(0, f_hz / std::sqrt(fs_hz * fb_hz));
  Complex s2 = s * s, s4 = s2 * s2;
  return level_db(s4 / (s4 + a1 * s2 * s + a2 * s2 + a3 * s + 1.0));
}

CrossoverLevels crossover_db(const Crossover& x, double tweeter_ohm,
                             double woofer_ohm, double f_hz) {
  Complex w = ladder_response(x.woofer, woofer_ohm, f_hz);
  Complex t = ladder_response(x.tweeter, tweeter_ohm, f_hz);
  return {level_db(w), level_db(t),
          level_db(w + (x.tweeter_reversed ? -t : t))};
}
