/*
 * Turns one JNI native call into a kit library call. ThrownClasses caches exception classes at
 * load time, and on_load resolves field IDs. BridgeCall presents Java strings, arrays and objects
 * in its CallFrame, then converts the handles the library returns back into Java values. Every
 * presenting method checks ok() first; when memory runs out it throws OutOfMemoryError and marks
 * the call failed, so later steps make no JNI call. BorrowedBytes hands a byte range to the
 * library as a frame copy or a critical region and returns changes on destruction. PresentedFields
 * copies int and long fields into object cells, and its store() writes back only the changed ones.
 */
#include "platform/jni/jni_call.h"

#include <string.h>

#include <new>

#include "platform/jni/text.h"

namespace jni_bridge {

// Returns false at the first class FindClass cannot find, leaving its exception pending. Each
// local reference is exchanged for a global one so the class outlives the JNI frame of JNI_OnLoad.
bool ThrownClasses::load(JNIEnv *env) {
  for (Known &known : known_) {
    jclass local = env->FindClass(known.name);
    if (local == nullptr) {
      return false;
    }
    known.cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (known.cls == nullptr) {
      return false;
    }
  }
  return true;
}

// Matches the posted class name against each known name by contents. A message of nullopt passes
// null to ThrowNew, which gives an exception with no message.
void ThrownClasses::throw_posted(JNIEnv *env, const PostedException &posted) const {
  const char *message = posted.message ? posted.message->c_str() : nullptr;
  for (const Known &known : known_) {
    if (posted.java_class == known.name) {
      env->ThrowNew(known.cls, message);
      return;
    }
  }
  // A class no library posts today: look it up (FindClass throws when it is missing).
  jclass cls = env->FindClass(posted.java_class.c_str());
  // When FindClass fails, its own NoClassDefFoundError is already pending, so nothing else is
  // thrown.
  if (cls != nullptr) {
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
  }
}

void ThrownClasses::throw_out_of_memory(JNIEnv *env) const {
  throw_posted(env, PostedException{"java/lang/OutOfMemoryError", std::nullopt});
}

// Returns JNI_ERR at the first class or field it cannot resolve, and JNI_VERSION_1_8 on success.
// Each class's local reference is deleted inside the loop, so a long table does not fill the local
// reference frame.
jint on_load(JavaVM *vm, const FieldLookup *fields, size_t count, ThrownClasses *thrown) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) != JNI_OK) {
    return JNI_ERR;
  }
  for (size_t i = 0; i < count; i++) {
    jclass cls = env->FindClass(fields[i].java_class);
    if (cls == nullptr) {
      return JNI_ERR;
    }
    *fields[i].id = env->GetFieldID(cls, fields[i].name, fields[i].signature);
    env->DeleteLocalRef(cls);
    if (*fields[i].id == nullptr) {
      return JNI_ERR;
    }
  }
  return thrown->load(env) ? JNI_VERSION_1_8 : JNI_ERR;
}

// Reads a String, or element |index| of a String[], as UTF-16. The library asks this of the
// frame while it runs; a failure is recorded so that nothing later calls JNI past it.
bool BridgeCall::read_utf16(void *context, void *origin, int32_t index, std::u16string *out) {
  BridgeCall *call = static_cast<BridgeCall *>(context);
  JNIEnv *env = call->env_;
  if (!call->ok()) {
    return false;
  }
  // A negative |index| means |origin| is the String itself. Otherwise |origin| is a String[] whose
  // element comes back as a new local reference, deleted below so repeated reads do not pile up
  // references.
  jstring string = index < 0 ? static_cast<jstring>(origin)
                             : static_cast<jstring>(env->GetObjectArrayElement(
                                   static_cast<jobjectArray>(origin), index));
  if (string != nullptr) {
    const jsize length = env->GetStringLength(string);
    out->resize(static_cast<size_t>(length));
    env->GetStringRegion(string, 0, length, reinterpret_cast<jchar *>(out->data()));
    if (index >= 0) {
      env->DeleteLocalRef(string);
    }
  }
  // A null element leaves |out| untouched and returns false without failing the call. An exception
  // pending from any JNI call above marks the whole call failed.
  if (env->ExceptionCheck()) {
    call->mark_failed();
    return false;
  }
  return string != nullptr;
}

// The frame gets read_utf16 with this call as its context, so the library's string reads use this
// call's env and failure flag.
BridgeCall::BridgeCall(JNIEnv *env, const ThrownClasses &thrown)
    : env_(env), thrown_(thrown), frame_(TextSource{read_utf16, this}) {}

void BridgeCall::out_of_memory() {
  thrown_.throw_out_of_memory(env_);
  failed_ = true;
}

Handle *BridgeCall::object(jobject object) {
  // The ok() test keeps a failed call away from the frame. A null handle from a call that is still
  // ok means the frame could not allocate.
  Handle *handle = ok() ? frame_.object(object) : nullptr;
  if (handle == nullptr && ok()) {
    out_of_memory();
  }
  return handle;
}

// The copies below are as large as the caller's arrays: running out of memory for them
// becomes an OutOfMemoryError.
Handle *BridgeCall::bytes_copy(jbyteArray array) {
  if (array == nullptr || !ok()) {
    return nullptr;
  }
  // Copies the whole array: a 40-byte array becomes a 40-element frame array, filled by one
  // GetByteArrayRegion call.
  const jsize length = env_->GetArrayLength(array);
  Handle *handle = frame_.byte_array_copy(array, static_cast<uint32_t>(length));
  if (handle == nullptr) {
    out_of_memory();
    return nullptr;
  }
  env_->GetByteArrayRegion(array, 0, length, static_cast<jbyte *>(handle->obj));
  return handle;
}

Handle *BridgeCall::string(jstring string) {
  if (string == nullptr || !ok()) {
    return nullptr;
  }
  Handle *handle = frame_.string(string);
  if (handle == nullptr) {
    out_of_memory();
  }
  return handle;
}

Handle *BridgeCall::string_array(jobjectArray array) {
  if (array == nullptr || !ok()) {
    return nullptr;
  }
  const jsize length = env_->GetArrayLength(array);
  Handle *handle = nullptr;
  // Both a bad_alloc from the vector and a null from the frame end as OutOfMemoryError. Only each
  // element's nullness is recorded, and each element's local reference is released at once.
  try {
    std::vector<bool> present(static_cast<size_t>(length));
    for (jsize i = 0; i < length; i++) {
      jobject element = env_->GetObjectArrayElement(array, i);
      present[static_cast<size_t>(i)] = element != nullptr;
      env_->DeleteLocalRef(element);
    }
    handle = frame_.string_array(array, present);
  } catch (const std::bad_alloc &) {
  }
  if (handle == nullptr) {
    out_of_memory();
  }
  return handle;
}

// There are three cases. A handle not found in the frame may be an element of a presented
// String[], which is read back from the Java array. A value the library was given returns its
// original reference. A value the library made becomes a new byte[] or String, as a new local
// reference.
jobject BridgeCall::java_value(Handle *handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  CallFrame::Entry *entry = frame_.find(handle);
  if (entry == nullptr) {
    CallFrame::Entry *array;
    uint32_t index;
    if (frame_.element_of(handle, &array, &index)) {
      return env_->GetObjectArrayElement(static_cast<jobjectArray>(array->origin),
                                         static_cast<jsize>(index));
    }
    return nullptr;
  }
  if (!entry->made) {
    return static_cast<jobject>(entry->origin);
  }
  jobject value = nullptr;
  if (entry->kind == CallFrame::Kind::kByteArray) {
    const jsize length = static_cast<jsize>(array_length(handle));
    jbyteArray array = env_->NewByteArray(length);
    if (array != nullptr) {
      env_->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte *>(handle->obj));
    }
    value = array;
  } else {
    try {
      // Text the library made is narrow text. narrow_to_utf16 turns malformed sequences into
      // U+FFFD instead of failing.
      std::u16string text = narrow_to_utf16(entry->text().data(), entry->text().size());
      value = env_->NewString(reinterpret_cast<const jchar *>(text.data()),
                              static_cast<jsize>(text.size()));
    } catch (const std::bad_alloc &) {
      out_of_memory();
      return nullptr;
    }
  }
  if (value == nullptr) {
    failed_ = true;  // the VM threw OutOfMemoryError
  }
  return value;
}

void BridgeCall::finish() {
  // Throws nothing when a JNI failure or a conversion exception is already pending, so the first
  // exception raised is the one Java sees.
  if (frame_.posted() && ok() && !env_->ExceptionCheck()) {
    thrown_.throw_posted(env_, *frame_.posted());
  }
}

BorrowedBytes::BorrowedBytes(BridgeCall *call, jbyteArray array, jint offset, jint length,
                             bool written)
    : call_(call),
      array_(array),
      start_(offset),
      length_(length),
      written_(written),
      offset_(offset) {
  if (array == nullptr || !call->ok()) {
    return;
  }
  JNIEnv *env = call->env();
  CallFrame *frame = call->frame();
  // With offset 10 and length 100, 100 bytes are copied into a new 100-element frame array and
  // offset_ becomes 0. With length 600 (over kCopyLimit) the whole array is borrowed and offset_
  // stays 10. A negative length also takes the borrow path, leaving the range check to the
  // library.
  if (length >= 0 && length <= kCopyLimit) {
    // The library sees the range alone, as a whole array.
    handle_ = frame->byte_array_copy(array, static_cast<uint32_t>(length));
    if (handle_ == nullptr) {
      call->out_of_memory();
      return;
    }
    // A range outside the array throws ArrayIndexOutOfBoundsException here.
    env->GetByteArrayRegion(array, offset, length, static_cast<jbyte *>(handle_->obj));
    if (env->ExceptionCheck()) {
      call->mark_failed();
      handle_ = nullptr;
      return;
    }
    offset_ = 0;
    return;
  }
  // The length is read before the critical region is entered, because no JNI call may be made
  // while it is held.
  const jsize array_length = env->GetArrayLength(array);
  critical_ = env->GetPrimitiveArrayCritical(array, nullptr);
  if (critical_ == nullptr) {
    call->mark_failed();  // the VM threw OutOfMemoryError
    return;
  }
  handle_ = frame->byte_array(array, static_cast<uint8_t *>(critical_),
                              static_cast<uint32_t>(array_length));
  if (handle_ == nullptr) {
    // JNI_ABORT here because nothing has been written into the elements yet.
    env->ReleasePrimitiveArrayCritical(array, critical_, JNI_ABORT);
    critical_ = nullptr;
    call->out_of_memory();
  }
}

// A critical region is always released, even on failure. A copied range is written back only while
// the call is ok(), because SetByteArrayRegion is a JNI call that must not run with an exception
// pending.
BorrowedBytes::~BorrowedBytes() {
  JNIEnv *env = call_->env();
  if (critical_ != nullptr) {
    env->ReleasePrimitiveArrayCritical(array_, critical_, written_ ? 0 : JNI_ABORT);
  } else if (handle_ != nullptr && written_ && call_->ok()) {
    env->SetByteArrayRegion(array_, start_, length_, static_cast<const jbyte *>(handle_->obj));
  }
}

// Writes each field's current value into its cell and remembers it in presented_ for store() to
// compare. When the object cannot be made, holder_ is cleared so store() does nothing. If the
// frame presents a null |holder|, every cell reads 0.
PresentedFields::PresentedFields(BridgeCall *call, jobject holder, const CellField *fields,
                                 size_t count)
    : env_(call->env()), holder_(holder), handle_(call->object(holder)) {
  if (handle_ == nullptr) {
    holder_ = nullptr;
    return;
  }
  for (size_t i = 0; i < count; i++) {
    const CellField &field = fields[i];
    Slot value = 0;
    if (holder_ != nullptr) {
      value = field.is_long ? static_cast<Slot>(env_->GetLongField(holder_, field.id))
                            : int_slot(env_->GetIntField(holder_, field.id));
    }
    cell(handle_, field.offset) = value;
    fields_[count_] = field;
    presented_[count_++] = value;
  }
}

// Skips unchanged fields, so they cost no JNI call. A cursor presented as 3 and left at 3 is
// skipped; moved to 4, it is written.
void PresentedFields::store() {
  if (holder_ == nullptr) {
    return;
  }
  for (size_t i = 0; i < count_; i++) {
    const Slot value = cell(handle_, fields_[i].offset);
    if (value == presented_[i]) {
      continue;
    }
    if (fields_[i].is_long) {
      env_->SetLongField(holder_, fields_[i].id, static_cast<jlong>(value));
    } else {
      env_->SetIntField(holder_, fields_[i].id, slot_int(value));
    }
  }
}

}  // namespace jni_bridge
