#include <gtest/gtest.h>

#include "menu/calculators.h"
#include "session.h"

namespace {

TEST(VolumeDialogue, LogsTheDimensionsAndShowsTheVolume) {
  const struct {
    const char *h, *w, *d, *v;
  } cases[] = {
      {"30", "20", "40", "24"},
      // Extended precision: 253.217514 where float arithmetic gives 253.217.
      {"78.8", "29.4", "109.3", "253.218"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.v);
    RunResult k = run_session(std::string("5\n") + f.h + "\n" + f.w + "\n" +
                              f.d + "\n0\n");
    EXPECT_EQ(k.out, kBanner + kMenuText + kVolumeHeading +
                         "Hojd?:\nBredd?:\nDjup?:\nVolym i Liter:" + f.v +
                         "\n" + kEndRuleLine + kMenuText + kPauseText);
    EXPECT_EQ(k.log, std::string("Volym kalkylen:\nHojden ar=") + f.h +
                         "cm\nBredden ar=" + f.w + "cm\nDjupet ar=" + f.d +
                         "cm\nVolym i Liter:" + f.v + "\n");
    EXPECT_EQ(k.status, 0);
  }
}

TEST(VolumeDialogue, RejectedDimensionIsAskedAgain) {
  RunResult k = run_session("5\n10,5\n10.5\n10\n10\n0\n");
  EXPECT_EQ(k.out, kBanner + kMenuText + kVolumeHeading + "Hojd?:\n" +
                       kRejected +
                       "Hojd?:\nBredd?:\nDjup?:\nVolym i Liter:1.05\n" +
                       kEndRuleLine + kMenuText + kPauseText);
  EXPECT_EQ(k.log,
            "Volym kalkylen:\nHojden ar=10.5cm\nBredden ar=10cm\n"
            "Djupet ar=10cm\nVolym i Liter:1.05\n");
}

TEST(VolumeDialogue, AppendsToAnEarlierLogAndKeepsIt) {
  const std::string earlier = "Volym i Liter:7\nutan radslut";
  RunResult k = run_session("5\n-30\n-20\n40\n5\n1\n2\n3\n0\n", earlier);
  EXPECT_EQ(k.log, earlier +
                       "Volym kalkylen:\nHojden ar=-30cm\nBredden ar=-20cm\n"
                       "Djupet ar=40cm\nVolym i Liter:24\n"
                       "Volym kalkylen:\nHojden ar=1cm\nBredden ar=2cm\n"
                       "Djupet ar=3cm\nVolym i Liter:0.006\n");
}

TEST(VolumeDialogue, EndOfInputInsideEndsWithStatusOneAndKeepsTheLog) {
  RunResult k = run_session("5\n30\n20\n");
  EXPECT_EQ(k.status, 1);
  EXPECT_EQ(k.out,
            kBanner + kMenuText + kVolumeHeading + "Hojd?:\nBredd?:\nDjup?:\n");
  EXPECT_EQ(k.log, "Volym kalkylen:\nHojden ar=30cm\nBredden ar=20cm\n");
  EXPECT_EQ(k.err, "rodelak: indata tog slut mitt i en berakning\n");
}

const std::string kFormulaLines =
    "FORMELSAMLING\n"
    "sluten\n"
    "Qtc, Qts, A(lpha), Vas, fs Qtc=0,707\n"
    "A = (Qtc/Qts)2 -1\n"
    "Vab = Vas/A\n"
    "Vb = Vab/1.2\n"
    "fc = fs*(Qtc/Qts)\n"
    "Reflex\n"
    "Vb=15*Qts^2.87)*Vas\n"
    "Fc=0.42*Qts^-1.4)*Fs\n"
    "Volym(cm)=(hojd*bredd*djup)/1000 (ifall man vill ha det i Liter)\n";

TEST(FormulaSheet, IsWrittenToLogAndConsoleEachTime) {
  RunResult k = run_session("6\n6\n0\n");
  const std::string console = kFormulaLines + kEndRuleLine + "\n";
  EXPECT_EQ(k.out, kBanner + kMenuText + console + kMenuText + console +
                       kMenuText + kPauseText);
  EXPECT_EQ(k.log, kFormulaLines + "\n\n" + kFormulaLines + "\n\n");
  EXPECT_EQ(k.status, 0);
}

}  // namespace
