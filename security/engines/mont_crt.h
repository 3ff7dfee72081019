// mont_crt.h: the private-key exponentiations on limb arrays, for the RSA
// private engine and bigint_crt_exp. Every value of the key and every
// intermediate is secret: time and memory access depend on limb counts and
// bit lengths only (mont_walk.h).
#ifndef KIT_SECURITY_ENGINES_MONT_CRT_H
#define KIT_SECURITY_ENGINES_MONT_CRT_H

#include "security/engines/mont_ifma.h"
#include "security/engines/mont_walk.h"

// The integers of a private key the CRT uses, all secret.
struct CrtKey {
  const BigInt *p, *q, *dP, *dQ, *qInv;
};

// The most words a blinding factor is made of.
constexpr int32_t kCrtMaxBlindingWords = 4;

// An input's blinding: the product r of |count| words (at most
// kCrtMaxBlindingWords), and the public exponent e; the exponentiations then
// see x * r^e instead of x.
struct CrtBlinding {
  const uint32_t *words;
  int32_t count;
  const BigInt *e;
};

namespace mont {

// A modulus whose value is secret, with its Montgomery constants, over
// secret_modulus_limbs limbs of storage.
template <typename Limb>
struct SecretModulus {
  MontModulus<Limb> mod;
  int32_t bits;
  Limb *one;  // R mod m
  Limb *rr;   // R^2 mod m
};

#if defined(KIT_MONT_IFMA)
// What the paired IFMA kernel needs of the two primes: their limbs in its
// form, the factor that lifts a 64-bit Montgomery form into its own, and 1
// in its form.
struct IfmaPrimes {
  IfmaModulus mod[2];
  uint64_t lift[2][kIfmaLimbs];  // 2^(kernel R bits - 64-bit R bits), 64-bit Montgomery form
  uint64_t one[2][kIfmaLimbs];   // R mod m in the kernel's form
};
#endif

// The part of the CRT that depends on the key alone, computed once by
// crt_prepare: the primes with their constants, qInv in Montgomery form
// modulo p, and whether the halves run on the paired IFMA kernel. Its limbs
// live in storage the caller owns (crt_prepared_limbs); all of it is secret.
template <typename Limb>
struct CrtPrepared {
  SecretModulus<Limb> prime[2];  // p, q
  const BigInt *exponent[2];     // dP, dQ
  Limb *qinv;                    // qInv * R mod p
  bool paired;
#if defined(KIT_MONT_IFMA)
  IfmaPrimes ifma;               // when paired
#endif
};

// crt_result_limbs: the limbs crt_limbs writes, limbs(p) + limbs(q).
template <typename Limb>
inline int32_t crt_result_limbs(const CrtKey &key) {
  return limbs_for_words<Limb>(key.p->length) + limbs_for_words<Limb>(key.q->length);
}

// crt_prepared_limbs: the storage crt_prepare fills.
template <typename Limb>
int32_t crt_prepared_limbs(const CrtKey &key);

// crt_prepare: the key-dependent part of crt_limbs into |out|, its limbs in
// |storage|; |adx| allows the BMI2/ADX kernels, |ifma| the paired IFMA kernel
// (used where both primes have the same size of 512 or 1024 bits and the
// processor has it). |out| keeps pointers to the key's dP and dQ.
// BN_BAD_MODULUS for an even prime, BN_NO_MEMORY.
template <typename Limb>
BnStatus crt_prepare(const CrtKey &key, bool adx, bool ifma, Limb *storage,
                     CrtPrepared<Limb> *out);

// crt_prepared_exp: y = x^d mod pq by the Chinese remainder theorem for a
// prepared key, for x of |x_limbs| limbs (any value: it is reduced modulo
// each prime first). y receives crt_result_limbs limbs; with consistent key
// values it is below pq. With |blinding| (may be null) each half's input is
// multiplied by r^e modulo its prime, so y is (x * r^e)^d mod pq.
// BN_NO_MEMORY, ENGINE_CANCELLED.
template <typename Limb>
BnStatus crt_prepared_exp(const Limb *x, int32_t x_limbs, const CrtPrepared<Limb> &key,
                          const CrtBlinding *blinding, Limb *y, const CancelCheck *cancel);

// crt_limbs: crt_prepare and crt_prepared_exp in one call.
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
