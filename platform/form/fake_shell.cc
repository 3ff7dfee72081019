/*
 * Implements a scripted test shell whose user events run synchronously through Act, which catches
 * the ProgramEnd thrown by End and records its status, so a test can see the program end without
 * the process exiting. Files live in an in-memory map; opening one copies its contents into a
 * handle table, so later appends do not change what an open handle reads. Handles count up from 1
 * and are never reused. StartProgram records every call, then replays queued results or hands out
 * task ids counting up from 1000.
 */
#include "platform/form/fake_shell.h"

#include <cstdio>

namespace form {

// Unlike a real shell, Run enters no event loop; it returns after the load and the first resize,
// leaving the test to drive later events.
void FakeShell::Run(Form &form) {
  Act([&] {
    if (form.OnLoad) {
      form.Dispatch(form.OnLoad);
    }
    if (form.Visible()) {
      form.UserResized(form.Width(), form.Height());
    }
  });
}

void FakeShell::Act(const std::function<void()> &action) {
  try {
    action();
  } catch (const ProgramEnd &end) {
    // An End inside the action unwinds to here, so the rest of the action is skipped and ended
    // holds the status.
    ended = end.status;
  }
}

void FakeShell::ClickCheckBox(Control &box) {
  // A value of 1 becomes 0; any other value becomes 1.
  Act([&] { box.UserToggled(box.Value() == 1 ? 0 : 1); });
}

void FakeShell::PressButton(Control &button, int mouse_button) {
  Act([&] {
    button.RaiseMouse(button.OnMouseDown, mouse_button);
    button.RaiseMouse(button.OnMouseUp, mouse_button);
    // Only button 1 clicks; other buttons raise just mouse-down and mouse-up.
    if (mouse_button == 1) {
      button.Raise(button.OnClick);
    }
  });
}

void FakeShell::DoubleClick(Control &control) {
  Act([&] { control.Raise(control.OnDoubleClick); });
}

void FakeShell::FireTimer(Control &timer) {
  Act([&] { timer.Raise(timer.OnTimer); });
}

void FakeShell::Resize(Form &form, int width, int height) {
  Act([&] { form.UserResized(width, height); });
}

void FakeShell::Yield() {
  ++yields;
  std::vector<std::function<void()>> due;
  // Swapping the queue out first means actions queued while these run wait for the next yield.
  due.swap(at_yield_);
  for (const auto &action : due) {
    action();
  }
}

void FakeShell::MessageBox(const std::string &text, const std::string &title) {
  boxes.push_back({text, title});
}

void FakeShell::ClearAndPrint(Form &, const std::string &text) { printed.push_back(text); }

std::string FakeShell::DateText() {
  char text[16];
  // Month, day, then year, zero-padded; the buffer fits these widths.
  snprintf(text, sizeof text, "%02d-%02d-%04d", clock.month, clock.day, clock.year);
  return text;
}

std::string FakeShell::TimeText() {
  char text[16];
  // The default clock gives 14:05:05.
  snprintf(text, sizeof text, "%02d:%02d:%02d", clock.hour, clock.minute, clock.second);
  return text;
}

int FakeShell::OpenRead(const std::string &path) {
  auto it = files.find(path);
  if (it == files.end()) {
    throw PlatformError(kErrFileNotFound);
  }
  int file = next_file_++;
  // The contents are copied here, so later appends to the path are not seen through this handle.
  open_files_[file] = {path, it->second};
  return file;
}

const FakeShell::OpenFile &FakeShell::Opened(int file) const {
  auto it = open_files_.find(file);
  if (it == open_files_.end()) {
    throw PlatformError(kErrBadFile);
  }
  return it->second;
}

int64_t FakeShell::OpenFileLength(int file) { return static_cast<int64_t>(Opened(file).contents.size()); }

FileTrust FakeShell::OpenFileTrust(int file) {
  // Trust is looked up by the path recorded at open; a path not listed counts as kTrusted.
  auto it = trust.find(Opened(file).path);
  return it == trust.end() ? FileTrust::kTrusted : it->second;
}

std::string FakeShell::ReadBytes(int file, int64_t count) {
  const std::string &contents = Opened(file).contents;
  // No read position is kept: each read returns the first count bytes of the snapshot, a count of
  // 0 gives an empty string, and a negative count or one beyond the length throws kErrPastEnd.
  if (count < 0 || static_cast<uint64_t>(count) > contents.size()) {
    throw PlatformError(kErrPastEnd);
  }
  return contents.substr(0, static_cast<size_t>(count));
}

void FakeShell::Close(int file) {
  // Closing an unknown or already closed handle throws kErrBadFile.
  if (open_files_.erase(file) == 0) {
    throw PlatformError(kErrBadFile);
  }
}

int64_t FakeShell::FileLength(const std::string &path) {
  auto it = files.find(path);
  if (it == files.end()) {
    throw PlatformError(kErrFileNotFound);
  }
  return static_cast<int64_t>(it->second.size());
}

void FakeShell::AppendText(const std::string &path, const std::string &text) {
  if (unwritable.count(path) != 0) {
    throw PlatformError(kErrPermissionDenied);
  }
  // Appending to a path not yet in files creates it.
  files[path] += text;
}

int64_t FakeShell::StartProgram(const std::string &line, WindowState state) {
  // Recorded before validation, so a rejected blank line still shows up in started.
  started.push_back({line, state});
  // An empty or all-space line throws kErrInvalidCall without using up a queued result.
  if (line.find_first_not_of(' ') == std::string::npos) {
    throw PlatformError(kErrInvalidCall);
  }
  if (next_starts.empty()) {
    return next_task_id_++;
  }
  StartResult result = next_starts.front();
  next_starts.pop_front();
  if (!result.error.empty()) {
    throw PlatformError(result.error);
  }
  return result.task_id;
}

void FakeShell::StartEditor(const std::string &path) { editors.push_back(path); }

// Outside Act, the ProgramEnd propagates to whoever called.
void FakeShell::End(int status) { throw ProgramEnd{status}; }

}  // namespace form
