// The circuit as the fit's model with filters in front of its sources: the
// outputs' and loads' derivatives by parts and filters' parameters against
// central differences, and a fit recovering a known crossover frequency and
// level.
#include "acoustics/circuit_fit_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "acoustics/acoustics.h"
#include "fit_jacobian.h"

namespace {

using Kind = ActiveFilter::Kind;

// Two amplifiers of 2.83 V, each into an 8 ohm driver measured at 2.83 V:
// the first through a series R 0.5 ohm (part 0), the drivers' top ends
// joined by a part 1 of `joined` ohm (none for 0).
Circuit two_way(const std::vector<double>& f, double joined) {
  Circuit c;
  c.node_count = 4;
  c.parts = {{PartKind::kResistor, 1, 3, 0.5}};
  if (joined > 0) c.parts.push_back({PartKind::kResistor, 3, 2, joined});
  c.drivers = {{3, 0, {}, {}, 2.83, 0}, {2, 0, {}, {}, 2.83, 0}};
  for (CircuitDriver& d : c.drivers) d.impedance_ohm.assign(f.size(), 8.0);
  c.sources = {{1, 0, 2.83, {}}, {2, 0, 2.83, {}}};
  return c;
}

ActiveFilter filter(Kind kind, double f_hz, double q, double gain_db = 0) {
  ActiveFilter a;
  a.kind = kind;
  a.f_hz = f_hz;
  a.q = q;
  a.gain_db = gain_db;
  return a;
}

ActiveFilter crossover(Kind kind, double f_hz) {
  ActiveFilter a = filter(kind, f_hz, 0);
  a.alignment = ActiveFilter::Alignment::kLinkwitzRiley;
  a.order = 4;
  return a;
}

std::vector<double> grid(double lo, double hi, int per_octave) {
  std::vector<double> f;
  for (double x = lo; x <= hi * 1.0001; x *= std::pow(2.0, 1.0 / per_octave))
    f.push_back(x);
  return f;
}

FitTarget target(std::size_t driver, AcousticTarget::Kind kind, double f_hz) {
  AcousticTarget t;
  t.kind = kind;
  t.order = 2;
  t.linkwitz_riley = true;
  t.f1_hz = f_hz;
  return {driver, t};
}

TEST(CircuitFitModel, DerivativesByPartsAndFilters) {
  // Digital chains at 48 kHz with fractional delays, the networks joined
  // so that each load follows both gains, a load limit above both loads:
  // the fit's Jacobian (every residual, the load's penalties too) and the
  // outputs' and loads' derivatives against central differences.
  const std::vector<double> f = grid(100, 16000, 3);
  const Circuit c = two_way(f, 4);
  SourceChains chains;
  chains.sample_rate_hz = 48000;
  chains.fractional_delay = true;
  ActiveFilter delay;
  delay.kind = Kind::kDelay;
  delay.delay_ms = 0.25;
  chains.filters = {
      {filter(Kind::kLowpass2, 2000, 0.8), filter(Kind::kPeak, 800, 2, 3)},
      {filter(Kind::kHighshelf, 5000, 0.7, -2), delay}};
  const std::vector<FittedFilter> fitted = {{0, 0, FilterParameter::kFrequency},
                                            {0, 0, FilterParameter::kQ},
                                            {0, 1, FilterParameter::kGain},
                                            {1, 0, FilterParameter::kFrequency},
                                            {1, 1, FilterParameter::kDelay}};
  FitProblem p;
  p.f_hz = f;
  p.in_range.assign(f.size(), true);
  p.targets = {target(0, AcousticTarget::kLowPass, 2400),
               target(1, AcousticTarget::kHighPass, 2400)};
  p.level_db = -1;
  set_circuit_fit_model(p, c, {0, 1}, 9, chains, fitted);
  const std::vector<double> values = {0.5, 4, 2000, 0.8, 3, 5000, 0.25};
  const JacobianEntries n = expect_jacobian_matches_differences(p, values);
  EXPECT_GT(n.moving, 0u);

  // The complex outputs and loads by each value, d/dv by (v e^h - v e^-h).
  const CircuitSensitivities s = p.derivatives(values);
  ASSERT_FALSE(s.singular_hz);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double h = 1e-5;
    std::vector<double> up = values, down = values;
    up[k] *= std::exp(h), down[k] *= std::exp(-h);
    const CircuitSensitivities a = p.derivatives(up), b = p.derivatives(down);
    const double step = up[k] - down[k];
    for (std::size_t i = 0; i < f.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "value " << k << " at " << f[i]);
      for (std::size_t d = 0; d < 2; ++d) {
        const std::complex<double> want =
            (a.output[d][i] - b.output[d][i]) / step;
        EXPECT_LE(std::abs(s.d_output[d][i][k] - want),
                  1e-6 * std::abs(want) + 1e-9 * std::abs(s.output[d][i]));
      }
      for (std::size_t u = 0; u < 2; ++u) {
        const std::complex<double> want =
            (a.loads[u][i] - b.loads[u][i]) / step;
        EXPECT_LE(std::abs(s.d_loads[u][i][k] - want),
                  1e-6 * std::abs(want) + 1e-9 * std::abs(s.loads[u][i]));
      }
    }
  }
}

TEST(CircuitFitModel, FitRecoversCrossoverFrequencyAndLevel) {
  // Linkwitz-Riley 4 low- and high-passes (analog) at 1500 Hz in front of
  // the two drivers, apart, the woofer's behind a gain of -3 dB; targets
  // LR4 at 2400 Hz at 0 dB. The woofer's 0.5 ohm costs it 20 log10(8/8.5)
  // dB, which its gain makes up: the fit ends at 2400 Hz for both and at
  // 20 log10(8.5/8) = 0.526578774 dB, with no error left.
  const std::vector<double> f = grid(200, 20000, 6);
  const Circuit c = two_way(f, 0);
  SourceChains chains;
  ActiveFilter gain;
  gain.kind = Kind::kGain;
  gain.gain_db = -3;
  chains.filters = {{crossover(Kind::kLowpass, 1500), gain},
                    {crossover(Kind::kHighpass, 1500)}};
  const std::vector<FittedFilter> fitted = {
      {0, 0, FilterParameter::kFrequency},
      {0, 1, FilterParameter::kGain},
      {1, 0, FilterParameter::kFrequency}};
  FitProblem p;
  p.f_hz = f;
  p.in_range.assign(f.size(), true);
  p.targets = {target(0, AcousticTarget::kLowPass, 2400),
               target(1, AcousticTarget::kHighPass, 2400)};
  p.level_db = 0;
  set_circuit_fit_model(p, c, {}, 0, chains, fitted);
  const std::vector<FitBounds> bounds = {
      {1000, 4000}, {-6, 6, true}, {1000, 4000}};
  const Fitted fit = fit_parts(p, {1500, -3, 1500}, bounds);
  ASSERT_EQ(fit.values.size(), 3u);
  EXPECT_NEAR(fit.values[0], 2400, 2400 * 1e-6);
  EXPECT_NEAR(fit.values[1], 20 * std::log10(8.5 / 8), 1e-6);
  EXPECT_NEAR(fit.values[2], 2400, 2400 * 1e-6);
  EXPECT_LT(fit.error_db, 1e-6);
}

}  // namespace
