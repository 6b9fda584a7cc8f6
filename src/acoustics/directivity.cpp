#include "acoustics/directivity.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>
#include <utility>

#include "acoustics/acoustics.h"
#include "acoustics/parallel_rows.h"

namespace {

using Complex = std::complex<double>;
using Factors = std::vector<std::vector<Complex>>;

constexpr double kRad = kPi / 180;

// The unit vector of a direction: (sin h cos v, sin v, cos h cos v).
std::array<double, 3> unit(Direction dir) {
  const double h = dir.h_deg * kRad, v = dir.v_deg * kRad;
  return {std::sin(h) * std::cos(v), std::sin(v), std::cos(h) * std::cos(v)};
}

// rs and rs - D for a driver at `s`, without the cancellation of two near
// lengths: rs^2 - D^2 = |A - S|^2 + 2 D u.(A - S).
struct Path {
  double rs_m, excess_m;
};
Path path_to(const Listening& l, Direction dir, BafflePoint s) {
  const std::array<double, 3> u = unit(dir);
  const double dx = l.axis.x_m - s.x_m, dy = l.axis.y_m - s.y_m;
  const double r = l.distance_m;
  const double lx = dx + r * u[0], ly = dy + r * u[1], lz = r * u[2];
  const double rs = std::hypot(std::hypot(lx, ly), lz);
  const double excess =
      (dx * dx + dy * dy + 2 * r * (dx * u[0] + dy * u[1])) / (rs + r);
  return {rs, excess};
}

std::vector<BafflePoint> outline(const Panel& p) {
  return {{0, 0}, {p.width_m, 0}, {p.width_m, p.height_m}, {0, p.height_m}};
}

std::string metres(double x) {
  std::ostringstream o;
  o.precision(6);
  o << x;
  return o.str();
}

std::string driver_name(const PanelDriver& d) {
  return "the driver at (" + metres(d.centre.x_m) + ", " +
         metres(d.centre.y_m) + ") m of diameter " + metres(d.diameter_m) +
         " m";
}

}  // namespace

std::array<double, 3> listening_point(const Listening& l, Direction dir) {
  const std::array<double, 3> u = unit(dir);
  const double r = l.distance_m;
  return {l.axis.x_m + r * u[0], l.axis.y_m + r * u[1], r * u[2]};
}

using AxisValues = std::vector<std::vector<Complex>>;

struct PanelDirectivity::AxisCache {
  std::mutex mutex;
  std::vector<double> f_hz;
  std::shared_ptr<const AxisValues> values;
};

PanelDirectivity::PanelDirectivity(const Panel& panel,
                                   std::vector<PanelDriver> drivers,
                                   const Listening& listening, double c_m_s,
                                   double fmax_hz)
    : panel_(panel),
      drivers_(std::move(drivers)),
      listening_(listening),
      c_(c_m_s),
      axis_models_(drivers_.size()),
      cache_(std::make_unique<AxisCache>()) {
  if (panel_.infinite) return;  // M_axis = 1
  for (std::size_t d = 0; d < drivers_.size(); ++d) {
    const PanelDriver& drv = drivers_[d];
    if (drv.given != PanelDriver::Given::kFrd) continue;
    axis_models_[d].emplace(
        Baffle{outline(panel_), drv.centre, drv.diameter_m / 2, 0, drv.centre,
               listening_.distance_m, 0, 0},
        c_, fmax_hz);
  }
}

PanelDirectivity::~PanelDirectivity() = default;

std::shared_ptr<const AxisValues> PanelDirectivity::own_axis(
    const std::vector<double>& f_hz) const {
  constexpr std::size_t kShortGrid = 8;
  std::unique_lock<std::mutex> lock(cache_->mutex, std::defer_lock);
  if (f_hz.size() > kShortGrid) {
    lock.lock();
    if (cache_->values && cache_->f_hz == f_hz) return cache_->values;
  }
  auto values = std::make_shared<AxisValues>(drivers_.size());
  for (std::size_t d = 0; d < drivers_.size(); ++d) {
    if (!axis_models_[d]) continue;
    for (double f : f_hz) {
      Complex h = axis_models_[d]->transfer(f);
      // A null on the driver's own axis would divide by 0: hold it at
      // -200 dB with its phase.
      if (!(std::abs(h) > 1e-10)) h = std::polar(1e-10, std::arg(h));
      (*values)[d].push_back(h);
    }
  }
  if (lock.owns_lock()) {
    cache_->f_hz = f_hz;
    cache_->values = values;
  }
  return values;
}

void PanelDirectivity::factors(Direction dir, const std::vector<double>& f_hz,
                               std::vector<std::vector<Complex>>& out) const {
  out.assign(drivers_.size(), std::vector<Complex>(f_hz.size()));
  std::shared_ptr<const AxisValues> axis;
  const double fmax =
      f_hz.empty() ? 0 : *std::max_element(f_hz.begin(), f_hz.end());
  const double lz = listening_.distance_m * unit(dir)[2];
  for (std::size_t d = 0; d < drivers_.size(); ++d) {
    const PanelDriver& drv = drivers_[d];
    std::vector<Complex>& g = out[d];
    const Path p = path_to(listening_, dir, drv.centre);
    const double spread = listening_.distance_m / p.rs_m;
    if (drv.given == PanelDriver::Given::kMeasuredSet) {
      for (std::size_t i = 0; i < f_hz.size(); ++i)
        g[i] = std::polar(spread, -2 * kPi * f_hz[i] / c_ * p.excess_m);
      continue;
    }
    if (panel_.infinite) {
      if (lz < 0) continue;  // no sound behind an infinite panel
      const std::array<double, 3> l = listening_point(listening_, dir);
      const double sin_t =
          std::hypot(l[0] - drv.centre.x_m, l[1] - drv.centre.y_m) / p.rs_m;
      for (std::size_t i = 0; i < f_hz.size(); ++i) {
        const double k = 2 * kPi * f_hz[i] / c_;
        // D(u) changes sign past its zeros: a real factor, not polar's
        // magnitude.
        g[i] = spread * piston_directivity(k * drv.diameter_m / 2 * sin_t) *
               std::polar(1.0, -k * p.excess_m);
      }
      continue;
    }
    const BaffleModel m(
        Baffle{outline(panel_), drv.centre, drv.diameter_m / 2, 0,
               listening_.axis, listening_.distance_m, dir.h_deg, dir.v_deg},
        c_, fmax);
    for (std::size_t i = 0; i < f_hz.size(); ++i) g[i] = m.transfer(f_hz[i]);
    if (drv.given == PanelDriver::Given::kFrd) {
      if (!axis) axis = own_axis(f_hz);
      for (std::size_t i = 0; i < f_hz.size(); ++i) g[i] /= (*axis)[d][i];
    }
  }
}

void PanelDirectivity::factors_for(const std::vector<Direction>& dirs,
                                   const std::vector<double>& f_hz,
                                   std::vector<Factors>& out) const {
  out.assign(dirs.size(), {});
  if (dirs.empty()) return;
  own_axis(f_hz);  // made once, before the threads ask for it
  // Some microseconds a frequency for each driver, the edges' cost.
  const double per_direction = 1e-6 * double(drivers_.size() * f_hz.size());
  for_each_row_range(dirs.size(), threads_for_rows(dirs.size(), per_direction),
                     [&](unsigned, std::size_t begin, std::size_t end) {
                       for (std::size_t k = begin; k < end; ++k)
                         factors(dirs[k], f_hz, out[k]);
                     });
}

double PanelDirectivity::horizontal_angle_deg(std::size_t d,
                                              Direction dir) const {
  const std::array<double, 3> l = listening_point(listening_, dir);
  return std::atan2(l[0] - drivers_[d].centre.x_m, l[2]) / kRad;
}

double PanelDirectivity::vertical_angle_deg(std::size_t d,
                                            Direction dir) const {
  const std::array<double, 3> l = listening_point(listening_, dir);
  return std::atan2(l[1] - drivers_[d].centre.y_m, l[2]) / kRad;
}

std::optional<std::string> panel_driver_refusal(const Panel& panel,
                                                const PanelDriver& d) {
  if (!panel.infinite && !(panel.width_m > 0 && panel.height_m > 0))
    return "the panel's width and height must be positive";
  if (!(d.diameter_m > 0) || !std::isfinite(d.diameter_m))
    return driver_name(d) + ": the diameter must be positive";
  if (!std::isfinite(d.centre.x_m) || !std::isfinite(d.centre.y_m))
    return driver_name(d) + ": its position is not a number";
  if (panel.infinite) return std::nullopt;
  const double a = d.diameter_m / 2;
  const double x = d.centre.x_m, y = d.centre.y_m;
  if (!(x > 0 && x < panel.width_m && y > 0 && y < panel.height_m))
    return driver_name(d) + " is outside the panel";
  if (x - a < 0 || x + a > panel.width_m || y - a < 0 || y + a > panel.height_m)
    return driver_name(d) + " is over the panel's edge";
  return std::nullopt;
}

std::optional<std::string> panel_refusal(
    const Panel& panel, const std::vector<PanelDriver>& drivers,
    const Listening& l) {
  if (!panel.infinite && !(panel.width_m > 0 && panel.height_m > 0))
    return "the panel's width and height must be positive";
  for (const PanelDriver& d : drivers)
    if (auto why = panel_driver_refusal(panel, d)) return why;
  if (!(l.distance_m > 0) || !std::isfinite(l.distance_m))
    return "the listening distance must be positive";
  if (!std::isfinite(l.axis.x_m) || !std::isfinite(l.axis.y_m))
    return "the axis point is not a number";
  // Every path is then longer than 0, on an infinite panel too.
  for (const PanelDriver& d : drivers) {
    const double from_axis =
        std::hypot(d.centre.x_m - l.axis.x_m, d.centre.y_m - l.axis.y_m);
    if (!(l.distance_m > from_axis))
      return "the listening distance " + metres(l.distance_m) +
             " m must be beyond " + driver_name(d) + ", " + metres(from_axis) +
             " m from the axis point";
  }
  if (panel.infinite) return std::nullopt;
  double farthest = 0;
  for (BafflePoint c : outline(panel))
    farthest =
        std::max(farthest, std::hypot(c.x_m - l.axis.x_m, c.y_m - l.axis.y_m));
  if (!(l.distance_m > farthest))
    return "the listening distance " + metres(l.distance_m) +
           " m must be beyond the panel's farthest corner from the axis "
           "point, " +
           metres(farthest) + " m";
  return std::nullopt;
}
