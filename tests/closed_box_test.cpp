#include "closed_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "session.h"

namespace {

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

const std::string kHeading = "SLUTEN KONSTRUKTION!\n\n" + kTitleRuleLine +
                           "\n"
                           "Tips: Till slutna konstruktioner lampar sig "
                           "element med\n"
                           "ett Q varde 0,45-0,99.\n\n"
                           "Vas?:\nQts?:\nFree air resonance(Fs)?:\n";

std::string results(const std::string& vb, const std::string& fc) {
  return "\nOptimal Volym (L):" + vb + "\n\nAvstammning(Hz):" + fc + "\n\n";
}

std::string log(const std::string& vas, const std::string& qts,
                 const std::string& fs, const std::string& vb,
                 const std::string& fc) {
  return "SLUTEN KONSTRUKTION - med inmatade varden:\nVas=" + vas +
         "\nQts=" + qts + "\nFs=" + fs + "\n" + results(vb, fc);
}

TEST(ClosedBoxDialogue, FreshRun) {
  RunResult k = run_session("3\n50\n0.35\n30\n0\n");
  EXPECT_EQ(k.out, kBanner + kMenuText + kHeading + results("13.5", "60.6") +
                      kEndRuleLine + kMenuText + kPauseText);
  EXPECT_EQ(k.log, log("50", "0.35", "30", "13.5", "60.6"));
  EXPECT_EQ(k.status, 0);
}

TEST(ClosedBoxDialogue, ExtendedPrecisionShowsInAFreshRun) {
  // Vb = 366.500031 rounds up to three digits; fc = 37.875.
  RunResult k = run_session("3\n261.2\n0.56\n30\n0\n");
  EXPECT_EQ(k.log, log("261.2", "0.56", "30", "367", "37.9"));
}

TEST(ClosedBoxDialogue, AfterACrossoverValuesHaveThreeDecimals) {
  RunResult k = run_session("1\n50\n6\n8\n3\n50\n0.35\n30\n0\n");
  const std::string end =
      kHeading + results("13.526", "60.600") + kEndRuleLine + kMenuText + kPauseText;
  EXPECT_EQ(k.out.substr(k.out.size() - end.size()), end);
  const std::string block = log("50.00", "0.35", "30.00", "13.526", "60.600");
  ASSERT_TRUE(k.log.has_value());
  EXPECT_EQ(k.log->substr(k.log->size() - block.size()), block);
}

TEST(ClosedBoxDialogue, LeavesPrecisionThreeForLaterEchoes) {
  // A crossover echo after it, before any fixed notation: 2500 needs the
  // exponent form with three significant digits.
  RunResult k = run_session("3\n50\n0.35\n30\n2\n2500\n6\n8\n0\n");
  ASSERT_TRUE(k.log.has_value());
  const std::string echo =
      "Vald frekvens=2.5e+03Hz\nInput diskant=6ohm\nInput bas/mid=8ohm\n"
      "Basens Filter:\n\nSpole(mH):0.88\n\nKondensator(uF):4.56\n\n";
  EXPECT_NE(k.log->find(log("50", "0.35", "30", "13.5", "60.6") + echo),
            std::string::npos);
}

TEST(ClosedBoxDialogue, QtsEqualToTheTargetGivesAnInfiniteVolume) {
  RunResult k = run_session("3\n50\n0.707\n30\n0\n");
  EXPECT_EQ(k.log, log("50", "0.707", "30", "inf", "30"));
  EXPECT_EQ(k.status, 0);
}

}  // namespace
