// paired_rounds.h: timing of the benchmarks that set ours beside a peer in
// the same run. Rounds are timed in this thread's CPU time (the machine is
// shared, so wall time would count other programs); each side runs a count of
// operations sized to a round of about kRoundSeconds, and the rounds
// alternate ours, peer, ours, peer... so that drifts of the machine touch
// both alike. Figures are medians: of each side's rates, and of the ratios
// of the two rounds of each pair (which a drift between pairs does not move).
#ifndef KIT_BENCH_PAIRED_ROUNDS_H
#define KIT_BENCH_PAIRED_ROUNDS_H

#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

constexpr int kRounds = 21;
constexpr double kRoundSeconds = 0.04;

inline double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Operations per round so that a round lasts about kRoundSeconds.
inline long calibrate(const std::function<void()> &op) {
  long count = 1;
  for (;;) {
    const double start = thread_seconds();
    for (long i = 0; i < count; i++) op();
    const double elapsed = thread_seconds() - start;
    if (elapsed > kRoundSeconds / 4) return std::max(1L, (long)(count * kRoundSeconds / elapsed));
    count *= 4;
  }
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct PairedMedians {
  double ours, peer;  // MB/s
  double ratio;       // ours over peer
};

// paired_medians runs kRounds paired rounds of |ours| and |peer|, each
// operation handling |octets| octets.
inline PairedMedians paired_medians(const std::function<void()> &ours,
                                    const std::function<void()> &peer, size_t octets) {
  const long counts[2] = {calibrate(ours), calibrate(peer)};
  const std::function<void()> *ops[2] = {&ours, &peer};
  std::vector<double> rates[2], ratios;
  for (int r = 0; r < kRounds; r++) {
    for (int side = 0; side < 2; side++) {
      const double start = thread_seconds();
      for (long i = 0; i < counts[side]; i++) (*ops[side])();
      rates[side].push_back((double)counts[side] * (double)octets /
                            (thread_seconds() - start) / 1e6);
    }
    ratios.push_back(rates[0].back() / rates[1].back());
  }
  return {median(rates[0]), median(rates[1]), median(ratios)};
}

#endif  // KIT_BENCH_PAIRED_ROUNDS_H
