// authstore over the in-memory host with the Windows path style.
#include "tools/authstore/authstore.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "launcher/common/fake_host.h"
#include "launcher/common/testing/no_directory_change_host.h"

namespace {

using Strings = std::vector<std::string>;

// The root is the executable's directory joined with .. and left unresolved. Every expected path
// below is built on it.
const std::string kRoot = "C:\\srv\\bin\\..";
const std::string kJdkJava = "C:\\java\\bin\\java.exe";
const std::string kJreJava = "C:\\srv\\bin\\..\\jre\\bin\\java.exe";
const std::string kKeys = "C:\\srv\\bin\\..\\keys";
// The three class names authstore places after the launcher, ahead of the keys path and the user's
// arguments.
const Strings kToolClasses = {"quill.security.Login", "quill.security.AuthGUI",
                              "com.quill.server.admin.security.AuthStore"};
// The class path from the root, before the Java home's classes.zip.
const std::string kRootClassPath =
    "C:\\srv\\bin\\..\\admin\\classes;C:\\srv\\bin\\..\\classes;C:\\srv\\bin\\..\\lib\\hull.jar;"
    "C:\\srv\\bin\\..\\lib\\mast.jar;C:\\srv\\bin\\..\\admin\\classes\\hulladmin.zip;";

// Takes head by value, so callers can pass braced lists and get a new vector back.
Strings concat(Strings head, const Strings &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class AuthStoreTest : public testing::Test {
 protected:
  // Every test starts with authstore.exe in C:\srv\bin, a JDK launcher, the root's jre launcher,
  // and a current directory other than the root. The launch directory therefore shows where
  // authstore moved to.
  AuthStoreTest() : host(windows_path_style()) {
    host.executable = "C:\\srv\\bin\\authstore.exe";
    host.add_file(host.executable);
    host.add_directory("C:\\srv\\lib");
    host.add_file(kJdkJava);
    host.add_file(kJreJava);
    host.add_directory("C:\\work");
    host.current_directory = "C:\\work";
    host.environment["PATH"] = "C:\\WINNT\\system32";
  }
  // Passes authstore the same Windows path style the host was built with.
  int run(const Strings &arguments) { return run_authstore(host, windows_path_style(), arguments); }
  // Expects exactly one launch and returns it. If there were none, at() throws, so the test fails
  // rather than reading past the end.
  const FakeHost::Launch &only_launch() {
    EXPECT_EQ(host.launches.size(), 1u);
    return host.launches.at(0);
  }
  FakeHost host;
};

TEST_F(AuthStoreTest, WithJavaHomeTheClassPathTravelsInClasspath) {
  host.environment["JAVA_HOME"] = "C:\\java";
  host.environment["CLASSPATH"] = "C:\\extra.jar";
  // Arguments pass through as separate vector entries, so "a b" stays one argument with its space.
  ASSERT_EQ(run({"-list", "a b"}), 0) << host.error_output;
  const FakeHost::Launch &launch = only_launch();
  EXPECT_EQ(launch.program, kJdkJava);
  EXPECT_EQ(launch.vector, concat(concat({kJdkJava}, kToolClasses), {kKeys, "-list", "a b"}));
  EXPECT_EQ(launch.directory, "C:\\srv");
  // First the root class path, then the JDK's classes.zip with its separator, then the inherited
  // CLASSPATH.
  EXPECT_EQ(launch.environment.at("CLASSPATH"),
            kRootClassPath + "C:\\java\\lib\\classes.zip;C:\\extra.jar");
  // PATH receives the launcher's bin, then the root's bin and lib, then the inherited PATH.
  EXPECT_EQ(launch.environment.at("PATH"),
            "C:\\java\\bin;C:\\srv\\bin\\..\\bin;C:\\srv\\bin\\..\\lib;C:\\WINNT\\system32");
  EXPECT_EQ(host.error_output, "");
}

TEST_F(AuthStoreTest, WithoutJavaHomeTheRootsJreTakesTheClassPathInCp) {
  struct Case {
    const char *name;
    std::optional<std::string> inherited_class_path;
    std::string want_class_path;
  };
  const std::string jre_class_path = kRootClassPath + "C:\\srv\\bin\\..\\jre\\lib\\classes.zip;";
  const Case cases[] = {
      // Nothing inherited: the list ends with its separator.
      {"no CLASSPATH", std::nullopt, jre_class_path},
      {"inherited CLASSPATH", "C:\\extra.jar", jre_class_path + "C:\\extra.jar"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    host.launches.clear();
    // Reset on each row so that one row's CLASSPATH cannot leak into the next.
    host.environment = {{"PATH", "C:\\WINNT\\system32"}};
    if (row.inherited_class_path) {
      host.environment["CLASSPATH"] = *row.inherited_class_path;
    }
    ASSERT_EQ(run({"-x"}), 0) << host.error_output;
    const FakeHost::Launch &launch = only_launch();
    // Without JAVA_HOME the class path goes in -cp instead of the environment.
    EXPECT_EQ(launch.vector, concat(concat({kJreJava, "-cp", row.want_class_path},
                                           kToolClasses),
                                    {kKeys, "-x"}));
    // The environment keeps the CLASSPATH it had.
    auto class_path = launch.environment.find("CLASSPATH");
    // Maps a missing entry to nullopt, so both rows are compared the same way against the
    // optional.
    EXPECT_EQ(class_path == launch.environment.end() ? std::nullopt
                                                     : std::optional(class_path->second),
              row.inherited_class_path);
    EXPECT_EQ(launch.environment.at("PATH"),
              "C:\\srv\\bin\\..\\jre\\bin;C:\\srv\\bin\\..\\bin;C:\\srv\\bin\\..\\lib;"
              "C:\\WINNT\\system32");
  }
}

// SKIFF_HOME overrides the root derived from the executable, and JAVA_EXE overrides the launcher
// under JAVA_HOME. JAVA_HOME still supplies classes.zip.
TEST_F(AuthStoreTest, RootAndJavaLauncherComeFromTheEnvironmentFirst) {
  host.add_directory("D:\\skiff");
  host.add_file("D:\\tools\\java.exe");
  host.environment["SKIFF_HOME"] = "D:\\skiff";
  host.environment["JAVA_HOME"] = "C:\\java";
  host.environment["JAVA_EXE"] = "D:\\tools\\java.exe";
  ASSERT_EQ(run({}), 0) << host.error_output;
  const FakeHost::Launch &launch = only_launch();
  EXPECT_EQ(launch.vector, concat(concat({"D:\\tools\\java.exe"}, kToolClasses),
                                  {"D:\\skiff\\keys"}));
  EXPECT_EQ(launch.directory, "D:\\skiff");
  EXPECT_EQ(launch.environment.at("CLASSPATH"),
            "D:\\skiff\\admin\\classes;D:\\skiff\\classes;D:\\skiff\\lib\\hull.jar;"
            "D:\\skiff\\lib\\mast.jar;D:\\skiff\\admin\\classes\\hulladmin.zip;"
            "C:\\java\\lib\\classes.zip;");
}

TEST_F(AuthStoreTest, ShortFormsForTheLauncherAndAnExistingKeysFileOnly) {
  host.add_file("C:\\Program Files\\JDK 1.1\\bin\\java.exe");
  host.add_file("C:\\PROGRA~1\\JDK11~1\\bin\\java.exe");
  // The launcher's short form is used because that file exists.
  host.short_forms["C:\\Program Files\\JDK 1.1\\bin\\java.exe"] = "C:\\PROGRA~1\\JDK11~1\\bin\\java.exe";
  host.short_forms[kKeys] = "C:\\srv\\keys";
  host.environment["JAVA_HOME"] = "C:\\Program Files\\JDK 1.1";
  struct Case {
    const char *name;
    bool keys_exist;
    std::string want_keys;
  };
  const Case cases[] = {
      // A file that does not exist has no short form: the long path goes unchanged.
      {"no keys file", false, kKeys},
      {"keys file", true, "C:\\srv\\keys"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    host.launches.clear();
    // The rows run in order: the keys file is added in the second row and stays added, so the rows
    // cannot be swapped.
    if (row.keys_exist) {
      host.add_file(kKeys);
    }
    ASSERT_EQ(run({}), 0) << host.error_output;
    const FakeHost::Launch &launch = only_launch();
    EXPECT_EQ(launch.vector, concat(concat({"C:\\PROGRA~1\\JDK11~1\\bin\\java.exe"},
                                           kToolClasses),
                                    {row.want_keys}));
  }
}

TEST_F(AuthStoreTest, FatalProblemsEndWithOneBeforeAnyStart) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> environment;
    bool java_installed;
    bool directory_change_fails;
    std::string want_error;
  };
  const Case cases[] = {
      {"root missing", {{"SKIFF_HOME", "C:\\nowhere"}}, true, false,
       "AuthStore problem: Cannot find directory SKIFF_HOME: C:\\nowhere\n"},
      {"no Java under JAVA_HOME", {{"JAVA_HOME", "C:\\jdk"}}, true, false,
       "AuthStore problem: Cannot locate the Java runtime. Please set JAVA_HOME.\n"},
      {"no Java in the root's jre", {}, false, false,
       "AuthStore problem: Cannot locate the Java runtime. Please set JAVA_HOME.\n"},
      // JAVA_EXE naming nothing is not replaced by the JDK that is there.
      {"JAVA_EXE names nothing", {{"JAVA_HOME", "C:\\java"}, {"JAVA_EXE", "C:\\gone.exe"}}, true,
       false, "AuthStore problem: Cannot locate the Java runtime. Please set JAVA_HOME.\n"},
      {"JAVA_EXE names a directory", {{"JAVA_HOME", "C:\\java"}, {"JAVA_EXE", "C:\\java"}}, true,
       false, "AuthStore problem: Cannot locate the Java runtime. Please set JAVA_HOME.\n"},
      {"cd fails", {{"JAVA_HOME", "C:\\java"}}, true, true,
       "AuthStore problem: Cannot cd to SKIFF_HOME: C:\\srv\\bin\\..\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    // Both hosts are built on every row and fake picks one, so only the cd row uses the host whose
    // directory change fails.
    NoDirectoryChangeHost stuck(windows_path_style());
    FakeHost plain(windows_path_style());
    FakeHost &fake = row.directory_change_fails ? stuck : plain;
    fake.executable = "C:\\srv\\bin\\authstore.exe";
    fake.add_file(fake.executable);
    // Only the JDK launcher is ever added, never the root's jre launcher. Rows without a usable
    // JAVA_HOME or JAVA_EXE therefore find no runtime.
    if (row.java_installed) {
      fake.add_file(kJdkJava);
    }
    // Replaces the whole environment, so there is no PATH and no JAVA_HOME unless the row sets
    // them.
    fake.environment = row.environment;
    // Every row must end with status 1, its message, and no launch.
    EXPECT_EQ(run_authstore(fake, windows_path_style(), {"-x"}), 1);
    EXPECT_EQ(fake.error_output, row.want_error);
    EXPECT_TRUE(fake.launches.empty());
  }
}

TEST_F(AuthStoreTest, RestartsWhileTheToolEndsWith255) {
  using Script = FakeHost::ChildScript;
  struct Case {
    const char *name;
    std::vector<Script> children;
    int want_status;
    size_t want_starts;
    std::string want_error;
  };
  // Builds the message authstore writes before each paced restart.
  auto pause = [](const char *seconds) {
    return "Program C:\\java\\bin\\java.exe asked for a restart less than 10 s after it "
           "started; waiting " + std::string(seconds) + " s before starting it again\n";
  };
  const Case cases[] = {
      // quick restarts are paced: 1 s, then 2 s
      {"255 255 0", {Script::exiting(255), Script::exiting(255), Script::exiting(0)}, 0, 3,
       pause("1") + pause("2")},
      // after a long run, at once
      {"255 then 3", {Script::running_for(20000, 255), Script::exiting(3)}, 3, 2, ""},
      {"cannot be created", {Script::not_created(EACCES)}, 1, 1,
       "C:\\java\\bin\\java.exe: Permission denied\n"},
      // A failed start after a restart still ends the loop.
      {"255 then cannot be created", {Script::exiting(255), Script::not_created(ENOMEM)}, 1, 2,
       pause("1") + "C:\\java\\bin\\java.exe: Cannot allocate memory\n"},
  };
  host.environment["JAVA_HOME"] = "C:\\java";
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    host.launches.clear();
    host.error_output.clear();
    // Each launch consumes the next script in order: exit at once, exit after running for a time,
    // or fail to start with an errno.
    host.children.assign(row.children.begin(), row.children.end());
    EXPECT_EQ(run({"-x"}), row.want_status);
    ASSERT_EQ(host.launches.size(), row.want_starts);
    for (const FakeHost::Launch &launch : host.launches) {
      // Every restart uses the same command line as the first start.
      EXPECT_EQ(launch.vector, host.launches[0].vector);
    }
    if (row.want_starts == 3) {  // the pauses went by before the starts
      // Pauses appear as gaps in the host's millisecond clock: 1000 and then 2000.
      EXPECT_EQ(host.launches[1].at_ms - host.launches[0].at_ms, 1000);
      EXPECT_EQ(host.launches[2].at_ms - host.launches[1].at_ms, 2000);
    }
    EXPECT_EQ(host.error_output, row.want_error);
  }
}

}  // namespace
