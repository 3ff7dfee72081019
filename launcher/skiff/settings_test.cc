/*
 * Checks parse_options and the other settings functions against a FakeHost. It covers the help and
 * usage texts byte for byte, the messages and statuses of refused arguments, which arguments
 * main-class mode hands on, when the event log is written, and the SSL and stop-timeout defaults.
 * Table tests build a fresh FakeHost and Launcher for each row, so no row sees another's settings
 * or output. The remaining tests use the fixture's launcher and host.
 */
#include "launcher/skiff/settings.h"

#include "launcher/skiff/skiff_fixture.h"

TEST_F(SkiffTest, HelpPrintsUsageAndHelpTextsToTheByte) {
  // Status 0 and no launch; the output is the usage, the blank line print_usage adds, then the
  // help text.
  EXPECT_EQ(prepare({"-help"}), 0);
  EXPECT_EQ(host.error_output, kWantUsage + "\n" + kWantHelp);
  EXPECT_TRUE(host.launches.empty());
}

TEST_F(SkiffTest, HelpIsHandedOnInMainClassModeOnly) {
  struct Row {
    std::vector<std::string> arguments;
    std::optional<int> want_ending;
    std::vector<std::string> want_application_arguments;
  };
  // The first row hands -help on because -main_class came before it; in the other two -help is
  // reached first and ends parsing, so the later -main_class is never read.
  const Row rows[] = {
      {{"-main_class", "Tool", "-help"}, std::nullopt, {"-help"}},
      {{"-help", "-main_class", "Tool"}, 0, {}},
      {{"-verbose", "-help", "-main_class", "Tool"}, 0, {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
    FakeHost fresh(windows_path_style());
    Launcher parser(fresh, windows_path_style());
    EXPECT_EQ(parse_options(parser, row.arguments), row.want_ending);
    EXPECT_EQ(parser.settings.applicationArguments, row.want_application_arguments);
  }
}

// Every row is refused with status 1, and the output is the row's message followed by the usage
// with its extra line feed.
TEST_F(SkiffTest, BadArgumentsEndWithMessageAndUsage) {
  struct Row {
    std::vector<std::string> arguments;
    std::string want_message;
  };
  const Row rows[] = {
      // a value option standing last; the message's own line feed leaves an empty line
      {{"-javahome"}, "skiff: Too few arguments.\n\n"},
      {{"-jre", "-main_class"}, "skiff: Too few arguments.\n\n"},
      {{"-threads"}, "skiff: No thread type specified for -threads argument\n"},
      {{"-threads", "blue"}, "skiff: Unknown threads type blue: should be green or native\n"},
      // named by the usage text, yet not an option
      {{"-noconsole"}, "skiff: Cannot process argument -noconsole\n"},
      // option names are case-sensitive
      {{"-JRE"}, "skiff: Cannot process argument -JRE\n"},
      // before -main_class the server-mode rules still hold
      {{"stray", "-main_class", "Tool"}, "skiff: Cannot process argument stray\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.want_message);
    FakeHost fresh(windows_path_style());
    Launcher parser(fresh, windows_path_style());
    EXPECT_EQ(parse_options(parser, row.arguments), 1);
    EXPECT_EQ(fresh.error_output, row.want_message + kWantUsage + "\n");
    // No row has -ntservice, so nothing reaches the event log.
    EXPECT_TRUE(fresh.events.empty());
  }
}

TEST_F(SkiffTest, MainClassModeHandsOnOnlyUnrecognisedArguments) {
  // After -main_class, flags still apply: -nojre undoes -jre and -verbose sets console. -Dp=1 goes
  // to systemProperties, and every other argument, -stop and -help included, is handed on in
  // order.
  ASSERT_EQ(parse_options(launcher, {"-jre", "-main_class", "Tool", "first", "-verbose", "-Dp=1",
                                     "-nojre", "second", "-stop", "-help"}),
            std::nullopt);
  const LaunchSettings &s = launcher.settings;
  EXPECT_EQ(s.applicationArguments,
            (std::vector<std::string>{"first", "second", "-stop", "-help"}));
  EXPECT_EQ(s.systemProperties, std::vector<std::string>{"-Dp=1"});
  EXPECT_TRUE(s.verbose);
  EXPECT_TRUE(s.console);
  EXPECT_FALSE(s.useJre);
  EXPECT_TRUE(s.mainClassMode);
  EXPECT_EQ(s.mainClass, "Tool");
}

TEST_F(SkiffTest, EventLogGetsErrorThenUsageOnlyWhenNtServiceCameFirst) {
  // With -ntservice before the bad argument there is an error event with the bare message, then an
  // information event with the usage.
  ASSERT_EQ(parse_options(launcher, {"-ntservice", "-bad"}), 1);
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].kind, EventKind::error);
  EXPECT_EQ(host.events[0].text, "Cannot process argument -bad");
  EXPECT_EQ(host.events[1].kind, EventKind::information);
  EXPECT_EQ(host.events[1].text, kWantUsage);

  FakeHost after(windows_path_style());
  Launcher late(after, windows_path_style());
  // With -ntservice after the bad argument, parsing stops before -ntservice is read, so no event
  // is written.
  EXPECT_EQ(parse_options(late, {"-bad", "-ntservice"}), 1);
  EXPECT_TRUE(after.events.empty());

  // fail alone logs only the usage text
  FakeHost threads(windows_path_style());
  Launcher unlogged(threads, windows_path_style());
  // An unknown threads type goes through fail, so the only event is the usage.
  EXPECT_EQ(parse_options(unlogged, {"-ntservice", "-threads", "blue"}), 1);
  ASSERT_EQ(threads.events.size(), 1u);
  EXPECT_EQ(threads.events[0].kind, EventKind::information);

  FakeHost few(windows_path_style());
  Launcher short_of_value(few, windows_path_style());
  EXPECT_EQ(parse_options(short_of_value, {"-ntservice", "-vmargs"}), 1);
  ASSERT_EQ(few.events.size(), 2u);
  // A missing value goes through fail_logged; the event text keeps the message's own trailing line
  // feed.
  EXPECT_EQ(few.events[0].text, "Too few arguments.\n");
}

TEST_F(SkiffTest, OptionsFillTheSettingsAndTheLastValueWins) {
  // The second -start_server wins, -nojre after -jre leaves useJre false, and -console alone
  // leaves verbose off. With no -main_class, mainClass stays empty until a default is applied.
  ASSERT_EQ(parse_options(launcher,
                          {"-jre", "-nojre", "-norestart", "-threads", "native", "-console",
                           "-start_server", "one", "-start_server", "two", "-javahome", "D:\\jdk",
                           "-classpath", "D:\\x", "-login_class", "L", "-serverroot", "D:\\srv",
                           "-keelhome", "D:\\keel", "-masthome", "D:\\mast", "-sslhome",
                           "D:\\ssl", "-passfile", "-vmargs", "-mx8m", "-Dz=9"}),
            std::nullopt);
  const LaunchSettings &s = launcher.settings;
  EXPECT_FALSE(s.useJre);
  EXPECT_FALSE(s.restart);
  EXPECT_EQ(s.threads, ThreadsType::native);
  EXPECT_TRUE(s.console);
  EXPECT_FALSE(s.verbose);
  EXPECT_EQ(s.serverName, "two");
  EXPECT_TRUE(s.startServer);
  EXPECT_EQ(s.javaHome, "D:\\jdk");
  EXPECT_TRUE(s.javaHomeGiven);
  EXPECT_EQ(s.extraClassPath, "D:\\x");
  EXPECT_EQ(s.loginClass, "L");
  EXPECT_EQ(s.serverRoot, "D:\\srv");
  EXPECT_EQ(s.keelHome, "D:\\keel");
  EXPECT_EQ(s.mastHome, "D:\\mast");
  EXPECT_EQ(s.sslHome, "D:\\ssl");
  EXPECT_TRUE(s.useSsl);  // -sslhome alone turns SSL on
  EXPECT_TRUE(s.passFile);
  EXPECT_EQ(s.vmArgs, "-mx8m");
  EXPECT_EQ(s.systemProperties, std::vector<std::string>{"-Dz=9"});
  EXPECT_FALSE(s.mainClassMode);
  EXPECT_FALSE(s.mainClass.has_value());
}

TEST_F(SkiffTest, KeysFileTurnsSslOnWithTheRootAsSslHome) {
  host.add_file("C:\\srv\\keys");
  // The fixture's server root is spelled C:\srv\bin\.., so the keys file at C:\srv\keys is found
  // and that root becomes the SSL home; the default main class is filled in too.
  ASSERT_EQ(prepare({}), std::nullopt);
  EXPECT_TRUE(launcher.settings.useSsl);
  EXPECT_EQ(launcher.settings.sslHome, "C:\\srv\\bin\\..");
  EXPECT_EQ(launcher.settings.mainClass, "com.quill.server.ServerProcess");

  FakeHost directory_keys(windows_path_style());
  directory_keys.add_directory("C:\\r\\keys");  // a directory named keys does not count
  Launcher other(directory_keys, windows_path_style());
  other.settings.serverRoot = "C:\\r";
  // apply_ssl_settings is called alone, on a root set by hand and with no -sslhome: SSL stays off
  // and no SSL home is set.
  apply_ssl_settings(other);
  EXPECT_FALSE(other.settings.useSsl);
  EXPECT_FALSE(other.settings.sslHome.has_value());
}

TEST_F(SkiffTest, StopTimeoutComesFromTheEnvironmentAndABadValueKeepsTheDefault) {
  struct Row {
    const char *value;  // nullptr: not set
    int want_seconds;
    bool want_warning;
  };
  // Only plain digits from 0 to 86400 are taken. An empty value, a sign, a unit, a leading blank
  // or too many digits each keep the default 30 and warn.
  const Row rows[] = {
      {nullptr, 30, false},
      {"5", 5, false},
      {"0", 0, false},
      {"86400", 86400, false},
      {"86401", 30, true},        // past a day: a bound must stay a bound
      {"99999999999", 30, true},  // would overflow an int
      {"", 30, true},
      {"-1", 30, true},
      {"2s", 30, true},
      {" 5", 30, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value ? row.value : "(unset)");
    FakeHost fresh(windows_path_style());
    if (row.value) {
      fresh.environment["SKIFF_STOP_TIMEOUT"] = row.value;
    }
    Launcher one(fresh, windows_path_style());
    // With ntService on, each warning must also produce exactly one event.
    one.settings.ntService = true;
    read_stop_timeout(one);
    EXPECT_EQ(one.settings.stopTimeoutSeconds, row.want_seconds);
    std::string want = row.want_warning
                           ? "Ignoring SKIFF_STOP_TIMEOUT=" + std::string(row.value) +
                                 ": not a whole number of seconds from 0 to 86400; using 30"
                           : "";
    // The warning goes to standard error with the prefix and line feed that report_notice adds.
    EXPECT_EQ(fresh.error_output, want.empty() ? "" : "skiff: " + want + "\n");
    EXPECT_EQ(fresh.events.size(), row.want_warning ? 1u : 0u);
  }
}
