// mont_public.h: x^e mod n for a public key whose Montgomery constants are
// computed once, when the key is prepared, so that each block costs only its
// products: no division and no allocation.
#ifndef KIT_SECURITY_ENGINES_MONT_PUBLIC_H
#define KIT_SECURITY_ENGINES_MONT_PUBLIC_H

#include <stddef.h>
#include <stdint.h>

#include "security/engines/bigint.h"
#include "security/framework/base.h"

// A loaded public key: n and R^2 mod n in limbs at |constants| (storage the
// loader's caller owns), and the values that pick the kernels. Only read
// after mont_public_load, so threads may share it; each block works in
// limbs of its own (mont_public_work_size).
struct MontPublicKey {
  const void *constants;
  int32_t limbs;
  int32_t modulus_bits;
  uint64_t e;
  BnStatus unusable;  // BN_BAD_MODULUS (even n) or BN_NOT_REDUCED (n < 2), else BN_OK
  bool adx;
  uint64_t mu;
};

// Octets of constant storage and of working storage (per block in flight,
// and for the load itself) for a modulus of |n_len| octets.
size_t mont_public_constants_size(uint32_t n_len);
size_t mont_public_work_size(uint32_t n_len);

// mont_public_load: prepares |key| from the |n_len| big-endian octets of n
// (at most 2048 significant bits) and e, writing the constants to
// |constants| (mont_public_constants_size octets) with |work| as scratch.
// An even n or n < 2 loads, and every block then fails with the status
// bigint_mod_exp gives.
void mont_public_load(const uint8_t *n, uint32_t n_len, uint64_t e, void *constants, void *work,
                      MontPublicKey *key);

// mont_public_block: the |k| octets at |out| = x^e mod n for the |k|
// big-endian octets x at |in|, in |work| (mont_public_work_size octets for
// the key's modulus); BN_NOT_REDUCED when x >= n, ENGINE_CANCELLED when the
// cancel check asks.
BnStatus mont_public_block(const MontPublicKey *key, void *work, const uint8_t *in, uint32_t k,
                           uint8_t *out, const CancelCheck *cancel);

#endif  // KIT_SECURITY_ENGINES_MONT_PUBLIC_H
