// PosixHost's children and console events: starting, waiting for and signalling
// children, and the signal thread that queues console events for wait_event.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "launcher/common/command_line.h"
#include "launcher/common/posix_host.h"

extern char **environ;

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
