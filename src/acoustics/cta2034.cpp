#include "acoustics/cta2034.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kCount = 70;

// The area of the spherical square of half-side `a_deg` on the unit sphere.
double square_area(double a_deg) {
  if (a_deg <= 0) return 0;
  const double a = a_deg * kPi / 180;
  const double gamma = std::acos(std::cos(a) * std::cos(a));
  const double b = std::atan(std::sin(a) / std::tan(a));
  const double c = std::acos(-std::cos(b) * std::cos(b) +
                             std::sin(b) * std::sin(b) * std::cos(gamma));
  return 4 * c - 2 * kPi;
}

// The index of the response at `angle_deg` on one plane (the vertical
// plane's 0 and 180 are the horizontal's).
std::size_t index_of(bool horizontal, int angle_deg) {
  const int a = ((angle_deg % 360) + 360) % 360;
  if (horizontal || a == 0 || a == 180) return static_cast<std::size_t>(a / 10);
  return static_cast<std::size_t>(a < 180 ? 36 + a / 10 - 1 : 53 + a / 10 - 19);
}

// The mean |p|^2 of the responses at `angles` of one plane.
std::vector<double> mean_of(const std::vector<std::vector<double>>& p,
                            bool horizontal,
                            std::initializer_list<int> angles) {
  std::vector<double> m(p.front().size(), 0.0);
  for (int a : angles) {
    const auto& row = p[index_of(horizontal, a)];
    for (std::size_t i = 0; i < m.size(); ++i) m[i] += row[i];
  }
  for (double& v : m) v /= static_cast<double>(angles.size());
  return m;
}

double db_of(double power) {
  if (!(power > 0)) return cta2034_floor_db;
  return std::max(cta2034_floor_db, 10 * std::log10(power));
}

std::vector<double> db_of(const std::vector<double>& power) {
  std::vector<double> out;
  out.reserve(power.size());
  for (double v : power) out.push_back(db_of(v));
  return out;
}

// a - b in dB, 0 where either is at the floor.
std::vector<double> difference(const std::vector<double>& a,
                               const std::vector<double>& b) {
  std::vector<double> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    out[i] = a[i] <= cta2034_floor_db || b[i] <= cta2034_floor_db ? 0.0
                                                                  : a[i] - b[i];
  return out;
}

}  // namespace

const std::vector<CtaDirection>& cta2034_directions() {
  static const std::vector<CtaDirection> directions = [] {
    std::vector<CtaDirection> d;
    for (int a = 0; a < 360; a += 10)
      d.push_back({{a <= 180 ? a : a - 360.0, 0}, true, a});
    for (int a = 10; a < 360; a += 10)
      if (a != 180) d.push_back({{0, a < 180 ? a : a - 360.0}, false, a});
    return d;
  }();
  return directions;
}

double cta2034_weight(int angle_deg) {
  int a = ((angle_deg % 360) + 360) % 360;
  if (a > 180) a = 360 - a;
  if (a > 90) a = 180 - a;
  // The nearest multiple of 10 stands for the ring around it.
  a = (a + 5) / 10 * 10;
  const double sphere = 16 * kPi;
  if (a == 0) return square_area(5) / sphere;
  // The ring at 90 degrees is the one between 85 and 95, twice the half
  // that closes the hemisphere.
  if (a == 90) return 2 * (square_area(90) - square_area(85)) / sphere;
  return (square_area(a + 5) - square_area(a - 5)) / sphere;
}

Cta2034Curves cta2034_curves(const std::vector<std::vector<double>>& power) {
  if (power.size() != kCount)
    throw std::invalid_argument("CTA-2034 needs 70 directions");
  for (const auto& row : power)
    if (row.size() != power.front().size())
      throw std::invalid_argument("CTA-2034 rows of different lengths");

  // No sound, or a value that is not a power, counts as zero.
  std::vector<std::vector<double>> p = power;
  for (auto& row : p)
    for (double& v : row)
      if (!(v > 0) || !std::isfinite(v)) v = 0;
  const std::size_t n = p.front().size();

  const auto lw = [&] {
    auto h = mean_of(p, true, {0, 10, 20, 30, 330, 340, 350});
    auto v = mean_of(p, false, {10, 350});
    for (std::size_t i = 0; i < n; ++i) h[i] = (7 * h[i] + 2 * v[i]) / 9;
    return h;
  }();
  const auto floor_bounce = mean_of(p, false, {320, 330, 340});
  const auto ceiling = mean_of(p, false, {40, 50, 60});
  const auto front = mean_of(p, true, {0, 10, 20, 30, 330, 340, 350});
  const auto side =
      mean_of(p, true, {40, 50, 60, 70, 80, 280, 290, 300, 310, 320});
  const auto rear = mean_of(p, true, {90, 180, 270});

  std::vector<double> er(n), sp(n, 0.0), pir(n);
  double weights = 0;
  const auto& directions = cta2034_directions();
  for (std::size_t k = 0; k < kCount; ++k) {
    const double w = cta2034_weight(directions[k].angle_deg);
    weights += w;
    for (std::size_t i = 0; i < n; ++i) sp[i] += w * p[k][i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    sp[i] /= weights;
    er[i] = (floor_bounce[i] + ceiling[i] + front[i] + side[i] + rear[i]) / 5;
    pir[i] = 0.12 * lw[i] + 0.44 * er[i] + 0.44 * sp[i];
  }

  Cta2034Curves c;
  c.on_axis = db_of(p[0]);
  c.listening_window = db_of(lw);
  c.early_reflections = db_of(er);
  c.sound_power = db_of(sp);
  c.estimated_in_room = db_of(pir);
  c.early_reflections_di = difference(c.listening_window, c.early_reflections);
  c.sound_power_di = difference(c.listening_window, c.sound_power);
  c.floor_bounce = db_of(floor_bounce);
  c.ceiling_bounce = db_of(ceiling);
  c.front_wall = db_of(front);
  c.side_wall = db_of(side);
  c.rear_wall = db_of(rear);
  return c;
}

std::vector<double> at_octaves(const std::vector<double>& f_hz,
                               const std::vector<double>& db,
                               std::vector<double>& octave_hz) {
  if (f_hz.size() != db.size())
    throw std::invalid_argument("one level per frequency");
  octave_hz.clear();
  std::vector<double> out;
  if (f_hz.empty()) return out;
  for (double octave = 500; octave <= 16000; octave *= 2) {
    if (octave < f_hz.front() || octave > f_hz.back()) continue;
    // The first row at or above the octave, and the one below it.
    std::size_t hi = 0;
    while (f_hz[hi] < octave) ++hi;
    const std::size_t lo = hi == 0 ? 0 : hi - 1;
    double v;
    const bool lo_ok = std::isfinite(db[lo]), hi_ok = std::isfinite(db[hi]);
    if (f_hz[hi] == octave || lo == hi) {
      if (!hi_ok) continue;
      v = db[hi];
    } else if (lo_ok && hi_ok) {
      const double t =
          std::log(octave / f_hz[lo]) / std::log(f_hz[hi] / f_hz[lo]);
      v = db[lo] + t * (db[hi] - db[lo]);
    } else if (lo_ok || hi_ok) {
      v = lo_ok ? db[lo] : db[hi];
    } else {
      continue;
    }
    octave_hz.push_back(octave);
    out.push_back(v);
  }
  return out;
}

double vertical_tilt_deg(const std::function<double(double v_deg)>& level_db) {
  double best_angle = 0, best = -HUGE_VAL;
  for (int v = -90; v <= 90; ++v) {
    const double level = level_db(v);
    if (std::isfinite(level) && level > best) {
      best = level;
      best_angle = v;
    }
  }
  return best_angle;
}
