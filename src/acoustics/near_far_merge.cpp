#include "acoustics/near_far_merge.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"

namespace {

using Complex = std::complex<double>;

// The smallest magnitude given a level: a near field that cancels exactly
// at a row reads -3000 dB there rather than minus infinity.
constexpr double kSmallestMagnitude = 1e-150;

Complex point_value(const MeasurementPoint& p) {
  return std::polar(std::pow(10.0, p.value / 20), p.phase_deg * (kPi / 180));
}

std::vector<double> column(const std::vector<MeasurementPoint>& points,
                           double MeasurementPoint::*member) {
  std::vector<double> v;
  v.reserve(points.size());
  for (const MeasurementPoint& p : points) v.push_back(p.*member);
  return v;
}

}  // namespace

std::vector<MeasurementPoint> near_field(
    const MeasuredCurve& cone, const std::optional<PortNearField>& port,
    const std::vector<Complex>& baffle) {
  std::vector<MeasurementPoint> out;
  const std::vector<MeasurementPoint>& rows = cone.points();
  out.reserve(rows.size());
  const double scale =
      port ? (port->reversed ? -port->diameter_ratio : port->diameter_ratio)
           : 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double f = rows[i].f_hz;
    if (port && !port->curve->covers(f)) continue;
    Complex h = point_value(rows[i]);
    if (port) h += scale * port->curve->complex_at(f);
    if (!baffle.empty()) h *= baffle[i];
    const double magnitude = std::max(std::abs(h), kSmallestMagnitude);
    double phase = std::arg(h) * (180 / kPi);
    // Unwrapped against the row before.
    if (!out.empty())
      phase -= 360 * std::round((phase - out.back().phase_deg) / 360);
    out.push_back({f, 20 * std::log10(magnitude), phase});
  }
  return out;
}

double SpliceBand::span_low_hz() const {
  return std::min(low_hz, level_low_hz);
}

double SpliceBand::span_high_hz() const {
  return std::max(high_hz, level_high_hz);
}

SpliceBand splice_band(double splice_hz, double width_octaves) {
  const double half = std::exp2(width_octaves / 2);
  const double sixth = std::exp2(1.0 / 6);
  return {splice_hz / half, splice_hz * half, splice_hz / sixth,
          splice_hz * sixth};
}

bool covers_splice(const MeasuredCurve& c, const SpliceBand& b) {
  return c.covers(b.span_low_hz()) && c.covers(b.span_high_hz());
}

std::optional<MergedLevel> merge_levels(const MeasuredCurve& near,
                                        const MeasuredCurve& far,
                                        const SpliceBand& b) {
  MergedLevel m{{}, {}, 0, 0};
  double sum = 0;
  for (const MeasurementPoint& p : far.points())
    if (p.f_hz >= b.level_low_hz && p.f_hz <= b.level_high_hz) {
      sum += p.value - near.at(p.f_hz).magnitude;
      ++m.shift_rows;
    }
  if (m.shift_rows == 0) return std::nullopt;
  m.level_shift_db = sum / static_cast<double>(m.shift_rows);

  // The rows: the near field's below f1, both fields' from f1 to f2, the
  // far field's above f2.
  for (const MeasurementPoint& p : near.points())
    if (p.f_hz < b.low_hz) {
      m.f_hz.push_back(p.f_hz);
      m.level_db.push_back(p.value + m.level_shift_db);
    }
  std::vector<double> fade;
  for (const MeasuredCurve* c : {&near, &far})
    for (const MeasurementPoint& p : c->points())
      if (p.f_hz >= b.low_hz && p.f_hz <= b.high_hz) fade.push_back(p.f_hz);
  std::sort(fade.begin(), fade.end());
  fade.erase(std::unique(fade.begin(), fade.end()), fade.end());
  const double octaves = std::log(b.high_hz / b.low_hz);
  for (double f : fade) {
    const double t = std::clamp(std::log(f / b.low_hz) / octaves, 0.0, 1.0);
    m.f_hz.push_back(f);
    m.level_db.push_back((1 - t) * (near.at(f).magnitude + m.level_shift_db) +
                         t * far.at(f).magnitude);
  }
  for (const MeasurementPoint& p : far.points())
    if (p.f_hz > b.high_hz) {
      m.f_hz.push_back(p.f_hz);
      m.level_db.push_back(p.value);
    }
  return m;
}

std::optional<ExcessDelay> far_field_delay(const MeasuredCurve& far) {
  const std::vector<double> f = column(far.points(), &MeasurementPoint::f_hz);
  const std::vector<double> db = column(far.points(), &MeasurementPoint::value);
  const MinimumPhase minimum = minimum_phase(f, db);
  return excess_delay(f, db, column(far.points(), &MeasurementPoint::phase_deg),
                      minimum.phase_deg);
}

MinimumPhase merged_phase(const MergedLevel& m, double delay_s) {
  MinimumPhase p = minimum_phase(m.f_hz, m.level_db);
  for (std::size_t i = 0; i < p.phase_deg.size(); ++i)
    p.phase_deg[i] -= 360 * m.f_hz[i] * delay_s;
  return p;
}
