/*
 * Runs both readers, CheckEventTable and FindIgnoringCase against a fake shell that holds the
 * table file in memory. The fixture stores the contents under kPath and calls a reader with a
 * policy that records each error's text. Tests then assert on the normalised fields, the returned
 * line-end count, byte_count_, trust_ and the errors. The readers append to the fields, so table_
 * is cleared before each new read. Tests that must watch the program end use their own FakeShell
 * and Form.
 */
#include "scheduler/event_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/form/fake_shell.h"

namespace tickrun {
namespace {

using Fields = std::vector<std::string>;

const char kPath[] = "c:\\cron\\tab.txt";

// The nine example lines, each ending with CR LF.
const std::string kExampleLines[] = {
    "0 8 * * 1,3,5 notepad c:\\a.txt",
    "5,10,15 * * * * cmd /c x",
    "!5 * * * * job1",
    "30 7 1 1 05 job2",
    "@15 9 24 12 1999 once.exe",
    "  \t0  12   *  * * spaced  cmd",
    "# comment line",
    "1 2 3 4",
    "@launch startup.exe /x",
};

// Every line ends in CR LF, so the tick reader returns 9 and row 9 stays empty.
std::string ExampleFile() {
  std::string file;
  for (const std::string &line : kExampleLines) {
    file += line + "\r\n";
  }
  return file;
}

class EventTableTest : public ::testing::Test {
 protected:
  // Reads |contents| with the tick reader under a policy that records errors.
  int ReadTick(const std::string &contents) {
    shell_.files[kPath] = contents;
    return ReadTickTable(form_, kPath, recording_, table_, byte_count_, trust_);
  }
  int ReadStartup(const std::string &contents) {
    shell_.files[kPath] = contents;
    return ReadStartupTable(form_, kPath, recording_, table_, trust_);
  }
  Fields RowFields(int row) const {
    return Fields(table_[row].begin(), table_[row].end());
  }

  // shell_ must come before form_, which is built on it, because members are initialised in
  // declaration order. For the same reason, errors_ must exist before recording_, which appends to
  // it.
  form::FakeShell shell_;
  form::Form form_{shell_};
  std::vector<std::string> errors_;
  ErrorPolicy recording_{[this](const form::PlatformError &e) { errors_.push_back(e.what()); }};
  EventTable table_;
  int16_t byte_count_ = 0;
  form::FileTrust trust_ = form::FileTrust::kTrusted;
};

TEST_F(EventTableTest, TickReaderStoresTheNormalisedFields) {
  // "1 2 3 4" keeps its last value "4" unpadded, because that value's look-ahead is the CR, not a
  // comma or blank. The weekday 05 loses its 0 unless field 0 starts with @. "# comment line"
  // starts with "0#", because # is a visible single character.
  const Fields want[] = {
      {"00", "08", "0*", "0*", "1,3,5", "notepad c:\\a.txt"},
      {"05,10,15", "0*", "0*", "0*", "*", "cmd /c x"},
      {"-05", "0*", "0*", "0*", "*", "job1"},
      {"30", "07", "01", "01", "5", "job2"},
      {"@15", "09", "24", "12", "1999", "once.exe"},
      {"00", "12", "0*", "0*", "*", "spaced  cmd"},
      {"0#", "comment", "line", "", "", ""},
      {"01", "02", "03", "4", "", ""},
      {"@launch", "startup.exe", "/x", "", "", ""},
  };
  EXPECT_EQ(ReadTick(ExampleFile()), 9);
  EXPECT_TRUE(errors_.empty());
  for (int row = 0; row < 9; ++row) {
    SCOPED_TRACE(kExampleLines[row]);
    EXPECT_EQ(RowFields(row), want[row]);
  }
  // Nine line ends open row 9, but nothing is placed in it.
  EXPECT_EQ(RowFields(9), Fields(6));
  EXPECT_EQ(byte_count_, static_cast<int16_t>(ExampleFile().size()));
}

TEST_F(EventTableTest, StartupReaderSplitsOnlyAtTheFirstBlank) {
  EXPECT_EQ(ReadStartup(ExampleFile()), 9);
  EXPECT_EQ(RowFields(8), (Fields{"@launch", "startup.exe /x", "", "", "", ""}));
  // The startup reader drops the leading blanks and the tab. Only the first blank after "0"
  // separates, so the second blank of "0  12" stays in field 1.
  EXPECT_EQ(RowFields(5), (Fields{"0", " 12   *  * * spaced  cmd", "", "", "", ""}));
  EXPECT_EQ(RowFields(0), (Fields{"0", "8 * * 1,3,5 notepad c:\\a.txt", "", "", "", ""}));
}

TEST_F(EventTableTest, CheckReportsOnlyLinesWithAScheduleButNoCommand) {
  int last_row = ReadTick(ExampleFile());
  EXPECT_EQ(CheckEventTable(table_, last_row), std::vector<int>{8});

  // A last line without a line end is read whole and matched, but not checked.
  table_.Clear();
  last_row = ReadTick("1 2 3 4\r\n5 6 7 8");
  EXPECT_EQ(last_row, 1);
  EXPECT_EQ(RowFields(1), (Fields{"05", "06", "07", "8", "", ""}));
  // The final 8 is the last byte, so it is appended without passing through the padding rule.
  EXPECT_EQ(CheckEventTable(table_, last_row), std::vector<int>{1});

  table_.Clear();
  last_row = ReadTick("@LAUNCH\r\n#\r\n* * * * *\r\n\r\n");
  EXPECT_EQ(CheckEventTable(table_, last_row), std::vector<int>{3});
}

TEST_F(EventTableTest, LineEndsTabsAndWeekdays) {
  struct Row {
    const char *what;
    std::string contents;
    int last_row;
    Fields row0;
  };
  // The last byte is only appended, never placed, so a final lone CR adds no line end. LF CR is
  // read as CR LF CR: the CR LF ends row 0 and the final CR again does not count. In "!00,06", a 0
  // directly before a last digit (one followed by a comma or blank) is dropped, giving "-0,6".
  const Row rows[] = {
      // CR LF, a lone LF and a lone CR each end a line; LF CR is two line
      // ends. A last CR LF or LF counts, a last lone CR does not.
      {"lone LF", "1 2 * * * a\n3 4 * * * b\n", 2, {"01", "02", "0*", "0*", "*", "a"}},
      {"lone CR", "1 2 * * * a\r", 0, {"01", "02", "0*", "0*", "*", "a"}},
      {"LF CR", "1 2 * * * a\n\r", 1, {"01", "02", "0*", "0*", "*", "a"}},
      {"LF first", "\n1 2 * * * a", 1, {"", "", "", "", "", ""}},
      {"leading tab", "\t5 * * * * t", 0, {"05", "0*", "0*", "0*", "*", "t"}},
      {"tab separators", "5\t*\t*\t*\t*\tt\tu", 0, {"05", "0*", "0*", "0*", "*", "t u"}},
      {"weekday 07", "1 1 1 1 07 x", 0, {"01", "01", "01", "01", "7", "x"}},
      {"weekday 7", "1 1 1 1 7 x", 0, {"01", "01", "01", "01", "7", "x"}},
      {"weekday 00", "1 1 1 1 00 x", 0, {"01", "01", "01", "01", "0", "x"}},
      {"weekday 0 then blanks", "1 1 1 1 0    x", 0, {"01", "01", "01", "01", "0", "x"}},
      {"weekday list", "1 1 1 1 !00,06 x", 0, {"01", "01", "01", "01", "-0,6", "x"}},
      {"exclusion lists", "10,!5 !7 * * * x", 0, {"10,-05", "-07", "0*", "0*", "*", "x"}},
      {"command keeps its signs", "* * * * * a -b !c,#d", 0, {"0*", "0*", "0*", "0*", "*", "a -b !c,#d"}},
      {"two lines", "1 * * * * a\r\n2 * * * * b\r\n", 2, {"01", "0*", "0*", "0*", "*", "a"}},
      {"empty file", "", 0, {"", "", "", "", "", ""}},
      {"one byte", "x", 0, {"x", "", "", "", "", ""}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared on each pass because the readers append to whatever the fields hold.
    table_.Clear();
    EXPECT_EQ(ReadTick(row.contents), row.last_row);
    EXPECT_EQ(RowFields(0), row.row0);
  }
}

TEST_F(EventTableTest, LinesEndingInLfCrLfOrMixedReadAlike) {
  std::string crlf = ExampleFile();
  std::string lf, mixed;
  for (size_t i = 0; i < std::size(kExampleLines); ++i) {
    lf += kExampleLines[i] + "\n";
    mixed += kExampleLines[i] + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
  }
  for (bool tick_reader : {true, false}) {
    std::vector<Fields> want;
    for (const std::string *file : {&crlf, &lf, &mixed}) {
      SCOPED_TRACE(std::string(tick_reader ? "tick: " : "startup: ") + *file);
      table_.Clear();
      EXPECT_EQ(tick_reader ? ReadTick(*file) : ReadStartup(*file), 9);
      std::vector<Fields> got;
      for (int row = 0; row <= 9; ++row) {
        got.push_back(RowFields(row));
      }
      // The CR LF file is read first, and its rows 0 to 9 become what the LF and mixed files must
      // match.
      if (want.empty()) {
        want = got;
      }
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_TRUE(errors_.empty());
}

// count lines of "* * * * * x" with CR LF, 13 bytes each, followed by |last|.
std::string Lines(int count, const std::string &last) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    file += "* * * * * x\r\n";
  }
  return file + last;
}

TEST_F(EventTableTest, NineHundredNinetyNineLineEndsAreTheLimit) {
  struct Row {
    const char *what;
    std::string contents;
    bool stops;
  };
  const Row rows[] = {
      {"999 lines", Lines(999, ""), false},
      {"1000th line without a line end", Lines(999, "5 * * * * last"), false},
      {"1000 lines", Lines(1000, ""), true},
      {"1000th line end followed by more", Lines(1000, "x"), true},
  };
  for (bool tick_reader : {true, false}) {
    for (const Row &row : rows) {
      SCOPED_TRACE(std::string(row.what) + (tick_reader ? " (tick)" : " (startup)"));
      // A fresh shell for each case, so ended and printed reflect only this read.
      form::FakeShell shell;
      form::Form form(shell);
      shell.files[kPath] = row.contents;
      auto table = std::make_unique<EventTable>();
      int last_row = -1;
      shell.Act([&] {
        last_row = tick_reader ? ReadTickTable(form, kPath, recording_, *table, byte_count_, trust_)
                               : ReadStartupTable(form, kPath, recording_, *table, trust_);
      });
      if (row.stops) {
        EXPECT_EQ(shell.ended, 1);
        EXPECT_EQ(shell.printed, std::vector<std::string>{"CRONTAB file too long"});
      } else {
        EXPECT_FALSE(shell.ended);
        EXPECT_EQ(last_row, 999);
        // Row 1000 is the row the 1000th line end would open, and it stays empty below the limit.
        EXPECT_TRUE((*table)[1000][0].empty());
      }
    }
  }
  // The startup reader has no byte limit, so check the tick reader's is not hit.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(EventTableTest, OverlongFileOverflowsTheTickReadersByteCount) {
  const std::string small = "5 * * * * small\r\n";
  // small is 17 bytes, so 32750 blanks bring the file to 32767 bytes, the largest length a signed
  // 16-bit count holds.
  std::string padding(32767 - small.size(), ' ');
  std::string at_limit = small + padding;  // 32767 bytes: reads
  ASSERT_EQ(at_limit.size(), 32767u);
  ReadTick(at_limit);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(byte_count_, 32767);

  // 32768 bytes under a policy that goes on: "Overflow", then the previous count.
  table_.Clear();
  // The previous count is set to small's 17 bytes, so after the overflow only the first line is
  // read.
  byte_count_ = static_cast<int16_t>(small.size());
  // "6 * * * * ignored" is 17 characters, hence the 17 subtracted to reach exactly 32768 bytes.
  std::string over = small + "6 * * * * ignored" + std::string(32768 - small.size() - 17, ' ');
  ASSERT_EQ(over.size(), 32768u);
  EXPECT_EQ(ReadTick(over), 1);
  EXPECT_EQ(errors_, std::vector<std::string>{"Overflow"});
  EXPECT_EQ(byte_count_, static_cast<int16_t>(small.size()));
  EXPECT_EQ(table_[0][5], "small");
  EXPECT_TRUE(table_[1][0].empty());

  // The same file under a policy that ends the program.
  form::FakeShell shell;
  form::Form form(shell);
  shell.files[kPath] = over;
  ErrorPolicy ending([&](const form::PlatformError &e) {
    shell.ReportError(e.what());
    shell.End(1);
  });
  shell.Act([&] { ReadTickTable(form, kPath, ending, table_, byte_count_, trust_); });
  EXPECT_EQ(shell.ended, 1);
  EXPECT_EQ(shell.reported, std::vector<std::string>{"Overflow"});

  // The startup reader reads it all.
  table_.Clear();
  errors_.clear();
  // The second line has no line end, so the count is 1, yet its first word 6 still lands in row 1.
  EXPECT_EQ(ReadStartup(over), 1);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(table_[1][0], "6");
}

TEST_F(EventTableTest, MissingOrVanishedFileReadsAsEmptyWithOneErrorPerFailingStep) {
  // Never read: the open and the length fail, and there is nothing to read.
  EXPECT_EQ(ReadTickTable(form_, "c:\\none", recording_, table_, byte_count_, trust_), 0);
  // byte_count_ is still 0 from the fixture, so no read is tried.
  EXPECT_EQ(errors_, (std::vector<std::string>{"File not found", "Bad file name or number"}));

  // Gone after a good read: the read of the previous length fails as well.
  errors_.clear();
  table_.Clear();
  EXPECT_EQ(ReadTick("5 * * * * x\r\n"), 1);
  ASSERT_TRUE(errors_.empty());
  shell_.files.erase(kPath);
  table_.Clear();
  EXPECT_EQ(ReadTickTable(form_, kPath, recording_, table_, byte_count_, trust_), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{"File not found", "Bad file name or number",
                                               "Bad file name or number"}));
  EXPECT_EQ(RowFields(0), Fields(6));
  // The 13 bytes of the earlier read remain in byte_count_. trust_ stays kTrusted because
  // OpenTable sets it before the open fails.
  EXPECT_EQ(byte_count_, 13);
  EXPECT_EQ(trust_, form::FileTrust::kTrusted);
}

TEST_F(EventTableTest, TableOthersMayChangeIsNotRead) {
  for (form::FileTrust trust : {form::FileTrust::kForeignOwner, form::FileTrust::kGroupWritable,
                                form::FileTrust::kWorldWritable}) {
    for (bool tick_reader : {true, false}) {
      // trust * 2 + tick_reader gives each pair of trust and reader a distinct trace number.
      SCOPED_TRACE(static_cast<int>(trust) * 2 + tick_reader);
      shell_.trust[kPath] = trust;
      table_.Clear();
      // Preset to 7 to show that a refused table leaves byte_count_ untouched.
      byte_count_ = 7;
      EXPECT_EQ(tick_reader ? ReadTick("5 * * * * x\r\n") : ReadStartup("@launch x\r\n"), 0);
      EXPECT_EQ(trust_, trust);
      EXPECT_EQ(RowFields(0), Fields(6));
      EXPECT_EQ(byte_count_, 7);
    }
  }
  EXPECT_TRUE(errors_.empty()) << errors_[0];
  shell_.trust.clear();
  EXPECT_EQ(ReadTick("5 * * * * x\r\n"), 1);
  EXPECT_EQ(trust_, form::FileTrust::kTrusted);
}

TEST(FindIgnoringCase, PositionsCountFromOne) {
  // "@launch" starts at index 1, reported as 2, and "05" at index 4 of "10,-05" is reported as 5.
  // A text shorter than |what| gives 0.
  EXPECT_EQ(FindIgnoringCase("x@LaUnCh", "@launch"), 2u);
  EXPECT_EQ(FindIgnoringCase("10,-05", "05"), 5u);
  EXPECT_EQ(FindIgnoringCase("", "05"), 0u);
  EXPECT_EQ(FindIgnoringCase("0", "05"), 0u);
}

}  // namespace
}  // namespace tickrun
