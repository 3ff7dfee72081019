// jni_call.h: one JNI native call run as a kit library call. A BridgeCall owns the call
// frame; the helpers present Java values in it and, after the library's stub returns,
// carry back what the library stored, made and posted. Order within a call: present
// everything (JNI calls), borrow byte ranges last (no JNI call while borrowed in place),
// run the stub, release the borrows, store fields back, convert results, then finish(),
// the one place that throws what the library posted.
#ifndef KIT_PLATFORM_JNI_JNI_CALL_H
#define KIT_PLATFORM_JNI_JNI_CALL_H

#include <jni.h>

#include <vector>

#include "platform/jni/call_frame.h"

namespace jni_bridge {

// The exception classes the libraries post, held as global references from JNI_OnLoad so
// that throwing needs no lookup.
class ThrownClasses {
 public:
  // load makes the references; false when a class is missing (a JNI exception is pending).
  bool load(JNIEnv *env);
  // throw_posted throws |posted| in |env|'s thread.
  void throw_posted(JNIEnv *env, const PostedException &posted) const;
  void throw_out_of_memory(JNIEnv *env) const;

 private:
  struct Known {
    const char *name;
    jclass cls;
  };
  Known known_[5] = {{"java/lang/SecurityException", nullptr},
                     {"java/security/SignatureException", nullptr},
                     {"java/lang/NullPointerException", nullptr},
                     {"java/lang/IndexOutOfBoundsException", nullptr},
                     {"java/lang/OutOfMemoryError", nullptr}};
};

// A field the bridge reads or writes, looked up by name once.
struct FieldLookup {
  jfieldID *id;
  const char *java_class;  // slash-separated
  const char *name;
  const char *signature;
};

// on_load is the body of a bridge's JNI_OnLoad: it looks the fields up and makes the
// exception classes. Looking a class up initialises it, so the Java classes keep their
// initialisers free of anything that waits for the library being loaded.
jint on_load(JavaVM *vm, const FieldLookup *fields, size_t count, ThrownClasses *thrown);

class BridgeCall {
 public:
  BridgeCall(JNIEnv *env, const ThrownClasses &thrown);
  BridgeCall(const BridgeCall &) = delete;
  BridgeCall &operator=(const BridgeCall &) = delete;

  JNIEnv *env() const { return env_; }
  CallFrame *frame() { return &frame_; }
  // ok is false once a JNI call made through this call has failed or memory ran out (a
  // Java exception is then pending): stop presenting and make no more JNI calls. Asking
  // costs no JNI call; the JNI calls a bridge makes directly are ones that cannot fail
  // (field reads and writes, elements within bounds).
  bool ok() const { return !failed_; }
  // mark_failed records that a Java exception is pending; out_of_memory throws
  // OutOfMemoryError and records it.
  void mark_failed() { failed_ = true; }
  void out_of_memory();

  // object presents zero cells standing for |object| (see CallFrame::object).
  Handle *object(jobject object);
  // bytes_copy presents |array| by a copy of its elements that the library may read;
  // null for a null array. Never written back.
  Handle *bytes_copy(jbyteArray array);
  // string presents the String |string| (null for null).
  Handle *string(jstring string);
  // string_array presents the String[] |array| (null for null).
  Handle *string_array(jobjectArray array);

  // java_value returns the Java value of a handle the library returned or stored: a new
  // byte[] or String for what it made, the presented value for what it was given, null
  // for null. Null also when the conversion failed (ok() is then false). Call it only
  // while ok().
  jobject java_value(Handle *handle);

  // finish throws what the library posted, unless a Java exception is pending already.
  void finish();

 private:
  static bool read_utf16(void *context, void *origin, int32_t index, std::u16string *out);

  JNIEnv *env_;
  const ThrownClasses &thrown_;
  bool failed_ = false;
  CallFrame frame_;
};

// The range [offset, offset + length) of a byte[] handed to the library for the length of
// the stub call (the library checks the range against the array it is given). A short
// range is copied into the frame, and back when |written|: one JNI call each way. A longer
// one is borrowed in place as a critical region, released on destruction with mode 0
// (elements written back) only when |written|, JNI_ABORT otherwise; no JNI call may be
// made while it is held.
class BorrowedBytes {
 public:
  // The longest range copied rather than borrowed.
  static constexpr jint kCopyLimit = 512;

  BorrowedBytes(BridgeCall *call, jbyteArray array, jint offset, jint length, bool written);
  ~BorrowedBytes();
  BorrowedBytes(const BorrowedBytes &) = delete;
  BorrowedBytes &operator=(const BorrowedBytes &) = delete;

  // handle is null for a null array and on failure (the call is then not ok()).
  Handle *handle() const { return handle_; }
  // offset is where the range starts in handle()'s elements.
  jint offset() const { return offset_; }

 private:
  BridgeCall *call_;
  jbyteArray array_;
  jint start_;  // the range in the Java array
  jint length_;
  bool written_;
  jint offset_;
  void *critical_ = nullptr;  // the elements when borrowed in place
  Handle *handle_ = nullptr;
};

// A Java field the library sees as a cell: a long holding a native pointer, or an int.
struct CellField {
  size_t offset;  // byte offset of the 32-bit layout
  jfieldID id;
  bool is_long;
};

// The fields of |holder| presented as an object's cells; store() writes back every cell
// the library changed.
class PresentedFields {
 public:
  static constexpr size_t kMaxFields = 2;

  template <size_t N>
  PresentedFields(BridgeCall *call, jobject holder, const CellField (&fields)[N])
      : PresentedFields(call, holder, fields, N) {
    static_assert(N <= kMaxFields, "more fields than a presented holder keeps");
  }
  // handle is null only when memory ran out (the call is then not ok()).
  Handle *handle() const { return handle_; }
  void store();

 private:
  JNIEnv *env_;
  jobject holder_;
  CellField fields_[kMaxFields];
  Slot presented_[kMaxFields];
  size_t count_ = 0;
  Handle *handle_;

  PresentedFields(BridgeCall *call, jobject holder, const CellField *fields, size_t count);
};

// cell returns the cell of the field at byte offset |offset| of a presented object.
inline Slot &cell(Handle *object, size_t offset) { return *field_cell(object, offset); }

}  // namespace jni_bridge

#endif  // KIT_PLATFORM_JNI_JNI_CALL_H
