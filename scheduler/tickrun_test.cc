/*
 * Unit tests of the tickrun form, run through form::FakeShell, which supplies the program's files,
 * fixed clock, process starts, message boxes and input events. The first test checks only
 * command-line parsing. The fixture builds a shell, a form on it and the program on the form, and
 * Start runs the form with a command line. Each test then reads back what the shell recorded
 * (files, boxes, starts, warnings, reports and the end status) and the program's switches and
 * controls.
 */
#include "scheduler/tickrun.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/form/fake_shell.h"

namespace tickrun {
namespace {

TEST(CommandLine, PathAndSwitches) {
  // The switch columns are ints compared with 1, while hide is a bool compared directly.
  struct Row {
    const char *line;
    const char *path;
    int continue_on_error, log, no_update;
    bool hide;
  };
  // The expected path is the text before the first " /", or the whole line when there is none.
  // Switches match in any case and with no space between them, and "/Logfile" counts as /Log.
  const Row rows[] = {
      {"f:\\system\\util\\crontab.txt /noupdate /hide /log", "f:\\system\\util\\crontab.txt", 0, 1, 1, true},
      {"c:\\my files\\cron.txt /log", "c:\\my files\\cron.txt", 0, 1, 0, false},
      // Begins with a switch: no " /" in it, so all of it is the path.
      {"/log", "/log", 0, 1, 0, false},
      {"\"c:\\q\" /CONTINUEONERROR /Logfile", "\"c:\\q\"", 1, 1, 0, false},
      {"tab.txt /ContinueOnError/NoUpdate/HIDE", "tab.txt", 1, 0, 1, true},
      {"tab.txt", "tab.txt", 0, 0, 0, false},
      {" tab.txt  /log", " tab.txt ", 0, 1, 0, false},  // nothing is trimmed
      // Switches are found inside the path too; a relative path avoids that.
      {"/srv/log/tab", "/srv/log/tab", 0, 1, 0, false},
      {"log/tab", "log/tab", 0, 0, 0, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(PathFromCommandLine(row.line), row.path);
    EXPECT_EQ(HasSwitch(row.line, "/ContinueOnError"), row.continue_on_error == 1);
    EXPECT_EQ(HasSwitch(row.line, "/Log"), row.log == 1);
    EXPECT_EQ(HasSwitch(row.line, "/NoUpdate"), row.no_update == 1);
    EXPECT_EQ(HasSwitch(row.line, "/Hide"), row.hide);
  }
  // ".log" is appended to the whole path, after any extension it already has.
  EXPECT_EQ(LogPathFor("c:\\cron\\tab"), "c:\\cron\\tab.log");
  EXPECT_EQ(LogPathFor("c:\\cron\\tab.txt"), "c:\\cron\\tab.txt.log");
}

class TickrunTest : public ::testing::Test {
 protected:
  // The command line is set before Run, which reads it while the form starts.
  void Start(const std::string &command_line) {
    shell_.command_line = command_line;
    shell_.Run(form_);
  }
  std::string Log(const std::string &table = "c:\\cron\\tab.txt") { return shell_.files[table + ".log"]; }

  // Declaration order matters here: form_ is built on shell_ and program_ on form_, and members
  // are constructed in this order.
  form::FakeShell shell_;
  form::Form form_{shell_};
  Tickrun program_{form_};
};

TEST_F(TickrunTest, HelpBoxTextAndTheEndOfTheProgram) {
  const std::string help =
      "Command line switches are:\r\n"
      "\r\n"
      "/NoUpdate                 Do not reload event table each minute\r\n"
      "/Hide                            Hide Tickrun when running\r\n"
      "/Log                              Turn on logging\r\n"
      "/ContinueOnError     Do not exit program on errors\r\n"
      "\r\n"
      "Path to event file must be specified at command line:\r\n"
      " example:  tickrun f:\\system\\util\\crontab.txt /noupdate /hide /log";
  // The fixed lines, then a note on switches found inside the path.
  EXPECT_EQ(HelpText().substr(0, help.size() + 4), help + "\r\n\r\n");
  // The note on switches found inside a path cites the same example as the parsing rows.
  EXPECT_NE(HelpText().find("/srv/log/tab"), std::string::npos);
  struct Row {
    const char *line;
    int status;
  };
  // A line with no path ends with 1, and an explicit help request ends with 0.
  const Row rows[] = {{"", 1}, {"tab.txt /?", 0}, {"tab.txt /HELP", 0}, {"--help", 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.line);
    // Each row gets its own shell, form and program, so boxes and the end status do not carry over
    // between rows.
    form::FakeShell shell;
    form::Form form(shell);
    Tickrun program(form);
    // The table holds a launch line, so an empty started list shows that help stops the program
    // before its startup scan.
    shell.files["tab.txt"] = "@launch never\r\n";
    shell.command_line = row.line;
    shell.Run(form);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, HelpText());
    EXPECT_EQ(shell.boxes[0].title, "Tickrun 1.91");
    EXPECT_EQ(shell.ended, row.status);
    EXPECT_TRUE(shell.started.empty());
    EXPECT_FALSE(program.Timer1.Enabled());
  }
}

TEST_F(TickrunTest, StartupLogsInOrderAndRunsTheLaunchLines) {
  // Launch lines match in any case. The timed row is not run at start, even though its minute and
  // hour match the clock.
  shell_.files["c:\\cron\\tab.txt"] =
      "@launch first.exe /a  b\r\n"
      "5 14 * * * not-at-start\r\n"
      "@LAUNCH second\r\n";
  // Each start takes the next queued result: first task id 77, then a failure with its message.
  shell_.next_starts.push_back({77, ""});
  shell_.next_starts.push_back({0, "File not found"});
  Start("c:\\cron\\tab.txt /log /noupdate");
  EXPECT_FALSE(shell_.ended);
  EXPECT_EQ(program_.EventFile, "c:\\cron\\tab.txt");
  // Each entry starts with CRLF and the time. A launch result goes on an indented line of its own,
  // and the double space in the command is kept.
  EXPECT_EQ(Log(),
            "\r\n05-12-1999 14:05:05 Tickrun Launched\r\n"
            "\r\n05-12-1999 14:05:05 Log_Switch set to True\r\n"
            "\r\n05-12-1999 14:05:05 NoUpdate_Switch set to True\r\n"
            "\r\n05-12-1999 14:05:05 Launching first.exe /a  b\r\n"
            "     Launched with Task ID  77\r\n"
            "\r\n05-12-1999 14:05:05 Launching second\r\n"
            "     LAUNCH FAILED\r\n");
  // Check1, Check2 and Check3 mirror ContinueOnError, Log and NoUpdate, as set by the switches.
  EXPECT_EQ(program_.Check1.Value(), 0);
  EXPECT_EQ(program_.Check2.Value(), 1);
  EXPECT_EQ(program_.Check3.Value(), 1);
  EXPECT_TRUE(program_.Timer1.Enabled());
  // The timer ticks once a minute.
  EXPECT_EQ(program_.Timer1.Interval(), 60000);
  EXPECT_TRUE(form_.Visible());
  EXPECT_EQ(program_.Text1.Caption(), "Using: c:\\cron\\tab.txt");
}

TEST_F(TickrunTest, HideKeepsTheFormInvisible) {
  shell_.files["f:\\system\\util\\crontab.txt"] = "";
  Start("f:\\system\\util\\crontab.txt /noupdate /hide /log");
  EXPECT_FALSE(form_.Visible());
  EXPECT_EQ(program_.ContinueOnError_Switch, 0);
  EXPECT_EQ(program_.Log_Switch, 1);
  EXPECT_EQ(program_.NoUpdate_Switch, 1);
}

TEST_F(TickrunTest, MissingTableAtStartLaunchesNothingAndSaysNothing) {
  // With /ContinueOnError a missing table is not reported, and the timer still starts.
  Start("c:\\cron\\tab.txt /ContinueOnError");
  EXPECT_FALSE(shell_.ended);
  EXPECT_TRUE(shell_.started.empty());
  EXPECT_TRUE(shell_.reported.empty());
  EXPECT_TRUE(program_.Timer1.Enabled());
}

TEST_F(TickrunTest, StartupScanRunsNoLaunchLineOfATableOthersMayChange) {
  shell_.files["c:\\cron\\tab.txt"] = "@launch evil\r\n";
  // Marking the table writable by others must keep its launch lines from running.
  shell_.trust["c:\\cron\\tab.txt"] = form::FileTrust::kWorldWritable;
  Start("c:\\cron\\tab.txt /log");
  EXPECT_FALSE(shell_.ended);
  EXPECT_TRUE(shell_.started.empty());
  // The refusal is both warned and logged, and each names the table path.
  EXPECT_EQ(shell_.warnings,
            std::vector<std::string>{"Event table not run: writable by others (c:\\cron\\tab.txt)"});
  EXPECT_NE(Log().find(" Event table not run: writable by others (c:\\cron\\tab.txt)\r\n"),
            std::string::npos);
  EXPECT_TRUE(program_.Timer1.Enabled());
}

TEST_F(TickrunTest, UnwritableLogAtStartIsSkipped) {
  // The log cannot be written, yet the launch still happens and the program goes on.
  shell_.unwritable.insert("c:\\cron\\tab.txt.log");
  shell_.files["c:\\cron\\tab.txt"] = "@launch job\r\n";
  Start("c:\\cron\\tab.txt /log");
  EXPECT_FALSE(shell_.ended);
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_TRUE(program_.Timer1.Enabled());
}

TEST_F(TickrunTest, LayoutCentresTheGroupAndResizeWritesNoEntry) {
  shell_.files["c:\\cron\\tab.txt"] = "";
  Start("c:\\cron\\tab.txt /log");
  std::string log_after_start = Log();
  shell_.Resize(form_, 12001, 9001);
  // Integer division gives 4500 and 6000, so Command1, for example, sits at top 3250 and left
  // 2800.
  int h = 9001 / 2, w = 12001 / 2;
  struct Row {
    form::Control *control;
    int top, left;
  };
  const Row rows[] = {
      {&program_.Command1, h - 1250, w - 3200}, {&program_.Shape1, h - 1250, w + 200},
      {&program_.Check1, h - 1000, w + 500},    {&program_.Check2, h - 700, w + 500},
      {&program_.Check3, h - 400, w + 500},     {&program_.Text1, h + 450, w - 3200},
      {&program_.Text2, h + 950, w - 3200},     {&program_.AliveCheck, 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.control->Name());
    EXPECT_EQ(row.control->Top(), row.top);
    EXPECT_EQ(row.control->Left(), row.left);
  }
  EXPECT_EQ(program_.Command1.Width(), 3000);
  EXPECT_EQ(program_.Text2.Height(), 300);
  // Resizing adds nothing to the log.
  EXPECT_EQ(Log(), log_after_start);
}

TEST_F(TickrunTest, CheckBoxClicksSetTheSwitchesAndWriteTheirEntries) {
  shell_.files["c:\\cron\\tab.txt"] = "";
  Start("c:\\cron\\tab.txt");
  // Logging off: Check1 and Check3 write nothing.
  shell_.ClickCheckBox(program_.Check1);
  shell_.ClickCheckBox(program_.Check3);
  EXPECT_EQ(program_.ContinueOnError_Switch, 1);
  EXPECT_EQ(program_.NoUpdate_Switch, 1);
  EXPECT_EQ(shell_.files.count("c:\\cron\\tab.txt.log"), 0u);
  // The clock is moved so these entries differ in time from the start's.
  shell_.clock.second = 6;
  shell_.ClickCheckBox(program_.Check2);  // creates the log
  shell_.ClickCheckBox(program_.Check1);
  shell_.ClickCheckBox(program_.Check3);
  // Turning logging off still writes its own entry, which is the last one.
  shell_.ClickCheckBox(program_.Check2);
  EXPECT_EQ(program_.Log_Switch, 0);
  EXPECT_EQ(Log(),
            "\r\n05-12-1999 14:05:06 Log_Switch set to True\r\n"
            "\r\n05-12-1999 14:05:06 ContinueOnError_Switch set to False\r\n"
            "\r\n05-12-1999 14:05:06 NoUpdate_Switch set to False\r\n"
            "\r\n05-12-1999 14:05:06 Log_Switch set to False\r\n");
  EXPECT_FALSE(shell_.ended);
}

TEST_F(TickrunTest, SwitchEntryThatCannotBeWrittenEndsTheProgram) {
  shell_.files["c:\\cron\\tab.txt"] = "";
  Start("c:\\cron\\tab.txt");
  // The log becomes unwritable only after the start, so the failure comes from the click.
  shell_.unwritable.insert("c:\\cron\\tab.txt.log");
  shell_.ClickCheckBox(program_.Check2);
  // Without /ContinueOnError the write error is reported and the program ends with 1.
  EXPECT_EQ(shell_.ended, 1);
  EXPECT_EQ(shell_.reported, std::vector<std::string>{"Permission denied"});
}

TEST_F(TickrunTest, AliveCheckCountsToNinetyNineAndStartsAgain) {
  for (int i = 1; i <= 100; ++i) {
    // Buttons 1 and 2 alternate, and each press counts.
    shell_.PressButton(program_.AliveCheck, i % 2 == 0 ? 2 : 1);
    if (i == 99) {
      EXPECT_EQ(program_.AliveCheck.Caption(), "99");
    }
  }
  // The hundredth press wraps the count from 99 to 0.
  EXPECT_EQ(program_.AliveCheck.Caption(), "0");
}

TEST_F(TickrunTest, StatusShowsTheLogSizeAndTurnsRedAtFiveThousandKilobytes) {
  program_.EventFile = "c:\\cron\\tab.txt";
  struct Row {
    size_t bytes;
    const char *text;
    int32_t colour;
  };
  // Sizes are divided by 1024 and truncated: 12800 gives 12, 5119999 gives 4999, and 5120000 gives
  // exactly 5000, the first red value.
  const Row rows[] = {
      {12800, "Log file length:  12kB", form::kLightGrey},
      {5119999, "Log file length:  4999kB", form::kLightGrey},
      {5120000, "Log file length:  5000kB", form::kRed},
  };
  ErrorPolicy ignore;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.bytes);
    shell_.files["c:\\cron\\tab.txt.log"] = std::string(row.bytes, 'x');
    program_.RefreshStatus(ignore);
    EXPECT_EQ(program_.Text2.Caption(), row.text);
    EXPECT_EQ(program_.Text2.BackColor(), row.colour);
  }
  // A vanished log keeps the last text and never shows red.
  shell_.files.erase("c:\\cron\\tab.txt.log");
  program_.RefreshStatus(ignore);
  EXPECT_EQ(program_.Text2.Caption(), "Log file length:  5000kB");
  EXPECT_EQ(program_.Text2.BackColor(), form::kLightGrey);
  // A refresh also sets Command1's status line and Text1's table path.
  EXPECT_EQ(program_.Command1.Caption(), "Tickrun OK At 14:05:05");
  EXPECT_EQ(program_.Text1.Caption(), "Using: c:\\cron\\tab.txt");
}

TEST_F(TickrunTest, Command1AndTextBoxHandlers) {
  program_.EventFile = "c:\\cron\\tab.txt";
  program_.Text2.SetCaption("Log file length:  1kB");
  // Held down: the credit line; released: the status again.
  program_.Command1_MouseDown(1);
  EXPECT_EQ(program_.Command1.Caption(), kCreditLine);
  shell_.PressButton(program_.Command1);
  // After the release the status and the table path return, and Text2 keeps the size set above.
  EXPECT_EQ(program_.Command1.Caption(), "Tickrun OK At 14:05:05");
  EXPECT_EQ(program_.Text1.Caption(), "Using: c:\\cron\\tab.txt");
  EXPECT_EQ(program_.Text2.Caption(), "Log file length:  1kB");
  // A right or middle press shows the credit line and leaves it there.
  for (int button : {2, 4}) {
    SCOPED_TRACE(button);
    shell_.PressButton(program_.Command1, button);
    EXPECT_EQ(program_.Command1.Caption(), kCreditLine);
  }
  shell_.DoubleClick(program_.Text1);
  shell_.DoubleClick(program_.Text2);
  // The double clicks open the table and then its log, in that order.
  EXPECT_EQ(shell_.editors, (std::vector<std::string>{"c:\\cron\\tab.txt", "c:\\cron\\tab.txt.log"}));
}

}  // namespace
}  // namespace tickrun
