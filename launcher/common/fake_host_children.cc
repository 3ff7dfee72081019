// FakeHost's children and console events on its virtual clock.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "launcher/common/fake_host.h"

// When events are not watched the event is dropped, which matches the rule that unwatched events
// end the launcher.
bool FakeHost::fire_console_event(ConsoleEvent event) {
  if (!watching) {
    return false;
  }
  console_queue_.push_back(event);
  return true;
}

ChildHandle FakeHost::spawn(const std::string &program, const std::vector<std::string> &vector,
                            int *error) {
  // With no script queued, the child exits with status 0 and runs for 0 ms, so it has already
  // ended when it is first waited for.
  ChildScript script;
  if (!children.empty()) {
    script = std::move(children.front());
    children.pop_front();
  }
  ChildHandle handle = script.spawn_error != 0 ? -1 : next_handle_++;
  // The launch is recorded even when creation fails (with handle -1). It takes a copy of the
  // directory, environment, interrupt flag and clock at that moment.
  launches.push_back(Launch{program, vector, current_directory, environment, interrupt_ignored,
                            monotonic, handle});
  if (script.spawn_error != 0) {
    *error = script.spawn_error;
    return -1;
  }
  // For example, a child started at 500 that runs for 200 ms ends at 700.
  long long ends = script.runs_ms == ChildScript::kUntilSignalled ? ChildScript::kUntilSignalled
                                                                  : monotonic + script.runs_ms;
  running_[handle] = Running{std::move(script), monotonic, ends};
  return handle;
}

// Runs while_running at most once per child, on the first wait_child or wait_event that includes
// it.
void FakeHost::first_wait(Running *running) {
  if (!running->waited) {
    running->waited = true;
    if (running->script.while_running) {
      running->script.while_running();
    }
  }
}

HostEvent FakeHost::reap(ChildHandle child) {
  HostEvent event;
  event.kind = HostEvent::Kind::child_ended;
  event.child = child;
  auto found = running_.find(child);
  // A handle that is unknown or already reaped gives -1 with ECHILD.
  if (found == running_.end()) {
    event.status = -1;
    event.error = ECHILD;
    return event;
  }
  const Running &running = found->second;
  // The status comes first from a signal, then from a wait error, then from the script's status.
  if (running.signal_status != 0) {
    event.status = running.signal_status;
  } else if (running.script.wait_error != 0) {
    event.status = -1;
    event.error = running.script.wait_error;
  } else {
    event.status = running.script.status;
  }
  running_.erase(found);
  return event;
}

int FakeHost::wait_child(ChildHandle child, int *error) {
  auto found = running_.find(child);
  if (found != running_.end()) {
    first_wait(&found->second);
    if (found->second.ends_ms == ChildScript::kUntilSignalled) {
      abort();  // nothing could ever end this wait
    }
    // The clock only moves forward. If the clock is at 900 and the child ends at 700, it stays at
    // 900.
    monotonic = std::max(monotonic, found->second.ends_ms);
  }
  HostEvent event = reap(child);
  *error = event.error;
  return event.status;
}

void FakeHost::signal_child(ChildHandle child, ChildSignal how) {
  // The signal is recorded even for an unknown child.
  signals.push_back(SignalSent{child, how, monotonic});
  auto found = running_.find(child);
  if (found == running_.end()) {
    return;
  }
  Running &running = found->second;
  // A child that already ended by itself keeps its own status. A terminate signal leaves a child
  // that ignores it running.
  bool ended = running.ends_ms != ChildScript::kUntilSignalled && running.ends_ms <= monotonic;
  if (!ended && (how == ChildSignal::kill || !running.script.ignores_terminate)) {
    running.ends_ms = monotonic;
    // This gives 137 for kill and 143 for terminate.
    running.signal_status = 128 + (how == ChildSignal::kill ? 9 : 15);
  }
}

void FakeHost::set_interrupt_ignored(bool ignored) { interrupt_ignored = ignored; }

void FakeHost::watch_console_events() { watching = true; }

HostEvent FakeHost::wait_event(const std::vector<ChildHandle> &children, long long deadline_ms) {
  // A child that is not running is reaped at once, which gives an ECHILD event.
  for (ChildHandle child : children) {
    auto found = running_.find(child);
    if (found == running_.end()) {
      return reap(child);
    }
    first_wait(&found->second);
  }
  while (true) {
    std::optional<long long> next;
    auto consider = [&next](long long at) { next = next ? std::min(*next, at) : at; };
    for (ChildHandle child : children) {
      // at() cannot throw here, because the loop above found every child and nothing has been
      // reaped since.
      long long ends = running_.at(child).ends_ms;
      if (ends != ChildScript::kUntilSignalled && ends <= monotonic) {
        return reap(child);
      }
      if (ends != ChildScript::kUntilSignalled) {
        consider(ends);
      }
    }
    // Events scheduled at or before the clock are queued, or dropped if events are not watched,
    // and are always removed from the schedule.
    while (!console_events_at.empty() && console_events_at.begin()->first <= monotonic) {
      fire_console_event(console_events_at.begin()->second);
      console_events_at.erase(console_events_at.begin());
    }
    if (!console_queue_.empty()) {
      HostEvent event;
      event.kind = HostEvent::Kind::console;
      event.console = console_queue_.front();
      console_queue_.pop_front();
      return event;
    }
    // A negative deadline means there is none. HostEvent{} has the kind deadline.
    if (deadline_ms >= 0 && monotonic >= deadline_ms) {
      return HostEvent{};
    }
    if (deadline_ms >= 0) {
      consider(deadline_ms);
    }
    if (!console_events_at.empty()) {
      consider(console_events_at.begin()->first);
    }
    if (!next) {
      abort();  // nothing could ever end this wait: the logic under test would hang
    }
    // For example, at 0 with a child ending at 300, a deadline of 1000 and an event scheduled at
    // 200, the clock moves to 200. The next pass then returns the console event.
    monotonic = *next;
  }
}

// Only records the event. The fake host cannot end, so the caller carries on.
void FakeHost::end_by_console_event(ConsoleEvent event) { ended_by = event; }
