// cinder_state.h: what the JNI methods of libcinder_jni.so share: the IDs looked up in
// JNI_OnLoad and the presentation of each class's native state. Presented fields, by
// class (byte offsets of the layout the library reads):
//   EmberDigest, SHA1   8: the digest state                 (EmberDigest.digest)
//   EmberPrivateKey,   12: key-present flag, 16: key object (KeyState.present, .key)
//   EmberPublicKey
//   EmberSig            8, 12: the keys bound by initSign / initVerify (signKey, verifyKey),
//                      36, 44: signature and random objects (EmberSig.State)
//   RSAKeyGen          24, 28, 32: the generated arrays (written only)
//   CipherRC4           0, 8: cipher and key objects       (CipherRC4.State)
// Native state lives in a holder object (NativeObject.state, CipherRC4.state) so that the
// Java classes can release it without reaching the owner; a digest's natives use the
// owner's own copy, which saves every digest call a JNI object read.
#ifndef KIT_PLATFORM_JNI_CINDER_STATE_H
#define KIT_PLATFORM_JNI_CINDER_STATE_H

#include <jni.h>

#include "platform/jni/jni_call.h"

#define CINDER_JNI(name) extern "C" JNIEXPORT JNICALL name

namespace cinder_bridge {

using jni_bridge::BridgeCall;
using jni_bridge::PresentedFields;

constexpr size_t kDigestField = 8;
constexpr size_t kKeyPresentField = 12;
constexpr size_t kKeyObjectField = 16;
constexpr size_t kSignKeyField = 8;
constexpr size_t kVerifyKeyField = 12;
constexpr size_t kSignatureField = 36;
constexpr size_t kRandomField = 44;
constexpr size_t kModulusField = 24;
constexpr size_t kExponentField = 28;
constexpr size_t kPrivateKeyInfoField = 32;
constexpr size_t kCipherField = 0;
constexpr size_t kCipherKeyField = 8;

// Looked up once in JNI_OnLoad, read-only afterwards.
struct CinderIds {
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
  jfieldID rc4_state;
  jfieldID rc4_cipher;
  jfieldID rc4_key;
  jni_bridge::ThrownClasses thrown;
};

extern CinderIds ids;

using Stub = Slot *(*)(Slot *, ExecEnv *);
using FieldsOf = PresentedFields (*)(BridgeCall *, jobject);

// run runs |stub| on |slots| in |call|'s frame and returns the result slot (slot 0 after
// the call: the library stores its result there).
Slot run(BridgeCall *call, Stub stub, Slot *slots);

// The native state of each class presented as its cells (see the table above). A null
// key presents no state.
PresentedFields digest_fields(BridgeCall *call, jobject self);
PresentedFields key_fields(BridgeCall *call, jobject key);
PresentedFields sig_fields(BridgeCall *call, jobject self);
PresentedFields rc4_fields(BridgeCall *call, jobject self);

// key_handle returns the presented key, or null for a null |java_key|.
Handle *key_handle(PresentedFields *key, jobject java_key);

// state_call runs a native whose inputs are the receiver's state and at most one int
// |argument|, and stores back what the native changed in the state.
void state_call(JNIEnv *env, jobject self, FieldsOf fields, Stub stub, Slot argument = 0);
// state_call_for_array does the same for a native that returns a byte[], and returns it.
jbyteArray state_call_for_array(JNIEnv *env, jobject self, FieldsOf fields, Stub stub,
                                Slot argument = 0);
// bytes_update runs a native that takes (byte[] data, int offset, int length) beside the
// receiver's state, the array borrowed in place (written back only when |written|).
void bytes_update(JNIEnv *env, FieldsOf fields, jobject self, jbyteArray data, jint offset,
                  jint length, bool written, Stub stub);
// init_ids runs one of the initIDs stubs (they do nothing: the IDs come from JNI_OnLoad).
void init_ids(JNIEnv *env, Stub stub);

}  // namespace cinder_bridge

#endif  // KIT_PLATFORM_JNI_CINDER_STATE_H
