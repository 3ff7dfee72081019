// Raw RSA block engines (RFC 8017 sections 5.1 and 5.2: RSAEP/RSAVP1 with the
// public key, RSADP/RSASP1 with the CRT form of the private key).
#include "security/engines/rsa_engine.h"

#include <string.h>

#include "security/engines/bigint.h"
#include "security/engines/mont.h"
#include "security/engines/mont_public.h"
#include "security/engines/rsa_engine_private.h"
#include "security/engines/rsa_prepared_keys.h"
#include "security/framework/key_types.h"
#include "security/framework/memory.h"

namespace {

// Input collected toward the next block; the first member of both contexts.
struct BlockBuffer {
  uint32_t block_length;  // k
  uint8_t *block;         // k octets, in the context after the engine's own fields
  uint32_t buffered;      // 0 .. k - 1 between calls
};

// The contexts hold their own copy of the prepared key, so that a bound
// engine keeps working after the key object is destroyed.

// The public engine's context, followed by the block's working limbs, the
// copy of the key's constants and the block buffer.
struct RsaPublicContext {
  BlockBuffer blocks;
  MontPublicKey key;  // its constants in the context
  void *work;
};

// The private engine's context, followed by the block buffer and the copy
// of the prepared key.
struct RsaPrivateContext {
  BlockBuffer blocks;
  const RsaPrivatePrepared *key;  // in the context
};

// The arithmetic of one block: k octets at |out| from the k octets at |in|.
typedef BnStatus (*BlockOperation)(void *ctx, uint32_t k, const uint8_t *in, uint8_t *out,
                                   const CancelCheck *cancel);

EngineStatus check_modulus_length(const Item &modulus) {
  return octets_bit_length(modulus.data, modulus.len) > kRsaMaxModulusBits ? ENGINE_BAD_MODULUS
                                                                            : ENGINE_OK;
}

// A context offset rounded up for the limbs that follow.
uint32_t align_limbs(size_t offset) { return static_cast<uint32_t>(round_up16(offset)); }

// k: the modulus's octets without leading zeros.
uint32_t block_length(const Item &modulus) {
  return (octets_bit_length(modulus.data, modulus.len) + 7) / 8;
}

// k and the buffer at |block| (in the context).
void start_blocks(const Item &modulus, uint8_t *block, BlockBuffer *blocks) {
  blocks->block_length = block_length(modulus);
  blocks->buffered = 0;
  blocks->block = block;
}

// Transforms the k octets at |in| into exactly k octets at |out|.
EngineStatus transform_block(uint32_t k, BlockOperation operation, void *ctx, const uint8_t *in,
                             uint8_t *out, uint32_t max, const CancelCheck *cancel) {
  if (max < k) {
    return ENGINE_OUTPUT_TOO_SMALL;
  }
  return bn_status_to_engine(operation(ctx, k, in, out, cancel));
}

// Block collection shared by both engines: complete the buffered block first,
// then transform whole blocks straight from the input, then keep the rest.
EngineStatus collect_blocks(BlockBuffer *blocks, BlockOperation operation, void *ctx,
                            uint8_t *out, uint32_t *out_len, uint32_t max, const uint8_t *in,
                            uint32_t in_len, const CancelCheck *cancel) {
  const uint32_t k = blocks->block_length;
  *out_len = 0;
  if (static_cast<uint64_t>(blocks->buffered) + in_len < k) {
    memcpy(blocks->block + blocks->buffered, in, in_len);
    blocks->buffered += in_len;
    return ENGINE_OK;
  }
  EngineStatus status;
  if (blocks->buffered > 0) {
    const uint32_t fill = k - blocks->buffered;
    memcpy(blocks->block + blocks->buffered, in, fill);
    in += fill;
    in_len -= fill;
    blocks->buffered = 0;
    if ((status = transform_block(k, operation, ctx, blocks->block, out, max, cancel)) !=
        ENGINE_OK) {
      return status;
    }
    out += k;
    max -= k;
    *out_len += k;
  }
  while (in_len >= k) {
    if ((status = transform_block(k, operation, ctx, in, out, max, cancel)) != ENGINE_OK) {
      return status;
    }
    in += k;
    in_len -= k;
    out += k;
    max -= k;
    *out_len += k;
  }
  memcpy(blocks->block, in, in_len);
  blocks->buffered = in_len;
  return ENGINE_OK;
}

// y = x^e mod n; x >= n fails as not reduced.
BnStatus public_block(void *ctx, uint32_t k, const uint8_t *in, uint8_t *out,
                      const CancelCheck *cancel) {
  const RsaPublicContext *c = static_cast<RsaPublicContext *>(ctx);
  return mont_public_block(&c->key, c->work, in, k, out, cancel);
}

// Whether the k octets at |in| are below n: the borrow of in - n taken over
// every octet, so that the time is the same for every input.
bool below_modulus(const uint8_t *in, uint32_t k, const BigInt *n) {
  uint32_t borrow = 0;
  for (uint32_t i = 0; i < k; i++) {
    const uint32_t word = i / 4;
    const uint32_t n_octet =
        word < static_cast<uint32_t>(n->length) ? (n->words[word] >> (8 * (i % 4))) & 0xFF : 0;
    borrow = (in[k - 1 - i] - n_octet - borrow) >> 31;
  }
  return borrow != 0;
}

// y = x^d mod n, blinded, by the CRT and checked (rsa_engine_private.h).
BnStatus private_block(void *ctx, uint32_t k, const uint8_t *in, uint8_t *out,
                       const CancelCheck *cancel) {
  const RsaPrivatePrepared *key = static_cast<RsaPrivateContext *>(ctx)->key;
  if (!below_modulus(in, k, &key->key[KEY_N])) {
    return BN_NOT_REDUCED;
  }
  return rsa_private_block(key, in, k, out, cancel);
}

EngineStatus rsa_final(void *ctx, uint8_t *, uint32_t *out_len, uint32_t, const CancelCheck *) {
  const BlockBuffer *blocks = static_cast<const BlockBuffer *>(ctx);
  *out_len = 0;
  return blocks->buffered != 0 ? ENGINE_BAD_INPUT_LENGTH : ENGINE_OK;
}

EngineStatus rsa_output_length(void *ctx, uint32_t *len, uint32_t in_len) {
  const uint64_t k = static_cast<const BlockBuffer *>(ctx)->block_length;
  const uint64_t rounded = (in_len + k - 1) / k * k;
  if (rounded > UINT32_MAX) {
    return ENGINE_BAD_INPUT_LENGTH;
  }
  *len = static_cast<uint32_t>(rounded);
  return ENGINE_OK;
}

EngineStatus rsa_block_size(void *ctx, uint32_t *len) {
  *len = static_cast<const BlockBuffer *>(ctx)->block_length;
  return ENGINE_OK;
}

// RsaPublicEngine slots. The context: RsaPublicContext, the working limbs,
// the constants (each 16-aligned), the block buffer.

uint32_t public_work_offset() { return align_limbs(sizeof(RsaPublicContext)); }

uint32_t public_constants_offset(const RsaPublicPrepared *key) {
  return public_work_offset() + align_limbs(mont_public_work_size(key->value.modulus.len));
}

uint32_t public_block_offset(const RsaPublicPrepared *key) {
  return public_constants_offset(key) +
         align_limbs(mont_public_constants_size(key->value.modulus.len));
}

EngineStatus public_context_size(uint32_t *size, const void *key_value, const void *) {
  const RsaPublicPrepared *key = static_cast<const RsaPublicPrepared *>(key_value);
  EngineStatus status = check_modulus_length(key->value.modulus);
  if (status == ENGINE_OK) {
    *size = public_block_offset(key) + block_length(key->value.modulus);
  }
  return status;
}

EngineStatus public_init(void *ctx, const void *key_value, const void *, uintptr_t,
                         const CancelCheck *) {
  RsaPublicContext *c = static_cast<RsaPublicContext *>(ctx);
  const RsaPublicPrepared *key = static_cast<const RsaPublicPrepared *>(key_value);
  if (key->status != ENGINE_OK) {
    return key->status;
  }
  uint8_t *base = static_cast<uint8_t *>(ctx);
  c->key = key->key;
  if (key->key.constants != nullptr) {
    void *constants = base + public_constants_offset(key);
    memcpy(constants, key->key.constants, mont_public_constants_size(key->value.modulus.len));
    c->key.constants = constants;
  }
  c->work = base + public_work_offset();
  start_blocks(key->value.modulus, base + public_block_offset(key), &c->blocks);
  return ENGINE_OK;
}

EngineStatus public_update(void *ctx, uint8_t *out, uint32_t *out_len, uint32_t max,
                           const uint8_t *in, uint32_t in_len, const CancelCheck *cancel) {
  RsaPublicContext *c = static_cast<RsaPublicContext *>(ctx);
  return collect_blocks(&c->blocks, public_block, c, out, out_len, max, in, in_len, cancel);
}

// RsaPrivateEngine slots. The context: RsaPrivateContext, the block buffer,
// the copy of the prepared key (16-aligned).

uint32_t private_copy_offset(const RsaPrivateKeyPrepared *key) {
  return align_limbs(sizeof(RsaPrivateContext) + block_length(key->value.modulus));
}

EngineStatus private_context_size(uint32_t *size, const void *key_value, const void *) {
  const RsaPrivateKeyPrepared *key = static_cast<const RsaPrivateKeyPrepared *>(key_value);
  EngineStatus status = check_modulus_length(key->value.modulus);
  if (status == ENGINE_OK) {
    *size = private_copy_offset(key) + static_cast<uint32_t>(rsa_private_copy_size(&key->key));
  }
  return status;
}

EngineStatus private_init(void *ctx, const void *key_value, const void *, uintptr_t,
                          const CancelCheck *) {
  RsaPrivateContext *c = static_cast<RsaPrivateContext *>(ctx);
  const RsaPrivateKeyPrepared *key = static_cast<const RsaPrivateKeyPrepared *>(key_value);
  uint8_t *base = static_cast<uint8_t *>(ctx);
  c->key = rsa_private_copy(&key->key, base + private_copy_offset(key));
  start_blocks(key->value.modulus, base + sizeof(RsaPrivateContext), &c->blocks);
  return ENGINE_OK;
}

EngineStatus private_update(void *ctx, uint8_t *out, uint32_t *out_len, uint32_t max,
                            const uint8_t *in, uint32_t in_len, const CancelCheck *cancel) {
  RsaPrivateContext *c = static_cast<RsaPrivateContext *>(ctx);
  return collect_blocks(&c->blocks, private_block, c, out, out_len, max, in, in_len, cancel);
}

// The contexts own nothing: the framework wipes and frees them whole (the
// private key's copy with them).
void attach_no_destructor(ContextBlock *block) { block->destroy = nullptr; }

}  // namespace

const CipherEngineOps RsaPublicEngine = {
    public_context_size,       // the 2048-bit limit, sizeof(RsaPublicContext)
    public_init,               // the prepared key, k and the block buffer
    public_update,             // blocks of x^e mod n
    rsa_final,                 // no partial block may remain
    rsa_output_length,         // input rounded up to k
    rsa_block_size,            // k
    attach_no_destructor,      // the context owns nothing beyond itself
};

const CipherEngineOps RsaPrivateEngine = {
    private_context_size,       // the 2048-bit limit, sizeof(RsaPrivateContext)
    private_init,               // the prepared key, k and the block buffer
    private_update,             // blocks of x^d mod n by the CRT
    rsa_final,                  // no partial block may remain
    rsa_output_length,          // input rounded up to k
    rsa_block_size,             // k
    attach_no_destructor,       // the context owns nothing beyond itself
};
