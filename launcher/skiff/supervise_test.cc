/*
 * Tests supervise's restart loop on a FakeHost. It covers the key file in each cycle, the pacing
 * of quick restarts, and the stop after an unexpected status or a failed wait. It also covers
 * console events at each point of the loop, modes that keep no key, and VMs that cannot be
 * created. Scripted children are used in launch order; the callback given to Script::exiting lets
 * note_key_file read the key file as each VM finds it.
 */
#include "launcher/skiff/supervise.h"

#include <cerrno>

#include "launcher/skiff/skiff_fixture.h"

namespace {

const std::string kJava = "C:\\java\\bin\\java.exe";
const std::string kSkiff = "C:\\srv\\bin\\..\\bin\\skiff.exe";
const std::string kKeyFile = "C:\\srv\\sk.txt";

using Script = FakeHost::ChildScript;

class SuperviseTest : public SkiffTest {
 protected:
  // The key file as the VM of each cycle finds it.
  std::function<void()> note_key_file() {
    // Each call records the key file's content, or "(none)" when it is absent, and its mode: one
    // entry per VM started.
    return [this] {
      keys_seen.push_back(host.file_content(kKeyFile).value_or("(none)"));
      modes_seen.push_back(host.file_mode(kKeyFile));
    };
  }
  std::vector<std::string> keys_seen;
  std::vector<int> modes_seen;
};

TEST_F(SuperviseTest, NormalEndRemovesTheKeyFileWithoutStop) {
  ASSERT_EQ(prepare({}), std::nullopt);
  host.children.push_back(Script::exiting(0, note_key_file()));
  SuperviseEnd end = supervise(launcher, vector);
  EXPECT_EQ(end.status, 0);
  EXPECT_FALSE(end.console_event.has_value());
  ASSERT_EQ(host.launches.size(), 1u);
  EXPECT_EQ(host.launches[0].vector, vector);
  EXPECT_TRUE(host.launches[0].interrupt_ignored);  // the VM inherits the ignored Ctrl+C
  EXPECT_FALSE(host.interrupt_ignored);
  EXPECT_TRUE(host.watching);
  ASSERT_EQ(keys_seen.size(), 1u);
  EXPECT_EQ(keys_seen[0], launcher.sessionKey);
  // 20 characters, equal to the key the launcher keeps for the stop command.
  EXPECT_EQ(keys_seen[0].size(), 20u);
  EXPECT_EQ(modes_seen, std::vector<int>{0600});
  EXPECT_FALSE(host.file_content(kKeyFile).has_value());
  EXPECT_EQ(host.error_output, "");
}

TEST_F(SuperviseTest, RestartRequestGetsANewKeyEachCycle) {
  ASSERT_EQ(prepare({}), std::nullopt);
  for (int status : {255, 255, 0}) {
    host.children.push_back(Script::exiting(status, note_key_file()));
  }
  EXPECT_EQ(supervise(launcher, vector).status, 0);
  ASSERT_EQ(host.launches.size(), 3u);
  EXPECT_EQ(host.launches[2].vector, vector);
  ASSERT_EQ(keys_seen.size(), 3u);
  // A new key is written before each start.
  EXPECT_NE(keys_seen[0], keys_seen[1]);
  EXPECT_NE(keys_seen[1], keys_seen[2]);
  EXPECT_FALSE(host.file_content(kKeyFile).has_value());
}

TEST_F(SuperviseTest, QuickRestartsArePausedLongerEachTimeUntilALongRun) {
  ASSERT_EQ(prepare({"-ntservice"}), std::nullopt);
  // Eight quick runs (pauses 1, 2, 4 ... 60 s), a run of 10 s, a quick one, a normal end.
  for (int i = 0; i < 8; i++) {
    host.children.push_back(Script::running_for(500, 255));
  }
  host.children.push_back(Script::running_for(10000, 255));
  host.children.push_back(Script::running_for(0, 255));
  host.children.push_back(Script::running_for(0, 0));
  EXPECT_EQ(supervise(launcher, vector).status, 0);
  std::vector<long long> starts;
  for (const FakeHost::Launch &launch : host.launches) {
    starts.push_back(launch.at_ms);
  }
  // Each quick run lasts 0.5 s and is followed by pauses of 1, 2, 4, 8, 16, 32, 60 and 60 s: 0 +
  // 0.5 + 1 = 1.5 s, 1.5 + 0.5 + 2 = 4 s, up to 126.5 + 0.5 + 60 = 187 s. The 10 s run needs no
  // pause, so the next start is at 197 s. The quick run after it gets 1 s again, so the last start
  // is at 198 s.
  EXPECT_EQ(starts, (std::vector<long long>{0, 1500, 4000, 8500, 17000, 33500, 66000, 126500,
                                            187000, 197000, 198000}));
  const std::string first_pause = "Program " + kJava +
                                  " asked for a restart less than 10 s after it started; "
                                  "waiting 1 s before starting it again";
  EXPECT_EQ(host.error_output.rfind("skiff: " + first_pause + "\n", 0), 0u);
  ASSERT_EQ(host.events.size(), 9u);  // one per pause, with -ntservice
  EXPECT_EQ(host.events[0].kind, EventKind::information);
  EXPECT_EQ(host.events[0].text, first_pause);
}

TEST_F(SuperviseTest, TheStopCommandsOwnSkiffPacesItsRestartsToo) {
  ASSERT_EQ(prepare({"-main_class", "com.quill.server.http.admin.CommandLine", "-stop"}),
            std::nullopt);
  for (int status : {255, 255, 0}) {
    host.children.push_back(Script::exiting(status));
  }
  EXPECT_EQ(supervise(launcher, vector).status, 0);
  ASSERT_EQ(host.launches.size(), 3u);
  // The first run ends at once and pauses 1 s; the second pauses 2 s: 0 + 1 = 1 s, 1 + 2 = 3 s.
  EXPECT_EQ(host.launches[1].at_ms, 1000);
  EXPECT_EQ(host.launches[2].at_ms, 3000);
}

TEST_F(SuperviseTest, NoRestartEndsWith255WithoutStop) {
  ASSERT_EQ(prepare({"-norestart"}), std::nullopt);
  host.children.push_back(Script::exiting(255));
  // 255 with -norestart is neither restarted nor unexpected, so no stop command starts, and the
  // key file is still removed.
  EXPECT_EQ(supervise(launcher, vector).status, 255);
  EXPECT_EQ(host.launches.size(), 1u);
  EXPECT_FALSE(host.file_content(kKeyFile).has_value());
}

TEST_F(SuperviseTest, UnexpectedStatusRunsTheStopCommandAndEndsWithIt) {
  ASSERT_EQ(prepare({"-Dp=1"}), std::nullopt);
  host.children.push_back(Script::exiting(3, note_key_file()));
  EXPECT_EQ(supervise(launcher, vector).status, 3);
  EXPECT_EQ(host.error_output,
            "Program " + kJava + " exited with code 3\nskiff: Shutting down the server\n");
  ASSERT_EQ(host.launches.size(), 2u);
  // The stop command keeps "-Dp=1" and carries the key the VM found in its key file.
  EXPECT_EQ(host.launches[1].program, kSkiff);
  EXPECT_EQ(host.launches[1].vector,
            (std::vector<std::string>{kSkiff, "-Dp=1", "-main_class",
                                      "com.quill.server.http.admin.CommandLine", "-stop", "-sk",
                                      keys_seen.at(0)}));
  // It starts after the launcher stopped ignoring Ctrl+C, unlike the VM.
  EXPECT_FALSE(host.launches[1].interrupt_ignored);
  EXPECT_FALSE(host.file_content(kKeyFile).has_value());
}

TEST_F(SuperviseTest, ConsoleEventsAreNeverLostAndNeverStartANewCycle) {
  struct Row {
    const char *name;
    std::vector<Script> vms;
    long long event_at_ms;
    size_t want_launches;  // stop command included
    bool want_by_event;    // false: the VM stopped in order and ended supervision
  };
  const Row rows[] = {
      // already queued when supervision begins: nothing is started
      {"before the first start", {Script::running_for(0, 0)}, 0, 0, true},
      // while the VM runs: the stop command, the VM ends, then the launcher
      {"while the VM runs", {Script::running_for(5000, 0)}, 1000, 2, false},
      // while the launcher pauses before a restart: it ends at once
      {"during a pause", {Script::running_for(0, 255), Script::running_for(0, 0)}, 500, 1, true},
      // with the VM's 255 and the event at the same moment, no cycle starts
      {"as the VM asks for a restart", {Script::running_for(1000, 255)}, 1000, 1, true},
  };
  // Before the first start, the queued event ends supervise at its first zero-length wait. While
  // the VM runs, the stop command starts and the VM ends by itself at 5 s, a stop in order. During
  // a pause, the VM's 255 at 0 s starts a 1 s pause that the event at 0.5 s ends.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost fresh(windows_path_style());
    install_kit(fresh);
    Launcher one(fresh, windows_path_style());
    std::vector<std::string> vm;
    ASSERT_EQ(prepare_launch(one, {}, &vm), std::nullopt);
    fresh.children.assign(row.vms.begin(), row.vms.end());
    fresh.console_events_at.emplace(row.event_at_ms, ConsoleEvent::interrupt);
    SuperviseEnd end = supervise(one, vm);
    EXPECT_EQ(end.console_event.has_value(), row.want_by_event);
    EXPECT_EQ(fresh.launches.size(), row.want_launches);
    EXPECT_TRUE(fresh.signals.empty());
  }
}

TEST_F(SuperviseTest, StartServerAndMainClassModeKeepNoKeyAndNeverStop) {
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"-start_server", "s"},
        std::vector<std::string>{"-main_class", "Tool"}}) {
    SCOPED_TRACE(arguments[0]);
    FakeHost fresh(windows_path_style());
    install_kit(fresh);
    fresh.add_file(kKeyFile, "old");  // not theirs: neither written nor removed
    Launcher one(fresh, windows_path_style());
    std::vector<std::string> vm;
    ASSERT_EQ(prepare_launch(one, arguments, &vm), std::nullopt);
    fresh.children.push_back(Script::exiting(3));
    // Status 3 is reported, but stop_server starts nothing in these modes, so finish_stop gets two
    // -1 handles and returns at once without a "Shutting down" line.
    EXPECT_EQ(supervise(one, vm).status, 3);
    EXPECT_EQ(fresh.launches.size(), 1u);
    EXPECT_EQ(fresh.file_content(kKeyFile), "old");
    EXPECT_EQ(fresh.error_output, "Program " + kJava + " exited with code 3\n");
  }
}

TEST_F(SuperviseTest, VmThatCannotBeCreatedIsAFailureAndNeverRestarted) {
  struct Row {
    std::vector<Script> scripts;
    size_t want_launches;
  };
  const Row rows[] = {
      {{Script::not_created(ENOENT)}, 1},
      {{Script::running_for(20000, 255), Script::not_created(ENOENT)}, 2},  // after a restart
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.want_launches);
    FakeHost fresh(windows_path_style());
    install_kit(fresh);
    Launcher one(fresh, windows_path_style());
    std::vector<std::string> vm;
    ASSERT_EQ(prepare_launch(one, {}, &vm), std::nullopt);
    fresh.children.assign(row.scripts.begin(), row.scripts.end());
    // Status 1 marks the failed creation; the key file, written before the start, is removed.
    EXPECT_EQ(supervise(one, vm).status, 1);
    EXPECT_EQ(fresh.launches.size(), row.want_launches);  // no stop command, no retry
    // Only the creation failure is printed: the 20 s run in the second row ends with 255 late
    // enough that no pause is reported.
    EXPECT_EQ(fresh.error_output, "Program " + kJava + ": No such file or directory (-1)\n");
    EXPECT_FALSE(fresh.file_content(kKeyFile).has_value());
  }
}

TEST_F(SuperviseTest, FailedWaitReportsAndStops) {
  ASSERT_EQ(prepare({}), std::nullopt);
  Script script;
  script.wait_error = ECHILD;
  host.children.push_back(script);
  // A failed wait gives status -1 with an error. It is reported as a wait failure and, being
  // neither 0 nor 255, is treated as an unexpected status that runs the stop command: the second
  // launch.
  EXPECT_EQ(supervise(launcher, vector).status, -1);
  EXPECT_EQ(host.error_output, "Cannot wait for child process " + kJava +
                                   ": No child processes (-1)\nProgram " + kJava +
                                   ": No child processes (-1)\nskiff: Shutting down the server\n");
  EXPECT_EQ(host.launches.size(), 2u);
}

TEST_F(SuperviseTest, UnwritableKeyFileWarnsAndTheStopCarriesThePreviousKey) {
  ASSERT_EQ(prepare({}), std::nullopt);
  // The first VM asks for a restart and makes the key file unwritable, so the second cycle only
  // warns and the launcher keeps the first key.
  host.children.push_back(Script::exiting(255, [this] {
    note_key_file()();
    host.unwritable.insert(kKeyFile);
  }));
  host.children.push_back(Script::running_for(20000, 3));
  EXPECT_EQ(supervise(launcher, vector).status, 3);
  EXPECT_EQ(host.error_output,
            "skiff: Program " + kJava +
                " asked for a restart less than 10 s after it started; waiting 1 s before "
                "starting it again\n"
                "Warning: Cannot open session file C:\\srv\\bin\\..\\sk.txt: Permission denied\n"
                "Program " + kJava + " exited with code 3\nskiff: Shutting down the server\n");
  ASSERT_EQ(host.launches.size(), 3u);
  // The stop command after the second VM's status 3 carries that first key.
  EXPECT_EQ(host.launches[2].vector.back(), keys_seen.at(0));
}

TEST_F(SuperviseTest, NoKeyEverWrittenGivesAnEmptyKey) {
  host.unwritable.insert(kKeyFile);
  ASSERT_EQ(prepare({}), std::nullopt);
  host.children.push_back(Script::exiting(3));
  EXPECT_EQ(supervise(launcher, vector).status, 3);
  ASSERT_EQ(host.launches.size(), 2u);
  // With the key file unwritable from the start, no key is ever held, so -sk is followed by an
  // empty argument.
  EXPECT_EQ(host.launches[1].vector.back(), "");
}

}  // namespace
