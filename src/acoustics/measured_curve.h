// A measured curve (an FRD's level or a ZMA's impedance, with phase) at any
// frequency inside its measured range. Between two points f0 < f < f1 both
// the magnitude as written (dB or ohm) and the unwrapped phase (degrees)
// are linear in log10(f):
//   t = (log10 f - log10 f0) / (log10 f1 - log10 f0)
//   v = (1 - t) v0 + t v1
// The phase is unwrapped once, on construction: each point's phase is moved
// by whole turns of 360 degrees to lie within 180 degrees of the one before.
// As a complex value the curve is
//   FRD: 10^(dB / 20) e^(j phase)  (a pressure ratio, no unit)
//   ZMA: |Z| e^(j phase)           (ohm)
// Outside its range the curve is not extrapolated.
#ifndef RODELAK_ACOUSTICS_MEASURED_CURVE_H
#define RODELAK_ACOUSTICS_MEASURED_CURVE_H

#include <complex>
#include <vector>

// What a measurement file holds: an FRD's level or a ZMA's impedance.
enum class MeasurementKind { kFrd, kZma };

struct MeasurementPoint {
  double f_hz;
  double value;  // level in dB (FRD) or impedance magnitude in ohm (ZMA)
  double phase_deg;
};

struct CurveValue {
  double magnitude;  // dB (FRD) or ohm (ZMA)
  double phase_deg;  // unwrapped
};

class MeasuredCurve {
 public:
  // `points` as `read_measurement` gives them: at least two, finite, with
  // strictly rising positive frequencies. The curve keeps these points and
  // nothing else (a large file's points are best moved in).
  MeasuredCurve(std::vector<MeasurementPoint> points, MeasurementKind kind);

  MeasurementKind kind() const { return kind_; }
  double min_hz() const { return points_.front().f_hz; }
  double max_hz() const { return points_.back().f_hz; }
  // True when `f_hz` lies in [min_hz(), max_hz()].
  bool covers(double f_hz) const;

  // The measured points with their phases unwrapped.
  const std::vector<MeasurementPoint>& points() const { return points_; }

  // The curve at `f_hz`, exactly the measured point at one of its
  // frequencies; both values NaN when `covers(f_hz)` is false. O(log n).
  CurveValue at(double f_hz) const;

  // `at(f_hz)` as the complex value above; NaN outside the range.
  std::complex<double> complex_at(double f_hz) const;

 private:
  MeasurementKind kind_;
  std::vector<MeasurementPoint> points_;
};

#endif
