// MD5 as RFC 1321 describes it: the buffering of partial blocks, the padding
// and the engine table. Full blocks are compressed straight from the caller's
// data by the kernel the processor runs best (md5_kernels.cc).
#include "security/engines/md5.h"

#include <string.h>

#include "security/engines/md5_internal.h"
#include "security/framework/memory.h"

namespace {

inline uint32_t load_le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void store_le32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

}  // namespace

// The buffer is kept all zero past its fill, so that md5_final's padding
// needs no zeroing of its own; zeroing it here also wipes a finished message.
void md5_init(Md5Context *ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bit_count[0] = 0;
  ctx->bit_count[1] = 0;
  cinder_wipe(ctx->buffer, sizeof(ctx->buffer));
}

void md5_update(Md5Context *ctx, const uint8_t *data, uint32_t len) {
  const uint32_t fill = (ctx->bit_count[0] >> 3) & 63;
  const uint32_t low = ctx->bit_count[0] + (len << 3);
  if (low < ctx->bit_count[0]) {
    ctx->bit_count[1]++;
  }
  ctx->bit_count[0] = low;
  ctx->bit_count[1] += len >> 29;

  const uint32_t room = MD5_BLOCK_LENGTH - fill;
  if (len < room) {
    if (len > 0) {
      memcpy(ctx->buffer + fill, data, len);
    }
    return;
  }
  if (fill > 0) {
    memcpy(ctx->buffer + fill, data, room);
    md5_compress_blocks(ctx->state, ctx->buffer, 1);
    cinder_wipe(ctx->buffer, sizeof(ctx->buffer));
    data += room;
    len -= room;
  }
  const size_t blocks = len / MD5_BLOCK_LENGTH;
  if (blocks > 0) {
    md5_compress_blocks(ctx->state, data, blocks);
    data += blocks * MD5_BLOCK_LENGTH;
    len -= (uint32_t)(blocks * MD5_BLOCK_LENGTH);
  }
  if (len > 0) {
    memcpy(ctx->buffer, data, len);
  }
  cinder_wipe_stack();
}

// The padding is written into the buffer where the message ends: 0x80, zeros
// up to 56 mod 64 (through one more block when fewer than 8 octets remain),
// the bit count little-endian. The result equals absorbing those octets. The
// zeros are there already (the buffer is zero past its fill); the word the
// marker falls in is stored whole (its message octets, the marker, zeros), so
// that each of the kernel's word loads finds one pending store holding all
// of it.
void md5_final(Md5Context *ctx, uint8_t out[MD5_DIGEST_LENGTH]) {
  const uint32_t fill = (ctx->bit_count[0] >> 3) & 63;
  const uint32_t marker_word = fill & ~3u;
  const uint32_t used_bits = 8 * (fill & 3);
  const uint32_t kept =
      used_bits == 0 ? 0 : load_le32(ctx->buffer + marker_word) & ((1u << used_bits) - 1);
  store_le32(ctx->buffer + marker_word, kept | 0x80u << used_bits);
  if (fill >= MD5_BLOCK_LENGTH - 8) {
    md5_compress_blocks(ctx->state, ctx->buffer, 1);
    cinder_wipe(ctx->buffer, sizeof(ctx->buffer));
  }
  store_le32(ctx->buffer + 56, ctx->bit_count[0]);
  store_le32(ctx->buffer + 60, ctx->bit_count[1]);
  md5_compress_blocks(ctx->state, ctx->buffer, 1);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The words in memory are already the digest's octets: one 16-octet copy.
  memcpy(out, ctx->state, MD5_DIGEST_LENGTH);
#else
  for (int i = 0; i < 4; i++) {
    store_le32(out + 4 * i, ctx->state[i]);
  }
#endif
  md5_init(ctx);
  cinder_wipe_stack();
}

namespace {

EngineStatus md5_engine_context_size(uint32_t *size, const void *) {
  *size = sizeof(Md5Context);
  return ENGINE_OK;
}

EngineStatus md5_engine_init(void *ctx, const void *, const CancelCheck *) {
  md5_init(static_cast<Md5Context *>(ctx));
  return ENGINE_OK;
}

EngineStatus md5_engine_update(void *ctx, const uint8_t *data, uint32_t len, const CancelCheck *) {
  md5_update(static_cast<Md5Context *>(ctx), data, len);
  return ENGINE_OK;
}

EngineStatus md5_engine_final(void *ctx, uint8_t *out, uint32_t *out_len, uint32_t max,
                              const CancelCheck *) {
  *out_len = MD5_DIGEST_LENGTH;
  if (max < MD5_DIGEST_LENGTH) {
    return ENGINE_OUTPUT_TOO_SMALL;
  }
  md5_final(static_cast<Md5Context *>(ctx), out);
  return ENGINE_OK;
}

EngineStatus md5_engine_digest_length(void *, uint32_t *len) {
  *len = MD5_DIGEST_LENGTH;
  return ENGINE_OK;
}

}  // namespace

const DigestEngineOps Md5Engine = {
    md5_engine_context_size,   // contextSize
    md5_engine_init,           // init
    md5_engine_update,         // update
    md5_engine_final,          // final
    md5_engine_digest_length,  // digestLength
};
