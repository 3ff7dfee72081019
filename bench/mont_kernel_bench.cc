// The BMI2/ADX Montgomery kernels against OpenSSL's Montgomery product in the
// same run: nanoseconds per square and per product of our kernel for each
// limb count of RSA primes and moduli beside BN_mod_mul_montgomery (which
// runs OpenSSL's own mulx kernels, squaring when both operands are the same
// number) on the same modulus and operands, each the median of paired rounds
// (ours, theirs, ...) with the median ratio of our rate over OpenSSL's (above
// 1: ours is faster). The results are compared before any figure is printed.
#include <openssl/bn.h>
#include <stdio.h>

#include <vector>

#include "bench/paired_rounds.h"
#include "security/engines/cpu_features.h"
#include "security/engines/mont_kernels.h"

namespace {

// The limbs of |bn|, least significant first.
std::vector<uint64_t> limbs_of(const BIGNUM *bn, int n) {
  std::vector<uint8_t> octets(8 * n);
  BN_bn2binpad(bn, octets.data(), static_cast<int>(octets.size()));
  std::vector<uint64_t> limbs(n);
  for (int i = 0; i < 8 * n; i++) {
    limbs[i / 8] |= static_cast<uint64_t>(octets[octets.size() - 1 - i]) << (8 * (i % 8));
  }
  return limbs;
}

void print(const char *what, int n, const paired_rounds::Rates &rates) {
  printf("%-7s %4d bits   ours %7.1f ns   OpenSSL %7.1f ns   ratio %.2f\n", what, 64 * n,
         1e9 / rates.ours, 1e9 / rates.theirs, rates.ratio);
}

// Our kernels and OpenSSL's on a random odd modulus of n limbs with its top bit
// set and random operands below it (in Montgomery form for both: the same
// limbs); false when a result differs.
template <int N>
bool compare(BN_CTX *ctx) {
  BIGNUM *m = BN_new(), *a = BN_new(), *b = BN_new(), *r = BN_new();
  BN_MONT_CTX *mont = BN_MONT_CTX_new();
  BN_rand(m, 64 * N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
  BN_rand_range(a, m);
  BN_rand_range(b, m);
  BN_MONT_CTX_set(mont, m, ctx);
  const std::vector<uint64_t> lm = limbs_of(m, N), la = limbs_of(a, N), lb = limbs_of(b, N);
  uint64_t inverse = 1;  // m[0]^-1 mod 2^64 by Newton steps
  for (int i = 0; i < 6; i++) {
    inverse *= 2 - lm[0] * inverse;
  }
  const mont::MontModulus<uint64_t> mod = mont::make_modulus(lm.data(), N, 0 - inverse, true);
  std::vector<uint64_t> x = la, t(mont::kernel_scratch_limbs(N));
  bool same = true;
  mont::mont_square_limbs(la.data(), mod, x.data(), t.data());
  BN_mod_mul_montgomery(r, a, a, mont, ctx);
  same = same && limbs_of(r, N) == x;
  mont::mont_mul_limbs(la.data(), lb.data(), mod, x.data(), t.data());
  BN_mod_mul_montgomery(r, a, b, mont, ctx);
  same = same && limbs_of(r, N) == x;
  if (same) {
    // Each operation feeds the next, as in an exponentiation.
    BIGNUM *y = BN_dup(a);
    x = la;
    const paired_rounds::Rates square = paired_rounds::measure(
        [&] { mont::mont_square_limbs(x.data(), mod, x.data(), t.data()); },
        [&] { BN_mod_mul_montgomery(y, y, y, mont, ctx); }, 21, 0.04);
    const paired_rounds::Rates mul = paired_rounds::measure(
        [&] { mont::mont_mul_limbs(x.data(), lb.data(), mod, x.data(), t.data()); },
        [&] { BN_mod_mul_montgomery(y, y, b, mont, ctx); }, 21, 0.04);
    print("square", N, square);
    print("product", N, mul);
    BN_free(y);
  }
  BN_MONT_CTX_free(mont);
  BN_free(m);
  BN_free(a);
  BN_free(b);
  BN_free(r);
  return same;
}

}  // namespace

int main() {
  if (!cpu_has_adx()) {
    printf("this processor has no BMI2/ADX: nothing to compare\n");
    return 0;
  }
  BN_CTX *ctx = BN_CTX_new();
  const bool same = compare<4>(ctx) && compare<8>(ctx) && compare<16>(ctx) && compare<32>(ctx);
  BN_CTX_free(ctx);
  if (!same) {
    printf("our kernels and OpenSSL's disagree\n");
    return 1;
  }
  return 0;
}
