#include <gtest/gtest.h>

#include <cmath>

#include "menu/calculators.h"
#include "session.h"

namespace {

const std::string kHeading = "BASREFLEX!\n\n" + kTitleRuleLine +
                             "\n"
                             "Vas?:\nQts?:\nFree air resonance(Fs)?:\n"
                             "Innerdiameter pa roret(cm)?:\nAntal ror?:\n"
                             "Avstammning(Hz)?:\n\n";

// The result lines, the same in log and console but for the last one.
std::string results(const std::string& vb, const std::string& fb0,
                    const std::string& fb, const std::string& lp,
                    const std::string& n, const std::string& lpn) {
  return "Optimal Volym (L):" + vb +
         "\n\nAvstammning innan montering av ror(Hz):" + fb0 +
         "\n\nPortens langd med onskad avstammning " + fb + "Hz i cm:" + lp +
         "\n\n" + n + " ror med langden per styck(cm):" + lpn + "\n";
}

std::string echo(const std::string& vas, const std::string& qts,
                 const std::string& fs, const std::string& d,
                 const std::string& n, const std::string& fb) {
  return "BASREFLEX - med inmatade varden:\nVas=" + vas + "\nQts=" + qts +
         "\nFs=" + fs + "\nRor=" + d +
         "cm i diameter!\nAntal ror i bygget=" + n + "\nAvstammning=" + fb +
         "Hz\n";
}

TEST(BassReflexDialogue, FreshRun) {
  const struct {
    const char *input, *vas, *qts, *fs, *d, *n, *fb;
    const char *vb, *fb0, *lp, *lpn_console, *lpn_log;
  } cases[] = {
      {"4\n50\n0.35\n30\n7\n2\n35\n0\n", "50", "0.35", "30", "7", "2", "35",
       "36.9", "54.8", "19.4", "39", "38.9"},
      // The port's third digit comes from pi as a float.
      {"4\n79\n0.33\n21\n9.8\n2\n40\n0\n", "79", "0.33", "21", "9.8", "2", "40",
       "49.2", "41.6", "21.8", "44", "43.7"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.input);
    RunResult k = run_session(f.input);
    EXPECT_EQ(k.out, kBanner + kMenuText + kHeading +
                         results(f.vb, f.fb0, f.fb, f.lp, f.n, f.lpn_console) +
                         kEndRuleLine + kMenuText + kPauseText);
    EXPECT_EQ(k.log, echo(f.vas, f.qts, f.fs, f.d, f.n, f.fb) +
                         results(f.vb, f.fb0, f.fb, f.lp, f.n, f.lpn_log));
    EXPECT_EQ(k.status, 0);
  }
}

TEST(BassReflexDialogue, OneAndTenPorts) {
  // 194.31 has three digits in the log and two, in exponent form, on the
  // console; 19.431 is 19.4 and 19.
  const struct {
    const char *n, *log, *console;
  } cases[] = {{"10", "194", "1.9e+02"}, {"1", "19.4", "19"}};
  for (const auto& f : cases) {
    SCOPED_TRACE(f.n);
    RunResult k =
        run_session("4\n50\n0.35\n30\n7\n" + std::string(f.n) + "\n35\n0\n");
    EXPECT_EQ(k.out, kBanner + kMenuText + kHeading +
                         results("36.9", "54.8", "35", "19.4", f.n, f.console) +
                         kEndRuleLine + kMenuText + kPauseText);
    EXPECT_EQ(k.log, echo("50", "0.35", "30", "7", f.n, "35") +
                         results("36.9", "54.8", "35", "19.4", f.n, f.log));
  }
}

TEST(BassReflexDialogue, AfterACrossover) {
  RunResult k = run_session("1\n50\n6\n8\n4\n50\n0.35\n30\n7\n2\n35\n0\n");
  const std::string end =
      kHeading +
      results("36.858", "54.787", "35.000", "19.431", "2.00", "38.86") +
      kEndRuleLine + kMenuText + kPauseText;
  EXPECT_EQ(k.out.substr(k.out.size() - end.size()), end);
  const std::string block =
      echo("50.00", "0.35", "30.00", "7.00", "2.00", "35.00") +
      results("36.858", "54.787", "35.000", "19.431", "2.000", "38.862");
  ASSERT_TRUE(k.log.has_value());
  EXPECT_EQ(k.log->substr(k.log->size() - block.size()), block);
}

TEST(BassReflexDialogue, LeavesPrecisionTwoInForce) {
  RunResult k = run_session("4\n50\n0.35\n30\n7\n2\n35\n5\n12.3\n1\n1\n0\n");
  const std::string volume =
      "Volym kalkylen:\nHojden ar=12cm\nBredden ar=1cm\nDjupet ar=1cm\n"
      "Volym i Liter:0.012\n";
  ASSERT_TRUE(k.log.has_value());
  EXPECT_EQ(k.log->substr(k.log->size() - volume.size()), volume);
}

}  // namespace
