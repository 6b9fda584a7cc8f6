#include "acoustics/crossover_fit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "acoustics/acoustics.h"
#include "fit_jacobian.h"

namespace {

using Outputs = std::vector<std::vector<std::complex<double>>>;

// 1/12-octave grid from 100 Hz to 20 kHz.
std::vector<double> grid() {
  std::vector<double> f;
  for (double x = 100; x < 20001; x *= std::pow(2.0, 1.0 / 12)) f.push_back(x);
  return f;
}

// Drivers that are 8 ohm resistors, one volt from the amplifier, each
// output its terminal voltage. Driver 0 behind a series coil of values[0]
// henry and, with a second value, a shunt capacitor of values[1] farad:
// H = R / (R + s L) or 1 / (1 + s L / R + s^2 L C).
Outputs low_pass(const std::vector<double>& f, const std::vector<double>& v) {
  const double r = 8;
  Outputs out(1);
  for (double x : f) {
    std::complex<double> s(0, 2 * kPi * x);
    std::complex<double> d = 1.0 + s * v[0] / r;
    if (v.size() > 1) d += s * s * v[0] * v[1];
    out[0].push_back(1.0 / d);
  }
  return out;
}

FitProblem problem(const std::vector<FitTarget>& targets,
                   std::function<Outputs(const std::vector<double>&)> model) {
  FitProblem p;
  p.f_hz = grid();
  p.in_range.assign(p.f_hz.size(), true);
  p.targets = targets;
  p.level_db = 0;
  p.outputs = std::move(model);
  return p;
}

std::vector<FitBounds> tenfold(const std::vector<double>& start) {
  std::vector<FitBounds> b;
  for (double v : start) b.push_back({v / 10, v * 10});
  return b;
}

// Butterworth into 8 ohm at w0 = 2 pi F: first order L = R / w0; second
// order L = sqrt(2) R / w0, C = 1 / (w0^2 L).
TEST(CrossoverFit, RecoversTextbookButterworthParts) {
  const double w1 = 2 * kPi * 1000, w2 = 2 * kPi * 2000;
  const double l1 = 8 / w1, l2 = std::sqrt(2.0) * 8 / w2,
               c2 = 1 / (w2 * w2 * l2);
  {
    FitProblem p = problem(
        {{0, {AcousticTarget::kLowPass, 1, false, 1000}}},
        [](const std::vector<double>& v) { return low_pass(grid(), v); });
    std::vector<double> start{2.5 * l1};
    Fitted fit = fit_parts(p, start, tenfold(start));
    EXPECT_NEAR(fit.values[0], l1, 1e-5 * l1);
    EXPECT_LT(fit.error_db, 1e-6);
    EXPECT_GT(fit_error_db(p, start), 1);
  }
  {
    FitProblem p = problem(
        {{0, {AcousticTarget::kLowPass, 2, false, 2000}}},
        [](const std::vector<double>& v) { return low_pass(grid(), v); });
    std::vector<double> start{1.5 * l2, 0.7 * c2};
    Fitted fit = fit_parts(p, start, tenfold(start));
    EXPECT_NEAR(fit.values[0], l2, 1e-4 * l2);
    EXPECT_NEAR(fit.values[1], c2, 1e-4 * c2);
    EXPECT_LT(fit.error_db, 1e-5);
  }
}

// Two independent first-order drivers, the second's coil bounded below its
// answer: it rests on its bound, and the first still reaches its own.
TEST(CrossoverFit, APartOnItsBoundDoesNotStallTheOthers) {
  const double l1 = 8 / (2 * kPi * 1000), l2 = 8 / (2 * kPi * 3000);
  FitProblem p = problem({{0, {AcousticTarget::kLowPass, 1, false, 1000}},
                          {1, {AcousticTarget::kLowPass, 1, false, 3000}}},
                         [](const std::vector<double>& v) {
                           Outputs a = low_pass(grid(), {v[0]});
                           Outputs b = low_pass(grid(), {v[1]});
                           return Outputs{a[0], b[0]};
                         });
  std::vector<double> start{3 * l1, 2 * l2};
  std::vector<FitBounds> bounds{{l1 / 10, l1 * 10}, {1.5 * l2, 4 * l2}};
  Fitted fit = fit_parts(p, start, bounds);
  EXPECT_NEAR(fit.values[0], l1, 1e-5 * l1);
  EXPECT_NEAR(fit.values[1], 1.5 * l2, 1e-6 * l2);
}

// Every part starting at the middle of its bounds (the file's value with
// the default tenth-to-tenfold bounds), far from the answer, in one solve.
TEST(CrossoverFit, StartsFromTheMiddleOfTheBounds) {
  const double w = 2 * kPi * 2000;
  const double l = std::sqrt(2.0) * 8 / w, c = 1 / (w * w * l);
  FitProblem p =
      problem({{0, {AcousticTarget::kLowPass, 2, false, 2000}}},
              [](const std::vector<double>& v) { return low_pass(grid(), v); });
  for (double scale : {0.3, 3.0}) {
    std::vector<double> start{scale * l, c / scale};
    Fitted fit = fit_parts(p, start, tenfold(start), 0);
    EXPECT_NEAR(fit.values[0], l, 1e-4 * l) << scale;
    EXPECT_NEAR(fit.values[1], c, 1e-4 * c) << scale;
  }
}

// The stop band counts only where the output rises above L - 30 dB, and
// only the fit range counts.
TEST(CrossoverFit, ResidualsOfPassAndStopBands) {
  FitProblem p;
  p.f_hz = {100, 1000, 10000};
  p.in_range = {true, true, false};
  p.targets = {{0, {AcousticTarget::kHighPass, 2, true, 1000}}};
  p.level_db = 90;
  // -20 dB at 100 Hz, where lr4's target is 90 - 80 = 10 dB (below the
  // stop band's 60 dB); 84 dB at 1 kHz against 90 - 6.02.
  p.outputs = [](const std::vector<double>&) {
    return Outputs{{std::pow(10.0, 70 / 20.0), std::pow(10.0, 84 / 20.0), 1}};
  };
  std::vector<double> r = fit_residuals(p, {});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 70 - 60, 1e-9);
  EXPECT_NEAR(r[1], 84 - (90 + 20 * std::log10(0.5)), 1e-9);
  EXPECT_NEAR(fit_error_db(p, {}), std::sqrt((r[0] * r[0] + r[1] * r[1]) / 2),
              1e-12);
  p.outputs = [](const std::vector<double>&) {
    return Outputs{{1e-3, std::pow(10.0, 84 / 20.0), 1}};
  };
  EXPECT_EQ(fit_residuals(p, {})[0], 0);  // low enough
}

// The chosen values: each one of its neighbours, and no single switch to
// the other neighbour would lower the error.
TEST(CrossoverFit, BuyableValuesCannotBeImprovedByOneSwitch) {
  const double w = 2 * kPi * 2000;
  const double l = std::sqrt(2.0) * 8 / w, c = 1 / (w * w * l);
  FitProblem p =
      problem({{0, {AcousticTarget::kLowPass, 2, false, 2000}}},
              [](const std::vector<double>& v) { return low_pass(grid(), v); });
  std::vector<Bracket> near{bracket_in_steps(l, 0.05e-3),
                            bracket_in_series(c, 6)};
  Fitted chosen = choose_buyable(p, {l, c}, near);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(chosen.values[i] == near[i].lower ||
                chosen.values[i] == near[i].upper);
    std::vector<double> other = chosen.values;
    other[i] = other[i] == near[i].lower ? near[i].upper : near[i].lower;
    EXPECT_GE(fit_error_db(p, other), chosen.error_db);
  }
  EXPECT_DOUBLE_EQ(chosen.error_db, fit_error_db(p, chosen.values));
  EXPECT_GT(chosen.error_db, 0);
}

// The load's penalty: w times the shortfall below the limit with its
// margin, in dB, one per frequency of the range, after the targets'.
TEST(CrossoverFit, LoadBelowTheLimitIsPenalised) {
  FitProblem p;
  p.f_hz = {100, 1000, 10000};
  p.in_range = {true, true, false};
  p.targets = {{0, {}}};  // flat
  p.level_db = 0;
  p.outputs = [](const std::vector<double>&) { return Outputs{{1, 1, 1}}; };
  p.load = [](const std::vector<double>& v) {
    return std::vector<double>{v[0], 8, 1};
  };
  EXPECT_EQ(fit_residuals(p, {2}).size(), 2u);  // no limit, no penalty
  p.min_load_ohm = 4;
  std::vector<double> r = fit_residuals(p, {2});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[2], 10 * 20 * std::log10(1.03 * 4 / 2), 1e-12);
  EXPECT_EQ(r[3], 0);  // 8 ohm: above; 1 ohm at 10 kHz: out of range
  EXPECT_EQ(fit_residuals(p, {4.2})[2], 0);

  // The error reported is the responses' alone: with outputs 1 against a
  // flat target at -6 dB, every response residual is 20 log10 2, whatever
  // the load's penalties add to the search's own error.
  p.level_db = -20 * std::log10(2.0);
  const double off = 20 * std::log10(2.0);
  EXPECT_NEAR(response_error_db(p, {2}), off, 1e-12);
  EXPECT_NEAR(response_error_db(p, {4.2}), off, 1e-12);
  const double pen = 10 * 20 * std::log10(1.03 * 4 / 2);
  EXPECT_NEAR(fit_error_db(p, {2}), std::sqrt((2 * off * off + pen * pen) / 4),
              1e-12);
  EXPECT_NEAR(fit_error_db(p, {4.2}), off / std::sqrt(2.0), 1e-12);

  // A first-order low-pass into 8 ohm whose coil alone sets both the
  // response and the load |8 + j w L|, and a shunt resistor R across the
  // driver: left free, the fit matches the target with any R; with a limit
  // of 6 ohm it keeps 8 R / (8 + R) >= 6 at the low end, R >= 24.
  const double l = 8 / (2 * kPi * 1000);
  FitProblem q = problem(
      {{0, {AcousticTarget::kLowPass, 1, false, 1000}}},
      [](const std::vector<double>& v) { return low_pass(grid(), {v[0]}); });
  q.level_db = 0;
  // The shunt only lowers the load here: the output is taken as before.
  q.load = [](const std::vector<double>& v) {
    std::vector<double> z;
    for (double x : grid()) {
      std::complex<double> zl(0, 2 * kPi * x * v[0]);
      z.push_back(std::abs(zl + 8 * v[1] / (8 + v[1])));
    }
    return z;
  };
  q.min_load_ohm = 6;
  Fitted fit = fit_parts(q, {2 * l, 10}, {{l / 10, l * 10}, {1, 100}});
  EXPECT_NEAR(fit.values[0], l, 1e-3 * l);
  EXPECT_GE(8 * fit.values[1] / (8 + fit.values[1]), 6);
  std::optional<Extremum> low = lowest_load_in_range(q, q.load(fit.values));
  ASSERT_TRUE(low);
  EXPECT_EQ(low->f_hz, grid().front());
  EXPECT_GE(low->value, 6);
}

TEST(CrossoverFit, BoundsReachedWithinATenthOfAPercent) {
  const FitBounds b{1e-6, 10e-6};
  const struct {
    double value;
    BoundReached reached;
  } cases[] = {
      {1e-6, BoundReached::kLower},     {1.0009e-6, BoundReached::kLower},
      {1.0011e-6, BoundReached::kNone}, {5e-6, BoundReached::kNone},
      {9.989e-6, BoundReached::kNone},  {9.991e-6, BoundReached::kUpper},
      {10e-6, BoundReached::kUpper},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bound_reached(c.value, b), c.reached) << c.value;
}

// The default level: a driver's median level wired straight to the source
// where its target passes; and the sum's span over the same frequencies of
// the fit range.
TEST(CrossoverFit, DirectLevelAndTheSumsSpan) {
  const std::vector<double> f{100, 200, 400, 800, 1600, 3200, 6400};
  Circuit c;
  c.sources[0].v = std::polar(5.66, 0.3);  // 2.83 V doubled: +6.02 dB
  CircuitDriver d;
  d.vref_v = 2.83;
  // 80 to 86 dB rising, as its measurement says.
  for (double db : {80, 81, 82, 83, 84, 85, 86})
    d.response.push_back(std::polar(std::pow(10.0, db / 20), 1.0));
  c.drivers = {d, CircuitDriver{}};  // the second without a response
  const double gain = 20 * std::log10(2.0);
  // A low-pass at 800 Hz (lr4: -6 dB there) passes 100 to 400 Hz: the
  // median of 80, 81, 82; a high-pass at 400 Hz passes 800 Hz and above: the
  // median of 83 to 86 is 84.5.
  const FitTarget low{0, {AcousticTarget::kLowPass, 2, true, 800}},
      high{0, {AcousticTarget::kHighPass, 2, true, 400}};
  EXPECT_NEAR(*direct_level_db(c, low, f), 81 + gain, 1e-9);
  EXPECT_NEAR(*direct_level_db(c, high, f), 84.5 + gain, 1e-9);
  EXPECT_NEAR(*direct_level_db(c, {1, low.target}, f), gain, 1e-9);
  // With two amplifiers, each driver's own: the second's 5.66 V is the
  // second driver's (+6.02 dB); joined, neither is a driver's own, and the
  // first's 2 V counts (20 log10(2/2.83) = -3.0150 dB).
  for (bool joined : {false, true}) {
    Circuit two;
    two.node_count = 5;
    two.parts = {{PartKind::kResistor, 1, 3, 1}};
    if (joined) two.parts.push_back({PartKind::kResistor, 3, 4, 10});
    two.drivers = {{3, 0, {}, {}, 2.83, 0}, {4, 0, {}, {}, 2.83, 0}};
    two.sources = {{1, 0, 2.0, {}}, {2, 0, 5.66, {}}};
    two.parts.push_back({PartKind::kCapacitor, 2, 4, 1e-5});
    EXPECT_NEAR(*direct_level_db(two, {1, {}}, f),
                joined ? 20 * std::log10(2 / 2.83) : gain, 1e-9);
    EXPECT_NEAR(*direct_level_db(two, {0, {}}, f), 20 * std::log10(2 / 2.83),
                1e-9);
  }
  // Below -3 dB everywhere: a low-pass at 20 Hz.
  EXPECT_FALSE(
      direct_level_db(c, {0, {AcousticTarget::kLowPass, 2, true, 20}}, f));

  FitProblem p;
  p.f_hz = f;
  p.in_range = {false, true, true, true, true, true, true};
  p.targets = {low};
  std::vector<std::complex<double>> sum;
  for (double db : {99, -5, 3, -40, 50, 60, 70})
    sum.push_back(std::polar(std::pow(10.0, db / 20), 2.0));
  // 100 Hz is out of the range; from 800 Hz the target is below -3 dB.
  std::optional<LevelSpan> span = sum_span_db(p, sum);
  ASSERT_TRUE(span);
  EXPECT_NEAR(span->min_db, -5, 1e-12);
  EXPECT_NEAR(span->max_db, 3, 1e-12);
  p.in_range = {true, false, false, false, true, true, true};
  span = sum_span_db(p, sum);
  EXPECT_NEAR(span->min_db, 99, 1e-12);
  EXPECT_NEAR(span->max_db, 99, 1e-12);
  p.in_range = {false, false, false, true, true, true, true};
  EXPECT_FALSE(sum_span_db(p, sum));
}

// Two drivers of 8 ohm behind second-order filters, with the outputs'
// derivatives by hand: v = {L, C} of a low-pass (H = 1 / (1 + s L / R +
// s^2 L C)), {C, L} of a high-pass (H = 1 / g, g = 1 + 1 / (s^2 L C) +
// 1 / (s C R)) and a shunt resistor v[4] whose load is s L + 8 v4 / (8 + v4).
CircuitSensitivities two_filters(const std::vector<double>& f,
                                 const std::vector<double>& v) {
  using C = std::complex<double>;
  const double r = 8;
  CircuitSensitivities s;
  s.output.assign(2, {});
  s.d_output.assign(2, {});
  for (double x : f) {
    const C j(0, 2 * kPi * x);
    const C d = 1.0 + j * v[0] / r + j * j * v[0] * v[1];
    s.output[0].push_back(1.0 / d);
    s.d_output[0].push_back({-(j / r + j * j * v[1]) / (d * d),
                             -(j * j * v[0]) / (d * d), 0, 0, 0});
    const C g = 1.0 + 1.0 / (j * j * v[3] * v[2]) + 1.0 / (j * v[2] * r);
    const C dg_dc =
        -1.0 / (j * j * v[3] * v[2] * v[2]) - 1.0 / (j * v[2] * v[2] * r);
    const C dg_dl = -1.0 / (j * j * v[3] * v[3] * v[2]);
    s.output[1].push_back(1.0 / g);
    s.d_output[1].push_back({0, 0, -dg_dc / (g * g), -dg_dl / (g * g), 0});
    const double shunt = 8 * v[4] / (8 + v[4]);
    s.load_ohm.push_back(j * v[0] + shunt);
    s.d_load_ohm.push_back({j, 0, 0, 0, 64 / ((8 + v[4]) * (8 + v[4]))});
  }
  return s;
}

FitProblem two_filter_problem() {
  FitProblem p = problem({{0, {AcousticTarget::kLowPass, 2, false, 2000}},
                          {1, {AcousticTarget::kHighPass, 2, true, 2000}}},
                         [](const std::vector<double>& v) {
                           return two_filters(grid(), v).output;
                         });
  p.load = [](const std::vector<double>& v) {
    std::vector<double> z;
    for (std::complex<double> x : two_filters(grid(), v).load_ohm)
      z.push_back(std::abs(x));
    return z;
  };
  p.derivatives = [](const std::vector<double>& v) {
    return two_filters(grid(), v);
  };
  return p;
}

// The exact Jacobian against central differences of the residuals, in the
// pass bands, the stop bands (those above L - 30 dB and those below) and
// the load's penalty (where it holds and where it does not).
TEST(CrossoverFit, JacobianMatchesCentralDifferences) {
  const double w = 2 * kPi * 2000, l = std::sqrt(2.0) * 8 / w,
               c = 1 / (w * w * l);
  const std::vector<double> values{1.3 * l, 0.8 * c, 1.2 * c, 0.7 * l, 10};
  for (double limit : {0.0, 6.0}) {
    FitProblem p = two_filter_problem();
    p.min_load_ohm = limit;
    SCOPED_TRACE(limit);
    const JacobianEntries n = expect_jacobian_matches_differences(p, values);
    EXPECT_GT(n.zeros, 0u);
    EXPECT_GT(n.moving, 0u);
  }
  // A singular circuit: nothing moves.
  FitProblem p = two_filter_problem();
  p.min_load_ohm = 6;
  p.derivatives = [](const std::vector<double>&) {
    CircuitSensitivities s;
    s.singular_hz = 100;
    return s;
  };
  for (const std::vector<double>& row : fit_jacobian(p, values))
    for (double x : row) EXPECT_EQ(x, 0);
}

// The variables' slopes dv/dx against central differences, across the
// sine's turn, and the values' way back to the variables.
TEST(CrossoverFit, MappingSlopesAndInverse) {
  const FitMapping m{{{1e-6, 1e-4}, {0.1, 10}, {2, 3}}};
  const std::vector<double> x{0.3 + 2 * kPi, -1.2 + 2 * kPi, 2.9 + 2 * kPi};
  const std::vector<double> v = m.values(x), slope = m.slopes(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double h = 1e-6;
    std::vector<double> up = x, down = x;
    up[i] += h, down[i] -= h;
    const double fd = (m.values(up)[i] - m.values(down)[i]) / (2 * h);
    EXPECT_NEAR(slope[i], fd, 1e-7 * std::abs(fd)) << i;
    EXPECT_GE(v[i], m.bounds[i].lower);
    EXPECT_LE(v[i], m.bounds[i].upper);
  }
  // asin gives back x within its half turn: x[0] and x[1] are there.
  const std::vector<double> back = m.variables(v);
  EXPECT_NEAR(back[0], x[0], 1e-12);
  EXPECT_NEAR(back[1], x[1], 1e-12);
  EXPECT_NEAR(m.values(back)[2], v[2], 1e-12 * v[2]);
}

// With the exact Jacobian the fit finds both second-order Butterworth
// filters' textbook parts, and keeps the load above its limit (the shunt
// R, starting at 4.4 ohm across 8, must end with 8 R / (8 + R) >= 6).
TEST(CrossoverFit, FitsWithTheExactJacobian) {
  const double w = 2 * kPi * 2000, bw = std::sqrt(2.0) * 8 / w,
               bc = 1 / (w * w * bw);
  FitProblem p = two_filter_problem();
  p.targets[1].target = {AcousticTarget::kHighPass, 2, false, 2000};
  const std::vector<double> start{1.5 * bw, 0.7 * bc, 1.4 * bc, 0.6 * bw, 10};
  std::vector<FitBounds> bounds = tenfold(start);
  Fitted fit = fit_parts(p, start, bounds);
  // bw2 high-pass: g = 1 + sqrt 2 / s' + 1 / s'^2 with s' = s / w, so
  // C R w = 1 / sqrt 2 and L C w^2 = 1.
  const double hc = 1 / (std::sqrt(2.0) * 8 * w), hl = 1 / (w * w * hc);
  EXPECT_NEAR(fit.values[0], bw, 1e-4 * bw);
  EXPECT_NEAR(fit.values[1], bc, 1e-4 * bc);
  EXPECT_NEAR(fit.values[2], hc, 1e-4 * hc);
  EXPECT_NEAR(fit.values[3], hl, 1e-4 * hl);
  EXPECT_LT(fit.error_db, 1e-5);
  p.min_load_ohm = 6;
  fit = fit_parts(p, start, bounds);
  EXPECT_GE(8 * fit.values[4] / (8 + fit.values[4]), 6);
  EXPECT_NEAR(fit.values[0], bw, 1e-3 * bw);
}

}  // namespace
