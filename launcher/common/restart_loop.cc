/*
 * Runs one child again and again while it asks for a restart, pacing restarts that come quickly.
 * RestartPacer keeps the next pause between calls: a run of at least 10 s resets it to 1 s and
 * returns 0, and each quick run returns the current pause and doubles the next one, up to 60 s, so
 * the pauses go 1, 2, 4, 8, 16, 32, 60, 60 s. run_restarting feeds it each run's time measured on
 * the monotonic clock.
 */
#include "launcher/common/restart_loop.h"

#include <algorithm>

#include "launcher/common/java_names.h"
#include "launcher/common/start_child.h"

long long RestartPacer::pause_after(long long ran_ms) {
  if (ran_ms >= kQuickRunMs) {
    next_pause_ms_ = kFirstRestartPauseMs;
    return 0;
  }
  long long pause_ms = next_pause_ms_;
  next_pause_ms_ = std::min(2 * next_pause_ms_, kLongestRestartPauseMs);
  return pause_ms;
}

// Seconds are whole: a pause of 1500 ms reads as 1 s.
std::string restart_pause_text(const std::string &program, long long pause_ms) {
  return "Program " + program + " asked for a restart less than " +
         std::to_string(kQuickRunMs / 1000) + " s after it started; waiting " +
         std::to_string(pause_ms / 1000) + " s before starting it again";
}

int run_restarting(Host &host, const PathStyle &style, const std::vector<std::string> &vector) {
  RestartPacer pacer;
  while (true) {
    const long long started_ms = host.monotonic_ms();
    int error = 0;
    long status = start_child(host, style, ChildMode::wait, vector, &error);
    // -1 means the child could not be started at all; `error` then holds the system error.
    if (status == -1) {
      host.write_error(vector.at(0) + ": " + system_error_text(error) + "\n");
      return 1;
    }
    if (status != kRestartStatus) {
      return static_cast<int>(status);
    }
    // A zero pause, after a long run, restarts at once with no message.
    if (long long pause_ms = pacer.pause_after(host.monotonic_ms() - started_ms)) {
      host.write_error(restart_pause_text(vector[0], pause_ms) + "\n");
      // With no children to watch, the wait returns at the deadline or on a queued console event.
      host.wait_event({}, host.monotonic_ms() + pause_ms);
    }
  }
}
