#include "acoustics/measured_directivity.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "acoustics/acoustics.h"

namespace {

constexpr double kFloorDb = -200;
constexpr double kAngleTolerance = 1e-9;

double floored_db(std::complex<double> h) {
  const double db = level_db(h);
  return db > kFloorDb ? db : kFloorDb;
}

std::string number(double x) {
  std::ostringstream o;
  o.precision(6);
  o << x;
  return o.str();
}

bool same_grid(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::abs(a[i] - b[i]) <= 1e-9 * std::abs(a[i]))) return false;
  return true;
}

std::optional<std::string> plane_refusal(
    const std::vector<MeasuredResponse>& plane, const MeasuredResponse& first) {
  for (std::size_t i = 0; i < plane.size(); ++i) {
    const MeasuredResponse& r = plane[i];
    if (!(std::abs(r.angle_deg) <= 180))
      return r.name + ": the angle " + number(r.angle_deg) +
             " is not within -180 to 180 degrees";
    for (std::size_t j = 0; j < i; ++j)
      if (plane[j].angle_deg == r.angle_deg)
        return r.name + ": the angle " + number(r.angle_deg) +
               " is measured twice, also by " + plane[j].name;
    if (r.f_hz.empty()) return r.name + ": no frequencies";
    for (std::size_t k = 1; k < r.f_hz.size(); ++k)
      if (!(r.f_hz[k] > r.f_hz[k - 1]))
        return r.name + ": the frequencies do not ascend at " +
               number(r.f_hz[k]) + " Hz";
    if (r.h.size() != r.f_hz.size())
      return r.name + ": not one response per frequency";
    if (!same_grid(r.f_hz, first.f_hz))
      return r.name + ": its frequencies are not those of " + first.name;
  }
  return std::nullopt;
}

const MeasuredResponse* at_zero(const std::vector<MeasuredResponse>& plane) {
  for (const MeasuredResponse& r : plane)
    if (r.angle_deg == 0) return &r;
  return nullptr;
}

}  // namespace

std::optional<std::string> measured_set_refusal(
    const std::vector<MeasuredResponse>& horizontal,
    const std::vector<MeasuredResponse>& vertical) {
  if (horizontal.empty() && vertical.empty()) return "no measured response";
  const MeasuredResponse& first =
      horizontal.empty() ? vertical.front() : horizontal.front();
  if (auto why = plane_refusal(horizontal, first)) return why;
  if (auto why = plane_refusal(vertical, first)) return why;
  const MeasuredResponse* h0 = at_zero(horizontal);
  const MeasuredResponse* v0 = at_zero(vertical);
  if (h0 && v0)
    for (std::size_t i = 0; i < h0->h.size(); ++i) {
      const double diff = std::abs(floored_db(h0->h[i]) - floored_db(v0->h[i]));
      if (diff > 0.1)
        return h0->name + " and " + v0->name + " differ by " + number(diff) +
               " dB at " + number(h0->f_hz[i]) +
               " Hz; the two 0-degree responses must agree within 0.1 dB";
    }
  return std::nullopt;
}

MeasuredPlane::MeasuredPlane(const std::vector<MeasuredResponse>& responses) {
  if (responses.empty()) return;
  f_hz_ = responses.front().f_hz;
  for (const MeasuredResponse& r : responses) {
    Angle a{r.angle_deg, {}, {}};
    double previous = 0;
    for (std::size_t i = 0; i < r.h.size(); ++i) {
      a.level_db.push_back(floored_db(r.h[i]));
      double p = std::arg(r.h[i]);
      if (i > 0) p -= 2 * kPi * std::round((p - previous) / (2 * kPi));
      a.phase_rad.push_back(p);
      previous = p;
    }
    angles_.push_back(std::move(a));
  }
  std::sort(angles_.begin(), angles_.end(),
            [](const Angle& x, const Angle& y) { return x.deg < y.deg; });

  // One branch: outward from the angle nearest the axis, each angle moved
  // by the turns that bring its first row within pi of its inner
  // neighbour's.
  std::size_t centre = 0;
  for (std::size_t j = 1; j < angles_.size(); ++j)
    if (std::abs(angles_[j].deg) < std::abs(angles_[centre].deg)) centre = j;
  auto align = [&](std::size_t j, std::size_t inner) {
    std::vector<double>& p = angles_[j].phase_rad;
    const double turns =
        std::round((p.front() - angles_[inner].phase_rad.front()) / (2 * kPi));
    for (double& x : p) x -= 2 * kPi * turns;
  };
  for (std::size_t j = centre + 1; j < angles_.size(); ++j) align(j, j - 1);
  for (std::size_t j = centre; j-- > 0;) align(j, j + 1);

  // Measured on one side only: a symmetric driver.
  if (angles_.front().deg >= 0) {
    std::vector<Angle> mirrored;
    for (auto it = angles_.rbegin(); it != angles_.rend(); ++it)
      if (it->deg > 0) {
        mirrored.push_back(*it);
        mirrored.back().deg = -it->deg;
      }
    angles_.insert(angles_.begin(), mirrored.begin(), mirrored.end());
  }
}

bool MeasuredPlane::covers(double angle_deg) const {
  return !angles_.empty() &&
         angle_deg >= angles_.front().deg - kAngleTolerance &&
         angle_deg <= angles_.back().deg + kAngleTolerance;
}

double MeasuredPlane::lowest_deg() const {
  return angles_.empty() ? 0 : angles_.front().deg;
}

double MeasuredPlane::highest_deg() const {
  return angles_.empty() ? 0 : angles_.back().deg;
}

void MeasuredPlane::at(double angle_deg,
                       std::vector<std::complex<double>>& out) const {
  out.assign(f_hz_.size(), 0);
  if (!covers(angle_deg)) return;
  // The pair [j, j + 1] around the angle (one angle alone: itself twice).
  std::size_t j = 0;
  while (j + 2 < angles_.size() && angle_deg > angles_[j + 1].deg) ++j;
  const Angle& lo = angles_[j];
  const Angle& hi = angles_[std::min(j + 1, angles_.size() - 1)];
  const double span = hi.deg - lo.deg;
  const double u =
      span > 0 ? std::clamp((angle_deg - lo.deg) / span, 0.0, 1.0) : 0;
  for (std::size_t i = 0; i < f_hz_.size(); ++i) {
    const double db = (1 - u) * lo.level_db[i] + u * hi.level_db[i];
    const double phase = (1 - u) * lo.phase_rad[i] + u * hi.phase_rad[i];
    out[i] = std::polar(std::pow(10.0, db / 20), phase);
  }
}
