// mont_walk.h: exponentiation by a secret exponent, and the modular helpers
// it needs, in time and memory access independent of every secret value.
//
// Secret here: the base, the exponent's bits, the modulus's value (a prime of
// the key) and every intermediate. Public: the limb counts, the modulus's bit
// length, the window width and the number of exponent bits walked.
//
// The walk is the one fixed-window method shared by the scalar kernels (one
// exponentiation) and the paired IFMA kernel (two side by side): the whole
// table base^0 .. base^(2^w - 1) is built first, every window squares w times
// and multiplies once (a zero window by base^0), and each table entry is read
// by a scan over every entry under a mask.
#ifndef KIT_SECURITY_ENGINES_MONT_WALK_H
#define KIT_SECURITY_ENGINES_MONT_WALK_H

#include "security/engines/mont_kernels.h"

namespace mont {

// All ones when a == b, else 0, without a branch. The empty asm keeps the
// compiler from turning the mask back into a comparison and a jump.
template <typename Limb>
inline Limb mask_equal(uint32_t a, uint32_t b) {
  uint32_t diff = a ^ b;
  // (diff | -diff) has its top bit set exactly when diff is nonzero.
  Limb nonzero = static_cast<Limb>((diff | (0u - diff)) >> 31);
  __asm__("" : "+r"(nonzero));
  return nonzero - 1;
}

// out = table entry |index| of |entries| entries of |limbs| limbs each, read
// by touching every entry.
template <typename Limb>
inline void select_entry(const Limb *__restrict table, int32_t entries, int32_t limbs, uint32_t index,
                         Limb *__restrict out) {
  memset(out, 0, static_cast<size_t>(limbs) * sizeof(Limb));
  for (int32_t v = 0; v < entries; v++) {
    const Limb mask = mask_equal<Limb>(static_cast<uint32_t>(v), index);
    const Limb *entry = table + static_cast<size_t>(v) * limbs;
    for (int32_t j = 0; j < limbs; j++) {
      out[j] |= entry[j] & mask;
    }
  }
}

// select_entry for 64-bit limbs, compiled for AVX2 as well as for any x86-64
// and chosen when the program loads (mont_crt.cc).
void select_entry64(const uint64_t *table, int32_t entries, int32_t limbs, uint32_t index,
                    uint64_t *out);

template <typename Limb>
inline void select_limbs(const Limb *table, int32_t entries, int32_t limbs, uint32_t index,
                         Limb *__restrict out) {
  if constexpr (sizeof(Limb) == sizeof(uint64_t)) {
    select_entry64(table, entries, limbs, index, out);
  } else {
    select_entry(table, entries, limbs, index, out);
  }
}

// r = a + b mod m for a, b < m; r may be a or b. |t| holds limbs + 1 limbs.
template <typename Limb>
inline void mod_add_limbs(const Limb *a, const Limb *b, const Limb *m, int32_t n, Limb *r,
                          Limb *t) {
  using Wide = typename LimbTraits<Limb>::Wide;
  Limb carry = 0;
  for (int32_t j = 0; j < n; j++) {
    const Wide s = static_cast<Wide>(a[j]) + b[j] + carry;
    t[j] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> kLimbBits<Limb>);
  }
  t[n] = carry;
  reduce_once(t, m, n, r);
}

// r = a - b mod m for a, b < m; r may be a or b.
template <typename Limb>
inline void mod_sub_limbs(const Limb *a, const Limb *b, const Limb *m, int32_t n, Limb *r) {
  using Wide = typename LimbTraits<Limb>::Wide;
  Limb borrow = 0;
  for (int32_t j = 0; j < n; j++) {
    const Wide d = static_cast<Wide>(a[j]) - b[j] - borrow;
    r[j] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> (2 * kLimbBits<Limb> - 1));
  }
  // Add m back under a mask when the difference went below zero.
  const Limb mask = static_cast<Limb>(0) - borrow;
  Limb carry = 0;
  for (int32_t j = 0; j < n; j++) {
    const Wide s = static_cast<Wide>(r[j]) + (m[j] & mask) + carry;
    r[j] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> kLimbBits<Limb>);
  }
}

// -m0^-1 mod 2^(limb bits) for an odd m0 by Newton's iteration (each step
// doubles the correct low bits; m0 itself is right modulo 8), with no branch
// on the value.
template <typename Limb>
inline Limb secret_mont_mu(Limb m0) {
  Limb v = m0;
  for (int bits = 3; bits < kLimbBits<Limb>; bits *= 2) {
    v *= static_cast<Limb>(2) - m0 * v;
  }
  return static_cast<Limb>(0) - v;
}

// r = 2^k * R mod m (2^k in Montgomery form) from one = R mod m, by squaring
// and doubling along the bits of k (public). r may not be one; |t| holds
// 2 * limbs + 2 limbs.
template <typename Limb>
inline void mont_power_of_two(const MontModulus<Limb> &mod, const Limb *one, int32_t k, Limb *r,
                              Limb *t) {
  memcpy(r, one, static_cast<size_t>(mod.limbs) * sizeof(Limb));
  for (int bit = 30; bit >= 0; bit--) {
    if ((k >> bit) == 0) {
      continue;
    }
    mont_square_limbs(r, mod, r, t);
    if ((k >> bit) & 1) {
      mod_add_limbs(r, r, mod.m, mod.limbs, r, t);
    }
  }
}

// one = R mod m (1 in Montgomery form) by doubling 2^(bits - 1) up to R, for
// m of n limbs and |m_bits| bits: no division, so the time depends on those
// counts only. |t| holds n + 1 limbs.
template <typename Limb>
inline void mont_one(const Limb *m, int32_t n, int32_t m_bits, Limb *one, Limb *t) {
  memset(one, 0, static_cast<size_t>(n) * sizeof(Limb));
  one[(m_bits - 1) / kLimbBits<Limb>] = static_cast<Limb>(1) << ((m_bits - 1) % kLimbBits<Limb>);
  for (int32_t bit = m_bits - 1; bit < n * kLimbBits<Limb>; bit++) {
    mod_add_limbs(one, one, m, n, one, t);
  }
}

// The Montgomery constants of a modulus whose value is secret, without a
// division: *one = R mod m by mont_one, then rr = R^2 mod m (R in Montgomery
// form) by squaring.
// |m_bits| is m's bit length (public); |t| holds 2 * limbs + 2 limbs.
template <typename Limb>
inline void secret_mont_constants(const MontModulus<Limb> &mod, int32_t m_bits, Limb *one,
                                  Limb *rr, Limb *t) {
  mont_one(mod.m, mod.limbs, m_bits, one, t);
  mont_power_of_two(mod, one, mod.limbs * kLimbBits<Limb>, rr, t);
}

// r = x * R mod m (x in Montgomery form) for a secret x of |x_limbs| limbs of
// any length, from the top down a chunk of limbs at a time: r = r * R + chunk,
// each step below the top one two products and an addition. |rr| = R^2 mod m; |t| holds
// 3 * limbs + 2 limbs. The time depends on the limb counts only.
template <typename Limb>
inline void secret_to_mont(const Limb *x, int32_t x_limbs, const MontModulus<Limb> &mod,
                           const Limb *rr, Limb *r, Limb *t) {
  const int32_t n = mod.limbs;
  Limb *chunk = t;
  Limb *scratch = t + n;
  const int32_t chunks = (x_limbs + n - 1) / n;
  memset(r, 0, static_cast<size_t>(n) * sizeof(Limb));
  for (int32_t c = chunks - 1; c >= 0; c--) {
    const int32_t from = c * n;
    const int32_t count = x_limbs - from < n ? x_limbs - from : n;
    memset(chunk, 0, static_cast<size_t>(n) * sizeof(Limb));
    memcpy(chunk, x + from, static_cast<size_t>(count) * sizeof(Limb));
    // chunk < R and rr < m keep the product below m * R, as the kernels need.
    mont_mul_limbs(chunk, rr, mod, chunk, scratch);
    if (c == chunks - 1) {
      // r is still 0: the top chunk alone is r.
      memcpy(r, chunk, static_cast<size_t>(n) * sizeof(Limb));
      continue;
    }
    mont_mul_limbs(r, rr, mod, r, scratch);
    mod_add_limbs(r, chunk, mod.m, n, r, scratch);
  }
}

// r = base^e in Montgomery form for a public exponent e (the base may be
// secret): left-to-right square and multiply, r distinct from base. |t|
// holds 2 * limbs + 2 limbs.
template <typename Limb>
inline void mont_pow_public(const Limb *base, const BigInt *e, const MontModulus<Limb> &mod,
                            const Limb *one, Limb *r, Limb *t) {
  memcpy(r, one, static_cast<size_t>(mod.limbs) * sizeof(Limb));
  for (int32_t i = bigint_bit_length(e) - 1; i >= 0; i--) {
    mont_square_limbs(r, mod, r, t);
    int bit;
    bigint_get_bit(i, e, &bit);
    if (bit) {
      mont_mul_limbs(r, base, mod, r, t);
    }
  }
}

// r = x * R^-1 mod m: out of Montgomery form (the product with 1). |t| holds
// 3 * limbs + 2 limbs; r may be x.
template <typename Limb>
inline void mont_from_limbs(const Limb *x, const MontModulus<Limb> &mod, Limb *r, Limb *t) {
  Limb *unit = t;
  memset(unit, 0, static_cast<size_t>(mod.limbs) * sizeof(Limb));
  unit[0] = 1;
  mont_mul_limbs(x, unit, mod, r, t + mod.limbs);
}

// The window width of a walk over |bits| secret exponent bits with a whole
// table: 5 bits once the 16 more entries pay for themselves.
inline int secret_window_bits(int32_t bits) {
  if (bits > 640) {
    return 5;
  }
  return bits >= 64 ? 4 : (bits >= 16 ? 3 : 2);
}

// The exponent bits of a secret exponent walked in |bits| bits (the longer of
// the modulus and the exponent: the exponent's own length stays hidden).
inline int32_t secret_walk_bits(const BigInt *e, int32_t m_bits) {
  const int32_t e_bits = bigint_bit_length(e);
  return e_bits > m_bits ? e_bits : m_bits;
}

// The |width| bits of |e| from bit |top| down, read from every word the
// exponent has without a branch on their values.
inline uint32_t secret_window_value(const BigInt *e, int32_t top, int width) {
  uint32_t v = 0;
  for (int k = 0; k < width; k++) {
    const int32_t bit = top - k;
    const int32_t word = bit / 32;
    const uint32_t w = word < e->length ? e->words[word] : 0;
    v = (v << 1) | ((w >> (bit % 32)) & 1);
  }
  return v;
}

// secret_walk: acc = base^e for each lane, over |bits| exponent bits in
// windows of |window| bits aligned at the top. Lanes supplies:
//   kLanes;            the number of exponentiations side by side
//   load(v[]);         acc = table[v] (lane by lane, masked select)
//   square();          acc = acc^2
//   multiply(v[]);     acc = acc * table[v] (masked select)
// with the table already built. The cancel check runs once a window.
template <typename Lanes>
BnStatus secret_walk(Lanes &lanes, const BigInt *const *e, int32_t bits, int window,
                     const CancelCheck *cancel) {
  uint32_t v[Lanes::kLanes];
  int32_t pos = bits - 1;
  int width = pos + 1 < window ? pos + 1 : window;
  for (int s = 0; s < Lanes::kLanes; s++) {
    v[s] = secret_window_value(e[s], pos, width);
  }
  lanes.load(v);
  pos -= width;
  while (pos >= 0) {
    if (cancel_check_yields(cancel)) {
      return ENGINE_CANCELLED;
    }
    width = pos + 1 < window ? pos + 1 : window;
    for (int k = 0; k < width; k++) {
      lanes.square();
    }
    for (int s = 0; s < Lanes::kLanes; s++) {
      v[s] = secret_window_value(e[s], pos, width);
    }
    lanes.multiply(v);
    pos -= width;
  }
  return BN_OK;
}

// One scalar exponentiation as secret_walk's lanes: the table of 2^w entries
// of |limbs| limbs, the accumulator, the selected entry and kernel scratch.
template <typename Limb>
struct ScalarLane {
  static constexpr int kLanes = 1;
  const MontModulus<Limb> *mod;
  Limb *table;
  int32_t entries;
  Limb *acc;
  Limb *selected;
  Limb *scratch;

  // table[0] = one, table[1] = base (both in Montgomery form), then the
  // rest: even entries by squaring, odd ones by a product with the base.
  void build(const Limb *one, const Limb *base) {
    const int32_t n = mod->limbs;
    memcpy(table, one, static_cast<size_t>(n) * sizeof(Limb));
    memcpy(table + n, base, static_cast<size_t>(n) * sizeof(Limb));
    for (int32_t v = 2; v < entries; v++) {
      Limb *entry = table + static_cast<size_t>(v) * n;
      if (v % 2 == 0) {
        mont_square_limbs(table + static_cast<size_t>(v / 2) * n, *mod, entry, scratch);
      } else {
        mont_mul_limbs(table + static_cast<size_t>(v - 1) * n, table + n, *mod, entry, scratch);
      }
    }
  }
  void load(const uint32_t *v) { select_limbs(table, entries, mod->limbs, v[0], acc); }
  void square() { mont_square_limbs(acc, *mod, acc, scratch); }
  void multiply(const uint32_t *v) {
    select_limbs(table, entries, mod->limbs, v[0], selected);
    mont_mul_limbs(selected, acc, *mod, acc, scratch);
  }
};

// Limbs a ScalarLane needs beside the modulus: table, accumulator, selected
// entry and kernel scratch.
inline int32_t scalar_lane_limbs(int32_t limbs, int window) {
  return ((1 << window) + 2) * limbs + kernel_scratch_limbs(limbs);
}

}  // namespace mont

#endif  // KIT_SECURITY_ENGINES_MONT_WALK_H
