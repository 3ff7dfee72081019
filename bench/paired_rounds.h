// paired_rounds.h: our operation and a peer's timed in alternating rounds
// (ours, theirs, ours, theirs ...) in this thread's CPU time, so that both see
// the same state of a shared machine (wall time would count other programs);
// each side runs a count of operations sized to the round's length, fixed
// before the first round, so the clock is read only around whole rounds.
// Figures are medians: of each side's rates, and of the ratios of the two
// rounds of each pair (which a drift between pairs does not move).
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

// calibrate returns how many runs of |op| take about |round| seconds.
inline long calibrate(const std::function<void()> &op, double round) {
  long count = 1;
  for (;;) {
    const double start = thread_seconds();
    for (long i = 0; i < count; i++) op();
    const double elapsed = thread_seconds() - start;
    if (elapsed > round / 4) return std::max(1L, static_cast<long>(count * round / elapsed));
    count *= 4;
  }
}

struct Rates {
  double ours, theirs;  // medians of operations per second
  double ratio;         // median of ours over theirs within each pair
};

// measure runs |rounds| pairs of rounds of about |round| seconds each;
// |between| (if given) runs untimed after each of our rounds.
inline Rates measure(const std::function<void()> &ours, const std::function<void()> &theirs,
                     int rounds, double round, const std::function<void()> &between = nullptr) {
  const long counts[2] = {calibrate(ours, round), calibrate(theirs, round)};
  const std::function<void()> *ops[2] = {&ours, &theirs};
  std::vector<double> rates[2], ratios;
  for (int r = 0; r < rounds; r++) {
    for (int side = 0; side < 2; side++) {
      const double start = thread_seconds();
      for (long i = 0; i < counts[side]; i++) (*ops[side])();
      rates[side].push_back(static_cast<double>(counts[side]) / (thread_seconds() - start));
      if (side == 0 && between) between();
    }
    ratios.push_back(rates[0].back() / rates[1].back());
  }
  return {median(rates[0]), median(rates[1]), median(ratios)};
}

struct PairedMedians {
  double ours, peer;  // MB/s
  double ratio;       // ours over peer
};

// paired_medians: 21 pairs of 0.04 s rounds of operations that each handle
// |octets| octets.
inline PairedMedians paired_medians(const std::function<void()> &ours,
                                    const std::function<void()> &peer, size_t octets) {
  const Rates rates = measure(ours, peer, 21, 0.04);
  const double scale = static_cast<double>(octets) / 1e6;
  return {rates.ours * scale, rates.theirs * scale, rates.ratio};
}

}  // namespace paired_rounds

#endif  // KIT_BENCH_PAIRED_ROUNDS_H
