#include "acoustics/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <vector>

// A MinGW with the win32 thread model has no std::thread before GCC 13: the
// rows are then done on the calling thread.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define RODELAK_THREADS 1
#include <mutex>
#include <thread>
#endif

unsigned threads_for_rows(std::size_t rows, double seconds_per_row,
                          unsigned limit) {
#ifdef RODELAK_THREADS
  if (limit == 0) limit = std::max(1u, std::thread::hardware_concurrency());
#else
  limit = 1;
#endif
  const double work = static_cast<double>(rows) * seconds_per_row;
  const double paid = std::floor(work / kSecondsPerThread);
  std::size_t n = std::min<std::size_t>(limit, rows / kRowsPerRange);
  if (paid < static_cast<double>(n)) n = static_cast<std::size_t>(paid);
  return static_cast<unsigned>(std::max<std::size_t>(n, 1));
}

void for_each_row_range(
    std::size_t rows, unsigned threads,
    const std::function<void(unsigned, std::size_t, std::size_t)>& work) {
  threads = std::max(1u, threads);
#ifndef RODELAK_THREADS
  threads = 1;
#endif
  if (threads == 1) {
    if (rows > 0) work(0, 0, rows);
    return;
  }
#ifdef RODELAK_THREADS
  // Several ranges per thread, so that a thread slowed by the machine's
  // other work leaves its share to the others.
  const std::size_t range =
      std::max(kRowsPerRange, rows / (std::size_t{threads} * 8));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto run = [&](unsigned t) {
    try {
      for (;;) {
        if (failed.load()) return;
        const std::size_t begin = next.fetch_add(range);
        if (begin >= rows) return;
        work(t, begin, std::min(rows, begin + range));
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run, t);
  } catch (...) {
    // No more threads to be had: those started and this one do the rows.
  }
  run(0);
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
#endif
}
