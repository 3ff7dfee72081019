// FakeHost: an in-memory Host for tests. Files, directories and the environment are
// plain data the test fills in; started children are recorded and play a script;
// standard error, event-log records, signals sent and the Ctrl+C attribute are
// recorded. Time is virtual: waits move the monotonic clock straight to the next thing
// that happens (a child's end, a scheduled console event, the deadline), so nothing
// sleeps.
// Paths are normalised by the PathStyle it is given ("C:\srv\bin\.." and "C:\srv"
// are the same directory; relative paths count from the current directory).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "launcher/common/host.h"
#include "launcher/common/path_style.h"

class FakeHost : public Host {
 public:
  // How the next started child behaves.
  struct ChildScript {
    static constexpr long long kUntilSignalled = -1;

    int spawn_error = 0;   // nonzero: the child cannot be created
    int status = 0;        // its exit status
    int wait_error = 0;    // nonzero: waiting for it fails
    long long runs_ms = 0;  // how long it runs before it ends by itself, or kUntilSignalled
    bool ignores_terminate = false;  // only ChildSignal::kill ends it
    std::function<void()> while_running;  // runs when the caller first waits for it

    static ChildScript exiting(int status, std::function<void()> while_running = {}) {
      ChildScript script;
      script.status = status;
      script.while_running = std::move(while_running);
      return script;
    }
    static ChildScript running_for(long long ms, int status) {
      ChildScript script;
      script.runs_ms = ms;
      script.status = status;
      return script;
    }
    static ChildScript until_signalled(bool ignores_terminate) {
      ChildScript script;
      script.runs_ms = kUntilSignalled;
      script.ignores_terminate = ignores_terminate;
      return script;
    }
    static ChildScript not_created(int error) {
      ChildScript script;
      script.spawn_error = error;
      return script;
    }
  };
  struct Launch {
    std::string program;
    std::vector<std::string> vector;
    std::string directory;
    std::map<std::string, std::string> environment;
    bool interrupt_ignored;
    long long at_ms;  // the monotonic clock when it started
    ChildHandle handle;
  };
  struct SignalSent {
    ChildHandle child;
    ChildSignal how;
    long long at_ms;
  };
  struct Event {
    EventKind kind;
    std::string text;
  };

  explicit FakeHost(const PathStyle &style) : style_(style) {}

  // Set-up: parents are created as needed; entries list in the order they were added.
  void add_directory(const std::string &path);
  void add_file(const std::string &path, const std::string &content = "");
  std::optional<std::string> file_content(const std::string &path) const;
  int file_mode(const std::string &path) const;  // 0600 for private files, else 0644
  std::string normalize(const std::string &path) const;
  // fire_console_event: queues `event` for wait_event; false when events are not watched.
  bool fire_console_event(ConsoleEvent event);
  // remove_file: takes a file away (set-up).
  bool remove_file(const std::string &path);

  std::map<std::string, std::string> environment;
  std::string current_directory;
  std::string executable;
  long pid = 1234;
  long long seconds = 987654321;
  std::map<std::string, std::string> short_forms;
  long long monotonic = 0;
  std::set<std::string> unwritable;  // replace_private_file fails with EACCES
  std::deque<unsigned char> random_octets;  // served first; then a fixed sequence
  int random_error = 0;                     // nonzero: random_bytes fails with it
  std::deque<ChildScript> children;  // one per spawn; exit status 0 when empty
  std::vector<Launch> launches;
  std::vector<SignalSent> signals;
  std::vector<Event> events;
  std::string error_output;
  bool interrupt_ignored = false;
  bool watching = false;
  std::multimap<long long, ConsoleEvent> console_events_at;  // queued when the clock gets there
  std::optional<ConsoleEvent> ended_by;  // set by end_by_console_event

  std::optional<std::string> get_env(const std::string &name) override;
  void set_env(const std::string &name, const std::string &value) override;
  void unset_env(const std::string &name) override;
  bool is_directory(const std::string &path) override;
  bool is_plain_file(const std::string &path) override;
  bool list_directory(const std::string &dir, std::vector<std::string> *names) override;
  bool change_directory(const std::string &path) override;
  bool replace_private_file(const std::string &path, const std::string &content,
                            FileIdentity *written, int *error) override;
  bool remove_own_file(const std::string &path, const FileIdentity &identity) override;
  std::string own_executable() override;
  std::optional<std::string> short_path(const std::string &path) override;
  long process_id() override;
  long long now_seconds() override;
  long long monotonic_ms() override;
  bool random_bytes(unsigned char *buffer, size_t length, int *error) override;
  ChildHandle spawn(const std::string &program, const std::vector<std::string> &vector,
                    int *error) override;
  int wait_child(ChildHandle child, int *error) override;
  void signal_child(ChildHandle child, ChildSignal how) override;
  void set_interrupt_ignored(bool ignored) override;
  void watch_console_events() override;
  HostEvent wait_event(const std::vector<ChildHandle> &children, long long deadline_ms) override;
  void end_by_console_event(ConsoleEvent event) override;
  void report_event(EventKind kind, const std::string &text) override;
  void write_error(const std::string &text) override;

 private:
  struct File {
    std::string content;
    int mode;
    FileIdentity identity;
  };
  struct Running {
    ChildScript script;
    long long started_ms;
    long long ends_ms;  // ChildScript::kUntilSignalled while nothing ends it
    int signal_status = 0;  // 128 + signal once a signal ended it
    bool waited = false;
  };
  void add_entry(const std::string &normalized);
  void erase_file(const std::string &normalized);
  void first_wait(Running *running);
  HostEvent reap(ChildHandle child);

  const PathStyle &style_;
  std::set<std::string> directories_;
  std::map<std::string, File> files_;
  std::map<std::string, std::vector<std::string>> entries_;
  std::map<ChildHandle, Running> running_;
  ChildHandle next_handle_ = 100;
  unsigned long long next_inode_ = 1;
  unsigned random_state_ = 0;
  std::deque<ConsoleEvent> console_queue_;
};
