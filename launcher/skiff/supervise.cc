#include "launcher/skiff/supervise.h"

#include "launcher/common/java_names.h"
#include "launcher/common/restart_loop.h"
#include "launcher/common/start_child.h"
#include "launcher/skiff/session_file.h"
#include "launcher/skiff/settings.h"

SuperviseEnd supervise(Launcher &launcher, const std::vector<std::string> &vector) {
  Host &host = launcher.host;
  const LaunchSettings &s = launcher.settings;
  // From before the first start on, a console event waits for this loop instead of
  // ending the launcher without the stop path.
  host.watch_console_events();
  RestartPacer pacer;
  long long pause_ms = 0;
  int status = 0;
  while (true) {
    // Nothing runs now: a console event that came since the last VM ended, or comes
    // during the pause, ends the launcher at once.
    HostEvent paused = host.wait_event({}, host.monotonic_ms() + pause_ms);
    if (paused.kind == HostEvent::Kind::console) {
      return SuperviseEnd{status, paused.console};
    }
    host.set_interrupt_ignored(true);
    write_session_file(launcher);
    const long long started_ms = host.monotonic_ms();
    int error = 0;
    ChildHandle child = start_child(host, launcher.style, ChildMode::no_wait, vector, &error);
    host.set_interrupt_ignored(false);
    if (child == -1) {
      // Nothing was started, so there is no server to stop and nothing to restart:
      // report why, and end as a failure.
      host.write_error(program_failure_text(vector[0], error, -1));
      status = 1;
      break;
    }
    HostEvent ended = host.wait_event({child}, -1);
    if (ended.kind == HostEvent::Kind::console) {
      SuperviseEnd end = on_console_event(launcher, ended.console, child, vector[0]);
      if (end.console_event) {
        return end;
      }
      status = end.status;  // the server stopped in order: a last cycle like any other
      break;
    }
    status = ended.status;
    error = ended.error;
    if (status == -1 && error != 0) {
      host.write_error("Cannot wait for child process " + vector[0] + ": " +
                       system_error_text(error) + " (-1)\n");
    }
    if (status != 0 && status != kRestartStatus) {
      if (error != 0) {
        host.write_error(program_failure_text(vector[0], error, status));
      } else {
        host.write_error("Program " + vector[0] + " exited with code " + std::to_string(status) +
                         "\n");
      }
      finish_stop(launcher, -1, vector[0], stop_server(launcher), s.stopTimeoutSeconds * 1000LL);
      break;
    }
    if (!(s.restart && status == kRestartStatus)) {
      break;
    }
    pause_ms = pacer.pause_after(host.monotonic_ms() - started_ms);
    if (pause_ms > 0) {
      report_notice(launcher, restart_pause_text(vector[0], pause_ms), EventKind::information);
    }
  }
  remove_session_file(launcher);
  return SuperviseEnd{status, std::nullopt};
}
