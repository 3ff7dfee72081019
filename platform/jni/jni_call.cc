#include "platform/jni/jni_call.h"

#include <string.h>

#include <new>

#include "platform/jni/text.h"

namespace jni_bridge {

namespace {

// Reads a String, or element |index| of a String[], as UTF-16.
bool read_utf16(void *context, void *origin, int32_t index, std::u16string *out) {
  JNIEnv *env = static_cast<JNIEnv *>(context);
  jstring string = index < 0 ? static_cast<jstring>(origin)
                             : static_cast<jstring>(env->GetObjectArrayElement(
                                   static_cast<jobjectArray>(origin), index));
  if (string == nullptr) {
    return false;
  }
  const jsize length = env->GetStringLength(string);
  out->resize(static_cast<size_t>(length));
  env->GetStringRegion(string, 0, length, reinterpret_cast<jchar *>(out->data()));
  if (index >= 0) {
    env->DeleteLocalRef(string);
  }
  return !env->ExceptionCheck();
}

}  // namespace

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
  if (cls != nullptr) {
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
  }
}

void ThrownClasses::throw_out_of_memory(JNIEnv *env) const {
  throw_posted(env, PostedException{"java/lang/OutOfMemoryError", std::nullopt});
}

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

BridgeCall::BridgeCall(JNIEnv *env, const ThrownClasses &thrown)
    : env_(env), thrown_(thrown), frame_(TextSource{read_utf16, env}) {}

// The copies below are as large as the caller's arrays: running out of memory for them
// becomes an OutOfMemoryError, never a C++ exception through the VM's frames.
Handle *BridgeCall::bytes_copy(jbyteArray array) {
  if (array == nullptr || !ok()) {
    return nullptr;
  }
  const jsize length = env_->GetArrayLength(array);
  try {
    Handle *handle = frame_.byte_array_copy(array, static_cast<uint32_t>(length));
    env_->GetByteArrayRegion(array, 0, length, static_cast<jbyte *>(handle->obj));
    return handle;
  } catch (const std::bad_alloc &) {
    thrown_.throw_out_of_memory(env_);
    return nullptr;
  }
}

Handle *BridgeCall::string(jstring string) {
  return string == nullptr ? nullptr : frame_.string(string);
}

Handle *BridgeCall::string_array(jobjectArray array) {
  if (array == nullptr) {
    return nullptr;
  }
  const jsize length = env_->GetArrayLength(array);
  try {
    std::vector<bool> present(static_cast<size_t>(length));
    for (jsize i = 0; i < length; i++) {
      jobject element = env_->GetObjectArrayElement(array, i);
      present[static_cast<size_t>(i)] = element != nullptr;
      env_->DeleteLocalRef(element);
    }
    return frame_.string_array(array, present);
  } catch (const std::bad_alloc &) {
    thrown_.throw_out_of_memory(env_);
    return nullptr;
  }
}

jobject BridgeCall::java_value(Handle *handle) {
  if (handle == nullptr || !ok()) {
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
  if (entry->kind == CallFrame::Kind::kByteArray) {
    const jsize length = static_cast<jsize>(array_length(handle));
    jbyteArray array = env_->NewByteArray(length);
    if (array != nullptr) {
      env_->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte *>(handle->obj));
    }
    return array;
  }
  std::u16string text = narrow_to_utf16(entry->text.data(), entry->text.size());
  return env_->NewString(reinterpret_cast<const jchar *>(text.data()),
                         static_cast<jsize>(text.size()));
}

void BridgeCall::finish() {
  if (frame_.posted() && !env_->ExceptionCheck()) {
    thrown_.throw_posted(env_, *frame_.posted());
  }
}

CriticalBytes::CriticalBytes(BridgeCall *call, jbyteArray array, bool written)
    : env_(call->env()), array_(array), written_(written) {
  if (array == nullptr) {
    return;
  }
  const jsize length = env_->GetArrayLength(array);
  elements_ = env_->GetPrimitiveArrayCritical(array, nullptr);
  if (elements_ != nullptr) {
    handle_ = call->frame()->byte_array(array, static_cast<uint8_t *>(elements_),
                                        static_cast<uint32_t>(length));
  }
}

CriticalBytes::~CriticalBytes() {
  if (elements_ != nullptr) {
    env_->ReleasePrimitiveArrayCritical(array_, elements_, written_ ? 0 : JNI_ABORT);
  }
}

PresentedFields::PresentedFields(BridgeCall *call, jobject holder, const CellField *fields,
                                 size_t count)
    : env_(call->env()), holder_(holder), handle_(call->frame()->object(holder)) {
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
