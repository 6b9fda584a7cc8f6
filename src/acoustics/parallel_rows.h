// A grid's rows shared among a fixed pool of threads: each row is computed
// by one thread, in ranges of consecutive rows handed out as threads become
// free, so the result does not depend on how many threads there are as
// long as each row's computation reads nothing another row writes.
// Where the C++ library has no threads (a MinGW of the win32 thread model
// before GCC 13), every range is done on the calling thread.
#ifndef RODELAK_ACOUSTICS_PARALLEL_ROWS_H
#define RODELAK_ACOUSTICS_PARALLEL_ROWS_H

#include <cstddef>
#include <functional>

// The fewest rows a range holds (but the last, which may hold one).
inline constexpr std::size_t kRowsPerRange = 2;

// The work below which one more thread does not pay: starting and joining
// one takes some 20 to 100 us on a busy machine, and a fit solves its grid
// thousands of times.
inline constexpr double kSecondsPerThread = 1e-3;

// How many threads `rows` rows of about `seconds_per_row` each are worth:
// at most `limit` (0: std::thread::hardware_concurrency(), or 1 where that
// is not known), at most one per kRowsPerRange rows and per
// kSecondsPerThread of work, and at least 1.
unsigned threads_for_rows(std::size_t rows, double seconds_per_row,
                          unsigned limit = 0);

// Calls work(thread, begin, end) for ranges [begin, end) that together
// cover [0, rows) once, on `threads` threads (the calling thread is one):
// `thread`, in 0 .. threads - 1, names the state the call may use as its
// own. Returns when every range is done; the first exception a call throws
// is thrown again then (the ranges not yet started are skipped).
void for_each_row_range(
    std::size_t rows, unsigned threads,
    const std::function<void(unsigned thread, std::size_t begin,
                             std::size_t end)>& work);

#endif
