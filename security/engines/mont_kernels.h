// mont_kernels.h: the Montgomery kernels for a modulus, chosen once: the
// BMI2/ADX kernels where asked for and present, else the portable ones, with
// copies fixed to the limb counts of RSA primes and moduli (the compiler
// unrolls their inner loops).
#ifndef KIT_SECURITY_ENGINES_MONT_KERNELS_H
#define KIT_SECURITY_ENGINES_MONT_KERNELS_H

#include "security/engines/cpu_features.h"
#include "security/engines/mont_adx.h"
#include "security/engines/mont_internal.h"
#include "security/engines/mont_limbs.h"
#include "security/framework/base.h"

namespace mont {

// The kernels for any size, and copies fixed to the sizes of RSA
// moduli and primes (the compiler unrolls their inner loops).
template <typename Limb>
void mont_mul_any(const Limb *a, const Limb *b, const Limb *m, int32_t n, Limb mu, Limb *r,
                  Limb *t) {
  mont_mul_core(a, b, m, n, mu, r, t);
}

template <typename Limb>
void mont_square_any(const Limb *a, const Limb *m, int32_t n, Limb mu, Limb *r, Limb *t) {
  mont_square_core(a, m, n, mu, r, t);
}

template <typename Limb, int32_t N>
void mont_mul_fixed(const Limb *a, const Limb *b, const Limb *m, int32_t, Limb mu, Limb *r,
                    Limb *t) {
  mont_mul_core(a, b, m, N, mu, r, t);
}

template <typename Limb, int32_t N>
void mont_square_fixed(const Limb *a, const Limb *m, int32_t, Limb mu, Limb *r, Limb *t) {
  mont_square_core(a, m, N, mu, r, t);
}

template <typename Limb, int32_t N>
MontModulus<Limb> fixed_modulus(const Limb *m, Limb mu, bool adx) {
#if defined(__x86_64__)
  if constexpr (sizeof(Limb) == sizeof(uint64_t)) {
    if (adx) {
      return {m, N, mu, mont_mul_adx<N>, mont_square_adx<N>};
    }
  }
#else
  (void)adx;
#endif
  return {m, N, mu, mont_mul_fixed<Limb, N>, mont_square_fixed<Limb, N>};
}

// The modulus with its kernels; |adx| picks the BMI2/ADX kernels (64-bit limbs
// on a processor that has them) for the sizes they exist for.
template <typename Limb>
MontModulus<Limb> make_modulus(const Limb *m, int32_t n, Limb mu, bool adx) {
  constexpr int32_t k = LimbTraits<Limb>::kWords;
  switch (n * k) {
    case 8:
      return fixed_modulus<Limb, 8 / k>(m, mu, adx);
    case 16:
      return fixed_modulus<Limb, 16 / k>(m, mu, adx);
    case 32:
      return fixed_modulus<Limb, 32 / k>(m, mu, adx);
    case 64:
      return fixed_modulus<Limb, 64 / k>(m, mu, adx);
    default:
      return {m, n, mu, mont_mul_any<Limb>, mont_square_any<Limb>};
  }
}

template <typename Limb>
void mont_mul_limbs(const Limb *a, const Limb *b, const MontModulus<Limb> &mod, Limb *r,
                    Limb *t) {
  mod.mul(a, b, mod.m, mod.limbs, mod.mu, r, t);
}

template <typename Limb>
void mont_square_limbs(const Limb *a, const MontModulus<Limb> &mod, Limb *r, Limb *t) {
  mod.square(a, mod.m, mod.limbs, mod.mu, r, t);
}

// The kernels the public functions use: the widest limbs, and the ADX kernels
// where the processor has them.
constexpr MontLimbs kFastest = kHaveLimbs64 ? MONT_LIMBS_64_ADX : MONT_LIMBS_32;

}  // namespace mont

#endif  // KIT_SECURITY_ENGINES_MONT_KERNELS_H
