// Host: the launchers' only door to the operating system. Launcher logic takes a
// Host and a PathStyle; PosixHost is the real one, FakeHost the in-memory one for tests.
// Errors travel as system error numbers (errno values) through `error` out parameters;
// system_error_text turns them into the runtime library's text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A running child started without waiting; -1 stands for "not started".
using ChildHandle = long;

enum class EventKind { error, information };

// Console control events, with their POSIX signals: interrupt = SIGINT (Ctrl+C),
// break_key = SIGQUIT (Ctrl+Break), console_closed = SIGHUP, shutdown = SIGTERM.
enum class ConsoleEvent { interrupt, break_key, console_closed, shutdown };

// How signal_child asks a child to end: terminate may be caught (SIGTERM), kill not (SIGKILL).
enum class ChildSignal { terminate, kill };

// What ended a wait_event: a child ending, a console event, or the deadline.
struct HostEvent {
  enum class Kind { child_ended, console, deadline };
  Kind kind = Kind::deadline;
  ChildHandle child = -1;  // child_ended: the child, now reaped
  int status = 0;          // child_ended: as wait_child gives it (-1 when waiting failed)
  int error = 0;           // child_ended: the system error when waiting failed
  ConsoleEvent console = ConsoleEvent::interrupt;  // console: which event
};

// Identifies one file, whatever its name is later (device and inode on POSIX).
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Environment of the launcher itself; children inherit it.
  virtual std::optional<std::string> get_env(const std::string &name) = 0;
  virtual void set_env(const std::string &name, const std::string &value) = 0;
  virtual void unset_env(const std::string &name) = 0;

  // The two file tests: false when nothing exists at `path`.
  virtual bool is_directory(const std::string &path) = 0;
  virtual bool is_plain_file(const std::string &path) = 0;  // exists and is not a directory
  // list_directory: entry names of `dir` in the order the system gives them (files and
  // directories alike). False when the directory cannot be listed.
  virtual bool list_directory(const std::string &dir, std::vector<std::string> *names) = 0;
  virtual bool change_directory(const std::string &path) = 0;
  // replace_private_file: writes `content` into a new file of the launcher's own in the
  // directory of `path` (readable and writable by the owner only, under a fresh random
  // name), then renames it over `path`. Whatever stood at `path` (a link, a pipe,
  // another user's file) is replaced, never opened or followed. *written identifies
  // the new file. False with *error set, and no new file left, when it cannot.
  virtual bool replace_private_file(const std::string &path, const std::string &content,
                                    FileIdentity *written, int *error) = 0;
  // remove_own_file: removes the name `path` when it still names the file `identity`
  // (the name itself, never a link's target); false otherwise.
  virtual bool remove_own_file(const std::string &path, const FileIdentity &identity) = 0;

  virtual std::string own_executable() = 0;
  // short_path: the system's short form of `path`; none where the system has none.
  virtual std::optional<std::string> short_path(const std::string &path) = 0;
  virtual long process_id() = 0;
  virtual long long now_seconds() = 0;  // seconds since 1970-01-01 00:00 UTC
  // monotonic_ms: milliseconds on a clock that never goes back, for run times and deadlines.
  virtual long long monotonic_ms() = 0;
  // random_bytes: fills `buffer` from the system's random source; false with *error set.
  virtual bool random_bytes(unsigned char *buffer, size_t length, int *error) = 0;

  // spawn: starts `program` (already resolved) with `vector` as its command line
  // (element 0 is the program's own name). Returns the child's handle, or -1 with
  // *error set. Environment, directory and descriptors are inherited.
  virtual ChildHandle spawn(const std::string &program, const std::vector<std::string> &vector,
                            int *error) = 0;
  // wait_child: the exit status of the child (128 + signal when a signal ended it),
  // or -1 with *error set.
  virtual int wait_child(ChildHandle child, int *error) = 0;

  // signal_child: asks a running child to end, or ends it (see ChildSignal).
  virtual void signal_child(ChildHandle child, ChildSignal signal) = 0;

  // set_interrupt_ignored: while on, every child started meanwhile ignores Ctrl+C (and
  // keeps ignoring it). The launcher's own console events are not lost meanwhile: once
  // watched, they wait for the next wait_event.
  virtual void set_interrupt_ignored(bool ignored) = 0;
  // watch_console_events: from now on console events no longer end the launcher; they
  // are queued for wait_event. Later calls do nothing.
  virtual void watch_console_events() = 0;
  // wait_event: waits for the first of: one of `children` ending (it is reaped), a
  // queued console event, the monotonic clock reaching `deadline_ms` (never when
  // negative). A child that has ended is reported before a console event.
  virtual HostEvent wait_event(const std::vector<ChildHandle> &children,
                               long long deadline_ms) = 0;
  // end_by_console_event: the system's default handling of `event`, which ends the
  // launcher as an unhandled event does. Returns only on a host that cannot end it.
  virtual void end_by_console_event(ConsoleEvent event) = 0;

  // report_event: one event-log record under the source "SkiffServer".
  virtual void report_event(EventKind kind, const std::string &text) = 0;
  virtual void write_error(const std::string &text) = 0;  // standard error, unbuffered
};

// system_error_text: the C runtime's text for an errno value ("No child processes").
std::string system_error_text(int error);
