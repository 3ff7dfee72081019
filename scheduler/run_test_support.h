// run_test_support.h: running the tickrun program from tests: files, waiting,
// child processes with their output in files, and the fixture that gives each
// test a directory of its own and starts tickrun under a faked clock.
#ifndef KIT_SCHEDULER_RUN_TEST_SUPPORT_H
#define KIT_SCHEDULER_RUN_TEST_SUPPORT_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace tickrun_test {

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline bool WaitFor(const std::function<bool()> &done, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The environment of this process with |changes| applied (an empty value unsets).
inline std::vector<std::string> Environment(const std::map<std::string, std::string> &changes) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (changes.count(text.substr(0, text.find('='))) == 0) {
      env.push_back(text);
    }
  }
  for (const auto &[name, value] : changes) {
    if (!value.empty()) {
      env.push_back(name + "=" + value);
    }
  }
  return env;
}

// A child process with its output in files; ended and reaped on destruction.
class Child {
 public:
  Child(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
        const std::string &out_path) {
    std::vector<char *> args;
    for (const std::string &arg : argv) {
      args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> env_text = Environment(env);
    std::vector<char *> envp;
    for (std::string &entry : env_text) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (out_path + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out_path + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { Stop(); }

  pid_t Pid() const { return pid_; }
  // Waits up to |seconds| for the child to end; its exit status, or -1.
  int Wait(int seconds) {
    int status = -1;
    WaitFor([&] { return pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (pid_ > 0 && WIFEXITED(status)) {
      pid_ = -1;
      return WEXITSTATUS(status);
    }
    return -1;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

inline bool OnPath(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Capture(const std::string &command) {
  std::string text;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
      text += buffer;
    }
    pclose(pipe);
  }
  return text;
}

class TickrunRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tickrun_run.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    table_ = dir_ + "/crontab.txt";
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Starts tickrun hidden and logging on |table| with the clock set to
  // 10:00:58 on 1 January 2024, running |rate| times as fast, so the first
  // tick comes at 10:01:05; its output goes to dir_/|name|.out and .err.
  // The library is preloaded directly (the faketime wrapper would stand
  // between the test and tickrun); a sanitizer build must be told not to
  // insist on coming first in the preload list.
  std::unique_ptr<Child> StartUnderFakedClock(const std::string &table, const std::string &name,
                                              int rate = 1) {
    std::string faked = "@2024-01-01 10:00:58";
    if (rate != 1) {
      faked += " x" + std::to_string(rate);
    }
    return std::make_unique<Child>(std::vector<std::string>{TICKRUN_PROGRAM, table, "/hide", "/log"},
                                   std::map<std::string, std::string>{
                                       {"TZ", "UTC"},
                                       {"DISPLAY", ""},
                                       {"LD_PRELOAD", FAKETIME_LIBRARY},
                                       {"FAKETIME", faked},
                                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                                   dir_ + "/" + name);
  }
  bool HaveFakedClock() {
    struct stat library;
    return stat(FAKETIME_LIBRARY, &library) == 0;
  }

  std::string dir_;
  std::string table_;
};

}  // namespace tickrun_test

#endif  // KIT_SCHEDULER_RUN_TEST_SUPPORT_H
