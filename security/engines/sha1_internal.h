// sha1_internal.h: the SHA-1 compression kernels, visible to the tests so
// that each one is checked whichever the processor picks.
#ifndef KIT_SECURITY_ENGINES_SHA1_INTERNAL_H
#define KIT_SECURITY_ENGINES_SHA1_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "security/engines/sha1.h"

#if defined(__x86_64__) || defined(__i386__)
#define SHA1_HAVE_X86 1
#endif

enum Sha1Kernel {
  SHA1_KERNEL_PORTABLE,  // FIPS 180-1 section 7, over the state's W
  SHA1_KERNEL_SHA_NI,    // the x86 SHA extensions
};

// sha1_kernel_available: whether this processor can run |kernel|.
bool sha1_kernel_available(Sha1Kernel kernel);

// sha1_kernel_compress_blocks compresses |blocks| consecutive 64-octet blocks
// of |data| into state->H with |kernel| (which must be available); the
// portable kernel passes each block through state->W.
void sha1_kernel_compress_blocks(Sha1Kernel kernel, Sha1State *state, const uint8_t *data,
                                 size_t blocks);

#if SHA1_HAVE_X86
// The SHA extensions kernel (sha1_shani.cc). sha1_shani_available: whether
// the processor has them. The others need them: sha1_shani_blocks compresses
// |blocks| 64-octet blocks of |data| into H; sha1_shani_words compresses
// W[0..15] (words as numbers) into H.
bool sha1_shani_available();
void sha1_shani_blocks(uint32_t H[5], const uint8_t *data, size_t blocks);
void sha1_shani_words(uint32_t H[5], const uint32_t *W);
// sha1_shani_final writes to |out| the digest of the message whose chaining
// words are H and whose last |position| (0 to 63) octets are packed in W
// (words past them may hold anything), |bits_high|:|bits_low| bits long.
// Neither H nor W is changed.
void sha1_shani_final(const uint32_t H[5], const uint32_t W[16], uint32_t position,
                      uint32_t bits_high, uint32_t bits_low, uint8_t out[SHA1_DIGEST_LENGTH]);
#endif

#endif  // KIT_SECURITY_ENGINES_SHA1_INTERNAL_H
