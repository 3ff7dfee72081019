/*
 * Starts the stop command and bounds how long a stop may take. stop_server assembles the command
 * through build_stop_command and starts it once without waiting. on_console_event and supervise
 * then hand the VM and that command to finish_stop. finish_stop waits for every child it was given
 * and sends SIGTERM when the stop timeout passes or a further console event arrives. It sends
 * SIGKILL after each child's own grace period. The launcher's stopStarted flag keeps a process
 * from starting the command twice.
 */
#include "launcher/skiff/stopping.h"

#include "launcher/common/command_line.h"
#include "launcher/common/java_names.h"
#include "launcher/common/start_child.h"
#include "launcher/skiff/settings.h"

std::string program_failure_text(const std::string &program, int error, long result) {
  return "Program " + program + ": " + system_error_text(error) + " (" + std::to_string(result) +
         ")\n";
}

std::vector<std::string> build_stop_command(Launcher &launcher) {
  const PathStyle &style = launcher.style;
  // Element 0 is the skiff in the server root's bin directory, not the saved first argument; the
  // loop below skips that argument by starting at 1.
  std::vector<std::string> vector = {program_path(
      style, path_join(style, launcher.settings.serverRoot, {"bin"}), kSkiffExecutable)};
  const std::vector<std::string> &saved = launcher.savedArguments;
  for (size_t i = 1; i < saved.size(); i++) {
    if (saved[i] == "-classpath") {
      i++;  // the class path that follows goes too
      continue;
    }
    vector.push_back(saved[i]);
  }
  for (const char *tail : {"-main_class", kAdminCommandClass, "-stop", "-sk"}) {
    vector.push_back(tail);
  }
  vector.push_back(launcher.sessionKey);
  // The command is listed here, before stop_server checks the mode, so -verbose shows it even when
  // no stop is started.
  if (launcher.settings.verbose) {
    launcher.host.write_error("----- Shutting down -----\n" + list_command_vector(vector));
  }
  return vector;
}

ChildHandle stop_server(Launcher &launcher) {
  std::vector<std::string> vector = build_stop_command(launcher);
  // With startServer or mainClassMode nothing is started. stopStarted is set before the start
  // below, so a start that fails is not tried again.
  if (launcher.settings.startServer || launcher.settings.mainClassMode || launcher.stopStarted) {
    return -1;
  }
  launcher.stopStarted = true;
  launcher.host.write_error("skiff: Shutting down the server\n");
  int error = 0;
  ChildHandle child = start_child(launcher.host, launcher.style, ChildMode::no_wait, vector, &error);
  if (child == -1) {
    launcher.host.write_error(program_failure_text(vector[0], error, -1));
  }
  return child;
}

namespace {

// One child that a stop waits for, and when it is sent SIGKILL once it was sent SIGTERM.
struct Ending {
  ChildHandle child;
  std::string name;
  long long grace_ms;
  // Monotonic time for SIGKILL. It is -1 both before SIGTERM and after SIGKILL was sent, so
  // SIGKILL goes out at most once.
  long long kill_at = -1;
};

void send_signal(Launcher &launcher, Ending *ending, ChildSignal how, const std::string &why) {
  report_notice(launcher,
                why + "; sending " + ending->name +
                    (how == ChildSignal::kill ? " SIGKILL" : " SIGTERM"),
                EventKind::error);
  launcher.host.signal_child(ending->child, how);
}

}  // namespace

StopOutcome finish_stop(Launcher &launcher, ChildHandle vm, const std::string &vm_name,
                        ChildHandle stop_command, long long end_after_ms) {
  Host &host = launcher.host;
  Ending endings[] = {{vm, "program " + vm_name, kTerminateGraceMs},
                      {stop_command, "the stop command", kStopCommandGraceMs}};
  const long long end_at = host.monotonic_ms() + end_after_ms;
  bool terminated = false;
  StopOutcome outcome;
  while (true) {
    std::vector<ChildHandle> running;
    // Before SIGTERM the wait ends at end_at. After it, -1 waits with no limit, so a child that
    // outlives SIGKILL is awaited until it ends; the earliest pending SIGKILL shortens the wait.
    long long deadline = terminated ? -1 : end_at;
    for (const Ending &ending : endings) {
      if (ending.child != -1) {
        running.push_back(ending.child);
        if (ending.kill_at >= 0 && (deadline < 0 || ending.kill_at < deadline)) {
          deadline = ending.kill_at;
        }
      }
    }
    if (running.empty()) {
      return outcome;
    }
    HostEvent event = host.wait_event(running, deadline);
    if (event.kind == HostEvent::Kind::child_ended) {
      for (Ending &ending : endings) {
        if (ending.child == event.child) {
          ending.child = -1;
        }
      }
      if (event.child == vm) {
        outcome.vm_status = event.status;
      }
      continue;
    }
    if (!terminated) {
      // The stop timeout has passed, or the launcher was asked again to end.
      terminated = true;
      std::string why;
      if (event.kind == HostEvent::Kind::console) {
        why = "Asked to end during the stop";
      } else if (stop_command == -1 && end_after_ms == 0) {
        why = "No stop command to wait for";
      } else {
        why = "The stop has not ended within " + std::to_string(end_after_ms / 1000) + " s";
      }
      for (Ending &ending : endings) {
        if (ending.child != -1) {
          send_signal(launcher, &ending, ChildSignal::terminate, why);
          // Each child has its own grace period. With a 30 s timeout and an event at 1 s, both get
          // SIGTERM at 31 s, then SIGKILL at 41 s for the VM and at 46 s for the stop command.
          ending.kill_at = host.monotonic_ms() + ending.grace_ms;
          outcome.vm_signalled = outcome.vm_signalled || ending.child == vm;
        }
      }
      continue;
    }
    // Reached after SIGTERM, on a timeout or a further console event; only children whose kill
    // time has come are sent SIGKILL.
    for (Ending &ending : endings) {
      if (ending.child != -1 && ending.kill_at >= 0 && ending.kill_at <= host.monotonic_ms()) {
        send_signal(launcher, &ending, ChildSignal::kill,
                    "Still running " + std::to_string(ending.grace_ms / 1000) +
                        " s after SIGTERM");
        ending.kill_at = -1;
      }
    }
  }
}

SuperviseEnd on_console_event(Launcher &launcher, ConsoleEvent event, ChildHandle vm,
                              const std::string &vm_name) {
  ChildHandle stop_command = stop_server(launcher);
  long long end_after_ms =
      stop_command == -1 ? 0 : launcher.settings.stopTimeoutSeconds * 1000LL;
  StopOutcome outcome = finish_stop(launcher, vm, vm_name, stop_command, end_after_ms);
  SuperviseEnd end;
  end.status = outcome.vm_status;
  // A VM that ends with 255 now is not restarted, and skiff must not end with 255,
  // which a wrapper would take for a restart request: the event ends it.
  if (outcome.vm_signalled || outcome.vm_status == kRestartStatus) {
    end.console_event = event;
  }
  return end;
}
