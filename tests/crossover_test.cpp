#include "crossover.h"

#include <gtest/gtest.h>

#include <cmath>

#include "session.h"

namespace {

TEST(ForstaOrdningen, WorkedExample) {
  // C1 = 0.159 / (6 * 50) * 10^6 = 530, L1 = 8 / (50 * 6.28) * 1000.
  ForstaOrdningen r = forsta_ordningen(50, 6, 8);
  EXPECT_EQ(r.c1, 530.0f);
  EXPECT_EQ(r.l1, 25.477707f);
}

TEST(AndraOrdningen, WorkedExample) {
  // Cw = 0.0912 / 20000 * 10^6, Lw = 8 * 0.2756 / 2500 * 1000, and the
  // same with 6 ohm for the tweeter.
  AndraOrdningen r = andra_ordningen(2500, 6, 8);
  EXPECT_EQ(r.cw, 4.56f);
  EXPECT_EQ(r.lw, 0.88192f);
  EXPECT_EQ(r.lt, 0.66144f);
  EXPECT_EQ(r.ct, 6.08f);
}

// Every input varies: the expected floats are the formulas evaluated
// exactly on the stored inputs with a 64-bit significand after every
// operation, rounded to single precision.
TEST(Delningsfilter, EveryInputCounts) {
  const struct {
    float f, zt, zw;
    float c1, l1, cw, lw, lt, ct;
  } fall[] = {
      {2200, 6, 8, 12.045455f, 0.579038799f, 5.18181801f, 1.00218177f,
       0.751636386f, 6.909091f},
      {800, 4, 16, 49.6875f, 3.18471336f, 7.125f, 5.51200008f, 1.37800002f,
       28.5f},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.f);
    ForstaOrdningen a = forsta_ordningen(f.f, f.zt, f.zw);
    EXPECT_EQ(a.c1, f.c1);
    EXPECT_EQ(a.l1, f.l1);
    AndraOrdningen b = andra_ordningen(f.f, f.zt, f.zw);
    EXPECT_EQ(b.cw, f.cw);
    EXPECT_EQ(b.lw, f.lw);
    EXPECT_EQ(b.lt, f.lt);
    EXPECT_EQ(b.ct, f.ct);
  }
}

TEST(Delningsfilter, ZeroFrequencyGivesInfinitiesAndNotANumber) {
  ForstaOrdningen a = forsta_ordningen(0, 6, 8);
  EXPECT_EQ(a.c1, INFINITY);
  EXPECT_EQ(a.l1, INFINITY);
  ForstaOrdningen b = forsta_ordningen(0, -6, 0);
  EXPECT_EQ(b.c1, -INFINITY);
  EXPECT_TRUE(std::isnan(b.l1));
  AndraOrdningen c = andra_ordningen(0, 6, -8);
  EXPECT_EQ(c.cw, -INFINITY);
  EXPECT_EQ(c.lw, -INFINITY);
  EXPECT_EQ(c.lt, INFINITY);
  EXPECT_EQ(c.ct, INFINITY);
}

const std::string kForstaSchema =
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

const std::string kAndraSchema =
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

const std::string kFragor =
    "Onskad delningsfrekvens(Hz)?:\n"
    "Impedans diskant(ohm)?:\n"
    "Impedans bas/mid(ohm)?:\n"
    "\n";

std::string forsta_konsol(const std::string& spole, const std::string& kond) {
  return "BESSEL 1:a ordningens filter\n\n" + kRubrikstreck + "\n" + kFragor +
         "Spole(mH):" + spole + "\n\nKondensator(uF):" + kond +
         "\n\nKopplingsschema med 6dB/oktav\n\n" + kForstaSchema + kSlutrad;
}

std::string forsta_logg(const std::string& f, const std::string& zt,
                        const std::string& zw, const std::string& spole,
                        const std::string& kond) {
  return "Vald frekvens=" + f + "Hz\nInput diskant=" + zt +
         "ohm\nInput bas/mid=" + zw + "ohm\nSpole(mH):" + spole +
         "\n\nKondensator(uF):" + kond +
         "\n\nBESSEL - kopplingsschema med 6dB/oktav\n\n" + kForstaSchema;
}

// Lw, Cw, Lt and Ct as written.
std::string andra_varden(const std::string& lw, const std::string& cw,
                         const std::string& lt, const std::string& ct) {
  return "Basens Filter:\n\nSpole(mH):" + lw + "\n\nKondensator(uF):" + cw +
         "\n\nDiskantens filter:\n\nSpole(mH):" + lt +
         "\n\nKondensator(uF):" + ct + "\n\n";
}

std::string andra_konsol(const std::string& varden) {
  return "LINKWITZ-RILEY 2:a ordningens filter\n\n" + kRubrikstreck + "\n" +
         kFragor + varden + "Kopplingsschema med 12dB/oktav.\n\n" +
         kAndraSchema + kSlutrad;
}

std::string andra_logg(const std::string& f, const std::string& zt,
                       const std::string& zw, const std::string& varden) {
  return "Vald frekvens=" + f + "Hz\nInput diskant=" + zt +
         "ohm\nInput bas/mid=" + zw + "ohm\n" + varden +
         "LINKWITZ-RILEY - kopplingsschema med 12dB/oktav.\n\n" + kAndraSchema;
}

TEST(Bessel, FreshRunLogsTheFirstCoilInGeneralNotation) {
  const struct {
    const char *f, *spole_konsol, *kond, *spole_logg;
  } fall[] = {
      {"50", "25.48", "530.00", "25"},
      // L1 = 8 / (9.6 * 6.28) * 1000 = 132.696..., C1 = 0.159 / 57.6 * 10^6
      // = 2760.416...: a coil above 100 is logged in exponent form.
      {"9.6", "132.70", "2760.42", "1.3e+02"},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.f);
    Korning k = kor(std::string("1\n") + f.f + "\n6\n8\n0\n");
    EXPECT_EQ(k.ut, kBanner + kMeny + forsta_konsol(f.spole_konsol, f.kond) +
                        kMeny + kPaus);
    EXPECT_EQ(k.logg, forsta_logg(f.f, "6", "8", f.spole_logg, f.kond));
    EXPECT_EQ(k.status, 0);
  }
}

const std::string kAndraFardig = andra_varden("0.88", "4.56", "0.66", "6.08");

TEST(LinkwitzRiley, FreshRun) {
  Korning k = kor("2\n2500\n6\n8\n0\n");
  EXPECT_EQ(k.ut, kBanner + kMeny + andra_konsol(kAndraFardig) + kMeny + kPaus);
  EXPECT_EQ(k.logg, andra_logg("2500", "6", "8", kAndraFardig));
}

// Whichever crossover comes first switches to fixed notation for the other.
TEST(Delningsfilter, TheOtherOrderAfterwardsIsInFixedNotation) {
  const std::string forsta = forsta_konsol("25.48", "530.00");
  const std::string andra = andra_konsol(kAndraFardig);
  const struct {
    const char* indata;
    std::string ut, logg;
  } fall[] = {
      {"1\n50\n6\n8\n2\n2500\n6\n8\n0\n",
       kBanner + kMeny + forsta + kMeny + andra + kMeny + kPaus,
       forsta_logg("50", "6", "8", "25", "530.00") +
           andra_logg("2500.00", "6.00", "8.00", kAndraFardig)},
      {"2\n2500\n6\n8\n1\n50\n6\n8\n0\n",
       kBanner + kMeny + andra + kMeny + forsta + kMeny + kPaus,
       andra_logg("2500", "6", "8", kAndraFardig) +
           forsta_logg("50.00", "6.00", "8.00", "25.48", "530.00")},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.indata);
    Korning k = kor(f.indata);
    EXPECT_EQ(k.ut, f.ut);
    EXPECT_EQ(k.logg, f.logg);
  }
}

TEST(Delningsfilter, FixedNotationCarriesOverToTheVolumeCalculator) {
  Korning k = kor("1\n50\n6\n8\n5\n30\n20\n40\n0\n");
  EXPECT_EQ(k.logg, forsta_logg("50", "6", "8", "25", "530.00") +
                        "Volym kalkylen:\nHojden ar=30.00cm\n"
                        "Bredden ar=20.00cm\nDjupet ar=40.00cm\n"
                        "Volym i Liter:24.00\n");
  const std::string slut = "Volym i Liter:24.00\n" + kSlutrad + kMeny + kPaus;
  EXPECT_EQ(k.ut.substr(k.ut.size() - slut.size()), slut);
}

}  // namespace
