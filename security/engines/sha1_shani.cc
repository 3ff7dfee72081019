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

// The message schedule, four words per vector (word t in the highest lane).
// Up to word 31 the instructions' own recurrence: word t from t-3, t-8, t-14
// and t-16.
#define SHA1_SCHEDULE_NEAR(m16, m12, m8, m4) \
  _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32((m16), (m12)), (m8)), (m4))
// From word 32 on, the equivalent W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^
// W[t-32]): the nearest term is six words back, so a vector waits for the one
// before it through four quick operations (align, xor, two shifts and an or)
// instead of sha1msg2, whose latency would make the schedule, not the rounds,
// the chain every block waits on. The three far terms are combined first.
#define SHA1_SCHEDULE_FAR(m32, m28, m16, m8, m4)                                          \
  rotl2_lanes(_mm_xor_si128(_mm_xor_si128(_mm_xor_si128((m32), (m28)), (m16)),        \
                            _mm_alignr_epi8((m8), (m4), 8)))

__attribute__((target("sse4.1"), always_inline)) inline __m128i rotl2_lanes(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, 2), _mm_srli_epi32(x, 30));
}

// Four rounds: E from the working state before the previous group plus this
// group's words, then the rounds with function |func| (0 to 3).
#define SHA1_GROUP(m, func)                          \
  do {                                               \
    const __m128i e = _mm_sha1nexte_epu32(before, (m)); \
    before = abcd;                                   \
    abcd = _mm_sha1rnds4_epu32(abcd, e, (func));     \
  } while (0)

// Runs the 80 rounds of one block over (abcd, e0) with the message words in
// m0..m3 (word 0 in the highest lane).
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void sha_ni_block(
    __m128i &abcd, __m128i &e0, const __m128i m0, const __m128i m1, const __m128i m2,
    const __m128i m3) {
  const __m128i abcd_save = abcd;
  __m128i before = abcd;
  // Group 0: the chaining E is added to the words directly.
  abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m0), 0);
  const __m128i m4 = SHA1_SCHEDULE_NEAR(m0, m1, m2, m3);
  SHA1_GROUP(m1, 0);
  const __m128i m5 = SHA1_SCHEDULE_NEAR(m1, m2, m3, m4);
  SHA1_GROUP(m2, 0);
  const __m128i m6 = SHA1_SCHEDULE_NEAR(m2, m3, m4, m5);
  SHA1_GROUP(m3, 0);
  const __m128i m7 = SHA1_SCHEDULE_NEAR(m3, m4, m5, m6);
  SHA1_GROUP(m4, 0);
  const __m128i m8 = SHA1_SCHEDULE_FAR(m0, m1, m4, m6, m7);
  SHA1_GROUP(m5, 1);
  const __m128i m9 = SHA1_SCHEDULE_FAR(m1, m2, m5, m7, m8);
  SHA1_GROUP(m6, 1);
  const __m128i m10 = SHA1_SCHEDULE_FAR(m2, m3, m6, m8, m9);
  SHA1_GROUP(m7, 1);
  const __m128i m11 = SHA1_SCHEDULE_FAR(m3, m4, m7, m9, m10);
  SHA1_GROUP(m8, 1);
  const __m128i m12 = SHA1_SCHEDULE_FAR(m4, m5, m8, m10, m11);
  SHA1_GROUP(m9, 1);
  const __m128i m13 = SHA1_SCHEDULE_FAR(m5, m6, m9, m11, m12);
  SHA1_GROUP(m10, 2);
  const __m128i m14 = SHA1_SCHEDULE_FAR(m6, m7, m10, m12, m13);
  SHA1_GROUP(m11, 2);
  const __m128i m15 = SHA1_SCHEDULE_FAR(m7, m8, m11, m13, m14);
  SHA1_GROUP(m12, 2);
  const __m128i m16 = SHA1_SCHEDULE_FAR(m8, m9, m12, m14, m15);
  SHA1_GROUP(m13, 2);
  const __m128i m17 = SHA1_SCHEDULE_FAR(m9, m10, m13, m15, m16);
  SHA1_GROUP(m14, 2);
  const __m128i m18 = SHA1_SCHEDULE_FAR(m10, m11, m14, m16, m17);
  SHA1_GROUP(m15, 3);
  const __m128i m19 = SHA1_SCHEDULE_FAR(m11, m12, m15, m17, m18);
  SHA1_GROUP(m16, 3);
  SHA1_GROUP(m17, 3);
  SHA1_GROUP(m18, 3);
  SHA1_GROUP(m19, 3);
  e0 = _mm_sha1nexte_epu32(before, e0);
  abcd = _mm_add_epi32(abcd, abcd_save);
}
#undef SHA1_GROUP
#undef SHA1_SCHEDULE_FAR
#undef SHA1_SCHEDULE_NEAR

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
// word at |word|, zero after it. Groups wholly before or after the marker
// word read all of W's words or none (the message length is public).
__attribute__((target("sse4.1"))) inline __m128i padded_group(const uint32_t *W, int group,
                                                              uint32_t word, __m128i marker) {
  const uint32_t first = 4 * (uint32_t)group;
  if (first > word) {
    return _mm_setzero_si128();
  }
  if (first + 3 < word) {
    return words_of_group(W, group);
  }
  const __m128i word_v = _mm_set1_epi32((int)word);
  const __m128i index = _mm_set_epi32((int)first, (int)first + 1, (int)first + 2, (int)first + 3);
  return _mm_or_si128(_mm_and_si128(words_of_group(W, group), _mm_cmpgt_epi32(word_v, index)),
                      _mm_and_si128(marker, _mm_cmpeq_epi32(word_v, index)));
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
  const __m128i marker = _mm_set1_epi32((int)(kept | 0x80u << shift));
  const __m128i m0 = padded_group(W, 0, word, marker), m1 = padded_group(W, 1, word, marker),
                m2 = padded_group(W, 2, word, marker), m3 = padded_group(W, 3, word, marker);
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
