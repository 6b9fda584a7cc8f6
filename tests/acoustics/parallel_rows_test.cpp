// The rows shared among threads: each row once, on as many threads as
// asked, the first exception thrown again; and how many threads a grid is
// worth.
#include "acoustics/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelRows, EveryRowOnceInRangesOfTwoOrMore) {
  const struct {
    std::size_t rows;
    unsigned threads;
  } cases[] = {{0, 4}, {1, 4}, {5, 1}, {7, 3}, {1000, 4}, {1001, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rows << " rows, " << k.threads);
    std::vector<std::atomic<int>> seen(k.rows);
    for_each_row_range(
        k.rows, k.threads, [&](unsigned t, std::size_t begin, std::size_t end) {
          ASSERT_LT(t, k.threads);
          ASSERT_LT(begin, end);
          ASSERT_LE(end, k.rows);
          EXPECT_TRUE(end - begin >= kRowsPerRange || end == k.rows);
          for (std::size_t i = begin; i < end; ++i) ++seen[i];
        });
    for (std::size_t i = 0; i < k.rows; ++i) EXPECT_EQ(seen[i], 1) << i;
  }
}

TEST(ParallelRows, ThreadsRunAtOnce) {
  // Each range waits (up to 10 s) until two threads have been inside at
  // the same time: on one thread that would never be.
  std::atomic<int> inside{0}, most{0};
  for_each_row_range(64, 4, [&](unsigned, std::size_t, std::size_t) {
    const int now = ++inside;
    for (int seen = most;
         now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (most < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    --inside;
  });
  EXPECT_GE(most, 2);
}

TEST(ParallelRows, FirstExceptionThrownAfterAllStop) {
  std::atomic<int> running{0};
  EXPECT_THROW(for_each_row_range(
                   400, 4,
                   [&](unsigned, std::size_t begin, std::size_t) {
                     ++running;
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     --running;
                     if (begin >= 100) throw std::runtime_error("row");
                   }),
               std::runtime_error);
  EXPECT_EQ(running, 0);
}

TEST(ParallelRows, ThreadsAGridIsWorth) {
  const double each = kSecondsPerThread / 10;  // ten rows a thread pays for
  const struct {
    std::size_t rows;
    double seconds_per_row;
    unsigned limit, threads;
  } cases[] = {
      {0, each, 8, 1},    {1, 1.0, 8, 1},      {3, 1.0, 8, 1},
      {4, 1.0, 8, 2},     {100, 1.0, 8, 8},    {100, 1.0, 3, 3},
      {19, each, 8, 1},   {20, each, 8, 2},    {75, each, 8, 7},
      {1000, each, 8, 8}, {1000, 1e-12, 8, 1}, {1000, 1.0, 1, 1},
  };
  for (const auto& k : cases)
    EXPECT_EQ(threads_for_rows(k.rows, k.seconds_per_row, k.limit), k.threads)
        << k.rows << " rows of " << k.seconds_per_row << " s, at most "
        << k.limit;
  EXPECT_GE(threads_for_rows(1000, 1.0), 1u);
}

}  // namespace
