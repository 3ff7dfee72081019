// Montgomery arithmetic and exponentiation: edge cases, the window table's
// laziness, agreement of every kernel with plain square-and-multiply,
// cancellation, and every allocation failure.
#include "security/engines/mont.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "security/engines/bigint_test_util.h"
#include "security/engines/mont_ifma.h"
#include "security/engines/mont_internal.h"
#include "security/engines/mont_kernels.h"
#include "security/engines/mont_limbs.h"
#include "security/engines/rsa_test_keys.h"
#include "security/framework/memory.h"

namespace {

// base^e mod m by right-to-left binary exponentiation on bigint_mod_mul.
void reference_mod_exp(const BigInt *base, const BigInt *e, const BigInt *m, Big *r) {
  // Computes the expected value for the other tests without any Montgomery code. |power| runs
  // through base^(2^i), and each product lands in |next| and is copied back, so no call writes
  // into one of its own inputs.
  Big power, next;
  ASSERT_EQ(bigint_set_word(1, r), BN_OK);
  // 1 is reduced mod m before the loop, so m = 1 starts r at 0, and e = 0 then returns 1 mod m
  // without entering the loop.
  ASSERT_EQ(bigint_mod(r, m, &next), BN_OK);
  ASSERT_EQ(bigint_copy(&next, r), BN_OK);
  ASSERT_EQ(bigint_copy(base, &power), BN_OK);
  // Walks e from its least significant bit. For e = 5 (binary 101): bit 0 sets r = base and power
  // = base^2; bit 1 only squares, so power = base^4; bit 2 sets r = base^5.
  for (int32_t i = 0; i < bigint_bit_length(e); i++) {
    int bit;
    bigint_get_bit(i, e, &bit);
    if (bit) {
      ASSERT_EQ(bigint_mod_mul(r, &power, m, &next), BN_OK);
      ASSERT_EQ(bigint_copy(&next, r), BN_OK);
    }
    // The square after e's top bit is never used. It costs one product per call and does not
    // change r.
    ASSERT_EQ(bigint_mod_mul(&power, &power, m, &next), BN_OK);
    ASSERT_EQ(bigint_copy(&next, &power), BN_OK);
  }
}

TEST(Montgomery, ConstantAndConversionStatuses) {
  uint32_t mu = 0;
  // |odd| is 2^64 - 2^32 + 1, so with 32-bit words its R is 2^64. |big| is one above it, and
  // |empty| serves as a modulus with no value.
  Big even("10"), odd("ffffffff00000001"), big("ffffffff00000002"), zero("0"), empty;
  EXPECT_EQ(bigint_mont_constant(&even, &mu), BN_BAD_MODULUS);
  ASSERT_EQ(bigint_mont_constant(&odd, &mu), BN_OK);
  // mu must satisfy mu * m[0] = -1 mod 2^32, which is the constant Montgomery reduction uses to
  // clear one low word per step.
  EXPECT_EQ(static_cast<uint32_t>(mu * odd.words[0]), 0xFFFFFFFFu);
  Big r;
  // Each conversion and product has an operand at or above the modulus, or no modulus at all, and
  // must be refused before any arithmetic.
  EXPECT_EQ(bigint_to_mont(&big, &odd, &r), BN_NOT_REDUCED);   // x >= m
  EXPECT_EQ(bigint_to_mont(&odd, &odd, &r), BN_NOT_REDUCED);   // x = m
  EXPECT_EQ(bigint_to_mont(&zero, &empty, &r), BN_NOT_REDUCED);  // no modulus
  EXPECT_EQ(bigint_mont_mul(&big, &zero, &odd, mu, &r), BN_NOT_REDUCED);
  EXPECT_EQ(bigint_mont_square(&odd, &odd, mu, &r), BN_NOT_REDUCED);
  // The operands are in range here, so this row shows the even-modulus check fires on its own.
  EXPECT_EQ(bigint_mont_mul(&zero, &zero, &even, mu, &r), BN_BAD_MODULUS);
  // 2^64 mod m = 2^32 - 1 for m = 2^64 - 2^32 + 1, so 2R mod m = 2^33 - 2.
  Big two("2");
  ASSERT_EQ(bigint_to_mont(&two, &odd, &r), BN_OK);
  EXPECT_EQ(hex_of(&r), "1fffffffe");
  Big back;
  // from_mont multiplies by R^-1, so 2R mod m must come back as exactly 2.
  ASSERT_EQ(bigint_from_mont(&r, &odd, mu, &back), BN_OK);
  EXPECT_EQ(hex_of(&back), "2");
}

TEST(ModExp, EdgeCases) {
  struct Row {
    const char *what;
    std::string base, e, m;
    BnStatus want_status;
    std::string want;
  };
  // Example rows: 3^5 = 243 = 34 * 7 + 5. (m - 1)^2 = (-1)^2 = 1 mod m. 0^0 is taken as 1.
  const Row rows[] = {
      {"exponent 0", "1234", "0", "fffffffb", BN_OK, "1"},
      {"exponent 1", "1234", "1", "fffffffb", BN_OK, "1234"},
      {"base 0", "0", "10001", "fffffffb", BN_OK, "0"},
      {"base 0 exponent 0", "0", "0", "fffffffb", BN_OK, "1"},
      {"small", "3", "5", "7", BN_OK, "5"},
      {"modulus - 1 squared", "fffffffa", "2", "fffffffb", BN_OK, "1"},
      {"even modulus", "3", "5", "8", BN_BAD_MODULUS, ""},
      {"zero modulus", "0", "5", "0", BN_BAD_MODULUS, ""},
      {"base equal to modulus", "7", "5", "7", BN_NOT_REDUCED, ""},
      {"base above modulus", "9", "5", "7", BN_NOT_REDUCED, ""},
      {"modulus 1", "0", "5", "1", BN_NOT_REDUCED, ""},  // 1 is not below it
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Every row runs on each limb width and kernel choice, and each must give the same status and
    // value.
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      // r starts at 999, so a result that is never written, or only partly written, shows up as a
      // mismatch.
      Big base(row.base), e(row.e), m(row.m), r("999");
      ASSERT_EQ(mod_exp_with(limbs, &base, &e, &m, &r, nullptr, nullptr), row.want_status);
      if (row.want_status == BN_OK) {
        EXPECT_EQ(hex_of(&r), row.want);
        // A correct value must also come back in the form is_normalised accepts.
        EXPECT_TRUE(is_normalised(&r));
      }
    }
  }
}

// Only the entries a window needs are ever computed.
TEST(ModExp, WindowTableIsBuiltLazily) {
  struct Row {
    const char *what;
    std::string e;
    uint32_t want_built;
  };
  // |want_built| is a bit mask over table entries. For 65537 the mask 0x17 sets bits 0, 1, 2 and
  // 4, the entries its row names.
  const Row rows[] = {
      {"exponent 3: one-bit windows", "3", 0x3},
      {"exponent 65537: entries 0, 1, 2, 4", "10001", 0x17},
      {"64 ones: entry 15 through 12 and 3", "ffffffffffffffff", 0x911F},
      {"windows 8, 7, 13: entries 3, 7, then 5 and 13", "87d0000000000000", 0x21BF},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      Big base("123456789abcdef"), e(row.e), m("fedcba9876543210fedcba987654321"), r, want;
      uint32_t built = 0;
      // The last argument gets the mask of window-table entries the walk actually computed.
      ASSERT_EQ(mod_exp_with(limbs, &base, &e, &m, &r, nullptr, &built), BN_OK);
      EXPECT_EQ(built, row.want_built);
      // A lazily built table must still give the right power, so each row is also checked against
      // the reference.
      reference_mod_exp(&base, &e, &m, &want);
      EXPECT_EQ(hex_of(&r), hex_of(&want));
    }
  }
}

// Every kernel against square-and-multiply, odd and even word counts.
TEST(ModExp, AgreesWithSquareAndMultiply) {
  OperandSource source(0x5eed0003);
  for (int round = 0; round < 120; round++) {
    Big m, base, e, raw, q;
    // Bits 0 and 1 are set, so m is odd and at least 3. An odd modulus is what Montgomery form
    // needs.
    m.set_words(source.words(source.size(12)));
    ASSERT_EQ(bigint_set_bit(0, &m), BN_OK);
    ASSERT_EQ(bigint_set_bit(1, &m), BN_OK);
    raw.set_words(source.words(source.size(12)));
    // The base is the remainder of a random value divided by m, so it is below m, as mod_exp
    // requires.
    ASSERT_EQ(bigint_divide(&raw, &m, &q, &base), BN_OK);
    // Every third round draws from source.size(8) and the rest from source.size(2), so both long
    // and short exponents are covered.
    e.set_words(source.words(source.size(round % 3 == 0 ? 8 : 2)));
    SCOPED_TRACE(hex_of(&base) + " ^ " + hex_of(&e) + " mod " + hex_of(&m));
    // The snapshots check at 342 that no run changed its inputs, even though the same Bigs are
    // reused across all kernels.
    Snapshot sb(&base), se(&e), sm(&m);
    Big want;
    reference_mod_exp(&base, &e, &m, &want);
    for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
      Big r;
      ASSERT_EQ(mod_exp_with(limbs, &base, &e, &m, &r, nullptr, nullptr), BN_OK);
      ASSERT_EQ(hex_of(&r), hex_of(&want));
    }
    Big r;
    // The public entry point chooses its own kernel and must agree with the reference as well.
    ASSERT_EQ(bigint_mod_exp(&base, &e, &m, &r, nullptr), BN_OK);
    ASSERT_EQ(hex_of(&r), hex_of(&want));
    EXPECT_TRUE(sb.same_as(&base) && se.same_as(&e) && sm.same_as(&m));
  }
}

#if defined(__x86_64__)
// The BMI2/ADX kernels exist on x86-64 only.

// A limb array as a BigInt.
void big_of_limbs(const std::vector<uint64_t> &limbs, Big *r) {
  ASSERT_EQ(mont::store_limbs(limbs.data(), static_cast<int32_t>(limbs.size()), r), BN_OK);
}

// Whether r < m and r * R = x mod m (R = 2^(64 * limbs)).
void expect_montgomery_form(const std::vector<uint64_t> &r, const Big &x, const Big &m) {
  Big got, shifted, want;
  big_of_limbs(r, &got);
  EXPECT_LT(bigint_compare(&got, &m), 0) << "not reduced: " << hex_of(&got);
  ASSERT_EQ(bigint_copy(&got, &shifted), BN_OK);
  // Shifting left by 64 bits per limb multiplies by R.
  ASSERT_EQ(bigint_shift_left_bits(64 * static_cast<int32_t>(r.size()), &shifted), BN_OK);
  ASSERT_EQ(bigint_mod(&shifted, &m, &got), BN_OK);
  ASSERT_EQ(bigint_mod(&x, &m, &want), BN_OK);
  EXPECT_EQ(hex_of(&got), hex_of(&want));
}

// The BMI2/ADX kernels at every fixed size against products reduced by
// division: moduli with the top bit set, a small top limb, or every bit set;
// operands 0, 1, m - 1, m - 2, all-ones low limbs and random ones below m;
// the result written elsewhere, over a and over b.
TEST(Montgomery, AdxKernelsAgreeWithDivision) {
  if (!mont_adx_available()) {
    GTEST_SKIP() << "this processor has no BMI2/ADX";
  }
  OperandSource source(0x5eed0021);
  // Sizes of 4 to 32 limbs, that is 256 to 2048 bits, one for each fixed-size kernel.
  for (int32_t n : {4, 8, 16, 32}) {
    // Shape 0 is random with the top bit set. Shape 1 is random with a top limb of 1 to 255. Shape
    // 2 keeps the all-ones vector it was built as.
    for (int shape = 0; shape < 3; shape++) {
      std::vector<uint64_t> m(n, ~uint64_t{0});
      if (shape != 2) {
        for (uint64_t &limb : m) {
          limb = source.next();
        }
        // Bit 0 is set so the modulus is odd and its low limb has an inverse mod 2^64.
        m[0] |= 1;
        // For shape 1, 1 + m[n - 1] % 255 gives a top limb between 1 and 255, so the limb is never
        // 0.
        m[n - 1] = shape == 0 ? m[n - 1] | (uint64_t{1} << 63) : 1 + m[n - 1] % 255;
      }
      // Any odd m[0] times 1 is 1 mod 2, so the start is right in 1 bit. Each step doubles the
      // correct bits: 2, 4, 8, 16, 32, then 64 after six steps.
      uint64_t inverse = 1;  // m[0]^-1 mod 2^64 by Newton steps
      for (int i = 0; i < 6; i++) {
        inverse *= 2 - m[0] * inverse;
      }
      // Negating the inverse gives mu = -m[0]^-1 mod 2^64. The true argument selects the ADX path.
      const mont::MontModulus<uint64_t> mod = mont::make_modulus(m.data(), n, 0 - inverse, true);
      // Starting from the zero vector and three copies of m, the next lines build 1, m - 1, m - 2,
      // and a value with all-ones low limbs under a top limb of m[n - 1] - 1. Each is below m.
      std::vector<std::vector<uint64_t>> operands = {std::vector<uint64_t>(n), m, m, m};
      operands[0][0] = 1;
      operands[1][0] -= 1;
      operands[2][0] -= 2;
      for (int32_t j = 0; j + 1 < n; j++) {
        operands[3][j] = ~uint64_t{0};
      }
      operands[3][n - 1] = m[n - 1] - 1;
      for (int k = 0; k < 2; k++) {
        std::vector<uint64_t> x(n);
        for (uint64_t &limb : x) {
          limb = source.next();
        }
        // Taking the top limb mod m[n - 1] makes it smaller than m's top limb, so the random
        // operand is below m.
        x[n - 1] = source.next() % m[n - 1];
        operands.push_back(x);
      }
      // Zero goes last, so it is also paired with every other operand.
      operands.push_back(std::vector<uint64_t>(n));
      Big big_m;
      big_of_limbs(m, &big_m);
      // The scratch is sized by kernel_scratch_limbs, as in mont_public_work_size.
      std::vector<uint64_t> t(mont::kernel_scratch_limbs(n));
      for (const auto &a : operands) {
        Big big_a, product;
        big_of_limbs(a, &big_a);
        SCOPED_TRACE(std::to_string(n) + " limbs, m " + hex_of(&big_m) + ", a " + hex_of(&big_a));
        std::vector<uint64_t> r(n), in_place = a;
        ASSERT_EQ(bigint_mul(&big_a, &big_a, &product), BN_OK);
        mont::mont_square_limbs(a.data(), mod, r.data(), t.data());
        expect_montgomery_form(r, product, big_m);
        // Squaring must give the same limbs when the output overwrites the input.
        mont::mont_square_limbs(in_place.data(), mod, in_place.data(), t.data());
        EXPECT_EQ(in_place, r);
        for (const auto &b : operands) {
          Big big_b;
          big_of_limbs(b, &big_b);
          SCOPED_TRACE("b " + hex_of(&big_b));
          ASSERT_EQ(bigint_mul(&big_a, &big_b, &product), BN_OK);
          mont::mont_mul_limbs(a.data(), b.data(), mod, r.data(), t.data());
          expect_montgomery_form(r, product, big_m);
          std::vector<uint64_t> over_a = a, over_b = b;
          // Writing the product over a and writing it over b must both match the product written
          // to separate storage.
          mont::mont_mul_limbs(over_a.data(), b.data(), mod, over_a.data(), t.data());
          mont::mont_mul_limbs(a.data(), over_b.data(), mod, over_b.data(), t.data());
          EXPECT_EQ(over_a, r);
          EXPECT_EQ(over_b, r);
        }
      }
    }
  }
}
#endif

// The secret-exponent walk (whole table, masked reads, a product every
// window) agrees with the public one on every kernel: moduli of one word to
// 1024 bits, exponents shorter and longer than the modulus, and bases at and
// above the modulus (reduced first).
TEST(CrtHalf, SecretWalkAgreesWithThePublicOne) {
  OperandSource source(0x5eed0007);
  for (int32_t words : {1, 3, 8, 16, 32}) {
    Big m;
    // Bit 0 keeps m odd. Setting the top bit of the last word makes m exactly |words| words long.
    m.set_words(source.words(words));
    ASSERT_EQ(bigint_set_bit(0, &m), BN_OK);
    ASSERT_EQ(bigint_set_bit(32 * words - 1, &m), BN_OK);
    Big m_less_one, one("1"), above, q, raw, random_base;
    ASSERT_EQ(bigint_sub(&m, &one, &m_less_one), BN_OK);
    // |above| = m + (m - 1) = 2m - 1. It shows that a base between m and 2m is reduced before the
    // walk.
    ASSERT_EQ(bigint_add(&m, &m_less_one, &above), BN_OK);
    raw.set_words(source.words(words + 1));
    ASSERT_EQ(bigint_divide(&raw, &m, &q, &random_base), BN_OK);
    Big long_e, power_of_two("0"), full;
    long_e.set_words(source.words(words + 2));
    // 2^(32 * words - 2) is one bit over a run of zeros, a long exponent with almost no set bits.
    ASSERT_EQ(bigint_set_bit(32 * words - 2, &power_of_two), BN_OK);
    full.set_words(source.words(words));
    const Big *bases[] = {&random_base, &m_less_one, &above, &one};
    const Big *exponents[] = {nullptr, &one, &power_of_two, &full, &long_e};
    Big zero("0");
    // The zero exponent is put in slot 0 after the array is built, so the exponent list starts
    // with zero.
    exponents[0] = &zero;
    for (const Big *base : bases) {
      for (const Big *e : exponents) {
        SCOPED_TRACE(std::to_string(words) + " words, base " + hex_of(base) + ", exponent " +
                     hex_of(e));
        Big reduced, want;
        // Only the reference gets the reduced base. crt_half_with gets the raw one, since reducing
        // it is its own job.
        ASSERT_EQ(bigint_divide(base, &m, &q, &reduced), BN_OK);
        // The public walk on 32-bit limbs is the reference for all three kernels of the secret
        // walk.
        ASSERT_EQ(mod_exp_with(MONT_LIMBS_32, &reduced, e, &m, &want, nullptr, nullptr), BN_OK);
        for (MontLimbs limbs : {MONT_LIMBS_32, MONT_LIMBS_64, MONT_LIMBS_64_ADX}) {
          Big r("999");
          ASSERT_EQ(crt_half_with(limbs, base, e, &m, &r, nullptr), BN_OK);
          EXPECT_EQ(hex_of(&r), hex_of(&want)) << "kernels " << limbs;
          EXPECT_TRUE(is_normalised(&r));
        }
      }
    }
  }
}

// The long division that converts public values into Montgomery form agrees
// with bigint_mod on operands made of the words that stress its quotient
// estimate and its add-back step (0, 1, 2^31 - 1, 2^31, 2^32 - 2, 2^32 - 1),
// for both limb widths.
template <typename Limb>
void check_mod_shifted(const std::vector<uint32_t> &m_words, const std::vector<uint32_t> &x_words) {
  Big m, x;
  m.set_words(m_words);
  x.set_words(x_words);
  // Pairs that break the function's preconditions are skipped: x must be below m, and m's top word
  // must not be 0.
  if (bigint_compare(&x, &m) >= 0 || m.words[m.length - 1] == 0) {
    return;
  }
  const int32_t n = mont::limbs_for_words<Limb>(m.length);
  // The remainder scratch |u| of 2n + 1 limbs and the divisor scratch |v| of n limbs match the
  // layout mont_public_load gives mod_shifted_limbs.
  std::vector<Limb> lm(n), lx(n), r(n), u(2 * n + 1), v(n);
  mont::load_limbs(&m, n, lm.data());
  mont::load_limbs(&x, n, lx.data());
  // Produces x * B^n mod m, where B is 2 to the limb width. With x = R mod n this is the step that
  // gives R^2 mod n.
  mont::mod_shifted_limbs(lx.data(), lm.data(), n, r.data(), u.data(), v.data());
  Big got, want, shifted;
  ASSERT_EQ(mont::store_limbs(r.data(), n, &got), BN_OK);
  ASSERT_EQ(bigint_copy(&x, &shifted), BN_OK);
  // Shifting by the limb width times n multiplies x by B^n, so bigint_mod gives the same remainder
  // by another route.
  ASSERT_EQ(bigint_shift_left_bits(static_cast<int32_t>(8 * sizeof(Limb)) * n, &shifted), BN_OK);
  ASSERT_EQ(bigint_mod(&shifted, &m, &want), BN_OK);
  ASSERT_EQ(hex_of(&got), hex_of(&want)) << "m " << hex_of(&m) << " x " << hex_of(&x);
}

TEST(Montgomery, LongDivisionConversion) {
  // Each word of m and x is drawn from these six values, so word patterns near the quotient
  // estimate's limits come up often.
  const uint32_t alphabet[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  OperandSource source(0x5eed0023);
  for (int32_t words = 1; words <= 6; words++) {
    for (int round = 0; round < 3000; round++) {
      std::vector<uint32_t> m(words), x(words);
      for (int32_t i = 0; i < words; i++) {
        m[i] = alphabet[source.next() % 6];
        x[i] = alphabet[source.next() % 6];
      }
      check_mod_shifted<uint32_t>(m, x);
#if defined(__SIZEOF_INT128__)
      // The 64-bit check is compiled only where a 128-bit type exists, the same condition that
      // picks the limb width in mont_public.cc.
      check_mod_shifted<uint64_t>(m, x);
#endif
    }
  }
}

// A small CRT key: p = 61, q = 53, n = 3233, d = 2753.
struct SmallKey {
  // dP = 2753 mod 60 = 53 (0x35). dQ = 2753 mod 52 = 49 (0x31). qInv = 53^-1 mod 61 = 38 (0x26),
  // since 53 * 38 = 2014 = 33 * 61 + 1.
  Big p{"3d"}, q{"35"}, dp{"35"}, dq{"31"}, qinv{"26"};
};

TEST(CrtExp, SmallKeyBothPrimeOrders) {
  SmallKey key;
  Big x("ae6"), r;  // 2790^2753 mod 3233 = 65
  ASSERT_EQ(bigint_crt_exp(&x, &key.p, &key.q, &key.dp, &key.dq, &key.qinv, &r, nullptr), BN_OK);
  EXPECT_EQ(hex_of(&r), "41");
  // Swapped primes: dP and dQ swap, qInv = 61^-1 mod 53 = 20.
  Big qinv_swapped("14");
  ASSERT_EQ(bigint_crt_exp(&x, &key.q, &key.p, &key.dq, &key.dp, &qinv_swapped, &r, nullptr),
            BN_OK);
  EXPECT_EQ(hex_of(&r), "41");
  // 60 (0x3c) is even, so the first prime is refused whatever the other inputs hold.
  Big even("3c");
  EXPECT_EQ(bigint_crt_exp(&x, &even, &key.q, &key.dp, &key.dq, &key.qinv, &r, nullptr),
            BN_BAD_MODULUS);
}

struct CancelCounter {
  int calls = 0;
  int fire_at = 0;  // the call that asks to stop
  static int check(void *self) {
    CancelCounter *c = static_cast<CancelCounter *>(self);
    // Returns true only on the |fire_at|-th call. With fire_at left at 0 it never fires, because
    // calls is at least 1 after the increment.
    return ++c->calls == c->fire_at;
  }
};

// Cancelled at each of its checks in turn, an operation stops with
// ENGINE_CANCELLED and leaves nothing allocated.
TEST(CrtExp, CancelledAtEveryCheck) {
  Big p, q, dp, dq, qinv, x;
  p.set_hex("f7e75fdc469067ffdc4e847c51f452df");  // odd moduli of 128 bits
  q.set_hex("e85cc0be41f5b2b0d6c4d3c2f35e6fe5");
  dp.set_hex("123456789abcdef0123456789abcdef");
  dq.set_hex("fedcba9876543210fedcba98765432");
  qinv.set_hex("3");
  x.set_hex("abcdef");
  // The live-block count is the baseline for showing that a cancelled run frees everything it
  // allocated.
  const long live_before = cinder_testing_live_blocks();
  int checks = 0;
  // fire_at rises until a run ends with fewer calls than fire_at, which means no check fired. That
  // run's call count is the total number of checks.
  for (int fire_at = 1;; fire_at++) {
    SCOPED_TRACE(fire_at);
    CancelCounter counter;
    counter.fire_at = fire_at;
    const CancelCheck cancel = {&CancelCounter::check, &counter};
    BnStatus status;
    {
      // r sits in its own scope so it is destroyed before the live blocks are counted.
      Big r;
      status = bigint_crt_exp(&x, &p, &q, &dp, &dq, &qinv, &r, &cancel);
    }
    EXPECT_EQ(cinder_testing_live_blocks(), live_before);
    if (counter.calls < fire_at) {
      EXPECT_EQ(status, BN_OK);
      checks = counter.calls;
      break;
    }
    EXPECT_EQ(status, ENGINE_CANCELLED);
    // An operation must stop at the check that asks it to, with no later checks.
    EXPECT_EQ(counter.calls, fire_at) << "went on after the check fired";
  }
  // One check a window of the two 128-bit exponents, walked side by side
  // (32 windows of 4 bits), and the steps between them.
  EXPECT_GT(checks, 32);
}

TEST(Montgomery, EveryAllocationFailureIsCleanAndWiped) {
  Big m("f7e75fdc469067ffdc4e847c51f452dfe85cc0be41f5b2b0d6c4d3c2f35e6fe5");
  Big a("123456789abcdef0123456789abcdef"), e("10001"), big_e("fedcba9876543210fedcba98765432");
  Big p("f7e75fdc469067ffdc4e847c51f452df"), q("e85cc0be41f5b2b0d6c4d3c2f35e6fe5");
  uint32_t mu;
  // One mu serves every case built on m. The p and q cases compute their own constants inside
  // bigint_crt_exp.
  ASSERT_EQ(bigint_mont_constant(&m, &mu), BN_OK);
  struct Case {
    const char *what;
    std::function<BnStatus(BigInt *)> run;
  };
  const Case cases[] = {
      {"to_mont", [&](BigInt *r) { return bigint_to_mont(&a, &m, r); }},
      {"mont_mul", [&](BigInt *r) { return bigint_mont_mul(&a, &a, &m, mu, r); }},
      {"mont_square", [&](BigInt *r) { return bigint_mont_square(&a, &m, mu, r); }},
      {"from_mont", [&](BigInt *r) { return bigint_from_mont(&a, &m, mu, r); }},
      {"mod_exp 32", [&](BigInt *r) { return mod_exp_with(MONT_LIMBS_32, &a, &big_e, &m, r, nullptr, nullptr); }},
      {"mod_exp 64", [&](BigInt *r) { return mod_exp_with(MONT_LIMBS_64, &a, &e, &m, r, nullptr, nullptr); }},
      {"crt_exp", [&](BigInt *r) { return bigint_crt_exp(&a, &p, &q, &big_e, &e, &a, r, nullptr); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot sm(&m), sa(&a), se(&e), sbe(&big_e), sp(&p), sq(&q);
    // The helper gets the operation, the status expected when an allocation fails, and a check
    // that every input still equals its snapshot.
    expect_clean_allocation_failures(
        [&] {
          // r is created inside the lambda, so what it holds is released before the helper counts
          // live blocks.
          Big r;
          return c.run(&r);
        },
        BN_NO_MEMORY, [&] {
          return sm.same_as(&m) && sa.same_as(&a) && se.same_as(&e) && sbe.same_as(&big_e) &&
                 sp.same_as(&p) && sq.same_as(&q);
        });
  }
}

#if defined(KIT_MONT_IFMA)
// The IFMA kernel's tests run where the processor has it.
class Ifma : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture skips every IFMA test on processors without AVX-512 IFMA, so they pass rather
    // than crash there.
    if (!cpu_has_ifma()) {
      GTEST_SKIP() << "this processor has no AVX-512 IFMA";
    }
  }
};

// The value of 20 lanes at 52-bit steps.
void value_of_lanes(const uint64_t *lanes, Big *r) {
  ASSERT_EQ(bigint_set_word(0, r), BN_OK);
  // Horner's rule from the top lane: shift by 52 bits, then add the whole lane. Bits above 52 in a
  // lane fold into the lane above with their full weight.
  for (int32_t j = kIfmaLimbs - 1; j >= 0; j--) {
    Big lane;
    // A 64-bit lane goes in as two 32-bit words, so bits above 52 are kept.
    lane.set_words({static_cast<uint32_t>(lanes[j]), static_cast<uint32_t>(lanes[j] >> 32)});
    ASSERT_EQ(bigint_shift_left_bits(kIfmaLimbBits, r), BN_OK);
    ASSERT_EQ(bigint_add_to(&lane, r), BN_OK);
  }
}

// Lanes holding excess bits and single carries that ripple through lanes of
// 2^52 - 1 all come out as 52-bit limbs of the same value.
TEST_F(Ifma, NormaliseCarriesThroughEveryLane) {
  constexpr uint64_t kFull = (uint64_t{1} << 52) - 1;
  struct Row {
    const char *what;
    std::vector<uint64_t> lanes;  // the rest are 0
  };
  std::vector<Row> rows = {
      {"a carry that ripples through seven full lanes",
       {(uint64_t{3} << 52) | 5, kFull - 2, kFull, kFull, kFull, kFull, kFull, kFull, kFull, 7}},
      {"full lanes and no carry", std::vector<uint64_t>(kIfmaLimbs, kFull)},
      {"a carry into the top lane", {uint64_t{1} << 52, kFull, kFull, kFull, kFull, kFull, kFull,
                                     kFull, kFull, kFull, kFull, kFull, kFull, kFull, kFull,
                                     kFull, kFull, kFull, kFull, 0}},
      {"lanes of 2^64 - 1", std::vector<uint64_t>(kIfmaLimbs - 1, ~uint64_t{0})},
  };
  OperandSource source(0x5eed0011);
  for (int round = 0; round < 40; round++) {
    Row row{"random lanes", {}};
    for (int32_t j = 0; j < kIfmaLimbs - 1; j++) {
      // Odd rounds use arbitrary 64-bit lanes. Even rounds use lanes just at or over 2^52 - 1,
      // where carries go furthest.
      row.lanes.push_back(round % 2 ? source.next() : kFull + (source.next() % 3));
    }
    rows.push_back(row);
  }
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Lanes not set by the row start at zero.
    uint64_t lanes[kIfmaLimbs] = {}, limbs[kIfmaLimbs];
    std::copy(row.lanes.begin(), row.lanes.end(), lanes);
    ifma_normalise(lanes, limbs);
    Big want, got;
    // The value of the raw lanes is the expected value. Normalising must keep it and leave every
    // limb at most 2^52 - 1.
    value_of_lanes(lanes, &want);
    value_of_lanes(limbs, &got);
    EXPECT_EQ(hex_of(&got), hex_of(&want));
    for (uint64_t limb : limbs) {
      EXPECT_LE(limb, kFull);
    }
  }
}

// Both halves at once on the IFMA kernel agree with the scalar kernels one
// after the other, for any values (the recombination is the same code), at
// each size the kernel serves: moduli from just over 2^(bits - 32) to
// 2^bits - 1, inputs 0, 1 and random, and exponent pairs of unequal lengths
// (the shorter one's leading windows are 0).
TEST_F(Ifma, PairedHalvesAgreeWithTheScalarKernels) {
  OperandSource source(0x5eed0013);
  // Returns a random value whose highest set bit is |top_bit|.
  auto random_bits = [&](int32_t top_bit, Big *r) {
    r->set_words(source.words(top_bit / 32 + 1));
    for (int32_t i = top_bit + 1; i < 32 * (top_bit / 32 + 1); i++) {
      ASSERT_EQ(bigint_clear_bit(i, r), BN_OK);
    }
    ASSERT_EQ(bigint_set_bit(top_bit, r), BN_OK);
  };
  for (int32_t words : {16, 32}) {
    const int32_t bits = 32 * words;
    std::vector<Big> moduli(4);
    // The all-ones modulus is 2^bits - 1, the largest size the kernel serves.
    moduli[0].set_hex(std::string(bits / 4, 'f'));
    moduli[1].set_hex("1" + std::string(bits / 4 - 9, '0') + "1");  // 2^(bits - 32) + 1
    for (int i = 2; i < 4; i++) {
      moduli[i].set_words(source.words(words));
      ASSERT_EQ(bigint_set_bit(0, &moduli[i]), BN_OK);
      ASSERT_EQ(bigint_set_bit(bits - 1, &moduli[i]), BN_OK);
    }
    for (size_t i = 0; i < moduli.size(); i++) {
      const Big &m0 = moduli[i];
      // Each modulus is paired with the next in the list, wrapping around, so every modulus is
      // used in both halves.
      const Big &m1 = moduli[(i + 1) % moduli.size()];
      Big qinv;
      // qinv is random, not a true inverse: both paths run the same recombination, so any value
      // must give the same result.
      qinv.set_words(source.words(words - 1));
      for (int b = 0; b < 3; b++) {
        Big x;
        switch (b) {
          case 0: x.set_hex("0"); break;
          case 1: x.set_hex("1"); break;
          // The random input has 2 * words - 1 words, so it is about as long as the two moduli
          // together.
          default: x.set_words(source.words(2 * words - 1));
        }
        // Exponent pairs are both 0, tiny, one 0 with one full-length, 65537 with a long one,
        // different long lengths, and all-ones pairs.
        Big e_pairs[6][2];
        e_pairs[0][0].set_hex("0");
        e_pairs[0][1].set_hex("0");
        e_pairs[1][0].set_hex("1");
        e_pairs[1][1].set_hex("2");
        e_pairs[2][0].set_hex("0");
        random_bits(bits - 1, &e_pairs[2][1]);
        e_pairs[3][0].set_hex("10001");
        random_bits(bits - 4, &e_pairs[3][1]);
        random_bits(bits - 1, &e_pairs[4][0]);
        random_bits(bits * 2 / 3, &e_pairs[4][1]);
        e_pairs[5][0].set_hex(std::string(bits / 4, 'f'));
        e_pairs[5][1].set_hex(std::string(bits / 4 - 6, 'f'));
        for (auto &e : e_pairs) {
          SCOPED_TRACE(std::to_string(bits) + "-bit modulus " + std::to_string(i) + ", input " +
                       std::to_string(b) + ", exponents " + hex_of(&e[0]) + " and " +
                       hex_of(&e[1]));
          Snapshot sx(&x), se0(&e[0]), se1(&e[1]), sm0(&m0), sm1(&m1);
          Big paired("999"), scalar;
          // The ADX mode runs both halves at once on the IFMA kernel, and its result must match
          // the MONT_LIMBS_64 scalar run.
          ASSERT_EQ(crt_exp_with(MONT_LIMBS_64_ADX, &x, &m0, &m1, &e[0], &e[1], &qinv, &paired,
                                 nullptr),
                    BN_OK);
          ASSERT_EQ(crt_exp_with(MONT_LIMBS_64, &x, &m0, &m1, &e[0], &e[1], &qinv, &scalar,
                                 nullptr),
                    BN_OK);
          EXPECT_EQ(hex_of(&paired), hex_of(&scalar));
          EXPECT_TRUE(is_normalised(&paired));
          EXPECT_TRUE(sx.same_as(&x) && se0.same_as(&e[0]) && se1.same_as(&e[1]) &&
                      sm0.same_as(&m0) && sm1.same_as(&m1));
        }
      }
    }
  }
}

// Powers that vanish modulo m = 9k (base 3k) must come out as 0, never as m,
// which the kernel's redundant range may hold for them.
TEST_F(Ifma, VanishingPowerIsZero) {
  OperandSource source(0x5eed0017);
  Big k, m, base, nine("9"), three("3"), qinv("5");
  k.set_words(source.words(32));
  ASSERT_EQ(bigint_set_bit(0, &k), BN_OK);
  // Bit 0 keeps k odd. Bits 1019 to 1023 are cleared and bit 1018 is set, so 9k lies below 2^1023
  // and fits kIfmaModulusWords words.
  ASSERT_EQ(bigint_set_bit(1018, &k), BN_OK);
  for (int32_t i = 1019; i < 1024; i++) {
    ASSERT_EQ(bigint_clear_bit(i, &k), BN_OK);
  }
  ASSERT_EQ(bigint_mul(&k, &nine, &m), BN_OK);
  // base^2 = 9k^2 = k * m, so every exponent of 2 or more gives a power of 0 mod m.
  ASSERT_EQ(bigint_mul(&k, &three, &base), BN_OK);
  ASSERT_EQ(m.length, kIfmaModulusWords);
  for (const char *e_hex : {"2", "3", "10001", "fedcba9876543210fedcba9876543210"}) {
    SCOPED_TRACE(e_hex);
    Big e(e_hex), r("999");
    // Both halves use the same modulus and exponent. qinv is an arbitrary value, and with the
    // answer 0 it is fine.
    ASSERT_EQ(crt_exp_with(MONT_LIMBS_64_ADX, &base, &m, &m, &e, &e, &qinv, &r, nullptr), BN_OK);
    EXPECT_EQ(hex_of(&r), "0");
  }
}

TEST_F(Ifma, EvenModulusInEitherHalf) {
  // Both moduli are 1024 bits long. |even| differs from |odd| only in its last hex digit, which
  // makes it even.
  Big odd(std::string(256, 'f')), even(std::string(255, 'f') + "e"), base("1234"), e("10001");
  const long live_before = cinder_testing_live_blocks();
  for (int even_half = 0; even_half < 2; even_half++) {
    SCOPED_TRACE(even_half);
    Big r;
    EXPECT_EQ(crt_exp_with(MONT_LIMBS_64_ADX, &base, even_half == 0 ? &even : &odd,
                           even_half == 1 ? &even : &odd, &e, &e, &e, &r, nullptr),
              BN_BAD_MODULUS);
    // Rejecting an even modulus in either half must free whatever the other half had allocated.
    EXPECT_EQ(cinder_testing_live_blocks(), live_before);
  }
}

// A 2048-bit key's block through bigint_crt_exp, which takes the IFMA kernel
// for its 1024-bit primes: the right image, cancellation at its checks, and
// every allocation failure.
TEST_F(Ifma, CrtExpOf2048BitKey) {
  TestKey key = load_rsa_test_keys().at("rsa2048_p_above_q");
  Big p, q, dp, dq, qinv, x, y;
  p.set_octets(key.p);
  q.set_octets(key.q);
  dp.set_octets(key.dp);
  dq.set_octets(key.dq);
  qinv.set_octets(key.qinv);
  x.set_octets(key.x);
  y.set_octets(key.y);
  // Both primes must be the size the IFMA kernel serves, or the test would not exercise that
  // kernel.
  ASSERT_EQ(p.length, kIfmaModulusWords);
  ASSERT_EQ(q.length, kIfmaModulusWords);
  // fire_at stays 0, so this counter only counts checks. The count then chooses the cancellation
  // points tested below.
  CancelCounter counting;  // never fires: counts the checks
  const CancelCheck count_checks = {&CancelCounter::check, &counting};
  {
    Big r;
    ASSERT_EQ(bigint_crt_exp(&x, &p, &q, &dp, &dq, &qinv, &r, &count_checks), BN_OK);
    EXPECT_EQ(hex_of(&r), hex_of(&y));
  }
  const int checks = counting.calls;
  EXPECT_GT(checks, 200);  // a check every window of 1024-bit exponents
  const long live_before = cinder_testing_live_blocks();
  // Checks near the start, in the middle, and the last two, including the final one.
  for (int fire_at : {1, 2, 3, checks / 2, checks - 1, checks}) {
    SCOPED_TRACE(fire_at);
    CancelCounter counter;
    counter.fire_at = fire_at;
    const CancelCheck cancel = {&CancelCounter::check, &counter};
    {
      Big r;
      EXPECT_EQ(bigint_crt_exp(&x, &p, &q, &dp, &dq, &qinv, &r, &cancel), ENGINE_CANCELLED);
    }
    EXPECT_EQ(counter.calls, fire_at);
    EXPECT_EQ(cinder_testing_live_blocks(), live_before);
  }
  Snapshot sx(&x), sp(&p), sq(&q), sdp(&dp), sdq(&dq), sqinv(&qinv);
  expect_clean_allocation_failures(
      [&] {
        Big r;
        const BnStatus status = bigint_crt_exp(&x, &p, &q, &dp, &dq, &qinv, &r, nullptr);
        // A run that survives the injected failures must still produce the right image, not just
        // BN_OK.
        EXPECT_TRUE(status != BN_OK || hex_of(&r) == hex_of(&y));
        return status;
      },
      BN_NO_MEMORY, [&] {
        return sx.same_as(&x) && sp.same_as(&p) && sq.same_as(&q) && sdp.same_as(&dp) &&
               sdq.same_as(&dq) && sqinv.same_as(&qinv);
      });
}
#endif

}  // namespace
