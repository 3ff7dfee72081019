// x^e mod n for a loaded public key: n and R^2 mod n are computed at load, so
// a block enters Montgomery form by one product instead of a long division,
// and works in limbs its caller provides.
#include "security/engines/mont_public.h"

#include <string.h>

#include "security/engines/cpu_features.h"
#include "security/engines/bigint.h"
#include "security/engines/mont_kernels.h"
#include "security/engines/mont_walk.h"
#include "security/framework/memory.h"

using namespace mont;

namespace {

#if defined(__SIZEOF_INT128__)
using Limb = uint64_t;
#else
using Limb = uint32_t;
#endif

int32_t limbs_for_octets(uint32_t n_len) {
  return static_cast<int32_t>((static_cast<size_t>(n_len) * 8 + kLimbBits<Limb> - 1) /
                              kLimbBits<Limb>);
}

// The constants: n, then R^2 mod n.
const Limb *modulus_limbs(const MontPublicKey *key) {
  return static_cast<const Limb *>(key->constants);
}

// A block's working limbs: the input, the accumulator, 1, and the kernels'
// scratch (3 * limbs, then kernel_scratch_limbs).
struct BlockLimbs {
  Limb *base, *acc, *unit, *scratch;
};

BlockLimbs split_work(void *work, int32_t n) {
  Limb *limbs = static_cast<Limb *>(work);
  return {limbs, limbs + n, limbs + 2 * n, limbs + 3 * n};
}

MontModulus<Limb> key_modulus(const MontPublicKey *key) {
  return make_modulus<Limb>(modulus_limbs(key), key->limbs, static_cast<Limb>(key->mu), key->adx);
}

// Whether x < m, both of n limbs; the values are public.
bool limbs_below(const Limb *x, const Limb *m, int32_t n) {
  for (int32_t i = n - 1; i >= 0; i--) {
    if (x[i] != m[i]) {
      return x[i] < m[i];
    }
  }
  return false;
}

}  // namespace

size_t mont_public_constants_size(uint32_t n_len) {
  return 2 * static_cast<size_t>(limbs_for_octets(n_len)) * sizeof(Limb);
}

size_t mont_public_work_size(uint32_t n_len) {
  const int32_t n = limbs_for_octets(n_len);
  return static_cast<size_t>(3 * n + kernel_scratch_limbs(n)) * sizeof(Limb);
}

void mont_public_load(const uint8_t *n, uint32_t n_len, uint64_t e, void *constants, void *work,
                      MontPublicKey *key) {
  memset(key, 0, sizeof(*key));
  key->e = e;
  key->constants = constants;
  key->modulus_bits = static_cast<int32_t>(octets_bit_length(n, n_len));
  if (key->modulus_bits == 0 || (n[n_len - 1] & 1) == 0) {
    key->unusable = BN_BAD_MODULUS;
    return;
  }
  if (key->modulus_bits < 2) {
    key->unusable = BN_NOT_REDUCED;  // n = 1: no input is below it
    return;
  }
  key->limbs = (key->modulus_bits + kLimbBits<Limb> - 1) / kLimbBits<Limb>;
  key->adx = kHaveLimbs64 && cpu_has_adx();
  const int32_t limbs = key->limbs;
  Limb *m = static_cast<Limb *>(constants);
  Limb *rr = m + limbs;
  load_octets(n, n_len, limbs, m);
  key->mu = secret_mont_mu(m[0]);
  // R mod n by doubling, then R^2 mod n by one long division (n is public).
  // The work limbs: R mod n, then the division's 2 * limbs + 1 and limbs.
  Limb *one = static_cast<Limb *>(work);
  Limb *u = one + limbs;
  mont_one(m, limbs, key->modulus_bits, one, u);
  mod_shifted_limbs(one, m, limbs, rr, u, u + 2 * limbs + 1);
}

BnStatus mont_public_block(const MontPublicKey *key, void *work, const uint8_t *in, uint32_t k,
                           uint8_t *out, const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  if (key->unusable != BN_OK) {
    return key->unusable;
  }
  const int32_t n = key->limbs;
  const BlockLimbs l = split_work(work, n);
  const MontModulus<Limb> mod = key_modulus(key);
  const Limb *rr = modulus_limbs(key) + n;
  load_octets(in, k, n, l.base);
  if (!limbs_below(l.base, mod.m, n)) {
    return BN_NOT_REDUCED;
  }
  if (key->e == 0) {
    mont_one(mod.m, n, key->modulus_bits, l.acc, l.scratch);
  } else {
    // x*R mod n as the product of x and R^2, then left to right over e. The
    // last product of an odd e takes x itself: (x^(e-1) * R) * x * R^-1 is
    // x^e, out of Montgomery form without a product with 1.
    Limb *mont_base = l.unit;
    mont_mul_limbs(l.base, rr, mod, mont_base, l.scratch);
    memcpy(l.acc, mont_base, static_cast<size_t>(n) * sizeof(Limb));
    for (int bit = 62 - __builtin_clzll(key->e); bit >= 0; bit--) {
      if (cancel_check_yields(cancel)) {
        return ENGINE_CANCELLED;
      }
      mont_square_limbs(l.acc, mod, l.acc, l.scratch);
      if (bit != 0 && ((key->e >> bit) & 1)) {
        mont_mul_limbs(l.acc, mont_base, mod, l.acc, l.scratch);
      }
    }
    if (key->e & 1) {
      if (key->e == 1) {
        memcpy(l.acc, l.base, static_cast<size_t>(n) * sizeof(Limb));
      } else {
        mont_mul_limbs(l.acc, l.base, mod, l.acc, l.scratch);
      }
      store_octets(l.acc, n, k, out);
      return BN_OK;
    }
  }
  memset(l.unit, 0, static_cast<size_t>(n) * sizeof(Limb));
  l.unit[0] = 1;
  mont_mul_limbs(l.acc, l.unit, mod, l.acc, l.scratch);
  store_octets(l.acc, n, k, out);
  return BN_OK;
}
