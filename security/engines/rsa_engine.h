// rsa_engine.h: the raw RSA block engines. They transform whole blocks of
// exactly k octets (k = the modulus's octet length) and know nothing of
// padding; the method records of ALG_RSA_PUBLIC_RAW and ALG_RSA_PRIVATE_RAW
// name them.
//
// RsaPublicEngine binds a RsaPublicPrepared (the modulus and public exponent
// with n's Montgomery constants) and computes y = x^e mod n;
// RsaPrivateEngine binds a RsaPrivateKeyPrepared (the eight items of a
// RsaPrivateValue, loaded, with the constants of n, p and q) and computes
// y = x^d mod n by the Chinese remainder theorem, blinded, in time
// independent of the key and of x, and checked with e before it is written
// (rsa_engine_private.h; d serves when the check fails). The method records
// name the key info types that derive those values (rsa_prepared_keys.h), so
// a key computes them once, not for every block.
//
// Slots (engine codes):
// - context_size: ENGINE_BAD_MODULUS when the modulus has more than 2048
//   significant bits (leading zero octets do not count).
// - init: copies the prepared key into the context, beside the block buffer
//   and the working limbs: nothing is allocated, and the engine keeps
//   working when the key object is destroyed after the bind. The public engine refuses an
//   exponent of more than 64 significant bits with ENGINE_EXPONENT_TOO_LONG
//   (each of its bits costs every block a squaring).
// - update: collects input into blocks; each complete block is transformed
//   into exactly k octets of output (leading zeros kept). Per block:
//   ENGINE_OUTPUT_TOO_SMALL when fewer than k octets of output space remain,
//   ENGINE_BAD_INPUT for a block value >= n, ENGINE_BAD_MODULUS for an even
//   modulus or prime, ENGINE_BAD_KEY_INFO for a private key whose values
//   disagree so that no checked result exists, ENGINE_CANCELLED when the
//   cancel check fires. An error
//   ends the update at once: *out_len covers the blocks completed before it,
//   and the partly collected block is dropped.
// - final: *out_len = 0; ENGINE_BAD_INPUT_LENGTH when a partial block is held.
// - output_length: the input length rounded up to a multiple of k
//   (ENGINE_BAD_INPUT_LENGTH when that does not fit 32 bits).
// - block_size: k.
// - attach_context_destructor: none; the context owns nothing beyond itself,
//   and the framework wipes it when it is released.
#ifndef KIT_SECURITY_ENGINES_RSA_ENGINE_H
#define KIT_SECURITY_ENGINES_RSA_ENGINE_H

#include "security/framework/engine_ops.h"

// The largest modulus the engines accept, in bits.
constexpr uint32_t kRsaMaxModulusBits = 2048;
// The longest public exponent the public engine accepts, in bits.
constexpr int32_t kRsaMaxPublicExponentBits = 64;

extern const CipherEngineOps RsaPublicEngine;
extern const CipherEngineOps RsaPrivateEngine;

#endif  // KIT_SECURITY_ENGINES_RSA_ENGINE_H
