// The signature natives: EmberSig with MD2RSA and MD5RSA (digest, DigestInfo,
// PKCS #1 type 1 block, RSA) and RSASignature (type 1 block around the
// caller's own bytes, and its recovery).
#include "security/catalogue/pkcs1_algorithms.h"
#include "security/catalogue/rsa_methods.h"
#include "security/framework/memory.h"
#include "security/framework/operations.h"
#include "security/natives/errors.h"
#include "security/natives/key_fields.h"
#include "security/natives/rsa_entry_points.h"
#include "security/natives/seeded_random.h"

namespace {

// EmberSig fields: the key objects used by initSign and initVerify, and the
// signature and random algorithm objects (64-bit fields).
constexpr size_t kSignKeyField = 8;
// Read through object_in and stored through set_long_field_pointer, so each field holds a native
// pointer as a 64-bit value, and null means no object.
constexpr size_t kVerifyKeyField = 12;
constexpr size_t kSignatureField = 36;
constexpr size_t kRandomField = 44;

// Upper limit on a doSign result: the caller's maximum is clamped to this, so sign_final is never
// allowed to write past the stack buffer below.
constexpr uint32_t kSignBufferLength = 1024;
// Output buffer size for RSASignature_sign, passed to run_padded_rsa as the output limit.
constexpr uint32_t kRawSignBufferLength = 512;
// Output buffer size for the bytes RSASignature_XXXverify recovers, also passed to run_padded_rsa
// as the output limit.
constexpr uint32_t kRecoverBufferLength = 501;

// Returns null when the field was never set or has been released.
AlgorithmObject *object_in(const Handle *self, size_t field) {
  return static_cast<AlgorithmObject *>(get_field_pointer(self, field));
}

// After destroying the object it nulls the field, so a later release finds null and does nothing.
// This happens, for example, when finalize follows doVerify.
void release_field_object(Handle *self, size_t field) {
  AlgorithmObject *object = object_in(self, field);
  if (object != nullptr) {
    destroy_algorithm_object(&object);
    set_long_field_pointer(self, field, nullptr);
  }
}

// Called after a completed doSign, after every doVerify that reaches verify_final, by finalize,
// and by initAlg before it installs a new object.
void release_sig_objects(Handle *self) {
  release_field_object(self, kSignatureField);
  release_field_object(self, kRandomField);
}

// The new object is created before anything is released. A failed create therefore raises and
// leaves the fields exactly as they were.
void EmberSig_initAlg(Handle *self) {
  AlgorithmObject *object = nullptr;
  const Status status = create_algorithm_object(&object);
  if (status != STATUS_OK) {
    raise_security_error(status);
    return;
  }
  // This also clears the random field, so the random field is null right after initAlg.
  release_sig_objects(self);
  set_long_field_pointer(self, kSignatureField, object);
}

// initSign and initVerify of MD2RSA and MD5RSA.
void init_signature(Handle *self, InfoTypeAccessor type, MethodList methods, bool signing) {
  // Needs the object installed by initAlg. The key comes from the sign-key field when signing and
  // from the verify-key field otherwise. Algorithm info is set first, and a failure there skips
  // the sign or verify init and raises that status.
  AlgorithmObject *object = object_in(self, kSignatureField);
  KeyObject *key = native_key_of(get_ref_field(self, signing ? kSignKeyField : kVerifyKeyField));
  Status status = set_algorithm_info(object, type, nullptr);
  if (status == STATUS_OK) {
    status = signing ? sign_init(object, key, methods, nullptr)
                     : verify_init(object, key, methods, nullptr);
  }
  if (status != STATUS_OK) {
    raise_security_error(status);
  }
}

// When byte_range_is_valid rejects the range, the method returns without updating. Otherwise the
// slice starting at offset goes to sign_update or verify_update, chosen by the signing flag.
void EmberSig_update(Handle *self, Handle *data, int32_t offset, int32_t length, bool signing) {
  if (!byte_range_is_valid(data, offset, length)) {
    return;
  }
  AlgorithmObject *object = object_in(self, kSignatureField);
  const uint8_t *bytes = byte_array_data(data) + offset;
  const Status status = signing ? sign_update(object, bytes, (uint32_t)length, nullptr)
                                : verify_update(object, bytes, (uint32_t)length, nullptr);
  if (status != STATUS_OK) {
    raise_security_error(status);
  }
}

Handle *EmberSig_doSign(Handle *self, int32_t maximum) {
  // Any maximum cast to uint32 above 1024 is clamped, and that includes negatives. For example, -1
  // becomes 4294967295 and then 1024, while 300 stays 300.
  const uint32_t max = (uint32_t)maximum < kSignBufferLength ? (uint32_t)maximum
                                                             : kSignBufferLength;
  uint8_t signature[kSignBufferLength];
  uint32_t len = 0;
  Handle *result = nullptr;
  const Status status = sign_final(object_in(self, kSignatureField), signature, &len, max,
                                   object_in(self, kRandomField), nullptr);
  if (status != STATUS_OK) {
    raise_security_error(status);
  } else if ((result = new_byte_array_result(signature, len)) != nullptr) {
    release_sig_objects(self);
  }
  // The buffer may hold a partial result of a failed private-key operation.
  cinder_wipe(signature, sizeof signature);
  return result;
}

// Whether verify_final refused the object itself rather than the signature:
// no live object (before initAlg, after doVerify or finalize), no algorithm
// chosen, or an object not bound for verifying (initSign, a failed init).
bool is_call_order_status(Status status) {
  return status == STATUS_NOT_INITIALIZED || status == STATUS_NO_ALGORITHM ||
         status == STATUS_BAD_ALGORITHM_OBJECT || status == STATUS_WRONG_OPERATION;
}

// A signature that does not verify is a false verdict without an exception;
// a call out of order is the caller's fault and is reported as
// STATUS_NOT_INITIALIZED, whichever check caught it.
int32_t EmberSig_doVerify(Handle *self, Handle *signature) {
  // A null signature raises before verify_final runs, so in this case the objects are not
  // released.
  if (signature == nullptr) {
    raise_null_pointer();
    return 0;
  }
  const Status status = verify_final(object_in(self, kSignatureField),
                                     byte_array_data(signature), array_length(signature),
                                     nullptr, nullptr);
  // Released whatever the status, so the next doVerify needs initAlg and initVerify again.
  release_sig_objects(self);
  // Every call-order status collapses to NOT_INITIALIZED. Any other non-OK status returns 0 with
  // no exception; a signature that does not match is one example.
  if (is_call_order_status(status)) {
    raise_security_error(STATUS_NOT_INITIALIZED);
    return 0;
  }
  return status == STATUS_OK ? 1 : 0;
}

Handle *RSASignature_sign(Handle *data, Handle *private_key) {
  if (data == nullptr || private_key == nullptr) {
    raise_null_pointer();
    return nullptr;
  }
  uint8_t signature[kRawSignBufferLength];
  uint32_t len = 0;
  // The caller's bytes go into the type 1 block exactly as given, with no digest or DigestInfo
  // added.
  const Status status = run_padded_rsa(ALG_RSA_PKCS1_PRIVATE, true, native_key_of(private_key),
                                       METHODS_RSA_SIGNATURE, byte_array_data(data),
                                       array_length(data), nullptr, signature, sizeof signature,
                                       &len);
  Handle *result = nullptr;
  if (status != STATUS_OK) {
    raise_security_error(status);
  } else {
    result = new_byte_array_result(signature, len);
  }
  // Wiped on both the success path and the error path.
  cinder_wipe(signature, sizeof signature);
  return result;
}

// Returns the recovered bytes rather than a verdict, so comparing them with the expected data is
// left to the caller.
Handle *RSASignature_XXXverify(Handle *public_key, Handle *signature) {
  if (public_key == nullptr || signature == nullptr) {
    raise_null_pointer();
    return nullptr;
  }
  uint8_t data[kRecoverBufferLength];
  uint32_t len = 0;
  const Status status = run_padded_rsa(ALG_RSA_PKCS1_PUBLIC, false, native_key_of(public_key),
                                       METHODS_RSA_SIGNATURE, byte_array_data(signature),
                                       array_length(signature), nullptr, data, sizeof data,
                                       &len);
  Handle *result = nullptr;
  if (status != STATUS_OK) {
    raise_security_error(status);
  } else {
    result = new_byte_array_result(data, len);
  }
  cinder_wipe(data, sizeof data);
  return result;
}

}  // namespace

// The receiver is in sp[0] and the arguments follow. Void methods return sp unchanged, while
// methods that return a value overwrite sp[0] and return sp + 1.
JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_initAlg_stub(Slot *sp, ExecEnv *) {
  EmberSig_initAlg(slot_handle(sp[0]));
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_MD2RSA_initSign_stub(Slot *sp, ExecEnv *) {
  init_signature(slot_handle(sp[0]), ALG_MD2_WITH_RSA, METHODS_MD2_RSA, true);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_MD2RSA_initVerify_stub(Slot *sp, ExecEnv *) {
  init_signature(slot_handle(sp[0]), ALG_MD2_WITH_RSA, METHODS_MD2_RSA, false);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_MD5RSA_initSign_stub(Slot *sp, ExecEnv *) {
  init_signature(slot_handle(sp[0]), ALG_MD5_WITH_RSA, METHODS_MD5_RSA, true);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_MD5RSA_initVerify_stub(Slot *sp, ExecEnv *) {
  init_signature(slot_handle(sp[0]), ALG_MD5_WITH_RSA, METHODS_MD5_RSA, false);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_updateSign_stub(Slot *sp, ExecEnv *) {
  EmberSig_update(slot_handle(sp[0]), slot_handle(sp[1]), slot_int(sp[2]), slot_int(sp[3]), true);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_updateVerify_stub(Slot *sp, ExecEnv *) {
  EmberSig_update(slot_handle(sp[0]), slot_handle(sp[1]), slot_int(sp[2]), slot_int(sp[3]),
                  false);
  return sp;
}

JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_doSign_stub(Slot *sp, ExecEnv *) {
  sp[0] = handle_slot(EmberSig_doSign(slot_handle(sp[0]), slot_int(sp[1])));
  return sp + 1;
}

// The verdict goes back as an int slot holding 1 or 0.
JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_doVerify_stub(Slot *sp, ExecEnv *) {
  sp[0] = int_slot(EmberSig_doVerify(slot_handle(sp[0]), slot_handle(sp[1])));
  return sp + 1;
}

// This does nothing for fields that doSign or doVerify has already nulled.
JAVA_EXPORT Slot *Java_quill_security_ember_EmberSig_finalize_stub(Slot *sp, ExecEnv *) {
  release_sig_objects(slot_handle(sp[0]));
  return sp;
}

// sp[0] is not read as an argument. The data and the key come from sp[1] and sp[2], and the result
// overwrites sp[0].
JAVA_EXPORT Slot *Java_quill_security_ssl_RSASignature_sign_stub(Slot *sp, ExecEnv *) {
  sp[0] = handle_slot(RSASignature_sign(slot_handle(sp[1]), slot_handle(sp[2])));
  return sp + 1;
}

JAVA_EXPORT Slot *Java_quill_security_ssl_RSASignature_XXXverify_stub(Slot *sp, ExecEnv *) {
  sp[0] = handle_slot(RSASignature_XXXverify(slot_handle(sp[1]), slot_handle(sp[2])));
  return sp + 1;
}
