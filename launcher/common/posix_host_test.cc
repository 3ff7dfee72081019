// End to end: the POSIX host with real processes and the fake Java launcher.
#include "launcher/common/posix_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "launcher/common/start_child.h"
#include "launcher/common/testing/fake_java_record.h"
#include "launcher/common/testing/program_run.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own directory, where fake_java writes its run records and reads its statuses
// script.
class PosixHostTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_test_directory("posix-host");
    ASSERT_FALSE(dir_.empty());
    // Set in the test process itself, so every child started later inherits it; without it
    // fake_java exits with 2 and writes no record.
    setenv("FAKE_JAVA_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One word per run; fake_java repeats the last word for any later run.
  void script(const std::string &statuses) {
    std::ofstream(dir_ + "/statuses") << statuses;
  }
  // Reads the values that fake_java run `run` recorded under `key`, in the order they were
  // written.
  std::vector<std::string> record(int run, const std::string &key) {
    return fake_java_record(dir_, run, key);
  }

  std::string dir_;
  PosixHost host_;
};

// The elements after the first are joined with blanks and split again, so "a b" becomes two
// arguments, quotes are removed, and in c\\"d e" the two backslashes before the quote become one
// and the quote keeps "d e" together as c\d e.
TEST_F(PosixHostTest, ChildSeesArgumentsAsTheMicrosoftRuntimeSplitsThem) {
  script("0");
  int error = 0;
  std::vector<std::string> vector = {FAKE_JAVA_PATH, "-Dserver.root=\"/srv x\"", "a b",
                                     "-Dq=\"\"", "c\\\\\"d e\""};
  ASSERT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, vector, &error), 0);
  EXPECT_EQ(record(0, "arg"), (std::vector<std::string>{FAKE_JAVA_PATH, "-Dserver.root=/srv x",
                                                         "a", "b", "-Dq=", "c\\d e"}));
}

// Element 0 is passed whole, never joined or split, so the blank in the path does not break it.
TEST_F(PosixHostTest, ProgramNameWithBlankStaysArgvZero) {
  script("0");
  fs::path spaced = fs::path(dir_) / "my java";
  fs::copy_file(FAKE_JAVA_PATH, spaced);
  fs::permissions(spaced, fs::perms::owner_all);
  int error = 0;
  ASSERT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, {spaced.string(), "x"}, &error),
            0);
  EXPECT_EQ(record(0, "arg"), (std::vector<std::string>{spaced.string(), "x"}));
}

// The directory and the variable are restored at the end, so later tests in this process start
// from the usual state.
TEST_F(PosixHostTest, ChildInheritsEnvironmentDirectoryAndIgnoredInterrupt) {
  script("0");
  host_.set_env("SKIFF_TEST_VALUE", "one two");
  char old_dir[PATH_MAX];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_TRUE(host_.change_directory(dir_));
  int error = 0;
  host_.set_interrupt_ignored(true);
  // Started without waiting, so that the attribute can be turned off again before the next start;
  // run 0 must record SIGINT as ignored and run 1 as default.
  long child = start_child(host_, posix_path_style(), ChildMode::no_wait, {FAKE_JAVA_PATH}, &error);
  host_.set_interrupt_ignored(false);
  ASSERT_GT(child, 0);
  EXPECT_EQ(host_.wait_child(child, &error), 0);
  EXPECT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, {FAKE_JAVA_PATH}, &error), 0);
  ASSERT_TRUE(host_.change_directory(old_dir));
  host_.unset_env("SKIFF_TEST_VALUE");

  EXPECT_EQ(record(0, "cwd"), std::vector<std::string>{fs::canonical(dir_).string()});
  std::vector<std::string> env = record(0, "env");
  EXPECT_NE(std::find(env.begin(), env.end(), "SKIFF_TEST_VALUE=one two"), env.end());
  EXPECT_EQ(record(0, "sigint"), std::vector<std::string>{"ignored"});
  EXPECT_EQ(record(1, "sigint"), std::vector<std::string>{"default"});
  EXPECT_FALSE(host_.get_env("SKIFF_TEST_VALUE").has_value());
}

TEST_F(PosixHostTest, ExitStatusesIncludingSignalAndFailures) {
  // Run 0 exits with 3, run 1 with 255, and run 2 hangs until a signal ends it.
  script("3 255 hang");
  int error = 0;
  EXPECT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, {FAKE_JAVA_PATH}, &error), 3);
  EXPECT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, {FAKE_JAVA_PATH}, &error), 255);
  long child = start_child(host_, posix_path_style(), ChildMode::no_wait, {FAKE_JAVA_PATH}, &error);
  // Waits for run 2's record, so the signal reaches fake_java itself and not a process that has
  // not yet run exec.
  ASSERT_TRUE(wait_for_fake_java_run(dir_, 2));
  kill(static_cast<pid_t>(child), SIGTERM);
  // A child ended by a signal reads as 128 plus its number, here 128 + 15 = 143.
  EXPECT_EQ(host_.wait_child(child, &error), 128 + SIGTERM);

  error = 0;
  // The exec failure comes back through the report pipe, so start_child itself returns -1 with
  // ENOENT.
  EXPECT_EQ(start_child(host_, posix_path_style(), ChildMode::wait, {dir_ + "/none"}, &error), -1);
  EXPECT_EQ(system_error_text(error), "No such file or directory");
  error = 0;
  // The child was already reaped above, so a second wait fails with ECHILD.
  EXPECT_EQ(host_.wait_child(child, &error), -1);
  EXPECT_EQ(system_error_text(error), "No child processes");
}

TEST_F(PosixHostTest, FileTestsListingAndPrivateFile) {
  std::string file = dir_ + "/sk.txt";
  // Longer content and mode 0644 beforehand show that the replacement leaves neither an old tail
  // nor the old mode.
  std::ofstream(file) << "old content that is longer";
  chmod(file.c_str(), 0644);
  fs::create_directory(dir_ + "/lib");
  fs::create_directory_symlink(dir_ + "/lib", dir_ + "/lib-link");

  EXPECT_TRUE(host_.is_directory(dir_ + "/lib"));
  EXPECT_TRUE(host_.is_directory(dir_ + "/lib-link"));
  EXPECT_FALSE(host_.is_directory(file));
  EXPECT_FALSE(host_.is_directory(dir_ + "/none"));
  EXPECT_TRUE(host_.is_plain_file(file));
  EXPECT_FALSE(host_.is_plain_file(dir_ + "/lib"));
  EXPECT_FALSE(host_.is_plain_file(dir_ + "/none"));

  // the key file: a new private file renamed over the name
  int error = 0;
  FileIdentity written;
  ASSERT_TRUE(host_.replace_private_file(file, "12341700000000", &written, &error));
  struct stat info;
  ASSERT_EQ(lstat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The inode kept in `written` is what remove_own_file later compares against.
  EXPECT_EQ(info.st_ino, written.inode);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "12341700000000");
  // a directory cannot be replaced, and nothing of the attempt is left behind
  EXPECT_FALSE(host_.replace_private_file(dir_ + "/lib", "x", &written, &error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_FALSE(host_.replace_private_file(dir_ + "/none/sk.txt", "x", &written, &error));
  EXPECT_EQ(error, ENOENT);
  fs::create_symlink(file, dir_ + "/link.txt");

  // Preset with junk to show that the list is replaced, not appended to; "." and ".." are listed
  // too.
  std::vector<std::string> names = {"junk"};
  ASSERT_TRUE(host_.list_directory(dir_, &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "lib", "lib-link", "link.txt", "sk.txt"}));
  EXPECT_FALSE(host_.list_directory(dir_ + "/none", &names));

  // only the file written is removed: not a link to it, not a file put in its place
  ASSERT_TRUE(host_.replace_private_file(file, "k", &written, &error));
  EXPECT_FALSE(host_.remove_own_file(dir_ + "/link.txt", written));
  // Moving our file aside and planting another under its name gives a different inode, which must
  // be refused; after moving ours back it is removed.
  fs::rename(file, dir_ + "/ours");
  std::ofstream(file) << "planted";
  EXPECT_FALSE(host_.remove_own_file(file, written));
  EXPECT_TRUE(host_.is_plain_file(file));
  fs::rename(dir_ + "/ours", file);
  EXPECT_TRUE(host_.remove_own_file(file, written));
  EXPECT_FALSE(host_.is_plain_file(file));
}

TEST(PosixHost, ProcessFacts) {
  PosixHost host;
  EXPECT_EQ(host.own_executable(), fs::read_symlink("/proc/self/exe").string());
  // A POSIX path has no short form, so no value is expected.
  EXPECT_FALSE(host.short_path("/usr/bin").has_value());
  EXPECT_EQ(host.process_id(), static_cast<long>(getpid()));
  EXPECT_NEAR(static_cast<double>(host.now_seconds()), static_cast<double>(time(nullptr)), 2.0);
}

TEST(PosixHost, OwnFailureStatusNeverReadsAsRestart) {
  // A negative status maps to 1 and never to 255, which would ask for a restart.
  EXPECT_EQ(posix_exit_status(-1), 1);
  EXPECT_EQ(posix_exit_status(0), 0);
  EXPECT_EQ(posix_exit_status(3), 3);
  EXPECT_EQ(posix_exit_status(255), 255);
}

TEST_F(PosixHostTest, WaitEndsAtTheDeadlineOrWhenAChildEnds) {
  script("hang 4");
  int error = 0;
  // The hanging child is started first and its record awaited, so it takes run 0 ("hang") and the
  // quick one takes run 1 (exit 4).
  long hanging = start_child(host_, posix_path_style(), ChildMode::no_wait, {FAKE_JAVA_PATH}, &error);
  ASSERT_TRUE(wait_for_fake_java_run(dir_, 0));
  long quick = start_child(host_, posix_path_style(), ChildMode::no_wait, {FAKE_JAVA_PATH}, &error);
  ASSERT_GT(hanging, 0);
  ASSERT_GT(quick, 0);

  // A deadline of -1 means no deadline, so only the quick child's end can return.
  HostEvent event = host_.wait_event({hanging, quick}, -1);
  EXPECT_EQ(event.kind, HostEvent::Kind::child_ended);
  EXPECT_EQ(event.child, quick);
  EXPECT_EQ(event.status, 4);

  long long start = host_.monotonic_ms();
  // The hanging child is still running, so the wait can end only at the deadline 200 ms ahead.
  event = host_.wait_event({hanging}, start + 200);
  EXPECT_EQ(event.kind, HostEvent::Kind::deadline);
  EXPECT_GE(host_.monotonic_ms(), start + 200);

  host_.signal_child(hanging, ChildSignal::terminate);
  event = host_.wait_event({hanging}, -1);
  EXPECT_EQ(event.kind, HostEvent::Kind::child_ended);
  EXPECT_EQ(event.status, 128 + SIGTERM);
}

// In a forked process: console signals come out of wait_event one by one (one that
// came while children were started ignoring Ctrl+C included), and the default
// handling of the last ends the process by its signal.
TEST(PosixHost, ConsoleEventsAreQueuedThenEndByTheSignal) {
  // Forked because the watch blocks signals for the whole process and the last event ends it;
  // marks come back to the test through the pipe.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipe_fds[0]);
    PosixHost host;
    host.watch_console_events();
    // Ctrl+C while a child would be started ignoring it is held, not lost
    host.set_interrupt_ignored(true);
    // SIGINT is already blocked here, so the signal thread queues it and wait_event returns it
    // within the 10 s deadline.
    kill(getpid(), SIGINT);
    host.set_interrupt_ignored(false);
    HostEvent held = host.wait_event({}, host.monotonic_ms() + 10000);
    bool kept = held.kind == HostEvent::Kind::console && held.console == ConsoleEvent::interrupt;
    (void)!write(pipe_fds[1], kept ? "h" : "x", 1);
    (void)!write(pipe_fds[1], "r", 1);
    while (true) {
      HostEvent event = host.wait_event({}, -1);
      // Any event other than an interrupt is marked 't'.
      char mark = event.console == ConsoleEvent::interrupt ? 'i' : 't';
      (void)!write(pipe_fds[1], &mark, 1);
      if (event.console == ConsoleEvent::shutdown) {
        host.end_by_console_event(event.console);
      }
    }
  }
  close(pipe_fds[1]);
  char mark = 0;
  ASSERT_EQ(read(pipe_fds[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'h');
  ASSERT_EQ(read(pipe_fds[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'r');
  // The parent reads 'i' before sending SIGTERM, so the two events are seen in that order.
  kill(pid, SIGINT);
  ASSERT_EQ(read(pipe_fds[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'i');
  kill(pid, SIGTERM);
  int status = 0;
  // The child writes 't' before it ends, and the pipe keeps the octet after the exit, so it is
  // still readable after waitpid.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(read(pipe_fds[0], &mark, 1), 1);
  EXPECT_EQ(mark, 't');
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  close(pipe_fds[0]);
}

}  // namespace
