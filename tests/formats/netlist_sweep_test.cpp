// The frequencies of .ac as ngspice takes them.
#include <gtest/gtest.h>

#include <vector>

#include "formats/netlist.h"

namespace {

TEST(NetlistSweep, TheFrequenciesOfAc) {
  // As ngspice 39 prints them for each line (wrdata with numdgt=16).
  const struct {
    NetlistSweep::Kind kind;
    long n;
    double f1, f2;
    std::vector<double> expected;
  } cases[] = {
      // F2 on the ladder: F1 10^(k/N).
      {NetlistSweep::kDec,
       3,
       10,
       100,
       {10, 21.544346900318839, 46.415888336127793, 100}},
      // Not on it: floor(3 log10 25) = 4 steps spaced to end on F2.
      {NetlistSweep::kDec,
       3,
       10,
       250,
       {10, 22.360679774997898, 50, 111.80339887498951, 250}},
      {NetlistSweep::kDec,
       10,
       10,
       95,
       {10, 12.842097301643058, 16.491946310486792, 21.179117921274464,
        27.198429310797895, 34.928487566112715, 44.855503592324922,
        57.603874164683639, 73.975455697447003, 95}},
      // Octaves are not respaced; the last step may pass F2 by 1e-3 of a
      // step (19.9787 takes 20, 19.9783 does not).
      {NetlistSweep::kOct,
       2,
       10,
       100,
       {10, 14.142135623730949, 20, 28.284271247461895, 40, 56.568542494923776,
        80}},
      {NetlistSweep::kOct, 10, 10, 19.9787, {}},
      {NetlistSweep::kOct, 10, 10, 19.9783, {}},
      {NetlistSweep::kLin, 5, 10, 100, {10, 32.5, 55, 77.5, 100}},
      // Steps finer than the tolerance pass F2: 9002 points, the last two
      // 20000 and 20015.356459795104.
      {NetlistSweep::kDec, 3000, 20, 20000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.n) + " " +
                 std::to_string(c.f2));
    std::vector<double> f =
        sweep_frequencies(NetlistSweep{c.kind, c.n, c.f1, c.f2, 1});
    if (c.kind == NetlistSweep::kDec && c.expected.empty()) {
      ASSERT_EQ(f.size(), 9002u);
      EXPECT_NEAR(f[9000], 20000, 1e-9);
      EXPECT_NEAR(f[9001], 20015.356459795104, 1e-8);
      continue;
    }
    if (c.expected.empty()) {
      // 10 2^(k/10) up to 2^(9/10) = 18.66, then 20 when F2 is near it.
      EXPECT_EQ(f.size(), c.f2 > 19.9785 ? 11u : 10u);
      EXPECT_NEAR(f.back(), c.f2 > 19.9785 ? 20 : 18.660659830736140, 1e-12);
      continue;
    }
    ASSERT_EQ(f.size(), c.expected.size());
    for (std::size_t i = 0; i < f.size(); ++i)
      EXPECT_NEAR(f[i], c.expected[i], c.expected[i] * 1e-13) << i;
  }
  // Through the reader, with suffixes; 20 Hz to 20 kHz at 10 a decade is
  // exactly 31 points.
  NetlistReading r = read_netlist(
      "t\nV1 in 0 AC 1\nXd in 0 driver r=8\n.ac DEC 10 20 20k\n", "x.cir");
  ASSERT_TRUE(r.netlist) << r.error;
  const Netlist& n = *r.netlist;
  std::vector<double> f = sweep_frequencies(*n.sweep);
  ASSERT_EQ(f.size(), 31u);
  EXPECT_EQ(f.front(), 20);
  EXPECT_EQ(f.back(), 20000);
  EXPECT_NEAR(f[10], 200, 1e-12);

  // Fine octaves over a narrow range: the count is checked on F2/F1, so
  // these 8495 frequencies (2^(k/10000) up to 1.8 (1 + 2^(1/10000) 1e-3),
  // counted outside the program) are no more than the limit.
  NetlistReading fine = read_netlist(
      "t\nV1 in 0 AC 1\nXd in 0 driver r=8\n.ac oct 10000 1k 1.8k\n", "x.cir");
  ASSERT_TRUE(fine.netlist) << fine.error;
  EXPECT_EQ(sweep_frequencies(*fine.netlist->sweep).size(), 8495u);
}

}  // namespace
