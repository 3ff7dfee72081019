// Stopping the server: the stop command, and the bounds that make every stop end.
#pragma once

#include <optional>

#include "launcher/skiff/launcher.h"

// How long a VM that was sent SIGTERM has before SIGKILL, and the stop command (itself
// a skiff, which needs that long to end its own VM) a little longer.
constexpr long long kTerminateGraceMs = 10000;
constexpr long long kStopCommandGraceMs = kTerminateGraceMs + 5000;

// How supervision ended: the status to end with, or the console event whose default
// handling ends the launcher.
struct SuperviseEnd {
  int status = 0;
  std::optional<ConsoleEvent> console_event;
};

// program_failure_text: "Program %s: %s (%d)\n" with `program`, the error's text and
// `result`.
std::string program_failure_text(const std::string &program, int error, long result);

// build_stop_command: "<root>/bin/skiff" with the saved arguments (less any
// "-classpath" pair), then the admin command class, "-stop", "-sk" and the key.
// Listed on standard error with -verbose.
std::vector<std::string> build_stop_command(Launcher &launcher);
// stop_server: in server mode, starts the stop command, once per process, without
// waiting for it. Returns its handle, or -1 when none was started.
ChildHandle stop_server(Launcher &launcher);

// What finish_stop saw of the VM.
struct StopOutcome {
  int vm_status = 0;          // its status, when it ended during the stop
  bool vm_signalled = false;  // it was sent SIGTERM (and maybe SIGKILL)
};

// finish_stop: waits until the VM `vm` (named `vm_name`; -1 once it has ended) and the
// stop command `stop_command` (-1 when none runs) have ended. At `end_after_ms` from
// now, or at a console event, they are sent SIGTERM; the VM is sent SIGKILL
// kTerminateGraceMs later, the stop command kStopCommandGraceMs later. Each signal is
// reported.
StopOutcome finish_stop(Launcher &launcher, ChildHandle vm, const std::string &vm_name,
                        ChildHandle stop_command, long long end_after_ms);

// on_console_event: the stop path of a console event while the VM `vm` runs: the stop
// command, then finish_stop within the stop timeout (at once when no stop command runs,
// as in main-class mode). A VM that ended by itself ends supervision with its status;
// one that had to be sent a signal, or ended with 255, leaves the launcher to the
// event's default handling.
SuperviseEnd on_console_event(Launcher &launcher, ConsoleEvent event, ChildHandle vm,
                              const std::string &vm_name);
