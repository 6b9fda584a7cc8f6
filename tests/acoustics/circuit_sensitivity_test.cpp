// The adjoint's derivatives against central differences of the solve, for
// every kind of part, to ground and floating, on a dense and a sparse
// system, and by the gains of two sources; its values against the solve's;
// and a singular system.
#include "acoustics/circuit_sensitivity.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "circuit_fixtures.h"

namespace {

// Each kind of part floating and to ground; a driver to ground with a
// response and a depth, one between two nodes.
Circuit mixed_circuit(const std::vector<double>& f) {
  Circuit c;
  c.node_count = 5;
  c.parts = {
      {PartKind::kResistor, 1, 2, 3.3},     {PartKind::kInductor, 2, 3, 1.2e-3},
      {PartKind::kCapacitor, 2, 0, 6.8e-6}, {PartKind::kCapacitor, 3, 4, 22e-6},
      {PartKind::kResistor, 4, 0, 10},      {PartKind::kInductor, 3, 0, 3.3e-3},
      {PartKind::kResistor, 1, 4, 47}};
  c.drivers = {{3, 0, {}, {}, 2.83, 0.03}, {4, 2, {}, {}, 2, 0}};
  c.sources[0].v = std::polar(2.0, -0.4);
  sample(c, f, {voice_coil, [](double hz) {
                  return DriverAt{Complex(3.6, 2 * kPi * hz * 0.05e-3), 1.0};
                }});
  return c;
}

struct Case {
  const char* name;
  Circuit circuit;
  CircuitFactorization how;
};

std::vector<double> grid() { return {25, 180, 700, 2300, 9000, 19000}; }

TEST(CircuitSensitivity, DerivativesAreTheSolvesCentralDifferences) {
  const std::vector<double> f = grid();
  const Case cases[] = {
      {"mixed, dense", mixed_circuit(f), CircuitFactorization::kDense},
      {"mixed, sparse", mixed_circuit(f), CircuitFactorization::kSparse},
      {"chain of 40 nodes", chain_circuit(40, f), CircuitFactorization::kAuto},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Circuit& c = k.circuit;
    std::vector<std::size_t> parts;
    for (std::size_t p = 0; p < c.parts.size(); ++p) parts.push_back(p);
    const CircuitSensitivities s =
        circuit_sensitivities(c, f, parts, {k.how, 1});
    ASSERT_FALSE(s.singular_hz);
    ASSERT_EQ(s.d_load_ohm.size(), f.size());
    // Central differences of steps h and h/2 extrapolated (Richardson):
    // the error O(h^4) and the rounding's eps |q| / h, against which a
    // derivative is compared to 1e-6 of itself, or 1e-9 of q / value where
    // the part hardly moves it.
    auto expect_derivative = [&](Complex analytic, const Complex q[4], double h,
                                 Complex of) {
      const Complex wide = (q[0] - q[1]) / (2 * h), narrow = (q[2] - q[3]) / h;
      const Complex numeric = (4.0 * narrow - wide) / 3.0;
      EXPECT_LE(std::abs(analytic - numeric),
                1e-6 * std::abs(numeric) + 1e-9 * std::abs(of) * 1e-3 / h)
          << analytic << " against " << numeric;
    };
    for (std::size_t p : parts) {
      const double h = 1e-3 * c.parts[p].value;
      std::vector<CircuitSolution> moved;
      for (double step : {h, -h, h / 2, -h / 2}) {
        Circuit m = c;
        m.parts[p].value += step;
        moved.push_back(solve_circuit(m, f));
      }
      for (std::size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "part " << p << " at " << f[i]);
        Complex q[4];
        for (int j = 0; j < 4; ++j) q[j] = moved[j].rows[i].load_ohm;
        expect_derivative(s.d_load_ohm[i][p], q, h, s.load_ohm[i]);
        for (std::size_t d = 0; d < c.drivers.size(); ++d) {
          SCOPED_TRACE(testing::Message() << "driver " << d);
          for (int j = 0; j < 4; ++j) q[j] = moved[j].rows[i].output[d];
          expect_derivative(s.d_output[d][i][p], q, h, s.output[d][i]);
        }
      }
    }
  }
}

TEST(CircuitSensitivity, TwoSourcesByPartsAndGains) {
  // Two amplifiers apart and joined, and joined with the second silent at
  // 1000 Hz (its load then its driving-point impedance): every output's and
  // load's derivative by each part and each source's gain against the
  // central difference (Richardson, as above) of the solve. The outputs
  // and loads are analytic in the gains, so a real step gives the complex
  // derivative; a silent source's load does not follow its gain (its
  // derivative 0 there): skipped.
  struct Case {
    const char* name;
    bool joined, silent;
  };
  const Case cases[] = {
      {"apart", false, false}, {"joined", true, false}, {"silent", true, true}};
  const std::vector<double>& f = kTwoAmplifierGrid;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Circuit c = two_amplifiers(k.joined);
    if (k.silent) c.sources[1].gain[1] = 0;
    std::vector<std::size_t> parts;
    for (std::size_t p = 0; p < c.parts.size(); ++p) parts.push_back(p);
    const CircuitSensitivities s = circuit_sensitivities(c, f, parts);
    ASSERT_FALSE(s.singular_hz);
    ASSERT_EQ(s.loads.size(), 2u);
    // Moves: each part's value, then each source's gain at every row.
    const std::size_t moves = parts.size() + 2;
    for (std::size_t m = 0; m < moves; ++m) {
      const bool part = m < parts.size();
      const double h = part ? 1e-3 * c.parts[m].value : 1e-3;
      std::vector<CircuitSolution> moved;
      for (double step : {h, -h, h / 2, -h / 2}) {
        Circuit x = c;
        if (part)
          x.parts[m].value += step;
        else
          for (Complex& g : x.sources[m - parts.size()].gain)
            if (g != Complex(0)) g += step;
        moved.push_back(solve_circuit(x, f));
      }
      auto numeric = [&](auto quantity) {
        const Complex wide =
            (quantity(moved[0]) - quantity(moved[1])) / (2 * h);
        const Complex narrow = (quantity(moved[2]) - quantity(moved[3])) / h;
        return (4.0 * narrow - wide) / 3.0;
      };
      for (std::size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "move " << m << " at " << f[i]);
        const bool silent_row = k.silent && i == 1;
        for (std::size_t d = 0; d < 2; ++d) {
          const Complex want = numeric(
              [&](const CircuitSolution& x) { return x.rows[i].output[d]; });
          const Complex got = part ? s.d_output[d][i][m]
                                   : s.d_output_gain[d][i][m - parts.size()];
          if (!part && silent_row && m - parts.size() == 1) continue;
          EXPECT_LE(std::abs(got - want), 1e-6 * std::abs(want) + 1e-12);
        }
        for (std::size_t u = 0; u < 2; ++u) {
          if (!part && silent_row) continue;
          const Complex want = numeric(
              [&](const CircuitSolution& x) { return x.rows[i].loads[u]; });
          const Complex got = part ? s.d_loads[u][i][m]
                                   : s.d_loads_gain[u][i][m - parts.size()];
          EXPECT_LE(std::abs(got - want), 1e-6 * std::abs(want) + 1e-9)
              << "load " << u << ": " << got << " against " << want;
        }
      }
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(s.load_ohm[i], s.loads[0][i]);
      EXPECT_EQ(s.d_load_ohm[i], s.d_loads[0][i]);
    }
  }
}

TEST(CircuitSensitivity, ValuesAreTheSolvesAndPartsAreChosen) {
  // The outputs and the load are the solve's, bit for bit; the derivatives
  // are those of the parts asked for, in their order; the threads change
  // nothing.
  const std::vector<double> f = grid();
  const Circuit c = mixed_circuit(f);
  const CircuitSolution solved = solve_circuit(c, f);
  std::vector<std::size_t> all;
  for (std::size_t p = 0; p < c.parts.size(); ++p) all.push_back(p);
  const CircuitSensitivities every = circuit_sensitivities(c, f, all);
  const CircuitSensitivities some = circuit_sensitivities(c, f, {5, 1});
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(some.load_ohm[i], solved.rows[i].load_ohm);
    EXPECT_EQ(
        some.d_load_ohm[i],
        (std::vector<Complex>{every.d_load_ohm[i][5], every.d_load_ohm[i][1]}));
    for (std::size_t d = 0; d < c.drivers.size(); ++d) {
      EXPECT_EQ(some.output[d][i], solved.rows[i].output[d]);
      EXPECT_EQ(some.d_output[d][i][1], every.d_output[d][i][1]);
    }
  }
  EXPECT_THROW(circuit_sensitivities(c, f, {c.parts.size()}),
               std::out_of_range);

  // On four threads as on one, bit for bit.
  const std::vector<double> g = log_grid(300);
  const Circuit chain = chain_circuit(40, g);
  const std::vector<std::size_t> parts = {0, 7, 40, 77};
  const CircuitSensitivities serial =
      circuit_sensitivities(chain, g, parts, {{}, 1});
  const CircuitSensitivities threaded =
      circuit_sensitivities(chain, g, parts, {{}, 4});
  EXPECT_EQ(serial.output, threaded.output);
  EXPECT_EQ(serial.d_output, threaded.d_output);
  EXPECT_EQ(serial.load_ohm, threaded.load_ohm);
  EXPECT_EQ(serial.d_load_ohm, threaded.d_load_ohm);
}

TEST(CircuitSensitivity, SingularSystemGivesItsFrequencyAlone) {
  // The circuit tests' two tanks, without admittance at 1000 Hz.
  Circuit c = tuned_tanks();
  const std::vector<double> f = {500, 1000, 1500};
  const CircuitSensitivities s = circuit_sensitivities(c, f, {0, 3});
  EXPECT_EQ(s.singular_hz, 1000.0);
  EXPECT_TRUE(s.output.empty() && s.d_output.empty() && s.load_ohm.empty() &&
              s.d_load_ohm.empty());
}

}  // namespace
