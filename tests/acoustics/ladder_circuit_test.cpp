#include "acoustics/ladder_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "acoustics/acoustics.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The two drivers' loads and measured responses at one frequency.
struct CrossoverLoads {
  Complex woofer_ohm, tweeter_ohm;
  Complex woofer_response = 1, tweeter_response = 1;
};

struct CrossoverPoint {
  Complex woofer, tweeter, sum, impedance_ohm;
};

// The ladder circuit solved at `f` for one volt in, responses measured at
// one volt.
CrossoverPoint simulate_crossover(const Crossover& x,
                                  const CrossoverOptions& options,
                                  const CrossoverLoads& loads, double f) {
  const Circuit c = ladder_circuit(x, options, 1, 1);
  std::optional<CircuitPoint> p =
      solve_circuit_at(c, f,
                       {{loads.woofer_ohm, loads.woofer_response},
                        {loads.tweeter_ohm, loads.tweeter_response}});
  EXPECT_TRUE(p) << f;
  if (!p) return {};
  return {p->output[kLadderWoofer], p->output[kLadderTweeter], p->sum,
          p->load_ohm};
}

// Part values computed with mpmath from the normalised ladders into R at
// w = 2 pi fc: a series coil g R / w, a shunt capacitor g / (R w); the
// high-pass mirrors them, a series capacitor 1 / (g R w), a shunt coil
// R / (g w).
//   first order:  g = 1
//   LR2 = (1 + s)^2:         g = 2, 1/2
//   LR4 = (1 + sqrt2 s + s^2)^2: g = 4 sqrt2/3, 9/(4 sqrt2), 2 sqrt2/3,
//                                1/(2 sqrt2)
Part series_coil(double mh) { return {Part::kCoil, Part::kSeries, mh}; }
Part shunt_coil(double mh) { return {Part::kCoil, Part::kShunt, mh}; }
Part series_cap(double uf) { return {Part::kCapacitor, Part::kSeries, uf}; }
Part shunt_cap(double uf) { return {Part::kCapacitor, Part::kShunt, uf}; }

// First order at 1 kHz into 8 ohm on both sides.
const Crossover kFirst8{1,
                        "butterworth",
                        false,
                        {series_coil(1.2732395447351627)},
                        {series_cap(19.894367886486917)}};

// LR2 at 2.5 kHz into 8 ohm on both sides.
const Crossover kLr2At2500{
    2,
    "linkwitz-riley",
    true,
    {series_coil(1.0185916357881301), shunt_cap(3.9788735772973834)},
    {series_cap(3.9788735772973834), shunt_coil(1.0185916357881301)}};

// LR2 at 1.5 kHz into 6 ohm on both sides.
const Crossover kLr2At1500{
    2,
    "linkwitz-riley",
    true,
    {series_coil(1.2732395447351627), shunt_cap(8.8419412828830742)},
    {series_cap(8.8419412828830742), shunt_coil(1.2732395447351627)}};

// LR4 at 3 kHz, woofer 6 ohm, tweeter 4 ohm.
const Crossover kLr4At3000{
    4,
    "linkwitz-riley",
    false,
    {series_coil(0.60021087743807071), shunt_cap(14.067442439954782),
     series_coil(0.30010543871903536), shunt_cap(3.1260983199899516)},
    {series_cap(7.0337212199773912), shunt_coil(0.13338019498623794),
     series_cap(14.067442439954782), shunt_coil(0.60021087743807071)}};

// The frequencies of the tests: 20 Hz to 20 kHz, 20 to the decade.
std::vector<double> audio_band() {
  std::vector<double> f;
  for (int k = 0; k <= 60; ++k) f.push_back(20 * std::pow(10.0, k / 20.0));
  return f;
}

// A two-port by its transmission matrix: (V1, I1) = M (V2, I2).
struct Abcd {
  Complex a = 1, b = 0, c = 0, d = 1;
};

Abcd operator*(const Abcd& x, const Abcd& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}

Abcd series(Complex z) { return {1, z, 0, 1}; }
Abcd shunt(Complex z) { return {1, 0, 1.0 / z, 1}; }

Abcd chain(const std::vector<Part>& parts, double f) {
  const Complex s(0, 2 * kPi * f);
  Abcd m;
  for (const Part& p : parts) {
    Complex z =
        p.kind == Part::kCoil ? s * p.value * 1e-3 : 1.0 / (s * p.value * 1e-6);
    m = m * (p.position == Part::kSeries ? series(z) : shunt(z));
  }
  return m;
}

// The voltage across `load` and the input impedance, for one volt in.
struct Section {
  Complex v, z_in;
};

Section into(const Abcd& m, Complex load) {
  return {load / (m.a * load + m.b), (m.a * load + m.b) / (m.c * load + m.d)};
}

Complex parallel(Complex x, Complex y) { return x * y / (x + y); }

// A voice coil: Re in series with Le.
Complex voice_coil(double re, double le_mh, double f) {
  return Complex(re, 2 * kPi * f * le_mh * 1e-3);
}

// A driver near its resonance: Re in series with Res, Lces and Cmes in
// parallel.
Complex resonant(double re, double res, double lces_mh, double cmes_uf,
                 double f) {
  const Complex s(0, 2 * kPi * f);
  return re +
         1.0 / (1.0 / res + 1.0 / (s * lces_mh * 1e-3) + s * cmes_uf * 1e-6);
}

void expect_close(Complex got, Complex want, double rel, const char* what,
                  double f) {
  EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << " at " << f;
}

TEST(LadderCircuit, AgreesWithTransmissionMatricesOnComplexLoads) {
  const struct {
    const char* what;
    Crossover x;
    CrossoverOptions options;
    Complex woofer_response, tweeter_response;
  } cases[] = {
      {"second order, reversed tweeter", kLr2At2500, {}, 1.0, 1.0},
      {"fourth order, Zobel, L-pad and acoustic responses",
       kLr4At3000,
       {Zobel{6.2, 12.5}, LPad{2.0, 6.0}},
       std::polar(1.7, 0.4),
       std::polar(0.6, -2.1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (double f : audio_band()) {
      CrossoverLoads loads{voice_coil(6.4, 0.6, f),
                           resonant(3.6, 18, 0.35, 120, f), c.woofer_response,
                           c.tweeter_response};
      CrossoverPoint p = simulate_crossover(c.x, c.options, loads, f);

      Complex woofer_load = loads.woofer_ohm;
      if (c.options.zobel)
        woofer_load = parallel(
            woofer_load,
            c.options.zobel->r_ohm +
                1.0 / (Complex(0, 2 * kPi * f) * c.options.zobel->c_uf * 1e-6));
      Abcd tweeter_chain = chain(c.x.tweeter, f);
      Complex tweeter_load = loads.tweeter_ohm;
      if (c.options.lpad) {
        tweeter_chain = tweeter_chain * series(c.options.lpad->series_ohm);
        tweeter_load = parallel(tweeter_load, c.options.lpad->parallel_ohm);
      }
      Section w = into(chain(c.x.woofer, f), woofer_load);
      Section t = into(tweeter_chain, tweeter_load);
      Complex woofer = w.v * c.woofer_response;
      Complex tweeter =
          t.v * c.tweeter_response * (c.x.tweeter_reversed ? -1.0 : 1.0);

      expect_close(p.woofer, woofer, 1e-12, "woofer", f);
      expect_close(p.tweeter, tweeter, 1e-12, "tweeter", f);
      expect_close(p.sum, woofer + tweeter, 1e-12, "sum", f);
      expect_close(p.impedance_ohm, parallel(w.z_in, t.z_in), 1e-12,
                   "impedance", f);
    }
  }
}

// Into resistances the Linkwitz-Riley low-pass of order n has
// |H| = 1 / (1 + x^n) in x = f / fc, the high-pass its mirror x -> 1/x, and
// the two sum to an all-pass.
TEST(LadderCircuit, ResistiveLoadsGiveTheAlignmentsResponse) {
  const struct {
    Crossover x;
    double fc, woofer_ohm, tweeter_ohm;
  } cases[] = {{kLr2At2500, 2500, 8, 8}, {kLr4At3000, 3000, 6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x.order);
    const int half = c.x.order / 2;
    for (double f : audio_band()) {
      double x = f / c.fc;
      CrossoverPoint p =
          simulate_crossover(c.x, {}, {c.woofer_ohm, c.tweeter_ohm}, f);
      EXPECT_NEAR(std::abs(p.woofer) * (1 + std::pow(x, 2 * half)), 1, 1e-12)
          << f;
      EXPECT_NEAR(std::abs(p.tweeter) * (1 + std::pow(x, -2 * half)), 1, 1e-12)
          << f;
      EXPECT_NEAR(std::abs(p.sum), 1, 1e-12) << f;
    }
  }
}

// The first-order pair is a constant resistance whose outputs sum to one:
// 1 / (1 + s) + s / (1 + s) = 1.
TEST(LadderCircuit, FirstOrderPairIsAConstantResistance) {
  for (double f : audio_band()) {
    CrossoverPoint p = simulate_crossover(kFirst8, {}, {8.0, 8.0}, f);
    expect_close(p.impedance_ohm, 8, 1e-12, "impedance", f);
    expect_close(p.sum, 1, 1e-12, "sum", f);
  }
}

TEST(LadderCircuit, ImpedancesOfTheSectionsAreInParallel) {
  const Crossover direct{1, "none", false, {}, {}};
  // (6 + 3j)(4 - 2j) / (10 + j) = 30 / (10 + j) = (300 - 30j) / 101.
  CrossoverPoint p =
      simulate_crossover(direct, {}, {Complex(6, 3), Complex(4, -2)}, 1000);
  expect_close(p.impedance_ohm, Complex(300.0 / 101, -30.0 / 101), 1e-15,
               "impedance", 1000);
  EXPECT_EQ(p.woofer, 1.0);
  EXPECT_EQ(p.tweeter, 1.0);
}

TEST(LadderCircuit, ZobelFlattensAVoiceCoil) {
  const double re = 6, le_mh = 0.9;
  const CrossoverOptions with_zobel{zobel(re, le_mh), std::nullopt};
  const Crossover direct{1, "none", false, {}, {}};
  double largest_error_without = 0;
  for (double f : audio_band()) {
    // Straight on the amplifier: Re in parallel with the 8-ohm tweeter
    // load, 6 * 8 / 14 = 24 / 7 ohm at every frequency.
    CrossoverPoint d = simulate_crossover(direct, with_zobel,
                                          {voice_coil(re, le_mh, f), 8.0}, f);
    expect_close(d.impedance_ohm, 24.0 / 7, 1e-12, "flat impedance", f);

    // Behind the LR2 low-pass computed for 6 ohm, the woofer sees its
    // resistive response 1 / (1 + s / wc)^2.
    Complex s(0, f / 1500);
    CrossoverLoads loads{voice_coil(re, le_mh, f), 6.0};
    CrossoverPoint p = simulate_crossover(kLr2At1500, with_zobel, loads, f);
    expect_close(p.woofer, 1.0 / ((1.0 + s) * (1.0 + s)), 1e-12, "woofer", f);
    Section w = into(chain(kLr2At1500.woofer, f), re);
    Section t = into(chain(kLr2At1500.tweeter, f), 6.0);
    expect_close(p.impedance_ohm, parallel(w.z_in, t.z_in), 1e-12, "impedance",
                 f);

    CrossoverPoint bare = simulate_crossover(kLr2At1500, {}, loads, f);
    largest_error_without =
        std::max(largest_error_without,
                 std::abs(level_db(bare.woofer) - level_db(p.woofer)));
  }
  // The same coil without the Zobel is far from that: 15.4 dB off at
  // 2.2 kHz (mpmath).
  EXPECT_GT(largest_error_without, 3);
}

TEST(LadderCircuit, LPadAttenuatesTheTweeter) {
  // The pad keeps the high-pass's 8-ohm load, so the tweeter gets the
  // resistive response -(s/wc)^2 / (1 + s/wc)^2 times 10^(-6/20).
  const double g = std::pow(10.0, -6.0 / 20);
  const CrossoverOptions pad{std::nullopt, lpad(8, 6)};
  for (double f : audio_band()) {
    Complex s(0, f / 2500);
    CrossoverPoint p = simulate_crossover(kLr2At2500, pad, {8.0, 8.0}, f);
    expect_close(p.tweeter, -g * s * s / ((1.0 + s) * (1.0 + s)), 1e-12,
                 "tweeter", f);
  }
  // At 20 fc: 20 log10(400 / 401) - 6 dB, from mpmath.
  CrossoverPoint high = simulate_crossover(kLr2At2500, pad, {8.0, 8.0}, 50000);
  EXPECT_NEAR(level_db(high.tweeter), -6.0216876258443983, 1e-12);

  // No attenuation: no series resistor and an open parallel one.
  const CrossoverOptions none{std::nullopt,
                              LPad{0, std::numeric_limits<double>::infinity()}};
  CrossoverPoint open = simulate_crossover(kLr2At2500, none, {8.0, 8.0}, 2500);
  // At fc: -(j^2) / (1 + j)^2 = -j / 2.
  expect_close(open.tweeter, Complex(0, -0.5), 1e-12, "open pad", 2500);
}

TEST(LadderCircuit, WrapsPhaseToHalfOpenTurn) {
  const struct {
    double in, out;
  } cases[] = {{0, 0},      {180, 180},       {-180, 180}, {190, -170},
               {-190, 170}, {540, 180},       {-540, 180}, {359, -1},
               {1000, -80}, {-179.5, -179.5}, {720, 0}};
  for (const auto& c : cases) EXPECT_EQ(wrap_phase_deg(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(wrap_phase_deg(std::nan(""))));
  EXPECT_EQ(phase_deg(Complex(-1, -0.0)), 180);
  EXPECT_EQ(phase_deg(Complex(-1, 0)), 180);
  EXPECT_EQ(phase_deg(Complex(0, -2)), -90);
  EXPECT_NEAR(phase_deg(Complex(1, 1)), 45, 1e-13);
  EXPECT_DOUBLE_EQ(level_db(0.1), -20);
}

}  // namespace
