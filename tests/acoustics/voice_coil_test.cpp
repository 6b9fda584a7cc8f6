#include "acoustics/voice_coil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

using Complex = std::complex<double>;
using Model = VoiceCoil::Model;

constexpr double kPi = 3.14159265358979323846;

// Within `tolerance` of `expected`, relatively, in both parts.
::testing::AssertionResult Near(Complex actual, Complex expected,
                                double tolerance = 1e-12) {
  if (std::abs(actual - expected) <= tolerance * std::abs(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual << " is not within " << tolerance << " of " << expected;
}

VoiceCoil simple(double re, double le) {
  VoiceCoil vc;
  vc.re_ohm = re;
  vc.le_mh = le;
  return vc;
}

VoiceCoil semi(double re, double leb, double le, double ke, double rss) {
  VoiceCoil vc = simple(re, le);
  vc.model = Model::kSemi;
  vc.leb_mh = leb;
  vc.ke_sh = ke;
  vc.rss_ohm = rss;
  return vc;
}

VoiceCoil l2r2(double re, double le, double l2, double r2) {
  VoiceCoil vc = simple(re, le);
  vc.model = Model::kL2R2;
  vc.l2_mh = l2;
  vc.r2_ohm = r2;
  return vc;
}

// Each model's Ze by its own equation, as tests/acoustics/
// voice_coil_reference.py evaluates it with numpy.
TEST(VoiceCoil, EachModelAtChosenFrequencies) {
  const VoiceCoil coils[] = {simple(6.2, 0.9), semi(5.6, 0.25, 1.8, 0.045, 18),
                             l2r2(5.6, 0.35, 0.9, 4.5)};
  const struct {
    int coil;
    double f_hz;
    Complex z;
  } cases[] = {
      {0, 100, {6.2, 0.5654866776461628}},
      {0, 1000, {6.2, 5.654866776461628}},
      {0, 10000, {6.2, 56.54866776461628}},
      {1, 100, {5.84824302608325, 0.7067497377969459}},
      {1, 1000, {7.33140253045647, 3.5264008115891796}},
      {1, 10000, {11.791406369514156, 19.453370577897196}},
      {2, 100, {5.669956443806756, 0.7766071774000655}},
      {2, 1000, {8.355230134673818, 4.391657333958289}},
      {2, 10000, {10.071682738255435, 22.34699378099458}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(voice_coil_name(coils[c.coil].model)) + " " +
                 std::to_string(c.f_hz));
    EXPECT_TRUE(Near(blocked_impedance(coils[c.coil], c.f_hz), c.z));
  }
}

// At w = 10^4 rad/s: sqrt(jw) = 100 (1 + j) / sqrt(2), so with Ke = 0.1
// sqrt(2) the semi-inductor is 10 + 10j ohm, beside 1/(s Le) = -0.05j
// (Le = 2 mH) and 1/Rss = 0.1: Y = 0.15 - 0.1j, 1/Y = (0.15 + 0.1j)/0.0325;
// Leb = 0.5 mH adds 5j.
TEST(VoiceCoil, SemiInductanceWorkedByHand) {
  const double f = 1e4 / (2 * kPi);
  const Complex z =
      blocked_impedance(semi(4, 0.5, 2, 0.1 * std::sqrt(2.0), 10), f);
  EXPECT_TRUE(Near(z, Complex(4 + 0.15 / 0.0325, 5 + 0.1 / 0.0325)));
}

// As Ke and Rss grow without bound the semi model is Re + s (Leb + Le); as
// R2 does the l2r2 model is Re + s (Le + L2), and as R2 vanishes Re + s Le.
TEST(VoiceCoil, LimitsAreTheSimpleModel) {
  for (double f : {20.0, 1000.0, 20000.0}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(Near(blocked_impedance(semi(5.6, 0.25, 1.8, 1e15, 1e15), f),
                     blocked_impedance(simple(5.6, 2.05), f), 1e-9));
    EXPECT_TRUE(Near(blocked_impedance(l2r2(5.6, 0.35, 0.9, 1e15), f),
                     blocked_impedance(simple(5.6, 1.25), f), 1e-9));
    EXPECT_TRUE(Near(blocked_impedance(l2r2(5.6, 0.35, 0.9, 1e-15), f),
                     blocked_impedance(simple(5.6, 0.35), f), 1e-9));
  }
}

// Cms (1 - lambda log10(jw/ws)): log10(j f/fs) = log10(f/fs) + j pi/(2 ln 10),
// so a decade below fs adds lambda Cms, a decade above takes it away, and
// the loss -lambda Cms pi/(2 ln 10) is the same at every frequency.
TEST(VoiceCoil, CreepCompliance) {
  const double loss = -0.08 * 0.9 * kPi / (2 * std::log(10.0));
  EXPECT_TRUE(Near(creep_compliance(0.9, 0.08, 3, 30), {0.972, loss}));
  EXPECT_TRUE(Near(creep_compliance(0.9, 0.08, 30, 30), {0.9, loss}));
  EXPECT_TRUE(Near(creep_compliance(0.9, 0.08, 300, 30), {0.828, loss}));
  EXPECT_EQ(creep_compliance(0.9, 0, 3, 30), Complex(0.9));
}

}  // namespace
