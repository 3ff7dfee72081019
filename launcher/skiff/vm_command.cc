/*
 * Builds the command line that starts the Java VM for the server. prepare_launch reads JAVA_HOME
 * and SKIFF_HOME, moves into the server root, parses options, finds the kit jars, then builds the
 * class and search paths, locates the java executable and assembles the arguments. Every step
 * reads and fills launcher.settings, so the order matters: javaHome must be final before
 * locate_java_executable runs, and javaExecutable must be set before build_vm_arguments. A
 * returned status ends the launch early; nullopt means the command vector is ready.
 */
#include "launcher/skiff/vm_command.h"

#include "launcher/common/command_line.h"
#include "launcher/common/java_names.h"
#include "launcher/skiff/class_path.h"
#include "launcher/skiff/settings.h"

// A returned value is the exit status from fail or parse_options; *vector is written only when
// nullopt is returned.
std::optional<int> prepare_launch(Launcher &launcher, const std::vector<std::string> &arguments,
                                  std::vector<std::string> *vector) {
  Host &host = launcher.host;
  LaunchSettings &s = launcher.settings;
  s.javaHome = host.get_env("JAVA_HOME").value_or(launcher.style.default_java_home);
  std::optional<std::string> skiff_home = host.get_env("SKIFF_HOME");
  // When SKIFF_HOME is unset, the root comes from path_parent_marker applied to the launcher's own
  // executable path.
  s.serverRoot = skiff_home ? *skiff_home
                            : path_parent_marker(launcher.style, host.own_executable());
  if (!host.is_directory(s.serverRoot)) {
    return fail(launcher, "Cannot find directory SKIFF_HOME: " + s.serverRoot);
  }
  // Changing into the root before option parsing means relative paths used from here on resolve
  // against the server root.
  if (!host.change_directory(s.serverRoot)) {
    return fail(launcher, "Cannot cd to SKIFF_HOME: " + s.serverRoot);
  }
  if (std::optional<int> ending = parse_options(launcher, arguments)) {
    return ending;
  }
  read_stop_timeout(launcher);
  apply_ssl_settings(launcher);
  launcher.mastJar = find_kit_jar(launcher, s.mastHome, "mast.jar");
  launcher.keelJar = find_kit_jar(launcher, s.keelHome, "keel.jar");
  launcher.sslJar = find_kit_jar(launcher, s.sslHome, "ssl.jar");
  // The bundled jre under the server root replaces JAVA_HOME only when useJre is set and no java
  // home was given as an option.
  if (s.useJre && !s.javaHomeGiven) {
    s.javaHome = path_join(launcher.style, s.serverRoot, {"jre"});
  }
  apply_default_main_class(launcher);
  // PATH is captured here, before the search path is built, and this captured value is what later
  // goes into the path property.
  s.initialPath = host.get_env("PATH").value_or("");
  build_class_path(launcher);
  build_search_path(launcher);
  if (std::optional<int> ending = locate_java_executable(launcher)) {
    return ending;
  }
  *vector = build_vm_arguments(launcher);
  if (s.verbose) {
    print_settings(launcher, *vector);
  }
  return std::nullopt;
}

// A JAVA_EXE that names an existing plain file wins; if it is unset or names no such file, the
// launcher under javaHome/bin is used instead, and only that fallback is checked for existence.
std::optional<int> locate_java_executable(Launcher &launcher) {
  Host &host = launcher.host;
  const LaunchSettings &s = launcher.settings;
  std::string path;
  std::optional<std::string> java_exe = host.get_env("JAVA_EXE");
  if (java_exe && host.is_plain_file(*java_exe)) {
    path = *java_exe;
  } else {
    const char *name = kJdkLauncher;
    if (s.useJre) {
      // For example, starting the server with neither verbose nor console picks the windowless JRE
      // launcher; either flag brings back the windowed one.
      bool windowless = s.startServer && !s.verbose && !s.console;
      name = windowless ? kJreWindowlessLauncher : kJreLauncher;
    }
    path = program_path(launcher.style, path_join(launcher.style, s.javaHome, {"bin"}), name);
    if (!host.is_plain_file(path)) {
      return fail(launcher,
                  "Cannot find the Java runtime. Please use the -javahome argument to specify "
                  "the location of the JDK.");
    }
  }
  // When short_path yields nothing, the full path is kept.
  launcher.settings.javaExecutable = host.short_path(path).value_or(path);
  return std::nullopt;
}

// Removes every double quote, not just those at the ends, so "C:\a b" quoted becomes C:\a b; an
// absent text gives an empty string.
std::string strip_quotes(const std::optional<std::string> &text) {
  std::string stripped;
  for (char c : text.value_or("")) {
    if (c != '"') {
      stripped += c;
    }
  }
  return stripped;
}

// Callers strip quotes from the value first, since a quote inside it would close the quoted value
// early; name server.root and value /opt/s give -Dserver.root="/opt/s".
static std::string quoted_property(const std::string &name, const std::string &value) {
  return "-D" + name + "=\"" + value + "\"";
}

// Keeps a list of words as one argument: "-Dserver.vmargs=-Xmx1g -Xms64m" becomes
// "-Dserver.vmargs=-Xmx1g:-Xms64m".
static std::string blanks_to_colons(std::string text) {
  for (char &c : text) {
    if (c == ' ') {
      c = ':';
    }
  }
  return text;
}

// The appended space flushes the last word, and runs of spaces add no empty words, so "a  b" gives
// {a, b}; quotes are not treated specially.
static std::vector<std::string> split_at_blanks(const std::string &text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// An explicit login class comes first, then the pass-file class, then the terminal class when
// starting the server and the window class otherwise.
static std::string chosen_login_class(const LaunchSettings &s) {
  if (s.loginClass) {
    return *s.loginClass;
  }
  if (s.passFile) {
    return kLoginFromFileClass;
  }
  return s.startServer ? kLoginFromTerminalClass : kLoginFromWindowClass;
}

// The order is fixed: executable, optional class path, server properties, flags, VM arguments,
// system properties, optional login wrapper, main class, then application arguments. It also
// writes back into the settings, adding the vmargs record to systemProperties and setting
// loginClass.
std::vector<std::string> build_vm_arguments(Launcher &launcher) {
  Host &host = launcher.host;
  LaunchSettings &s = launcher.settings;
  std::vector<std::string> vector = {s.javaExecutable};
  std::optional<std::string> class_path = host.get_env("CLASSPATH");
  // CLASSPATH is passed explicitly only when running on the bundled jre.
  if (s.useJre && class_path) {
    vector.push_back("-cp ");
    vector.push_back("\"" + strip_quotes(class_path) + "\"");
  }
  std::string root = strip_quotes(s.serverRoot);
  vector.push_back(quoted_property("server.name", strip_quotes(s.serverName)));
  vector.push_back(quoted_property("server.root", root));
  vector.push_back(quoted_property("user.keystore", path_join(launcher.style, root, {"keys"})));
  vector.push_back(quoted_property("path", strip_quotes(s.initialPath)));
  vector.push_back(quoted_property("java.home", strip_quotes(s.javaHome)));
  vector.push_back(quoted_property("windir", strip_quotes(host.get_env("WINDIR"))));
  if (s.verbose) {
    vector.push_back("-Dserver.verbose");
  }
  if (s.ntService) {
    vector.push_back("-Dserver.ntservice");
  }
  if (s.passFile) {
    vector.push_back("-Dserver.passfile");
  }
  if (s.useJre) {
    vector.push_back("-Djre=true");
  }
  if (s.vmArgs) {
    // The record is added before the system properties are emitted, so it is both passed to the VM
    // and listed in server.system_props.
    s.systemProperties.push_back(blanks_to_colons("-Dserver.vmargs=" + *s.vmArgs));
    for (std::string &word : split_at_blanks(*s.vmArgs)) {
      vector.push_back(std::move(word));
    }
  }
  if (!s.systemProperties.empty()) {
    // With properties -Da=1 and -Db=2, both are pushed, then "-Dserver.system_props=:-Da=1:-Db=2",
    // where the leading space has become a colon.
    std::string all = "-Dserver.system_props=";
    for (const std::string &property : s.systemProperties) {
      vector.push_back(property);
      all += " " + property;
    }
    vector.push_back(blanks_to_colons(all));
  }
  // The wrapper class is started in place of the main class, with the login class as its first
  // argument and the main class after it.
  if (s.useSsl && !s.mainClassMode) {
    s.loginClass = chosen_login_class(s);
    vector.push_back(kLoginWrapperClass);
    vector.push_back(*s.loginClass);
  }
  // Relies on apply_default_main_class having run in prepare_launch so that mainClass is set.
  vector.push_back(*s.mainClass);
  for (const std::string &argument : s.applicationArguments) {
    vector.push_back(argument);
  }
  return vector;
}

// Writes to standard error; PATH and CLASSPATH are read from the current environment, not from the
// settings, and the class path is shown one entry per line by splitting at the style's list
// separator.
void print_settings(Launcher &launcher, const std::vector<std::string> &vector) {
  Host &host = launcher.host;
  const LaunchSettings &s = launcher.settings;
  std::string text = "JAVA_HOME:   " + s.javaHome + "\n";
  text += "JAVA:        " + s.javaExecutable + "\n";
  text += "SKIFF_HOME:  " + s.serverRoot + "\n";
  text += std::string("Use SSL:     ") + (s.useSsl ? "Yes" : "No") + "\n";
  if (s.useSsl) {
    text += "Login class: " + s.loginClass.value_or("(null)") + "\n";
  }
  text += "PATH: " + host.get_env("PATH").value_or("") + "\n";
  std::string class_path = host.get_env("CLASSPATH").value_or("");
  for (char &c : class_path) {
    if (c == launcher.style.list_separator) {
      c = '\n';
    }
  }
  text += "CLASSPATH:\n" + class_path + "\n";
  host.write_error(text + list_command_vector(vector));
}
