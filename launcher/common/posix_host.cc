// PosixHost: the environment, files, process facts, the event log and standard error.
// Children and console events are in posix_host_children.cc.
#include "launcher/common/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "launcher/common/file_tests.h"
#include "platform/entropy/entropy.h"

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

void PosixHost::report_event(EventKind kind, const std::string &text) {
  openlog("SkiffServer", LOG_PID, LOG_USER);
  syslog(kind == EventKind::error ? LOG_ERR : LOG_INFO, "%s", text.c_str());
  closelog();
}

void PosixHost::write_error(const std::string &text) { write_all(STDERR_FILENO, text); }

int posix_exit_status(int status) { return status < 0 ? 1 : status; }
