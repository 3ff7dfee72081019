// The MD5 compression function (RFC 1321 section 3.4) in two kernels: the
// portable one over 32-bit integers, and one over the low lanes of 128-bit
// registers with AVX-512VL, whose three-input logic instruction computes each
// round's auxiliary function in one step, which shortens the chain of
// dependent operations every step waits on from five to four.
#include "security/engines/md5_internal.h"
#include "security/framework/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MD5_HAVE_X86 1
#endif

namespace {

inline uint32_t load_le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The 64 steps of RFC 1321 section 3.4 in order: STEP(round function, the
// four working variables as the step names them, message word, shift,
// sine-derived constant).
#define MD5_ALL_STEPS(STEP) \
  STEP(F, a, b, c, d, 0, 7, 0xd76aa478); \
  STEP(F, d, a, b, c, 1, 12, 0xe8c7b756); \
  STEP(F, c, d, a, b, 2, 17, 0x242070db); \
  STEP(F, b, c, d, a, 3, 22, 0xc1bdceee); \
  STEP(F, a, b, c, d, 4, 7, 0xf57c0faf); \
  STEP(F, d, a, b, c, 5, 12, 0x4787c62a); \
  STEP(F, c, d, a, b, 6, 17, 0xa8304613); \
  STEP(F, b, c, d, a, 7, 22, 0xfd469501); \
  STEP(F, a, b, c, d, 8, 7, 0x698098d8); \
  STEP(F, d, a, b, c, 9, 12, 0x8b44f7af); \
  STEP(F, c, d, a, b, 10, 17, 0xffff5bb1); \
  STEP(F, b, c, d, a, 11, 22, 0x895cd7be); \
  STEP(F, a, b, c, d, 12, 7, 0x6b901122); \
  STEP(F, d, a, b, c, 13, 12, 0xfd987193); \
  STEP(F, c, d, a, b, 14, 17, 0xa679438e); \
  STEP(F, b, c, d, a, 15, 22, 0x49b40821); \
  STEP(G, a, b, c, d, 1, 5, 0xf61e2562); \
  STEP(G, d, a, b, c, 6, 9, 0xc040b340); \
  STEP(G, c, d, a, b, 11, 14, 0x265e5a51); \
  STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa); \
  STEP(G, a, b, c, d, 5, 5, 0xd62f105d); \
  STEP(G, d, a, b, c, 10, 9, 0x02441453); \
  STEP(G, c, d, a, b, 15, 14, 0xd8a1e681); \
  STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8); \
  STEP(G, a, b, c, d, 9, 5, 0x21e1cde6); \
  STEP(G, d, a, b, c, 14, 9, 0xc33707d6); \
  STEP(G, c, d, a, b, 3, 14, 0xf4d50d87); \
  STEP(G, b, c, d, a, 8, 20, 0x455a14ed); \
  STEP(G, a, b, c, d, 13, 5, 0xa9e3e905); \
  STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8); \
  STEP(G, c, d, a, b, 7, 14, 0x676f02d9); \
  STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a); \
  STEP(H, a, b, c, d, 5, 4, 0xfffa3942); \
  STEP(H, d, a, b, c, 8, 11, 0x8771f681); \
  STEP(H, c, d, a, b, 11, 16, 0x6d9d6122); \
  STEP(H, b, c, d, a, 14, 23, 0xfde5380c); \
  STEP(H, a, b, c, d, 1, 4, 0xa4beea44); \
  STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9); \
  STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60); \
  STEP(H, b, c, d, a, 10, 23, 0xbebfbc70); \
  STEP(H, a, b, c, d, 13, 4, 0x289b7ec6); \
  STEP(H, d, a, b, c, 0, 11, 0xeaa127fa); \
  STEP(H, c, d, a, b, 3, 16, 0xd4ef3085); \
  STEP(H, b, c, d, a, 6, 23, 0x04881d05); \
  STEP(H, a, b, c, d, 9, 4, 0xd9d4d039); \
  STEP(H, d, a, b, c, 12, 11, 0xe6db99e5); \
  STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8); \
  STEP(H, b, c, d, a, 2, 23, 0xc4ac5665); \
  STEP(I, a, b, c, d, 0, 6, 0xf4292244); \
  STEP(I, d, a, b, c, 7, 10, 0x432aff97); \
  STEP(I, c, d, a, b, 14, 15, 0xab9423a7); \
  STEP(I, b, c, d, a, 5, 21, 0xfc93a039); \
  STEP(I, a, b, c, d, 12, 6, 0x655b59c3); \
  STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92); \
  STEP(I, c, d, a, b, 10, 15, 0xffeff47d); \
  STEP(I, b, c, d, a, 1, 21, 0x85845dd1); \
  STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f); \
  STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0); \
  STEP(I, c, d, a, b, 6, 15, 0xa3014314); \
  STEP(I, b, c, d, a, 13, 21, 0x4e0811a1); \
  STEP(I, a, b, c, d, 4, 6, 0xf7537e82); \
  STEP(I, d, a, b, c, 11, 10, 0xbd3af235); \
  STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb); \
  STEP(I, b, c, d, a, 9, 21, 0xeb86d391);

// The four auxiliary functions, in forms with fewer operations but the same
// values; G adds its two terms, which never share a set bit, so that the
// term without b joins the sum before b is ready.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_PORTABLE_STEP(f, a, b, c, d, k, s, t)          \
  do {                                                     \
    (a) += MD5_##f((b), (c), (d)) + X[k] + (uint32_t)(t); \
    (a) = rotl((a), (s)) + (b);                            \
  } while (0)

// Never inlined, so that its frame (message words and spilled working
// variables) lies where its caller's cinder_wipe_stack will zero it.
__attribute__((noinline)) void md5_compress_portable(uint32_t state[4], const uint8_t *data,
                                                     size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t X[16];
  for (; blocks > 0; blocks--, data += MD5_BLOCK_LENGTH) {
    for (int i = 0; i < 16; i++) {
      X[i] = load_le32(data + 4 * i);
    }
    const uint32_t aa = a, bb = b, cc = c, dd = d;
    MD5_ALL_STEPS(MD5_PORTABLE_STEP);
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  cinder_wipe(X, sizeof(X));
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_PORTABLE_STEP

#if MD5_HAVE_X86

// Truth tables of the auxiliary functions for the three-input logic
// instruction, its inputs being (b, c, d) in that order.
enum {
  kTernaryF = 0xCA,  // (b & c) | (~b & d)
  kTernaryG = 0xE4,  // (b & d) | (c & ~d)
  kTernaryH = 0x96,  // b ^ c ^ d
  kTernaryI = 0x39,  // c ^ (b | ~d)
};

// One step over lane 0: a + word + constant first, fenced so that the
// compiler keeps that sum off the path through b; then the function of
// (b, c, d), the rotation and the add of b, one instruction each.
#define MD5_AVX512_STEP(f, a, b, c, d, k, s, t)                                      \
  do {                                                                              \
    (a) = _mm_add_epi32((a), _mm_add_epi32(_mm_cvtsi32_si128((int)load_le32(data + 4 * (k))), \
                                           _mm_set1_epi32((int)(t))));                      \
    __asm__("" : "+v"(a));                                                          \
    (a) = _mm_add_epi32((a), _mm_ternarylogic_epi32((b), (c), (d), kTernary##f)); \
    (a) = _mm_add_epi32(_mm_rol_epi32((a), (s)), (b));                              \
  } while (0)

// The message words are read from |data| as each step needs them; the
// working variables live in vector registers.
__attribute__((target("avx512f,avx512vl"), noinline)) void md5_compress_avx512(
    uint32_t state[4], const uint8_t *data, size_t blocks) {
  __m128i a = _mm_cvtsi32_si128((int)state[0]), b = _mm_cvtsi32_si128((int)state[1]),
          c = _mm_cvtsi32_si128((int)state[2]), d = _mm_cvtsi32_si128((int)state[3]);
  for (; blocks > 0; blocks--, data += MD5_BLOCK_LENGTH) {
    const __m128i aa = a, bb = b, cc = c, dd = d;
    MD5_ALL_STEPS(MD5_AVX512_STEP);
    a = _mm_add_epi32(a, aa);
    b = _mm_add_epi32(b, bb);
    c = _mm_add_epi32(c, cc);
    d = _mm_add_epi32(d, dd);
  }
  // One 16-octet store, which md5_final's 16-octet read of the state can
  // take straight from the store buffer.
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state),
                   _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d)));
}

#undef MD5_AVX512_STEP

#endif  // MD5_HAVE_X86

#undef MD5_ALL_STEPS

bool avx512_available() {
#if MD5_HAVE_X86
  // The run-time library reads the processor's features (and whether the
  // system saves the AVX-512 registers) once at load time.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

}  // namespace

bool md5_kernel_available(Md5Kernel kernel) {
  switch (kernel) {
    case MD5_KERNEL_PORTABLE:
      return true;
    case MD5_KERNEL_AVX512:
      return avx512_available();
  }
  return false;
}

void md5_kernel_compress_blocks(Md5Kernel kernel, uint32_t state[4], const uint8_t *data,
                                size_t blocks) {
#if MD5_HAVE_X86
  if (kernel == MD5_KERNEL_AVX512) {
    md5_compress_avx512(state, data, blocks);
    return;
  }
#endif
  md5_compress_portable(state, data, blocks);
}

// The kernel is chosen once: the processor does not change, and a short
// message would otherwise pay for the feature test on every block.
void md5_compress_blocks(uint32_t state[4], const uint8_t *data, size_t blocks) {
  static const Md5Kernel kernel = avx512_available() ? MD5_KERNEL_AVX512 : MD5_KERNEL_PORTABLE;
  md5_kernel_compress_blocks(kernel, state, data, blocks);
}
