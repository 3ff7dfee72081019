// Cross-checks of the big-number and Montgomery operations against GMP on
// thousands of deterministic operands of 1 to 70 words, rich in 0 and
// 0xFFFFFFFF words; every input must be unchanged afterwards.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/engines/bigint.h"
#include "security/engines/bigint_test_util.h"
#include "security/engines/mont.h"
#include "security/engines/mont_internal.h"
#include "security/engines/rsa_engine_private.h"

namespace {

// An mpz_t freed on scope exit.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const BigInt *a) : Mpz() { mpz_import(z, a->length, -1, 4, 0, 0, a->words); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
  std::string hex() const {
    char *text = mpz_get_str(nullptr, 16, z);
    std::string out(text);
    free(text);
    return out;
  }
};

// GMP prints zero as "0", so load hands set_hex an empty string in its place and zero reaches the
// Big as no digits at all. Any other value is passed as GMP's lowercase hex.
void load(const Mpz &value, Big *out) { out->set_hex(value.hex() == "0" ? "" : value.hex()); }

// Operand pairs for the two-operand operations.
class BigIntVsGmp : public ::testing::Test {
 protected:
  // A fixed seed, so every run draws the same operands and a failing SCOPED_TRACE can be
  // reproduced.
  OperandSource source{0x9e3779b97f4a7c15};

  // Draws a word count of at most max_words from the source, then that many words, so sizes and
  // values both vary from round to round.
  void random(Big *x, int max_words = 70) { x->set_words(source.words(source.size(max_words))); }
};

TEST_F(BigIntVsGmp, AddSubMul) {
  for (int round = 0; round < 3000; round++) {
    Big a, b;
    random(&a);
    random(&b);
    SCOPED_TRACE(hex_of(&a) + " , " + hex_of(&b));
    Snapshot sa(&a), sb(&b);
    Mpz za(&a), zb(&b), want;
    Big r;

    // The result r is reused by the add, sub and mul below; each operation must fully overwrite it
    // and leave it normalised.
    ASSERT_EQ(bigint_add(&a, &b, &r), BN_OK);
    mpz_add(want.z, za.z, zb.z);
    ASSERT_EQ(hex_of(&r), want.hex());
    ASSERT_TRUE(is_normalised(&r));

    // Subtraction is unsigned: when a < b, no result is compared and only BN_NEGATIVE_RESULT is
    // expected.
    BnStatus status = bigint_sub(&a, &b, &r);
    if (mpz_cmp(za.z, zb.z) < 0) {
      ASSERT_EQ(status, BN_NEGATIVE_RESULT);
    } else {
      ASSERT_EQ(status, BN_OK);
      mpz_sub(want.z, za.z, zb.z);
      ASSERT_EQ(hex_of(&r), want.hex());
      ASSERT_TRUE(is_normalised(&r));
    }

    ASSERT_EQ(bigint_mul(&a, &b, &r), BN_OK);
    mpz_mul(want.z, za.z, zb.z);
    ASSERT_EQ(hex_of(&r), want.hex());
    ASSERT_TRUE(is_normalised(&r));
    ASSERT_TRUE(sa.same_as(&a) && sb.same_as(&b));
  }
}

TEST_F(BigIntVsGmp, DivideModModWord) {
  for (int round = 0; round < 3000; round++) {
    Big a, d;
    random(&a);
    random(&d);
    SCOPED_TRACE(hex_of(&a) + " / " + hex_of(&d));
    Snapshot sa(&a), sd(&d);
    Mpz za(&a), zd(&d), want_q, want_r;
    Big q, r, m;
    // A zero divisor is reported differently by the two calls: divide answers BN_DIVIDE_BY_ZERO
    // and mod answers BN_BAD_MODULUS.
    if (mpz_sgn(zd.z) == 0) {
      ASSERT_EQ(bigint_divide(&a, &d, &q, &r), BN_DIVIDE_BY_ZERO);
      ASSERT_EQ(bigint_mod(&a, &d, &m), BN_BAD_MODULUS);
      continue;
    }
    // Both operands are non-negative, so GMP's truncating division gives the same quotient and
    // remainder as floor division.
    mpz_tdiv_qr(want_q.z, want_r.z, za.z, zd.z);
    ASSERT_EQ(bigint_divide(&a, &d, &q, &r), BN_OK);
    ASSERT_EQ(hex_of(&q), want_q.hex());
    ASSERT_EQ(hex_of(&r), want_r.hex());
    ASSERT_TRUE(is_normalised(&q) && is_normalised(&r));
    ASSERT_EQ(bigint_mod(&a, &d, &m), BN_OK);
    ASSERT_EQ(hex_of(&m), want_r.hex());

    const uint32_t w = source.word();
    // The sentinel lets a call that fails to write rem show up as a mismatch.
    uint32_t rem = 0xDEADBEEF;
    if (w == 0) {
      ASSERT_EQ(bigint_mod_word(&a, w, &rem), BN_BAD_MODULUS);
    } else {
      ASSERT_EQ(bigint_mod_word(&a, w, &rem), BN_OK);
      ASSERT_EQ(rem, mpz_fdiv_ui(za.z, w));
      // Maps any word into 1..0xFFFF, so the small-divisor path is hit as well; for example, w =
      // 0x10000 gives 0x10000 % 0xFFFF = 1, so small = 2.
      const uint32_t small = 1 + w % 0xFFFF;  // the 16-bit range too
      ASSERT_EQ(bigint_mod_word(&a, small, &rem), BN_OK);
      ASSERT_EQ(rem, mpz_fdiv_ui(za.z, small));
    }
    ASSERT_TRUE(sa.same_as(&a) && sd.same_as(&d));
  }
}

TEST_F(BigIntVsGmp, GcdAndInverse) {
  int inverses = 0;
  for (int round = 0; round < 2000; round++) {
    Big a, m;
    random(&a, 40);
    random(&m, 40);
    SCOPED_TRACE(hex_of(&a) + " , " + hex_of(&m));
    Snapshot sa(&a), sm(&m);
    Mpz za(&a), zm(&m), want;
    Big g, r;
    // The gcd of two zeros is undefined and must be refused with BN_ZERO_GCD; a single zero
    // operand still gives a gcd.
    if (mpz_sgn(za.z) == 0 && mpz_sgn(zm.z) == 0) {
      ASSERT_EQ(bigint_gcd(&a, &m, &g), BN_ZERO_GCD);
    } else {
      ASSERT_EQ(bigint_gcd(&a, &m, &g), BN_OK);
      mpz_gcd(want.z, za.z, zm.z);
      ASSERT_EQ(hex_of(&g), want.hex());
    }

    // Reduce a so that most pairs reach the extended algorithm.
    Big reduced;
    // mod_inverse wants its operand below the modulus. With a zero modulus there is nothing to
    // reduce by, so a is copied unchanged and only BN_BAD_MODULUS is expected.
    if (mpz_sgn(zm.z) != 0) {
      Mpz zr;
      mpz_mod(zr.z, za.z, zm.z);
      load(zr, &reduced);
    } else {
      ASSERT_EQ(bigint_copy(&a, &reduced), BN_OK);
    }
    Mpz zreduced(&reduced);
    BnStatus status = bigint_mod_inverse(&reduced, &m, &r);
    if (mpz_sgn(zm.z) == 0) {
      ASSERT_EQ(status, BN_BAD_MODULUS);
    } else if (mpz_invert(want.z, zreduced.z, zm.z) == 0 ||
               (mpz_cmp_ui(zm.z, 1) != 0 && mpz_sgn(zreduced.z) == 0)) {
      ASSERT_EQ(status, BN_NO_INVERSE);
    } else {
      ASSERT_EQ(status, BN_OK);
      // mpz_invert's result is brought into [0, m) so it compares digit for digit with the
      // engine's.
      mpz_mod(want.z, want.z, zm.z);
      ASSERT_EQ(hex_of(&r), want.hex());
      inverses++;
    }
    // An operand that is not below m must be refused with BN_NOT_REDUCED rather than reduced
    // silently.
    if (mpz_sgn(zm.z) != 0 && mpz_cmp(za.z, zm.z) >= 0) {
      ASSERT_EQ(bigint_mod_inverse(&a, &m, &r), BN_NOT_REDUCED);
    }
    ASSERT_TRUE(sa.same_as(&a) && sm.same_as(&m));
  }
  // Makes sure the success path actually ran often, not just the refusals.
  EXPECT_GT(inverses, 500);
}

TEST_F(BigIntVsGmp, ModSubModMul) {
  for (int round = 0; round < 2000; round++) {
    Big a, b, m;
    random(&a, 30);
    random(&b, 30);
    random(&m, 20);
    // Skips a zero modulus; a and b are left unreduced, up to 30 words against at most 20.
    if (m.length == 1 && m.words[0] == 0) {
      continue;
    }
    SCOPED_TRACE(hex_of(&a) + " , " + hex_of(&b) + " mod " + hex_of(&m));
    Mpz za(&a), zb(&b), zm(&m), want;
    Big r;
    ASSERT_EQ(bigint_mod_sub(&a, &b, &m, &r), BN_OK);
    // mpz_mod always returns a value in [0, m), so a < b still expects a non-negative residue.
    mpz_sub(want.z, za.z, zb.z);
    mpz_mod(want.z, want.z, zm.z);
    ASSERT_EQ(hex_of(&r), want.hex());
    ASSERT_EQ(bigint_mod_mul(&a, &b, &m, &r), BN_OK);
    mpz_mul(want.z, za.z, zb.z);
    mpz_mod(want.z, want.z, zm.z);
    ASSERT_EQ(hex_of(&r), want.hex());
  }
}

// An odd modulus of 1 to |max_words| words and a base below it.
void odd_modulus_and_base(OperandSource &source, int max_words, Big *m, Big *base) {
  // Setting bit 0 makes the modulus odd, as Montgomery arithmetic needs. A modulus of 1 becomes 3,
  // so it always exceeds 1.
  m->set_words(source.words(source.size(max_words)));
  ASSERT_EQ(bigint_set_bit(0, m), BN_OK);
  if (m->length == 1 && m->words[0] == 1) {
    ASSERT_EQ(bigint_set_bit(1, m), BN_OK);
  }
  Big raw, q;
  raw.set_words(source.words(source.size(max_words)));
  // The base is the remainder of a random value divided by m, so it always lies below m.
  ASSERT_EQ(bigint_divide(&raw, m, &q, base), BN_OK);
}

TEST_F(BigIntVsGmp, MontgomeryProductAndSquare) {
  for (int round = 0; round < 2000; round++) {
    Big m, a, b;
    odd_modulus_and_base(source, 70, &m, &a);
    Big raw, q;
    raw.set_words(source.words(source.size(70)));
    ASSERT_EQ(bigint_divide(&raw, &m, &q, &b), BN_OK);
    SCOPED_TRACE(hex_of(&a) + " , " + hex_of(&b) + " mod " + hex_of(&m));
    Snapshot sa(&a), sb(&b), sm(&m);
    Mpz za(&a), zb(&b), zm(&m), r_inverse, want;
    // R = 2^(32 * length) for the modulus's word count. Its inverse mod m exists because m is odd.
    mpz_setbit(r_inverse.z, 32 * m.length);
    ASSERT_NE(mpz_invert(r_inverse.z, r_inverse.z, zm.z), 0);

    uint32_t mu;
    ASSERT_EQ(bigint_mont_constant(&m, &mu), BN_OK);
    // mu must satisfy mu * m0 = -1 mod 2^32. For example, m0 = 1 needs mu = 0xFFFFFFFF, and the
    // product is 0xFFFFFFFF.
    ASSERT_EQ(static_cast<uint32_t>(mu * m.words[0]), 0xFFFFFFFFu);
    Big r;
    // A Montgomery product yields a * b * R^-1 mod m, not a * b mod m.
    ASSERT_EQ(bigint_mont_mul(&a, &b, &m, mu, &r), BN_OK);
    mpz_mul(want.z, za.z, zb.z);
    mpz_mul(want.z, want.z, r_inverse.z);
    mpz_mod(want.z, want.z, zm.z);
    ASSERT_EQ(hex_of(&r), want.hex());

    ASSERT_EQ(bigint_mont_square(&a, &m, mu, &r), BN_OK);
    mpz_mul(want.z, za.z, za.z);
    mpz_mul(want.z, want.z, r_inverse.z);
    mpz_mod(want.z, want.z, zm.z);
    ASSERT_EQ(hex_of(&r), want.hex());

    Big mont, back;
    // Converting into Montgomery form and back must return a exactly, which holds because a < m.
    ASSERT_EQ(bigint_to_mont(&a, &m, &mont), BN_OK);
    ASSERT_EQ(bigint_from_mont(&mont, &m, mu, &back), BN_OK);
    ASSERT_EQ(bigint_compare(&back, &a), 0);
    ASSERT_TRUE(sa.same_as(&a) && sb.same_as(&b) && sm.same_as(&m));
  }
}

TEST_F(BigIntVsGmp, ModExpOnEveryKernel) {
  for (int round = 0; round < 300; round++) {
    Big m, base, e;
    odd_modulus_and_base(source, 70, &m, &base);
    // Every fifth round uses a long exponent of up to 70 words; the other rounds use short
    // exponents of at most 3 words to keep the run fast.
    random(&e, round % 5 == 0 ? 70 : 3);
    SCOPED_TRACE(hex_of(&base) + " ^ " + hex_of(&e) + " mod " + hex_of(&m));
    Snapshot sb(&base), se(&e), sm(&m);
    Mpz zb(&base), ze(&e), zm(&m), want;
    mpz_powm(want.z, zb.z, ze.z, zm.z);
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      Big r;
      // Every limb kernel must agree with GMP on the same inputs.
      ASSERT_EQ(mod_exp_with(limbs, &base, &e, &m, &r, nullptr, nullptr), BN_OK);
      ASSERT_EQ(hex_of(&r), want.hex()) << "limbs " << limbs;
      ASSERT_TRUE(is_normalised(&r));
    }
    ASSERT_TRUE(sb.same_as(&base) && se.same_as(&e) && sm.same_as(&m));
  }
}

// The fixed-size kernels (the sizes of RSA primes and moduli) of every kind
// against GMP, on moduli and operands rich in 0 and 0xFFFFFFFF words, with
// the largest operand m - 1 and zero among them.
TEST_F(BigIntVsGmp, MontgomeryKernelsAtRsaSizes) {
  for (int words : {16, 32, 64}) {
    for (int round = 0; round < 300; round++) {
      Big m, a, b;
      m.set_words(source.words(words));
      ASSERT_EQ(bigint_set_bit(0, &m), BN_OK);
      // Bit 0 makes m odd. The high bit, one of the top three chosen by round % 3, makes the top
      // word nonzero, so m.length equals words and R = 2^(32 * words) below is correct.
      ASSERT_EQ(bigint_set_bit(32 * words - 1 - round % 3, &m), BN_OK);
      Mpz zm(&m), za, zb, r_inverse, want;
      Big raw;
      raw.set_words(source.words(words + 1));
      Mpz zraw(&raw);
      // Every seventh round uses the largest operand, m - 1. Otherwise a is a reduced value one
      // word wider than m, so the reduction really happens.
      if (round % 7 == 0) {
        mpz_sub_ui(za.z, zm.z, 1);
      } else {
        mpz_mod(za.z, zraw.z, zm.z);
      }
      raw.set_words(source.words(words));
      Mpz zraw2(&raw);
      // Every eleventh round tests a zero operand and every fifth the largest one; round 0 takes
      // the zero case.
      if (round % 11 == 0) {
        mpz_set_ui(zb.z, 0);
      } else if (round % 5 == 0) {
        mpz_sub_ui(zb.z, zm.z, 1);
      } else {
        mpz_mod(zb.z, zraw2.z, zm.z);
      }
      load(za, &a);
      load(zb, &b);
      SCOPED_TRACE(hex_of(&a) + " , " + hex_of(&b) + " mod " + hex_of(&m));
      mpz_setbit(r_inverse.z, 32 * words);
      ASSERT_NE(mpz_invert(r_inverse.z, r_inverse.z, zm.z), 0);
      uint32_t mu;
      ASSERT_EQ(bigint_mont_constant(&m, &mu), BN_OK);
      Mpz product, square;
      mpz_mul(product.z, za.z, zb.z);
      mpz_mul(product.z, product.z, r_inverse.z);
      mpz_mod(product.z, product.z, zm.z);
      mpz_mul(square.z, za.z, za.z);
      mpz_mul(square.z, square.z, r_inverse.z);
      mpz_mod(square.z, square.z, zm.z);
      for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
        SCOPED_TRACE(limbs);
        Big r;
        ASSERT_EQ(mont_product_with(limbs, &a, &b, &m, mu, &r), BN_OK);
        ASSERT_EQ(hex_of(&r), product.hex());
        // A null second operand asks for the square a * a * R^-1 mod m, which is checked against
        // the square GMP computed.
        ASSERT_EQ(mont_product_with(limbs, &a, nullptr, &m, mu, &r), BN_OK);
        ASSERT_EQ(hex_of(&r), square.hex());
        ASSERT_TRUE(is_normalised(&r));
      }
      // Every thirtieth round also runs a full exponentiation, on the 64-bit kernels only, with an
      // exponent as wide as the modulus.
      if (round % 30 == 0) {
        Big e;
        e.set_words(source.words(words));
        Mpz ze(&e), power;
        mpz_powm(power.z, za.z, ze.z, zm.z);
        for (MontLimbs limbs : {MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
          Big r;
          ASSERT_EQ(mod_exp_with(limbs, &a, &e, &m, &r, nullptr, nullptr), BN_OK);
          ASSERT_EQ(hex_of(&r), power.hex()) << "limbs " << limbs;
        }
      }
    }
  }
}

// A random prime of about |words| words.
void random_prime(OperandSource &source, int words, Big *p) {
  Big raw;
  raw.set_words(source.words(words));
  Mpz z(&raw), prime;
  // Setting the top bit before searching forward keeps the prime at least 32 * words - 1 bits
  // long.
  mpz_setbit(z.z, 32 * words - 1);
  mpz_nextprime(prime.z, z.z);
  load(prime, p);
}

// dP = d mod (p - 1), dQ = d mod (q - 1) and qInv = q^-1 mod p.
void load_crt_values(const Mpz &zp, const Mpz &zq, const Mpz &zd, Big *dp, Big *dq, Big *qinv) {
  Mpz t;
  mpz_sub_ui(t.z, zp.z, 1);
  mpz_mod(t.z, zd.z, t.z);
  load(t, dp);
  mpz_sub_ui(t.z, zq.z, 1);
  mpz_mod(t.z, zd.z, t.z);
  load(t, dq);
  // q has an inverse mod p whenever p and q are distinct primes.
  ASSERT_NE(mpz_invert(t.z, zq.z, zp.z), 0);
  load(t, qinv);
}

TEST_F(BigIntVsGmp, CrtExpMatchesTheFullExponent) {
  for (int round = 0; round < 200; round++) {
    Big p, q;
    random_prime(source, 1 + round % 24, &p);
    random_prime(source, 1 + static_cast<int>(source.next() % 24), &q);
    Mpz zp(&p), zq(&q), zn, zd, zx, want;
    // Equal primes would make n a square with no qInv, so that round is skipped.
    if (mpz_cmp(zp.z, zq.z) == 0) {
      continue;
    }
    mpz_mul(zn.z, zp.z, zq.z);
    Big raw;
    raw.set_words(source.words(48));
    Mpz zraw(&raw);
    // Both d and x are reduced mod n from 48-word values, so they are wide no matter how small n
    // is.
    mpz_mod(zd.z, zraw.z, zn.z);
    raw.set_words(source.words(48));
    Mpz zraw2(&raw);
    mpz_mod(zx.z, zraw2.z, zn.z);
    Big x, d, dp, dq, qinv;
    load(zx, &x);
    load_crt_values(zp, zq, zd, &dp, &dq, &qinv);
    SCOPED_TRACE(hex_of(&x) + " with p " + hex_of(&p) + " q " + hex_of(&q));
    Snapshot sx(&x), sp(&p), sq(&q), sdp(&dp), sdq(&dq), sqi(&qinv);
    mpz_powm(want.z, zx.z, zd.z, zn.z);
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      Big r;
      // The CRT result on each kernel must equal x^d mod n over the full modulus.
      ASSERT_EQ(crt_exp_with(limbs, &x, &p, &q, &dp, &dq, &qinv, &r, nullptr), BN_OK);
      ASSERT_EQ(hex_of(&r), want.hex()) << "kernels " << limbs;
    }
    ASSERT_TRUE(sx.same_as(&x) && sp.same_as(&p) && sq.same_as(&q) && sdp.same_as(&dp) &&
                sdq.same_as(&dq) && sqi.same_as(&qinv));
  }
}

// The private block, blinded and checked, on every kernel against GMP's
// x^d mod n, for keys of primes from 1 to 24 words (half of them of one size,
// which the paired IFMA kernel takes at 8 and 16 words) and e = 65537 or 3.
TEST_F(BigIntVsGmp, PrivateBlockMatchesTheFullExponent) {
  for (int round = 0; round < 120; round++) {
    Big p, q;
    // Prime sizes run from 2 to 24 words. Odd rounds give q the same size as p, and even rounds
    // pick q's size at random.
    const int words = 2 + round % 23;
    random_prime(source, words, &p);
    random_prime(source, round % 2 ? words : 2 + static_cast<int>(source.next() % 23), &q);
    Mpz zp(&p), zq(&q), zn, ze, zd, zx, t, lambda, want;
    mpz_sub_ui(t.z, zp.z, 1);
    mpz_sub_ui(lambda.z, zq.z, 1);
    mpz_lcm(lambda.z, t.z, lambda.z);
    mpz_set_ui(ze.z, round % 3 ? 65537 : 3);
    // Skips equal primes and exponents with no inverse mod lambda = lcm(p - 1, q - 1); for
    // example, e = 3 fails whenever 3 divides p - 1 or q - 1.
    if (mpz_cmp(zp.z, zq.z) == 0 || mpz_invert(zd.z, ze.z, lambda.z) == 0) {
      continue;
    }
    mpz_mul(zn.z, zp.z, zq.z);
    Big raw;
    raw.set_words(source.words(48));
    Mpz zraw(&raw);
    mpz_mod(zx.z, zraw.z, zn.z);
    Big key[KEY_INTEGERS];
    load(zn, &key[KEY_N]);
    load(ze, &key[KEY_E]);
    load(zd, &key[KEY_D]);
    ASSERT_EQ(bigint_copy(&p, &key[KEY_P]), BN_OK);
    ASSERT_EQ(bigint_copy(&q, &key[KEY_Q]), BN_OK);
    load_crt_values(zp, zq, zd, &key[KEY_DP], &key[KEY_DQ], &key[KEY_QINV]);
    // k is n's length in octets; a 1025-bit n gives (1025 + 7) / 8 = 129. Input and output blocks
    // are exactly k octets, big-endian.
    const size_t k = (mpz_sizeinbase(zn.z, 2) + 7) / 8;
    std::vector<uint8_t> in(k), out(k);
    // x is written right-aligned into the zeroed buffer, so shorter values keep leading zero
    // octets.
    mpz_export(in.data() + k - (mpz_sizeinbase(zx.z, 2) + 7) / 8, nullptr, 1, 1, 0, 0, zx.z);
    mpz_powm(want.z, zx.z, zd.z, zn.z);
    std::vector<uint8_t> want_octets(k);
    // A zero result is skipped so that want_octets stays all zeros.
    if (mpz_sgn(want.z) != 0) {
      mpz_export(want_octets.data() + k - (mpz_sizeinbase(want.z, 2) + 7) / 8, nullptr, 1, 1, 0,
                 0, want.z);
    }
    SCOPED_TRACE(hex_of(&key[KEY_N]));
    std::vector<uint8_t> octets[KEY_INTEGERS];
    Item items[KEY_INTEGERS];
    for (int i = 0; i < KEY_INTEGERS; i++) {
      // Leaves room for 4 octets per word plus one spare; written gives the length actually used,
      // which becomes the item's length.
      octets[i].resize(4 * static_cast<size_t>(key[i].length) + 1);
      size_t written = 0;
      ASSERT_EQ(bigint_to_octets(&key[i], octets[i].size(), &written, octets[i].data()), BN_OK);
      items[i] = {octets[i].data(), static_cast<uint32_t>(written)};
    }
    // Built positionally from items 0 to 7, so this relies on the KEY_ indices following the field
    // order of RsaPrivateValue. The items point into octets, which must outlive prepare and block.
    const RsaPrivateValue value = {items[0], items[1], items[2], items[3],
                                   items[4], items[5], items[6], items[7]};
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      // Refilling with 0xEE before each kernel keeps a previous kernel's correct output from
      // hiding a kernel that writes nothing.
      std::fill(out.begin(), out.end(), 0xEE);
      RsaPrivatePrepared prepared;
      ASSERT_EQ(rsa_private_prepare(limbs, &value, &prepared), BN_OK);
      const BnStatus status = rsa_private_block(&prepared, in.data(), static_cast<uint32_t>(k),
                                                out.data(), nullptr);
      // Released before any assertion, since a failing ASSERT returns and would otherwise skip the
      // release.
      rsa_private_release(&prepared);
      ASSERT_EQ(status, BN_OK) << "kernels " << limbs;
      ASSERT_EQ(out, want_octets) << "kernels " << limbs;
    }
  }
}

}  // namespace
