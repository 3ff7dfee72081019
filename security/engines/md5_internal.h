// md5_internal.h: the MD5 compression kernels, visible to the tests so that
// each one is checked whichever the processor picks.
#ifndef KIT_SECURITY_ENGINES_MD5_INTERNAL_H
#define KIT_SECURITY_ENGINES_MD5_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "security/engines/md5.h"

enum Md5Kernel {
  MD5_KERNEL_PORTABLE,  // RFC 1321 section 3.4 over 32-bit integers
  MD5_KERNEL_AVX512,    // the same in vector registers with AVX-512VL
};

// md5_kernel_available: whether this processor can run |kernel|.
bool md5_kernel_available(Md5Kernel kernel);

// md5_kernel_compress_blocks compresses |blocks| consecutive 64-octet blocks
// of |data| into |state| (A, B, C, D) with |kernel|, which must be available.
// Message words or working variables may be left in the dead stack below the
// caller, which should run cinder_wipe_stack next.
void md5_kernel_compress_blocks(Md5Kernel kernel, uint32_t state[4], const uint8_t *data,
                                size_t blocks);

// md5_compress_blocks: the same with the fastest kernel this processor runs.
void md5_compress_blocks(uint32_t state[4], const uint8_t *data, size_t blocks);

#endif  // KIT_SECURITY_ENGINES_MD5_INTERNAL_H
