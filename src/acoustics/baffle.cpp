#include "acoustics/baffle.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/search.h"

namespace {

using Complex = std::complex<double>;

// D(u) = 2 J1(u) / u and its derivative D'(u) = -2 J2(u) / u; the series
// near 0, where the quotients lose their digits.
double piston(double u) {
  if (u < 1e-4) return 1 - u * u / 8;
  return 2 * std::cyl_bessel_j(1.0, u) / u;
}

double piston_slope(double u) {
  if (u < 1e-4) return -u / 4;
  return -2 * std::cyl_bessel_j(2.0, u) / u;
}

// The distance from `s` to the segment from `p` to `q`.
double segment_distance(BafflePoint s, BafflePoint p, BafflePoint q) {
  const double dx = q.x_m - p.x_m, dy = q.y_m - p.y_m;
  const double len2 = dx * dx + dy * dy;
  double t =
      len2 > 0 ? ((s.x_m - p.x_m) * dx + (s.y_m - p.y_m) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(s.x_m - (p.x_m + t * dx), s.y_m - (p.y_m + t * dy));
}

// The distance from the driver's centre to the nearest side: p.
double nearest_side_m(const Baffle& b) {
  double p = HUGE_VAL;
  const std::vector<BafflePoint>& o = b.outline;
  for (std::size_t i = 0; i < o.size(); ++i)
    p = std::min(p, segment_distance(b.driver, o[i], o[(i + 1) % o.size()]));
  return p;
}

// The index m of the coarsest set of the rule, h = p / 2^(m+1) within
// lambda / 12; a step divisor divides the h of every set alike.
std::size_t set_index(double p_m, double c_m_s, double f_hz) {
  const double ratio = f_hz > 0 ? (p_m / 2) / (c_m_s / f_hz / 12) : 0;
  if (!(ratio > 1)) return 0;
  return static_cast<std::size_t>(std::ceil(std::log2(ratio) - 1e-12));
}

double set_step_m(double p_m, std::size_t m, int divisor) {
  return p_m / 2 / std::ldexp(1.0, int(m)) / divisor;
}

// e^(-jx) for |x| < 1e6 by the quarter turn nearest x (Cody and Waite's
// reduction by pi/2 in three parts, exact for such x) and the minimax
// polynomials of sine and cosine on [-pi/4, pi/4] (fdlibm's kernels);
// the quadrant picked by index, not by branches that would be guessed
// wrong half the time.
inline Complex turn_of(double x) {
  // The nearest integer by the sum with 1.5 * 2^52 (round to nearest, as
  // the program never changes it), without a call.
  constexpr double kShift = 6755399441055744.0;
  const double n = (x * 0.63661977236758134308 + kShift) - kShift;
  const long long q = static_cast<long long>(n);
  const double r =
      ((x - n * 1.57079632673412561417e+00) - n * 6.07710050630396597660e-11) -
      n * 2.02226624871116645580e-21;
  const double z = r * r;
  const double sc[2] = {
      r + r * z *
              (-1.66666666666666324348e-01 +
               z * (8.33333333332248946124e-03 +
                    z * (-1.98412698298579493134e-04 +
                         z * (2.75573137070700676789e-06 +
                              z * (-2.50507602534068634195e-08 +
                                   z * 1.58969099521155010221e-10))))),
      1 - 0.5 * z +
          z * z *
              (4.16666666666666019037e-02 +
               z * (-1.38888888888741095749e-03 +
                    z * (2.48015872894767294178e-05 +
                         z * (-2.75573143513906633035e-07 +
                              z * (2.08757232129817482790e-09 +
                                   z * -1.13596475577881948265e-11)))))};
  static constexpr double kSign[2] = {1, -1};
  const unsigned k = static_cast<unsigned>(q & 3);
  // sin x = +-sc[k & 1], cos x = +-sc[(k & 1) ^ 1]; e^(-jx) = cos x - j sin x.
  return {kSign[((k + 1) >> 1) & 1] * sc[(k & 1) ^ 1],
          -kSign[k >> 1] * sc[k & 1]};
}

// e^(-jx) for any x.
Complex turn(double x) {
  return std::abs(x) < 1e6 ? turn_of(x) : std::polar(1.0, -x);
}

}  // namespace

double piston_directivity(double u) { return piston(u); }

double baffle_element_count(const Baffle& baffle, double c_m_s, double f_hz,
                            int step_divisor) {
  const double p = nearest_side_m(baffle);
  const double h =
      set_step_m(p, set_index(p, c_m_s, f_hz), std::max(1, step_divisor));
  const std::vector<BafflePoint>& o = baffle.outline;
  double n = 0;
  for (std::size_t i = 0; i < o.size(); ++i) {
    const BafflePoint a = o[i], b = o[(i + 1) % o.size()];
    n += std::max(4.0, std::ceil(std::hypot(b.x_m - a.x_m, b.y_m - a.y_m) / h));
  }
  return n;
}

BaffleModel::BaffleModel(const Baffle& baffle, double c_m_s, double fmax_hz,
                         int step_divisor)
    : baffle_(baffle), c_(c_m_s), divisor_(std::max(1, step_divisor)) {
  p_m_ = nearest_side_m(baffle_);

  const double h = baffle_.horizontal_deg * kPi / 180;
  const double v = baffle_.vertical_deg * kPi / 180;
  const double r = baffle_.distance_m;
  listener_[0] = baffle_.axis.x_m + r * std::sin(h) * std::cos(v);
  listener_[1] = baffle_.axis.y_m + r * std::sin(v);
  listener_[2] = r * std::cos(h) * std::cos(v);
  const double lateral = std::hypot(listener_[0] - baffle_.driver.x_m,
                                    listener_[1] - baffle_.driver.y_m);
  rs_ = std::hypot(lateral, listener_[2]);
  sin_t_ = lateral / rs_;
  cos_t_ = listener_[2] / rs_;

  const std::size_t finest = set_for(fmax_hz);
  for (std::size_t m = 0; m <= finest; ++m)
    sets_.push_back(elements(set_step_m(p_m_, m, divisor_)));
}

std::size_t BaffleModel::set_for(double f_hz) const {
  return set_index(p_m_, c_, f_hz);
}

const std::vector<BaffleModel::Element>& BaffleModel::elements_at(
    double f_hz, std::vector<Element>& own) const {
  const std::size_t m = set_for(f_hz);
  if (m < sets_.size()) return sets_[m];
  own = elements(set_step_m(p_m_, m, divisor_));
  return own;
}

std::vector<BaffleModel::Element> BaffleModel::elements(double h_m) const {
  const std::vector<BafflePoint>& o = baffle_.outline;
  const BafflePoint s = baffle_.driver;
  const double r = baffle_.distance_m;
  std::vector<Element> out;
  double total = 0;
  for (std::size_t side = 0; side < o.size(); ++side) {
    const BafflePoint p = o[side], q = o[(side + 1) % o.size()];
    const double length = std::hypot(q.x_m - p.x_m, q.y_m - p.y_m);
    const int n = std::max(4, static_cast<int>(std::ceil(length / h_m)));
    for (int i = 0; i < n; ++i) {
      const double t0 = double(i) / n, t1 = double(i + 1) / n,
                   tm = (i + 0.5) / n;
      const double ax = p.x_m + t0 * (q.x_m - p.x_m) - s.x_m;
      const double ay = p.y_m + t0 * (q.y_m - p.y_m) - s.y_m;
      const double bx = p.x_m + t1 * (q.x_m - p.x_m) - s.x_m;
      const double by = p.y_m + t1 * (q.y_m - p.y_m) - s.y_m;
      const double mx = p.x_m + tm * (q.x_m - p.x_m);
      const double my = p.y_m + tm * (q.y_m - p.y_m);
      const double dtheta = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
      const double rho = std::hypot(mx - s.x_m, my - s.y_m);
      const double d = std::hypot(
          std::hypot(listener_[0] - mx, listener_[1] - my), listener_[2]);
      out.push_back({dtheta / d, rho + d - r});
      total += dtheta / d;
    }
  }
  for (Element& e : out) e.weight /= total;
  return out;
}

BaffleResponse BaffleModel::at(double f_hz) const {
  std::vector<Element> own;
  const std::vector<Element>& set = elements_at(f_hz, own);

  const double k = 2 * kPi * f_hz / c_;
  const double a = baffle_.piston_radius_m;
  const double r = baffle_.distance_m;
  // The edges' sum and, for the group delay, its derivative by k over -j.
  Complex sum = 0, weighted = 0;
  for (const Element& e : set) {
    const Complex turn = std::polar(e.weight, -k * e.path_m);
    sum += turn;
    weighted += e.path_m * turn;
  }
  const double d_edge = piston(k * a);
  Complex b, db_dk;
  if (listener_[2] < 0) {
    // Behind the panel's plane: the edges alone, with the opposite sign.
    b = 0.5 * d_edge * sum;
    db_dk = 0.5 *
            (a * piston_slope(k * a) * sum - Complex(0, 1) * d_edge * weighted);
  } else {
    const double direct_path = rs_ - r;
    const Complex direct_turn = std::polar(1.0, -k * direct_path);
    const double d_direct = piston(k * a * sin_t_);
    b = d_direct * direct_turn - 0.5 * d_edge * sum;
    db_dk = a * sin_t_ * piston_slope(k * a * sin_t_) * direct_turn -
            Complex(0, direct_path) * d_direct * direct_turn -
            0.5 * (a * piston_slope(k * a) * sum -
                   Complex(0, 1) * d_edge * weighted);
  }

  BaffleResponse out;
  out.h = (r / rs_) * b * std::polar(1.0, -k * baffle_.driver_z_m);
  out.group_delay_s = (baffle_.driver_z_m - (db_dk / b).imag()) / c_;
  return out;
}

Complex BaffleModel::transfer(double f_hz) const {
  std::vector<Element> own;
  const std::vector<Element>& set = elements_at(f_hz, own);

  const double k = 2 * kPi * f_hz / c_;
  const double a = baffle_.piston_radius_m;
  const double r = baffle_.distance_m;
  // The paths are bounded by the outline and the listener's distance
  // beyond the axis point: one check for the whole set.
  double longest = 0;
  for (const Element& e : set) longest = std::max(longest, std::abs(e.path_m));
  Complex sum = 0;
  if (k * longest < 1e6) {
    for (const Element& e : set) sum += e.weight * turn_of(k * e.path_m);
  } else {
    for (const Element& e : set) sum += e.weight * turn(k * e.path_m);
  }
  const double edges = 0.5 * piston(k * a);
  Complex b = listener_[2] < 0 ? edges * sum : -edges * sum;
  if (!(listener_[2] < 0)) b += piston(k * a * sin_t_) * turn_of(k * (rs_ - r));
  return (r / rs_) * b * turn_of(k * baffle_.driver_z_m);
}

double BaffleModel::low_frequency_db() const {
  return 20 * std::log10(baffle_.distance_m / (2 * rs_));
}

double BaffleModel::delay_s() const {
  // rs - r as (rs^2 - r^2) / (rs + r), with rs^2 - r^2 = |d|^2 + 2 r u.d for
  // d from the driver to the axis point and u the listener's direction: no
  // cancellation of two near lengths, and exactly 0 when the axis point is
  // the driver's centre, at any angle.
  const double h = baffle_.horizontal_deg * kPi / 180;
  const double v = baffle_.vertical_deg * kPi / 180;
  const double r = baffle_.distance_m;
  const double dx = baffle_.axis.x_m - baffle_.driver.x_m;
  const double dy = baffle_.axis.y_m - baffle_.driver.y_m;
  const double along =
      dx * std::sin(h) * std::cos(v) + dy * std::sin(v);  // u.d
  const double path = (dx * dx + dy * dy + 2 * r * along) / (rs_ + r);
  return (path + baffle_.driver_z_m) / c_;
}

double BaffleModel::off_axis_deg() const {
  return std::atan2(sin_t_, cos_t_) * 180 / kPi;
}

std::optional<double> baffle_half_step_hz(const BaffleModel& m) {
  const double target = m.low_frequency_db() / 2;
  if (!(target < 0)) return std::nullopt;
  auto level = [&](double f) { return level_db(m.at(f).h); };
  if (level(1) >= target) return std::nullopt;
  constexpr double kTop = 1e5;
  const int steps = static_cast<int>(std::ceil(std::log2(kTop) * 24));
  double below = 1;
  for (int i = 1; i <= steps; ++i) {
    const double f = std::min(kTop, std::exp2(i / 24.0));
    if (level(f) >= target) {
      // Halvings in log f until the ends are within 0.01 % of each other.
      const double width = std::log(f / below);
      const int halvings =
          static_cast<int>(std::ceil(std::log2(width / std::log(1 + 1e-4))));
      return std::exp(
          bisection([&](double ln_f) { return level(std::exp(ln_f)) < target; },
                    std::log(below), std::log(f), std::max(halvings, 0)));
    }
    below = f;
  }
  return std::nullopt;
}

BaffleFigures baffle_figures(const BaffleModel& model, double width_m,
                             const std::vector<double>& frequencies) {
  BaffleFigures f;
  f.frequencies = frequencies;
  std::vector<double> levels;
  for (double x : frequencies) {
    f.response.push_back(model.at(x));
    levels.push_back(level_db(f.response.back().h));
  }
  f.low_frequency_db = model.low_frequency_db();
  f.half_step_hz = baffle_half_step_hz(model);
  f.half_step_below_1_hz = !f.half_step_hz && f.low_frequency_db < 0 &&
                           level_db(model.at(1).h) >= f.low_frequency_db / 2;
  const std::size_t peak =
      std::max_element(levels.begin(), levels.end()) - levels.begin();
  f.peak_db = levels[peak];
  f.peak_hz = frequencies[peak];
  if (peak + 1 < levels.size()) {
    const std::size_t dip =
        std::min_element(levels.begin() + peak + 1, levels.end()) -
        levels.begin();
    f.dip_db = levels[dip];
    f.dip_hz = frequencies[dip];
  }
  f.shelf_estimate_hz = 115 / width_m;
  f.delay_ms = model.delay_s() * 1e3;
  f.off_axis_deg = model.off_axis_deg();
  return f;
}
