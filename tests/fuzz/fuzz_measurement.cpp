// Any text through the measurement reader, as FRD, as FRD with its phase
// ignored and as ZMA: a file is either refused with a message naming it,
// or read into points that keep every promise of the reader (a ZMA has a
// phase; without one every phase is 0), write back to the same points, with
// a phase or without as read, and give a curve of finite values over its
// whole range; read in pieces it reads the same. A ZMA that reads gives the
// driver fit either its start, every figure finite and positive, or what
// the curve lacks. Built with -DRODELAK_FUZZ=ON; .ci/run fuzzes it from
// tests/fuzz/corpus_measurement.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "acoustics/driver_fit.h"
#include "acoustics/measured_curve.h"
#include "formats/measurement_file.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check(std::string_view text, MeasurementKind kind,
           const MeasurementOptions& options = {}) {
  MeasurementFile file = read_measurement(text, "fuzz.frd", kind, options);
  // In three pieces, ending where the text says, it reads the same.
  {
    MeasurementReader reader("fuzz.frd", kind, nullptr, options);
    const std::size_t a =
        text.empty() ? 0 : std::uint8_t(text[0]) % (text.size() + 1);
    const std::size_t b = a + (text.size() - a) / 2;
    reader.add(text.substr(0, a));
    reader.add(text.substr(a, b - a));
    reader.add(text.substr(b));
    MeasurementFile pieces = reader.finish();
    if (pieces.error != file.error || pieces.has_phase != file.has_phase ||
        pieces.points.size() != file.points.size())
      std::abort();
    for (std::size_t i = 0; i < file.points.size(); ++i)
      if (!same(pieces.points[i].f_hz, file.points[i].f_hz) ||
          !same(pieces.points[i].value, file.points[i].value) ||
          !same(pieces.points[i].phase_deg, file.points[i].phase_deg))
        std::abort();
  }
  if (!file.error.empty()) {
    if (!file.points.empty() || file.error.rfind("'fuzz.frd' ", 0) != 0)
      std::abort();
    return;
  }
  const std::vector<MeasurementPoint>& points = file.points;
  if (points.size() < 2) std::abort();
  if (kind == MeasurementKind::kZma ? !file.has_phase
                                    : options.ignore_phase && file.has_phase)
    std::abort();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const MeasurementPoint& p = points[i];
    if (!std::isfinite(p.f_hz) || !std::isfinite(p.value) ||
        !std::isfinite(p.phase_deg) || !(p.f_hz > 0))
      std::abort();
    if (kind == MeasurementKind::kZma && !(p.value > 0)) std::abort();
    if (!file.has_phase && !same(p.phase_deg, 0)) std::abort();
    if (i > 0 && !(p.f_hz > points[i - 1].f_hz)) std::abort();
  }

  MeasurementFile again = read_measurement(
      measurement_text({"again"}, points, file.has_phase), "again", kind);
  if (!again.error.empty() || again.has_phase != file.has_phase ||
      again.points.size() != points.size())
    std::abort();
  for (std::size_t i = 0; i < points.size(); ++i)
    if (!same(again.points[i].f_hz, points[i].f_hz) ||
        !same(again.points[i].value, points[i].value) ||
        !same(again.points[i].phase_deg, points[i].phase_deg))
      std::abort();

  MeasuredCurve curve(points, kind);
  for (std::size_t i = 0; i < points.size(); ++i) {
    CurveValue v = curve.at(points[i].f_hz);
    if (v.magnitude != points[i].value || !std::isfinite(v.phase_deg))
      std::abort();
    if (i + 1 < points.size()) {
      double mid = points[i].f_hz / 2 + points[i + 1].f_hz / 2;
      CurveValue m = curve.at(mid);
      if (!std::isfinite(m.magnitude) || !std::isfinite(m.phase_deg))
        std::abort();
    }
  }

  if (kind != MeasurementKind::kZma) return;
  ImpedanceCurve c;
  for (const MeasurementPoint& p : curve.points()) {
    c.f_hz.push_back(p.f_hz);
    c.z.push_back(std::polar(p.value, p.phase_deg * 3.14159265358979 / 180));
  }
  const StartReading s = start_from_curve(c);
  if (s.start.has_value() == !s.missing.empty()) std::abort();
  if (s.start)
    for (double v :
         {s.start->re_ohm, s.start->fs_hz, s.start->qms, s.start->qes})
      if (!std::isfinite(v) || !(v > 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, MeasurementKind::kFrd);
  check(text, MeasurementKind::kFrd, {true, "--minimum-phase"});
  check(text, MeasurementKind::kZma);
  return 0;
}
