// The JNI methods of quill.security.ember, each run as a call of the matching libcinder.so
// stub over the presented state (cinder_state.h).
#include "platform/jni/cinder_state.h"
#include "security/natives/rsa_entry_points.h"

using namespace cinder_bridge;
using jni_bridge::cell;

namespace {

// initSign / initVerify of MD2RSA and MD5RSA: the receiver with the key it binds.
void sig_init(JNIEnv *env, jobject self, bool signing, Stub stub) {
  // Presents the receiver and the key it binds on one call. If either presentation failed, the
  // method returns before the stub runs, and neither side is stored back.
  BridgeCall call(env, ids.thrown);
  PresentedFields sig = sig_fields(&call, self);
  jobject java_key = env->GetObjectField(self, signing ? ids.sign_key : ids.verify_key);
  PresentedFields key = key_fields(&call, java_key);
  if (!call.ok()) {
    return;
  }
  // The key is bound by placing its handle in the receiver's sign or verify cell, where the stub
  // looks for it.
  cell(sig.handle(), signing ? kSignKeyField : kVerifyKeyField) =
      handle_slot(key_handle(&key, java_key));
  Slot slots[] = {handle_slot(sig.handle())};
  run(&call, stub, slots);
  // The stub may have changed the receiver's cells, so they are stored back before the call
  // finishes.
  sig.store();
  call.finish();
}

}  // namespace

// Each class's initIDs is passed to init_ids together with that class's own stub.
CINDER_JNI(void Java_quill_security_ember_EmberDigest_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_EmberDigest_initIDs_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberPrivateKey_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_EmberPrivateKey_initIDs_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberPublicKey_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_EmberPublicKey_initIDs_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_EmberSig_initIDs_stub);
}

CINDER_JNI(void Java_quill_security_ember_RSAKeyGen_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_RSAKeyGen_initIDs_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_initIDs)(JNIEnv *env, jclass) {
  init_ids(env, Java_quill_security_ember_SHA1_initIDs_stub);
}

// EmberDigest and MD5.

CINDER_JNI(void Java_quill_security_ember_MD5_nativeConstructor)(JNIEnv *env, jobject self) {
  // The digest natives run through the shared helpers, with digest_fields presenting the
  // receiver's state. Arguments such as the single byte travel as extra slots after the receiver.
  state_call(env, self, digest_fields, Java_quill_security_ember_MD5_nativeConstructor_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeUpdateByte)
(JNIEnv *env, jobject self, jint b) {
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeUpdateByte_stub,
             int_slot(b));
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeUpdateBytes)
(JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  // Array, offset and length are passed to the helper unchecked. An out-of-range range is reported
  // by the stub, which posts an exception, as the argument-error test shows.
  bytes_update(env, digest_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberDigest_nativeUpdateBytes_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_EmberDigest_nativeDigest)
(JNIEnv *env, jobject self) {
  // Returns the array the stub made, as its result, converted to a Java value; the Java return
  // value depends on what the helper does.
  return state_call_for_array(env, self, digest_fields,
                              Java_quill_security_ember_EmberDigest_nativeDigest_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeReset)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeReset_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeFinalize)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeFinalize_stub);
}

// SHA1.

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeConstructor)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeConstructor_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeUpdateByte)
(JNIEnv *env, jobject self, jint b) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeUpdateByte_stub,
             int_slot(b));
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeUpdateBytes)
(JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  bytes_update(env, digest_fields, self, data, offset, length, false,
               Java_quill_security_ember_SHA1_nativeUpdateBytes_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_SHA1_nativeDigest)(JNIEnv *env, jobject self) {
  return state_call_for_array(env, self, digest_fields,
                              Java_quill_security_ember_SHA1_nativeDigest_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeReset)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeReset_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeFinalize)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeFinalize_stub);
}

// Keys.

CINDER_JNI(jint Java_quill_security_ember_RSAPrivateKey_native_1init)
(JNIEnv *env, jobject self, jbyteArray encoded) {
  // The key bytes are copied into the frame before the stub runs. Building the slots before the ok
  // check is harmless, since nothing runs if presentation failed.
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, self);
  Slot slots[] = {handle_slot(key.handle()), handle_slot(call.bytes_copy(encoded))};
  if (!call.ok()) {
    // 0 is returned when presentation failed; any exception comes from the call.
    return 0;
  }
  // The stub's result slot holds an int, the return value of this native.
  const jint bits =
      slot_int(run(&call, Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub, slots));
  key.store();
  call.finish();
  return bits;
}

CINDER_JNI(void Java_quill_security_ember_RSAPublicKey_native_1init)
(JNIEnv *env, jobject self, jbyteArray modulus, jbyteArray exponent) {
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, self);
  // The modulus and the exponent are each copied into the frame, in the order the stub expects in
  // its slots.
  Slot slots[] = {handle_slot(key.handle()), handle_slot(call.bytes_copy(modulus)),
                  handle_slot(call.bytes_copy(exponent))};
  if (!call.ok()) {
    return;
  }
  run(&call, Java_quill_security_ember_RSAPublicKey_native_0005finit_stub, slots);
  key.store();
  call.finish();
}

// The finalizers give the state back to the library; the digest test shows that a finalizer leaves
// the cell at 0 for the store-back.
CINDER_JNI(void Java_quill_security_ember_EmberPrivateKey_finalize)(JNIEnv *env, jobject self) {
  state_call(env, self, key_fields, Java_quill_security_ember_EmberPrivateKey_finalize_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberPublicKey_finalize)(JNIEnv *env, jobject self) {
  state_call(env, self, key_fields, Java_quill_security_ember_EmberPublicKey_finalize_stub);
}

// EmberSig, MD2RSA and MD5RSA.

CINDER_JNI(void Java_quill_security_ember_EmberSig_initAlg)(JNIEnv *env, jobject self) {
  state_call(env, self, sig_fields, Java_quill_security_ember_EmberSig_initAlg_stub);
}

// true selects the sign-key field and cell, false the verify-key ones.
CINDER_JNI(void Java_quill_security_ember_MD2RSA_initSign)(JNIEnv *env, jobject self) {
  sig_init(env, self, true, Java_quill_security_ember_MD2RSA_initSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD2RSA_initVerify)(JNIEnv *env, jobject self) {
  sig_init(env, self, false, Java_quill_security_ember_MD2RSA_initVerify_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD5RSA_initSign)(JNIEnv *env, jobject self) {
  sig_init(env, self, true, Java_quill_security_ember_MD5RSA_initSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD5RSA_initVerify)(JNIEnv *env, jobject self) {
  sig_init(env, self, false, Java_quill_security_ember_MD5RSA_initVerify_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_updateSign)
(JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  bytes_update(env, sig_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberSig_updateSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_updateVerify)
(JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  bytes_update(env, sig_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberSig_updateVerify_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_EmberSig_doSign)
(JNIEnv *env, jobject self, jint maximum) {
  return state_call_for_array(env, self, sig_fields, Java_quill_security_ember_EmberSig_doSign_stub,
                              int_slot(maximum));
}

CINDER_JNI(jboolean Java_quill_security_ember_EmberSig_doVerify)
(JNIEnv *env, jobject self, jbyteArray signature) {
  BridgeCall call(env, ids.thrown);
  PresentedFields sig = sig_fields(&call, self);
  Slot slots[] = {handle_slot(sig.handle()), handle_slot(call.bytes_copy(signature))};
  if (!call.ok()) {
    // Presentation failed, so the method answers false without running the stub.
    return JNI_FALSE;
  }
  // Any non-zero int in the result slot counts as verified.
  const bool verified =
      slot_int(run(&call, Java_quill_security_ember_EmberSig_doVerify_stub, slots)) != 0;
  sig.store();
  call.finish();
  return verified ? JNI_TRUE : JNI_FALSE;
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_finalize)(JNIEnv *env, jobject self) {
  state_call(env, self, sig_fields, Java_quill_security_ember_EmberSig_finalize_stub);
}

// RSAKeyGen: the library stores the three arrays it made in fields 24, 28 and 32.

CINDER_JNI(void Java_quill_security_ember_RSAKeyGen_genKeys)
(JNIEnv *env, jobject self, jint modulus_bits, jint exponent, jbyteArray seed) {
  BridgeCall call(env, ids.thrown);
  // The generator is presented as plain cells, with no state fields, because the stub writes its
  // outputs into cells at fixed offsets.
  Handle *generator = call.object(self);
  Slot slots[] = {handle_slot(generator), int_slot(modulus_bits), int_slot(exponent),
                  handle_slot(call.bytes_copy(seed))};
  if (!call.ok()) {
    return;
  }
  run(&call, Java_quill_security_ember_RSAKeyGen_genKeys_stub, slots);
  const struct {
    size_t offset;
    jfieldID id;
  } results[] = {{kModulusField, ids.modulus},
                 {kExponentField, ids.exponent},
                 {kPrivateKeyInfoField, ids.private_key_info}};
  // A cell the stub left null is skipped. If one made array cannot be turned into a Java value,
  // the loop stops and the later fields stay unset.
  for (const auto &result : results) {
    Handle *made = slot_handle(cell(generator, result.offset));
    if (made != nullptr) {
      jobject array = call.java_value(made);
      if (array == nullptr) {
        break;
      }
      env->SetObjectField(self, result.id, array);
      // Each local reference is released as soon as its field is set.
      env->DeleteLocalRef(array);
    }
  }
  // Reached on both paths, after a break as well as after all three fields were set.
  call.finish();
}
