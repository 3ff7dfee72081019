#include "launcher/common/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "launcher/common/command_line.h"
#include "launcher/common/file_tests.h"
#include "platform/entropy/entropy.h"

extern char **environ;

std::optional<std::string> PosixHost::get_env(const std::string &name) {
  const char *value = getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

void PosixHost::set_env(const std::string &name, const std::string &value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void PosixHost::unset_env(const std::string &name) { unsetenv(name.c_str()); }

bool PosixHost::is_directory(const std::string &path) { return is_existing_directory(path); }

bool PosixHost::is_plain_file(const std::string &path) { return is_existing_plain_file(path); }

bool PosixHost::list_directory(const std::string &dir, std::vector<std::string> *names) {
  DIR *stream = opendir(dir.c_str());
  if (stream == nullptr) {
    return false;
  }
  names->clear();
  while (const dirent *entry = readdir(stream)) {
    names->push_back(entry->d_name);
  }
  closedir(stream);
  return true;
}

bool PosixHost::change_directory(const std::string &path) { return chdir(path.c_str()) == 0; }

namespace {

// write_all: all of `text` to `fd`, across short writes and interruptions.
bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool PosixHost::replace_private_file(const std::string &path, const std::string &content,
                                     FileIdentity *written, int *error) {
  // mkostemp creates the file with O_CREAT | O_EXCL and mode 0600 under a random name,
  // so the new file is ours alone whatever was planted in the directory; rename then
  // replaces the name `path` itself (a link, a pipe, another user's file) without
  // opening or following it.
  size_t cut = path.rfind('/');
  std::string directory = cut == std::string::npos ? "." : path.substr(0, cut);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string temporary = directory + "/." + name + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct stat info;
  bool ok = write_all(fd, content) && fstat(fd, &info) == 0;
  int failure = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    *error = failure;
    return false;
  }
  written->device = static_cast<unsigned long long>(info.st_dev);
  written->inode = static_cast<unsigned long long>(info.st_ino);
  return true;
}

bool PosixHost::remove_own_file(const std::string &path, const FileIdentity &identity) {
  // lstat: a link put there since has an inode of its own and is left alone.
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 ||
      static_cast<unsigned long long>(info.st_dev) != identity.device ||
      static_cast<unsigned long long>(info.st_ino) != identity.inode) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

std::string PosixHost::own_executable() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::optional<std::string> PosixHost::short_path(const std::string &) { return std::nullopt; }

long PosixHost::process_id() { return static_cast<long>(getpid()); }

long long PosixHost::now_seconds() { return static_cast<long long>(time(nullptr)); }

long long PosixHost::monotonic_ms() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool PosixHost::random_bytes(unsigned char *buffer, size_t length, int *error) {
  errno = 0;
  if (length > UINT32_MAX || !entropy_system_random(buffer, static_cast<uint32_t>(length))) {
    *error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

std::vector<std::string> posix_child_argv(const std::vector<std::string> &vector) {
  std::vector<std::string> argv;
  if (vector.empty()) {
    return argv;
  }
  argv.push_back(vector[0]);
  std::vector<std::string> rest(vector.begin() + 1, vector.end());
  for (std::string &argument : split_command_line(join_command_line(rest))) {
    argv.push_back(std::move(argument));
  }
  return argv;
}

ChildHandle PosixHost::spawn(const std::string &program, const std::vector<std::string> &vector,
                             int *error) {
  std::vector<std::string> argv_texts = posix_child_argv(vector);
  std::vector<char *> argv;
  for (std::string &text : argv_texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const char *path = program.c_str();
  const bool ignore_interrupt = interrupt_ignored_;

  // fork rather than posix_spawn: the child must ignore Ctrl+C while the launcher goes
  // on taking it, and posix_spawn can only reset a signal to its default. A failed exec
  // reports its errno through the close-on-exec pipe, so a start fails here, not later.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the launcher has other threads.
    if (ignore_interrupt) {
      struct sigaction action = {};
      action.sa_handler = SIG_IGN;
      sigaction(SIGINT, &action, nullptr);
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);  // the launcher blocks the console signals
    execve(path, argv.data(), environ);
    int failure = errno;
    (void)!write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  int failure = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    *error = failure;
    return -1;
  }
  ssize_t n;
  do {
    n = read(report[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    *error = failure;
    return -1;
  }
  return static_cast<ChildHandle>(pid);
}

namespace {

// exit_status_of: a waitpid status as the launchers see it (128 + signal number).
int exit_status_of(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

int PosixHost::wait_child(ChildHandle child, int *error) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(static_cast<pid_t>(child), &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    *error = errno;
    return -1;
  }
  return exit_status_of(status);
}

void PosixHost::signal_child(ChildHandle child, ChildSignal how) {
  kill(static_cast<pid_t>(child), how == ChildSignal::kill ? SIGKILL : SIGTERM);
}

void PosixHost::set_interrupt_ignored(bool ignored) { interrupt_ignored_ = ignored; }

namespace {

struct ConsoleSignal {
  int number;
  ConsoleEvent event;
};
constexpr ConsoleSignal kConsoleSignals[] = {
    {SIGINT, ConsoleEvent::interrupt},
    {SIGQUIT, ConsoleEvent::break_key},
    {SIGHUP, ConsoleEvent::console_closed},
    {SIGTERM, ConsoleEvent::shutdown},
};

struct ConsoleWatch {
  sigset_t signals;
  int queue;  // write end of the launcher's event pipe
};

// console_thread: turns each console signal into one octet (its number) on the event
// pipe, which wait_event reads on the launcher's own thread.
void *console_thread(void *argument) {
  ConsoleWatch *watch = static_cast<ConsoleWatch *>(argument);
  while (true) {
    int signal_number = 0;
    if (sigwait(&watch->signals, &signal_number) != 0) {
      continue;
    }
    unsigned char octet = static_cast<unsigned char>(signal_number);
    // Non-blocking: a pipe full of unread events loses nothing that matters.
    (void)!write(watch->queue, &octet, 1);
  }
  return nullptr;
}

bool inherited_as_ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void PosixHost::watch_console_events() {
  if (watching_) {
    return;
  }
  watching_ = true;
  int queue[2];
  if (pipe2(queue, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;  // no queue: the signals keep their default actions
  }
  // Lives as long as the process: the thread runs until the process exits.
  ConsoleWatch *watch = new ConsoleWatch{{}, queue[1]};
  sigemptyset(&watch->signals);
  // Ctrl+C is always watched, even when the launcher was started ignoring it.
  signal(SIGINT, SIG_DFL);
  for (const ConsoleSignal &console : kConsoleSignals) {
    if (console.number == SIGINT || !inherited_as_ignored(console.number)) {
      sigaddset(&watch->signals, console.number);
    }
  }
  // Blocked here before the thread exists, so every thread of the launcher has them
  // blocked and only sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &watch->signals, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, console_thread, watch) != 0) {
    pthread_sigmask(SIG_UNBLOCK, &watch->signals, nullptr);
    close(queue[0]);
    close(queue[1]);
    delete watch;
    return;
  }
  pthread_detach(thread);
  console_queue_ = queue[0];
}

bool PosixHost::take_ended_child(const std::vector<ChildHandle> &children, HostEvent *event) {
  for (ChildHandle child : children) {
    int status = 0;
    pid_t result = waitpid(static_cast<pid_t>(child), &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) {
      continue;
    }
    event->kind = HostEvent::Kind::child_ended;
    event->child = child;
    event->status = result < 0 ? -1 : exit_status_of(status);
    event->error = result < 0 ? errno : 0;
    return true;
  }
  return false;
}

bool PosixHost::take_console_event(HostEvent *event) {
  unsigned char octet = 0;
  if (console_queue_ < 0 || read(console_queue_, &octet, 1) != 1) {
    return false;
  }
  for (const ConsoleSignal &console : kConsoleSignals) {
    if (console.number == octet) {
      event->kind = HostEvent::Kind::console;
      event->console = console.event;
      return true;
    }
  }
  return false;
}

HostEvent PosixHost::wait_event(const std::vector<ChildHandle> &children, long long deadline_ms) {
  // A pidfd becomes readable when its child ends; the event pipe when a console event
  // is queued. Where a pidfd cannot be had, the wait wakes every 100 ms to look.
  std::vector<pollfd> watched;
  bool polling = false;
  for (ChildHandle child : children) {
    int fd = pidfd_open(static_cast<pid_t>(child), 0);
    polling = polling || fd < 0;
    watched.push_back(pollfd{fd, POLLIN, 0});
  }
  if (console_queue_ >= 0) {
    watched.push_back(pollfd{console_queue_, POLLIN, 0});
  }
  HostEvent event;
  while (!take_ended_child(children, &event) && !take_console_event(&event)) {
    long long now = monotonic_ms();
    if (deadline_ms >= 0 && now >= deadline_ms) {
      event.kind = HostEvent::Kind::deadline;
      break;
    }
    long long timeout = deadline_ms < 0 ? INT_MAX : std::min<long long>(deadline_ms - now, INT_MAX);
    if (polling) {
      timeout = std::min<long long>(timeout, 100);
    }
    poll(watched.data(), watched.size(), static_cast<int>(timeout));
  }
  for (size_t i = 0; i < children.size(); i++) {
    if (watched[i].fd >= 0) {
      close(watched[i].fd);
    }
  }
  return event;
}

void PosixHost::end_by_console_event(ConsoleEvent event) {
  int signal_number = SIGINT;
  for (const ConsoleSignal &console : kConsoleSignals) {
    if (console.event == event) {
      signal_number = console.number;
    }
  }
  signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // reached only if the default action did not end us
}

void PosixHost::report_event(EventKind kind, const std::string &text) {
  openlog("SkiffServer", LOG_PID, LOG_USER);
  syslog(kind == EventKind::error ? LOG_ERR : LOG_INFO, "%s", text.c_str());
  closelog();
}

void PosixHost::write_error(const std::string &text) { write_all(STDERR_FILENO, text); }

int posix_exit_status(int status) { return status < 0 ? 1 : status; }
