// The analysis of solved circuits against closed forms: the drivers' order
// and crossings, every crossing of two levels, the parts' stresses and the
// lowest load refined together, and the kept solves.
#include "acoustics/circuit_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "circuit_fixtures.h"
#include "ladder.h"

namespace {

const std::vector<double> kGrid = {20, 55, 150, 410, 1130, 3100, 8500, 20000};

// `c` with every driver a resistance `r`, solved on kGrid, and its model.
struct Solved {
  Circuit c;
  CircuitSolution solution;
  std::vector<CircuitRow> rows;
  CircuitModel model;
};

Solved solve_on_resistances(Circuit c, double r) {
  Solved s{std::move(c), {}, {}, {}};
  for (CircuitDriver& d : s.c.drivers) d.impedance_ohm.assign(kGrid.size(), r);
  s.solution = solve_circuit(s.c, kGrid);
  s.rows = s.solution.rows;
  const Circuit* k = &s.c;
  s.model = [k, r](double hz) {
    return solve_circuit_at(*k, hz,
                            std::vector<DriverAt>(k->drivers.size(), {r, 1}));
  };
  return s;
}

TEST(CircuitAnalysis, DriversInTheOrderOfTheirPeaksAndWhereTheyCross) {
  // First-order sections with corners at fc into 8 ohm, the high-pass
  // listed first: the low-pass is loudest at 20 Hz, the high-pass at
  // 20 kHz, and they cross at fc.
  const double r = 8, fc = 2345;
  Circuit c;
  c.node_count = 4;
  c.parts = {{PartKind::kCapacitor, 1, 3, 1 / (2 * kPi * fc * r)},
             {PartKind::kInductor, 1, 2, r / (2 * kPi * fc)}};
  c.drivers = {{3, 0, {}, {}, 1, 0}, {2, 0, {}, {}, 1, 0}};
  Solved s = solve_on_resistances(c, r);
  std::vector<DriverPair> pairs = driver_pairs(kGrid, s.rows, s.model);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].low, 1u);
  EXPECT_EQ(pairs[0].high, 0u);
  EXPECT_EQ(pairs[0].low_peak_hz, 20);
  EXPECT_EQ(pairs[0].high_peak_hz, 20000);
  EXPECT_FALSE(pairs[0].same_peak);
  ASSERT_TRUE(pairs[0].crossing_hz);
  EXPECT_NEAR(*pairs[0].crossing_hz, fc, fc * 1e-12);
}

TEST(CircuitAnalysis, DriversOfTheSameShapeHaveNoOrder) {
  // Two drivers straight on the source, one behind a resistor: both flat,
  // both loudest at the first row, whatever their levels.
  Circuit c;
  c.node_count = 3;
  c.parts = {{PartKind::kResistor, 1, 2, 8}};
  c.drivers = {{1, 0, {}, {}, 1, 0}, {2, 0, {}, {}, 1, 0}};
  Solved s = solve_on_resistances(c, 8);
  std::vector<DriverPair> pairs = driver_pairs(kGrid, s.rows, s.model);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].same_peak);
  EXPECT_FALSE(pairs[0].crossing_hz);
  EXPECT_EQ(pairs[0].low_peak_hz, pairs[0].high_peak_hz);
  // One driver, or no rows: no pairs.
  c.drivers.pop_back();
  Solved one = solve_on_resistances(c, 8);
  EXPECT_TRUE(driver_pairs(kGrid, one.rows, one.model).empty());
  EXPECT_TRUE(driver_pairs({}, {}, nullptr).empty());
}

// Levels given row by row, no model: a driver may be loudest at any row,
// the first of equal rows counts, and drivers of equal peaks keep the
// circuit's order.
TEST(CircuitAnalysis, PeaksAtAnyRowAndTheFirstOfEqualRows) {
  const std::vector<double> f = {100, 200, 400, 800};
  auto rows_of = [&](std::vector<double> a, std::vector<double> b) {
    std::vector<CircuitRow> rows(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) rows[i].output = {a[i], b[i]};
    return rows;
  };
  // Driver 0 loudest at the second row, driver 1 at the last; equal at
  // 400 Hz.
  std::vector<DriverPair> pairs =
      driver_pairs(f, rows_of({1, 3, 2, 1}, {0.5, 1, 2, 4}), nullptr);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].low, 0u);
  EXPECT_EQ(pairs[0].low_peak_hz, 200);
  EXPECT_EQ(pairs[0].high_peak_hz, 800);
  EXPECT_EQ(pairs[0].crossing_hz, 400);
  // Both flat: both loudest at the first row, in the circuit's order.
  pairs = driver_pairs(f, rows_of({2, 2, 2, 2}, {1, 1, 1, 1}), nullptr);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].same_peak);
  EXPECT_EQ(pairs[0].low, 0u);
  EXPECT_EQ(pairs[0].high, 1u);
  EXPECT_EQ(pairs[0].low_peak_hz, 100);
}

TEST(CircuitAnalysis, EveryCrossingOfTwoLevels) {
  // Levels given directly, no model: the crossings between rows are the
  // rows' geometric means; a row of equal levels is one itself.
  const std::vector<double> f = {100, 200, 400, 800, 1600};
  const double low[] = {2, 1, 2, 1.5, 1.5}, high[] = {1, 2, 1, 1.5, 1};
  std::vector<CircuitRow> rows(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) rows[i].output = {low[i], high[i]};
  std::vector<LevelCrossing> x =
      level_crossings(f, rows, 0, 1, 100, 1600, nullptr);
  ASSERT_EQ(x.size(), 3u);
  EXPECT_NEAR(x[0].f_hz, std::sqrt(100.0 * 200), 1e-9);
  EXPECT_NEAR(x[1].f_hz, std::sqrt(200.0 * 400), 1e-9);
  EXPECT_EQ(x[2].f_hz, 800);
  EXPECT_EQ(x[2].level, 1.5);
  // Only those within the range; a crossing whose next row is beyond it
  // is not counted.
  x = level_crossings(f, rows, 0, 1, 150, 300, nullptr);
  EXPECT_TRUE(x.empty());
  x = level_crossings(f, rows, 0, 1, 150, 400, nullptr);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_NEAR(x[0].f_hz, std::sqrt(200.0 * 400), 1e-9);
  // Both ends belong to the range: the equal row at 800 Hz is in it.
  EXPECT_EQ(level_crossings(f, rows, 0, 1, 100, 800, nullptr).size(), 3u);
  EXPECT_EQ(level_crossings(f, rows, 0, 1, 800, 1600, nullptr).size(), 1u);
  // Levels that meet at a row without crossing before it: that row once.
  std::vector<CircuitRow> meet(2);
  meet[0].output = {1, 2};
  meet[1].output = {2, 2};
  x = level_crossings({100, 200}, meet, 0, 1, 100, 200, nullptr);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].f_hz, 200);
  // The one at the highest level, without a model the lower row's: 2 at
  // the first crossing, 1 at the second, 1.5 at 800 Hz.
  EXPECT_NEAR(*level_crossing(f, rows, 0, 1, 100, 1600, nullptr),
              std::sqrt(100.0 * 200), 1e-9);
  EXPECT_EQ(level_crossing(f, rows, 0, 1, 300, 1600, nullptr), 800);
}

TEST(CircuitAnalysis, EachPartsLargestStress) {
  // 10 V into R1 = 2 ohm in series with the 8-ohm driver, a capacitor
  // across the driver and a coil across the source.
  Circuit c;
  c.node_count = 3;
  c.sources[0].v = 10;
  const double l = 1e-3, cap = 10e-6;
  c.parts = {{PartKind::kResistor, 1, 2, 2},
             {PartKind::kInductor, 1, 0, l},
             {PartKind::kCapacitor, 2, 0, cap}};
  c.drivers = {{2, 0, {}, {}, 1, 0}};
  Solved s = solve_on_resistances(c, 8);
  std::vector<std::optional<Extremum>> most =
      part_stresses(s.c, kGrid, s.solution, s.model);
  ASSERT_EQ(most.size(), 3u);
  // The driver's node: the divider of 2 ohm over 8 ohm || 1/(jwC).
  auto v2 = [&](double f) {
    const Complex zc = 1.0 / Complex(0, 2 * kPi * f * cap);
    const Complex zp = 8.0 * zc / (8.0 + zc);
    return 10.0 * zp / (2.0 + zp);
  };
  // The capacitor shorts the driver ever more as f rises: R1's power is
  // largest at 20 kHz, the capacitor's voltage at 20 Hz.
  ASSERT_TRUE(most[0] && most[1] && most[2]);
  EXPECT_EQ(most[0]->f_hz, 20000);
  EXPECT_NEAR(most[0]->value, std::norm(10.0 - v2(20000)) / 2, 1e-9);
  // The coil has the source's 10 V: its current is largest at 20 Hz.
  EXPECT_EQ(most[1]->f_hz, 20);
  EXPECT_NEAR(most[1]->value, 10 / (2 * kPi * 20 * l), 1e-9);
  EXPECT_EQ(most[2]->f_hz, 20);
  EXPECT_NEAR(most[2]->value, std::abs(v2(20)), 1e-12);
  EXPECT_FALSE(part_stresses(s.c, {}, {}, nullptr)[0]);
}

// A sharp peak that no row catches, beside a broad one that holds the
// highest row: each of the highest row peaks is refined, not only the
// first.
TEST(CircuitAnalysis, LargestRefinesEveryHighRowPeak) {
  const std::vector<double> f = {100, 200, 400, 800, 1600, 3200};
  // A bump of 1 at 200 Hz and a peak of 2 at 1000 Hz that the rows see as
  // 0.78 at 800 Hz and 0.03 at 1600 Hz: the second row peak hides the
  // largest value.
  auto g = [](double hz) {
    return std::exp(-2 * std::pow(std::log2(hz / 200), 2)) +
           2 * std::exp(-std::pow(std::log10(hz / 1000) / 0.1, 2));
  };
  std::vector<CircuitRow> rows(f.size());
  const CircuitModel model = [](double) {
    return std::optional<CircuitPoint>(CircuitPoint{});
  };
  auto quantity = [&](const CircuitRow&, double hz) { return g(hz); };
  std::optional<Extremum> e = largest(f, rows, quantity, model);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->f_hz, 1000, 0.5);
  EXPECT_NEAR(e->value, g(1000), 1e-6);
  // Without a model, the highest row.
  e = largest(f, rows, quantity, nullptr);
  EXPECT_EQ(e->f_hz, 200);
  // Two rows are enough to refine between: a peak of 1 at 316 Hz that
  // both rows see as 0.002.
  auto narrow = [](const CircuitRow&, double hz) {
    return std::exp(-std::pow(std::log10(hz / 316) / 0.2, 2));
  };
  e = largest({100, 1000}, {CircuitRow{}, CircuitRow{}}, narrow, model);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->f_hz, 316, 1e-3);
  EXPECT_NEAR(e->value, 1, 1e-9);
  // Equal rows: the first, refined or not.
  auto flat = [](const CircuitRow&, double) { return 1.0; };
  EXPECT_EQ(largest(f, rows, flat, nullptr)->f_hz, 100);
  EXPECT_EQ(largest(f, rows, flat, model)->f_hz, 100);
  // Rounding's noise on a flat stretch is a tie too: 1e-14 above the first
  // row at 800 Hz and between the rows, still the first.
  auto noisy = [](const CircuitRow&, double hz) {
    return 1 + 1e-14 * std::sin(hz);
  };
  EXPECT_EQ(largest(f, rows, noisy, nullptr)->f_hz, 100);
  EXPECT_EQ(largest(f, rows, noisy, model)->f_hz, 100);
}

// A series resonance: 2 V into three resistors of 1 ohm in all, then L
// and C to ground, a 1 Tohm driver across C. At f0 = 1 / (2 pi sqrt(LC))
// the load is the resistors' 1 ohm and the current V / R; Q = w0 L / R.
TEST(CircuitAnalysis, LoadAndStressesRefinedTogether) {
  const double l = 1e-3, cap = 10e-6, v = 2, rs[] = {0.25, 0.5, 0.25};
  const double f0 = 1 / (2 * kPi * std::sqrt(l * cap)), q = 2 * kPi * f0 * l;
  Circuit c;
  c.node_count = 6;
  c.sources[0].v = v;
  c.parts = {{PartKind::kResistor, 1, 2, rs[0]},
             {PartKind::kResistor, 2, 3, rs[1]},
             {PartKind::kResistor, 3, 4, rs[2]},
             {PartKind::kInductor, 4, 5, l},
             {PartKind::kCapacitor, 5, 0, cap}};
  c.drivers = {{5, 0, {}, {}, 2.83, 0}};
  const std::vector<double> f = {100, 300, 900, 1400, 2700, 8100};
  c.drivers[0].impedance_ohm.assign(f.size(), 1e12);
  const CircuitSolution solution = solve_circuit(c, f);
  int solves = 0;
  std::set<double> asked;
  const CircuitModel model = [&](double hz) {
    ++solves;
    asked.insert(hz);
    return solve_circuit_at(c, hz, {{1e12, 1.0}});
  };
  const LoadFigures all = load_figures(c, f, solution, model);
  const int together = solves;
  EXPECT_EQ(asked.size(), static_cast<std::size_t>(solves));
  ASSERT_TRUE(all.lowest_impedance);
  EXPECT_NEAR(all.lowest_impedance->f_hz, f0, f0 * 1e-6);
  EXPECT_NEAR(all.lowest_impedance->value, 1, 1e-9);
  ASSERT_EQ(all.stresses.size(), 5u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(all.stresses[k]->value, v * v * rs[k], 1e-9);
    EXPECT_NEAR(all.stresses[k]->f_hz, f0, f0 * 1e-6);
  }
  EXPECT_NEAR(all.stresses[3]->value, v, 1e-9);
  // The capacitor's voltage peaks below f0: at w0 sqrt(1 - 1/(2 Q^2)), at
  // V Q / sqrt(1 - 1/(4 Q^2)); the driver's 1 Tohm lowers Q by 1e-10 of
  // it.
  EXPECT_NEAR(all.stresses[4]->value, v * q / std::sqrt(1 - 1 / (4 * q * q)),
              1e-9 * v * q);
  EXPECT_NEAR(all.stresses[4]->f_hz, f0 * std::sqrt(1 - 1 / (2 * q * q)),
              f0 * 1e-6);
  // The same figures searched one by one, to the tolerance: the three
  // resistors' powers are one curve, scaled, and the coil's current its
  // square root, so that together they cost about what one costs.
  solves = 0;
  const std::optional<Extremum> low = lowest_impedance(f, solution.rows, model);
  EXPECT_NEAR(low->f_hz, all.lowest_impedance->f_hz, f0 * 1e-6);
  int apart = solves, most = solves;
  for (std::size_t k = 0; k < 5; ++k) {
    solves = 0;
    const std::optional<Extremum> e = largest_each(
        f, {solution.stress_peaks[k]},
        [&](const CircuitPoint& p, double hz, std::vector<double>& out) {
          out[0] = part_stress(c.parts[k], p, hz);
        },
        model)[0];
    EXPECT_NEAR(e->value, all.stresses[k]->value, 1e-12 * e->value) << k;
    apart += solves;
    most = std::max(most, solves);
  }
  EXPECT_LE(together, 2 * most);
  EXPECT_GT(apart, 4 * most);
}

TEST(CircuitAnalysis, ACachedModelSolvesEachFrequencyOnce) {
  int solves = 0;
  const CircuitModel cached = cached_model([&](double hz) {
    ++solves;
    if (hz > 1000) return std::optional<CircuitPoint>();
    CircuitPoint p;
    p.load_ohm = hz;
    return std::optional<CircuitPoint>(p);
  });
  const CircuitModel copy = cached;
  for (double hz : {100.0, 200.0, 100.0, 2000.0, 2000.0}) {
    const std::optional<CircuitPoint> p = copy(hz);
    EXPECT_EQ(p.has_value(), hz <= 1000) << hz;
    if (p) {
      EXPECT_EQ(p->load_ohm, hz);
    }
  }
  EXPECT_TRUE(cached(200));
  EXPECT_EQ(solves, 3);
}

// A chain at the nodes' cap over 2,500 frequencies, three blocks of rows:
// each part's stress peaks followed while the rows are solved, on one
// thread or four, are those of every row's full point taken in order.
TEST(CircuitAnalysis, StressPeaksFollowedAsTheRowsAreSolved) {
  const std::vector<double> f = log_grid(2500);
  const Circuit c = chain_circuit(100, f);
  std::vector<RowPeaks> expected(c.parts.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const std::optional<CircuitPoint> p =
        solve_circuit_at(c, f[i], {voice_coil(f[i]), voice_coil(f[i])});
    ASSERT_TRUE(p);
    for (std::size_t k = 0; k < c.parts.size(); ++k)
      expected[k].add(part_stress(c.parts[k], *p, f[i]));
  }
  for (unsigned threads : {1u, 4u}) {
    const CircuitSolution s = solve_circuit(c, f, {{}, threads});
    ASSERT_EQ(s.stress_peaks.size(), c.parts.size());
    for (std::size_t k = 0; k < c.parts.size(); ++k) {
      const std::vector<RowPeak> want = expected[k].highest(),
                                 got = s.stress_peaks[k].highest();
      ASSERT_EQ(got.size(), want.size()) << k;
      for (std::size_t j = 0; j < want.size(); ++j) {
        EXPECT_EQ(got[j].row, want[j].row) << threads << " " << k;
        EXPECT_NEAR(got[j].value, want[j].value, 1e-12 * want[j].value);
      }
    }
  }
}

}  // namespace

namespace {

TEST(CircuitAnalysis, EachSourcesLowestLoad) {
  // The two amplifiers apart, on 40 rows over 20 Hz to 20 kHz: the first
  // sees 10.9 ohm + j w 1.5 mH, lowest at 20 Hz; the second 1/(j w 10 uF)
  // + 20 || (3.6 + j w 0.1 mH), lowest between rows (SciPy's bounded
  // minimize_scalar of |Z| in log10 f: 3.4380766001 ohm at 5508.3046 Hz).
  const std::vector<double> f = log_grid(40);
  Circuit c = two_amplifiers(false);
  for (CircuitSource& s : c.sources) s.gain.clear();
  auto coil = [](double re, double le) {
    return [re, le](double hz) {
      return DriverAt{Complex(re, 2 * kPi * hz * le), 1.0};
    };
  };
  sample(c, f, {coil(6.2, 0.5e-3), coil(3.6, 0.1e-3)});
  const CircuitSolution s = solve_circuit(c, f);
  const CircuitModel model = cached_model([&](double hz) {
    return solve_circuit_at(c, hz,
                            {coil(6.2, 0.5e-3)(hz), coil(3.6, 0.1e-3)(hz)});
  });
  const std::vector<std::optional<Extremum>> low =
      lowest_loads(f, s.rows, model);
  const LoadFigures figures = load_figures(c, f, s, model);
  ASSERT_EQ(low.size(), 2u);
  ASSERT_EQ(figures.lowest_loads.size(), 2u);
  for (const auto& each : {low, figures.lowest_loads}) {
    ASSERT_TRUE(each[0] && each[1]);
    EXPECT_EQ(each[0]->f_hz, 20);
    EXPECT_NEAR(each[0]->value, 10.901629721094178, 1e-12);
    EXPECT_NEAR(each[1]->f_hz, 5508.304597027408, 5508.3 * 1e-6);
    EXPECT_NEAR(each[1]->value, 3.4380766001042367, 1e-9);
  }
  EXPECT_EQ(figures.lowest_impedance->value, figures.lowest_loads[0]->value);
  EXPECT_TRUE(lowest_loads(f, {}, model).empty());
}

}  // namespace
