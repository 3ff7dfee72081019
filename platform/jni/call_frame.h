// call_frame.h: one call of a kit library's native method as the library sees it. The
// bridge presents the Java objects of the call as handles and Slot cells (javai.h), the
// library calls the VM services (services.cc) on the calling thread's frame, and the
// bridge reads back what the library stored, made and posted. Nothing here knows JNI, so
// the presentation can be tested without a VM.
//
// Secrets: byte arrays the frame owns (copies of Java arrays, arrays the library made) may
// hold key material or decrypted data; they are wiped when the frame ends.
#ifndef KIT_PLATFORM_JNI_CALL_FRAME_H
#define KIT_PLATFORM_JNI_CALL_FRAME_H

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/javai/javai.h"

// The library hands EE()'s result back to SignalError; here it is the frame itself.
struct ExecEnv {};

namespace jni_bridge {

// Where a presented String's text comes from; asked when the library first reads it.
struct TextSource {
  // utf16 stores in *out the text of |origin| (or, when |index| >= 0, of element |index|
  // of the String[] |origin|) and returns true; false when that String is null or cannot
  // be read.
  bool (*utf16)(void *context, void *origin, int32_t index, std::u16string *out);
  void *context;
};

// An exception the library posted, with the Java class to throw for it.
struct PostedException {
  std::string java_class;  // slash-separated, as JNI FindClass takes it
  std::optional<std::string> message;
};

// java_class_of maps a class name as the library posts it to the class to throw: the
// library's "java/lang/OutOfMemoryException" exists in no current JDK and becomes
// "java/lang/OutOfMemoryError"; every other name is kept.
std::string java_class_of(const char *posted);

class CallFrame : public ExecEnv {
 public:
  // Cells of a presented object: room for the largest field table (offset 44, 64-bit).
  static constexpr size_t kCells = 16;

  enum class Kind { kObject, kByteArray, kString, kStringArray };

  // What a handle of this frame stands for.
  struct Entry {
    Handle handle;  // what the library is given
    Kind kind;
    bool made;                   // made by the library (ArrayAlloc, makeJavaString), not presented
    void *origin;                // the presented Java value (opaque here)
    Slot cells[kCells];          // an object's fields
    std::vector<uint8_t> bytes;  // a byte array the frame owns (copy or made)
    std::string text;            // a made string (UTF-8)
    std::vector<Slot> elements;  // a String[]'s elements
    std::vector<Handle> element_handles;  // handles of those elements, read lazily
  };

  // The frame becomes the calling thread's current frame until it is destroyed.
  explicit CallFrame(TextSource source);
  ~CallFrame();
  CallFrame(const CallFrame &) = delete;
  CallFrame &operator=(const CallFrame &) = delete;

  // current returns the calling thread's frame, or null outside a bridge call.
  static CallFrame *current();

  // Presentation. Each returns a handle valid until the frame ends.
  // object: kCells zero cells standing for the Java object |origin|.
  Handle *object(void *origin);
  // byte_array: the Java array |origin| whose |length| elements are at |elements|.
  Handle *byte_array(void *origin, uint8_t *elements, uint32_t length);
  // byte_array_copy: like byte_array over a zeroed buffer the frame owns (filled by the
  // caller through byte_array_data).
  Handle *byte_array_copy(void *origin, uint32_t length);
  // string: the Java String |origin|, its text asked of the source on first use.
  Handle *string(void *origin);
  // string_array: the String[] |origin|, element i presented as a string read on first
  // use when |present[i]| (the Java element is non-null), as null otherwise.
  Handle *string_array(void *origin, const std::vector<bool> &present);

  // find returns the entry of |handle|, or null when it is none of this frame's entries
  // (the elements of a presented String[] are not: see element_of).
  Entry *find(const Handle *handle);
  // element_of stores the String[] entry and the index of an element handle of a
  // presented String[] and returns true; false for any other handle.
  bool element_of(const Handle *handle, Entry **array, uint32_t *index);

  // The VM services on this frame (services.cc).
  // array_alloc: a zero-filled byte array the frame owns; null for another element type
  // or a negative length. Throws std::bad_alloc when memory runs out.
  Handle *array_alloc(int type, int length);
  // make_string: a String of the |length| octets of UTF-8 at |text|; null for a null
  // text or a negative length.
  Handle *make_string(const char *text, int length);
  // c_string: the NUL-terminated UTF-8 text of a String of this frame, valid until the
  // frame ends (and wiped then). Null for null, for a handle that is no String of this
  // frame, and for a text a C string cannot carry (U+0000, an unpaired surrogate).
  char *c_string(Handle *string);
  // post: records the exception (the first of a call wins).
  void post(const char *java_class, const char *message);

  // The first exception the library posted, if any.
  const std::optional<PostedException> &posted() const { return posted_; }

 private:
  Entry *add(Kind kind, bool made, void *origin);
  template <typename Visit>
  void for_each_entry(Visit visit);

  // A call presents a few objects: they live in the frame itself, so that a call on the
  // fast path (a digest update, an RC4 transform) allocates nothing.
  static constexpr size_t kInlineEntries = 4;

  TextSource source_;
  CallFrame *previous_;
  Entry inline_entries_[kInlineEntries];
  size_t inline_used_ = 0;
  std::vector<std::unique_ptr<Entry>> more_entries_;
  std::vector<std::unique_ptr<char[]>> c_strings_;  // texts handed out by c_string
  std::vector<size_t> c_string_lengths_;
  std::optional<PostedException> posted_;
};

}  // namespace jni_bridge

#endif  // KIT_PLATFORM_JNI_CALL_FRAME_H
