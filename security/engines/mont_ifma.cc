// The AVX-512 IFMA Montgomery kernel (vpmadd52luq / vpmadd52huq: the low and
// high 52 bits of a 52 x 52-bit product added to a 64-bit lane), after
// S. Gueron and V. Krasnov, "Accelerating big integer arithmetic using Intel
// IFMA extensions" (ARITH 2016).
//
// A product is operand scanning over the limbs of b: each step adds the low
// halves of a * b[i] and of u * m to the lanes of the accumulator, where u
// clears the low 52 bits of lane 0; the accumulator then moves down one lane
// (lane 0's excess carried into the new lane 0) and takes the high halves,
// which belong one lane up. Lanes are not normalised inside the loop: each
// takes at most four 52-bit terms a step, so 20 steps stay far below 2^64.
// The kernel is a template over the vectors of four lanes a value takes: 5
// for 1024-bit moduli, 3 for 512 bits. (For 256 bits the BMI2/ADX kernel is
// faster: the short rows leave the IFMA chain of dependencies exposed.)
// Two independent products are interleaved so that one's dependency chain
// (lane 0, u, the shift) runs while the other's multiplies issue.
#include "security/engines/mont_ifma.h"

#if defined(KIT_MONT_IFMA)

#include <immintrin.h>

namespace {

#define KIT_IFMA_TARGET __attribute__((target("avx512f,avx512vl,avx512ifma")))
#define KIT_IFMA_INLINE KIT_IFMA_TARGET __attribute__((always_inline)) inline

constexpr uint64_t kLimbMask = (uint64_t{1} << kIfmaLimbBits) - 1;

template <int kVectors>
struct Accumulator {
  __m256i lane[kVectors];
};

template <int kVectors>
KIT_IFMA_INLINE void load_vectors(const uint64_t *x, __m256i *v) {
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    v[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 4 * j));
  }
}

// One step of the product for limb b_i of b. Lane 0 is the path from one
// step to the next (u, the shift, the next u), so its own products are made
// into zero, off that path, and joined by plain additions; the sums are the
// same, as every lane adds modulo 2^64.
template <int kVectors>
KIT_IFMA_INLINE void product_step(Accumulator<kVectors> &t, const __m256i *a, const __m256i *m,
                                  __m256i k0, uint64_t b_i) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i b = _mm256_set1_epi64x(static_cast<long long>(b_i));
  const __m256i low0 = _mm256_madd52lo_epu64(zero, a[0], b);
  const __m256i high0 = _mm256_madd52hi_epu64(zero, a[0], b);
  t.lane[0] = _mm256_add_epi64(t.lane[0], low0);
  // u = lane0 * k0 mod 2^52, in every lane.
  __m256i u = _mm256_madd52lo_epu64(zero, t.lane[0], k0);
  u = _mm256_broadcastq_epi64(_mm256_castsi256_si128(u));
  #pragma GCC unroll 5
  for (int j = 1; j < kVectors; j++) {
    t.lane[j] = _mm256_madd52lo_epu64(t.lane[j], a[j], b);
  }
  const __m256i high0_sum = _mm256_madd52hi_epu64(high0, m[0], u);
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    t.lane[j] = _mm256_madd52lo_epu64(t.lane[j], m[j], u);
  }
  // Lane 0 is now a multiple of 2^52: drop it, keeping its carry.
  const __m256i carry = _mm256_srli_epi64(t.lane[0], kIfmaLimbBits);
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors - 1; j++) {
    t.lane[j] = _mm256_alignr_epi64(t.lane[j + 1], t.lane[j], 1);
  }
  t.lane[kVectors - 1] = _mm256_alignr_epi64(zero, t.lane[kVectors - 1], 1);
  t.lane[0] = _mm256_mask_add_epi64(t.lane[0], 1, t.lane[0], carry);
  t.lane[0] = _mm256_add_epi64(t.lane[0], high0_sum);
  #pragma GCC unroll 5
  for (int j = 1; j < kVectors; j++) {
    t.lane[j] = _mm256_madd52hi_epu64(t.lane[j], a[j], b);
  }
  #pragma GCC unroll 5
  for (int j = 1; j < kVectors; j++) {
    t.lane[j] = _mm256_madd52hi_epu64(t.lane[j], m[j], u);
  }
}

// Writes the accumulator as 52-bit limbs. One vector pass moves every lane's
// excess (below 2^12) one lane up; what carries remain are single bits, which
// ripple through lanes equal to 2^52 - 1. Their lanes are found as an integer
// sum over lane masks, so the time does not depend on the value.
template <int kVectors>
KIT_IFMA_INLINE void normalise_store(Accumulator<kVectors> &t, uint64_t *r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(kLimbMask));
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i carry[kVectors];
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    carry[j] = _mm256_srli_epi64(t.lane[j], kIfmaLimbBits);
    t.lane[j] = _mm256_and_si256(t.lane[j], mask);
  }
  // The value is below 2m < R / 2, so the top lane carries nothing out.
  t.lane[0] = _mm256_add_epi64(t.lane[0], _mm256_alignr_epi64(carry[0], zero, 3));
  #pragma GCC unroll 5
  for (int j = 1; j < kVectors; j++) {
    t.lane[j] = _mm256_add_epi64(t.lane[j], _mm256_alignr_epi64(carry[j], carry[j - 1], 3));
  }
  uint32_t generate = 0;
  uint32_t propagate = 0;
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    generate |= static_cast<uint32_t>(_mm256_cmpgt_epu64_mask(t.lane[j], mask)) << (4 * j);
    propagate |= static_cast<uint32_t>(_mm256_cmpeq_epu64_mask(t.lane[j], mask)) << (4 * j);
  }
  const uint32_t plus_one = ((generate << 1) + propagate) ^ propagate;
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    const __mmask8 lanes = static_cast<__mmask8>((plus_one >> (4 * j)) & 0xF);
    t.lane[j] = _mm256_and_si256(_mm256_mask_add_epi64(t.lane[j], lanes, t.lane[j], one), mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(r + 4 * j), t.lane[j]);
  }
}


template <int kVectors>
KIT_IFMA_INLINE void mul_pair(const uint64_t *a0, const uint64_t *b0, const IfmaModulus &m0,
                              uint64_t *r0, const uint64_t *a1, const uint64_t *b1,
                              const IfmaModulus &m1, uint64_t *r1) {
  __m256i va0[kVectors], vm0[kVectors], va1[kVectors], vm1[kVectors];
  load_vectors<kVectors>(a0, va0);
  load_vectors<kVectors>(m0.m, vm0);
  load_vectors<kVectors>(a1, va1);
  load_vectors<kVectors>(m1.m, vm1);
  const __m256i k0 = _mm256_set1_epi64x(static_cast<long long>(m0.k0));
  const __m256i k1 = _mm256_set1_epi64x(static_cast<long long>(m1.k0));
  Accumulator<kVectors> t0, t1;
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    t0.lane[j] = _mm256_setzero_si256();
    t1.lane[j] = _mm256_setzero_si256();
  }
  for (int32_t i = 0; i < 4 * kVectors; i++) {
    product_step(t0, va0, vm0, k0, b0[i]);
    product_step(t1, va1, vm1, k1, b1[i]);
  }
  normalise_store(t0, r0);
  normalise_store(t1, r1);
}

template <int kVectors>
KIT_IFMA_INLINE void select(const uint64_t *table, int32_t entries, uint32_t index,
                            uint64_t *out) {
  __m256i acc[kVectors];
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    acc[j] = _mm256_setzero_si256();
  }
  const __m256i wanted = _mm256_set1_epi64x(index);
  __m256i current = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi64x(1);
  for (int32_t v = 0; v < entries; v++) {
    // A lane mask from a vector comparison: no branch, no index on |index|.
    const __mmask8 take = _mm256_cmpeq_epi64_mask(current, wanted);
    #pragma GCC unroll 5
    for (int j = 0; j < kVectors; j++) {
      acc[j] = _mm256_mask_loadu_epi64(acc[j], take, table + v * 4 * kVectors + 4 * j);
    }
    current = _mm256_add_epi64(current, one);
  }
  #pragma GCC unroll 5
  for (int j = 0; j < kVectors; j++) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * j), acc[j]);
  }
}

}  // namespace

int32_t ifma_vectors_for(int32_t limbs64) {
  switch (limbs64) {
    case 8:
      return 3;
    case 16:
      return 5;
    default:
      return 0;
  }
}

void ifma_modulus_init(const uint64_t *m, int32_t limbs64, uint64_t mu64, IfmaModulus *mod) {
  mod->vectors = ifma_vectors_for(limbs64);
  ifma_from_limbs(m, limbs64, mod->vectors, mod->m);
  mod->k0 = mu64 & kLimbMask;
}

void ifma_from_limbs(const uint64_t *x, int32_t limbs64, int32_t vectors, uint64_t *limbs) {
  unsigned __int128 pending = 0;
  int pending_bits = 0;
  int32_t next = 0;
  for (int32_t j = 0; j < 4 * vectors; j++) {
    if (pending_bits < kIfmaLimbBits && next < limbs64) {
      pending |= static_cast<unsigned __int128>(x[next++]) << pending_bits;
      pending_bits += 64;
    }
    limbs[j] = static_cast<uint64_t>(pending) & kLimbMask;
    pending >>= kIfmaLimbBits;
    pending_bits -= kIfmaLimbBits;
  }
}

void ifma_to_limbs(const uint64_t *limbs, int32_t vectors, int32_t limbs64, uint64_t *x) {
  unsigned __int128 pending = 0;
  int pending_bits = 0;
  int32_t next = 0;
  for (int32_t i = 0; i < limbs64; i++) {
    while (pending_bits < 64 && next < 4 * vectors) {
      pending |= static_cast<unsigned __int128>(limbs[next++]) << pending_bits;
      pending_bits += kIfmaLimbBits;
    }
    x[i] = static_cast<uint64_t>(pending);
    pending >>= 64;
    pending_bits -= 64;
  }
}

KIT_IFMA_TARGET void ifma_mont_mul_pair(const uint64_t *a0, const uint64_t *b0,
                                        const IfmaModulus &m0, uint64_t *r0, const uint64_t *a1,
                                        const uint64_t *b1, const IfmaModulus &m1,
                                        uint64_t *r1) {
  switch (m0.vectors) {
    case 3:
      mul_pair<3>(a0, b0, m0, r0, a1, b1, m1, r1);
      break;
    default:
      mul_pair<5>(a0, b0, m0, r0, a1, b1, m1, r1);
  }
}

KIT_IFMA_TARGET void ifma_select(const uint64_t *table, int32_t entries, int32_t vectors,
                                 uint32_t index, uint64_t *out) {
  switch (vectors) {
    case 3:
      select<3>(table, entries, index, out);
      break;
    default:
      select<5>(table, entries, index, out);
  }
}

KIT_IFMA_TARGET void ifma_normalise(const uint64_t *lanes, uint64_t *limbs) {
  Accumulator<5> t;
  load_vectors<5>(lanes, t.lane);
  normalise_store(t, limbs);
}

#endif  // KIT_MONT_IFMA
