// x^e mod n for a loaded public key: R^2 mod n is computed at load, so a block
// enters Montgomery form by one product instead of a long division, and works
// in limbs allocated at load.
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

// The storage: n, R^2 mod n, the input, the accumulator, 1, and the kernels'
// scratch, each of |limbs| limbs but the scratch.
struct PublicLimbs {
  Limb *m, *rr, *base, *acc, *unit, *scratch;
};

size_t storage_limbs(int32_t n) { return static_cast<size_t>(5 * n + kernel_scratch_limbs(n)); }

PublicLimbs split_storage(const MontPublicKey *key) {
  Limb *limbs = static_cast<Limb *>(key->storage);
  const int32_t n = key->limbs;
  return {limbs, limbs + n, limbs + 2 * n, limbs + 3 * n, limbs + 4 * n, limbs + 5 * n};
}

MontModulus<Limb> key_modulus(const MontPublicKey *key, const Limb *m) {
  return make_modulus<Limb>(m, key->limbs, static_cast<Limb>(key->mu), key->adx);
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

BnStatus mont_public_load(const uint8_t *n, uint32_t n_len, uint64_t e, MontPublicKey *key) {
  memset(key, 0, sizeof(*key));
  key->e = e;
  key->modulus_bits = static_cast<int32_t>(octets_bit_length(n, n_len));
  if (key->modulus_bits == 0 || (n[n_len - 1] & 1) == 0) {
    key->unusable = BN_BAD_MODULUS;
    return BN_OK;
  }
  if (key->modulus_bits < 2) {
    key->unusable = BN_NOT_REDUCED;  // n = 1: no input is below it
    return BN_OK;
  }
  key->limbs = (key->modulus_bits + kLimbBits<Limb> - 1) / kLimbBits<Limb>;
  key->adx = kHaveLimbs64 && cpu_has_adx();
  key->storage_size = storage_limbs(key->limbs) * sizeof(Limb);
  key->storage = cinder_alloc(key->storage_size);
  if (key->storage == nullptr) {
    key->storage_size = 0;
    return BN_NO_MEMORY;
  }
  const PublicLimbs l = split_storage(key);
  load_octets(n, n_len, key->limbs, l.m);
  key->mu = secret_mont_mu(l.m[0]);
  // R mod n by doubling, then R^2 mod n by one long division: cheaper than
  // squaring up from R when the key is loaded for each signature checked.
  mont_one(l.m, key->limbs, key->modulus_bits, l.acc, l.scratch);
  mod_shifted_limbs(l.acc, l.m, key->limbs, l.rr, l.scratch, l.base);
  memset(l.unit, 0, static_cast<size_t>(key->limbs) * sizeof(Limb));
  l.unit[0] = 1;
  return BN_OK;
}

BnStatus mont_public_block(MontPublicKey *key, const uint8_t *in, uint32_t k, uint8_t *out,
                           const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  if (key->unusable != BN_OK) {
    return key->unusable;
  }
  const PublicLimbs l = split_storage(key);
  const int32_t n = key->limbs;
  const MontModulus<Limb> mod = key_modulus(key, l.m);
  load_octets(in, k, n, l.base);
  if (!limbs_below(l.base, l.m, n)) {
    return BN_NOT_REDUCED;
  }
  if (key->e == 0) {
    mont_one(l.m, n, key->modulus_bits, l.acc, l.scratch);
  } else {
    // base*R mod n as the product of base and R^2; then left to right over e.
    mont_mul_limbs(l.base, l.rr, mod, l.acc, l.scratch);
    memcpy(l.base, l.acc, static_cast<size_t>(n) * sizeof(Limb));
    for (int bit = 62 - __builtin_clzll(key->e); bit >= 0; bit--) {
      if (cancel_check_yields(cancel)) {
        return ENGINE_CANCELLED;
      }
      mont_square_limbs(l.acc, mod, l.acc, l.scratch);
      if ((key->e >> bit) & 1) {
        mont_mul_limbs(l.acc, l.base, mod, l.acc, l.scratch);
      }
    }
  }
  mont_mul_limbs(l.acc, l.unit, mod, l.acc, l.scratch);
  store_octets(l.acc, n, k, out);
  return BN_OK;
}

void mont_public_release(MontPublicKey *key) {
  if (key->storage != nullptr) {
    cinder_wipe_free(key->storage, key->storage_size);
  }
  memset(key, 0, sizeof(*key));
}
