#include "menu/formulas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FirstOrderParts, WorkedExample) {
  // C1 = 0.159 / (6 * 50) * 10^6 = 530, L1 = 8 / (50 * 6.28) * 1000.
  FirstOrderParts r = first_order_parts(50, 6, 8);
  EXPECT_EQ(r.c1, 530.0f);
  EXPECT_EQ(r.l1, 25.477707f);
}

TEST(SecondOrderParts, WorkedExample) {
  // Cw = 0.0912 / 20000 * 10^6, Lw = 8 * 0.2756 / 2500 * 1000, and the
  // same with 6 ohm for the tweeter.
  SecondOrderParts r = second_order_parts(2500, 6, 8);
  EXPECT_EQ(r.cw, 4.56f);
  EXPECT_EQ(r.lw, 0.88192f);
  EXPECT_EQ(r.lt, 0.66144f);
  EXPECT_EQ(r.ct, 6.08f);
}

// Every input varies: the expected floats are the formulas evaluated
// exactly on the stored inputs with a 64-bit significand after every
// operation, rounded to single precision.
TEST(CrossoverParts, EveryInputCounts) {
  const struct {
    float f, zt, zw;
    float c1, l1, cw, lw, lt, ct;
  } cases[] = {
      {2200, 6, 8, 12.045455f, 0.579038799f, 5.18181801f, 1.00218177f,
       0.751636386f, 6.909091f},
      {800, 4, 16, 49.6875f, 3.18471336f, 7.125f, 5.51200008f, 1.37800002f,
       28.5f},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.f);
    FirstOrderParts a = first_order_parts(f.f, f.zt, f.zw);
    EXPECT_EQ(a.c1, f.c1);
    EXPECT_EQ(a.l1, f.l1);
    SecondOrderParts b = second_order_parts(f.f, f.zt, f.zw);
    EXPECT_EQ(b.cw, f.cw);
    EXPECT_EQ(b.lw, f.lw);
    EXPECT_EQ(b.lt, f.lt);
    EXPECT_EQ(b.ct, f.ct);
  }
}

TEST(CrossoverParts, ZeroFrequencyGivesInfinitiesAndNotANumber) {
  FirstOrderParts a = first_order_parts(0, 6, 8);
  EXPECT_EQ(a.c1, INFINITY);
  EXPECT_EQ(a.l1, INFINITY);
  FirstOrderParts b = first_order_parts(0, -6, 0);
  EXPECT_EQ(b.c1, -INFINITY);
  EXPECT_TRUE(std::isnan(b.l1));
  SecondOrderParts c = second_order_parts(0, 6, -8);
  EXPECT_EQ(c.cw, -INFINITY);
  EXPECT_EQ(c.lw, -INFINITY);
  EXPECT_EQ(c.lt, INFINITY);
  EXPECT_EQ(c.ct, INFINITY);
}

// Expected floats: each formula evaluated exactly on the stored inputs and
// the double 1.2, rounded to a 64-bit significand after every operation and
// to single precision at every stored result.
TEST(ClosedBoxSize, WorkedExamples) {
  ClosedBoxSize r = closed_box_for_qtc(50, 0.35f, 30);
  EXPECT_EQ(r.a, 3.08040023f);
  EXPECT_EQ(r.vab, 16.231657f);
  EXPECT_EQ(r.vb, 13.5263805f);
  EXPECT_EQ(r.fc, 60.6000023f);

  ClosedBoxSize s = closed_box_for_qtc(30, 0.5f, 30);
  EXPECT_EQ(s.a, 0.999396086f);
  EXPECT_EQ(s.vb, 25.0151062f);

  // Every input other than in the first example.
  ClosedBoxSize t = closed_box_for_qtc(40, 0.3f, 45);
  EXPECT_EQ(t.a, 4.55387783f);
  EXPECT_EQ(t.vab, 8.78372288f);
  EXPECT_EQ(t.vb, 7.3197689f);
  EXPECT_EQ(t.fc, 106.049995f);
}

TEST(ClosedBoxSize, ExtendedPrecisionDecidesTheLastPrintedDigit) {
  // Evaluated in double, these give 10.1914997 (written 10.191 with three
  // decimals) and exactly 366.5 (written 366 with three digits); a divisor
  // of 1.2L in place of the double 1.2 changes them too.
  EXPECT_EQ(closed_box_for_qtc(78.2f, 0.26f, 30).vb, 10.1915007f);
  EXPECT_EQ(closed_box_for_qtc(261.2f, 0.56f, 30).vb, 366.500031f);
}

TEST(ClosedBoxSize, QtsAtOrAboveTheTargetAndZero) {
  ClosedBoxSize r = closed_box_for_qtc(50, 0.707f, 30);
  EXPECT_EQ(r.a, 0.0f);
  EXPECT_EQ(r.vb, INFINITY);
  EXPECT_EQ(r.fc, 30.0f);
  EXPECT_EQ(closed_box_for_qtc(-50, 0.707f, 30).vb, -INFINITY);
  EXPECT_TRUE(std::isnan(closed_box_for_qtc(0, 0.707f, 30).vb));

  ClosedBoxSize over = closed_box_for_qtc(50, 0.8f, 30);
  EXPECT_LT(over.a, 0.0f);
  EXPECT_LT(over.vb, 0.0f);

  ClosedBoxSize zero_qts = closed_box_for_qtc(50, 0, 30);
  EXPECT_EQ(zero_qts.a, INFINITY);
  EXPECT_EQ(zero_qts.vb, 0.0f);
  EXPECT_EQ(zero_qts.fc, INFINITY);
}

// Expected floats: each formula evaluated exactly on the stored inputs, the
// double constants and correctly rounded pow results, rounded to a 64-bit
// significand after every operation (the port numerator to double) and to
// single precision at every stored result.
TEST(BassReflexDesign, WorkedExample) {
  BassReflexDesign r = bass_reflex_design(50, 0.35f, 30, 7, 2, 35);
  EXPECT_EQ(r.vb, 36.8584061f);
  EXPECT_EQ(r.fb0, 54.7867203f);
  EXPECT_EQ(r.lp, 19.4310417f);
  EXPECT_EQ(r.lpn, 38.8620834f);
}

TEST(BassReflexDesign, EveryInputCountsAndPiIsAFloat) {
  // Every input other than in the worked example. With the double pi the
  // port would be 21.8500004 (written 21.9) and 43.7000008.
  BassReflexDesign r = bass_reflex_design(79, 0.33f, 21, 9.8f, 2, 40);
  EXPECT_EQ(r.vb, 49.1873474f);
  EXPECT_EQ(r.fb0, 41.6436729f);
  EXPECT_EQ(r.lp, 21.8499985f);
  EXPECT_EQ(r.lpn, 43.6999969f);
}

TEST(BassReflexDesign, NumberOfPortsScalesOnlyTheLastLength) {
  EXPECT_EQ(bass_reflex_design(50, 0.35f, 30, 7, 10, 35).lpn, 194.310425f);
  BassReflexDesign one_port = bass_reflex_design(50, 0.35f, 30, 7, 1, 35);
  EXPECT_EQ(one_port.lpn, one_port.lp);
  EXPECT_EQ(bass_reflex_design(50, 0.35f, 30, 7, 0.5f, 35).lpn,
            19.4310417f / 2);
}

TEST(BassReflexDesign, NegativeDiameterOrTuningIsSquaredAway) {
  EXPECT_EQ(bass_reflex_design(50, 0.35f, 30, -7, 2, 35).lp, 19.4310417f);
  EXPECT_EQ(bass_reflex_design(50, 0.35f, 30, 7, 2, -35).lp, 19.4310417f);
}

TEST(BassReflexDesign, ImpossibleInputsGiveInfinitiesAndNotANumber) {
  BassReflexDesign zero_qts = bass_reflex_design(50, 0, 30, 7, 2, 35);
  EXPECT_EQ(zero_qts.vb, 0.0f);
  EXPECT_EQ(zero_qts.fb0, INFINITY);
  EXPECT_EQ(zero_qts.lp, INFINITY);

  EXPECT_EQ(bass_reflex_design(50, 0.35f, 30, 7, 2, 0).lp, INFINITY);

  BassReflexDesign neg = bass_reflex_design(50, -0.35f, 30, 7, 2, 35);
  EXPECT_TRUE(std::isnan(neg.vb));
  EXPECT_TRUE(std::isnan(neg.fb0));
  EXPECT_TRUE(std::isnan(neg.lp));
  EXPECT_TRUE(std::isnan(neg.lpn));
}

TEST(VolumeInLitres, IsTheSignedProductOverAThousand) {
  const struct {
    float h, w, d, v;
  } cases[] = {
      {30, 20, 40, 24},
      {10.5f, 10, 10, 1.05f},
      {0, 20, 40, 0},
      {-30, -20, 40, 24},
      {-30, 20, 40, -24},
      {-30, -20, -40, -24},
      // In float arithmetic 253.217499 (written 253.217).
      {78.8f, 29.4f, 109.3f, 253.217514f},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(testing::Message() << f.h << " " << f.w << " " << f.d);
    EXPECT_EQ(volume_litres(f.h, f.w, f.d), f.v);
  }
}

}  // namespace
