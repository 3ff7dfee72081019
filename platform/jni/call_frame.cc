/*
 * Keeps the memory and bookkeeping of one native call. A frame makes itself its thread's current
 * frame when built and restores the previous one when destroyed, so frames on one thread must end
 * in the reverse order of their creation. Every piece the frame hands out comes from keep, either
 * carved from the inline buffer or from heap blocks chained on blocks_, and all of it is wiped
 * when the frame ends. Presentation methods and the services push entries onto entries_; find and
 * element_of map a handle back to its entry by scanning that list. c_string reads text through the
 * TextSource, and post records the first exception.
 */
#include "platform/jni/call_frame.h"

#include <stdlib.h>
#include <string.h>

#include "platform/jni/text.h"

namespace jni_bridge {

namespace {

// The innermost live frame of this thread; each constructor saves it in previous_ before replacing
// it, and each destructor puts it back.
thread_local CallFrame *current_frame = nullptr;

// What the frame keeps is handed out in steps that keep every piece aligned for cells and
// entries.
constexpr size_t kAlignment = 16;

// A block's data starts one alignment step after its header, whatever the header's size.
uint8_t *block_data(void *block) { return static_cast<uint8_t *>(block) + kAlignment; }

// Packs an array's element type into the low five bits and its length above them, so that methods
// & 31 recovers the type; a length of 5 becomes 5 << 5 = 160, combined with the type.
uintptr_t array_methods(int type, uint32_t length) {
  return (static_cast<uintptr_t>(length) << 5) | static_cast<uintptr_t>(type);
}

}  // namespace

// Only this one exact name is rewritten; any other name, including an unknown one, is returned
// unchanged.
std::string java_class_of(const char *posted) {
  if (strcmp(posted, "java/lang/OutOfMemoryException") == 0) {
    return "java/lang/OutOfMemoryError";
  }
  return posted;
}

CallFrame::CallFrame(TextSource source) : source_(source), previous_(current_frame) {
  current_frame = this;
}

// Only the used part of the buffer is wiped; each block's data is wiped for the size that was
// asked, not for the rounded allocation.
CallFrame::~CallFrame() {
  explicit_bzero(buffer_, buffer_used_);
  while (blocks_ != nullptr) {
    Block *block = blocks_;
    blocks_ = block->next;
    explicit_bzero(block_data(block), block->size);
    free(block);
  }
  // Restores the outer frame so that services called after this frame ends reach it again, or
  // reach none outside any call.
  current_frame = previous_;
}

CallFrame *CallFrame::current() { return current_frame; }

uint8_t *CallFrame::keep(size_t size, bool zeroed) {
  uint8_t *kept = nullptr;
  // Written as a subtraction so that a huge size cannot wrap the comparison; buffer_used_ never
  // exceeds kBufferSize.
  if (size <= kBufferSize - buffer_used_) {
    kept = buffer_ + buffer_used_;
    // Rounding up cannot pass the end: the buffer's size is a multiple of the alignment.
    buffer_used_ += (size + kAlignment - 1) / kAlignment * kAlignment;
  } else {
    // The header takes one alignment step, so the data after it stays aligned.
    static_assert(sizeof(Block) <= kAlignment, "a block header fits one alignment step");
    // Guards the sum below: without it, a size near SIZE_MAX would wrap and allocate a tiny block.
    if (size > SIZE_MAX - 2 * kAlignment) {
      return nullptr;
    }
    // The header step plus the data, rounded up to the alignment, which aligned_alloc requires; a
    // size of 3000 gives (16 + 3000 + 15) / 16 * 16 = 3024.
    const size_t whole = (kAlignment + size + kAlignment - 1) / kAlignment * kAlignment;
    uint8_t *raw = static_cast<uint8_t *>(aligned_alloc(kAlignment, whole));
    if (raw == nullptr) {
      return nullptr;
    }
    Block *block = reinterpret_cast<Block *>(raw);
    // New blocks go at the head of the list, and the destructor frees them newest first.
    block->next = blocks_;
    block->size = size;
    blocks_ = block;
    kept = block_data(block);
  }
  if (zeroed) {
    memset(kept, 0, size);
  }
  return kept;
}

// The entry itself comes from keep, so it is wiped and released with the frame; the new entry goes
// at the head of entries_ with an empty handle for the caller to fill.
CallFrame::Entry *CallFrame::add(Kind kind, bool made, void *origin) {
  Entry *entry = reinterpret_cast<Entry *>(keep(sizeof(Entry), false));
  if (entry == nullptr) {
    return nullptr;
  }
  *entry = Entry{Handle{nullptr, 0}, kind, made, origin, 0, nullptr, entries_};
  entries_ = entry;
  return entry;
}

Handle *CallFrame::object(void *origin) {
  Entry *entry = add(Kind::kObject, false, origin);
  Slot *cells = reinterpret_cast<Slot *>(keep(kCells * sizeof(Slot), true));
  if (entry == nullptr || cells == nullptr) {
    return nullptr;
  }
  entry->handle.obj = cells;
  return &entry->handle;
}

// Only the element pointer is recorded; the octets at elements are not kept by the frame, so the
// frame neither copies nor wipes them.
Handle *CallFrame::byte_array(void *origin, uint8_t *elements, uint32_t length) {
  Entry *entry = add(Kind::kByteArray, false, origin);
  if (entry == nullptr) {
    return nullptr;
  }
  entry->handle = Handle{elements, array_methods(JAVA_T_BYTE, length)};
  return &entry->handle;
}

Handle *CallFrame::byte_array_copy(void *origin, uint32_t length) {
  Entry *entry = add(Kind::kByteArray, false, origin);
  // One spare octet keeps the element pointer valid for an empty array.
  uint8_t *elements = keep(static_cast<size_t>(length) + 1, false);
  if (entry == nullptr || elements == nullptr) {
    return nullptr;
  }
  entry->handle = Handle{elements, array_methods(JAVA_T_BYTE, length)};
  return &entry->handle;
}

// The handle is left empty; the text is fetched only when c_string asks the source with this
// origin.
Handle *CallFrame::string(void *origin) {
  Entry *entry = add(Kind::kString, false, origin);
  return entry == nullptr ? nullptr : &entry->handle;
}

Handle *CallFrame::string_array(void *origin, const std::vector<bool> &present) {
  const size_t count = present.size();
  // Checks the larger of the two per-element sizes the function multiplies by count.
  if (count > SIZE_MAX / sizeof(Handle)) {
    return nullptr;
  }
  Entry *entry = add(Kind::kStringArray, false, origin);
  Slot *elements = reinterpret_cast<Slot *>(keep(count * sizeof(Slot), true));
  Handle *element_handles = reinterpret_cast<Handle *>(keep(count * sizeof(Handle), true));
  if (entry == nullptr || elements == nullptr || element_handles == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < count; i++) {
    if (present[i]) {
      // Each present element's slot points at its own zeroed handle; because element_of recognises
      // those handles by address, no entry is needed per element. Absent elements keep the zero
      // that keep wrote.
      elements[i] = handle_slot(&element_handles[i]);
    }
  }
  entry->element_handles = element_handles;
  entry->handle = Handle{elements, array_methods(JAVA_T_CLASS, static_cast<uint32_t>(count))};
  return &entry->handle;
}

// Calls present and make a handful of entries (a listing of accounts makes one per name),
// so a scan serves.
CallFrame::Entry *CallFrame::find(const Handle *handle) {
  for (Entry *entry = entries_; entry != nullptr; entry = entry->next) {
    if (&entry->handle == handle) {
      return entry;
    }
  }
  return nullptr;
}

bool CallFrame::element_of(const Handle *handle, Entry **array, uint32_t *index) {
  for (Entry *entry = entries_; entry != nullptr; entry = entry->next) {
    const Handle *first = entry->element_handles;
    // The handle counts as an element only if it falls inside this entry's element_handles, whose
    // length is the one packed into the array's handle.
    if (first != nullptr && handle >= first && handle < first + array_length(&entry->handle)) {
      *array = entry;
      *index = static_cast<uint32_t>(handle - first);
      return true;
    }
  }
  return false;
}

Handle *CallFrame::array_alloc(int type, int length) {
  if (type != JAVA_T_BYTE || length < 0) {
    return nullptr;
  }
  // made is true and origin null, so later code can tell this array from one presented from Java.
  Entry *entry = add(Kind::kByteArray, true, nullptr);
  uint8_t *elements = keep(static_cast<size_t>(length) + 1, true);
  if (entry == nullptr || elements == nullptr) {
    return nullptr;
  }
  entry->handle = Handle{elements, array_methods(JAVA_T_BYTE, static_cast<uint32_t>(length))};
  return &entry->handle;
}

Handle *CallFrame::make_string(const char *text, int length) {
  if (text == nullptr || length < 0) {
    return nullptr;
  }
  Entry *entry = add(Kind::kString, true, nullptr);
  // The extra octet keeps the pointer valid for a length of 0; text() reads only text_length
  // octets, so no terminator is written.
  uint8_t *copy = keep(static_cast<size_t>(length) + 1, false);
  if (entry == nullptr || copy == nullptr) {
    return nullptr;
  }
  memcpy(copy, text, static_cast<size_t>(length));
  entry->handle.obj = copy;
  entry->text_length = static_cast<size_t>(length);
  return &entry->handle;
}

char *CallFrame::c_string(Handle *string) {
  if (string == nullptr || source_.utf16 == nullptr) {
    return nullptr;
  }
  std::string narrow;
  Entry *entry = find(string);
  uint32_t index = 0;
  // A made string is taken from its kept copy. A presented String, or an element of a presented
  // String[], is read from the source each time this is called, because nothing read is stored in
  // the entry.
  if (entry != nullptr && entry->kind == Kind::kString) {
    if (entry->made) {
      narrow = entry->text();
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
  char *copy = nullptr;
  if (narrow.find('\0') == std::string::npos) {
    copy = reinterpret_cast<char *>(keep(narrow.size() + 1, false));
    if (copy != nullptr) {
      memcpy(copy, narrow.c_str(), narrow.size() + 1);
    }
  }
  // The narrow text may hold a password, so it is wiped before the string's storage is released.
  explicit_bzero(narrow.data(), narrow.size());
  return copy;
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
