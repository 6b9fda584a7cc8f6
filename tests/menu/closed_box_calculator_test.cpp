#include <gtest/gtest.h>

#include <cmath>

#include "menu/calculators.h"
#include "session.h"

namespace {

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
  const std::string end = kHeading + results("13.526", "60.600") +
                          kEndRuleLine + kMenuText + kPauseText;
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
