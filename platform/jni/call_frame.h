// call_frame.h: one call of a kit library's native method as the library sees it. The
// bridge presents the Java objects of the call as handles and Slot cells (javai.h), the
// library calls the VM services (services.cc) on the calling thread's frame, and the
// bridge reads back what the library stored, made and posted. Nothing here knows JNI, so
// the presentation can be tested without a VM.
//
// A call presents a few objects and makes a small array or two, so everything a frame
// keeps (its entries, cells, copies, made arrays and texts) comes from a buffer inside the
// frame; only what outgrows it is allocated, and a call on the fast path (a digest update,
// an RC4 transform, a digest's result) allocates nothing.
//
// Secrets: what the frame keeps (copies of Java arrays, arrays the library made, texts)
// may hold key material, passwords or decrypted data; all of it is wiped when the frame
// ends.
#ifndef KIT_PLATFORM_JNI_CALL_FRAME_H
#define KIT_PLATFORM_JNI_CALL_FRAME_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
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
    bool made;                // made by the library (ArrayAlloc, makeJavaString), not presented
    void *origin;             // the presented Java value (opaque here)
    size_t text_length;       // a made String: its octets of UTF-8 at handle.obj
    Handle *element_handles;  // a String[]: the handles of its elements, read lazily
    Entry *next;

    // text is a made String's UTF-8 text.
    std::string_view text() const {
      return std::string_view(static_cast<const char *>(handle.obj), text_length);
    }
  };

  // The frame becomes the calling thread's current frame until it is destroyed.
  explicit CallFrame(TextSource source);
  ~CallFrame();
  CallFrame(const CallFrame &) = delete;
  CallFrame &operator=(const CallFrame &) = delete;

  // current returns the calling thread's frame, or null outside a bridge call.
  static CallFrame *current();

  // Presentation. Each returns a handle valid until the frame ends, or null when memory
  // runs out (never for the first few objects of a call, which fit the frame's buffer).
  // object: kCells zero cells standing for the Java object |origin|.
  Handle *object(void *origin);
  // byte_array: the Java array |origin| whose |length| elements are at |elements|.
  Handle *byte_array(void *origin, uint8_t *elements, uint32_t length);
  // byte_array_copy: like byte_array over |length| octets the frame keeps, for the caller
  // to fill through byte_array_data before the library runs (they start undefined).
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
  // array_alloc: a zero-filled byte array the frame keeps; null for another element type,
  // a negative length or when memory runs out.
  Handle *array_alloc(int type, int length);
  // make_string: a String of the |length| octets of UTF-8 at |text|; null for a null
  // text, a negative length or when memory runs out.
  Handle *make_string(const char *text, int length);
  // c_string: the NUL-terminated UTF-8 text of a String of this frame, valid until the
  // frame ends (and wiped then). Null for null, for a handle that is no String of this
  // frame, and for a text a C string cannot carry (U+0000, an unpaired surrogate). Throws
  // std::bad_alloc when memory runs out.
  char *c_string(Handle *string);
  // post: records the exception (the first of a call wins). Throws std::bad_alloc when
  // memory runs out.
  void post(const char *java_class, const char *message);

  // The first exception the library posted, if any.
  const std::optional<PostedException> &posted() const { return posted_; }

 private:
  // What outgrows the frame's buffer: a block of its own, |size| octets after the header.
  struct Block {
    Block *next;
    size_t size;
  };

  // keep returns |size| octets that live and are wiped with the frame, zero-filled when
  // |zeroed|; null when memory runs out.
  uint8_t *keep(size_t size, bool zeroed);
  Entry *add(Kind kind, bool made, void *origin);

  // Two presented objects, a copied short range and a made digest fit.
  static constexpr size_t kBufferSize = 1536;

  TextSource source_;
  CallFrame *previous_;
  Entry *entries_ = nullptr;  // newest first
  Block *blocks_ = nullptr;
  size_t buffer_used_ = 0;
  std::optional<PostedException> posted_;
  alignas(16) uint8_t buffer_[kBufferSize];
};

}  // namespace jni_bridge

#endif  // KIT_PLATFORM_JNI_CALL_FRAME_H
