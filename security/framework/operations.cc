// The operations: argument checks in their fixed order, then the handler's
// class slot.
#include "security/framework/operations.h"

#include "security/framework/handler.h"

namespace {

// Whether an operation needs a key: only the cipher and signature inits do.
enum KeyUse { KEY_OPTIONAL, KEY_REQUIRED };

// Checks, in order: the object, the key (when required, or when one is
// given), an optional random object, the handler (present, a framework
// handler, of |kind|), and for non-init operations a preceding init that
// left an engine bound. |random| is checked only when not null.
Status prepare(AlgorithmObject *object, HandlerKind kind, bool needs_init, KeyUse key_use,
               const KeyObject *key, const AlgorithmObject *random, Handler **out) {
  // The object is tested before anything is read through it, so a destroyed or foreign pointer
  // fails here and its handler field is never touched.
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  // With KEY_OPTIONAL a null key passes, but a non-null one is still tested. A destroyed key given
  // to digest_init therefore fails here, while updates and finals pass nullptr and skip this test.
  if ((key_use == KEY_REQUIRED || key != nullptr) && !key_object_is_live(key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  // Only liveness is tested here. The random object's handler kind and init state are not looked
  // at by prepare.
  if (random != nullptr && !algorithm_object_is_live(random)) {
    return STATUS_BAD_RANDOM_OBJECT;
  }
  Handler *handler = object->handler;
  // A null handler means set_algorithm_info has never succeeded on this object, because that is
  // where the handler is created.
  if (handler == nullptr) {
    return STATUS_NO_ALGORITHM;
  }
  // The framework test comes before reading handler_class->kind. A digest handler driven through
  // encrypt_init, for example, gives STATUS_WRONG_OPERATION.
  if (!handler_is_framework_handler(handler) || handler->handler_class->kind != kind) {
    return STATUS_WRONG_OPERATION;
  }
  // Both tests are needed because the flag survives a later failed init. After a successful
  // encrypt_init, a decrypt_init that unbinds the engine leaves the flag set but the engine null,
  // and encrypt_update then returns STATUS_NOT_INITIALIZED.
  if (needs_init &&
      ((object->flags & ALGORITHM_INITIALIZED) == 0 || handler->binding.engine == nullptr)) {
    return STATUS_NOT_INITIALIZED;
  }
  *out = handler;
  // *out is written only on success. Every caller starts with a null handler and uses it only when
  // STATUS_OK comes back.
  return STATUS_OK;
}

Status finish_init(AlgorithmObject *object, Status status) {
  // On failure the flag from an earlier successful init stays set. Nothing in this file ever
  // clears it.
  if (status == STATUS_OK) {
    object->flags |= ALGORITHM_INITIALIZED;
  }
  return status;
}

// class_of reads the base class pointer as the derived class table. This relies on prepare having
// matched the kind first, and on each derived table starting with its base, as {padded_release,
// HANDLER_CIPHER} starts PADDED_RSA_CIPHER_CLASS.
template <typename Class>
const Class *class_of(const Handler *handler) {
  return reinterpret_cast<const Class *>(handler->handler_class);
}

// The random operations report their own codes for a bad object and a missing
// init.
Status prepare_random(AlgorithmObject *object, bool needs_init, Handler **handler) {
  // Liveness is tested here before prepare, so a bad random object reports
  // STATUS_BAD_RANDOM_OBJECT instead of prepare's STATUS_BAD_ALGORITHM_OBJECT.
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_RANDOM_OBJECT;
  }
  Status status = prepare(object, HANDLER_RANDOM, needs_init, KEY_OPTIONAL, nullptr, nullptr, handler);
  // Only the not-initialized code is renamed. STATUS_NO_ALGORITHM and STATUS_WRONG_OPERATION pass
  // through unchanged.
  return status == STATUS_NOT_INITIALIZED ? STATUS_RANDOM_NOT_INITIALIZED : status;
}

}  // namespace

Status digest_init(AlgorithmObject *object, KeyObject *key, MethodList methods,
                   const CancelCheck *cancel) {
  Handler *h = nullptr;
  // The key is passed as optional, so with a null key only the object and the handler are checked.
  Status status = prepare(object, HANDLER_DIGEST, false, KEY_OPTIONAL, key, nullptr, &h);
  // The init slot's status goes through finish_init, so the flag is set only when the handler
  // reports success.
  return status != STATUS_OK
             ? status
             : finish_init(object, class_of<DigestHandlerClass>(h)->init(h, key, methods, cancel));
}

Status digest_update(AlgorithmObject *object, const uint8_t *data, uint32_t len,
                     const CancelCheck *cancel) {
  Handler *h = nullptr;
  // needs_init is true, so an update before a successful digest_init returns
  // STATUS_NOT_INITIALIZED without reaching the handler.
  Status status = prepare(object, HANDLER_DIGEST, true, KEY_OPTIONAL, nullptr, nullptr, &h);
  return status != STATUS_OK ? status
                             : class_of<DigestHandlerClass>(h)->update(h, data, len, cancel);
}

Status digest_final(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                    const CancelCheck *cancel) {
  Handler *h = nullptr;
  // The flag is not cleared after a final, so a further update may follow without a new init.
  Status status = prepare(object, HANDLER_DIGEST, true, KEY_OPTIONAL, nullptr, nullptr, &h);
  return status != STATUS_OK
             ? status
             : class_of<DigestHandlerClass>(h)->final(h, out, out_len, max, cancel);
}

Status encrypt_init(AlgorithmObject *object, KeyObject *key, MethodList methods,
                    const CancelCheck *cancel) {
  Handler *h = nullptr;
  // KEY_REQUIRED turns a null key into STATUS_BAD_KEY_OBJECT before the handler is looked at.
  Status status = prepare(object, HANDLER_CIPHER, false, KEY_REQUIRED, key, nullptr, &h);
  return status != STATUS_OK ? status
                             : finish_init(object, class_of<CipherHandlerClass>(h)->encrypt_init(
                                                       h, key, methods, cancel));
}

Status decrypt_init(AlgorithmObject *object, KeyObject *key, MethodList methods,
                    const CancelCheck *cancel) {
  Handler *h = nullptr;
  // There is a single flag for both cipher inits. An object initialized by decrypt_init therefore
  // also passes the init test of encrypt_update, and the handler slot meets that call.
  Status status = prepare(object, HANDLER_CIPHER, false, KEY_REQUIRED, key, nullptr, &h);
  return status != STATUS_OK ? status
                             : finish_init(object, class_of<CipherHandlerClass>(h)->decrypt_init(
                                                       h, key, methods, cancel));
}

Status encrypt_update(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                      const uint8_t *in, uint32_t in_len, AlgorithmObject *random,
                      const CancelCheck *cancel) {
  Handler *h = nullptr;
  // No key is passed here; the key bound at init is the one used. Only the optional random object
  // is checked.
  Status status = prepare(object, HANDLER_CIPHER, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<CipherHandlerClass>(h)->encrypt_update(
                                   h, out, out_len, max, in, in_len, random, cancel);
}

Status decrypt_update(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                      const uint8_t *in, uint32_t in_len, AlgorithmObject *random,
                      const CancelCheck *cancel) {
  Handler *h = nullptr;
  // Same checks as encrypt_update; only the class slot differs.
  Status status = prepare(object, HANDLER_CIPHER, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<CipherHandlerClass>(h)->decrypt_update(
                                   h, out, out_len, max, in, in_len, random, cancel);
}

Status encrypt_final(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                     AlgorithmObject *random, const CancelCheck *cancel) {
  Handler *h = nullptr;
  // A final does not clear the flag, so another message can be run without a new init.
  Status status = prepare(object, HANDLER_CIPHER, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<CipherHandlerClass>(h)->encrypt_final(h, out, out_len,
                                                                              max, random, cancel);
}

Status decrypt_final(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                     AlgorithmObject *random, const CancelCheck *cancel) {
  Handler *h = nullptr;
  Status status = prepare(object, HANDLER_CIPHER, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<CipherHandlerClass>(h)->decrypt_final(h, out, out_len,
                                                                              max, random, cancel);
}

Status sign_init(AlgorithmObject *object, KeyObject *key, MethodList methods,
                 const CancelCheck *cancel) {
  Handler *h = nullptr;
  // The signature inits need a key like the cipher inits, so a null key fails before the handler.
  Status status = prepare(object, HANDLER_SIGNATURE, false, KEY_REQUIRED, key, nullptr, &h);
  return status != STATUS_OK ? status
                             : finish_init(object, class_of<SignatureHandlerClass>(h)->sign_init(
                                                       h, key, methods, cancel));
}

Status verify_init(AlgorithmObject *object, KeyObject *key, MethodList methods,
                   const CancelCheck *cancel) {
  Handler *h = nullptr;
  // verify_init uses the same checks as sign_init and sets the same flag.
  Status status = prepare(object, HANDLER_SIGNATURE, false, KEY_REQUIRED, key, nullptr, &h);
  return status != STATUS_OK ? status
                             : finish_init(object, class_of<SignatureHandlerClass>(h)->verify_init(
                                                       h, key, methods, cancel));
}

Status sign_update(AlgorithmObject *object, const uint8_t *data, uint32_t len,
                   const CancelCheck *cancel) {
  Handler *h = nullptr;
  // prepare does not know whether signing or verifying was initialized. The signature handler's
  // own mode test refuses a sign_update after a verify_init.
  Status status = prepare(object, HANDLER_SIGNATURE, true, KEY_OPTIONAL, nullptr, nullptr, &h);
  return status != STATUS_OK
             ? status
             : class_of<SignatureHandlerClass>(h)->sign_update(h, data, len, cancel);
}

Status verify_update(AlgorithmObject *object, const uint8_t *data, uint32_t len,
                     const CancelCheck *cancel) {
  Handler *h = nullptr;
  Status status = prepare(object, HANDLER_SIGNATURE, true, KEY_OPTIONAL, nullptr, nullptr, &h);
  return status != STATUS_OK
             ? status
             : class_of<SignatureHandlerClass>(h)->verify_update(h, data, len, cancel);
}

Status sign_final(AlgorithmObject *object, uint8_t *out, uint32_t *out_len, uint32_t max,
                  AlgorithmObject *random, const CancelCheck *cancel) {
  Handler *h = nullptr;
  // The random object is checked only when one is given; null is accepted.
  Status status = prepare(object, HANDLER_SIGNATURE, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<SignatureHandlerClass>(h)->sign_final(h, out, out_len, max,
                                                                              random, cancel);
}

Status verify_final(AlgorithmObject *object, const uint8_t *signature, uint32_t len,
                    AlgorithmObject *random, const CancelCheck *cancel) {
  Handler *h = nullptr;
  Status status = prepare(object, HANDLER_SIGNATURE, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<SignatureHandlerClass>(h)->verify_final(
                                   h, signature, len, random, cancel);
}

Status random_init(AlgorithmObject *object, MethodList methods, const CancelCheck *cancel) {
  Handler *h = nullptr;
  // needs_init is false, so random_init runs on an object with a handler but no earlier init.
  Status status = prepare_random(object, false, &h);
  return status != STATUS_OK
             ? status
             : finish_init(object, class_of<RandomHandlerClass>(h)->init(h, methods, cancel));
}

Status random_update(AlgorithmObject *object, const uint8_t *seed, uint32_t len,
                     const CancelCheck *cancel) {
  Handler *h = nullptr;
  // Seeding needs a successful random_init, and otherwise reports STATUS_RANDOM_NOT_INITIALIZED.
  Status status = prepare_random(object, true, &h);
  return status != STATUS_OK ? status
                             : class_of<RandomHandlerClass>(h)->update(h, seed, len, cancel);
}

Status random_generate(AlgorithmObject *object, uint8_t *out, uint32_t len,
                       const CancelCheck *cancel) {
  Handler *h = nullptr;
  // Generation has the same init requirement as seeding.
  Status status = prepare_random(object, true, &h);
  return status != STATUS_OK ? status
                             : class_of<RandomHandlerClass>(h)->generate(h, out, len, cancel);
}

Status generate_init(AlgorithmObject *object, MethodList methods, const CancelCheck *cancel) {
  Handler *h = nullptr;
  // generate_init takes no key, so none is checked.
  Status status = prepare(object, HANDLER_KEYGEN, false, KEY_OPTIONAL, nullptr, nullptr, &h);
  return status != STATUS_OK
             ? status
             : finish_init(object, class_of<KeyGenHandlerClass>(h)->init(h, methods, cancel));
}

Status generate_key_pair(AlgorithmObject *object, KeyObject *public_key, KeyObject *private_key,
                         AlgorithmObject *random, const CancelCheck *cancel) {
  // This duplicates prepare's first test so the object is reported before the keys. A bad object
  // with bad keys gives STATUS_BAD_ALGORITHM_OBJECT.
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  // Both keys are required here, not optional.
  if (!key_object_is_live(public_key) || !key_object_is_live(private_key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  Handler *h = nullptr;
  // The keys were checked above, so prepare gets nullptr for the key. It still checks random, the
  // handler kind and that generate_init succeeded.
  Status status = prepare(object, HANDLER_KEYGEN, true, KEY_OPTIONAL, nullptr, random, &h);
  return status != STATUS_OK ? status
                             : class_of<KeyGenHandlerClass>(h)->generate_key_pair(
                                   h, public_key, private_key, random, cancel);
}
