// paired_rounds.h: our operation and a peer's timed in alternating rounds
// (ours, theirs, ours, theirs ...) in this thread's CPU time, so that both
// see the same state of a shared machine; medians per side.
#ifndef KIT_BENCH_PAIRED_ROUNDS_H
#define KIT_BENCH_PAIRED_ROUNDS_H

#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace paired_rounds {

inline double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Rates {
  double ours, theirs;  // medians of operations per second
};

// measure runs |rounds| pairs of rounds of about |round| seconds each;
// |between| (if given) runs untimed after each of our rounds.
inline Rates measure(const std::function<void()> &ours, const std::function<void()> &theirs,
                     int rounds, double round, const std::function<void()> &between = nullptr) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; r++) {
    for (int side = 0; side < 2; side++) {
      const std::function<void()> &fn = side == 0 ? ours : theirs;
      long count = 0;
      const double start = thread_seconds();
      double elapsed = 0;
      do {
        fn();
        count++;
        elapsed = thread_seconds() - start;
      } while (elapsed < round);
      (side == 0 ? a : b).push_back(count / elapsed);
      if (side == 0 && between) between();
    }
  }
  return {median(a), median(b)};
}

}  // namespace paired_rounds

#endif  // KIT_BENCH_PAIRED_ROUNDS_H
