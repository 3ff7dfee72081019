// PaddedRsaCipher: a PKCS #1 message collected into the block buffer, padded
// and run through the bound raw RSA engine (encrypting), or run through the
// engine in place and unpadded (decrypting).
#include "security/framework/padded_rsa_cipher.h"

#include <string.h>

#include "security/framework/memory.h"
#include "security/framework/status.h"

namespace {

// The cast holds because handler is the first member of PaddedRsaCipher, so the Handler's address
// is the cipher's address.
PaddedRsaCipher *as_cipher(Handler *handler) {
  return reinterpret_cast<PaddedRsaCipher *>(handler);
}

// The binding stores the engine untyped. This reads it as the cipher interface whose block_size,
// update and final this file calls.
const CipherEngineOps *raw_engine(const PaddedRsaCipher *cipher) {
  return static_cast<const CipherEngineOps *>(cipher->handler.binding.engine);
}

void *raw_context(PaddedRsaCipher *cipher) { return cipher->handler.binding.context.data; }

void padded_release(Handler *handler) {
  PaddedRsaCipher *cipher = as_cipher(handler);
  // The block holds message or padded data, so it is wiped before it is freed. The size is reset
  // with the pointer so the two stay consistent.
  cinder_wipe_free(cipher->block, cipher->block_size);
  cipher->block = nullptr;
  cipher->block_size = 0;
  context_block_release(&handler->binding.context);
}

// The block length k is known only after an init has bound an engine, so it is not reported here.
Status padded_block_size(Handler *, uint32_t *) { return STATUS_NOT_SUPPORTED; }

// After binding: size the block buffer to the engine's block length k.
Status padded_prepare(PaddedRsaCipher *cipher, bool encrypting) {
  uint32_t k = 0;
  // k is read from the context just bound, so this must run after bind_method succeeds.
  Status status = engine_status_to_status(raw_engine(cipher)->block_size(raw_context(cipher), &k));
  if (status != STATUS_OK) {
    return status;
  }
  const uint32_t overhead = cipher->padding->overhead;
  // The padding needs room. With an overhead of 11 and k = 128, the encrypting limit is 117 octets
  // and the decrypting limit is the whole 128-octet block. A k of 11 or less is refused.
  if (k <= overhead) {
    return STATUS_NOT_SUPPORTED;
  }
  cipher->input_limit = encrypting ? k - overhead : k;
  cipher->collected = 0;
  // A repeated init may bind a key of another length, so the old block is wiped and freed and its
  // size zeroed before the new allocation.
  cinder_wipe_free(cipher->block, cipher->block_size);
  cipher->block_size = 0;
  cipher->block = static_cast<uint8_t *>(cinder_alloc(k));
  if (cipher->block == nullptr) {
    // Without a block the cipher cannot run: leave it unbound.
    cipher->handler.binding.engine = nullptr;
    return STATUS_NO_MEMORY;
  }
  // The block starts zeroed, and block_size is set only once the allocation has succeeded.
  memset(cipher->block, 0, k);
  cipher->block_size = k;
  return STATUS_OK;
}

Status padded_encrypt_init(Handler *handler, KeyObject *key, MethodList methods,
                           const CancelCheck *cancel) {
  // Encrypting binds with METHOD_ENCRYPTING and decrypting with METHOD_OTHER. Both pass the
  // binding's extra value through.
  Status status = bind_method(&handler->binding, METHOD_ENCRYPTING, key, handler->binding.extra,
                              methods, cancel);
  return status != STATUS_OK ? status : padded_prepare(as_cipher(handler), true);
}

Status padded_decrypt_init(Handler *handler, KeyObject *key, MethodList methods,
                           const CancelCheck *cancel) {
  Status status =
      bind_method(&handler->binding, METHOD_OTHER, key, handler->binding.extra, methods, cancel);
  return status != STATUS_OK ? status : padded_prepare(as_cipher(handler), false);
}

Status padded_update(Handler *handler, uint8_t *, uint32_t *out_len, uint32_t,
                     const uint8_t *in, uint32_t in_len, AlgorithmObject *, const CancelCheck *) {
  PaddedRsaCipher *cipher = as_cipher(handler);
  *out_len = 0;
  // The sum is widened to 64 bits so it cannot wrap. With collected 100, in_len 20 and limit 117,
  // the call is refused, nothing is copied and collected stays 100.
  if ((uint64_t)cipher->collected + in_len > cipher->input_limit) {
    return STATUS_BAD_INPUT_LENGTH;
  }
  if (in_len > 0) {
    memcpy(cipher->block + cipher->collected, in, in_len);
    cipher->collected += in_len;
  }
  return STATUS_OK;
}

Status padded_encrypt_final(Handler *handler, uint8_t *out, uint32_t *out_len, uint32_t max,
                            AlgorithmObject *random, const CancelCheck *cancel) {
  PaddedRsaCipher *cipher = as_cipher(handler);
  const CipherEngineOps *ops = raw_engine(cipher);
  uint32_t update_len = 0, final_len = 0;
  // pad works on the whole k-octet block, with the message in its first collected octets, and
  // takes the random object.
  Status status =
      cipher->padding->pad(cipher->block, cipher->block_size, cipher->collected, random, cancel);
  if (status == STATUS_OK) {
    // The raw engine transforms the full padded block. final writes after update's output into the
    // room left of max.
    status = engine_status_to_status(ops->update(raw_context(cipher), out, &update_len, max,
                                                 cipher->block, cipher->block_size, cancel));
  }
  if (status == STATUS_OK) {
    status = engine_status_to_status(
        ops->final(raw_context(cipher), out + update_len, &final_len, max - update_len, cancel));
  }
  *out_len = status == STATUS_OK ? update_len + final_len : 0;
  // On success or failure the next message starts empty and the padded block does not stay in
  // memory. The engine stays bound, so no new init is needed.
  cipher->collected = 0;
  cinder_wipe(cipher->block, cipher->block_size);
  return status;
}

Status padded_decrypt_final(Handler *handler, uint8_t *out, uint32_t *out_len, uint32_t max,
                            AlgorithmObject *, const CancelCheck *cancel) {
  PaddedRsaCipher *cipher = as_cipher(handler);
  const CipherEngineOps *ops = raw_engine(cipher);
  uint32_t produced = 0, final_len = 0;
  Item message{nullptr, 0};
  // Decryption runs in place: the collected input at the start of the block is replaced by the
  // engine's output, with room for block_size octets.
  Status status = engine_status_to_status(ops->update(raw_context(cipher), cipher->block,
                                                      &produced, cipher->block_size,
                                                      cipher->block, cipher->collected, cancel));
  // collected is reset right after the raw transform, so a failure below still leaves the buffer
  // empty for the next message.
  cipher->collected = 0;
  if (status == STATUS_OK) {
    status = engine_status_to_status(ops->final(raw_context(cipher), cipher->block + produced,
                                                &final_len, cipher->block_size - produced,
                                                cancel));
  }
  if (status == STATUS_OK) {
    // unpad reads the produced+final_len octets the engine wrote, and sets message. message is
    // copied out before the block is wiped below.
    status = cipher->padding->unpad(cipher->block, produced + final_len, &message);
  }
  if (status == STATUS_OK) {
    *out_len = message.len;
    // *out_len reports the message length even when it does not fit. With a 20-octet message and
    // max 16, nothing is copied and the status is STATUS_OUTPUT_TOO_SMALL. On earlier failures
    // *out_len is left unchanged.
    if (message.len > max) {
      status = STATUS_OUTPUT_TOO_SMALL;
    } else if (message.len > 0) {
      memcpy(out, message.data, message.len);
    }
  }
  cinder_wipe(cipher->block, cipher->block_size);
  return status;
}

Handler *new_padded_cipher(const AlgorithmInfoType *type, AlgorithmObject *) {
  // Each algorithm object gets its own cipher. allocation_size is set after padded_rsa_cipher_init
  // because that init zeroes the whole struct.
  PaddedRsaCipher *cipher = static_cast<PaddedRsaCipher *>(cinder_alloc(sizeof(PaddedRsaCipher)));
  if (cipher == nullptr) {
    return nullptr;
  }
  padded_rsa_cipher_init(cipher, static_cast<const PaddedRsaParams *>(type->params));
  cipher->handler.allocation_size = sizeof(PaddedRsaCipher);
  return &cipher->handler;
}

}  // namespace

// Both update slots are padded_update because updates only collect. The limit that differs between
// them was set by the init.
const CipherHandlerClass PADDED_RSA_CIPHER_CLASS = {
    {padded_release, HANDLER_CIPHER},
    padded_block_size,
    padded_encrypt_init,
    padded_decrypt_init,
    padded_update,
    padded_update,
    padded_encrypt_final,
    padded_decrypt_final,
};

void padded_rsa_cipher_init(PaddedRsaCipher *cipher, const PaddedRsaParams *params) {
  // Zeroing first leaves block null and every count 0 before the handler is set up with the raw
  // engine's search type.
  memset(cipher, 0, sizeof *cipher);
  handler_init(&cipher->handler, &PADDED_RSA_CIPHER_CLASS.base, params->raw_type, nullptr,
               cipher_bind);
  cipher->padding = params->padding;
}

// The info takes no parameters and derives nothing; the handler per object is what this class
// adds.
const InfoTypeClass PADDED_RSA_INFO_CLASS = {info_type_set_parameterless, new_padded_cipher,
                                             info_type_derive_nothing};
