// End to end: the built authstore installed in a server root, starting the fake Java
// launcher as a JDK (JAVA_HOME) or as the root's own JRE.
#include <filesystem>

#include "launcher/common/testing/tool_end_to_end.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Builds a server root under top_ with the built authstore in root/bin. The fake Java launcher is
// copied both into a JDK at top_/jdk and into the root's jre, so each test selects which one runs
// through the environment it sets.
class AuthStoreEndToEnd : public ToolEndToEnd {
 protected:
  void SetUp() override {
    ToolEndToEnd::SetUp();
    root_ = top_ + "/root";
    for (const std::string &dir : {root_ + "/bin", root_ + "/jre/bin", top_ + "/jdk/bin"}) {
      fs::create_directories(dir);
    }
    fs::copy_file(AUTHSTORE_PATH, root_ + "/bin/authstore");
    fs::copy_file(FAKE_JAVA_PATH, top_ + "/jdk/bin/java");
    fs::copy_file(FAKE_JAVA_PATH, root_ + "/jre/bin/java");
  }
  // The tests pass one exit status per expected fake Java run. For example, "255 255 0" means
  // three runs.
  ProgramResult run(const Strings &arguments, const std::string &statuses) {
    return ToolEndToEnd::run(root_ + "/bin/authstore", arguments, statuses);
  }
  // The class path that authstore composes from the root as it finds it.
  std::string class_path(const std::string &java_home) {
    // The root is the executable's directory plus /bin/.., left unresolved as authstore builds it.
    // The list ends with a colon, so an inherited CLASSPATH is appended directly after it.
    const std::string root = root_ + "/bin/..";
    return root + "/admin/classes:" + root + "/classes:" + root + "/lib/hull.jar:" + root +
           "/lib/mast.jar:" + root + "/admin/classes/hulladmin.zip:" + java_home +
           "/lib/classes.zip:";
  }

  std::string root_;
};

TEST_F(AuthStoreEndToEnd, ToolAskingTwiceForARestartRunsThreeTimesAndEndsWithZero) {
  environment_["JAVA_HOME"] = top_ + "/jdk";
  environment_["CLASSPATH"] = "/opt/extra.jar";
  // Two 255 exits followed by 0. The tool is started three times, and the two quick exits cause
  // pauses of 1 s and then 2 s.
  ProgramResult result = run({"-add", "alice"}, "255 255 0");
  EXPECT_EQ(result.status, 0) << result.errors;
  const std::string pause = "Program " + top_ + "/jdk/bin/java asked for a restart less than "
                            "10 s after it started; waiting ";
  EXPECT_EQ(result.errors, pause + "1 s before starting it again\n" + pause +
                               "2 s before starting it again\n");
  ASSERT_EQ(fake_java_runs(records_), 3);
  const Strings want = {top_ + "/jdk/bin/java", "quill.security.Login", "quill.security.AuthGUI",
                        "com.quill.server.admin.security.AuthStore", root_ + "/bin/../keys",
                        "-add", "alice"};
  for (int run_index = 0; run_index < 3; run_index++) {
    SCOPED_TRACE(run_index);
    EXPECT_EQ(fake_java_record(records_, run_index, "arg"), want);
    EXPECT_EQ(fake_java_record(records_, run_index, "cwd"), Strings{root_});
    // With JAVA_HOME set, the class path travels in CLASSPATH, and the inherited value is appended
    // after the trailing colon.
    EXPECT_EQ(env_of(run_index, "CLASSPATH"), class_path(top_ + "/jdk") + "/opt/extra.jar");
    EXPECT_EQ(env_of(run_index, "PATH"),
              top_ + "/jdk/bin:" + root_ + "/bin/../bin:" + root_ + "/bin/../lib:/usr/bin:/bin");
  }
}

TEST_F(AuthStoreEndToEnd, WithoutJavaHomeTheRootsJreGetsTheClassPathInCp) {
  // Without JAVA_HOME the root's jre launcher runs, and its exit status 4 becomes authstore's
  // status.
  ProgramResult result = run({}, "4");
  EXPECT_EQ(result.status, 4) << result.errors;
  ASSERT_EQ(fake_java_runs(records_), 1);
  const std::string jre = root_ + "/bin/../jre";
  EXPECT_EQ(fake_java_record(records_, 0, "arg"),
            (Strings{jre + "/bin/java", "-cp", class_path(jre), "quill.security.Login",
                     "quill.security.AuthGUI", "com.quill.server.admin.security.AuthStore",
                     root_ + "/bin/../keys"}));
  // The class path goes in -cp and no CLASSPATH was inherited, so the child's environment has
  // none.
  EXPECT_EQ(env_of(0, "CLASSPATH"), "(unset)");
}

TEST_F(AuthStoreEndToEnd, MissingOrUnstartableJavaGivesItsMessageAndOne) {
  const std::string java = top_ + "/jdk/bin/java";
  struct Case {
    const char *name;
    std::map<std::string, std::string> environment;
    bool java_executable;
    std::string want_errors;
  };
  const Case cases[] = {
      {"root missing", {{"SKIFF_HOME", top_ + "/gone"}}, true,
       "AuthStore problem: Cannot find directory SKIFF_HOME: " + top_ + "/gone\n"},
      // No fall-back to JAVA_HOME's launcher when JAVA_EXE names nothing.
      {"JAVA_EXE names nothing", {{"JAVA_HOME", top_ + "/jdk"}, {"JAVA_EXE", top_ + "/gone"}},
       true, "AuthStore problem: Cannot locate the Java runtime. Please set JAVA_HOME.\n"},
      {"launcher not executable", {{"JAVA_HOME", top_ + "/jdk"}}, false,
       java + ": Permission denied\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    // Set on every row, so the rows before the last one run with an executable launcher.
    fs::permissions(java, row.java_executable ? fs::perms::owner_all : fs::perms::owner_read);
    // The environment is restored after each run so that one row's SKIFF_HOME or JAVA_EXE cannot
    // reach the next row.
    std::map<std::string, std::string> saved = environment_;
    environment_.insert(row.environment.begin(), row.environment.end());
    ProgramResult result = run({}, "0");
    environment_ = saved;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, row.want_errors);
    // Each failure happens before any fake Java run is recorded. In the permission row, it is the
    // start itself that fails.
    EXPECT_EQ(fake_java_runs(records_), 0);
  }
}

}  // namespace
