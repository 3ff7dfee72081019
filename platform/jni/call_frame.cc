#include "platform/jni/call_frame.h"

#include <string.h>

#include <new>

#include "platform/jni/text.h"

namespace jni_bridge {

namespace {

thread_local CallFrame *current_frame = nullptr;

uintptr_t array_methods(int type, uint32_t length) {
  return (static_cast<uintptr_t>(length) << 5) | static_cast<uintptr_t>(type);
}

}  // namespace

std::string java_class_of(const char *posted) {
  if (strcmp(posted, "java/lang/OutOfMemoryException") == 0) {
    return "java/lang/OutOfMemoryError";
  }
  return posted;
}

CallFrame::CallFrame(TextSource source) : source_(source), previous_(current_frame) {
  current_frame = this;
}

template <typename Visit>
void CallFrame::for_each_entry(Visit visit) {
  for (size_t i = 0; i < inline_used_; i++) {
    visit(&inline_entries_[i]);
  }
  for (const std::unique_ptr<Entry> &entry : more_entries_) {
    visit(entry.get());
  }
}

CallFrame::~CallFrame() {
  for_each_entry([](Entry *entry) {
    if (!entry->bytes.empty()) {
      explicit_bzero(entry->bytes.data(), entry->bytes.size());
    }
    if (!entry->text.empty()) {
      explicit_bzero(entry->text.data(), entry->text.size());
    }
  });
  for (size_t i = 0; i < c_strings_.size(); i++) {
    explicit_bzero(c_strings_[i].get(), c_string_lengths_[i]);
  }
  current_frame = previous_;
}

CallFrame *CallFrame::current() { return current_frame; }

CallFrame::Entry *CallFrame::add(Kind kind, bool made, void *origin) {
  Entry *entry;
  if (inline_used_ < kInlineEntries) {
    entry = &inline_entries_[inline_used_++];
  } else {
    more_entries_.push_back(std::make_unique<Entry>());
    entry = more_entries_.back().get();
  }
  entry->handle = Handle{nullptr, 0};
  entry->kind = kind;
  entry->made = made;
  entry->origin = origin;
  memset(entry->cells, 0, sizeof entry->cells);
  return entry;
}

Handle *CallFrame::object(void *origin) {
  Entry *entry = add(Kind::kObject, false, origin);
  entry->handle.obj = entry->cells;
  return &entry->handle;
}

Handle *CallFrame::byte_array(void *origin, uint8_t *elements, uint32_t length) {
  Entry *entry = add(Kind::kByteArray, false, origin);
  entry->handle = Handle{elements, array_methods(JAVA_T_BYTE, length)};
  return &entry->handle;
}

Handle *CallFrame::byte_array_copy(void *origin, uint32_t length) {
  Entry *entry = add(Kind::kByteArray, false, origin);
  // One spare octet keeps the element pointer valid for an empty array.
  entry->bytes.assign(static_cast<size_t>(length) + 1, 0);
  entry->handle = Handle{entry->bytes.data(), array_methods(JAVA_T_BYTE, length)};
  return &entry->handle;
}

Handle *CallFrame::string(void *origin) {
  Entry *entry = add(Kind::kString, false, origin);
  return &entry->handle;
}

Handle *CallFrame::string_array(void *origin, const std::vector<bool> &present) {
  Entry *entry = add(Kind::kStringArray, false, origin);
  entry->element_handles.assign(present.size(), Handle{nullptr, 0});
  entry->elements.assign(present.size(), 0);
  for (size_t i = 0; i < present.size(); i++) {
    if (present[i]) {
      entry->elements[i] = handle_slot(&entry->element_handles[i]);
    }
  }
  entry->handle = Handle{entry->elements.data(), array_methods(JAVA_T_CLASS, present.size())};
  return &entry->handle;
}

// Calls present and make a handful of entries (a listing of accounts makes one per name),
// so a scan serves.
CallFrame::Entry *CallFrame::find(const Handle *handle) {
  Entry *found = nullptr;
  for_each_entry([&](Entry *entry) {
    if (&entry->handle == handle) {
      found = entry;
    }
  });
  return found;
}

bool CallFrame::element_of(const Handle *handle, Entry **array, uint32_t *index) {
  bool found = false;
  for_each_entry([&](Entry *entry) {
    const std::vector<Handle> &handles = entry->element_handles;
    if (!handles.empty() && handle >= handles.data() && handle < handles.data() + handles.size()) {
      *array = entry;
      *index = static_cast<uint32_t>(handle - handles.data());
      found = true;
    }
  });
  return found;
}

Handle *CallFrame::array_alloc(int type, int length) {
  if (type != JAVA_T_BYTE || length < 0) {
    return nullptr;
  }
  Entry *entry = add(Kind::kByteArray, true, nullptr);
  entry->bytes.assign(static_cast<size_t>(length) + 1, 0);
  entry->handle = Handle{entry->bytes.data(), array_methods(JAVA_T_BYTE, (uint32_t)length)};
  return &entry->handle;
}

Handle *CallFrame::make_string(const char *text, int length) {
  if (text == nullptr || length < 0) {
    return nullptr;
  }
  Entry *entry = add(Kind::kString, true, nullptr);
  entry->text.assign(text, static_cast<size_t>(length));
  entry->handle.obj = entry->text.data();
  return &entry->handle;
}

char *CallFrame::c_string(Handle *string) {
  if (string == nullptr || source_.utf16 == nullptr) {
    return nullptr;
  }
  std::string narrow;
  Entry *entry = find(string);
  uint32_t index = 0;
  if (entry != nullptr && entry->kind == Kind::kString) {
    if (entry->made) {
      narrow = entry->text;
    } else {
      std::u16string text;
      if (!source_.utf16(source_.context, entry->origin, -1, &text) ||
          !utf16_to_narrow(text.data(), text.size(), &narrow)) {
        return nullptr;
      }
    }
  } else if (element_of(string, &entry, &index)) {
    std::u16string text;
    if (!source_.utf16(source_.context, entry->origin, (int32_t)index, &text) ||
        !utf16_to_narrow(text.data(), text.size(), &narrow)) {
      return nullptr;
    }
  } else {
    return nullptr;
  }
  // A made string may hold a NUL the narrow copy cannot carry.
  if (narrow.find('\0') != std::string::npos) {
    return nullptr;
  }
  std::unique_ptr<char[]> copy(new (std::nothrow) char[narrow.size() + 1]);
  if (copy == nullptr) {
    return nullptr;
  }
  memcpy(copy.get(), narrow.c_str(), narrow.size() + 1);
  explicit_bzero(narrow.data(), narrow.size());
  c_strings_.push_back(std::move(copy));
  c_string_lengths_.push_back(narrow.size() + 1);
  return c_strings_.back().get();
}

void CallFrame::post(const char *java_class, const char *message) {
  // The first exception is the cause; a library posts one and returns at once.
  if (posted_ || java_class == nullptr) {
    return;
  }
  PostedException posted;
  posted.java_class = java_class_of(java_class);
  if (message != nullptr) {
    posted.message = message;
  }
  posted_ = std::move(posted);
}

}  // namespace jni_bridge
