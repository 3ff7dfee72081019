/*
 * Tests the number conversions, the check box's click rules and the Linux services of PosixShell.
 * The Control tests run on a FakeShell and read back its reported errors and its ended status. The
 * PosixShellTest fixture gives each test a fresh temporary directory and a shell built from a
 * fixed argv, and it drives real files, FIFOs, symbolic links and child processes there.
 */
#include "platform/form/form.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/form/fake_shell.h"
#include "platform/form/posix_shell.h"

namespace form {
namespace {

// Each row sits on one edge of the 16-bit range or one step past it; rows past the edge must throw
// with the description "Overflow", and the others come back unchanged.
TEST(Conversions, Integer16OverflowsOutsideItsRange) {
  struct Row {
    int64_t value;
    bool overflows;
  };
  const Row rows[] = {{32767, false}, {32768, true}, {-32768, false}, {-32769, true}, {0, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value);
    if (row.overflows) {
      try {
        ToInteger16(row.value);
        ADD_FAILURE() << "no overflow";
      } catch (const PlatformError &error) {
        EXPECT_STREQ(error.what(), "Overflow");
      }
    } else {
      EXPECT_EQ(ToInteger16(row.value), row.value);
    }
  }
}

TEST(Conversions, NumberTextHasALeadingBlankUnlessNegative) {
  EXPECT_EQ(NumberText(1234), " 1234");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-7), "-7");
}

// A new box already holds 0, so SetValue(0) is no change and raises nothing; the second
// SetValue(1) is also no change. ClickCheckBox from 1 leaves the value 0 and counts as the second
// click.
TEST(Controls, CheckBoxRaisesClickOnlyWhenItsStateChanges) {
  FakeShell shell;
  Form form(shell);
  Control &box = form.Add("Check1", ControlKind::kCheckBox);
  int clicks = 0;
  box.OnClick = [&] { ++clicks; };
  box.SetValue(0);
  EXPECT_EQ(clicks, 0);
  box.SetValue(1);
  EXPECT_EQ(clicks, 1);
  box.SetValue(1);
  EXPECT_EQ(clicks, 1);
  shell.ClickCheckBox(box);
  EXPECT_EQ(box.Value(), 0);
  EXPECT_EQ(clicks, 2);
}

// When the program itself sets the value, the handler's error goes back to the caller and the
// program keeps running.
TEST(Controls, ErrorOfAProgramsChangeReachesTheCaller) {
  FakeShell shell;
  Form form(shell);
  Control &box = form.Add("Check1", ControlKind::kCheckBox);
  box.OnClick = [] { throw PlatformError(kErrPermissionDenied); };
  EXPECT_THROW(box.SetValue(1), PlatformError);
  EXPECT_FALSE(shell.ended);
}

// The same error from a user's click is reported and ends the program with status 1.
TEST(Controls, ErrorOfAUsersClickIsReportedAndEndsTheProgram) {
  FakeShell shell;
  Form form(shell);
  Control &box = form.Add("Check1", ControlKind::kCheckBox);
  box.OnClick = [] { throw PlatformError(kErrPermissionDenied); };
  shell.ClickCheckBox(box);
  ASSERT_EQ(shell.reported.size(), 1u);
  EXPECT_EQ(shell.reported[0], "Permission denied");
  EXPECT_EQ(shell.ended, 1);
}

class PosixShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/form_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The directory is removed whether or not the test passed, so no test sees another's files.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string dir_;
  // The second argument holds a blank, so the joined text "a b /log" cannot tell it apart from two
  // arguments.
  char *argv_[4] = {const_cast<char *>("prog"), const_cast<char *>("a b"),
                    const_cast<char *>("/log"), nullptr};
  PosixShell shell_{"prog", 3, argv_};
};

TEST_F(PosixShellTest, CommandLineTextJoinsTheArguments) {
  EXPECT_EQ(shell_.CommandLine(), "a b /log");
}

TEST_F(PosixShellTest, DateAndTimeTextsHaveTheirFixedForm) {
  EXPECT_TRUE(std::regex_match(shell_.DateText(), std::regex("[01][0-9]-[0-3][0-9]-[0-9]{4}")));
  EXPECT_TRUE(std::regex_match(shell_.TimeText(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
}

// The two appends make "abc\r\n", 5 bytes. ReadBytes always starts at the first byte, so 2 gives
// "ab" and 6 is past the end. After Close the number is unknown and throws.
TEST_F(PosixShellTest, FileIsReadWholeAtItsOpening) {
  std::string path = dir_ + "/f";
  shell_.AppendText(path, "ab");
  shell_.AppendText(path, "c\r\n");
  EXPECT_EQ(shell_.FileLength(path), 5);
  int file = shell_.OpenRead(path);
  // Changed after the open: the reader still sees the file as it was.
  std::ofstream(path, std::ios::trunc) << "replaced by a longer text";
  EXPECT_EQ(shell_.OpenFileLength(file), 5);
  EXPECT_EQ(shell_.ReadBytes(file, 5), "abc\r\n");
  EXPECT_EQ(shell_.ReadBytes(file, 2), "ab");
  EXPECT_THROW(shell_.ReadBytes(file, 6), PlatformError);
  shell_.Close(file);
  EXPECT_THROW(shell_.ReadBytes(file, 1), PlatformError);
}

TEST_F(PosixShellTest, TrustDependsOnOwnerAndWritePermissions) {
  std::string path = dir_ + "/table";
  std::ofstream(path) << "x";
  struct Row {
    mode_t mode;
    uid_t owner;  // 0 stands for this process's own user
    FileTrust want;
  };
  const uid_t stranger = 54321;
  // TrustOf checks the owner first, so a stranger's 0666 file is a foreign owner. Others' write is
  // checked before the group's, so 0666 counts as world-writable and 0646 does too.
  const Row rows[] = {
      {0644, 0, FileTrust::kTrusted},
      {0600, 0, FileTrust::kTrusted},
      {0664, 0, FileTrust::kGroupWritable},
      {0646, 0, FileTrust::kWorldWritable},
      {0666, 0, FileTrust::kWorldWritable},
      {0644, stranger, FileTrust::kForeignOwner},
      {0666, stranger, FileTrust::kForeignOwner},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + " owner " + std::to_string(row.owner));
    // Only root may give a file to another user, so the stranger rows are skipped for any other
    // user.
    if (row.owner != 0 && geteuid() != 0) {
      continue;  // giving a file away takes root
    }
    // A group id of -1 leaves the file's group as it is.
    ASSERT_EQ(chown(path.c_str(), row.owner != 0 ? row.owner : geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
    int file = shell_.OpenRead(path);
    EXPECT_EQ(shell_.OpenFileTrust(file), row.want);
    shell_.Close(file);
  }
  // Root's files are trusted whoever runs the program.
  struct stat info = {};
  info.st_uid = 0;
  info.st_mode = S_IFREG | 0644;
  EXPECT_EQ(TrustOf(info, 1000), FileTrust::kTrusted);
  info.st_uid = 1001;
  EXPECT_EQ(TrustOf(info, 1000), FileTrust::kForeignOwner);
}

TEST_F(PosixShellTest, AppendNeverFollowsALinkAndCreatesNoGroupOrOthersWrite) {
  std::string target = dir_ + "/target", link = dir_ + "/log";
  std::ofstream(target) << "kept";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // O_NOFOLLOW makes the open fail on the link, and the failure maps to "Path/File access error";
  // the target keeps its text.
  try {
    shell_.AppendText(link, "entry\r\n");
    ADD_FAILURE() << "appended through a symbolic link";
  } catch (const PlatformError &error) {
    EXPECT_STREQ(error.what(), "Path/File access error");
  }
  std::ifstream kept(target);
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept");

  // With umask 0 only the mode passed to open decides the bits, so 0644 shows that no group or
  // others' write is set.
  mode_t old_mask = umask(0);
  std::string fresh = dir_ + "/fresh.log";
  shell_.AppendText(fresh, "entry\r\n");
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PosixShellTest, FileOfSixteenMegabytesIsReadAndALargerOneRefused) {
  std::string path = dir_ + "/big";
  std::ofstream(path) << "";
  // 16 << 20 is 16777216 bytes, exactly the largest size read; truncate makes the file without
  // writing its bytes.
  ASSERT_EQ(truncate(path.c_str(), 16 << 20), 0);
  int file = shell_.OpenRead(path);
  EXPECT_EQ(shell_.OpenFileLength(file), 16 << 20);
  shell_.Close(file);
  ASSERT_EQ(truncate(path.c_str(), (16 << 20) + 1), 0);
  EXPECT_THROW(shell_.OpenRead(path), PlatformError);
}

// Both opens use O_NONBLOCK, so neither waits for the other end of the FIFO. The read open is
// refused as not a regular file, and the append open fails without a reader.
TEST_F(PosixShellTest, FifoIsNeitherReadNorAppendedToAndNothingBlocks) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(shell_.OpenRead(fifo), PlatformError);
  EXPECT_THROW(shell_.AppendText(fifo, "x"), PlatformError);
}

TEST_F(PosixShellTest, FileErrorsCarryThePlatformsDescriptions) {
  struct Row {
    const char *what;
    std::function<void()> action;
    const char *description;
  };
  // The directory opens but fails the regular-file check. A missing parent directory gives "File
  // not found". A command line of only blanks is refused before any process starts.
  const Row rows[] = {
      {"open missing", [&] { shell_.OpenRead(dir_ + "/none"); }, "File not found"},
      {"length missing", [&] { shell_.FileLength(dir_ + "/none"); }, "File not found"},
      {"open a directory", [&] { shell_.OpenRead(dir_); }, "Path/File access error"},
      {"append under a missing directory", [&] { shell_.AppendText(dir_ + "/no/f", "x"); },
       "File not found"},
      {"empty command line", [&] { shell_.StartProgram("  ", WindowState::kMinimizedFocus); },
       "Invalid procedure call or argument"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    try {
      row.action();
      ADD_FAILURE() << "no error";
    } catch (const PlatformError &error) {
      EXPECT_STREQ(error.what(), row.description);
    }
  }
}

// A finished child that was not reaped still has its /proc entry, so the entry vanishing means it
// was reaped.
bool IsChild(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  return stat.good();
}

TEST_F(PosixShellTest, StartedProgramRunsWithItsPidAndIsReaped) {
  std::string out = dir_ + "/pid";
  // The child is the /bin/sh that runs the line, so $$ writes the same pid that StartProgram
  // returned.
  int64_t pid = shell_.StartProgram("echo $$ > " + out, WindowState::kMinimizedFocus);
  ASSERT_GT(pid, 0);
  // Polls at most 200 times 10 ms, about two seconds.
  for (int i = 0; i < 200 && IsChild(static_cast<pid_t>(pid)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(IsChild(static_cast<pid_t>(pid))) << "the finished child was not reaped";
  std::ifstream written(out);
  int64_t recorded = 0;
  written >> recorded;
  EXPECT_EQ(recorded, pid);
}

}  // namespace
}  // namespace form
