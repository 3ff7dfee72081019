// skiffjdk over the in-memory host with the Windows path style.
#include "tools/skiffjdk/skiffjdk.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "launcher/common/fake_host.h"
#include "launcher/common/testing/no_directory_change_host.h"

namespace {

using Strings = std::vector<std::string>;

// kRoot keeps the bin\.. spelling derived from the executable's directory, and every expected path
// is built from it.
const std::string kRoot = "C:\\Skiff Server\\bin\\..";
const std::string kSkiff = "C:\\Skiff Server\\bin\\..\\bin\\skiff.exe";
// Short form of kSkiff registered in short_forms. When the host knows a short form, skiffjdk
// starts skiff by it.
const std::string kShortSkiff = "C:\\SKIFFS~1\\bin\\skiff.exe";
const std::string kJars =
    "C:\\Skiff Server\\bin\\..\\lib\\hull.jar;C:\\Skiff Server\\bin\\..\\lib\\javac.jar";

// Fixture: a fake host with Windows paths and skiffjdk in C:\Skiff Server\bin. skiff can be
// reached by its long and its short path, and lib exists. The work directory is C:\work and PATH
// is set. SKIFF_HOME names a decoy on D:.
class SkiffJdkTest : public testing::Test {
 protected:
  SkiffJdkTest() : host(windows_path_style()) {
    host.executable = "C:\\Skiff Server\\bin\\skiffjdk.exe";
    host.add_file(host.executable);
    host.add_file(kSkiff);
    host.add_file(kShortSkiff);
    host.short_forms[kSkiff] = kShortSkiff;
    host.add_directory("C:\\Skiff Server\\lib");
    host.add_directory("C:\\work");
    host.current_directory = "C:\\work";
    host.environment["PATH"] = "C:\\WINNT\\system32";
    // Another installation named by SKIFF_HOME is never looked at.
    host.add_file("D:\\other\\bin\\skiff.exe");
    host.add_file("D:\\other\\keys");
    host.environment["SKIFF_HOME"] = "D:\\other";
  }
  // The host and the path style are passed separately, and both are Windows here.
  int run(const Strings &arguments) { return run_skiffjdk(host, windows_path_style(), arguments); }
  FakeHost host;
};

TEST_F(SkiffJdkTest, AsksForTheJdkAndTheJarsAndForSslOnlyWithAKeysFile) {
  struct Case {
    const char *name;
    bool keys_file;
    Strings arguments;
    Strings want_vector;
  };
  const Case cases[] = {
      {"no keys file", false, {}, {kShortSkiff, "-nojre", "-classpath", kJars}},
      // The user's "-jre" comes after "-nojre", so skiff takes the user's choice.
      {"keys file", true, {"-jre", "-verbose"},
       {kShortSkiff, "-nojre", "-ssl", "-classpath", kJars, "-jre", "-verbose"}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    // Launches and PATH are reset so each row starts from the fixture's state. The keys file added
    // by the second row is never removed, so that row must stay last.
    host.launches.clear();
    host.environment["PATH"] = "C:\\WINNT\\system32";
    if (row.keys_file) {
      host.add_file(kRoot + "\\keys");
    }
    ASSERT_EQ(run(row.arguments), 0) << host.error_output;
    ASSERT_EQ(host.launches.size(), 1u);
    const FakeHost::Launch &launch = host.launches[0];
    EXPECT_EQ(launch.program, kShortSkiff);
    EXPECT_EQ(launch.vector, row.want_vector);
    // The child's directory is the normalised C:\Skiff Server, while the vector and PATH keep the
    // bin\.. spelling.
    EXPECT_EQ(launch.directory, "C:\\Skiff Server");
    EXPECT_EQ(launch.environment.at("PATH"),
              "C:\\Skiff Server\\bin\\..\\bin;C:\\Skiff Server\\bin\\..\\lib;C:\\WINNT\\system32");
    EXPECT_EQ(host.error_output, "");
  }
}

// With no short forms the long kSkiff is started. With PATH unset, the root's two directories are
// still joined with a trailing semicolon before an empty rest.
TEST_F(SkiffJdkTest, WithoutShortFormsTheLongPathIsStartedAndAMissingPathIsAdded) {
  host.short_forms.clear();
  host.environment.erase("PATH");
  ASSERT_EQ(run({}), 0) << host.error_output;
  ASSERT_EQ(host.launches.size(), 1u);
  EXPECT_EQ(host.launches[0].vector, (Strings{kSkiff, "-nojre", "-classpath", kJars}));
  EXPECT_EQ(host.launches[0].environment.at("PATH"),
            "C:\\Skiff Server\\bin\\..\\bin;C:\\Skiff Server\\bin\\..\\lib;");
}

// Both 255 exits follow long runs, so no wait precedes the restarts. The third launch repeats the
// first vector unchanged.
TEST_F(SkiffJdkTest, RestartsSkiffWhileItEndsWith255) {
  using Script = FakeHost::ChildScript;
  // skiff itself runs long: restarted at once
  host.children = {Script::running_for(20000, 255), Script::running_for(20000, 255),
                   Script::exiting(0)};
  EXPECT_EQ(run({"-norestart"}), 0);
  ASSERT_EQ(host.launches.size(), 3u);
  EXPECT_EQ(host.launches[2].vector, host.launches[0].vector);

  host.launches.clear();
  // The restart's child cannot be created (EACCES), so the run ends with 1 after two launch
  // attempts. The error text follows the short path.
  host.children = {Script::running_for(20000, 255), Script::not_created(EACCES)};
  EXPECT_EQ(run({"-norestart"}), 1);
  EXPECT_EQ(host.launches.size(), 2u);
  EXPECT_EQ(host.error_output, kShortSkiff + ": Permission denied\n");
}

// Each row must end with 1 and its message before any launch, even though SKIFF_HOME names a
// complete installation.
TEST_F(SkiffJdkTest, FatalProblemsEndWithOneBeforeAnyStart) {
  struct Case {
    const char *name;
    std::string executable;
    bool skiff_installed;
    bool directory_change_fails;
    std::string want_error;
  };
  const Case cases[] = {
      // The root is the parent of C:\gone\bin, which does not exist.
      {"root missing", "C:\\gone\\bin\\skiffjdk.exe", false, false,
       "Fatal error: Cannot find SKIFF_HOME\n"},
      {"skiff missing", "C:\\Skiff Server\\bin\\skiffjdk.exe", false, false,
       "Fatal error: Cannot locate Java runtime\n"},
      {"cd fails", "C:\\Skiff Server\\bin\\skiffjdk.exe", true, true,
       "Fatal error: Cannot cd to SKIFF_HOME: C:\\Skiff Server\\bin\\..\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    // Both hosts are built for every row and the reference picks one. NoDirectoryChangeHost is
    // used only for the cd row.
    NoDirectoryChangeHost stuck(windows_path_style());
    FakeHost plain(windows_path_style());
    FakeHost &fake = row.directory_change_fails ? stuck : plain;
    fake.executable = row.executable;
    // Only C:\Skiff Server\bin exists, so the root C:\gone\bin\.. is missing in the first row.
    // skiff is added only for the cd row.
    fake.add_directory("C:\\Skiff Server\\bin");
    if (row.skiff_installed) {
      fake.add_file(kSkiff);
    }
    // SKIFF_HOME naming a complete installation does not rescue a broken one.
    fake.add_file("D:\\other\\bin\\skiff.exe");
    fake.environment["SKIFF_HOME"] = "D:\\other";
    EXPECT_EQ(run_skiffjdk(fake, windows_path_style(), {}), 1);
    EXPECT_EQ(fake.error_output, row.want_error);
    EXPECT_TRUE(fake.launches.empty());
  }
}

}  // namespace
