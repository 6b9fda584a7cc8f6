#include <cmath>

#include "formats/netlist.h"
#include "formats/netlist_statements.h"
#include "formats/text.h"

std::vector<double> sweep_frequencies(const NetlistSweep& w) {
  std::vector<double> f;
  const double ratio = w.f2_hz / w.f1_hz;
  switch (w.kind) {
    case NetlistSweep::kDec: {
      const double steps = std::floor(w.n * std::log10(ratio));
      if (!(steps >= 1) || steps >= kSweepMaxPoints) break;
      const long n = static_cast<long>(steps);
      for (long k = 0; k < n; ++k)
        f.push_back(w.f1_hz * std::pow(ratio, double(k) / n));
      f.push_back(w.f2_hz);
      // Steps finer than the tolerance go on past F2.
      const double step = std::pow(ratio, 1.0 / n);
      const double limit = w.f2_hz * (1 + step * 1e-3);
      for (long k = 1; k <= kSweepMaxPoints; ++k) {
        const double v = w.f2_hz * std::pow(step, double(k));
        if (v > limit) break;
        f.push_back(v);
      }
      break;
    }
    case NetlistSweep::kOct: {
      const double limit = w.f2_hz * (1 + std::exp2(1.0 / w.n) * 1e-3);
      for (long k = 0; k <= kSweepMaxPoints; ++k) {
        const double v = w.f1_hz * std::exp2(double(k) / w.n);
        if (v > limit) break;
        f.push_back(v);
      }
      break;
    }
    case NetlistSweep::kLin:
      for (long k = 0; k < w.n; ++k)
        f.push_back(w.n == 1 ? w.f1_hz
                    : k + 1 == w.n
                        ? w.f2_hz
                        : w.f1_hz + (w.f2_hz - w.f1_hz) * k / double(w.n - 1));
      break;
  }
  return f;
}

bool read_sweep(const Statement& s, Netlist& n, NetlistMessages& m) {
  const std::vector<std::string>& f = s.fields;
  const char* form = ".ac dec|oct|lin N F1 F2";
  if (n.sweep)
    return m.fail(s.line, "a second .ac line (the first is on line " +
                              std::to_string(n.sweep->line) + ")");
  if (f.size() != 5) return m.fail(s.line, "write " + std::string(form));
  const std::string kind = lower(f[1]);
  NetlistSweep w;
  w.line = s.line;
  if (kind == "dec")
    w.kind = NetlistSweep::kDec;
  else if (kind == "oct")
    w.kind = NetlistSweep::kOct;
  else if (kind == "lin")
    w.kind = NetlistSweep::kLin;
  else
    return m.fail(s.line, ".ac: " + quoted(f[1]) +
                              " is not dec, oct or lin; write " + form);
  std::optional<double> points = m.number(s, ".ac N", f[2], true);
  if (!points) return false;
  if (*points != std::floor(*points) || *points > kSweepMaxPoints)
    return m.fail(s.line, ".ac N: " + quoted(f[2]) +
                              " is not a whole number up to " +
                              std::to_string(kSweepMaxPoints));
  w.n = static_cast<long>(*points);
  std::optional<double> f1 = m.number(s, ".ac F1", f[3], true);
  if (!f1) return false;
  std::optional<double> f2 = m.number(s, ".ac F2", f[4], true);
  if (!f2) return false;
  w.f1_hz = *f1;
  w.f2_hz = *f2;
  if (!(w.f2_hz > w.f1_hz))
    return m.fail(s.line, ".ac: F2 " + quoted(f[4]) + " must be above F1 " +
                              quoted(f[3]));
  // The count before the points are made.
  double count = w.kind == NetlistSweep::kLin ? double(w.n)
                 : w.kind == NetlistSweep::kDec
                     ? std::floor(w.n * std::log10(w.f2_hz / w.f1_hz)) + 1
                     : std::floor(w.n * std::log2(w.f2_hz / w.f1_hz)) + 2;
  if (count > kSweepMaxPoints)
    return m.fail(s.line, ".ac gives more than " +
                              std::to_string(kSweepMaxPoints) + " frequencies");
  if (sweep_frequencies(w).size() < 2)
    return m.fail(s.line,
                  ".ac gives fewer than two frequencies; raise N or F2");
  n.sweep = w;
  return true;
}
