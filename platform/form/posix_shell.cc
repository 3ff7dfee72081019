#include "platform/form/posix_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace form {
namespace {

constexpr size_t kMaxReadBytes = 16 << 20;

// Reaps every finished child; the scheduler starts programs and never waits.
void ReapChildren(int) {
  int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

void InstallReaper() {
  struct sigaction action = {};
  action.sa_handler = ReapChildren;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
}

std::string LocalTimeText(const char *format) {
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, format, &local);
  return text;
}

// Starts |argv| with default signal dispositions and an empty signal mask;
// returns the pid or throws the platform's description of the failure.
pid_t Spawn(const char *const argv[], bool search_path) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, empty;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  char *const *args = const_cast<char *const *>(argv);
  int failed = search_path ? posix_spawnp(&pid, argv[0], nullptr, &attr, args, environ)
                           : posix_spawn(&pid, argv[0], nullptr, &attr, args, environ);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) {
    throw PlatformError(ErrnoDescription(failed));
  }
  return pid;
}

}  // namespace

std::string ErrnoDescription(int error) {
  switch (error) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case EISDIR:
    case ELOOP:  // a symbolic link where none is followed
    case ENXIO:  // a FIFO without a reader
      return kErrFileAccess;
    default:
      return strerror(error);
  }
}

FileTrust TrustOf(const struct stat &info, uid_t user) {
  if (info.st_uid != user && info.st_uid != 0) {
    return FileTrust::kForeignOwner;
  }
  if ((info.st_mode & S_IWOTH) != 0) {
    return FileTrust::kWorldWritable;
  }
  if ((info.st_mode & S_IWGRP) != 0) {
    return FileTrust::kGroupWritable;
  }
  return FileTrust::kTrusted;
}

PosixShell::PosixShell(std::string program, int argc, char **argv) : program_(std::move(program)) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      command_line_ += ' ';
    }
    command_line_ += argv[i];
  }
  InstallReaper();
}

void PosixShell::ControlChanged(Form &, Control *, Property) {}

void PosixShell::Yield() {}

void PosixShell::MessageBox(const std::string &text, const std::string &title) {
  std::string shown = title + "\n\n" + text + "\n";
  fwrite(shown.data(), 1, shown.size(), stdout);
  fflush(stdout);
}

void PosixShell::ClearAndPrint(Form &, const std::string &text) { Warn(text); }

std::string PosixShell::DateText() { return LocalTimeText("%m-%d-%Y"); }

std::string PosixShell::TimeText() { return LocalTimeText("%H:%M:%S"); }

// The file is opened without blocking (a FIFO planted as the table must not
// hang the program), checked to be a regular file and read to its end in one
// go, so a table rewritten meanwhile is seen whole before or whole after its
// replacement. A file past kMaxReadBytes (nothing a form program reads comes
// near it) is refused rather than read into memory.
int PosixShell::OpenRead(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw PlatformError(ErrnoDescription(errno));
  }
  OpenFile opened;
  if (fstat(fd, &opened.info) != 0 || !S_ISREG(opened.info.st_mode)) {
    close(fd);
    throw PlatformError(kErrFileAccess);
  }
  char chunk[8192];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      int error = errno;
      close(fd);
      throw PlatformError(ErrnoDescription(error));
    }
    if (got == 0) {
      break;
    }
    opened.contents.append(chunk, static_cast<size_t>(got));
    if (opened.contents.size() > kMaxReadBytes) {
      close(fd);
      throw PlatformError(kErrFileAccess);
    }
  }
  close(fd);
  int file = next_file_++;
  open_files_[file] = std::move(opened);
  return file;
}

const PosixShell::OpenFile &PosixShell::Opened(int file) const {
  auto it = open_files_.find(file);
  if (it == open_files_.end()) {
    throw PlatformError(kErrBadFile);
  }
  return it->second;
}

int64_t PosixShell::OpenFileLength(int file) { return static_cast<int64_t>(Opened(file).contents.size()); }

FileTrust PosixShell::OpenFileTrust(int file) { return TrustOf(Opened(file).info, geteuid()); }

std::string PosixShell::ReadBytes(int file, int64_t count) {
  const std::string &contents = Opened(file).contents;
  if (count < 0 || static_cast<uint64_t>(count) > contents.size()) {
    throw PlatformError(kErrPastEnd);
  }
  return contents.substr(0, static_cast<size_t>(count));
}

void PosixShell::Close(int file) {
  if (open_files_.erase(file) == 0) {
    throw PlatformError(kErrBadFile);
  }
}

int64_t PosixShell::FileLength(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    throw PlatformError(ErrnoDescription(errno));
  }
  return info.st_size;
}

// Never through a symbolic link (whoever may write the directory could point
// it at any file), never into a FIFO or device, and a new file gets no write
// permission for group or others whatever the umask allows.
void PosixShell::AppendText(const std::string &path, const std::string &text) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW |
                                  O_NONBLOCK, 0644);
  if (fd < 0) {
    throw PlatformError(ErrnoDescription(errno));
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw PlatformError(kErrFileAccess);
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      int error = wrote < 0 ? errno : EIO;
      close(fd);
      throw PlatformError(ErrnoDescription(error));
    }
    done += static_cast<size_t>(wrote);
  }
  if (close(fd) != 0) {
    throw PlatformError(ErrnoDescription(errno));
  }
}

// Window states mean nothing to a process on Linux; the line runs as it would
// in a terminal.
int64_t PosixShell::StartProgram(const std::string &command_line, WindowState) {
  if (command_line.find_first_not_of(' ') == std::string::npos) {
    throw PlatformError(kErrInvalidCall);
  }
  const char *argv[] = {"/bin/sh", "-c", command_line.c_str(), nullptr};
  return Spawn(argv, false);
}

void PosixShell::StartEditor(const std::string &path) {
  const char *argv[] = {"xdg-open", path.c_str(), nullptr};
  Spawn(argv, true);
}

void PosixShell::ReportError(const std::string &description) { Warn("run-time error: " + description); }

void PosixShell::End(int status) {
  fflush(stdout);
  std::exit(status);
}

void PosixShell::Warn(const std::string &text) {
  std::string line = program_ + ": " + text + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace form
