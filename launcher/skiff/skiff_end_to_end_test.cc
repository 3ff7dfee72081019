// End to end: the built skiff, installed in a server root of its own, supervising the
// fake Java launcher (real processes, real signals).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "launcher/common/testing/fake_java_record.h"
#include "launcher/common/testing/program_run.h"

namespace fs = std::filesystem;

namespace {

// The usage text exactly as skiff writes it to standard error: its three lines plus the extra line
// feed print_usage appends.
const std::string kUsage =
    "Usage: skiff [-jre|-nojre] [-javahome <javahome>] [-classpath <classpath>] [-ssl] [-threads <green|native>]\n[-vmargs <vmargs>] [-Dsystem_property=value]...\n[-passfile] [-verbose] [-console] [-noconsole] [-help]\n\n";

// Each test gets a directory tree of its own. It holds a server root with bin/skiff and lib, and a
// jdk whose bin/java is the fake Java launcher. It also holds a records directory, named to that
// launcher through FAKE_JAVA_DIR, where each run leaves its records. TearDown removes the whole
// tree.
class SkiffEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    top_ = make_test_directory("skiff-e2e");
    ASSERT_FALSE(top_.empty());
    root_ = top_ + "/server root";  // a blank in every generated path
    records_ = top_ + "/records";
    java_ = top_ + "/jdk/bin/java";
    for (const std::string &dir : {root_ + "/bin", root_ + "/lib", records_, top_ + "/jdk/bin"}) {
      fs::create_directories(dir);
    }
    // skiff sits in the root's bin directory, and the expected paths show it takes <root>/bin/..
    // as its server root.
    fs::copy_file(SKIFF_PATH, root_ + "/bin/skiff");
    fs::copy_file(FAKE_JAVA_PATH, java_);
    // This map is the whole environment skiff is started with; tests change entries before calling
    // start.
    env_ = {{"PATH", "/usr/bin:/bin"}, {"JAVA_HOME", top_ + "/jdk"}, {"FAKE_JAVA_DIR", records_}};
  }
  void TearDown() override { fs::remove_all(top_); }

  // Writes the statuses file into the records directory. Tests give one entry per run, in order:
  // "3 0" gives the server run 3 and the stop command's run 0.
  void script(const std::string &statuses) { std::ofstream(records_ + "/statuses") << statuses; }

  // Starts skiff with `arguments`, in a process group of its own, standard error to a file.
  pid_t start(const std::vector<std::string> &arguments) {
    std::vector<std::string> argv_texts = {root_ + "/bin/skiff"};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_texts = environment_texts(env_);
    std::vector<char *> argv = c_string_pointers(argv_texts);
    std::vector<char *> envp = c_string_pointers(env_texts);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file that is truncated at each start, so error_output sees only
    // this run's text.
    posix_spawn_file_actions_addopen(&actions, 2, (top_ + "/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 with POSIX_SPAWN_SETPGROUP makes skiff the leader of a new group whose id is
    // its pid. So kill(-pid, ...) reaches skiff and what it starts, as Ctrl+C would, without
    // touching the test runner.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // EXPECT rather than ASSERT because the function returns a value; on failure the returned pid
    // stays -1.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  int wait_status(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  }
  // wait_status_within: the waitpid status of `pid` once it ends, or -1 when it has not
  // ended within `seconds` (it is then killed, so the test itself never hangs).
  int wait_status_within(pid_t pid, int seconds) {
    // Polls every 10 ms, so there are seconds × 100 tries: 20 seconds gives 2000.
    for (int i = 0; i < seconds * 100; i++) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return status;
      }
      usleep(10000);
    }
    // The process is killed and then reaped, so neither it nor a zombie outlives the test.
    kill(pid, SIGKILL);
    wait_status(pid);
    return -1;
  }
  pid_t vm_pid(int run) { return std::stoi(fake_java_record(records_, run, "pid").at(0)); }
  // Runs skiff to its end and returns its exit code (-signal when a signal ended it).
  int run(const std::vector<std::string> &arguments) {
    int status = wait_status(start(arguments));
    // A normal exit gives its code and an end by signal gives the negated signal number, so the
    // two cannot be mistaken for each other.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  std::string error_output() {
    std::ifstream in(top_ + "/stderr");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> arguments_of(int run_index) {
    return fake_java_record(records_, run_index, "arg");
  }
  int stop_runs() {
    // Counts runs whose arguments contain -stop, that is, the stop commands; each run counts once
    // however often -stop appears in it.
    int stops = 0;
    for (int i = 0; i < fake_java_runs(records_); i++) {
      std::vector<std::string> args = arguments_of(i);
      stops += std::count(args.begin(), args.end(), "-stop") > 0;
    }
    return stops;
  }

  std::string top_, root_, records_, java_;
  std::map<std::string, std::string> env_;
};

TEST_F(SkiffEndToEnd, QuotedValuesWithBlanksArriveAsOneArgumentAndNormalEndCleansUp) {
  script("0");
  // The two blanks inside the -vmargs value still give two separate VM arguments, while -Dp=1
  // stays whole; run 0's recorded arguments must match in full and in order.
  ASSERT_EQ(run({"-vmargs", "-Xmx64m  -Xss1m", "-Dp=1"}), 0) << error_output();
  std::vector<std::string> args = arguments_of(0);
  std::string root = root_ + "/bin/..";
  EXPECT_EQ(args, (std::vector<std::string>{
                      java_, "-Dserver.name=adminserver", "-Dserver.root=" + root,
                      "-Duser.keystore=" + root + "/keys", "-Dpath=/usr/bin:/bin",
                      "-Djava.home=" + top_ + "/jdk", "-Dwindir=", "-Xmx64m", "-Xss1m", "-Dp=1",
                      "-Dserver.vmargs=-Xmx64m::-Xss1m",
                      "-Dserver.system_props=:-Dp=1:-Dserver.vmargs=-Xmx64m::-Xss1m",
                      "com.quill.server.ServerProcess"}));
  std::vector<std::string> env = fake_java_record(records_, 0, "env");
  EXPECT_NE(std::find(env.begin(), env.end(), "CLASSPATH=" + root + "/classes"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(),
                      "PATH=" + top_ + "/jdk/bin:" + root + "/lib:/usr/bin:/bin"),
            env.end());
  // The VM runs in the server root with SIGINT ignored; after a normal end the key file is gone
  // and nothing was written to standard error.
  EXPECT_EQ(fake_java_record(records_, 0, "cwd"), std::vector<std::string>{root_});
  EXPECT_EQ(fake_java_record(records_, 0, "sigint"), std::vector<std::string>{"ignored"});
  EXPECT_FALSE(fs::exists(root_ + "/sk.txt"));
  EXPECT_EQ(error_output(), "");
}

// A key as the server's Java side reads it: 20 decimal digits, the first not 0.
bool is_session_key(const std::string &key) {
  return key.size() == 20 && key[0] != '0' &&
         key.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(SkiffEndToEnd, QuickRestartsArePausedAndEachCycleHasANewPrivateKey) {
  // Two restart requests (255) and then 0 make three runs, with pauses of 1 s and then 2 s between
  // them.
  script("255 255 0");
  env_["FAKE_JAVA_TAKE_KEY"] = "1";
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run({}), 0) << error_output();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));  // 1 s + 2 s
  ASSERT_EQ(fake_java_runs(records_), 3);
  std::vector<std::string> keys;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // Every cycle starts with the same arguments but a newly drawn key, in a file of mode 600.
    EXPECT_EQ(arguments_of(i), arguments_of(0));
    std::vector<std::string> key = fake_java_record(records_, i, "sk");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_TRUE(is_session_key(key[0])) << key[0];
    keys.push_back(key[0]);
    EXPECT_EQ(fake_java_record(records_, i, "skmode"), std::vector<std::string>{"600"});
  }
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
  // A restart request runs no stop command.
  EXPECT_EQ(stop_runs(), 0);
  const std::string pause = "skiff: Program " + java_ +
                            " asked for a restart less than 10 s after it started; waiting ";
  EXPECT_EQ(error_output(), pause + "1 s before starting it again\n" + pause +
                                "2 s before starting it again\n");
}

TEST_F(SkiffEndToEnd, VmThatAsksForARestartAtOnceIsNotStartedInATightLoop) {
  script("255");
  pid_t pid = start({});
  auto started = std::chrono::steady_clock::now();
  // Waits for the third start, run index 2.
  ASSERT_TRUE(wait_for_fake_java_run(records_, 2));
  // the third start comes after pauses of 1 s and 2 s; unpaced it would come at once
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // With the growing pauses, at most four runs can have started by now.
  EXPECT_LE(fake_java_runs(records_), 4);
  // During a pause nothing runs and skiff ends at once; while a VM runs that is about
  // to ask for a restart, the stop command runs and the VM's 255 ends skiff by the signal.
  kill(pid, SIGTERM);
  int status = wait_status_within(pid, 20);
  ASSERT_NE(status, -1) << "skiff did not end";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  int runs = fake_java_runs(records_);
  // 1.5 s is longer than the first pause, so a cycle still scheduled after skiff's end would have
  // shown up.
  usleep(1500000);
  EXPECT_EQ(fake_java_runs(records_), runs);  // no cycle after the end
  // At most one stop command, for the case where SIGTERM came while a VM was running.
  EXPECT_LE(stop_runs(), 1);
}

TEST_F(SkiffEndToEnd, NoRestartEndsWith255) {
  script("255");
  // With -norestart a restart request is not honoured: after one run, 255 is passed on as the exit
  // status and the key file is removed.
  EXPECT_EQ(run({"-norestart"}), 255);
  EXPECT_EQ(fake_java_runs(records_), 1);
  EXPECT_FALSE(fs::exists(root_ + "/sk.txt"));
}

TEST_F(SkiffEndToEnd, FailureStatusRunsTheStopCommandOnceAndIsPassedOn) {
  script("3 0");
  // The server run ends 3. skiff reports it, runs the stop command once (it ends 0) and still ends
  // 3.
  EXPECT_EQ(run({"-Dp=1", "-classpath", "/x"}), 3);
  EXPECT_EQ(error_output(),
            "Program " + java_ + " exited with code 3\nskiff: Shutting down the server\n");
  ASSERT_EQ(fake_java_runs(records_), 2);
  std::string key = fake_java_record(records_, 0, "sk").at(0);
  std::vector<std::string> stop = arguments_of(1);
  ASSERT_GE(stop.size(), 4u);
  // The stop command ends with the admin class, -stop, -sk and the key the server run was given.
  EXPECT_EQ(std::vector<std::string>(stop.end() - 4, stop.end()),
            (std::vector<std::string>{"com.quill.server.http.admin.CommandLine", "-stop", "-sk",
                                      key}));
  // System properties from the command line reach the stop command too, exactly once.
  EXPECT_EQ(std::count(stop.begin(), stop.end(), "-Dp=1"), 1);
  EXPECT_FALSE(fs::exists(root_ + "/sk.txt"));
}

TEST_F(SkiffEndToEnd, InterruptStopsTheServerInOrderAndEndsWithItsStatus) {
  script("serve 0");
  pid_t pid = start({});
  ASSERT_TRUE(wait_for_fake_java_run(records_, 0));
  pid_t vm = vm_pid(0);
  kill(-pid, SIGINT);  // the whole group, as Ctrl+C does: the VM ignores it
  int status = wait_status_within(pid, 20);
  ASSERT_NE(status, -1) << "skiff did not end";
  // skiff ends with an exit, not by the signal, and with status 0.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Signal 0 only checks that the process exists; -1 means the VM is gone.
  EXPECT_EQ(kill(vm, 0), -1) << "the VM outlived skiff";
  EXPECT_EQ(fake_java_record(records_, 0, "sigint"), std::vector<std::string>{"ignored"});
  EXPECT_EQ(stop_runs(), 1);
  // The stop command was given the same key as the server run.
  EXPECT_EQ(arguments_of(1).back(), fake_java_record(records_, 0, "sk").at(0));
  EXPECT_EQ(error_output(), "skiff: Shutting down the server\n");
  EXPECT_FALSE(fs::exists(root_ + "/sk.txt"));
}

TEST_F(SkiffEndToEnd, VmThatIgnoresTheStopAndSigtermIsKilledBeforeSkiffEnds) {
  script("deaf 0");
  // A 1 s stop timeout keeps the test short; the 40 s wait covers that second plus the 10 s
  // between SIGTERM and SIGKILL.
  env_["SKIFF_STOP_TIMEOUT"] = "1";
  pid_t pid = start({});
  ASSERT_TRUE(wait_for_fake_java_run(records_, 0));
  pid_t vm = vm_pid(0);
  kill(pid, SIGTERM);
  int status = wait_status_within(pid, 40);  // SIGKILL comes 10 s after SIGTERM
  ASSERT_NE(status, -1) << "skiff did not end";
  EXPECT_TRUE(WIFSIGNALED(status));
  // skiff itself ends by SIGTERM, the signal it was sent.
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(kill(vm, 0), -1) << "the VM outlived skiff";
  EXPECT_EQ(stop_runs(), 1);
  const std::string vm_name = "program " + java_;
  // Each line is looked for anywhere in standard error, so neither their order nor any other text
  // is checked.
  for (const std::string &line :
       {std::string("skiff: Shutting down the server\n"),
        "skiff: The stop has not ended within 1 s; sending " + vm_name + " SIGTERM\n",
        "skiff: Still running 10 s after SIGTERM; sending " + vm_name + " SIGKILL\n"}) {
    EXPECT_NE(error_output().find(line), std::string::npos) << error_output();
  }
}

TEST_F(SkiffEndToEnd, SecondInterruptDuringTheStopEndsTheVmAtOnce) {
  script("hang 0");
  pid_t pid = start({});
  ASSERT_TRUE(wait_for_fake_java_run(records_, 0));
  pid_t vm = vm_pid(0);
  kill(-pid, SIGINT);
  ASSERT_TRUE(wait_for_fake_java_run(records_, 1));  // the stop command ran; the VM stays
  kill(-pid, SIGINT);
  int status = wait_status_within(pid, 20);  // well before the 30 s stop timeout
  ASSERT_NE(status, -1) << "skiff did not end";
  EXPECT_TRUE(WIFSIGNALED(status));
  // skiff ends by SIGINT, and the message checked below shows the VM was sent SIGTERM.
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(kill(vm, 0), -1) << "the VM outlived skiff";
  EXPECT_NE(error_output().find("skiff: Asked to end during the stop; sending program " + java_ +
                                " SIGTERM\n"),
            std::string::npos)
      << error_output();
}

TEST_F(SkiffEndToEnd, NothingPlantedAsTheKeyFileBlocksRedirectsOrWeakensIt) {
  struct Row {
    const char *name;
    std::function<void(const std::string &)> plant;
    // Whether skiff is expected to write its key in place of what was planted.
    bool replaceable;
  };
  const std::string outside = top_ + "/outside";
  const Row rows[] = {
      {"a FIFO", [](const std::string &path) { mkfifo(path.c_str(), 0666); }, true},
      {"a symbolic link",
       [&](const std::string &path) {
         std::ofstream(outside) << "precious";
         // The link points to a file outside the root, whose content is checked to be unchanged
         // after all rows.
         fs::create_symlink(outside, path);
       },
       true},
      {"another user's file",
       [](const std::string &path) {
         std::ofstream(path) << "readable by all";
         chmod(path.c_str(), 0666);
         // Only as root can the file be given to another owner; otherwise it differs only in being
         // readable and writable by all.
         if (geteuid() == 0) {
           ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // nobody
         }
       },
       true},
      {"a directory", [](const std::string &path) { fs::create_directory(path); }, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh records for each row. The server root keeps what the previous row left, and that is
    // checked below to be only bin and lib.
    fs::remove_all(records_);
    fs::create_directories(records_);
    row.plant(root_ + "/sk.txt");
    script("0");
    ASSERT_EQ(run({}), 0) << error_output();
    ASSERT_EQ(fake_java_runs(records_), 1);
    // A replaceable plant ends as a fresh key, in a file of mode 600 owned by skiff's effective
    // user, with no warning.
    if (row.replaceable) {
      std::vector<std::string> key = fake_java_record(records_, 0, "sk");
      ASSERT_EQ(key.size(), 1u);
      EXPECT_TRUE(is_session_key(key[0])) << key[0];
      EXPECT_EQ(fake_java_record(records_, 0, "skmode"), std::vector<std::string>{"600"});
      EXPECT_EQ(fake_java_record(records_, 0, "skuid"),
                std::vector<std::string>{std::to_string(geteuid())});
      EXPECT_EQ(error_output(), "");
      EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/sk.txt")));  // ours, removed
    } else {
      // A directory cannot be replaced: skiff warns, still runs the VM to status 0 and leaves the
      // directory, which the test then removes.
      EXPECT_EQ(error_output(), "Warning: Cannot open session file " + root_ +
                                    "/bin/../sk.txt: Is a directory\n");
      EXPECT_TRUE(fs::is_directory(root_ + "/sk.txt"));
      fs::remove(root_ + "/sk.txt");
    }
    std::vector<std::string> left;
    for (const fs::directory_entry &entry : fs::directory_iterator(root_)) {
      left.push_back(entry.path().filename());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bin", "lib"}));  // no temporary file left
  }
  // The symbolic link's target still holds what the test wrote.
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(SkiffEndToEnd, StartServerAndMainClassModeKeepNoKeyAndNeverStop) {
  // In both modes: no key file for the VM, no stop command after status 3, no restart, and 3
  // passed on.
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"-start_server", "s"},
        std::vector<std::string>{"-main_class", "Tool", "a b"}}) {
    SCOPED_TRACE(arguments[0]);
    fs::remove_all(records_);
    fs::create_directories(records_);
    script("3");
    EXPECT_EQ(run(arguments), 3);
    EXPECT_EQ(fake_java_runs(records_), 1);
    EXPECT_EQ(fake_java_record(records_, 0, "sk-missing").size(), 1u);
    EXPECT_EQ(error_output(), "Program " + java_ + " exited with code 3\n");
  }
  // After the loop, arguments_of(0) reads the last row's run, the -main_class one.
  EXPECT_EQ(arguments_of(0).back(), "b");  // a blank in an application argument splits it
}

TEST_F(SkiffEndToEnd, FatalStartsEndWithTheirMessageAndStatus1) {
  struct Row {
    std::map<std::string, std::string> env;
    std::string want;
  };
  // A plain file without execute permission, later named by JAVA_EXE, so the VM cannot be started
  // from it.
  std::string plain_file = top_ + "/not-executable";
  std::ofstream(plain_file) << "x";
  chmod(plain_file.c_str(), 0644);
  const Row rows[] = {
      {{{"JAVA_HOME", top_ + "/none"}},
       "skiff: Cannot find the Java runtime. Please use the -javahome argument to specify the "
       "location of the JDK.\n" + kUsage},
      {{{"SKIFF_HOME", top_ + "/none"}},
       "skiff: Cannot find directory SKIFF_HOME: " + top_ + "/none\n" + kUsage},
      // the VM cannot be created: the system's reason, status 1, no stop, no retry
      {{{"JAVA_EXE", plain_file}}, "Program " + plain_file + ": Permission denied (-1)\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.want);
    for (const auto &[name, value] : row.env) {
      env_[name] = value;
    }
    script("255");
    // Each fatal start ends 1 without the fake launcher running even once.
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(error_output(), row.want);
    EXPECT_EQ(fake_java_runs(records_), 0);
    for (const auto &[name, value] : row.env) {
      env_.erase(name);
    }
    // The first row overwrites JAVA_HOME, and erasing it removed it altogether, so it is set back
    // for the next row.
    env_["JAVA_HOME"] = top_ + "/jdk";
  }
}

}  // namespace
