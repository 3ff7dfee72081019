/*
 * Holds the field IDs cached by JNI_OnLoad and the helpers the cinder JNI methods run through. A
 * *_fields function presents a receiver's Java fields at the byte offsets the library reads, run
 * hands the slot array to a libcinder.so stub, and state_call, bytes_update and init_ids wrap
 * these steps in a BridgeCall. Each helper follows the same order: present the fields, check
 * call.ok(), fill the slots, run the stub, store the presented fields back, then convert any
 * result and finish. JNI_OnLoad must succeed before any helper runs, since all of them read ids.
 */
#include "platform/jni/cinder_state.h"

namespace cinder_bridge {

using jni_bridge::BorrowedBytes;

// Filled once by JNI_OnLoad at the bottom of this file and only read afterwards.
CinderIds ids;

namespace {

jobject holder_of(BridgeCall *call, jobject object, jfieldID state) {
  return call->env()->GetObjectField(object, state);
}

// Runs a native whose inputs are the receiver's state and at most one int |argument|:
// stores back what the native changed in the state and, when |has_result|, returns the
// Java value of the byte[] it returned.
jobject state_call(JNIEnv *env, jobject self, FieldsOf fields, Stub stub, Slot argument,
                   bool has_result) {
  BridgeCall call(env, ids.thrown);
  PresentedFields state = fields(&call, self);
  if (!call.ok()) {
    return nullptr;
  }
  Slot slots[] = {handle_slot(state.handle()), argument};
  const Slot result = run(&call, stub, slots);
  // The state is stored back before the result is converted. When has_result is false, the result
  // slot is ignored.
  state.store();
  jobject value = has_result ? call.java_value(slot_handle(result)) : nullptr;
  call.finish();
  return value;
}

}  // namespace

Slot run(BridgeCall *call, Stub stub, Slot *slots) {
  stub(slots, call->frame());
  return slots[0];
}

PresentedFields digest_fields(BridgeCall *call, jobject self) {
  // The digest field is presented from the receiver itself, with no holder lookup, matching the
  // EmberDigest row in JNI_OnLoad.
  return PresentedFields(call, self, {{kDigestField, ids.digest, true}});
}

PresentedFields key_fields(BridgeCall *call, jobject key) {
  return PresentedFields(
      call, key == nullptr ? nullptr : holder_of(call, key, ids.state),
      {{kKeyPresentField, ids.key_present, false}, {kKeyObjectField, ids.key_object, true}});
}

PresentedFields sig_fields(BridgeCall *call, jobject self) {
  return PresentedFields(
      call, holder_of(call, self, ids.state),
      {{kSignatureField, ids.signature, true}, {kRandomField, ids.random, true}});
}

PresentedFields rc4_fields(BridgeCall *call, jobject self) {
  return PresentedFields(
      call, holder_of(call, self, ids.rc4_state),
      {{kCipherField, ids.rc4_cipher, true}, {kCipherKeyField, ids.rc4_key, true}});
}

// A key argument presented as an object, or null for null.
Handle *key_handle(PresentedFields *key, jobject java_key) {
  return java_key == nullptr ? nullptr : key->handle();
}

void state_call(JNIEnv *env, jobject self, FieldsOf fields, Stub stub, Slot argument) {
  state_call(env, self, fields, stub, argument, false);
}

jbyteArray state_call_for_array(JNIEnv *env, jobject self, FieldsOf fields, Stub stub,
                                Slot argument) {
  return static_cast<jbyteArray>(state_call(env, self, fields, stub, argument, true));
}

void bytes_update(JNIEnv *env, FieldsOf fields, jobject self, jbyteArray data, jint offset,
                  jint length, bool written, Stub stub) {
  BridgeCall call(env, ids.thrown);
  PresentedFields receiver = fields(&call, self);
  if (!call.ok()) {
    return;
  }
  {
    BorrowedBytes bytes(&call, data, offset, length, written);
    // Failure is reported through the call, not through |bytes|. The stub is then skipped and the
    // receiver is not stored.
    if (!call.ok()) {
      return;
    }
    Slot slots[] = {handle_slot(receiver.handle()), handle_slot(bytes.handle()),
                    int_slot(bytes.offset()), int_slot(length)};
    run(&call, stub, slots);
  }
  receiver.store();
  call.finish();
}

void init_ids(JNIEnv *env, Stub stub) {
  BridgeCall call(env, ids.thrown);
  // The initIDs stubs read a single slot, passed here as 0.
  Slot slots[] = {0};
  run(&call, stub, slots);
  call.finish();
}

}  // namespace cinder_bridge

using cinder_bridge::ids;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  const jni_bridge::FieldLookup fields[] = {
      {&ids.state, "quill/security/ember/NativeObject", "state", "Ljava/lang/Object;"},
      {&ids.digest, "quill/security/ember/EmberDigest", "digest", "J"},
      {&ids.key_present, "quill/security/ember/KeyState", "present", "I"},
      {&ids.key_object, "quill/security/ember/KeyState", "key", "J"},
      {&ids.sign_key, "quill/security/ember/EmberSig", "signKey",
       "Lquill/security/ember/EmberPrivateKey;"},
      {&ids.verify_key, "quill/security/ember/EmberSig", "verifyKey",
       "Lquill/security/ember/EmberPublicKey;"},
      {&ids.signature, "quill/security/ember/EmberSig$State", "signature", "J"},
      {&ids.random, "quill/security/ember/EmberSig$State", "random", "J"},
      {&ids.modulus, "quill/security/ember/RSAKeyGen", "modulus", "[B"},
      {&ids.exponent, "quill/security/ember/RSAKeyGen", "publicExponent", "[B"},
      {&ids.private_key_info, "quill/security/ember/RSAKeyGen", "privateKeyInfo", "[B"},
      {&ids.rc4_state, "quill/security/ssl/CipherRC4", "state",
       "Lquill/security/ssl/CipherRC4$State;"},
      {&ids.rc4_cipher, "quill/security/ssl/CipherRC4$State", "cipher", "J"},
      {&ids.rc4_key, "quill/security/ssl/CipherRC4$State", "key", "J"},
  };
  // The row count comes from the array's size, so adding a lookup needs only a new row.
  return jni_bridge::on_load(vm, fields, sizeof fields / sizeof fields[0], &ids.thrown);
}
