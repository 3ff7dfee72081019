// The SHA-1 compression with the x86 SHA extensions (Intel's instructions for
// four rounds, the next E value and the two halves of the message schedule).
#include "security/engines/sha1_internal.h"

#if SHA1_HAVE_X86

#include <cpuid.h>
#include <immintrin.h>
#include <string.h>

namespace {

#if defined(__clang__)
// clang's run-time library has no "sha" feature name, so ask the processor
// (leaf 7 EBX bit 29: SHA; leaf 1 ECX bits 19 and 9: SSE4.1, SSSE3).
bool cpu_has_sha_ni_features() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 19)) || !(ecx & (1u << 9))) {
    return false;
  }
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29));
}
#else
// The run-time library reads the processor's features once at load time.
bool cpu_has_sha_ni_features() {
  return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
         __builtin_cpu_supports("ssse3");
}
#endif

// Four rounds with the SHA extensions: |e_next| receives the E value for the
// next group, |abcd| the new working state.
#define SHA1_ROUNDS4(abcd, e_in, e_next, msg, func)     \
  do {                                                  \
    e_in = _mm_sha1nexte_epu32(e_in, msg);              \
    e_next = abcd;                                      \
    abcd = _mm_sha1rnds4_epu32(abcd, e_in, func);       \
  } while (0)

// Runs the 80 rounds of one block over (abcd, e0) with the message words in
// m0..m3 (word 0 in the highest lane).
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void sha_ni_block(__m128i &abcd, __m128i &e0,
                                                                    __m128i m0, __m128i m1,
                                                                    __m128i m2, __m128i m3) {
  const __m128i abcd_save = abcd;
  const __m128i e_save = e0;
  __m128i e1;

  // Rounds 0-3: the first E is added directly.
  e0 = _mm_add_epi32(e0, m0);
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  // Rounds 4-15, starting the schedule.
  SHA1_ROUNDS4(abcd, e1, e0, m1, 0);
  m0 = _mm_sha1msg1_epu32(m0, m1);
  SHA1_ROUNDS4(abcd, e0, e1, m2, 0);
  m1 = _mm_sha1msg1_epu32(m1, m2);
  m0 = _mm_xor_si128(m0, m2);
  e1 = _mm_sha1nexte_epu32(e1, m3);
  e0 = abcd;
  m0 = _mm_sha1msg2_epu32(m0, m3);
  abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
  m2 = _mm_sha1msg1_epu32(m2, m3);
  m1 = _mm_xor_si128(m1, m3);

// One group of four rounds in the steady state of the schedule.
#define SHA1_STEADY(ea, eb, ma, mb, mc, md, func) \
  do {                                            \
    ea = _mm_sha1nexte_epu32(ea, ma);             \
    eb = abcd;                                    \
    mb = _mm_sha1msg2_epu32(mb, ma);              \
    abcd = _mm_sha1rnds4_epu32(abcd, ea, func);   \
    md = _mm_sha1msg1_epu32(md, ma);              \
    mc = _mm_xor_si128(mc, ma);                   \
  } while (0)

  SHA1_STEADY(e0, e1, m0, m1, m2, m3, 0);  // rounds 16-19
  SHA1_STEADY(e1, e0, m1, m2, m3, m0, 1);  // 20-23
  SHA1_STEADY(e0, e1, m2, m3, m0, m1, 1);  // 24-27
  SHA1_STEADY(e1, e0, m3, m0, m1, m2, 1);  // 28-31
  SHA1_STEADY(e0, e1, m0, m1, m2, m3, 1);  // 32-35
  SHA1_STEADY(e1, e0, m1, m2, m3, m0, 1);  // 36-39
  SHA1_STEADY(e0, e1, m2, m3, m0, m1, 2);  // 40-43
  SHA1_STEADY(e1, e0, m3, m0, m1, m2, 2);  // 44-47
  SHA1_STEADY(e0, e1, m0, m1, m2, m3, 2);  // 48-51
  SHA1_STEADY(e1, e0, m1, m2, m3, m0, 2);  // 52-55
  SHA1_STEADY(e0, e1, m2, m3, m0, m1, 2);  // 56-59
  SHA1_STEADY(e1, e0, m3, m0, m1, m2, 3);  // 60-63
  SHA1_STEADY(e0, e1, m0, m1, m2, m3, 3);  // 64-67
#undef SHA1_STEADY

  // Rounds 68-79: the schedule winds down.
  e1 = _mm_sha1nexte_epu32(e1, m1);
  e0 = abcd;
  m2 = _mm_sha1msg2_epu32(m2, m1);
  abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
  m3 = _mm_xor_si128(m3, m1);
  e0 = _mm_sha1nexte_epu32(e0, m2);
  e1 = abcd;
  m3 = _mm_sha1msg2_epu32(m3, m2);
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
  SHA1_ROUNDS4(abcd, e1, e0, m3, 3);

  e0 = _mm_sha1nexte_epu32(e0, e_save);
  abcd = _mm_add_epi32(abcd, abcd_save);
}
#undef SHA1_ROUNDS4

}  // namespace

bool sha1_shani_available() { return cpu_has_sha_ni_features(); }

__attribute__((target("sha,sse4.1,ssse3"))) void sha1_shani_blocks(uint32_t H[5],
                                                                  const uint8_t *data,
                                                                  size_t blocks) {
  // Reverses the 16 octets of a lane group: big-endian words, word 0 on top.
  const __m128i byte_flip = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(H)), 0x1B);
  __m128i e0 = _mm_set_epi32((int)H[4], 0, 0, 0);
  for (; blocks > 0; blocks--, data += SHA1_BLOCK_LENGTH) {
    const __m128i *p = reinterpret_cast<const __m128i *>(data);
    sha_ni_block(abcd, e0, _mm_shuffle_epi8(_mm_loadu_si128(p), byte_flip),
                 _mm_shuffle_epi8(_mm_loadu_si128(p + 1), byte_flip),
                 _mm_shuffle_epi8(_mm_loadu_si128(p + 2), byte_flip),
                 _mm_shuffle_epi8(_mm_loadu_si128(p + 3), byte_flip));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(H), _mm_shuffle_epi32(abcd, 0x1B));
  H[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

// The same over W[0..15], whose words are already numbers.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_shani_words(uint32_t H[5],
                                                                 const uint32_t *W) {
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(H)), 0x1B);
  __m128i e0 = _mm_set_epi32((int)H[4], 0, 0, 0);
  const __m128i *p = reinterpret_cast<const __m128i *>(W);
  sha_ni_block(abcd, e0, _mm_shuffle_epi32(_mm_loadu_si128(p), 0x1B),
               _mm_shuffle_epi32(_mm_loadu_si128(p + 1), 0x1B),
               _mm_shuffle_epi32(_mm_loadu_si128(p + 2), 0x1B),
               _mm_shuffle_epi32(_mm_loadu_si128(p + 3), 0x1B));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(H), _mm_shuffle_epi32(abcd, 0x1B));
  H[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}


namespace {

// Word |4 * group + i| of W for lane 3 - i, as the kernel takes its message.
__attribute__((target("sse4.1"))) inline __m128i words_of_group(const uint32_t *W, int group) {
  const uint32_t *w = W + 4 * group;
  return _mm_set_epi32((int)w[0], (int)w[1], (int)w[2], (int)w[3]);
}

// The final block's words of one group: W's words before |word|, the marker
// word at |word|, zero after it.
__attribute__((target("sse4.1"))) inline __m128i padded_group(const uint32_t *W, int group,
                                                              __m128i word, __m128i marker) {
  const int first = 4 * group;
  const __m128i index = _mm_set_epi32(first, first + 1, first + 2, first + 3);
  return _mm_or_si128(_mm_and_si128(words_of_group(W, group), _mm_cmpgt_epi32(word, index)),
                      _mm_and_si128(marker, _mm_cmpeq_epi32(word, index)));
}

}  // namespace

// The padded block is put together in registers from W's words, each read
// with a load of the size it was stored with, so that the loads take their
// values straight from pending stores instead of waiting for them to reach
// the cache; the digest goes from registers to |out|.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_shani_final(
    const uint32_t H[5], const uint32_t W[16], uint32_t position, uint32_t bits_high,
    uint32_t bits_low, uint8_t out[SHA1_DIGEST_LENGTH]) {
  const uint32_t word = position / 4;
  const int shift = 8 * (3 - (int)(position % 4));
  const uint32_t kept = shift == 24 ? 0 : W[word] & (0xFFFFFFFFu << (shift + 8));
  const __m128i word_v = _mm_set1_epi32((int)word);
  const __m128i marker = _mm_set1_epi32((int)(kept | 0x80u << shift));
  const __m128i m0 = padded_group(W, 0, word_v, marker), m1 = padded_group(W, 1, word_v, marker),
                m2 = padded_group(W, 2, word_v, marker), m3 = padded_group(W, 3, word_v, marker);
  const __m128i lengths = _mm_set_epi32(0, 0, (int)bits_high, (int)bits_low);

  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(H)), 0x1B);
  __m128i e0 = _mm_set_epi32((int)H[4], 0, 0, 0);
  if (word < 14) {
    sha_ni_block(abcd, e0, m0, m1, m2, _mm_or_si128(m3, lengths));
  } else {
    // No room for the length after the marker: one more block of zeros.
    const __m128i zero = _mm_setzero_si128();
    sha_ni_block(abcd, e0, m0, m1, m2, m3);
    sha_ni_block(abcd, e0, zero, zero, zero, lengths);
  }
  // A is in the highest lane: reversing all sixteen octets writes A, B, C, D
  // big-endian in that order.
  const __m128i byte_flip = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(abcd, byte_flip));
  const uint32_t e = __builtin_bswap32((uint32_t)_mm_extract_epi32(e0, 3));
  memcpy(out + 16, &e, 4);
}

#endif  // SHA1_HAVE_X86
