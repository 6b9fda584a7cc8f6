// The analysis of solved circuits against closed forms: the drivers' order
// and crossings, every crossing of two levels, and the parts' stresses.
#include "acoustics/circuit_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ladder.h"

namespace {

const std::vector<double> kGrid = {20, 55, 150, 410, 1130, 3100, 8500, 20000};

// `c` with every driver a resistance `r`, solved on kGrid, and its model.
struct Solved {
  Circuit c;
  std::vector<CircuitPoint> rows;
  CircuitModel model;
};

Solved solve_on_resistances(Circuit c, double r) {
  Solved s{std::move(c), {}, {}};
  for (CircuitDriver& d : s.c.drivers) d.impedance_ohm.assign(kGrid.size(), r);
  s.rows = solve_circuit(s.c, kGrid).rows;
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

TEST(CircuitAnalysis, EveryCrossingOfTwoLevels) {
  // Levels given directly, no model: the crossings between rows are the
  // rows' geometric means; a row of equal levels is one itself.
  const std::vector<double> f = {100, 200, 400, 800, 1600};
  const double low[] = {2, 1, 2, 1.5, 1.5}, high[] = {1, 2, 1, 1.5, 1};
  std::vector<CircuitPoint> rows(f.size());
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
  c.source_v = 10;
  const double l = 1e-3, cap = 10e-6;
  c.parts = {{PartKind::kResistor, 1, 2, 2},
             {PartKind::kInductor, 1, 0, l},
             {PartKind::kCapacitor, 2, 0, cap}};
  c.drivers = {{2, 0, {}, {}, 1, 0}};
  Solved s = solve_on_resistances(c, 8);
  std::vector<std::optional<Extremum>> most =
      part_stresses(s.c, kGrid, s.rows, s.model);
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
  std::vector<CircuitPoint> rows(f.size());
  const CircuitModel model = [](double) {
    return std::optional<CircuitPoint>(CircuitPoint{});
  };
  auto quantity = [&](const CircuitPoint&, double hz) { return g(hz); };
  std::optional<Extremum> e = largest(f, rows, quantity, model);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->f_hz, 1000, 0.5);
  EXPECT_NEAR(e->value, g(1000), 1e-6);
  // Without a model, the highest row.
  e = largest(f, rows, quantity, nullptr);
  EXPECT_EQ(e->f_hz, 200);
}

}  // namespace
