#include "launcher/common/fake_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::string FakeHost::normalize(const std::string &path) const {
  const char sep = style_.directory_separator;
  std::string full = path;
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                                    (path.size() > 1 && path[1] == ':'));
  if (!absolute) {
    full = current_directory + sep + path;
  }
  if (full.empty()) {
    return full;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() {
    if (part == "..") {
      if (parts.size() > 1) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : full) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  std::string result = (full[0] == '/' || full[0] == '\\') ? std::string(1, sep) : "";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) {
      result += sep;
    }
    result += parts[i];
  }
  return result;
}

void FakeHost::add_entry(const std::string &normalized) {
  size_t cut = normalized.rfind(style_.directory_separator);
  if (cut == std::string::npos || cut + 1 == normalized.size()) {
    return;  // a drive or the root: no parent to list it in
  }
  std::string parent = normalized.substr(0, cut);
  if (parent.empty()) {
    parent = std::string(1, style_.directory_separator);
  }
  add_directory(parent);
  std::vector<std::string> &names = entries_[parent];
  std::string name = normalized.substr(cut + 1);
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
  }
}

void FakeHost::add_directory(const std::string &path) {
  std::string normalized = normalize(path);
  if (directories_.insert(normalized).second) {
    add_entry(normalized);
  }
}

void FakeHost::add_file(const std::string &path, const std::string &content) {
  std::string normalized = normalize(path);
  add_entry(normalized);
  files_[normalized] = File{content, 0644, FileIdentity{1, next_inode_++}};
}

std::optional<std::string> FakeHost::file_content(const std::string &path) const {
  auto found = files_.find(normalize(path));
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second.content;
}

int FakeHost::file_mode(const std::string &path) const {
  auto found = files_.find(normalize(path));
  return found == files_.end() ? 0 : found->second.mode;
}

bool FakeHost::fire_console_event(ConsoleEvent event) {
  if (!watching) {
    return false;
  }
  console_queue_.push_back(event);
  return true;
}

std::optional<std::string> FakeHost::get_env(const std::string &name) {
  auto found = environment.find(name);
  if (found == environment.end()) {
    return std::nullopt;
  }
  return found->second;
}

void FakeHost::set_env(const std::string &name, const std::string &value) {
  environment[name] = value;
}

void FakeHost::unset_env(const std::string &name) { environment.erase(name); }

bool FakeHost::is_directory(const std::string &path) {
  return directories_.count(normalize(path)) > 0;
}

bool FakeHost::is_plain_file(const std::string &path) {
  return files_.count(normalize(path)) > 0;
}

bool FakeHost::list_directory(const std::string &dir, std::vector<std::string> *names) {
  std::string normalized = normalize(dir);
  if (directories_.count(normalized) == 0) {
    return false;
  }
  *names = entries_[normalized];
  return true;
}

bool FakeHost::change_directory(const std::string &path) {
  if (!is_directory(path)) {
    return false;
  }
  current_directory = normalize(path);
  return true;
}

bool FakeHost::replace_private_file(const std::string &path, const std::string &content,
                                   FileIdentity *written, int *error) {
  std::string normalized = normalize(path);
  if (unwritable.count(normalized) > 0) {
    *error = EACCES;
    return false;
  }
  if (!is_directory(path_directory(style_, normalized))) {
    *error = ENOENT;
    return false;
  }
  if (directories_.count(normalized) > 0) {
    *error = EISDIR;  // a file cannot be renamed over a directory
    return false;
  }
  add_entry(normalized);
  *written = FileIdentity{1, next_inode_++};
  files_[normalized] = File{content, 0600, *written};
  return true;
}

void FakeHost::erase_file(const std::string &normalized) {
  files_.erase(normalized);
  std::vector<std::string> &names = entries_[path_directory(style_, normalized)];
  std::string name = normalized.substr(normalized.rfind(style_.directory_separator) + 1);
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

bool FakeHost::remove_own_file(const std::string &path, const FileIdentity &identity) {
  std::string normalized = normalize(path);
  auto found = files_.find(normalized);
  if (found == files_.end() || found->second.identity.device != identity.device ||
      found->second.identity.inode != identity.inode) {
    return false;
  }
  erase_file(normalized);
  return true;
}

bool FakeHost::remove_file(const std::string &path) {
  std::string normalized = normalize(path);
  if (files_.count(normalized) == 0) {
    return false;
  }
  erase_file(normalized);
  return true;
}

std::string FakeHost::own_executable() { return executable; }

std::optional<std::string> FakeHost::short_path(const std::string &path) {
  auto found = short_forms.find(path);
  if (found == short_forms.end()) {
    return std::nullopt;
  }
  return found->second;
}

long FakeHost::process_id() { return pid; }

long long FakeHost::now_seconds() { return seconds; }

long long FakeHost::monotonic_ms() { return monotonic; }

bool FakeHost::random_bytes(unsigned char *buffer, size_t length, int *error) {
  if (random_error != 0) {
    *error = random_error;
    return false;
  }
  for (size_t i = 0; i < length; i++) {
    if (!random_octets.empty()) {
      buffer[i] = random_octets.front();
      random_octets.pop_front();
    } else {
      random_state_ = random_state_ * 1103515245u + 12345u;
      buffer[i] = static_cast<unsigned char>(random_state_ >> 16);
    }
  }
  return true;
}

ChildHandle FakeHost::spawn(const std::string &program, const std::vector<std::string> &vector,
                            int *error) {
  ChildScript script;
  if (!children.empty()) {
    script = std::move(children.front());
    children.pop_front();
  }
  ChildHandle handle = script.spawn_error != 0 ? -1 : next_handle_++;
  launches.push_back(Launch{program, vector, current_directory, environment, interrupt_ignored,
                            monotonic, handle});
  if (script.spawn_error != 0) {
    *error = script.spawn_error;
    return -1;
  }
  long long ends = script.runs_ms == ChildScript::kUntilSignalled ? ChildScript::kUntilSignalled
                                                                  : monotonic + script.runs_ms;
  running_[handle] = Running{std::move(script), monotonic, ends};
  return handle;
}

void FakeHost::first_wait(Running *running) {
  if (!running->waited) {
    running->waited = true;
    if (running->script.while_running) {
      running->script.while_running();
    }
  }
}

HostEvent FakeHost::reap(ChildHandle child) {
  HostEvent event;
  event.kind = HostEvent::Kind::child_ended;
  event.child = child;
  auto found = running_.find(child);
  if (found == running_.end()) {
    event.status = -1;
    event.error = ECHILD;
    return event;
  }
  const Running &running = found->second;
  if (running.signal_status != 0) {
    event.status = running.signal_status;
  } else if (running.script.wait_error != 0) {
    event.status = -1;
    event.error = running.script.wait_error;
  } else {
    event.status = running.script.status;
  }
  running_.erase(found);
  return event;
}

int FakeHost::wait_child(ChildHandle child, int *error) {
  auto found = running_.find(child);
  if (found != running_.end()) {
    first_wait(&found->second);
    if (found->second.ends_ms == ChildScript::kUntilSignalled) {
      abort();  // nothing could ever end this wait
    }
    monotonic = std::max(monotonic, found->second.ends_ms);
  }
  HostEvent event = reap(child);
  *error = event.error;
  return event.status;
}

void FakeHost::signal_child(ChildHandle child, ChildSignal how) {
  signals.push_back(SignalSent{child, how, monotonic});
  auto found = running_.find(child);
  if (found == running_.end()) {
    return;
  }
  Running &running = found->second;
  bool ended = running.ends_ms != ChildScript::kUntilSignalled && running.ends_ms <= monotonic;
  if (!ended && (how == ChildSignal::kill || !running.script.ignores_terminate)) {
    running.ends_ms = monotonic;
    running.signal_status = 128 + (how == ChildSignal::kill ? 9 : 15);
  }
}

void FakeHost::set_interrupt_ignored(bool ignored) { interrupt_ignored = ignored; }

void FakeHost::watch_console_events() { watching = true; }

HostEvent FakeHost::wait_event(const std::vector<ChildHandle> &children, long long deadline_ms) {
  for (ChildHandle child : children) {
    auto found = running_.find(child);
    if (found == running_.end()) {
      return reap(child);
    }
    first_wait(&found->second);
  }
  while (true) {
    std::optional<long long> next;
    auto consider = [&next](long long at) { next = next ? std::min(*next, at) : at; };
    for (ChildHandle child : children) {
      long long ends = running_.at(child).ends_ms;
      if (ends != ChildScript::kUntilSignalled && ends <= monotonic) {
        return reap(child);
      }
      if (ends != ChildScript::kUntilSignalled) {
        consider(ends);
      }
    }
    while (!console_events_at.empty() && console_events_at.begin()->first <= monotonic) {
      fire_console_event(console_events_at.begin()->second);
      console_events_at.erase(console_events_at.begin());
    }
    if (!console_queue_.empty()) {
      HostEvent event;
      event.kind = HostEvent::Kind::console;
      event.console = console_queue_.front();
      console_queue_.pop_front();
      return event;
    }
    if (deadline_ms >= 0 && monotonic >= deadline_ms) {
      return HostEvent{};
    }
    if (deadline_ms >= 0) {
      consider(deadline_ms);
    }
    if (!console_events_at.empty()) {
      consider(console_events_at.begin()->first);
    }
    if (!next) {
      abort();  // nothing could ever end this wait: the logic under test would hang
    }
    monotonic = *next;
  }
}

void FakeHost::end_by_console_event(ConsoleEvent event) { ended_by = event; }

void FakeHost::report_event(EventKind kind, const std::string &text) {
  events.push_back(Event{kind, text});
}

void FakeHost::write_error(const std::string &text) { error_output += text; }
