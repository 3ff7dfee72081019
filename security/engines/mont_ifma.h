// mont_ifma.h: the AVX-512 IFMA Montgomery kernel for moduli of 512 and
// 1024 bits, two products at a time (x86-64 builds only; chosen at run time).
//
// Values are 52-bit limbs in vectors of four: 3 vectors (624 bits) for
// 512-bit moduli, 5 (1040 bits) for 1024 bits; R
// is 2^(52 * limbs). The kernel is an "almost Montgomery" product: for a,
// b < 2m it returns a value below 2m congruent to a * b * R^-1, with no final
// subtraction; 4m < R keeps it in that range from one product to the next.
// The product with 1 of a value below 2m is at most m, and equals m only for
// a multiple of m. Its time and memory access do not depend on the values.
#ifndef KIT_SECURITY_ENGINES_MONT_IFMA_H
#define KIT_SECURITY_ENGINES_MONT_IFMA_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KIT_MONT_IFMA 1

#include <stdint.h>

#include "security/engines/cpu_features.h"

// The most 52-bit limbs a value takes (1024-bit moduli).
constexpr int32_t kIfmaLimbs = 20;
constexpr int32_t kIfmaLimbBits = 52;
// The words of the largest moduli the kernel serves (1024 bits, so 4m < R).
constexpr int32_t kIfmaModulusWords = 32;

struct IfmaModulus {
  uint64_t m[kIfmaLimbs];
  uint64_t k0;      // -m^-1 mod 2^52
  int32_t vectors;  // 3 or 5
};

// ifma_vectors_for: the vectors for a modulus of |limbs64| 64-bit limbs (8 or
// 16), 0 for any other size, which the kernel does not serve.
int32_t ifma_vectors_for(int32_t limbs64);

// ifma_modulus_init: the limbs of m (odd, |limbs64| 64-bit limbs, a size
// ifma_vectors_for serves) and its constant from mu64 = -m^-1 mod 2^64.
void ifma_modulus_init(const uint64_t *m, int32_t limbs64, uint64_t mu64, IfmaModulus *mod);

// ifma_from_limbs: the 4 * |vectors| 52-bit limbs of x (|limbs64| 64-bit limbs).
void ifma_from_limbs(const uint64_t *x, int32_t limbs64, int32_t vectors, uint64_t *limbs);
// ifma_to_limbs: x (|limbs64| 64-bit limbs) = the value of the 52-bit limbs,
// whose bits beyond x's must be 0.
void ifma_to_limbs(const uint64_t *limbs, int32_t vectors, int32_t limbs64, uint64_t *x);

// ifma_mont_mul_pair: r0 = a0 * b0 * R^-1 modulo m0 and r1 = a1 * b1 * R^-1
// modulo m1 (moduli of the same size), both as above. Each r may be its a
// or b.
void ifma_mont_mul_pair(const uint64_t *a0, const uint64_t *b0, const IfmaModulus &m0,
                        uint64_t *r0, const uint64_t *a1, const uint64_t *b1,
                        const IfmaModulus &m1, uint64_t *r1);

// ifma_select: out = entry |index| of a table of |entries| entries of
// 4 * |vectors| limbs, reading every entry under a mask (the index is secret).
void ifma_select(const uint64_t *table, int32_t entries, int32_t vectors, uint32_t index,
                 uint64_t *out);

// ifma_normalise: the kernel's last step on its own (5 vectors), for tests:
// limbs = the value of 20 lanes of any 64-bit values at 52-bit steps, which must be
// below 2^1040.
void ifma_normalise(const uint64_t *lanes, uint64_t *limbs);

#endif
#endif  // KIT_SECURITY_ENGINES_MONT_IFMA_H
