#include <gtest/gtest.h>

#include <cmath>

#include "menu/calculators.h"
#include "session.h"

namespace {

const std::string kFirstOrderSchematic =
    "Basens filter\n"
    "\n"
    "(+)--spole--|\n"
    "            |\n"
    "           (+)\n"
    "            Bas/mid element\n"
    "           (-)\n"
    "            |\n"
    "            |\n"
    "(-)---------|\n"
    "\n"
    "Diskantens filter\n"
    "\n"
    "(+)--kondensator--|\n"
    "                  |\n"
    "                 (+)\n"
    "                 diskant\n"
    "                 (-)\n"
    "                  |\n"
    "                  |\n"
    "(-)---------------|\n"
    "\n";

const std::string kSecondOrderSchematic =
    "Basens filter\n"
    "\n"
    "(+)--spole-|----|\n"
    "           |    |\n"
    "           k   (+)\n"
    "           o    Bas/mid element\n"
    "           n   (-)\n"
    "           d    |\n"
    "           |    |\n"
    "(-)--------|----|\n"
    "Diskantens filter\n"
    "\n"
    "(+)--kondensator--|--|\n"
    "                  |  |\n"
    "                  s  (+)\n"
    "                  p  diskant\n"
    "                  o  (-)\n"
    "                  l  |\n"
    "                  e  |\n"
    "                  |  |\n"
    "(-)---------------|--|\n"
    "\n";

const std::string kCrossoverPrompts =
    "Onskad delningsfrekvens(Hz)?:\n"
    "Impedans diskant(ohm)?:\n"
    "Impedans bas/mid(ohm)?:\n"
    "\n";

std::string first_order_console(const std::string& coil,
                                const std::string& cap) {
  return "BESSEL 1:a ordningens filter\n\n" + kTitleRuleLine + "\n" +
         kCrossoverPrompts + "Spole(mH):" + coil +
         "\n\nKondensator(uF):" + cap +
         "\n\nKopplingsschema med 6dB/oktav\n\n" + kFirstOrderSchematic +
         kEndRuleLine;
}

std::string first_order_log(const std::string& f, const std::string& zt,
                            const std::string& zw, const std::string& coil,
                            const std::string& cap) {
  return "Vald frekvens=" + f + "Hz\nInput diskant=" + zt +
         "ohm\nInput bas/mid=" + zw + "ohm\nSpole(mH):" + coil +
         "\n\nKondensator(uF):" + cap +
         "\n\nBESSEL - kopplingsschema med 6dB/oktav\n\n" +
         kFirstOrderSchematic;
}

// Lw, Cw, Lt and Ct as written.
std::string second_order_values(const std::string& lw, const std::string& cw,
                                const std::string& lt, const std::string& ct) {
  return "Basens Filter:\n\nSpole(mH):" + lw + "\n\nKondensator(uF):" + cw +
         "\n\nDiskantens filter:\n\nSpole(mH):" + lt +
         "\n\nKondensator(uF):" + ct + "\n\n";
}

std::string second_order_console(const std::string& values) {
  return "LINKWITZ-RILEY 2:a ordningens filter\n\n" + kTitleRuleLine + "\n" +
         kCrossoverPrompts + values + "Kopplingsschema med 12dB/oktav.\n\n" +
         kSecondOrderSchematic + kEndRuleLine;
}

std::string second_order_log(const std::string& f, const std::string& zt,
                             const std::string& zw, const std::string& values) {
  return "Vald frekvens=" + f + "Hz\nInput diskant=" + zt +
         "ohm\nInput bas/mid=" + zw + "ohm\n" + values +
         "LINKWITZ-RILEY - kopplingsschema med 12dB/oktav.\n\n" +
         kSecondOrderSchematic;
}

TEST(Bessel, FreshRunLogsTheFirstCoilInGeneralNotation) {
  const struct {
    const char *f, *coil_console, *cap, *coil_log;
  } cases[] = {
      {"50", "25.48", "530.00", "25"},
      // L1 = 8 / (9.6 * 6.28) * 1000 = 132.696..., C1 = 0.159 / 57.6 * 10^6
      // = 2760.416...: a coil above 100 is logged in exponent form.
      {"9.6", "132.70", "2760.42", "1.3e+02"},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.f);
    RunResult k = run_session(std::string("1\n") + f.f + "\n6\n8\n0\n");
    EXPECT_EQ(k.out, kBanner + kMenuText +
                         first_order_console(f.coil_console, f.cap) +
                         kMenuText + kPauseText);
    EXPECT_EQ(k.log, first_order_log(f.f, "6", "8", f.coil_log, f.cap));
    EXPECT_EQ(k.status, 0);
  }
}

const std::string kSecondOrderDone =
    second_order_values("0.88", "4.56", "0.66", "6.08");

TEST(LinkwitzRiley, FreshRun) {
  RunResult k = run_session("2\n2500\n6\n8\n0\n");
  EXPECT_EQ(k.out, kBanner + kMenuText +
                       second_order_console(kSecondOrderDone) + kMenuText +
                       kPauseText);
  EXPECT_EQ(k.log, second_order_log("2500", "6", "8", kSecondOrderDone));
}

// Whichever crossover comes first switches to fixed notation for the other.
TEST(CrossoverDialogue, TheOtherOrderAfterwardsIsInFixedNotation) {
  const std::string first = first_order_console("25.48", "530.00");
  const std::string second = second_order_console(kSecondOrderDone);
  const struct {
    const char* input;
    std::string out, log;
  } cases[] = {
      {"1\n50\n6\n8\n2\n2500\n6\n8\n0\n",
       kBanner + kMenuText + first + kMenuText + second + kMenuText +
           kPauseText,
       first_order_log("50", "6", "8", "25", "530.00") +
           second_order_log("2500.00", "6.00", "8.00", kSecondOrderDone)},
      {"2\n2500\n6\n8\n1\n50\n6\n8\n0\n",
       kBanner + kMenuText + second + kMenuText + first + kMenuText +
           kPauseText,
       second_order_log("2500", "6", "8", kSecondOrderDone) +
           first_order_log("50.00", "6.00", "8.00", "25.48", "530.00")},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.input);
    RunResult k = run_session(f.input);
    EXPECT_EQ(k.out, f.out);
    EXPECT_EQ(k.log, f.log);
  }
}

TEST(CrossoverDialogue, FixedNotationCarriesOverToTheVolumeCalculator) {
  RunResult k = run_session("1\n50\n6\n8\n5\n30\n20\n40\n0\n");
  EXPECT_EQ(k.log, first_order_log("50", "6", "8", "25", "530.00") +
                       "Volym kalkylen:\nHojden ar=30.00cm\n"
                       "Bredden ar=20.00cm\nDjupet ar=40.00cm\n"
                       "Volym i Liter:24.00\n");
  const std::string end =
      "Volym i Liter:24.00\n" + kEndRuleLine + kMenuText + kPauseText;
  EXPECT_EQ(k.out.substr(k.out.size() - end.size()), end);
}

}  // namespace
