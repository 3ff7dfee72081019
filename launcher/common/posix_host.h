// PosixHost: the Host on Linux.
//  - spawn: element 0 becomes argv[0] whole; the other elements are joined with blanks
//    and split by the Microsoft C runtime's rules, so a child sees the arguments a
//    Windows child would; fork and exec with an empty signal mask.
//  - Ctrl+C attribute: a child started while it is on gets SIGINT set to SIG_IGN
//    before exec; the launcher's own disposition never changes, so no Ctrl+C is lost.
//  - console events: SIGINT, SIGQUIT, SIGHUP and SIGTERM are blocked and taken by one
//    thread with sigwait, which queues them on a pipe that wait_event reads; children
//    are watched through pidfds. The default handling restores the default action and
//    raises the signal again, which ends the process. A signal the launcher inherited
//    as ignored (nohup) stays ignored; SIGINT is always watched.
//  - session key file: mkostemp in the same directory, then rename over the name.
//  - event log: syslog(3) under the ident "SkiffServer".
#pragma once

#include "launcher/common/host.h"

class PosixHost : public Host {
 public:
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
  bool take_ended_child(const std::vector<ChildHandle> &children, HostEvent *event);
  bool take_console_event(HostEvent *event);

  bool interrupt_ignored_ = false;
  bool watching_ = false;
  int console_queue_ = -1;  // read end of the console event pipe, once watched
};

// posix_exit_status: the process exit code for a launcher status. A launcher's own
// -1 (or any negative status) becomes 1, so that it can never read as the restart
// request 255.
int posix_exit_status(int status);

// posix_child_argv: the argv that PosixHost::spawn hands to the child for `vector`.
std::vector<std::string> posix_child_argv(const std::vector<std::string> &vector);
