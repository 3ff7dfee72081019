// The tickrun program end to end, hidden: its help, running without a
// display, and its ticks under a faked clock.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scheduler/run_test_support.h"

namespace tickrun_test {
namespace {

// Children of |parent| that have ended but were not reaped.
std::vector<pid_t> Zombies(pid_t parent) {
  std::vector<pid_t> zombies;
  DIR *proc = opendir("/proc");
  while (dirent *entry = readdir(proc)) {
    std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
    // The command name sits in parentheses and may itself hold ')' or spaces, so the last ')'
    // marks its end. Entries whose text has no ')' are skipped.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    // Past ") " come the one-letter state and the parent pid; for example, ") Z 4242" gives state
    // 'Z' and ppid 4242.
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state == 'Z') {
      zombies.push_back(atoi(entry->d_name));
    }
  }
  closedir(proc);
  return zombies;
}

TEST_F(TickrunRun, WithoutAPathPrintsTheHelpAndFails) {
  // An empty DISPLAY means there is no window. The third argument is the prefix of the .out and
  // .err files read below.
  Child child({TICKRUN_PROGRAM}, {{"DISPLAY", ""}}, dir_ + "/help");
  // Status 1 is expected because no table path was given.
  EXPECT_EQ(child.Wait(10), 1);
  std::string out = ReadFile(dir_ + "/help.out");
  EXPECT_NE(out.find("Tickrun 1.91"), std::string::npos);
  EXPECT_NE(out.find("Command line switches are:\r\n"), std::string::npos);
}

TEST_F(TickrunRun, WithoutADisplaySaysSoAndRunsHidden) {
  // A launch line runs at start, so the touched file shows the startup scan was reached.
  WriteFile(table_, "@launch touch " + dir_ + "/started\r\n");
  Child tickrun({TICKRUN_PROGRAM, table_}, {{"DISPLAY", ""}}, dir_ + "/tickrun");
  EXPECT_TRUE(WaitFor([&] {
    struct stat info;
    return stat((dir_ + "/started").c_str(), &info) == 0 &&
           ReadFile(dir_ + "/tickrun.err").find("no display") != std::string::npos;
  }, 10)) << ReadFile(dir_ + "/tickrun.err");
  // Wait gives -1 while the process is still alive after its timeout.
  EXPECT_EQ(tickrun.Wait(1), -1) << "it must keep running";
}

TEST_F(TickrunRun, HiddenUnderAFakedClockStartsTheDueRowAndReapsIt) {
  if (!HaveFakedClock()) {
    GTEST_SKIP() << "libfaketime (Debian's faketime) is not installed";
  }
  // Started at 10:00:58, the first tick comes at 10:01:05 and runs the row of minute 01.
  std::string ran = dir_ + "/ran";
  // Both rows fall in hour 10. Minute 01 is due at the first tick and minute 02 is not yet; $$
  // writes the pid of the shell that runs the row.
  WriteFile(table_, "1 10 * * * echo $$ > " + ran + "\r\n2 10 * * * echo late > " + ran + "\r\n");
  std::unique_ptr<Child> started = StartUnderFakedClock(table_, "tickrun");
  Child &tickrun = *started;
  ASSERT_GT(tickrun.Pid(), 0);
  std::string log_path = table_ + ".log";
  std::string task_id;
  // The regex captures the task id the log gives the launched row.
  const std::regex result("     Launched with Task ID  ([0-9]+)\r\n");
  ASSERT_TRUE(WaitFor([&] {
    std::string log = ReadFile(log_path);
    std::smatch launched;
    if (std::regex_search(log, launched, result)) {
      task_id = launched[1];
    }
    // Both the log entry and the row's output must appear, and they may land in either order.
    return !task_id.empty() && !ReadFile(ran).empty();
  }, 20)) << "log:\n" << ReadFile(log_path) << "stderr:\n" << ReadFile(dir_ + "/tickrun.err");
  std::string log = ReadFile(log_path);
  // rfind from position 0 checks that the log starts with the start entry, written in the seconds
  // before the tick.
  EXPECT_EQ(log.rfind("\r\n01-01-2024 10:00:5", 0), 0u) << log;
  EXPECT_NE(log.find(" Tickrun Launched\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\n01-01-2024 10:01:0"), std::string::npos) << log;
  EXPECT_NE(log.find(" Launching echo $$ > " + ran + "\r\n     Launched with Task ID  "),
            std::string::npos);
  // The minute 02 row must not have been launched at the first tick.
  EXPECT_EQ(log.find("late"), std::string::npos);
  // The task id is the pid of the shell that ran the line.
  EXPECT_EQ(std::stol(ReadFile(ran)), std::stol(task_id));
  // Once the shell ends, tickrun must reap it; an unreaped child shows as state Z under tickrun's
  // pid.
  EXPECT_TRUE(WaitFor([&] { return Zombies(tickrun.Pid()).empty(); }, 5)) << "a zombie is left";
  tickrun.Stop();
}

TEST_F(TickrunRun, LfCrLfAndMixedTablesRunTheirRowsAsLines) {
  if (!HaveFakedClock()) {
    GTEST_SKIP() << "libfaketime (Debian's faketime) is not installed";
  }
  // Were the rows glued into one line, the words of the others would become
  // arguments of the first row's echo and its output would go elsewhere.
  struct Kind {
    const char *name;
    const char *ends[3];
  };
  // The mixed kind puts LF, a lone CR and CRLF after its three rows.
  const Kind kinds[] = {
      {"crlf", {"\r\n", "\r\n", "\r\n"}},
      {"lf", {"\n", "\n", "\n"}},
      {"mixed", {"\n", "\r", "\r\n"}},
  };
  std::vector<std::unique_ptr<Child>> runs;
  for (const Kind &kind : kinds) {
    std::string out = dir_ + "/" + kind.name + ".out";
    std::string table = dir_ + "/" + kind.name + ".tab";
    // Minute 01 of hour 10 is due at the first tick, hour 11 never comes within the wait, and the
    // starred row runs at every tick.
    WriteFile(table, "1 10 * * * echo one >> " + out + kind.ends[0] + "0 11 * * * echo never >> " +
                         out + kind.ends[1] + "* * * * * echo every * >> " + out + kind.ends[2]);
    // All three programs start before any is checked, so they run side by side.
    runs.push_back(StartUnderFakedClock(table, kind.name, 20));
  }
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string out = dir_ + "/" + kind.name + ".out";
    // "every" appears only once the third row has run as its own command.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("every") != std::string::npos; }, 20))
        << ReadFile(dir_ + "/" + kind.name + ".tab.log");
    std::string ran = ReadFile(out);
    EXPECT_NE(ran.find("one\n"), std::string::npos) << ran;
    EXPECT_EQ(ran.find("never"), std::string::npos) << ran;
    EXPECT_EQ(ran.find("echo"), std::string::npos) << ran;
  }
}

TEST_F(TickrunRun, TableOthersMayChangeRunsOnlyOncePutRight) {
  if (!HaveFakedClock()) {
    GTEST_SKIP() << "libfaketime (Debian's faketime) is not installed";
  }
  struct Kind {
    const char *name;
    mode_t mode;
    uid_t owner;  // 0: the test's own user
    const char *says;
  };
  const uid_t stranger = 54321;
  std::vector<Kind> kinds = {
      {"group", 0664, 0, "Event table not run: writable by its group"},
      {"others", 0646, 0, "Event table not run: writable by others"},
  };
  // Giving a file to another user needs root, so the owner case is added only then.
  if (geteuid() == 0) {
    kinds.push_back({"owner", 0644, stranger, "Event table not run: owned by another user"});
  }
  // The faked clock runs 20 times as fast: a tick every three seconds.
  std::vector<std::unique_ptr<Child>> runs;
  for (const Kind &kind : kinds) {
    std::string table = dir_ + "/" + kind.name + ".tab";
    WriteFile(table, "* * * * * echo ran >> " + dir_ + "/" + kind.name + ".out\n");
    // Mode 0664 lets the group write and 0646 lets others write. A gid of -1 passed to chown
    // leaves the group unchanged.
    ASSERT_EQ(chmod(table.c_str(), kind.mode), 0);
    if (kind.owner != 0) {
      ASSERT_EQ(chown(table.c_str(), kind.owner, static_cast<gid_t>(-1)), 0);
    }
    runs.push_back(StartUnderFakedClock(table, kind.name, 20));
  }
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string base = dir_ + "/" + kind.name;
    EXPECT_TRUE(WaitFor([&] {
      // The refusal must reach both stderr and the log, where the entry follows the time and a
      // space.
      return ReadFile(base + ".err").find(kind.says) != std::string::npos &&
             ReadFile(base + ".tab.log").find(std::string(" ") + kind.says) != std::string::npos;
    }, 10)) << ReadFile(base + ".err");
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past the first tick at 10:01:05
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string table = dir_ + "/" + kind.name + ".tab";
    // No tick may have run a refused table.
    EXPECT_EQ(ReadFile(dir_ + "/" + kind.name + ".out"), "") << "a refused table ran";
    // The table is put right: owned by the test's user and writable by that user alone.
    ASSERT_EQ(chown(table.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(table.c_str(), 0644), 0);
  }
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Ten seconds spans several three-second ticks, so a later tick must pick up the corrected
    // table.
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(dir_ + "/" + kind.name + ".out").empty(); }, 10))
        << "the table put right was not picked up";
  }
}

TEST_F(TickrunRun, LogThatIsASymbolicLinkIsNeverWritten) {
  if (!HaveFakedClock()) {
    GTEST_SKIP() << "libfaketime (Debian's faketime) is not installed";
  }
  std::string victim = dir_ + "/victim";
  WriteFile(victim, "untouched");
  // The log path is a link to another file, which the program must not write through.
  ASSERT_EQ(symlink(victim.c_str(), (table_ + ".log").c_str()), 0);
  WriteFile(table_, "* * * * * true\n");
  std::unique_ptr<Child> tickrun = StartUnderFakedClock(table_, "tickrun", 20);
  // The start entry is skipped; the tick's launch entry fails and, without
  // /ContinueOnError, ends the program with the error.
  EXPECT_EQ(tickrun->Wait(20), 1);
  EXPECT_NE(ReadFile(dir_ + "/tickrun.err").find("Path/File access error"), std::string::npos)
      << ReadFile(dir_ + "/tickrun.err");
  // The file the link points at must keep its content.
  EXPECT_EQ(ReadFile(victim), "untouched");
}

}  // namespace
}  // namespace tickrun_test
