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

std::string meny(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kMenuText;
  return s;
}

TEST(Menu, ChoicesThatTruncateToZeroEndTheRun) {
  for (const char* choice : {"0", "0.9", "-0.5", ".", "-0", "-"}) {
    SCOPED_TRACE(choice);
    RunResult k = run_session(std::string(choice) + "\n");
    EXPECT_EQ(k.out, kBanner + kMenuText + kPauseText);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.err, "");
    EXPECT_FALSE(k.log.has_value());
  }
}

TEST(Menu, ChoicesWithoutAnEntryShowTheMenuAgain) {
  RunResult k =
      run_session("8\n-1\n100\n20000000000\n4294967296\n2147483648\n0\n");
  EXPECT_EQ(k.out, kBanner + meny(7) + kPauseText);
  EXPECT_EQ(k.status, 0);
  EXPECT_FALSE(k.log.has_value());
}

TEST(Menu, RejectedChoiceAsksAgainWithoutTheMenu) {
  RunResult k = run_session("3,5\n\n x\n0\n");
  EXPECT_EQ(k.out, kBanner + kMenuText + kRejected + "\n" + kRejected + "\n" +
                       kRejected + "\n" + kPauseText);
  EXPECT_EQ(k.status, 0);
}

TEST(Menu, ClearingWithoutATerminalWritesNothing) {
  RunResult k = run_session("7\n7.99\n0\n");
  EXPECT_EQ(k.out, kBanner + meny(3) + kPauseText);
  EXPECT_FALSE(k.log.has_value());
}

TEST(Menu, WindowsLineEndsAndAMissingLastLineEnd) {
  RunResult k = run_session("8\r\n0");
  EXPECT_EQ(k.out, kBanner + meny(2) + kPauseText);
  EXPECT_EQ(k.status, 0);
}

TEST(Menu, RestOfALongLineIsDropped) {
  // 999 ones make an infinite choice that matches nothing; the rest of the
  // line would be rejected if it were read as the next line.
  RunResult k = run_session(std::string(999, '1') + "0,5x\n0\n");
  EXPECT_EQ(k.out, kBanner + meny(2) + kPauseText);
}

TEST(Menu, EndOfInputAtTheMenuEndsAsChoiceZero) {
  const struct {
    const char* input;
    std::string out;
  } cases[] = {
      {"", kBanner + kMenuText + kPauseText},
      {"8\n", kBanner + meny(2) + kPauseText},
      {"3,5\n", kBanner + kMenuText + kRejected + "\n" + kPauseText},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.input);
    RunResult k = run_session(f.input);
    EXPECT_EQ(k.out, f.out);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.err, "");
  }
}

TEST(Menu, PauseTakesOneCharacterOfPipedInput) {
  // The character after the 0 is the key; the line after it is never read.
  RunResult k = run_session("0\nx\n5\n");
  EXPECT_EQ(k.out, kBanner + kMenuText + kPauseText);
  EXPECT_EQ(k.status, 0);
}

TEST(Menu, PauseWaitsForExactlyOneCharacterOfAnOpenPipe) {
  // The pipe stays open: a pause that took no character would end at once,
  // one that wanted more (a line) would still wait after the "x".
  std::string home = new_folder();
  // Under Wine every line ends in CR LF.
  auto output_now = [&] {
    std::string t = read_file(home + "/ut");
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    return t;
  };
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  int out = open((home + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int pid = start_program(home, pipe_fds[0], out, out);
  close(pipe_fds[0]);
  ASSERT_EQ(write(pipe_fds[1], "0\n", 2), 2);
  // Until the pause is shown (a loaded machine starts Wine slowly), then a
  // moment more in which nothing else may come.
  const std::string shown =
      kBanner + kMenuText + kPauseText.substr(0, kPauseText.size() - 1);
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (output_now() != shown && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(output_now(), shown);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(pipe_fds[1]);
  close(out);
  EXPECT_EQ(output_now(), kBanner + kMenuText + kPauseText);
  std::filesystem::remove_all(home);
}

}  // namespace
