// Montgomery arithmetic on BigInts: the constant, conversions and single
// products. The exponentiations are in mont_exp.cc and mont_crt.cc; the
// kernels in mont_kernels.h.
#include "security/engines/mont.h"

#include <string.h>

#include "security/engines/mont_internal.h"
#include "security/engines/mont_kernels.h"
#include "security/framework/memory.h"

using namespace mont;

namespace mont {

// r = x * 2^shift_bits mod m for x < m: the conversion into Montgomery form
// for an R of |shift_bits| bits.
BnStatus to_mont_shifted(const BigInt *x, const BigInt *m, int32_t shift_bits, BigInt *r) {
  if (m->length == 0 || bigint_compare(x, m) >= 0) {
    return BN_NOT_REDUCED;
  }
  BigInt shifted;
  bigint_init(&shifted);
  BnStatus status;
  if ((status = bigint_reserve(x->length + shift_bits / 32 + 2, &shifted)) == BN_OK &&
      (status = bigint_copy(x, &shifted)) == BN_OK &&
      (status = bigint_shift_left_bits(shift_bits, &shifted)) == BN_OK) {
    status = bigint_mod(&shifted, m, r);
  }
  bigint_free(&shifted);
  return status;
}

}  // namespace mont

namespace {

// One Montgomery product or square on BigInts, with limbs of type Limb (the
// caller has checked that R comes out as 2^(32 * m->length)).
template <typename Limb>
BnStatus mont_product(const BigInt *a, const BigInt *b, const BigInt *m, uint32_t mu32,
                      bool adx, BigInt *r) {
  const int32_t n = limbs_for_words<Limb>(m->length);
  LimbBlock<Limb> work;
  BnStatus status = work.allocate(static_cast<size_t>(3 * n + kernel_scratch_limbs(n)));
  if (status != BN_OK) {
    return status;
  }
  Limb *la = work.limbs;
  Limb *lb = la + n;
  Limb *lm = lb + n;
  Limb *scratch = lm + n;
  load_limbs(m, n, lm);
  load_limbs(a, n, la);
  const MontModulus<Limb> mod = make_modulus<Limb>(lm, n, widen_constant<Limb>(m, mu32), adx);
  if (b == nullptr) {
    mont_square_limbs(la, mod, la, scratch);
  } else {
    load_limbs(b, n, lb);
    mont_mul_limbs(la, lb, mod, la, scratch);
  }
  status = store_limbs(la, n, r);
  work.release();
  return status;
}

}  // namespace

BnStatus mont_product_with(MontLimbs limbs, const BigInt *a, const BigInt *b, const BigInt *m,
                           uint32_t mu, BigInt *r) {
  if (!is_odd(m)) {
    return BN_BAD_MODULUS;
  }
  if (bigint_compare(a, m) >= 0 || (b != nullptr && bigint_compare(b, m) >= 0)) {
    return BN_NOT_REDUCED;
  }
#if defined(__SIZEOF_INT128__)
  if (limbs != MONT_LIMBS_32 && m->length % 2 == 0) {
    return mont_product<uint64_t>(a, b, m, mu, limbs == MONT_LIMBS_64_ADX && cpu_has_adx(), r);
  }
#else
  (void)limbs;
#endif
  return mont_product<uint32_t>(a, b, m, mu, false, r);
}

BnStatus bigint_mont_constant(const BigInt *m, uint32_t *mu) {
  if (!is_odd(m)) {
    return BN_BAD_MODULUS;
  }
  // v = m0^-1 mod 2^32, one bit at a time from an inverse modulo 4.
  const uint32_t m0 = m->words[0];
  uint32_t v = (m0 & 3) == 1 ? 1 : 3;
  for (int j = 2; j < 32; j++) {
    if (((v * m0) >> j) & 1) {
      v += 1u << j;
    }
  }
  *mu = 0u - v;
  return BN_OK;
}

BnStatus bigint_to_mont(const BigInt *x, const BigInt *m, BigInt *r) {
  return to_mont_shifted(x, m, 32 * m->length, r);
}

BnStatus bigint_from_mont(const BigInt *x, const BigInt *m, uint32_t mu, BigInt *r) {
  uint32_t one_word = 1;
  const BigInt one = {1, 1, &one_word};
  return mont_product_with(kFastest, x, &one, m, mu, r);
}

BnStatus bigint_mont_mul(const BigInt *a, const BigInt *b, const BigInt *m, uint32_t mu,
                         BigInt *r) {
  return mont_product_with(kFastest, a, b, m, mu, r);
}

BnStatus bigint_mont_square(const BigInt *a, const BigInt *m, uint32_t mu, BigInt *r) {
  return mont_product_with(kFastest, a, nullptr, m, mu, r);
}
