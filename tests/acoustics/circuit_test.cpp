// The nodal analysis against closed forms: a driver behind a series part
// and a shunt capacitor, a fourth-order ladder by its ABCD matrix, a series
// resonance whose extremes lie between the grid's rows, first-order
// sections that cross where their corners meet, a singular system, and
// two amplifiers behind their gains against ngspice.
#include <gtest/gtest.h>

#include <cmath>

#include "acoustics/circuit_analysis.h"
#include "circuit_fixtures.h"

namespace {

// The dense and the sparse LU give the same outputs and load, each to
// 1e-12 of itself, or find the same frequency singular.
void expect_factorizations_agree(const Circuit& c,
                                 const std::vector<double>& f) {
  const CircuitSolution dense =
      solve_circuit(c, f, {CircuitFactorization::kDense, 1});
  const CircuitSolution sparse =
      solve_circuit(c, f, {CircuitFactorization::kSparse, 1});
  EXPECT_EQ(dense.singular_hz, sparse.singular_hz);
  ASSERT_EQ(dense.rows.size(), sparse.rows.size());
  auto expect_near = [](Complex a, Complex b, double hz) {
    EXPECT_LE(std::abs(a - b), 1e-12 * std::abs(a))
        << a << " " << b << " at " << hz << " Hz";
  };
  for (std::size_t i = 0; i < dense.rows.size(); ++i) {
    for (std::size_t d = 0; d < c.drivers.size(); ++d)
      expect_near(dense.rows[i].output[d], sparse.rows[i].output[d], f[i]);
    expect_near(dense.rows[i].load_ohm, sparse.rows[i].load_ohm, f[i]);
    for (std::size_t k = 0; k < c.sources.size(); ++k)
      expect_near(dense.rows[i].loads[k], sparse.rows[i].loads[k], f[i]);
  }
}

const std::vector<double> kGrid = {20, 55, 150, 410, 1130, 3100, 8500, 20000};

TEST(Circuit, DriverBehindARcNetwork) {
  // Source 2 V at 30 degrees on node 1; R 1-2; C 2-0; a driver 2-0 of
  // Re + jw Le, with a response H and 50 mm behind the plane; a second,
  // the same wired the other way round.
  const double r = 3.3, cap = 22e-6, re = 6, le = 0.4e-3, vref = 2.83;
  const double z = 0.05;
  auto driver = [&](double f) {
    return DriverAt{Complex(re, 2 * kPi * f * le),
                    Complex(0.5, 0.25) * (1 + f / 1e4)};
  };
  Circuit c;
  c.node_count = 3;
  c.parts = {{PartKind::kResistor, 1, 2, r}, {PartKind::kCapacitor, 2, 0, cap}};
  c.drivers = {{2, 0, {}, {}, vref, z}, {0, 2, {}, {}, vref, z}};
  c.sources[0].v = std::polar(2.0, kPi / 6);
  sample(c, kGrid, {driver, driver});
  expect_factorizations_agree(c, kGrid);
  CircuitSolution s = solve_circuit(c, kGrid);
  ASSERT_FALSE(s.singular_hz);
  ASSERT_EQ(s.rows.size(), kGrid.size());
  for (std::size_t i = 0; i < kGrid.size(); ++i) {
    const double f = kGrid[i], w = 2 * kPi * f;
    SCOPED_TRACE(f);
    // Two drivers in parallel with the capacitor, behind R.
    const Complex zd = driver(f).impedance_ohm;
    const Complex shunt = 1.0 / (Complex(0, w * cap) + 2.0 / zd);
    const Complex v = c.sources[0].v * shunt / (r + shunt);
    const Complex out =
        v / vref * driver(f).response * std::exp(Complex(0, -w * z / 343.2));
    const CircuitRow& p = s.rows[i];
    EXPECT_LT(std::abs(p.terminal_v[0] - v), 1e-12 * std::abs(v));
    EXPECT_LT(std::abs(p.terminal_v[1] + v), 1e-12 * std::abs(v));
    EXPECT_LT(std::abs(p.output[0] - out), 1e-12 * std::abs(out));
    EXPECT_LT(std::abs(p.output[1] + out), 1e-12 * std::abs(out));
    EXPECT_LT(std::abs(p.sum), 1e-12 * std::abs(out));
    EXPECT_LT(std::abs(p.load_ohm - (r + shunt)), 1e-12 * std::abs(r + shunt));
    // The resistor's power and the capacitor's voltage.
    const double i_r = std::abs((c.sources[0].v - v) / r);
    const CircuitPoint at = *solve_circuit_at(c, f, {driver(f), driver(f)});
    EXPECT_NEAR(part_stress(c.parts[0], at, f), i_r * i_r * r, 1e-12);
    EXPECT_NEAR(part_stress(c.parts[1], at, f), std::abs(v), 1e-12);
  }

  // A changed part value, solved again from the same circuit.
  c.parts[0].value = 10;
  const CircuitRow p = solve_circuit(c, kGrid).rows[3];
  const double w = 2 * kPi * kGrid[3];
  const Complex shunt =
      1.0 / (Complex(0, w * cap) + 2.0 / driver(kGrid[3]).impedance_ohm);
  EXPECT_LT(std::abs(p.load_ohm - (10.0 + shunt)), 1e-12 * 10);
}

TEST(Circuit, FourthOrderLadderAgainstItsAbcdMatrix) {
  // Series L, shunt C, series L, shunt C into a voice coil, as a ladder of
  // parts in mH and uF for the ABCD matrices.
  const std::vector<Part> ladder = {{Part::kCoil, Part::kSeries, 0.68},
                                    {Part::kCapacitor, Part::kShunt, 22},
                                    {Part::kCoil, Part::kSeries, 0.33},
                                    {Part::kCapacitor, Part::kShunt, 4.7}};
  Circuit c;
  c.node_count = 4;
  c.parts = {{PartKind::kInductor, 1, 2, 0.68e-3},
             {PartKind::kCapacitor, 2, 0, 22e-6},
             {PartKind::kInductor, 2, 3, 0.33e-3},
             {PartKind::kCapacitor, 3, 0, 4.7e-6}};
  c.drivers = {{3, 0, {}, {}, 1, 0}};
  auto coil = [](double f) {
    return DriverAt{Complex(5.8, 2 * kPi * f * 0.9e-3), 1.0};
  };
  sample(c, kGrid, {coil});
  expect_factorizations_agree(c, kGrid);
  CircuitSolution s = solve_circuit(c, kGrid);
  ASSERT_EQ(s.rows.size(), kGrid.size());
  for (std::size_t i = 0; i < kGrid.size(); ++i) {
    AbcdSection a =
        abcd_section(ladder, coil(kGrid[i]).impedance_ohm, kGrid[i]);
    EXPECT_LT(std::abs(s.rows[i].output[0] - a.voltage),
              1e-10 * std::abs(a.voltage))
        << kGrid[i];
    EXPECT_LT(std::abs(s.rows[i].load_ohm - a.input_impedance),
              1e-10 * std::abs(a.input_impedance))
        << kGrid[i];
  }
}

TEST(Circuit, SeriesResonanceRefinedBetweenRows) {
  // V -- R -- L -- C -- ground, with a 1 Tohm driver across C: Q = w0 L / R
  // = 10 at f0 = 1 / (2 pi sqrt(LC)). The grid's rows straddle f0.
  const double r = 1, l = 1e-3, cap = 10e-6;
  const double f0 = 1 / (2 * kPi * std::sqrt(l * cap)),
               q = 2 * kPi * f0 * l / r;
  Circuit c;
  c.node_count = 4;
  c.parts = {{PartKind::kResistor, 1, 2, r},
             {PartKind::kInductor, 2, 3, l},
             {PartKind::kCapacitor, 3, 0, cap}};
  c.drivers = {{3, 0, {}, {}, 2.83, 0}};
  c.sources[0].v = 2;
  const std::vector<double> f = {100, 300, 900, 1400, 2700, 8100};
  auto load = [](double) { return DriverAt{1e12, 1.0}; };
  sample(c, f, {load});
  expect_factorizations_agree(c, f);
  CircuitSolution s = solve_circuit(c, f);
  const CircuitModel model = [&](double hz) {
    return solve_circuit_at(c, hz, {load(hz)});
  };
  // The lowest impedance is R at f0 (the driver's 1 Tohm shifts it by
  // less than 1e-9).
  std::optional<Extremum> low = lowest_impedance(f, s.rows, model);
  ASSERT_TRUE(low);
  EXPECT_NEAR(low->f_hz, f0, f0 * 1e-6);
  EXPECT_NEAR(low->value, r, 1e-6);
  // The coil's current peaks at V / R at f0; the resistor's power at
  // V^2 / R there.
  const std::vector<std::optional<Extremum>> stress =
      part_stresses(c, f, s, model);
  const std::optional<Extremum>& coil = stress[1];
  EXPECT_NEAR(coil->value, 2.0, 1e-6);
  EXPECT_NEAR(coil->f_hz, f0, f0 * 1e-4);
  EXPECT_NEAR(stress[0]->value, 4.0, 1e-6);
  // The capacitor's voltage peaks below f0: at w0 sqrt(1 - 1/(2 Q^2)), at
  // V Q / sqrt(1 - 1/(4 Q^2)).
  const std::optional<Extremum>& cv = stress[2];
  EXPECT_NEAR(cv->value, 2 * q / std::sqrt(1 - 1 / (4 * q * q)), 1e-5);
  EXPECT_NEAR(cv->f_hz, f0 * std::sqrt(1 - 1 / (2 * q * q)), f0 * 1e-4);
  // Without refinement, the rows alone are far from these.
  EXPECT_LT(part_stresses(c, f, s, nullptr)[2]->value, 0.8 * cv->value);
}

TEST(Circuit, FirstOrderSectionsCrossAtTheirCorner) {
  // A series L into R and a series C into R, corners R / (2 pi L) =
  // 1 / (2 pi R C) = fc: their levels cross at fc.
  const double r = 8, fc = 2345;
  const double l = r / (2 * kPi * fc), cap = 1 / (2 * kPi * fc * r);
  Circuit c;
  c.node_count = 4;
  c.parts = {{PartKind::kInductor, 1, 2, l}, {PartKind::kCapacitor, 1, 3, cap}};
  c.drivers = {{2, 0, {}, {}, 1, 0}, {3, 0, {}, {}, 1, 0}};
  auto resistor = [&](double) { return DriverAt{r, 1.0}; };
  sample(c, kGrid, {resistor, resistor});
  expect_factorizations_agree(c, kGrid);
  CircuitSolution s = solve_circuit(c, kGrid);
  const CircuitModel model = [&](double hz) {
    return solve_circuit_at(c, hz, {resistor(hz), resistor(hz)});
  };
  std::optional<double> x =
      level_crossing(kGrid, s.rows, 0, 1, 20, 20000, model);
  ASSERT_TRUE(x);
  EXPECT_NEAR(*x, fc, fc * 1e-12);
  // Not between 3100 Hz and 20 kHz, where the tweeter is louder throughout.
  EXPECT_FALSE(level_crossing(kGrid, s.rows, 0, 1, 3100, 20000, model));
  // A constant-resistance pair: the amplifier sees R at every frequency.
  for (const CircuitRow& p : s.rows)
    EXPECT_LT(std::abs(p.load_ohm - r), 1e-12 * r);
}

TEST(Circuit, SingularWhereATanksNodeHasNoAdmittance) {
  // Two parallel L C tanks in series across the source, tuned exactly to
  // 1000 Hz in double arithmetic: the node between them has none there.
  Circuit c = tuned_tanks();
  const std::vector<double> f = {500, 1000, 1500};
  expect_factorizations_agree(c, f);
  CircuitSolution s = solve_circuit(c, f);
  ASSERT_TRUE(s.singular_hz);
  EXPECT_EQ(*s.singular_hz, 1000);
  EXPECT_TRUE(s.rows.empty());
  EXPECT_TRUE(solve_circuit_at(c, 999, {{8, 1.0}}));
}

// Relative closeness of complex values.
void expect_close(Complex got, Complex want, double tol = 1e-9) {
  EXPECT_LE(std::abs(got - want), tol * std::abs(want)) << got << " " << want;
}

TEST(Circuit, TwoAmplifiersAgainstNgspice) {
  // two_amplifiers(), each source's AC value set to V g at each frequency
  // in ngspice 36 (`ac lin 1 f f`, `set numdgt=15`, wrdata v(3) v(6)
  // i(v1) i(v2)); the loads are V g / -i. Per frequency: v(3), v(5), the
  // two loads.
  struct Row {
    double f;
    Complex v3, v5, load1, load2;
  };
  const Row apart[] = {{100,
                        {0.501192979749, 0.266028132997},
                        {0.0131144218275, 0.0319241061891},
                        {10.9, 0.942477796077},
                        {3.05096759569, -159.109818553}},
                       {1000,
                        {0.723379728296, -0.014718477948},
                        {0.068515450683, 0.286485838955},
                        {10.9, 9.42477796077},
                        {3.06285283986, -15.4645653508}},
                       {5000,
                        {0.680676968415, -0.15580906478},
                        {0.880254819671, 1.06670046007},
                        {10.9, 47.1238898038},
                        {3.34596512479, -0.966141505202}}};
  const Row joined[] = {{100,
                         {0.421252441538, 0.219324520498},
                         {0.108688271459, 0.0754196486905},
                         {8.97663475361, 0.842269151414},
                         {10.5861243098, -165.142679006}},
                        {1000,
                         {0.556179833995, -0.0340193962441},
                         {0.181712140203, 0.205837847078},
                         {8.65967896311, 8.36040280629},
                         {2.95754882176, -17.0492562702}},
                        {5000,
                         {0.226918767492, 0.456318358473},
                         {0.634879108445, 1.00911839565},
                         {-3.62774000962, 33.7937479022},
                         {2.9318872985, -1.6142879355}}};
  for (bool join : {false, true}) {
    SCOPED_TRACE(join ? "joined" : "apart");
    const Circuit c = two_amplifiers(join);
    expect_factorizations_agree(c, kTwoAmplifierGrid);
    const CircuitSolution s = solve_circuit(c, kTwoAmplifierGrid);
    ASSERT_EQ(s.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const Row& want = (join ? joined : apart)[i];
      SCOPED_TRACE(want.f);
      const CircuitRow& row = s.rows[i];
      expect_close(row.terminal_v[0], want.v3);
      expect_close(row.terminal_v[1], want.v5);
      ASSERT_EQ(row.loads.size(), 2u);
      expect_close(row.loads[0], want.load1);
      expect_close(row.loads[1], want.load2);
      EXPECT_EQ(row.load_ohm, row.loads[0]);
      expect_close(row.sum, (want.v3 + want.v5) / 2.83);
      // Between rows, the same from the gains given.
      std::vector<DriverAt> at;
      for (const CircuitDriver& d : c.drivers)
        at.push_back({d.impedance_ohm[i], 1.0});
      const std::optional<CircuitPoint> p = solve_circuit_at(
          c, want.f, at, {c.sources[0].gain[i], c.sources[1].gain[i]});
      ASSERT_TRUE(p);
      EXPECT_EQ(p->terminal_v, row.terminal_v);
      EXPECT_EQ(p->loads, row.loads);
    }
  }
}

TEST(Circuit, SilentSourcesLoadIsItsDrivingPointImpedance) {
  // The joined pair with the second source's gain exactly 0 at 1000 Hz:
  // its load is the impedance into its port with the first source
  // shorted, and the first's load that with the second shorted (ngspice:
  // 1 V from one source, 0 V from the other, 1 / -i).
  Circuit c = two_amplifiers(true);
  c.sources[1].gain[1] = 0;
  const CircuitSolution s = solve_circuit(c, kTwoAmplifierGrid);
  ASSERT_EQ(s.rows.size(), 3u);
  expect_close(s.rows[1].loads[1], {2.476878051752266, -15.533058958877428});
  expect_close(s.rows[1].loads[0], {9.151396618403389, 7.678964802053673});
}

TEST(Circuit, LongChainSolvedAlikeEveryWay) {
  // A chain at the nodes' cap: the dense and the sparse LU agree, and the
  // rows on four threads are those on one, bit for bit.
  const std::vector<double> f = log_grid(300);
  const Circuit c = chain_circuit(100, f);
  expect_factorizations_agree(c, f);
  EXPECT_TRUE(CircuitSystem(c).sparse());
  EXPECT_FALSE(CircuitSystem(chain_circuit(3, f)).sparse());
  for (CircuitFactorization how :
       {CircuitFactorization::kDense, CircuitFactorization::kSparse}) {
    const CircuitSolution serial = solve_circuit(c, f, {how, 1});
    const CircuitSolution threaded = solve_circuit(c, f, {how, 4});
    ASSERT_EQ(serial.rows.size(), f.size());
    ASSERT_EQ(threaded.rows.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(serial.rows[i].terminal_v, threaded.rows[i].terminal_v) << f[i];
      EXPECT_EQ(serial.rows[i].output, threaded.rows[i].output) << f[i];
      EXPECT_EQ(serial.rows[i].load_ohm, threaded.rows[i].load_ohm) << f[i];
    }
  }
}

TEST(Circuit, FirstSingularFrequencyFoundOnThreads) {
  // The singular test's tanks hung on a long chain's first node, and the
  // same with half the coil and half the capacitor, which has no admittance
  // at 2000 Hz: the grid's first singular frequency is named, however the
  // rows are shared, and the rows between are solved.
  const double l = 1e-3, cap = 2.5330295910584447e-05;
  std::vector<double> f = log_grid(401);  // none on 1000 or 2000 Hz
  Circuit c = chain_circuit(60, f);
  for (double scale : {1.0, 0.5}) {
    const int node = c.node_count++;
    c.parts.push_back({PartKind::kInductor, 1, node, l * scale});
    c.parts.push_back({PartKind::kCapacitor, 1, node, cap * scale});
    c.parts.push_back({PartKind::kInductor, node, 0, l * scale});
    c.parts.push_back({PartKind::kCapacitor, node, 0, cap * scale});
  }
  const struct {
    double at_250, at_390, singular;
  } cases[] = {{1000, 2000, 1000}, {2000, 1000, 2000}};
  for (const auto& k : cases)
    for (unsigned threads : {1u, 4u}) {
      f[250] = k.at_250, f[390] = k.at_390;
      sample(c, f, {voice_coil, voice_coil});
      const CircuitSolution s = solve_circuit(c, f, {{}, threads});
      EXPECT_EQ(s.singular_hz, k.singular) << threads;
      EXPECT_TRUE(s.rows.empty());
    }
  f[250] = 1001, f[390] = 2001;
  sample(c, f, {voice_coil, voice_coil});
  EXPECT_EQ(solve_circuit(c, f, {{}, 4}).rows.size(), f.size());
}

}  // namespace
