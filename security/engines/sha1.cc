// SHA-1 (FIPS 180-1). Bytes are packed big-endian into the message schedule W
// as they arrive; once the byte count is word aligned whole words are stored at
// a time, and whole blocks at a block boundary go straight from the caller's
// data to the compression. The compression uses the processor's SHA extensions
// when present (sha1_shani.cc), else the portable rounds.
#include "security/engines/sha1.h"

#include <string.h>

#include <algorithm>

#include "security/engines/sha1_internal.h"
#include "security/framework/memory.h"

namespace {

inline uint32_t load_be32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// The word whose in-memory octets are |v| big-endian.
inline uint32_t store_order_be32(uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void add_to_count(Sha1State *state, uint32_t bytes) {
  uint32_t low = state->count[0] + bytes;
  if (low < state->count[0]) {
    state->count[1]++;
  }
  state->count[0] = low;
}

// FIPS 180-1 section 7: expand W[16..79], then the four groups of twenty
// rounds. Never inlined, so that compress_portable can zero the working
// variables it spills.
__attribute__((noinline)) void compress_portable_rounds(Sha1State *state) {
  uint32_t *W = state->W;
  for (int t = 16; t < 80; t++) {
    W[t] = rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
  }
  uint32_t a = state->H[0], b = state->H[1], c = state->H[2], d = state->H[3], e = state->H[4];
  for (int t = 0; t < 20; t++) {
    uint32_t temp = rotl(a, 5) + ((b & c) | (~b & d)) + e + W[t] + 0x5A827999;
    e = d, d = c, c = rotl(b, 30), b = a, a = temp;
  }
  for (int t = 20; t < 40; t++) {
    uint32_t temp = rotl(a, 5) + (b ^ c ^ d) + e + W[t] + 0x6ED9EBA1;
    e = d, d = c, c = rotl(b, 30), b = a, a = temp;
  }
  for (int t = 40; t < 60; t++) {
    uint32_t temp = rotl(a, 5) + ((b & c) | (b & d) | (c & d)) + e + W[t] + 0x8F1BBCDC;
    e = d, d = c, c = rotl(b, 30), b = a, a = temp;
  }
  for (int t = 60; t < 80; t++) {
    uint32_t temp = rotl(a, 5) + (b ^ c ^ d) + e + W[t] + 0xCA62C1D6;
    e = d, d = c, c = rotl(b, 30), b = a, a = temp;
  }
  state->H[0] += a;
  state->H[1] += b;
  state->H[2] += c;
  state->H[3] += d;
  state->H[4] += e;
}

void compress_portable(Sha1State *state) {
  compress_portable_rounds(state);
  cinder_wipe_stack();
}


bool sha_ni_available() {
#if SHA1_HAVE_X86
  return sha1_shani_available();
#else
  return false;
#endif
}

// Chosen once: the processor does not change, and small digests would
// otherwise pay for the feature test on every compression.
Sha1Kernel best_kernel() {
  static const Sha1Kernel kernel = sha_ni_available() ? SHA1_KERNEL_SHA_NI : SHA1_KERNEL_PORTABLE;
  return kernel;
}

// The initial chaining words, a zero count and zero block words W[0..15]
// (the SHA extensions never write W[16..79]; after the portable rounds the
// caller zeroes them). The chaining words go in one 16-octet store and one
// word, so that the kernel's 16-octet load of them takes the value straight
// from the pending store.
void reset_state(Sha1State *state) {
  static const uint32_t kInitialH[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                        0xC3D2E1F0};
  memset(state->W, 0, SHA1_BLOCK_LENGTH);
  state->count[0] = 0;
  state->count[1] = 0;
  memcpy(state->H, kInitialH, sizeof(kInitialH));
}

// One compression of W[0..15] into H with |kernel|.
void compress_schedule(Sha1Kernel kernel, Sha1State *state) {
#if SHA1_HAVE_X86
  if (kernel == SHA1_KERNEL_SHA_NI) {
    sha1_shani_words(state->H, state->W);
    return;
  }
#endif
  compress_portable(state);
}

}  // namespace

bool sha1_kernel_available(Sha1Kernel kernel) {
  switch (kernel) {
    case SHA1_KERNEL_PORTABLE:
      return true;
    case SHA1_KERNEL_SHA_NI:
      return sha_ni_available();
  }
  return false;
}

void sha1_kernel_compress_blocks(Sha1Kernel kernel, Sha1State *state, const uint8_t *data,
                                 size_t blocks) {
#if SHA1_HAVE_X86
  if (kernel == SHA1_KERNEL_SHA_NI) {
    sha1_shani_blocks(state->H, data, blocks);
    return;
  }
#endif
  for (; blocks > 0; blocks--, data += SHA1_BLOCK_LENGTH) {
    for (int i = 0; i < 16; i++) {
      state->W[i] = load_be32(data + 4 * i);
    }
    compress_portable(state);
  }
}

void sha1_compress(Sha1State *state) { compress_schedule(best_kernel(), state); }

void sha1_init(Sha1State *state) {
  memset(state->W + 16, 0, sizeof(state->W) - SHA1_BLOCK_LENGTH);
  reset_state(state);
}

void sha1_update_byte(Sha1State *state, uint8_t b) {
  const uint32_t position = state->count[0] % SHA1_BLOCK_LENGTH;
  const int shift = 8 * (3 - (int)(position % 4));
  uint32_t &word = state->W[position / 4];
  word = (word & ~(0xFFu << shift)) | (uint32_t)b << shift;
  if (position == SHA1_BLOCK_LENGTH - 1) {
    sha1_compress(state);
  }
  add_to_count(state, 1);
}

void sha1_update(Sha1State *state, const uint8_t *data, uint32_t offset, uint32_t length) {
  const uint8_t *p = data + offset;
  uint32_t n = length;
  for (; n > 0 && state->count[0] % 4 != 0; n--) {
    sha1_update_byte(state, *p++);
  }
  while (n >= 4) {
    const uint32_t position = state->count[0] % SHA1_BLOCK_LENGTH;
    if (position == 0 && n >= SHA1_BLOCK_LENGTH) {
      const uint32_t blocks = n / SHA1_BLOCK_LENGTH;
      sha1_kernel_compress_blocks(best_kernel(), state, p, blocks);
      const uint32_t bytes = blocks * SHA1_BLOCK_LENGTH;
      add_to_count(state, bytes);
      p += bytes;
      n -= bytes;
      continue;
    }
    // Whole words up to the end of the input or of the block, counted once.
    const uint32_t bytes = std::min(n & ~3u, SHA1_BLOCK_LENGTH - position);
    for (uint32_t i = 0; i < bytes; i += 4) {
      state->W[(position + i) / 4] = load_be32(p + i);
    }
    add_to_count(state, bytes);
    if (position + bytes == SHA1_BLOCK_LENGTH) {
      sha1_compress(state);
    }
    p += bytes;
    n -= bytes;
  }
  for (; n > 0; n--) {
    sha1_update_byte(state, *p++);
  }
}

void sha1_final(Sha1State *state, uint8_t out[SHA1_DIGEST_LENGTH]) {
  const uint32_t bits_high = state->count[1] << 3 | state->count[0] >> 29;
  const uint32_t bits_low = state->count[0] << 3;
  const Sha1Kernel kernel = best_kernel();
#if SHA1_HAVE_X86
  if (kernel == SHA1_KERNEL_SHA_NI) {
    sha1_shani_final(state->H, state->W, state->count[0] % SHA1_BLOCK_LENGTH, bits_high,
                     bits_low, out);
    reset_state(state);
    return;
  }
#endif
  // The 0x80 octet and the zero octets that complete its word, in one store:
  // the octets already in the word stay, those after the marker become zero.
  uint32_t position = state->count[0] % SHA1_BLOCK_LENGTH;
  const int shift = 8 * (3 - (int)(position % 4));
  const uint32_t kept = shift == 24 ? 0 : state->W[position / 4] & (0xFFFFFFFFu << (shift + 8));
  state->W[position / 4] = kept | 0x80u << shift;
  position += 4 - position % 4;
  // Zero words up to 56 mod 64, as feeding zero octets one by one would.
  if (position > 56) {
    memset(&state->W[position / 4], 0, SHA1_BLOCK_LENGTH - position);
    sha1_compress(state);
    position = 0;
  }
  memset(&state->W[position / 4], 0, 56 - position);
  state->W[14] = bits_high;
  state->W[15] = bits_low;
  compress_schedule(kernel, state);
  // The chaining words are read into locals first: |out| may point into the
  // state as far as the compiler knows, which would make it reload each word.
  // Five scalars stay in registers, so no copy of the digest is left on the
  // stack to wipe.
  const uint32_t h0 = store_order_be32(state->H[0]), h1 = store_order_be32(state->H[1]),
                 h2 = store_order_be32(state->H[2]), h3 = store_order_be32(state->H[3]),
                 h4 = store_order_be32(state->H[4]);
  memcpy(out, &h0, 4);
  memcpy(out + 4, &h1, 4);
  memcpy(out + 8, &h2, 4);
  memcpy(out + 12, &h3, 4);
  memcpy(out + 16, &h4, 4);
  // The portable rounds leave their schedule in W[16..79].
  memset(state->W + 16, 0, sizeof(state->W) - SHA1_BLOCK_LENGTH);
  reset_state(state);
}
