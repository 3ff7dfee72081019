// rsa_engine_private.h: the private-key block of RsaPrivateEngine, blinded
// and checked.
//
// Secret: the private exponent d, the primes p and q, dP, dQ, qInv, the
// blinding factor and every intermediate. Public: n, e, the input block and
// (once checked) the result.
#ifndef KIT_SECURITY_ENGINES_RSA_ENGINE_PRIVATE_H
#define KIT_SECURITY_ENGINES_RSA_ENGINE_PRIVATE_H

#include <stddef.h>
#include <stdint.h>

#include "security/engines/bigint.h"
#include "security/engines/mont_crt.h"
#include "security/engines/mont_internal.h"
#include "security/framework/base.h"
#include "security/framework/key_types.h"

// Limb blocks placed inside a larger block (a context, a key's copy) start
// at offsets rounded up to 16 octets.
constexpr size_t round_up16(size_t size) { return (size + 15) / 16 * 16; }

// The integers of a private key, in the order of RsaPrivateValue.
enum { KEY_N, KEY_E, KEY_D, KEY_P, KEY_Q, KEY_DP, KEY_DQ, KEY_QINV, KEY_INTEGERS };

// The 32-bit words whose product r blinds each block.
constexpr int kRsaBlindingWords = 4;
static_assert(kRsaBlindingWords <= kCrtMaxBlindingWords);

// A private key made ready for its blocks by rsa_private_prepare: its eight
// integers, and the Montgomery constants of n, p and q with the kernels that
// serve them. Blocks only read it, so threads may share it. It points into
// itself: it stays where it was prepared.
struct RsaPrivatePrepared {
  BigInt key[KEY_INTEGERS];
  BnStatus unusable;  // BN_BAD_MODULUS for an even n, p or q (each block fails so), else BN_OK
  MontLimbs kernels;
  void *constants;  // one allocation of constants_size octets, wiped when released
  size_t constants_size;
};

// rsa_private_prepare: loads the eight big-endian items of |value| into
// *out and computes the constants for the kernels |limbs|. A key with an
// even n, p or q prepares, and its blocks fail. BN_NO_MEMORY, and then *out
// holds nothing.
BnStatus rsa_private_prepare(MontLimbs limbs, const RsaPrivateValue *value,
                             RsaPrivatePrepared *out);

// rsa_private_copy_size: the octets rsa_private_copy needs for |key|.
size_t rsa_private_copy_size(const RsaPrivatePrepared *key);

// rsa_private_copy: a copy of |key| at |memory| (rsa_private_copy_size
// octets, 16-aligned) that refers to nothing of the original, so that the
// key may be released while the copy is in use (an engine bound to a key
// keeps working when the key is destroyed). Returns the copy; the caller
// wipes |memory| when it is done (the copy owns no allocation).
const RsaPrivatePrepared *rsa_private_copy(const RsaPrivatePrepared *key, void *memory);

// rsa_private_release wipes and frees what *key holds and empties it.
void rsa_private_release(RsaPrivatePrepared *key);

// rsa_private_block: out = in^d mod n, as exactly k octets, for the k octets
// at |in| (a value below n, which the caller has checked; |in| may be |out|).
// - Blinding: the exponentiation sees x * r^e mod n, never x; the result is
//   multiplied by r^-1. r is the product of kRsaBlindingWords words drawn
//   from SHA-1 of d and the input, so it is unpredictable without the key
//   and the engine needs no source of randomness.
// - Private exponentiation by the CRT (mont_crt.h).
// - Check: the result y must satisfy y^e mod n = x. If it does not (a key
//   with inconsistent CRT values, or a fault in the arithmetic), y is
//   computed again from d without the CRT and checked again; if that fails
//   too the status is ENGINE_BAD_KEY_INFO. Nothing reaches |out| unless the
//   check holds, and every intermediate is wiped.
// Other statuses: the key's |unusable|; BN_NO_MEMORY; ENGINE_CANCELLED.
BnStatus rsa_private_block(const RsaPrivatePrepared *key, const uint8_t *in, uint32_t k,
                           uint8_t *out, const CancelCheck *cancel);

#if defined(KIT_RSA_FAULT_TESTING)
// Test builds only: rsa_fault_inject is called with each private-key result
// before it is checked (the CRT result, then the one without the CRT), so a
// test can corrupt it as a fault in the arithmetic would.
enum RsaFaultPoint { RSA_FAULT_CRT, RSA_FAULT_WITHOUT_CRT };
void rsa_fault_inject(RsaFaultPoint point, void *limbs, size_t size);
#endif

#endif  // KIT_SECURITY_ENGINES_RSA_ENGINE_PRIVATE_H
