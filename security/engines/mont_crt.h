// mont_crt.h: the private-key exponentiations on limb arrays, for the RSA
// private engine and bigint_crt_exp. Every value of the key and every
// intermediate is secret: time and memory access depend on limb counts and
// bit lengths only (mont_walk.h).
#ifndef KIT_SECURITY_ENGINES_MONT_CRT_H
#define KIT_SECURITY_ENGINES_MONT_CRT_H

#include "security/engines/mont_walk.h"

// The integers of a private key the CRT uses, all secret.
struct CrtKey {
  const BigInt *p, *q, *dP, *dQ, *qInv;
};

// An input's blinding: the product r of |count| words, and the public
// exponent e; the exponentiations then see x * r^e instead of x.
struct CrtBlinding {
  const uint32_t *words;
  int32_t count;
  const BigInt *e;
};

namespace mont {

// crt_result_limbs: the limbs crt_limbs writes, limbs(p) + limbs(q).
template <typename Limb>
inline int32_t crt_result_limbs(const CrtKey &key) {
  return limbs_for_words<Limb>(key.p->length) + limbs_for_words<Limb>(key.q->length);
}

// crt_limbs: y = x^d mod pq by the Chinese remainder theorem from dP, dQ and
// qInv, for x of |x_limbs| limbs (any value: it is reduced modulo each prime
// first). y receives crt_result_limbs limbs; with consistent key values it is
// below pq. |adx| allows the BMI2/ADX kernels, |ifma| the paired IFMA kernel
// (used where both primes have the same size of 512 or 1024 bits and the
// processor has it). With |blinding| (may be null) each half's input is
// multiplied by r^e modulo its prime, so y is (x * r^e)^d mod pq.
// BN_BAD_MODULUS for an even prime, BN_NO_MEMORY, ENGINE_CANCELLED.
template <typename Limb>
BnStatus crt_limbs(const Limb *x, int32_t x_limbs, const CrtKey &key,
                   const CrtBlinding *blinding, bool adx, bool ifma, Limb *y,
                   const CancelCheck *cancel);

// secret_exp_limbs: y = x^e mod m for a secret exponent e and an odd
// modulus m (secret or not), x of |x_limbs| limbs of any value; y receives
// limbs(m) limbs. Statuses as crt_limbs.
template <typename Limb>
BnStatus secret_exp_limbs(const Limb *x, int32_t x_limbs, const BigInt *e, const BigInt *m,
                          bool adx, Limb *y, const CancelCheck *cancel);

}  // namespace mont

#endif  // KIT_SECURITY_ENGINES_MONT_CRT_H
