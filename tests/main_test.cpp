// End-to-end sessions of the menu loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "session.h"

namespace {

std::string meny(int antal) {
  std::string s;
  for (int i = 0; i < antal; ++i) s += kMeny;
  return s;
}

TEST(Meny, ChoicesThatTruncateToZeroEndTheRun) {
  for (const char* val : {"0", "0.9", "-0.5", ".", "-0", "-"}) {
    SCOPED_TRACE(val);
    Korning k = kor(std::string(val) + "\n");
    EXPECT_EQ(k.ut, kBanner + kMeny + kPaus);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.fel, "");
    EXPECT_FALSE(k.logg.has_value());
  }
}

TEST(Meny, ChoicesWithoutAnEntryShowTheMenuAgain) {
  Korning k = kor("8\n-1\n100\n20000000000\n4294967296\n2147483648\n0\n");
  EXPECT_EQ(k.ut, kBanner + meny(7) + kPaus);
  EXPECT_EQ(k.status, 0);
  EXPECT_FALSE(k.logg.has_value());
}

TEST(Meny, RejectedChoiceAsksAgainWithoutTheMenu) {
  Korning k = kor("3,5\n\n x\n0\n");
  EXPECT_EQ(k.ut, kBanner + kMeny + kAvvisad + "\n" + kAvvisad + "\n" +
                      kAvvisad + "\n" + kPaus);
  EXPECT_EQ(k.status, 0);
}

TEST(Meny, ClearingWithoutATerminalWritesNothing) {
  Korning k = kor("7\n7.99\n0\n");
  EXPECT_EQ(k.ut, kBanner + meny(3) + kPaus);
  EXPECT_FALSE(k.logg.has_value());
}

TEST(Meny, WindowsLineEndsAndAMissingLastLineEnd) {
  Korning k = kor("8\r\n0");
  EXPECT_EQ(k.ut, kBanner + meny(2) + kPaus);
  EXPECT_EQ(k.status, 0);
}

TEST(Meny, RestOfALongLineIsDropped) {
  // 999 ones make an infinite choice that matches nothing; the rest of the
  // line would be rejected if it were read as the next line.
  Korning k = kor(std::string(999, '1') + "0,5x\n0\n");
  EXPECT_EQ(k.ut, kBanner + meny(2) + kPaus);
}

TEST(Meny, EndOfInputAtTheMenuEndsAsChoiceZero) {
  const struct {
    const char* indata;
    std::string ut;
  } fall[] = {
      {"", kBanner + kMeny + kPaus},
      {"8\n", kBanner + meny(2) + kPaus},
      {"3,5\n", kBanner + kMeny + kAvvisad + "\n" + kPaus},
  };
  for (const auto& f : fall) {
    SCOPED_TRACE(f.indata);
    Korning k = kor(f.indata);
    EXPECT_EQ(k.ut, f.ut);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.fel, "");
  }
}

TEST(Meny, PauseTakesOneCharacterOfPipedInput) {
  // The character after the 0 is the key; the line after it is never read.
  Korning k = kor("0\nx\n5\n");
  EXPECT_EQ(k.ut, kBanner + kMeny + kPaus);
  EXPECT_EQ(k.status, 0);
}

TEST(Meny, PauseWaitsForExactlyOneCharacterOfAnOpenPipe) {
  // The pipe stays open: a pause that took no character would end at once,
  // one that wanted more (a line) would still wait after the "x".
  std::string hem = ny_mapp();
  // Under Wine every line ends in CR LF.
  auto ut_nu = [&] {
    std::string t = las_fil(hem + "/ut");
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    return t;
  };
  int ror[2];
  ASSERT_EQ(pipe2(ror, O_CLOEXEC), 0);
  int ut = open((hem + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int pid = starta(hem, ror[0], ut, ut);
  close(ror[0]);
  ASSERT_EQ(write(ror[1], "0\n", 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ut_nu(), kBanner + kMeny + kPaus.substr(0, kPaus.size() - 1));
  ASSERT_EQ(write(ror[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vanta(pid), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(ror[1]);
  close(ut);
  EXPECT_EQ(ut_nu(), kBanner + kMeny + kPaus);
  std::filesystem::remove_all(hem);
}

}  // namespace
