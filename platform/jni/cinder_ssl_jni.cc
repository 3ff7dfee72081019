// The JNI methods of quill.security.ssl, each run as a call of the matching libcinder.so
// stub over the presented state (cinder_state.h).
#include <initializer_list>

#include "platform/jni/cinder_state.h"
#include "security/natives/rsa_entry_points.h"

using namespace cinder_bridge;

namespace {

// The ssl natives that take a key and byte arrays and return a new array. Slot 0, the
// receiver, is unused by the library.
jbyteArray key_operation(JNIEnv *env, jobject self, Stub stub, jobject java_key,
                         std::initializer_list<jbyteArray> arrays, size_t key_slot) {
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, java_key);
  Slot slots[4] = {handle_slot(call.object(self))};
  size_t next = 1;
  for (jbyteArray array : arrays) {
    if (next == key_slot) {
      next++;
    }
    slots[next++] = handle_slot(call.bytes_copy(array));
  }
  slots[key_slot] = handle_slot(key_handle(&key, java_key));
  if (!call.ok()) {
    return nullptr;
  }
  jobject result = call.java_value(slot_handle(run(&call, stub, slots)));
  call.finish();
  return static_cast<jbyteArray>(result);
}

}  // namespace

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ssl_CipherRC4_initIDs_stub);
}

// CipherRC4.

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_nativeInit)
(JNIEnv *env, jobject self, jbyteArray key) {
  BridgeCall call(env, ids.thrown);
  PresentedFields cipher = rc4_fields(&call, self);
  Slot slots[] = {handle_slot(cipher.handle()), handle_slot(call.bytes_copy(key))};
  if (!call.ok()) {
    return;
  }
  run(&call, Java_quill_security_ssl_CipherRC4_nativeInit_stub, slots);
  cipher.store();
  call.finish();
}

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_xor)
(JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  bytes_update(env, rc4_fields, self, data, offset, length, true,
               Java_quill_security_ssl_CipherRC4_xor_stub);
}

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_finalize)(JNIEnv *env, jobject self) {
  state_call(env, self, rc4_fields, Java_quill_security_ssl_CipherRC4_finalize_stub);
}

// PreMasterSecret and RSASignature: a key reference and byte arrays in, a new array out.

CINDER_JNI(jbyteArray Java_quill_security_ssl_PreMasterSecret_padAndEncrypt)
(JNIEnv *env, jobject self, jbyteArray secret, jobject key, jbyteArray seed) {
  return key_operation(env, self, Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub, key,
                       {secret, seed}, 2);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad)
(JNIEnv *env, jobject self, jobject key, jbyteArray data) {
  return key_operation(env, self, Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub, key,
                       {data}, 1);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_RSASignature_sign)
(JNIEnv *env, jobject self, jbyteArray data, jobject key) {
  return key_operation(env, self, Java_quill_security_ssl_RSASignature_sign_stub, key, {data}, 2);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_RSASignature_XXXverify)
(JNIEnv *env, jobject self, jobject key, jbyteArray signature) {
  return key_operation(env, self, Java_quill_security_ssl_RSASignature_XXXverify_stub, key,
                       {signature}, 1);
}
