// mont_limbs.h: the limb arrays the Montgomery kernels work on (32-bit limbs,
// and 64-bit ones over the same word arrays where the compiler has a 128-bit
// product), the portable kernels, and loading and storing BigInts as limbs.
//
// Montgomery multiplication: P. L. Montgomery, "Modular multiplication without
// trial division", 1985. R is 2^(limb bits * limb count). Every kernel here
// runs in time and memory access independent of the values it multiplies.
#ifndef KIT_SECURITY_ENGINES_MONT_LIMBS_H
#define KIT_SECURITY_ENGINES_MONT_LIMBS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "security/engines/bigint.h"
#include "security/framework/memory.h"

namespace mont {

template <typename Limb>
struct LimbTraits;

template <>
struct LimbTraits<uint32_t> {
  using Wide = uint64_t;
  static constexpr int kWords = 1;
};

#if defined(__SIZEOF_INT128__)
constexpr bool kHaveLimbs64 = true;
template <>
struct LimbTraits<uint64_t> {
  using Wide = unsigned __int128;
  static constexpr int kWords = 2;
};
#else
constexpr bool kHaveLimbs64 = false;
#endif

template <typename Limb>
constexpr int kLimbBits = 8 * sizeof(Limb);

// r = a * b * R^-1 mod m and r = a^2 * R^-1 mod m on |n| limbs.
template <typename Limb>
using MulKernel = void (*)(const Limb *a, const Limb *b, const Limb *m, int32_t n, Limb mu,
                           Limb *r, Limb *t);
template <typename Limb>
using SquareKernel = void (*)(const Limb *a, const Limb *m, int32_t n, Limb mu, Limb *r, Limb *t);

// The modulus as the kernels see it, with the kernels for its size.
template <typename Limb>
struct MontModulus {
  const Limb *m;
  int32_t limbs;
  Limb mu;  // -m^-1 mod 2^(limb bits)
  MulKernel<Limb> mul;
  SquareKernel<Limb> square;
};

// *r = a - b - borrow for a borrow of 0 or 1; returns the borrow out. On x86
// the intrinsics keep a chain of these in the carry flag (sbb) rather than
// in a register shifted out of a double-width difference.
template <typename Limb>
__attribute__((always_inline)) inline Limb sub_borrow(Limb a, Limb b, Limb borrow, Limb *r) {
#if defined(__x86_64__)
  if constexpr (sizeof(Limb) == sizeof(unsigned long long)) {
    unsigned long long out;
    const unsigned char borrow_out =
        _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &out);
    *r = out;
    return borrow_out;
  } else
#endif
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (sizeof(Limb) == sizeof(unsigned int)) {
    unsigned int out;
    const unsigned char borrow_out = _subborrow_u32(static_cast<unsigned char>(borrow), a, b, &out);
    *r = out;
    return borrow_out;
  } else
#endif
  {
    using Wide = typename LimbTraits<Limb>::Wide;
    const Wide d = static_cast<Wide>(a) - b - borrow;
    *r = static_cast<Limb>(d);
    return static_cast<Limb>(d >> (2 * kLimbBits<Limb> - 1));
  }
}

// r = t - m when t >= m, else t, for t of limbs + 1 limbs below 2m. The choice
// is made with a mask so that it does not branch on the (secret) value.
template <typename Limb>
__attribute__((always_inline)) inline void reduce_once(const Limb *t, const Limb *m, int32_t n,
                                                       Limb *r) {
  Limb borrow = 0;
  #pragma GCC unroll 8
  for (int32_t j = 0; j < n; j++) {
    borrow = sub_borrow(t[j], m[j], borrow, &r[j]);
  }
  // Keep t when the subtraction went below zero (t[n] could not pay the borrow).
  const Limb keep_t = static_cast<Limb>(0) - static_cast<Limb>(borrow > t[n]);
  #pragma GCC unroll 8
  for (int32_t j = 0; j < n; j++) {
    r[j] = (t[j] & keep_t) | (r[j] & ~keep_t);
  }
}

// r = a * b * R^-1 mod m, finely integrated operand scanning (Koc, Acar,
// Kaliski, "Analyzing and comparing Montgomery multiplication algorithms",
// 1996): each pass adds a * b[i] and the multiple u * m that clears the lowest
// limb in one sweep, two independent carry chains, shifting down one limb.
// |t| holds limbs + 1 limbs; r may be a or b.
template <typename Limb>
__attribute__((always_inline)) inline void mont_mul_core(const Limb *a, const Limb *b,
                                                         const Limb *m, int32_t n, Limb mu,
                                                         Limb *r, Limb *t) {
  using Wide = typename LimbTraits<Limb>::Wide;
  constexpr int kBits = kLimbBits<Limb>;
  memset(t, 0, static_cast<size_t>(n + 1) * sizeof(Limb));
  for (int32_t i = 0; i < n; i++) {
    const Limb bi = b[i];
    Wide p = static_cast<Wide>(a[0]) * bi + t[0];
    Limb c1 = static_cast<Limb>(p >> kBits);
    const Limb low = static_cast<Limb>(p);
    const Limb u = low * mu;
    Wide q = static_cast<Wide>(u) * m[0] + low;
    Limb c2 = static_cast<Limb>(q >> kBits);
#pragma GCC unroll 8
    for (int32_t j = 1; j < n; j++) {
      p = static_cast<Wide>(a[j]) * bi + t[j] + c1;
      c1 = static_cast<Limb>(p >> kBits);
      q = static_cast<Wide>(u) * m[j] + static_cast<Limb>(p) + c2;
      c2 = static_cast<Limb>(q >> kBits);
      t[j - 1] = static_cast<Limb>(q);
    }
    Wide s = static_cast<Wide>(t[n]) + c1 + c2;
    t[n - 1] = static_cast<Limb>(s);
    t[n] = static_cast<Limb>(s >> kBits);
  }
  reduce_once(t, m, n, r);
}

// r = a^2 * R^-1 mod m: the cross products once, doubled, the squares added,
// then limbs reductions. |t| holds 2 * limbs + 1 limbs; r may be a.
template <typename Limb>
__attribute__((always_inline)) inline void mont_square_core(const Limb *a, const Limb *m,
                                                            int32_t n, Limb mu, Limb *r,
                                                            Limb *t) {
  using Wide = typename LimbTraits<Limb>::Wide;
  constexpr int kBits = kLimbBits<Limb>;
  memset(t, 0, static_cast<size_t>(2 * n + 1) * sizeof(Limb));
  for (int32_t i = 0; i + 1 < n; i++) {
    const Limb ai = a[i];
    Wide c = 0;
    for (int32_t j = i + 1; j < n; j++) {
      Wide p = static_cast<Wide>(ai) * a[j] + t[i + j] + static_cast<Limb>(c);
      t[i + j] = static_cast<Limb>(p);
      c = p >> kBits;
    }
    t[i + n] = static_cast<Limb>(c);
  }
  for (int32_t k = 2 * n - 1; k > 0; k--) {
    t[k] = (t[k] << 1) | (t[k - 1] >> (kBits - 1));
  }
  t[0] <<= 1;
  Limb carry = 0;
  for (int32_t i = 0; i < n; i++) {
    Wide p = static_cast<Wide>(a[i]) * a[i] + t[2 * i] + carry;
    t[2 * i] = static_cast<Limb>(p);
    Wide q = static_cast<Wide>(t[2 * i + 1]) + static_cast<Limb>(p >> kBits);
    t[2 * i + 1] = static_cast<Limb>(q);
    carry = static_cast<Limb>(q >> kBits);
  }
  // Reduction: row i clears limb i; its final carry lands on limb i + n,
  // where the overflow of the previous row's carry is added along with it.
  Limb top = 0;
  for (int32_t i = 0; i < n; i++) {
    const Limb u = t[i] * mu;
    Wide c = 0;
    for (int32_t j = 0; j < n; j++) {
      Wide p = static_cast<Wide>(u) * m[j] + t[i + j] + static_cast<Limb>(c);
      t[i + j] = static_cast<Limb>(p);
      c = p >> kBits;
    }
    Wide s = static_cast<Wide>(t[i + n]) + static_cast<Limb>(c) + top;
    t[i + n] = static_cast<Limb>(s);
    top = static_cast<Limb>(s >> kBits);
  }
  t[2 * n] = top;
  reduce_once(t + n, m, n, r);
}

// Scratch limbs the two kernels need.
inline int32_t kernel_scratch_limbs(int32_t limbs) { return 2 * limbs + 2; }

template <typename Limb>
int32_t limbs_for_words(int32_t words) {
  constexpr int k = LimbTraits<Limb>::kWords;
  return (words + k - 1) / k;
}

template <typename Limb>
void load_limbs(const BigInt *x, int32_t limbs, Limb *out) {
  constexpr int k = LimbTraits<Limb>::kWords;
  for (int32_t i = 0; i < limbs; i++) {
    Limb v = 0;
    for (int w = 0; w < k; w++) {
      int32_t index = i * k + w;
      if (index < x->length) {
        v |= static_cast<Limb>(x->words[index]) << (32 * w);
      }
    }
    out[i] = v;
  }
}

template <typename Limb>
BnStatus store_limbs(const Limb *in, int32_t limbs, BigInt *r) {
  constexpr int k = LimbTraits<Limb>::kWords;
  const int32_t words = limbs * k;
  BnStatus status = bigint_reserve(words + 1, r);
  if (status != BN_OK) {
    return status;
  }
  for (int32_t i = 0; i < words; i++) {
    r->words[i] = static_cast<uint32_t>(in[i / k] >> (32 * (i % k)));
  }
  r->length = words;
  while (r->length > 1 && r->words[r->length - 1] == 0) {
    r->length--;
  }
  return BN_OK;
}

// out = the |limbs| limbs of the |count| big-endian octets at |in| (the
// value must fit: octets beyond the limbs are skipped, and must be 0).
template <typename Limb>
void load_octets(const uint8_t *in, uint32_t count, int32_t limbs, Limb *out) {
  memset(out, 0, static_cast<size_t>(limbs) * sizeof(Limb));
  // Whole limbs from the low end first, each one big-endian load.
  uint32_t whole = count / sizeof(Limb);
  if (whole > static_cast<uint32_t>(limbs)) {
    whole = static_cast<uint32_t>(limbs);
  }
  for (uint32_t j = 0; j < whole; j++) {
    const uint8_t *octets = in + count - (j + 1) * sizeof(Limb);
    Limb v = 0;
    for (uint32_t i = 0; i < sizeof(Limb); i++) {
      v = static_cast<Limb>(v << 8) | octets[i];
    }
    out[j] = v;
  }
  for (uint32_t i = 0; i + whole * sizeof(Limb) < count; i++) {
    const uint32_t bit = 8 * (count - 1 - i);
    if (bit / kLimbBits<Limb> < static_cast<uint32_t>(limbs)) {
      out[bit / kLimbBits<Limb>] |= static_cast<Limb>(in[i]) << (bit % kLimbBits<Limb>);
    }
  }
}

// out = exactly |count| big-endian octets of the value of |limbs| limbs
// (which must fit).
template <typename Limb>
void store_octets(const Limb *in, int32_t limbs, uint32_t count, uint8_t *out) {
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t bit = 8 * (count - 1 - i);
    const int32_t limb = static_cast<int32_t>(bit / kLimbBits<Limb>);
    out[i] = limb < limbs ? static_cast<uint8_t>(in[limb] >> (bit % kLimbBits<Limb>)) : 0;
  }
}

// Leading zero bits of a nonzero limb.
template <typename Limb>
inline int limb_leading_zeros(Limb x) {
  if constexpr (sizeof(Limb) == sizeof(unsigned long long)) {
    return __builtin_clzll(x);
  } else {
    return __builtin_clz(x);
  }
}

// *q, *rest = (hi * B + lo) / d and its remainder, for hi < d (so that the
// quotient fits a limb); on x86-64 one divq, not a 128-bit library division.
template <typename Limb>
inline void divide_2by1(Limb hi, Limb lo, Limb d, Limb *q, Limb *rest) {
#if defined(__x86_64__)
  if constexpr (sizeof(Limb) == sizeof(uint64_t)) {
    uint64_t quotient, remainder;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    *q = quotient;
    *rest = remainder;
    return;
  }
#endif
  using Wide = typename LimbTraits<Limb>::Wide;
  const Wide top = (static_cast<Wide>(hi) << kLimbBits<Limb>) | lo;
  *q = static_cast<Limb>(top / d);
  *rest = static_cast<Limb>(top % d);
}

// r = x * B^n mod m (B = 2^(limb bits)), the conversion of x into Montgomery
// form, for x < m, both of n limbs and m's top limb nonzero: Knuth's
// algorithm D (TAOCP vol. 2, 4.3.1) on limbs. Its time follows the values:
// for public ones only. |u| holds 2 * n + 1 limbs, |v| n.
template <typename Limb>
void mod_shifted_limbs(const Limb *x, const Limb *m, int32_t n, Limb *r, Limb *u, Limb *v) {
  using Wide = typename LimbTraits<Limb>::Wide;
  constexpr int kBits = kLimbBits<Limb>;
  // Normalise: v = m << s with its top bit set, u = x * B^n << s.
  const int s = limb_leading_zeros(m[n - 1]);
  for (int32_t i = n - 1; i >= 0; i--) {
    v[i] = static_cast<Limb>(m[i] << s) | (s != 0 && i > 0 ? m[i - 1] >> (kBits - s) : 0);
  }
  memset(u, 0, static_cast<size_t>(n) * sizeof(Limb));
  u[2 * n] = s != 0 ? x[n - 1] >> (kBits - s) : 0;
  for (int32_t i = n - 1; i >= 0; i--) {
    u[n + i] = static_cast<Limb>(x[i] << s) | (s != 0 && i > 0 ? x[i - 1] >> (kBits - s) : 0);
  }
  const Limb top_v = v[n - 1];
  for (int32_t j = n; j >= 0; j--) {
    // Estimate the quotient limb from the top two limbs (u[j + n] <= top_v),
    // then correct it by the next one (at most two steps too large).
    Limb q, rest_limb;
    bool rest_fits = true;  // whether the remainder of the estimate is below B
    if (u[j + n] >= top_v) {
      // The estimate B - 1; its remainder u[j + n - 1] + top_v may reach B.
      q = static_cast<Limb>(~static_cast<Limb>(0));
      rest_limb = static_cast<Limb>(u[j + n - 1] + top_v);
      rest_fits = rest_limb >= top_v;
    } else {
      divide_2by1(u[j + n], u[j + n - 1], top_v, &q, &rest_limb);
    }
    while (rest_fits && n >= 2 &&
           static_cast<Wide>(q) * v[n - 2] >
               ((static_cast<Wide>(rest_limb) << kBits) | u[j + n - 2])) {
      q--;
      rest_limb = static_cast<Limb>(rest_limb + top_v);
      rest_fits = rest_limb >= top_v;
    }
    // u[j .. j + n] -= q * v; add v back once if that went below zero.
    Limb carry = 0, borrow = 0;
    for (int32_t i = 0; i < n; i++) {
      const Wide p = static_cast<Wide>(q) * v[i] + carry;
      carry = static_cast<Limb>(p >> kBits);
      borrow = sub_borrow(u[i + j], static_cast<Limb>(p), borrow, &u[i + j]);
    }
    const Limb last_borrow = sub_borrow(u[j + n], carry, borrow, &u[j + n]);
    if (last_borrow != 0) {
      Limb c = 0;
      for (int32_t i = 0; i < n; i++) {
        const Wide sum = static_cast<Wide>(u[i + j]) + v[i] + c;
        u[i + j] = static_cast<Limb>(sum);
        c = static_cast<Limb>(sum >> kBits);
      }
      u[j + n] = static_cast<Limb>(u[j + n] + c);
    }
  }
  // The remainder is u[0 .. n - 1], still shifted by s.
  for (int32_t i = 0; i < n; i++) {
    r[i] = static_cast<Limb>(u[i] >> s) | (s != 0 && i + 1 < n ? u[i + 1] << (kBits - s) : 0);
  }
}

// The limb-width Montgomery constant from the 32-bit one: one Newton step
// v = v * (2 - m0 * v) doubles the bits of the inverse v = -mu of m0.
template <typename Limb>
Limb widen_constant(const BigInt *m, uint32_t mu32) {
  Limb m0 = 0;
  load_limbs<Limb>(m, 1, &m0);
  Limb v = static_cast<Limb>(0u - mu32);
  if (sizeof(Limb) > sizeof(uint32_t)) {
    v = v * (2 - m0 * v);
  }
  return static_cast<Limb>(0) - v;
}

// A block of limbs from the allocation wrapper, zeroed before release.
template <typename Limb>
struct LimbBlock {
  Limb *limbs = nullptr;
  size_t count = 0;

  BnStatus allocate(size_t n) {
    limbs = static_cast<Limb *>(cinder_alloc(n * sizeof(Limb)));
    if (limbs == nullptr) {
      return BN_NO_MEMORY;
    }
    count = n;
    return BN_OK;
  }
  void release() {
    if (limbs != nullptr) {
      cinder_wipe_free(limbs, count * sizeof(Limb));
    }
    limbs = nullptr;
    count = 0;
  }
};

inline bool is_odd(const BigInt *m) { return m->length >= 1 && (m->words[0] & 1) != 0; }

// to_mont_shifted: r = x * 2^shift_bits mod m for x < m (BN_NOT_REDUCED
// otherwise), the conversion into Montgomery form for an R of |shift_bits|
// bits. It divides, so its time depends on x: for public values only.
BnStatus to_mont_shifted(const BigInt *x, const BigInt *m, int32_t shift_bits, BigInt *r);

}  // namespace mont

#endif  // KIT_SECURITY_ENGINES_MONT_LIMBS_H
