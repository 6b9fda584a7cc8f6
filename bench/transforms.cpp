// Times the measured response's transforms on a 65,536-row FRD: its minimum
// phase, its excess delay and its 1/3-octave smoothing, best of five runs
// each, for rows spaced evenly in log f (20 Hz to 20 kHz) and in f (a
// 65,536-point FFT's bins at 48 kHz, from 0.37 Hz: the grid then capped).
//
//   rodelak_transforms_bench [ROWS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "acoustics/minimum_phase.h"
#include "acoustics/phase_delay.h"
#include "acoustics/smoothing.h"

namespace {

double best_ms(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 65536;
  if (rows < 8) return 2;
  for (bool linear : {false, true}) {
    // A woofer: a closed box's high-pass at 50 Hz, a low-pass at 3 kHz, a
    // millisecond of delay.
    std::vector<double> f, db, phase;
    for (int i = 0; i < rows; ++i) {
      const double x = linear ? 48000.0 / 2 * (i + 1) / rows
                              : 20 * std::pow(1000.0, i / (rows - 1.0));
      const std::complex<double> s(0, x);
      const auto h = s * s / (s * s + s * 50.0 / 0.707 + 2500.0) * 9e6 /
                     (s * s + s * 3000.0 / 0.707 + 9e6);
      f.push_back(x);
      db.push_back(20 * std::log10(std::abs(h)));
      phase.push_back(std::arg(h) * 180 / 3.14159265358979 - 360 * x * 1e-3);
    }
    MinimumPhase m;
    const double t_min = best_ms([&] { m = minimum_phase(f, db); });
    const double t_delay =
        best_ms([&] { excess_delay(f, db, phase, m.phase_deg); });
    std::vector<MeasurementPoint> points;
    for (int i = 0; i < rows; ++i) points.push_back({f[i], db[i], phase[i]});
    const double t_smooth = best_ms([&] { smooth_octave(points, 3, true); });
    std::printf(
        "transforms, %d rows %s from %.2f Hz%s: minimum phase %.1f ms, "
        "excess delay %.1f ms, 1/3 octave %.1f ms\n",
        rows, linear ? "even in f" : "even in log f", f.front(),
        m.grid_capped ? " (grid capped)" : "", t_min, t_delay, t_smooth);
  }
  return 0;
}
