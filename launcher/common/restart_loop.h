// Restarting a child that ends with the restart request 255: the pacing every launcher
// applies, and the loop of the launchers that supervise one child without a console
// watch or a stop command (authstore and skiffjdk).
#pragma once

#include <string>
#include <vector>

#include "launcher/common/host.h"
#include "launcher/common/path_style.h"

// A child that asks for a restart sooner than kQuickRunMs after it started is started
// again only after a pause that doubles from kFirstRestartPauseMs up to
// kLongestRestartPauseMs; a longer run resets the pause. A program that fails at
// start-up and asks for a restart is thus not started hundreds of times a second.
constexpr long long kQuickRunMs = 10000;
constexpr long long kFirstRestartPauseMs = 1000;
constexpr long long kLongestRestartPauseMs = 60000;

class RestartPacer {
 public:
  // pause_after: the pause before starting again a child that ran `ran_ms` (0 after a
  // long run).
  long long pause_after(long long ran_ms);

 private:
  long long next_pause_ms_ = kFirstRestartPauseMs;
};

// restart_pause_text: "Program %s asked for a restart less than 10 s after it started;
// waiting %d s before starting it again", without a line end.
std::string restart_pause_text(const std::string &program, long long pause_ms);

// run_restarting: starts `vector` with start_child and waits, again and again while the
// child ends with the restart request 255, pacing quick restarts (each pause is told on
// standard error). Returns the child's last status; when the child cannot be started,
// prints element 0, ": " and the system's error text on standard error and returns 1.
int run_restarting(Host &host, const PathStyle &style, const std::vector<std::string> &vector);
