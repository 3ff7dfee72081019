// SignatureHandler: the data digested by the bound digest engine, the digest
// wrapped in a DER DigestInfo (RFC 8017 section 9.2) and signed or verified
// as a PKCS #1 type 1 block by the embedded ciphers.
#include "security/framework/signature_handler.h"

#include <string.h>

#include "security/codec/ber_templates.h"
#include "security/framework/memory.h"
#include "security/framework/status.h"

namespace {

// Room for the digests of this library (16 octets; SHA-1's 20 at most).
constexpr uint32_t kDigestSpace = 20;
// Room for a DigestInfo.
constexpr uint32_t kDigestInfoSpace = 64;

// The cast holds because handler is the first member of SignatureHandler.
SignatureHandler *as_signature(Handler *handler) {
  return reinterpret_cast<SignatureHandler *>(handler);
}

const DigestEngineOps *digest_engine(const SignatureHandler *sig) {
  return static_cast<const DigestEngineOps *>(sig->handler.binding.engine);
}

void *digest_context(SignatureHandler *sig) { return sig->handler.binding.context.data; }

// The signature's digest context is released, then each embedded cipher through the cipher class's
// own release, which wipes and frees its block.
void signature_release(Handler *handler) {
  SignatureHandler *sig = as_signature(handler);
  context_block_release(&handler->binding.context);
  PADDED_RSA_CIPHER_CLASS.base.release(&sig->verifier.handler);
  PADDED_RSA_CIPHER_CLASS.base.release(&sig->signer.handler);
}

// Binds the digest engine and then |cipher| for |mode|; the handler is in
// |mode| only when both succeeded.
Status signature_init(Handler *handler, KeyObject *key, MethodList methods,
                      const CancelCheck *cancel, SignatureMode mode) {
  SignatureHandler *sig = as_signature(handler);
  // The mode is cleared first, so a failed init leaves the handler refusing updates and finals
  // even after an earlier successful init.
  sig->mode = SIGNATURE_UNBOUND;
  // The digest engine is bound without a key and with extra 0. Its search type is the digest type
  // given to handler_init in new_signature_handler.
  Status status = bind_method(&handler->binding, METHOD_OTHER, nullptr, 0, methods, cancel);
  if (status != STATUS_OK) {
    return status;
  }
  // Each init sets up only one embedded cipher. Signing encrypt-inits the signer and verifying
  // decrypt-inits the verifier, both with the caller's key and method list.
  status = mode == SIGNATURE_SIGNING
               ? PADDED_RSA_CIPHER_CLASS.encrypt_init(&sig->signer.handler, key, methods, cancel)
               : PADDED_RSA_CIPHER_CLASS.decrypt_init(&sig->verifier.handler, key, methods, cancel);
  if (status == STATUS_OK) {
    sig->mode = mode;
  }
  return status;
}

Status signature_sign_init(Handler *handler, KeyObject *key, MethodList methods,
                           const CancelCheck *cancel) {
  return signature_init(handler, key, methods, cancel, SIGNATURE_SIGNING);
}

Status signature_verify_init(Handler *handler, KeyObject *key, MethodList methods,
                             const CancelCheck *cancel) {
  return signature_init(handler, key, methods, cancel, SIGNATURE_VERIFYING);
}

Status signature_update(Handler *handler, const uint8_t *data, uint32_t len,
                        const CancelCheck *cancel, SignatureMode mode) {
  SignatureHandler *sig = as_signature(handler);
  // The operations layer's flag does not tell signing from verifying, so this test refuses a
  // sign_update after a verify_init.
  if (sig->mode != mode) {
    return STATUS_NOT_INITIALIZED;
  }
  // Data goes only to the digest engine. The ciphers see nothing until a final.
  return engine_status_to_status(digest_engine(sig)->update(digest_context(sig), data, len, cancel));
}

Status signature_sign_update(Handler *handler, const uint8_t *data, uint32_t len,
                             const CancelCheck *cancel) {
  return signature_update(handler, data, len, cancel, SIGNATURE_SIGNING);
}

Status signature_verify_update(Handler *handler, const uint8_t *data, uint32_t len,
                               const CancelCheck *cancel) {
  return signature_update(handler, data, len, cancel, SIGNATURE_VERIFYING);
}

// The DER DigestInfo of |digest| under the handler's digest identifier, built
// on a temporary object that holds the digest type.
// The DER DigestInfo of |digest| with the digest's AlgorithmIdentifier,
// derived from |object|, which holds the signature's digest type.
Status encode_digest_info_of(const SignatureHandler *sig, AlgorithmObject *object,
                             const Item *digest, uint8_t *out, uint32_t *out_len) {
  void *algorithm_identifier = nullptr;
  // The class's derive slot produces the digest's AlgorithmIdentifier as an Item, read from the
  // type that |object| holds.
  Status status = sig->digest_id->type_class->derive(sig->digest_id, &algorithm_identifier, object);
  if (status != STATUS_OK) {
    return status;
  }
  // Output is limited to kDigestInfoSpace, 64 octets.
  return encode_digest_info(out, out_len, kDigestInfoSpace,
                            static_cast<const Item *>(algorithm_identifier), digest);
}

// The DigestInfo signing produces: the identifier derived from a scratch
// object that holds the signature's digest type.
Status encode_signed_digest_info(const SignatureHandler *sig, const Item *digest, uint8_t *out,
                                 uint32_t *out_len) {
  // The digest type is the binding's search type, the one new_signature_handler passed to
  // handler_init.
  const AlgorithmInfoType *digest_type = sig->handler.binding.search_type;
  AlgorithmObject *scratch = nullptr;
  // derive reads the digest type from an object's store, so a short-lived object is created to
  // hold it.
  Status status = create_algorithm_object(&scratch);
  if (status != STATUS_OK) {
    return status;
  }
  // The digest type is set with null info, as for a parameterless type. A failing set is returned
  // after cleanup.
  if ((status = digest_type->type_class->set(digest_type, scratch, nullptr)) == STATUS_OK) {
    status = encode_digest_info_of(sig, scratch, digest, out, out_len);
  }
  // The scratch object is destroyed on both the success and the failure path once it exists.
  destroy_algorithm_object(&scratch);
  return status;
}

Status signature_sign_final(Handler *handler, uint8_t *out, uint32_t *out_len, uint32_t max,
                            AlgorithmObject *, const CancelCheck *cancel) {
  SignatureHandler *sig = as_signature(handler);
  // kDigestSpace is also the max given to the digest engine's final.
  uint8_t digest[kDigestSpace];
  uint8_t digest_info[kDigestInfoSpace];
  uint32_t digest_len = 0, info_len = 0, unused = 0;
  Item digest_item{digest, 0};
  // This returns before any buffer has been written, so nothing needs wiping.
  if (sig->mode != SIGNATURE_SIGNING) {
    return STATUS_NOT_INITIALIZED;
  }
  Status status = engine_status_to_status(
      digest_engine(sig)->final(digest_context(sig), digest, &digest_len, kDigestSpace, cancel));
  if (status != STATUS_OK) {
    goto done;
  }
  digest_item.len = digest_len;
  if ((status = encode_signed_digest_info(sig, &digest_item, digest_info, &info_len)) !=
      STATUS_OK) {
    goto done;
  }
  // The DigestInfo is only collected, with max 0 and no output. A DigestInfo longer than k minus
  // the padding overhead fails with STATUS_BAD_INPUT_LENGTH.
  if ((status = PADDED_RSA_CIPHER_CLASS.encrypt_update(&sig->signer.handler, nullptr, &unused, 0, digest_info, info_len,
                              nullptr, cancel)) != STATUS_OK) {
    goto done;
  }
  // The final pads the collected DigestInfo, runs the raw engine and writes the signature into the
  // caller's buffer.
  status = PADDED_RSA_CIPHER_CLASS.encrypt_final(&sig->signer.handler, out, out_len, max, nullptr, cancel);
done:
  // The digest and the encoding are wiped on every path through done.
  cinder_wipe(digest, sizeof digest);
  cinder_wipe(digest_info, sizeof digest_info);
  return status;
}

Status signature_verify_final(Handler *handler, const uint8_t *signature, uint32_t len,
                              AlgorithmObject *, const CancelCheck *cancel) {
  SignatureHandler *sig = as_signature(handler);
  uint8_t digest[kDigestSpace];
  uint8_t message[kDigestInfoSpace];
  uint8_t expected[kDigestInfoSpace];
  uint32_t digest_len = 0, message_len = 0, expected_len = 0, unused = 0;
  Item algorithm_identifier{nullptr, 0}, recovered{nullptr, 0};
  Item computed{digest, 0};
  // scratch starts null so the shared exit can call destroy before creation. Destroying null only
  // returns a status, which is ignored there.
  AlgorithmObject *scratch = nullptr;
  if (sig->mode != SIGNATURE_VERIFYING) {
    return STATUS_NOT_INITIALIZED;
  }
  Status status = engine_status_to_status(
      digest_engine(sig)->final(digest_context(sig), digest, &digest_len, kDigestSpace, cancel));
  if (status != STATUS_OK) {
    goto done;
  }
  computed.len = digest_len;
  // The whole signature is collected. One longer than the key's k octets fails with
  // STATUS_BAD_INPUT_LENGTH.
  if ((status = PADDED_RSA_CIPHER_CLASS.decrypt_update(&sig->verifier.handler, nullptr, &unused, 0, signature, len,
                              nullptr, cancel)) != STATUS_OK) {
    goto done;
  }
  status = PADDED_RSA_CIPHER_CLASS.decrypt_final(&sig->verifier.handler, message, &message_len, kDigestInfoSpace,
                                nullptr, cancel);
  // A recovered block over 64 octets cannot be a DigestInfo this handler accepts, so it is
  // reported as bad input instead of a short buffer.
  if (status == STATUS_OUTPUT_TOO_SMALL) {
    status = STATUS_BAD_INPUT;
  }
  if (status != STATUS_OK ||
      (status = decode_digest_info(&algorithm_identifier, &recovered, message, message_len)) !=
          STATUS_OK) {
    goto done;
  }
  // Lengths are compared before memcmp, so the comparison never reads past either digest.
  if (recovered.len != computed.len || memcmp(recovered.data, digest, digest_len) != 0) {
    status = STATUS_BAD_SIGNATURE;
    goto done;
  }
  if ((status = create_algorithm_object(&scratch)) != STATUS_OK) {
    goto done;
  }
  // The class parses the recovered identifier into the scratch object. An identifier it rejects
  // with STATUS_WRONG_ALGORITHM_INFO counts as a bad signature, and other failures pass through.
  status = sig->digest_id->type_class->set(sig->digest_id, scratch, &algorithm_identifier);
  if (status == STATUS_WRONG_ALGORITHM_INFO) {
    status = STATUS_BAD_SIGNATURE;
  }
  if (status != STATUS_OK) {
    goto done;
  }
  // Only the exact DER encoding that signing produces is accepted; the
  // scratch object now holds the digest type the identifier named.
  if ((status = encode_digest_info_of(sig, scratch, &computed, expected, &expected_len)) !=
      STATUS_OK) {
    goto done;
  }
  // The whole encoding is compared octet for octet, so a recovered DigestInfo that decodes but
  // differs in any octet is refused.
  if (expected_len != message_len || memcmp(expected, message, message_len) != 0) {
    status = STATUS_BAD_SIGNATURE;
  }
done:
  // Every exit after the mode test passes here, so the scratch object is destroyed and all three
  // buffers are wiped.
  destroy_algorithm_object(&scratch);
  cinder_wipe(digest, sizeof digest);
  cinder_wipe(message, sizeof message);
  cinder_wipe(expected, sizeof expected);
  return status;
}

Handler *new_signature_handler(const AlgorithmInfoType *type, AlgorithmObject *) {
  // The type's params are SignatureParams. Their verifier and signer are info types whose params
  // are PaddedRsaParams, and these set up the embedded ciphers.
  const SignatureParams *params = static_cast<const SignatureParams *>(type->params);
  SignatureHandler *sig = static_cast<SignatureHandler *>(cinder_alloc(sizeof(SignatureHandler)));
  if (sig == nullptr) {
    return nullptr;
  }
  // The struct is zeroed before the handler and both ciphers are set up, so nothing is bound or
  // owned yet. allocation_size is written after handler_init.
  memset(sig, 0, sizeof *sig);
  handler_init(&sig->handler, &SIGNATURE_HANDLER_CLASS.base, params->digest_type, nullptr,
               digest_bind);
  sig->handler.allocation_size = sizeof(SignatureHandler);
  padded_rsa_cipher_init(&sig->verifier,
                         static_cast<const PaddedRsaParams *>(params->verifier->params));
  padded_rsa_cipher_init(&sig->signer,
                         static_cast<const PaddedRsaParams *>(params->signer->params));
  sig->digest_id = params->digest_id;
  return &sig->handler;
}

}  // namespace

// The slots follow the order of the signature class: two inits, two updates, two finals.
const SignatureHandlerClass SIGNATURE_HANDLER_CLASS = {
    {signature_release, HANDLER_SIGNATURE},
    signature_sign_init,
    signature_verify_init,
    signature_sign_update,
    signature_verify_update,
    signature_sign_final,
    signature_verify_final,
};

// Parameterless, with a new SignatureHandler per object and nothing derived.
const InfoTypeClass SIGNATURE_INFO_CLASS = {info_type_set_parameterless, new_signature_handler,
                                            info_type_derive_nothing};
