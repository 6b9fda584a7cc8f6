#include "acoustics/search.h"

#include <cmath>
#include <utility>

namespace {

// (3 - sqrt 5) / 2: a golden-section step's share of the larger side.
constexpr double kGoldenStep = 0.3819660112501051;
// Brent's own steps at most, per function; 100 is far more than any smooth
// function needs.
constexpr int kBrentSteps = 100;

// Values as Brent's method minimises them: -g, one not finite the worst.
double lowered(double g) { return std::isfinite(g) ? -g : HUGE_VAL; }

// One function's state in Brent's method on h = -g: the bracket [a, b],
// the best point x, the second best w, the previous w v, their values,
// the last step d and the one before it e.
struct BrentState {
  double a, b, x, w, v, hx, hw, hv;
  double d = 0, e = 0;
  int steps = 0;
  bool done = false;

  struct Step {
    double u, d, e;
  };

  double tol_at_x(BrentTolerance t) const {
    return t.rel * std::abs(x) + t.abs;
  }

  bool converged(BrentTolerance t) const {
    return std::abs(x - (a + b) / 2) <= 2 * tol_at_x(t) - (b - a) / 2;
  }

  // The next point to take, and the steps it makes.
  Step next(BrentTolerance t) const {
    const double xm = (a + b) / 2, tol1 = tol_at_x(t), tol2 = 2 * tol1;
    Step s{0, d, e};
    bool golden = true;
    if (std::abs(e) > tol1 && std::isfinite(hx) && std::isfinite(hw) &&
        std::isfinite(hv)) {
      // The parabola through x, w and v: its vertex is x + p / q.
      const double r = (x - w) * (hx - hv);
      double q = (x - v) * (hx - hw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::abs(q);
      s.e = d;
      // Taken when it stays inside and moves less than half the step
      // before last, so that the steps shrink.
      if (!(std::abs(p) >= std::abs(q * e / 2) || p <= q * (a - x) ||
            p >= q * (b - x))) {
        s.d = p / q;
        const double u = x + s.d;
        if (u - a < tol2 || b - u < tol2) s.d = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      s.e = x >= xm ? a - x : b - x;
      s.d = kGoldenStep * s.e;
    }
    s.u = std::abs(s.d) >= tol1 ? x + s.d : x + std::copysign(tol1, s.d);
    return s;
  }

  // The value h at u, a point inside the bracket: the bracket shrinks to
  // the side of the best point.
  void take(double u, double hu) {
    if (hu <= hx) {
      (u >= x ? a : b) = x;
      v = w, hv = hw;
      w = x, hw = hx;
      x = u, hx = hu;
    } else {
      (u < x ? a : b) = u;
      if (hu <= hw || w == x) {
        v = w, hv = hw;
        w = u, hw = hu;
      } else if (hu <= hv || v == x || v == w) {
        v = u, hv = hu;
      }
    }
  }
};

}  // namespace

SearchMaximum golden_section_max(const std::function<double(double)>& g,
                                 double lo, double hi, int steps) {
  // The golden ratio's conjugate: each step keeps this share of the bracket.
  const double r = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - r * (hi - lo), x2 = lo + r * (hi - lo);
  double g1 = g(x1), g2 = g(x2);
  for (int i = 0; i < steps; ++i) {
    if (g1 < g2) {
      lo = x1;
      x1 = x2, g1 = g2;
      x2 = lo + r * (hi - lo);
      g2 = g(x2);
    } else {
      hi = x2;
      x2 = x1, g2 = g1;
      x1 = hi - r * (hi - lo);
      g1 = g(x1);
    }
  }
  return g1 < g2 ? SearchMaximum{x2, g2} : SearchMaximum{x1, g1};
}

double bisection(const std::function<bool(double)>& holds, double inside,
                 double outside, int steps) {
  for (int i = 0; i < steps; ++i) {
    const double mid = (inside + outside) / 2;
    (holds(mid) ? inside : outside) = mid;
  }
  return (inside + outside) / 2;
}

bool higher_beyond_tie(double a, double b) {
  return std::isfinite(b) ? a > b + kTie * std::abs(b) : a > b;
}

SearchMaximum brent_max(const std::function<double(double)>& g, double lo,
                        double hi, BrentTolerance tol) {
  if (lo > hi) std::swap(lo, hi);
  const double start = lo + kGoldenStep * (hi - lo);
  return brent_max_each(
             [&](double x, std::vector<double>& out) { out[0] = g(x); }, lo, hi,
             start, {g(start)}, tol)
      .front();
}

std::vector<SearchMaximum> brent_max_each(
    const std::function<void(double, std::vector<double>&)>& values, double lo,
    double hi, double start, const std::vector<double>& start_values,
    BrentTolerance tol) {
  if (lo > hi) std::swap(lo, hi);
  const std::size_t n = start_values.size();
  if (n == 0) return {};
  // The golden section's first two points, for all: a sharp peak beside
  // the start is not left to the first step alone.
  struct Known {
    double x;
    std::vector<double> g;
  };
  std::vector<Known> known{{start, start_values}};
  for (double share : {kGoldenStep, 1 - kGoldenStep}) {
    const double x = lo + share * (hi - lo);
    if (x == start || !(lo < x && x < hi)) continue;
    Known k{x, std::vector<double>(n)};
    values(x, k.g);
    known.push_back(std::move(k));
  }
  std::vector<BrentState> s;
  s.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The best known point, the start on a tie, between its neighbours.
    const Known* best = &known.front();
    for (const Known& p : known)
      if (lowered(p.g[k]) < lowered(best->g[k])) best = &p;
    double a = lo, b = hi;
    for (const Known& p : known) {
      if (p.x < best->x) a = std::max(a, p.x);
      if (p.x > best->x) b = std::min(b, p.x);
    }
    const double h = lowered(best->g[k]);
    s.push_back({a, b, best->x, best->x, best->x, h, h, h});
  }
  std::vector<BrentState::Step> next(n);
  std::vector<double> out(n);
  for (;;) {
    // Every function's next point; the first's that is not done is taken.
    std::size_t lead = n;
    for (std::size_t k = 0; k < n; ++k) {
      BrentState& b = s[k];
      if (b.done) continue;
      if (b.converged(tol) || b.steps >= kBrentSteps) {
        b.done = true;
        continue;
      }
      next[k] = b.next(tol);
      if (lead == n) lead = k;
    }
    if (lead == n) break;
    const double u = next[lead].u;
    values(u, out);
    for (std::size_t k = 0; k < n; ++k) {
      BrentState& b = s[k];
      if (b.done) continue;
      if (next[k].u == u) {
        b.d = next[k].d, b.e = next[k].e;
        ++b.steps;
        b.take(u, lowered(out[k]));
      } else if (b.a < u && u < b.b) {
        b.take(u, lowered(out[k]));
      }
    }
  }
  std::vector<SearchMaximum> best;
  best.reserve(n);
  for (const BrentState& b : s) best.push_back({b.x, -b.hx});
  return best;
}

void RowPeaks::add(double value) {
  // The row before this one is a peak when it rose and this one is no
  // higher.
  if (rows_ > 0 && rising_ && last_ >= value) keep({rows_ - 1, last_});
  rising_ = rows_ == 0 || value >= last_;
  last_ = value;
  ++rows_;
}

std::vector<RowPeak> RowPeaks::highest() const {
  RowPeaks all = *this;
  if (rows_ > 0 && rising_) all.keep({rows_ - 1, last_});
  return all.kept_;
}

void RowPeaks::keep(RowPeak p) {
  // After every peak as high: the peaks come in the rows' order.
  auto at = std::find_if(kept_.begin(), kept_.end(), [&](const RowPeak& k) {
    return higher_beyond_tie(p.value, k.value);
  });
  if (at - kept_.begin() >= static_cast<std::ptrdiff_t>(kKept)) return;
  kept_.insert(at, p);
  if (kept_.size() > kKept) kept_.pop_back();
}
