/*
 * Tests the stop path through supervise and stop_server on a FakeHost with Windows paths, timed by
 * the fake's millisecond clock. Scripted children are used in launch order: the VM first, then the
 * stop command. Console events are queued at fixed times. The table test checks which signals went
 * out and when, the status, and whether the event ends the launcher. The other tests check
 * reported text, the event log, the stop command's arguments and a stop command that cannot start.
 */
#include "launcher/skiff/stopping.h"

#include "launcher/skiff/skiff_fixture.h"
#include "launcher/skiff/supervise.h"

namespace {

const std::string kJava = "C:\\java\\bin\\java.exe";
const std::string kSkiff = "C:\\srv\\bin\\..\\bin\\skiff.exe";

using Script = FakeHost::ChildScript;

// One signal as a test reads it: to the VM or the stop command, which, and when.
struct Sent {
  std::string to;
  ChildSignal how;
  long long at_ms;
  bool operator==(const Sent &) const = default;
};

std::vector<Sent> signals_sent(const FakeHost &host) {
  std::vector<Sent> sent;
  for (const FakeHost::SignalSent &signal : host.signals) {
    // Launch 0 is the VM, which supervise starts before any stop command; every other handle is
    // taken for the stop command.
    std::string to = signal.child == host.launches.at(0).handle ? "vm" : "stop";
    sent.push_back(Sent{to, signal.how, signal.at_ms});
  }
  return sent;
}

TEST(Stop, EveryStopEndsWithinItsBounds) {
  using enum ChildSignal;
  // until_signalled(true) scripts a child that outlasts SIGTERM, as the rows expecting SIGKILL
  // show; false ends it on SIGTERM.
  const auto forever = Script::until_signalled;
  struct Row {
    const char *name;
    std::vector<std::string> arguments;
    Script vm;
    Script stop_command;
    std::vector<long long> events_at_ms;  // console events
    const char *timeout;                  // SKIFF_STOP_TIMEOUT, or nullptr
    std::vector<Sent> want_signals;
    // The VM's last status; it is kept even when want_by_event is true, as in the 255 row.
    int want_status;
    bool want_by_event;  // the VM had to be signalled: the event's default handling ends skiff
  };
  // The first console event comes at 1 s, while the VM runs.
  const Row rows[] = {
      {"the stop command ends the VM in time", {}, Script::running_for(4000, 0),
       Script::running_for(2000, 0), {1000}, nullptr, {}, 0, false},
      {"a VM that asks for a restart during the stop", {}, Script::running_for(4000, 255),
       Script::running_for(2000, 0), {1000}, nullptr, {}, 255, true},
      {"a VM that only SIGTERM ends", {}, forever(false), Script::running_for(0, 0), {1000},
       nullptr, {{"vm", terminate, 31000}}, 143, true},
      {"a VM that ignores SIGTERM too", {}, forever(true), Script::running_for(0, 0), {1000},
       nullptr, {{"vm", terminate, 31000}, {"vm", kill, 41000}}, 137, true},
      {"a shorter timeout from the environment", {}, forever(true), Script::running_for(0, 0),
       {1000}, "2", {{"vm", terminate, 3000}, {"vm", kill, 13000}}, 137, true},
      {"a second console event", {}, forever(false), forever(false), {1000, 5000}, nullptr,
       {{"vm", terminate, 5000}, {"stop", terminate, 5000}}, 143, true},
      {"a stop command that hangs after the VM ended", {}, Script::running_for(3000, 0),
       forever(true), {1000}, nullptr, {{"stop", terminate, 31000}, {"stop", kill, 46000}}, 0,
       false},
      {"main-class mode: no stop command to wait for", {"-main_class", "Tool"}, forever(false),
       {}, {1000}, nullptr, {{"vm", terminate, 1000}}, 143, true},
  };
  // Timings with the 30 s default: an event at 1 s gives SIGTERM at 31 s and SIGKILL at 41 s.
  // SKIFF_STOP_TIMEOUT "2" moves these to 3 s and 13 s. A hanging stop command gets SIGKILL 15 s
  // after SIGTERM, at 46 s. A second event at 5 s sends SIGTERM to both at once. Main-class mode
  // sends SIGTERM at the event.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost host(windows_path_style());
    install_kit(host);
    if (row.timeout) {
      host.environment["SKIFF_STOP_TIMEOUT"] = row.timeout;
    }
    Launcher launcher(host, windows_path_style());
    std::vector<std::string> vm;
    ASSERT_EQ(prepare_launch(launcher, row.arguments, &vm), std::nullopt);
    // Scripts are used in launch order: the VM, then the stop command.
    host.children = {row.vm, row.stop_command};
    for (long long at : row.events_at_ms) {
      host.console_events_at.emplace(at, ConsoleEvent::shutdown);
    }
    SuperviseEnd end = supervise(launcher, vm);
    EXPECT_EQ(end.console_event.has_value(), row.want_by_event);
    EXPECT_EQ(end.console_event.value_or(ConsoleEvent::shutdown), ConsoleEvent::shutdown);
    EXPECT_EQ(end.status, row.want_status);
    // the key file stays only when the event's default handling ends skiff
    EXPECT_EQ(host.file_content("C:\\srv\\sk.txt").has_value(),
              row.want_by_event && row.arguments.empty());
    EXPECT_EQ(signals_sent(host), row.want_signals);
  }
}

// The VM exits with 3 at 1 s, so finish_stop runs with no VM and the 30 s timeout. Only the stop
// command gets SIGTERM, at 31 s, and status 3 ends supervision without an event.
TEST(Stop, UnexpectedStatusWaitsForTheStopCommandWithinTheTimeout) {
  FakeHost host(windows_path_style());
  install_kit(host);
  Launcher launcher(host, windows_path_style());
  std::vector<std::string> vm;
  ASSERT_EQ(prepare_launch(launcher, {}, &vm), std::nullopt);
  host.children = {Script::running_for(1000, 3), Script::until_signalled(false)};
  SuperviseEnd end = supervise(launcher, vm);
  EXPECT_EQ(end.status, 3);
  EXPECT_FALSE(end.console_event.has_value());
  EXPECT_EQ(signals_sent(host), (std::vector<Sent>{{"stop", ChildSignal::terminate, 31000}}));
  EXPECT_EQ(host.error_output,
            "Program " + kJava + " exited with code 3\nskiff: Shutting down the server\n"
            "skiff: The stop has not ended within 30 s; sending the stop command SIGTERM\n");
}

// With -ntservice each forced step is reported twice: to standard error with the "skiff: " prefix,
// and to the event log as an error without it. The VM outlasts SIGTERM, so SIGKILL follows 10 s
// later.
TEST(Stop, EachForcedStepIsReported) {
  FakeHost host(windows_path_style());
  install_kit(host);
  Launcher launcher(host, windows_path_style());
  std::vector<std::string> vm;
  ASSERT_EQ(prepare_launch(launcher, {"-ntservice"}, &vm), std::nullopt);
  host.children = {Script::until_signalled(true), Script::running_for(0, 0)};
  host.console_events_at.emplace(1000, ConsoleEvent::interrupt);
  supervise(launcher, vm);
  const std::string sigterm =
      "The stop has not ended within 30 s; sending program " + kJava + " SIGTERM";
  const std::string sigkill = "Still running 10 s after SIGTERM; sending program " + kJava +
                              " SIGKILL";
  EXPECT_EQ(host.error_output, "skiff: Shutting down the server\nskiff: " + sigterm +
                                   "\nskiff: " + sigkill + "\n");
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].kind, EventKind::error);
  EXPECT_EQ(host.events[0].text, sigterm);
  EXPECT_EQ(host.events[1].text, sigkill);
}

// savedArguments and the key are set by hand after prepare_launch, and the output is cleared, so
// only build_stop_command is checked. "-classpath" and "C:\cp" are dropped; everything else keeps
// its order.
TEST(Stop, StopCommandDropsTheClassPathPairAndIsListedWhenVerbose) {
  FakeHost host(windows_path_style());
  install_kit(host);
  Launcher launcher(host, windows_path_style());
  std::vector<std::string> vm;
  const std::vector<std::string> arguments = {"-verbose", "-classpath", "C:\\cp", "-Dp=1",
                                              "-ntservice"};
  ASSERT_EQ(prepare_launch(launcher, arguments, &vm), std::nullopt);
  launcher.savedArguments = {"C:\\srv\\bin\\skiff.exe"};
  launcher.savedArguments.insert(launcher.savedArguments.end(), arguments.begin(),
                                 arguments.end());
  launcher.sessionKey = "42";
  host.error_output.clear();
  std::vector<std::string> stop = build_stop_command(launcher);
  EXPECT_EQ(stop, (std::vector<std::string>{kSkiff, "-verbose", "-Dp=1", "-ntservice",
                                            "-main_class",
                                            "com.quill.server.http.admin.CommandLine", "-stop",
                                            "-sk", "42"}));
  EXPECT_EQ(host.error_output,
            "----- Shutting down -----\narg[0] = " + kSkiff +
                "\narg[1] = -verbose\narg[2] = -Dp=1\narg[3] = -ntservice\narg[4] = -main_class\n"
                "arg[5] = com.quill.server.http.admin.CommandLine\narg[6] = -stop\narg[7] = -sk\n"
                "arg[8] = 42\n");
}

// rfind at position 0 checks a prefix: the listing starts the output although stop_server returns
// -1 and starts nothing.
TEST(Stop, ListingAppearsEvenWhenTheStopIsSkipped) {
  FakeHost host(windows_path_style());
  install_kit(host);
  Launcher launcher(host, windows_path_style());
  std::vector<std::string> vm;
  ASSERT_EQ(prepare_launch(launcher, {"-verbose", "-main_class", "Tool"}, &vm), std::nullopt);
  host.error_output.clear();
  EXPECT_EQ(stop_server(launcher), -1);
  EXPECT_EQ(host.error_output.rfind("----- Shutting down -----\narg[0] = " + kSkiff + "\n", 0),
            0u);
  EXPECT_TRUE(host.launches.empty());
}

// The stop command cannot start, so its failure is reported with -1. With no stop command,
// finish_stop sends SIGTERM to the VM at the event's own time, 1 s.
TEST(Stop, StopCommandThatCannotStartIsReportedAndTheVmEndedAtOnce) {
  FakeHost host(windows_path_style());
  host.executable = "C:\\srv\\bin\\skiff.exe";  // the launcher's own file is gone
  host.add_directory("C:\\srv\\bin");
  host.add_file("C:\\java\\bin\\java.exe");
  Launcher launcher(host, windows_path_style());
  std::vector<std::string> vm;
  ASSERT_EQ(prepare_launch(launcher, {}, &vm), std::nullopt);
  host.children = {Script::until_signalled(false)};
  host.console_events_at.emplace(1000, ConsoleEvent::interrupt);
  supervise(launcher, vm);
  EXPECT_EQ(host.error_output,
            "skiff: Shutting down the server\nProgram " + kSkiff +
                ": No such file or directory (-1)\n"
                "skiff: No stop command to wait for; sending program " + kJava + " SIGTERM\n");
  EXPECT_EQ(signals_sent(host), (std::vector<Sent>{{"vm", ChildSignal::terminate, 1000}}));
}

}  // namespace
