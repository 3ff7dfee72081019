// dsnsweep end to end: the real program and unixODBC's installer over an
// odbcinst.ini and odbc.ini of the test's own (ODBCSYSINI points at them).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dsnsweep/config_data_source.h"

namespace {

// The exact lines the program prints on stdout after removing each data source. An empty stdout
// means nothing was removed.
constexpr const char *kPeltaMessage = "Succeed removing pelta data source!\n";
constexpr const char *kLumometaMessage = "Succeed removing lumometa data source!\n";
// The driver list written to odbcinst.ini. Data sources whose Driver names SQL Server, or that
// driver's library path, are the ones removed.
constexpr const char *kDrivers =
    "[SQL Server]\nDriver = /opt/sqlserver/lib/libsqlsrv.so\n\n"
    "[PostgreSQL]\nDriver = /usr/lib/psqlodbcw.so\n";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Returns an empty string for a missing file, because the stream then reads nothing.
std::string read_file(const std::filesystem::path &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class Dsnsweep : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary directory holding odbcinst.ini. odbc.ini is written only by
  // the tests that need it.
  void SetUp() override {
    char pattern[] = "/tmp/dsnsweep_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "odbcinst.ini") << kDrivers;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write_data_sources(const std::string &text) { std::ofstream(dir_ / "odbc.ini") << text; }
  std::string data_sources() { return read_file(dir_ / "odbc.ini"); }
  bool defines(const std::string &dsn) {
    return data_sources().find("[" + dsn + "]") != std::string::npos;
  }

  // Runs |program| with the test's ODBC files and |extra| environment
  // entries ("NAME=value"), capturing both output streams.
  Outcome run(const std::vector<std::string> &extra = {},
              const std::vector<std::string> &args = {},
              const char *program = DSNSWEEP_PROGRAM) {
    std::filesystem::path out = dir_ / "stdout", err = dir_ / "stderr";
    // The child sets the environment, redirects its output and execs, so none of this touches the
    // test process.
    pid_t child = fork();
    if (child == 0) {
      setenv("ODBCSYSINI", dir_.c_str(), 1);
      setenv("HOME", dir_.c_str(), 1);  // no user data sources of the machine's
      // Both are unset so that the installer's file locations come from ODBCSYSINI alone.
      unsetenv("ODBCINSTINI");
      unsetenv("ODBCINI");
      for (const std::string &entry : extra) {
        // putenv stores the pointer rather than a copy, so each entry must stay alive until execv.
        // It does, because extra is not changed in the child.
        putenv(const_cast<char *>(entry.c_str()));
      }
      // stdout and stderr go to files in the test directory, truncated on each run, and are read
      // back after the child exits.
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      std::vector<char *> argv = {const_cast<char *>(program)};
      for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(program, argv.data());
      // Reached only when execv fails. 127 then becomes the Outcome status.
      _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A child ended by a signal is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  std::filesystem::path dir_;
};

TEST_F(Dsnsweep, RemovesTheTwoDataSourcesOfTheNamedDriverOnly) {
  struct Row {
    const char *label;
    const char *data_sources;
    std::string want_out;
    std::vector<std::string> want_gone;
    std::vector<std::string> want_kept;
  };
  const Row rows[] = {
      {"both present",
       "[pelta]\nDriver = SQL Server\nServer = db1\n\n[keep]\nDriver = PostgreSQL\n\n"
       "[lumometa]\nDriver=SQL Server\n",
       std::string(kPeltaMessage) + kLumometaMessage,
       {"pelta", "lumometa"},
       {"keep"}},
      {"only lumometa present", "[lumometa]\nDriver = SQL Server\n", kLumometaMessage,
       {"lumometa"}, {}},
      {"pelta under another driver left alone",
       "[pelta]\nDriver = PostgreSQL\n\n[lumometa]\nDriver = SQL Server\n", kLumometaMessage,
       {"lumometa"}, {"pelta"}},
      {"pelta without a driver left alone", "[pelta]\nServer = db1\n", "", {}, {"pelta"}},
      {"driver named by its library", "[pelta]\nDriver = /opt/sqlserver/lib/libsqlsrv.so\n",
       kPeltaMessage, {"pelta"}, {}},
      {"driver name in other case", "[pelta]\nDriver = sql server\n", kPeltaMessage, {"pelta"},
       {}},
      {"neither present", "[keep]\nDriver = SQL Server\n", "", {}, {"keep"}},
      {"empty file", "", "", {}, {}},
  };
  // Each row overwrites odbc.ini and runs twice. The second run must print nothing, which shows
  // the first run left no matching data source behind.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    write_data_sources(row.data_sources);
    Outcome first = run();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, row.want_out);
    EXPECT_EQ(first.err, "");
    for (const std::string &dsn : row.want_gone) {
      EXPECT_FALSE(defines(dsn)) << dsn << " still in odbc.ini:\n" << data_sources();
    }
    for (const std::string &dsn : row.want_kept) {
      EXPECT_TRUE(defines(dsn)) << dsn << " lost from odbc.ini:\n" << data_sources();
    }
    Outcome second = run();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "") << "a second run finds nothing to remove";
  }
}

TEST_F(Dsnsweep, WithoutDataSourceFileNothingIsRemoved) {
  // No odbc.ini was written, so there is nothing to remove, and the arguments change nothing.
  Outcome result = run({}, {"-x", "pelta"});  // arguments are ignored
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(Dsnsweep, UserDataSourcesAreLeftAlone) {
  const char *user_sources = "[pelta]\nDriver = SQL Server\n";
  // HOME points at the test directory, so this is the user data source file. The system file is
  // the one under ODBCSYSINI.
  std::ofstream(dir_ / ".odbc.ini") << user_sources;  // HOME is the test directory
  write_data_sources("[lumometa]\nDriver = SQL Server\n");
  Outcome result = run();
  EXPECT_EQ(result.out, kLumometaMessage);
  EXPECT_EQ(read_file(dir_ / ".odbc.ini"), user_sources);
}

TEST_F(Dsnsweep, MissingInstallerIsReportedOncePerRequest) {
  const char *data = "[pelta]\nDriver = SQL Server\n\n[lumometa]\nDriver = SQL Server\n";
  write_data_sources(data);
  // This build has no installer. It prints the error once for each of the two removals it attempts
  // and leaves odbc.ini unchanged.
  Outcome result = run({}, {}, DSNSWEEP_MISSING_INSTALLER_PROGRAM);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string line = std::string(kInstallerErrorTitle) + ": " + kInstallerMissingText + "\n";
  // Pins the exact wording of the title and text constants.
  EXPECT_EQ(line,
            "ODBC Installer Error: The ODBC installer library (libodbcinst.so.2) is not "
            "installed on this system.\n");
  EXPECT_EQ(result.err, line + line);
  EXPECT_EQ(data_sources(), data);
}

TEST_F(Dsnsweep, LibraryWithoutTheInstallerCallsCountsAsMissing) {
  write_data_sources("[pelta]\nDriver = SQL Server\n");
  Outcome result = run({}, {}, DSNSWEEP_LIBC_INSTALLER_PROGRAM);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Two error lines, one per removal request, even though only pelta is in the file.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2);
  EXPECT_TRUE(defines("pelta"));
}

// The program used to take its installer from this variable; run as root
// (sudo -E, an installer script) that was someone else's code as root.
TEST_F(Dsnsweep, InstallerNamedByTheEnvironmentIsNeverLoaded) {
  std::string marker = (dir_ / "marker").string();
  write_data_sources("[pelta]\nDriver = SQL Server\n");
  // Both entries reach the child through putenv. If the marker library were loaded, it would
  // create the file named by DSNSWEEP_TEST_MARKER.
  Outcome result = run({"DSNSWEEP_ODBCINST_LIBRARY=" DSNSWEEP_MARKER_LIBRARY,
                        "DSNSWEEP_TEST_MARKER=" + marker});
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the library named by the environment was loaded";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPeltaMessage) << "the system's installer did the work";
  EXPECT_EQ(result.err, "");

  // The marker library does leave its marker when it is loaded.
  setenv("DSNSWEEP_TEST_MARKER", marker.c_str(), 1);
  void *library = dlopen(DSNSWEEP_MARKER_LIBRARY, RTLD_NOW);
  unsetenv("DSNSWEEP_TEST_MARKER");
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_TRUE(std::filesystem::exists(marker));
  dlclose(library);
}

TEST(DsnsweepAttributes, FindsTheKeywordInTheList) {
  struct Row {
    const char *label;
    std::string attributes;  // includes the final empty text
    std::optional<std::string> want;
  };
  using namespace std::string_literals;
  const Row rows[] = {
      {"single pair", "DSN=pelta\0\0"s, "pelta"},
      {"keyword in other case", "dsn=pelta\0\0"s, "pelta"},
      {"later pair", "UID=sa\0DSN=lumometa\0\0"s, "lumometa"},
      {"empty value", "DSN=\0\0"s, ""},
      {"no such keyword", "UID=sa\0\0"s, std::nullopt},
      // A keyword that only starts like DSN is another keyword.
      {"longer keyword", "DSNX=pelta\0\0"s, std::nullopt},
      {"no equals sign", "DSN\0\0"s, std::nullopt},
      {"empty list", "\0"s, std::nullopt},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // The attributes are NUL-separated keyword=value pairs ending at an empty text. The keyword
    // must match in full, without regard to case.
    EXPECT_EQ(attribute_value(row.attributes.c_str(), "DSN"), row.want);
  }
}

TEST(DsnsweepRequests, OnlySystemRemovalOfANamedDataSourceIsServed) {
  char pattern[] = "/tmp/dsnsweep_request.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  // Set in the test process itself, because config_data_source runs here rather than in a child.
  // It is unset at the end.
  setenv("ODBCSYSINI", dir.c_str(), 1);
  std::ofstream(dir / "odbcinst.ini") << kDrivers;
  struct Row {
    const char *label;
    int request;
    const char *driver;
    std::string attributes;
    bool want;
  };
  using namespace std::string_literals;
  const Row rows[] = {
      {"user data source request", ODBC_REMOVE_DSN, "SQL Server", "DSN=pelta\0\0"s, false},
      {"add request", ODBC_ADD_SYS_DSN, "SQL Server", "DSN=pelta\0\0"s, false},
      {"no DSN attribute", ODBC_REMOVE_SYS_DSN, "SQL Server", "UID=sa\0\0"s, false},
      {"no driver", ODBC_REMOVE_SYS_DSN, nullptr, "DSN=pelta\0\0"s, false},
      {"system removal", ODBC_REMOVE_SYS_DSN, "SQL Server", "DSN=pelta\0\0"s, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // Rewritten before each row, so every row starts with pelta defined under SQL Server.
    std::ofstream(dir / "odbc.ini") << "[pelta]\nDriver = SQL Server\n";
    // Only a system removal with a driver and a DSN attribute returns true, and only that row
    // leaves pelta gone from the file.
    EXPECT_EQ(config_data_source("libodbcinst.so.2", row.request, row.driver,
                                 row.attributes.c_str()),
              row.want);
    EXPECT_EQ(read_file(dir / "odbc.ini").find("[pelta]") == std::string::npos, row.want);
  }
  unsetenv("ODBCSYSINI");
  std::filesystem::remove_all(dir);
}

}  // namespace
