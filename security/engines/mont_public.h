// mont_public.h: x^e mod n for a public key whose Montgomery constants are
// computed once, when the RSA public engine binds the key, so that each block
// costs only its products: no division and no allocation.
#ifndef KIT_SECURITY_ENGINES_MONT_PUBLIC_H
#define KIT_SECURITY_ENGINES_MONT_PUBLIC_H

#include <stddef.h>
#include <stdint.h>

#include "security/engines/bigint.h"
#include "security/framework/base.h"

// A loaded public key. After mont_public_load it is only read, except for
// its working limbs, which a block overwrites (one block at a time).
struct MontPublicKey {
  void *storage;        // n, R^2 mod n and the working limbs, in limbs
  size_t storage_size;  // octets
  int32_t limbs;
  int32_t modulus_bits;
  uint64_t e;
  BnStatus unusable;    // BN_BAD_MODULUS (even n) or BN_NOT_REDUCED (n < 2), else BN_OK
  bool adx;
  uint64_t mu;
};

// mont_public_load: prepares |key| from the |n_len| big-endian octets of n
// (at most 2048 significant bits) and e. An even n or n < 2 loads, and every
// block then fails with the status bigint_mod_exp gives. BN_NO_MEMORY when
// memory runs out.
BnStatus mont_public_load(const uint8_t *n, uint32_t n_len, uint64_t e, MontPublicKey *key);

// mont_public_block: the |k| octets at |out| = x^e mod n for the |k|
// big-endian octets x at |in|; BN_NOT_REDUCED when x >= n, ENGINE_CANCELLED
// when the cancel check asks.
BnStatus mont_public_block(MontPublicKey *key, const uint8_t *in, uint32_t k, uint8_t *out,
                           const CancelCheck *cancel);

// mont_public_release: zeroes and frees the storage; |key| may be half loaded.
void mont_public_release(MontPublicKey *key);

#endif  // KIT_SECURITY_ENGINES_MONT_PUBLIC_H
