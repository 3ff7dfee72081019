// mont_adx.h: Montgomery kernels for x86-64 processors with BMI2 and ADX,
// as inline assembly for the fixed limb counts of RSA primes and moduli, and
// assembly sources for 8 and 16 limbs (mont_adx8.S, mont_adx16.S,
// mont_adx16_square.S). The caller picks them at run time (cpu_features.h).
#ifndef KIT_SECURITY_ENGINES_MONT_ADX_H
#define KIT_SECURITY_ENGINES_MONT_ADX_H

#include "security/engines/mont_limbs.h"

#if defined(__x86_64__)
#include <utility>

namespace mont {

// Kernels for x86-64 processors with BMI2 and ADX (chosen at run time): mulx
// leaves the flags alone, so adcx (carry flag) and adox (overflow flag) run
// two carry chains through one unrolled sweep, one for the low and one for the
// high halves of the products. The sweeps are unrolled by the assembler
// (.rept) for the fixed limb counts of RSA primes and moduli.
// One step of a row: r8 = low half of rdx * x + src + CF, plus the previous
// high half + OF, stored to dst. The high halves alternate between r9 and r10
// (kit_p says which receives this one) so that no register copy is needed;
// KIT_ADX_ROW_END leaves the last high half in r10. Registers: rdx the
// multiplier, rax zero, r8 the low half.
#define KIT_ADX_STEP(x, src, dst) \
  ".if kit_p == 0\n\t"            \
  "mulx " x ", %%r8, %%r9\n\t"    \
  "adcx " src ", %%r8\n\t"        \
  "adox %%r10, %%r8\n\t"          \
  ".else\n\t"                     \
  "mulx " x ", %%r8, %%r10\n\t"   \
  "adcx " src ", %%r8\n\t"        \
  "adox %%r9, %%r8\n\t"           \
  ".endif\n\t"                    \
  "movq %%r8, " dst "\n\t"        \
  ".set kit_p, 1 - kit_p\n\t"
#define KIT_ADX_ROW_END ".if kit_p == 1\n\tmovq %%r9, %%r10\n\t.endif\n\t"

// r = a * b * R^-1 mod m for N limbs: per limb of b, t += a * b[i], then
// t = (t + u * m) / 2^64 with u = t[0] * mu. t holds N + 2 limbs and stays
// below 2m (N + 1 limbs) between the limbs of b. The lowest limb also travels
// in a register (t0), and u is computed as soon as it is known: the step from
// one limb of b to the next is the critical path for RSA sizes.
template <int32_t N>
void mont_mul_adx(const uint64_t *a, const uint64_t *b, const uint64_t *m, int32_t, uint64_t mu,
                  uint64_t *r, uint64_t *t) {
  memset(t, 0, static_cast<size_t>(N + 2) * sizeof(uint64_t));
  uint64_t t0 = 0;
  for (int32_t i = 0; i < N; i++) {
    __asm__ volatile(
        "movq %[bi], %%rdx\n\t"
        "xorl %%eax, %%eax\n\t"
        "xorl %%r10d, %%r10d\n\t"
        ".set kit_p, 0\n\t"
        KIT_ADX_STEP("(%[a])", "%[t0]", "(%[t])")
        "movq %%r8, %[t0]\n\t"
        "movq %%r8, %%r11\n\t"
        ".set kit_j, 1\n\t"
        ".rept %c[n]-1\n\t"
        KIT_ADX_STEP("kit_j*8(%[a])", "kit_j*8(%[t])", "kit_j*8(%[t])")
        ".set kit_j, kit_j+1\n\t"
        ".endr\n\t"
        KIT_ADX_ROW_END
        // t[N] += high half and both carries; t[N + 1] takes what is left.
        "movq %c[n]*8(%[t]), %%r8\n\t"
        "adcx %%r10, %%r8\n\t"
        "adox %%rax, %%r8\n\t"
        "movq %%r8, %c[n]*8(%[t])\n\t"
        "movl $0, %%r9d\n\t"
        "adcx %%rax, %%r9\n\t"
        "adox %%rax, %%r9\n\t"
        "movq %%r9, (%c[n]+1)*8(%[t])\n\t"
        // u = t[0] * mu: its input is ready since the first step, but imul
        // writes the flags, so it waits until both chains are closed.
        "imulq %[mu], %%r11\n\t"
        // t = (t + u * m) / 2^64, shifting down as it goes.
        "movq %%r11, %%rdx\n\t"
        "xorl %%eax, %%eax\n\t"
        "mulx (%[m]), %%r8, %%r10\n\t"
        "adcx %[t0], %%r8\n\t"
        ".set kit_p, 0\n\t"
        KIT_ADX_STEP("8(%[m])", "8(%[t])", "(%[t])")
        "movq %%r8, %[t0]\n\t"
        ".set kit_j, 2\n\t"
        ".rept %c[n]-2\n\t"
        KIT_ADX_STEP("kit_j*8(%[m])", "kit_j*8(%[t])", "(kit_j-1)*8(%[t])")
        ".set kit_j, kit_j+1\n\t"
        ".endr\n\t"
        KIT_ADX_ROW_END
        "movq %c[n]*8(%[t]), %%r8\n\t"
        "adcx %%r10, %%r8\n\t"
        "adox %%rax, %%r8\n\t"
        "movq %%r8, (%c[n]-1)*8(%[t])\n\t"
        "movq (%c[n]+1)*8(%[t]), %%r9\n\t"
        "adcx %%rax, %%r9\n\t"
        "adox %%rax, %%r9\n\t"
        "movq %%r9, %c[n]*8(%[t])\n\t"
        "movq %%rax, (%c[n]+1)*8(%[t])\n\t"
        : [t0] "+r"(t0)
        : [a] "r"(a), [m] "r"(m), [t] "r"(t), [bi] "r"(b[i]), [mu] "r"(mu), [n] "i"(N)
        : "rax", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
  }
  reduce_once(t, m, N, r);
}

// The kernels in assembly sources: for 8 limbs (mont_adx8.S) the whole
// accumulator in registers; for 16 (mont_adx16.S) the low eight limbs of the
// product's accumulator and of a square's reduction, and the square itself
// (mont_adx16_square.S) in a window of eight registers.
extern "C" {
void kit_mont_mul_adx8(const uint64_t *a, const uint64_t *b, const uint64_t *m, int32_t n,
                       uint64_t mu, uint64_t *r, uint64_t *t);
void kit_mont_square_adx8(const uint64_t *a, const uint64_t *m, int32_t n, uint64_t mu,
                          uint64_t *r, uint64_t *t);
void kit_mont_mul_adx16(const uint64_t *a, const uint64_t *b, const uint64_t *m, int32_t n,
                        uint64_t mu, uint64_t *r, uint64_t *t);
// t[0 .. 31] = a^2 (mont_adx16_square.S).
void kit_square_product_adx16(const uint64_t *a, uint64_t *t);
// r = t * R^-1 mod m for a product t of 32 limbs below m * R; r is not t.
void kit_mont_redc_adx16(const uint64_t *t, const uint64_t *m, uint64_t mu, uint64_t *r);
}

template <>
inline void mont_mul_adx<8>(const uint64_t *a, const uint64_t *b, const uint64_t *m, int32_t n,
                            uint64_t mu, uint64_t *r, uint64_t *t) {
  kit_mont_mul_adx8(a, b, m, n, mu, r, t);
}

template <>
inline void mont_mul_adx<16>(const uint64_t *a, const uint64_t *b, const uint64_t *m, int32_t n,
                             uint64_t mu, uint64_t *r, uint64_t *t) {
  kit_mont_mul_adx16(a, b, m, n, mu, r, t);
}

// Square, first half: row I of the cross products, t[2I + 1 .. I + N - 1] +=
// a[I] * a[I + 1 .. N - 1], its top limb written to t[I + N] (no row before
// reached it).
template <int32_t N, int32_t I>
__attribute__((always_inline)) inline void square_cross_row(const uint64_t *a, uint64_t *t) {
  __asm__ volatile(
      "movq %c[ai]*8(%[a]), %%rdx\n\t"
      "xorl %%eax, %%eax\n\t"
      "xorl %%r10d, %%r10d\n\t"
      ".set kit_j, 0\n\t"
      ".set kit_p, 0\n\t"
      ".rept %c[count]\n\t"
      KIT_ADX_STEP("(%c[ai]+1+kit_j)*8(%[a])", "(%c[to]+kit_j)*8(%[t])",
                   "(%c[to]+kit_j)*8(%[t])")
      ".set kit_j, kit_j+1\n\t"
      ".endr\n\t"
      KIT_ADX_ROW_END
      "adcx %%rax, %%r10\n\t"
      "adox %%rax, %%r10\n\t"
      "movq %%r10, (%c[ai]+%c[n])*8(%[t])\n\t"
      :
      : [a] "r"(a), [t] "r"(t), [ai] "i"(I), [to] "i"(2 * I + 1), [count] "i"(N - 1 - I),
        [n] "i"(N)
      : "rax", "rdx", "r8", "r9", "r10", "cc", "memory");
}

// t[0 .. 2N - 1] = a^2: the cross products once, then doubled (the adcx
// chain) with the squares a[i]^2 added (the adox chain); t[2N] = 0.
template <int32_t N>
__attribute__((always_inline)) inline void square_product_adx(const uint64_t *a, uint64_t *t) {
  memset(t, 0, static_cast<size_t>(2 * N + 1) * sizeof(uint64_t));
  [&]<int32_t... I>(std::integer_sequence<int32_t, I...>) {
    (square_cross_row<N, I>(a, t), ...);
  }(std::make_integer_sequence<int32_t, N - 1>());
  __asm__ volatile(
      "xorl %%eax, %%eax\n\t"
      ".set kit_i, 0\n\t"
      ".rept %c[n]\n\t"
      "movq kit_i*8(%[a]), %%rdx\n\t"
      "mulx %%rdx, %%r8, %%r9\n\t"
      "movq (2*kit_i)*8(%[t]), %%r10\n\t"
      "adcx %%r10, %%r10\n\t"
      "adox %%r8, %%r10\n\t"
      "movq %%r10, (2*kit_i)*8(%[t])\n\t"
      "movq (2*kit_i+1)*8(%[t]), %%r10\n\t"
      "adcx %%r10, %%r10\n\t"
      "adox %%r9, %%r10\n\t"
      "movq %%r10, (2*kit_i+1)*8(%[t])\n\t"
      ".set kit_i, kit_i+1\n\t"
      ".endr\n\t"
      :
      : [a] "r"(a), [t] "r"(t), [n] "i"(N)
      : "rax", "rdx", "r8", "r9", "r10", "cc", "memory");
}

// r = a^2 * R^-1 mod m for N limbs: the square, then N reduction rows each
// clearing limb i, its overflow carried in |top| to the next row's top limb.
// t holds 2N + 1 limbs.
template <int32_t N>
void mont_square_adx(const uint64_t *a, const uint64_t *m, int32_t, uint64_t mu, uint64_t *r,
                     uint64_t *t) {
  square_product_adx<N>(a, t);
  // Limb i, the one row i clears, travels in a register from the row before.
  uint64_t low = t[0];
  uint64_t top = 0;
  for (int32_t i = 0; i < N; i++) {
    __asm__ volatile(
        "movq %[low], %%rdx\n\t"
        "imulq %[mu], %%rdx\n\t"
        "xorl %%eax, %%eax\n\t"
        "mulx (%[m]), %%r8, %%r10\n\t"
        "adcx %[low], %%r8\n\t"
        ".set kit_p, 0\n\t"
        KIT_ADX_STEP("8(%[m])", "8(%[t])", "8(%[t])")
        "movq %%r8, %[low]\n\t"
        ".set kit_j, 2\n\t"
        ".rept %c[n]-2\n\t"
        KIT_ADX_STEP("kit_j*8(%[m])", "kit_j*8(%[t])", "kit_j*8(%[t])")
        ".set kit_j, kit_j+1\n\t"
        ".endr\n\t"
        KIT_ADX_ROW_END
        // t[N] += high half, both carries and the previous row's overflow.
        "movq %c[n]*8(%[t]), %%r8\n\t"
        "adcx %%r10, %%r8\n\t"
        "adox %%rax, %%r8\n\t"
        "movl $0, %%r9d\n\t"
        "adcx %%rax, %%r9\n\t"
        "adox %%rax, %%r9\n\t"
        "addq %[top], %%r8\n\t"
        "adcq %%rax, %%r9\n\t"
        "movq %%r8, %c[n]*8(%[t])\n\t"
        "movq %%r9, %[top]\n\t"
        : [top] "+r"(top), [low] "+r"(low)
        : [m] "r"(m), [t] "r"(t + i), [mu] "r"(mu), [n] "i"(N)
        : "rax", "rdx", "r8", "r9", "r10", "cc", "memory");
  }
  t[2 * N] = top;
  reduce_once(t + N, m, N, r);
}

template <>
inline void mont_square_adx<8>(const uint64_t *a, const uint64_t *m, int32_t n, uint64_t mu,
                               uint64_t *r, uint64_t *t) {
  kit_mont_square_adx8(a, m, n, mu, r, t);
}

// The 16-limb square: the product, then its reduction, both in assembly.
template <>
inline void mont_square_adx<16>(const uint64_t *a, const uint64_t *m, int32_t, uint64_t mu,
                                uint64_t *r, uint64_t *t) {
  kit_square_product_adx16(a, t);
  kit_mont_redc_adx16(t, m, mu, r);
}

}  // namespace mont

#endif
#endif  // KIT_SECURITY_ENGINES_MONT_ADX_H
