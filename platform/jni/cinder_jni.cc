// libcinder_jni.so: the JNI methods of cinder's Java classes, each run as a call of the
// matching libcinder.so stub. Presented fields, by class (byte offsets of the layout the
// library reads):
//   EmberDigest, SHA1   8: the digest state                 (EmberDigest.State.digest)
//   EmberPrivateKey,   12: key-present flag, 16: key object (KeyState.present, .key)
//   EmberPublicKey
//   EmberSig            8, 12: the keys bound by initSign / initVerify (signKey, verifyKey),
//                      36, 44: signature and random objects (EmberSig.State)
//   RSAKeyGen          24, 28, 32: the generated arrays (written only)
//   CipherRC4           0, 8: cipher and key objects       (CipherRC4.State)
// Native state lives in a holder object (NativeObject.state, CipherRC4.state) so that the
// Java classes can release it without reaching the owner.
#include <jni.h>

#include <initializer_list>

#include "platform/jni/jni_call.h"
#include "security/natives/rsa_entry_points.h"

using jni_bridge::BridgeCall;
using jni_bridge::cell;
using jni_bridge::CriticalBytes;
using jni_bridge::PresentedFields;

namespace {

// Byte offsets inside the presented object at which the library reads each field. They must match
// the layout listed at the top of the file. The value 8 is used three times (digest, sign key,
// cipher key) because each belongs to a different presented object.
constexpr size_t kDigestField = 8;
constexpr size_t kKeyPresentField = 12;
constexpr size_t kKeyObjectField = 16;
constexpr size_t kSignKeyField = 8;
constexpr size_t kVerifyKeyField = 12;
constexpr size_t kSignatureField = 36;
constexpr size_t kRandomField = 44;
// Offsets in the RSAKeyGen object that genKeys reads back after the stub returns. Nothing is
// presented at these offsets before the call.
constexpr size_t kModulusField = 24;
constexpr size_t kExponentField = 28;
constexpr size_t kPrivateKeyInfoField = 32;
// The cipher object sits at offset 0 of the CipherRC4.State holder, and its key at 8.
constexpr size_t kCipherField = 0;
constexpr size_t kCipherKeyField = 8;

// Looked up once in JNI_OnLoad, read-only afterwards.
struct CinderIds {
  // Each ID is filled by the matching row of the JNI_OnLoad table. Each ID is paired with its
  // k...Field offset in one of the *_fields helpers, except sign_key and verify_key, which
  // sig_init reads directly.
  jfieldID state;  // NativeObject.state
  jfieldID digest;
  jfieldID key_present;
  jfieldID key_object;
  jfieldID sign_key;
  jfieldID verify_key;
  jfieldID signature;
  jfieldID random;
  jfieldID modulus;
  jfieldID exponent;
  jfieldID private_key_info;
  // rc4_state is CipherRC4's own holder field, while rc4_cipher and rc4_key are fields of that
  // holder.
  jfieldID rc4_state;
  jfieldID rc4_cipher;
  jfieldID rc4_key;
  // Filled by jni_bridge::on_load and passed to every BridgeCall this file constructs.
  jni_bridge::ThrownClasses thrown;
};

// Read by every native below, so JNI_OnLoad must have succeeded before any of them runs.
CinderIds ids;

using Stub = Slot *(*)(Slot *, ExecEnv *);

// Runs |stub| on |slots| in |call|'s frame and returns the result slot (slot 0 after the
// call: the library stores its result there).
Slot run(BridgeCall *call, Stub stub, Slot *slots) {
  // The slot array must hold every argument the stub reads. Because the result overwrites
  // slots[0], the receiver's slot is no longer valid as input once this returns.
  stub(slots, call->frame());
  return slots[0];
}

// Returns a local reference to the holder object, or null when the holder field itself is null.
jobject holder_of(BridgeCall *call, jobject object, jfieldID state) {
  return call->env()->GetObjectField(object, state);
}

// Presents the digest long of the receiver's holder at offset 8. The true flag accompanies every
// long field, while the int present flag of key_fields carries false.
PresentedFields digest_fields(BridgeCall *call, jobject self) {
  return PresentedFields(call, holder_of(call, self, ids.state),
                         {{kDigestField, ids.digest, true}});
}

// A null key skips GetObjectField, which JNI does not allow on null, and hands PresentedFields a
// null holder instead.
PresentedFields key_fields(BridgeCall *call, jobject key) {
  return PresentedFields(call, key == nullptr ? nullptr : holder_of(call, key, ids.state),
                         {{kKeyPresentField, ids.key_present, false},
                          {kKeyObjectField, ids.key_object, true}});
}

// Only signature and random are presented and later stored back. The bound key cells at 8 and 12
// are written by sig_init and are never copied back to Java.
PresentedFields sig_fields(BridgeCall *call, jobject self) {
  return PresentedFields(call, holder_of(call, self, ids.state),
                         {{kSignatureField, ids.signature, true}, {kRandomField, ids.random, true}});
}

// Uses rc4_state rather than ids.state because CipherRC4 keeps its holder in its own typed field.
PresentedFields rc4_fields(BridgeCall *call, jobject self) {
  return PresentedFields(call, holder_of(call, self, ids.rc4_state),
                         {{kCipherField, ids.rc4_cipher, true}, {kCipherKeyField, ids.rc4_key, true}});
}

// A key argument presented as an object, or null for null.
Handle *key_handle(PresentedFields *key, jobject java_key) {
  // The check is on the Java argument, so the library receives a null slot for a null key whatever
  // key_fields presented.
  return java_key == nullptr ? nullptr : key->handle();
}

using FieldsOf = PresentedFields (*)(BridgeCall *, jobject);

// Runs a native whose inputs are the receiver's state and at most one int |argument|:
// stores back what the native changed in the state and, when |has_result|, returns the
// Java value of the byte[] it returned.
jobject state_call(JNIEnv *env, jobject self, FieldsOf fields, Stub stub, Slot argument,
                   bool has_result) {
  BridgeCall call(env, ids.thrown);
  // If presenting fails, call.ok() is false and the stub never runs, so a failure leaves the Java
  // state untouched.
  PresentedFields state = fields(&call, self);
  if (!call.ok()) {
    return nullptr;
  }
  // Slot 0 is the presented state and slot 1 the int argument. The argument is 0 for natives that
  // take none.
  Slot slots[] = {handle_slot(state.handle()), argument};
  const Slot result = run(&call, stub, slots);
  // The state is stored back before the result is converted. When has_result is false, the result
  // slot is ignored.
  state.store();
  jobject value = has_result ? call.java_value(slot_handle(result)) : nullptr;
  call.finish();
  return value;
}

// Default argument 0 fills slot 1 for the natives that take no int.
void state_call(JNIEnv *env, jobject self, FieldsOf fields, Stub stub, Slot argument = 0) {
  state_call(env, self, fields, stub, argument, false);
}

// The cast holds for the natives that use this helper, because each of them returns a byte[].
jbyteArray state_call_for_array(JNIEnv *env, jobject self, FieldsOf fields, Stub stub,
                                Slot argument = 0) {
  return static_cast<jbyteArray>(state_call(env, self, fields, stub, argument, true));
}

// Shared by the digest and signature updates, which read |data|, and by RC4 xor, which passes
// written = true so the stub's changes to the array reach Java.
void bytes_update(JNIEnv *env, FieldsOf fields, jobject self,
                  jbyteArray data, jint offset, jint length, bool written, Stub stub) {
  BridgeCall call(env, ids.thrown);
  PresentedFields receiver = fields(&call, self);
  if (!call.ok()) {
    return;
  }
  {
    // The inner block ends the lifetime of |bytes| before receiver.store() and call.finish() run,
    // so the array is let go before those further JNI calls.
    CriticalBytes bytes(&call, data, written);
    if (bytes.failed()) {
      // On failure the stub is not run and the receiver is not stored.
      return;
    }
    // The whole array handle goes to the stub with offset and length unchanged. Selecting the
    // range is left to the library.
    Slot slots[] = {handle_slot(receiver.handle()), handle_slot(bytes.handle()), int_slot(offset),
                    int_slot(length)};
    run(&call, stub, slots);
  }
  receiver.store();
  call.finish();
}

// initSign / initVerify of MD2RSA and MD5RSA: the receiver with the key it binds.
void sig_init(JNIEnv *env, jobject self, bool signing, Stub stub) {
  BridgeCall call(env, ids.thrown);
  PresentedFields sig = sig_fields(&call, self);
  // The key is read straight from the EmberSig object, not from its holder. signKey has type
  // EmberPrivateKey and verifyKey has type EmberPublicKey.
  jobject java_key = env->GetObjectField(self, signing ? ids.sign_key : ids.verify_key);
  PresentedFields key = key_fields(&call, java_key);
  // One check covers presenting both the signature state and the key.
  if (!call.ok()) {
    return;
  }
  // The stub takes only the receiver slot, so the key reaches it through the receiver's own cell.
  // For example, signing writes the private key's handle, or null, at offset 8, and verifying
  // writes the public key's handle at 12.
  cell(sig.handle(), signing ? kSignKeyField : kVerifyKeyField) =
      handle_slot(key_handle(&key, java_key));
  Slot slots[] = {handle_slot(sig.handle())};
  run(&call, stub, slots);
  // Only signature and random are written back. The key's presented fields are not stored.
  sig.store();
  call.finish();
}

// The ssl natives that take a key and byte arrays and return a new array. Slot 0, the
// receiver, is unused by the library.
jbyteArray key_operation(JNIEnv *env, jobject self, Stub stub, jobject java_key,
                         std::initializer_list<jbyteArray> arrays, size_t key_slot) {
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, java_key);
  // Four slots cover the receiver, at most two arrays and the key. Any slot not filled stays zero.
  Slot slots[4] = {handle_slot(call.frame()->object(self))};
  size_t next = 1;
  // Arrays fill slots from 1 upward, stepping over key_slot. For example, {secret, seed} with
  // key_slot 2 puts secret in 1, seed in 3 and the key in 2, while {data} with key_slot 1 puts
  // data in 2 and the key in 1.
  for (jbyteArray array : arrays) {
    if (next == key_slot) {
      next++;
    }
    slots[next++] = handle_slot(call.bytes_copy(array));
  }
  slots[key_slot] = handle_slot(key_handle(&key, java_key));
  // Checked after every copy, so a failure in key presentation or in any bytes_copy returns null
  // before the stub runs.
  if (!call.ok()) {
    return nullptr;
  }
  // The key's presented fields are not stored back, so any change the library makes to them is not
  // written to Java.
  jobject result = call.java_value(slot_handle(run(&call, stub, slots)));
  call.finish();
  return static_cast<jbyteArray>(result);
}

}  // namespace

// Wraps a declarator in extern "C", JNIEXPORT and JNICALL so the symbol is exported unmangled
// under its JNI name.
#define CINDER_JNI(name) extern "C" JNIEXPORT JNICALL name

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  const jni_bridge::FieldLookup fields[] = {
      {&ids.state, "quill/security/ember/NativeObject", "state", "Ljava/lang/Object;"},
      {&ids.digest, "quill/security/ember/EmberDigest$State", "digest", "J"},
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
  // The row count comes from the array's size, so adding a row needs no other change.
  return jni_bridge::on_load(vm, fields, sizeof fields / sizeof fields[0], &ids.thrown);
}

// The seven initIDs: the library's bodies do nothing; the IDs are cached in JNI_OnLoad.
#define INIT_IDS(java_class, stub)                                  \
  CINDER_JNI(void Java_quill_security_##java_class##_initIDs)(JNIEnv *env, jclass) { \
    BridgeCall call(env, ids.thrown);                               \
    Slot slots[] = {0};                                             \
    run(&call, stub, slots);                                        \
    call.finish();                                                  \
  }

// Each expansion runs the library's initIDs stub with a single zero slot and produces no result.
INIT_IDS(ember_EmberDigest, Java_quill_security_ember_EmberDigest_initIDs_stub)
INIT_IDS(ember_EmberPrivateKey, Java_quill_security_ember_EmberPrivateKey_initIDs_stub)
INIT_IDS(ember_EmberPublicKey, Java_quill_security_ember_EmberPublicKey_initIDs_stub)
INIT_IDS(ember_EmberSig, Java_quill_security_ember_EmberSig_initIDs_stub)
INIT_IDS(ember_RSAKeyGen, Java_quill_security_ember_RSAKeyGen_initIDs_stub)
INIT_IDS(ember_SHA1, Java_quill_security_ember_SHA1_initIDs_stub)
INIT_IDS(ssl_CipherRC4, Java_quill_security_ssl_CipherRC4_initIDs_stub)

// EmberDigest and MD5.

CINDER_JNI(void Java_quill_security_ember_MD5_nativeConstructor)(JNIEnv *env, jobject self) {
  // MD5 uses the EmberDigest layout, so it shares digest_fields.
  state_call(env, self, digest_fields, Java_quill_security_ember_MD5_nativeConstructor_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeUpdateByte)(JNIEnv *env, jobject self,
                                                                       jint b) {
  // The byte arrives as a jint and is passed on unchanged in slot 1.
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeUpdateByte_stub, int_slot(b));
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeUpdateBytes)(
    JNIEnv *env, jobject self, jbyteArray data, jint offset, jint length) {
  // written is false because a digest update only reads |data|.
  bytes_update(env, digest_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberDigest_nativeUpdateBytes_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_EmberDigest_nativeDigest)(JNIEnv *env,
                                                                         jobject self) {
  // Returns null when presenting fails, and otherwise the Java value of the array the stub
  // returned.
  return state_call_for_array(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeDigest_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeReset)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeReset_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberDigest_nativeFinalize)(JNIEnv *env, jobject self) {
  // Runs the library's finalize stub over the digest state and stores that state back afterwards.
  state_call(env, self, digest_fields, Java_quill_security_ember_EmberDigest_nativeFinalize_stub);
}

// SHA1.

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeConstructor)(JNIEnv *env, jobject self) {
  // SHA1 presents the same digest field at offset 8 as EmberDigest.
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeConstructor_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeUpdateByte)(JNIEnv *env, jobject self,
                                                                jint b) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeUpdateByte_stub, int_slot(b));
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeUpdateBytes)(JNIEnv *env, jobject self,
                                                                 jbyteArray data, jint offset,
                                                                 jint length) {
  // The input array is only read, so written is false.
  bytes_update(env, digest_fields, self, data, offset, length, false,
               Java_quill_security_ember_SHA1_nativeUpdateBytes_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_SHA1_nativeDigest)(JNIEnv *env, jobject self) {
  // The digest comes back as a new byte[] converted from the result slot.
  return state_call_for_array(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeDigest_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeReset)(JNIEnv *env, jobject self) {
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeReset_stub);
}

CINDER_JNI(void Java_quill_security_ember_SHA1_nativeFinalize)(JNIEnv *env, jobject self) {
  // Like the other finalize natives, this goes through state_call with no argument.
  state_call(env, self, digest_fields, Java_quill_security_ember_SHA1_nativeFinalize_stub);
}

// Keys.

CINDER_JNI(jint Java_quill_security_ember_RSAPrivateKey_native_1init)(JNIEnv *env, jobject self,
                                                                     jbyteArray encoded) {
  // The "_1" in the Java name and "_0005f" in the stub name are both JNI mangling of '_' in
  // native_init.
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, self);
  // bytes_copy runs before the check, so a failed copy and a failed presentation are caught by the
  // same call.ok().
  Slot slots[] = {handle_slot(key.handle()), handle_slot(call.bytes_copy(encoded))};
  if (!call.ok()) {
    return 0;
  }
  // Returns the int the stub leaves in slot 0. The native returns 0 when setup fails.
  const jint bits = slot_int(run(&call, Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub, slots));
  // Stores the present flag and key object that the stub wrote into the presented cells back to
  // KeyState.
  key.store();
  call.finish();
  return bits;
}

CINDER_JNI(void Java_quill_security_ember_RSAPublicKey_native_1init)(JNIEnv *env, jobject self,
                                                                    jbyteArray modulus,
                                                                    jbyteArray exponent) {
  BridgeCall call(env, ids.thrown);
  PresentedFields key = key_fields(&call, self);
  // Modulus and exponent go in slots 1 and 2, in the order the Java method receives them.
  Slot slots[] = {handle_slot(key.handle()), handle_slot(call.bytes_copy(modulus)),
                  handle_slot(call.bytes_copy(exponent))};
  if (!call.ok()) {
    return;
  }
  run(&call, Java_quill_security_ember_RSAPublicKey_native_0005finit_stub, slots);
  // Written back to KeyState only after the stub has run.
  key.store();
  call.finish();
}

CINDER_JNI(void Java_quill_security_ember_EmberPrivateKey_finalize)(JNIEnv *env, jobject self) {
  // Here self is never null, so key_fields always looks up the holder.
  state_call(env, self, key_fields, Java_quill_security_ember_EmberPrivateKey_finalize_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberPublicKey_finalize)(JNIEnv *env, jobject self) {
  state_call(env, self, key_fields, Java_quill_security_ember_EmberPublicKey_finalize_stub);
}

// EmberSig, MD2RSA and MD5RSA.

CINDER_JNI(void Java_quill_security_ember_EmberSig_initAlg)(JNIEnv *env, jobject self) {
  // Runs with only the presented signature state. Slot 1 holds 0.
  state_call(env, self, sig_fields, Java_quill_security_ember_EmberSig_initAlg_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD2RSA_initSign)(JNIEnv *env, jobject self) {
  // Signing binds signKey at offset 8.
  sig_init(env, self, true, Java_quill_security_ember_MD2RSA_initSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD2RSA_initVerify)(JNIEnv *env, jobject self) {
  // Verifying binds verifyKey at offset 12.
  sig_init(env, self, false, Java_quill_security_ember_MD2RSA_initVerify_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD5RSA_initSign)(JNIEnv *env, jobject self) {
  // Binds signKey, exactly as the MD2RSA form does.
  sig_init(env, self, true, Java_quill_security_ember_MD5RSA_initSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_MD5RSA_initVerify)(JNIEnv *env, jobject self) {
  // Binds verifyKey, exactly as the MD2RSA form does.
  sig_init(env, self, false, Java_quill_security_ember_MD5RSA_initVerify_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_updateSign)(JNIEnv *env, jobject self,
                                                              jbyteArray data, jint offset,
                                                              jint length) {
  // The signature state is stored back after the update, and the data array is only read.
  bytes_update(env, sig_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberSig_updateSign_stub);
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_updateVerify)(JNIEnv *env, jobject self,
                                                                jbyteArray data, jint offset,
                                                                jint length) {
  // Same path as updateSign with the verify stub.
  bytes_update(env, sig_fields, self, data, offset, length, false,
               Java_quill_security_ember_EmberSig_updateVerify_stub);
}

CINDER_JNI(jbyteArray Java_quill_security_ember_EmberSig_doSign)(JNIEnv *env, jobject self,
                                                                jint maximum) {
  // |maximum| travels as the int argument in slot 1.
  return state_call_for_array(env, self, sig_fields, Java_quill_security_ember_EmberSig_doSign_stub,
                              int_slot(maximum));
}

CINDER_JNI(jboolean Java_quill_security_ember_EmberSig_doVerify)(JNIEnv *env, jobject self,
                                                                jbyteArray signature) {
  BridgeCall call(env, ids.thrown);
  PresentedFields sig = sig_fields(&call, self);
  // The signature bytes are copied into slot 1. A failed copy returns false without verifying.
  Slot slots[] = {handle_slot(sig.handle()), handle_slot(call.bytes_copy(signature))};
  if (!call.ok()) {
    return JNI_FALSE;
  }
  // Any nonzero int from the stub counts as verified.
  const bool verified = slot_int(run(&call, Java_quill_security_ember_EmberSig_doVerify_stub, slots)) != 0;
  sig.store();
  call.finish();
  return verified ? JNI_TRUE : JNI_FALSE;
}

CINDER_JNI(void Java_quill_security_ember_EmberSig_finalize)(JNIEnv *env, jobject self) {
  // Stores the signature state back after the library's finalize.
  state_call(env, self, sig_fields, Java_quill_security_ember_EmberSig_finalize_stub);
}

// RSAKeyGen: the library stores the three arrays it made in fields 24, 28 and 32.

CINDER_JNI(void Java_quill_security_ember_RSAKeyGen_genKeys)(JNIEnv *env, jobject self,
                                                            jint modulus_bits, jint exponent,
                                                            jbyteArray seed) {
  BridgeCall call(env, ids.thrown);
  // The generator is the Java object itself, not a holder, and it is not presented through
  // PresentedFields, so nothing is stored back automatically after the stub.
  Handle *generator = call.frame()->object(self);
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
  for (const auto &result : results) {
    // A null cell leaves that Java field as it was.
    Handle *made = slot_handle(cell(generator, result.offset));
    if (made != nullptr) {
      jobject array = call.java_value(made);
      // If converting an array fails, the loop stops, and the later fields are not set.
      if (array == nullptr) {
        break;
      }
      env->SetObjectField(self, result.id, array);
      // Releases each local reference at once, so the loop holds at most one at a time.
      env->DeleteLocalRef(array);
    }
  }
  call.finish();
}

// CipherRC4.

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_nativeInit)(JNIEnv *env, jobject self,
                                                             jbyteArray key) {
  BridgeCall call(env, ids.thrown);
  PresentedFields cipher = rc4_fields(&call, self);
  // The key bytes are copied into slot 1 before the single ok check.
  Slot slots[] = {handle_slot(cipher.handle()), handle_slot(call.bytes_copy(key))};
  if (!call.ok()) {
    return;
  }
  run(&call, Java_quill_security_ssl_CipherRC4_nativeInit_stub, slots);
  // Writes the cipher and key objects made by the stub back into CipherRC4.State.
  cipher.store();
  call.finish();
}

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_xor)(JNIEnv *env, jobject self, jbyteArray data,
                                                      jint offset, jint length) {
  // written is true because xor changes |data| in place and the result must reach the Java array.
  bytes_update(env, rc4_fields, self, data, offset, length, true,
               Java_quill_security_ssl_CipherRC4_xor_stub);
}

CINDER_JNI(void Java_quill_security_ssl_CipherRC4_finalize)(JNIEnv *env, jobject self) {
  // Stores the cipher state back after the library's finalize.
  state_call(env, self, rc4_fields, Java_quill_security_ssl_CipherRC4_finalize_stub);
}

// PreMasterSecret and RSASignature: a key reference and byte arrays in, a new array out.

CINDER_JNI(jbyteArray Java_quill_security_ssl_PreMasterSecret_padAndEncrypt)(
    JNIEnv *env, jobject self, jbyteArray secret, jobject key, jbyteArray seed) {
  // With key_slot 2, secret goes in slot 1, the key in 2 and seed in 3.
  return key_operation(env, self, Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub, key,
                       {secret, seed}, 2);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad)(
    JNIEnv *env, jobject self, jobject key, jbyteArray data) {
  // With key_slot 1, the key goes in slot 1 and data in slot 2.
  return key_operation(env, self, Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub,
                       key, {data}, 1);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_RSASignature_sign)(JNIEnv *env, jobject self,
                                                                jbyteArray data, jobject key) {
  // With key_slot 2, data goes in slot 1 and the key in slot 2, leaving slot 3 zero.
  return key_operation(env, self, Java_quill_security_ssl_RSASignature_sign_stub, key, {data}, 2);
}

CINDER_JNI(jbyteArray Java_quill_security_ssl_RSASignature_XXXverify)(JNIEnv *env, jobject self,
                                                                     jobject key,
                                                                     jbyteArray signature) {
  // With key_slot 1, the key goes in slot 1 and the signature in slot 2.
  return key_operation(env, self, Java_quill_security_ssl_RSASignature_XXXverify_stub, key,
                       {signature}, 1);
}
