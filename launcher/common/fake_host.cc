/*
 * Keeps FakeHost's file system, environment and process facts as in-memory maps. Every path is
 * passed through normalize before it is used as a key, so directories_, files_ and entries_ share
 * one spelling for each place. add_file, add_directory and replace_private_file list the new name
 * in its parent through add_entry, which creates any missing parents first, and erase_file takes
 * the name out of that listing again. Random bytes come from the test's queue, then from a fixed
 * sequence, and events and standard error text are appended for the test to inspect.
 */
#include "launcher/common/fake_host.h"

#include <algorithm>
#include <cerrno>

// Resolves "." and ".." by text alone, without looking at directories_. For example, with a
// backslash separator and current directory "C:\srv", the path "bin\.." becomes "C:\srv\bin\..",
// which splits into C:, srv and bin; the ".." pops bin, giving "C:\srv".
std::string FakeHost::normalize(const std::string &path) const {
  const char sep = style_.directory_separator;
  std::string full = path;
  // A path counts as absolute if it starts with either slash or has a drive colon at index 1,
  // whatever the style is.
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
      // A ".." never removes the only part left, so "C:\.." stays "C:".
      if (parts.size() > 1) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  // Both slash kinds split the path, whatever the style's separator is.
  for (char c : full) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  // A leading separator comes back as the style's own separator, so "/srv//x/./y" becomes
  // "/srv/x/y". A drive path gets no prefix.
  std::string result = (full[0] == '/' || full[0] == '\\') ? std::string(1, sep) : "";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) {
      result += sep;
    }
    result += parts[i];
  }
  return result;
}

// Expects a normalized path. For example, "/srv" splits into parent "/" and name "srv". "C:\srv"
// splits into parent "C:" and name "srv", and add_entry("C:") then stops at the first return
// because "C:" has no separator.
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
  // Names are kept only once, so adding a file again leaves it in its first place in the listing.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
  }
}

void FakeHost::add_directory(const std::string &path) {
  std::string normalized = normalize(path);
  // insert reports true only the first time, so the walk up through add_entry stops at the first
  // known ancestor. Each directory is also listed only once.
  if (directories_.insert(normalized).second) {
    add_entry(normalized);
  }
}

void FakeHost::add_file(const std::string &path, const std::string &content) {
  std::string normalized = normalize(path);
  add_entry(normalized);
  // Writing again replaces the content and gives the file a new inode. The device is always 1.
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
  // A mode of 0 means there is no file at the path.
  return found == files_.end() ? 0 : found->second.mode;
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

// entries_ keeps names in the order they were added. A known directory with no entries gives an
// empty list.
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
  // The normalized form is stored, so later relative paths are resolved from it.
  current_directory = normalize(path);
  return true;
}

bool FakeHost::replace_private_file(const std::string &path, const std::string &content,
                                   FileIdentity *written, int *error) {
  std::string normalized = normalize(path);
  // The tests run in this order: unwritable, then a missing parent, then a directory at the path.
  // Keys in unwritable must be written in normalized form.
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

// Expects a normalized path. It removes both the file and its name in the parent's listing.
void FakeHost::erase_file(const std::string &normalized) {
  files_.erase(normalized);
  std::vector<std::string> &names = entries_[path_directory(style_, normalized)];
  std::string name = normalized.substr(normalized.rfind(style_.directory_separator) + 1);
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

bool FakeHost::remove_own_file(const std::string &path, const FileIdentity &identity) {
  std::string normalized = normalize(path);
  auto found = files_.find(normalized);
  // Both the device and the inode must match the file now at the path.
  if (found == files_.end() || found->second.identity.device != identity.device ||
      found->second.identity.inode != identity.inode) {
    return false;
  }
  erase_file(normalized);
  return true;
}

// Removes the file without checking its identity.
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
  // When random_error is set, the call fails before it writes any byte of the buffer.
  if (random_error != 0) {
    *error = random_error;
    return false;
  }
  for (size_t i = 0; i < length; i++) {
    if (!random_octets.empty()) {
      buffer[i] = random_octets.front();
      random_octets.pop_front();
    } else {
      // Once the queue is empty, bytes come from the unsigned wrapping recurrence, taking bits 16
      // to 23 of the state. From state 0 the first state is 12345, and 12345 >> 16 gives the byte
      // 0.
      random_state_ = random_state_ * 1103515245u + 12345u;
      buffer[i] = static_cast<unsigned char>(random_state_ >> 16);
    }
  }
  return true;
}

void FakeHost::report_event(EventKind kind, const std::string &text) {
  events.push_back(Event{kind, text});
}

void FakeHost::write_error(const std::string &text) { error_output += text; }
