// Prime search and the key-pair engine without an outside reference: the
// sieving primes, the slot statuses, determinism, the shape of the result and
// every allocation failure.
#include "security/engines/keygen.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "security/codec/codec_test_util.h"
#include "security/engines/keygen_test_util.h"
#include "security/engines/prime.h"
#include "security/framework/allocation_failure_testing.h"
#include "security/framework/info_classes.h"

namespace {

// Exercises the prime table and the RSA key-pair engine through KeyGenRun, which runs init when it
// is built and keeps its status, then runs generate with an integer argument and an optional
// cancel check. Each test builds its own runs and shares no state with the others. The prime table
// is checked against plain trial division. The engine tests cover the info slot's outputs by
// modulus size, init's exponent rules, repeatable output, the layout of the result buffer,
// injected allocation failures and cancellation.
TEST(SievingPrimes, AreTheOddPrimesBelow64515) {
  std::vector<uint16_t> want;
  // Only odd divisors are tried, up to the square root: for n = 9, d = 3 divides it; for n = 3 the
  // inner loop never runs, so 3 counts as prime.
  for (uint32_t n = 3; n < 64515; n += 2) {
    bool prime = true;
    for (uint32_t d = 3; d * d <= n; d += 2) {
      if (n % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) want.push_back(static_cast<uint16_t>(n));
  }
  EXPECT_EQ(std::vector<uint16_t>(SIEVING_PRIMES.begin(), SIEVING_PRIMES.end()), want);
  // 64513 is the last odd prime below the bound, and it still fits in uint16_t.
  EXPECT_EQ(SIEVING_PRIMES.back(), 64513);
}

TEST(RsaKeyPairGenerator, InfoSlot) {
  struct Row {
    int32_t bits;
    EngineStatus want;
    uint32_t want_random;
  };
  // The random count follows bits / 8 + 4 with integer division: 256 gives 36, 2048 gives 260, and
  // 1025 gives 128 + 4 = 132, the same as 1024.
  const Row rows[] = {
      {255, ENGINE_BAD_MODULUS, 0},  // one bit below the range
      {256, ENGINE_OK, 36},
      {1024, ENGINE_OK, 132},
      {1025, ENGINE_OK, 132},
      {2048, ENGINE_OK, 260},
      {2049, ENGINE_BAD_MODULUS, 0},  // one bit above
      {-1, ENGINE_BAD_MODULUS, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.bits);
    Octets e = hex("010001");
    RsaKeyGenParams params{row.bits, item_of(e)};
    // The outputs are preset to 7, so an OK row shows that info wrote each of them.
    uint32_t context_size = 7, second = 7, random_count = 7;
    const KeyInfoType *private_type = nullptr, *public_type = nullptr;
    EXPECT_EQ(RsaKeyPairGenerator.info(&context_size, &second, &random_count, &private_type,
                                       &public_type, &params),
              row.want);
    if (row.want == ENGINE_OK) {
      EXPECT_EQ(context_size, sizeof(RsaKeyGenContext));
      EXPECT_EQ(second, 0u);
      EXPECT_EQ(random_count, row.want_random);
      EXPECT_EQ(private_type, &KEY_RSA_PRIVATE_CRT_TYPE);
      EXPECT_EQ(public_type, &KEY_RSA_PUBLIC_TYPE);
    }
  }
}

TEST(RsaKeyPairGenerator, InitChecksTheExponent) {
  struct Row {
    const char *why;
    int32_t bits;
    Octets e;
    EngineStatus want;
  };
  // The exponent must have fewer bits than the modulus: 64 octets of 0xFF make 512 bits against a
  // 512-bit modulus and are refused, while 0x7F leading makes 511 bits and passes. An empty
  // exponent, which is zero, is reported as even.
  const Row rows[] = {
      {"F4", 512, hex("010001"), ENGINE_OK},
      {"three with the smallest modulus", 256, hex("03"), ENGINE_OK},
      {"two is even", 512, hex("02"), ENGINE_EVEN_EXPONENT},
      {"zero is even", 512, {}, ENGINE_EVEN_EXPONENT},
      {"leading zero octets do not count", 512, hex("000003"), ENGINE_OK},
      {"as long as the modulus", 512, Octets(64, 0xFF), ENGINE_EXPONENT_TOO_LONG},
      {"one bit shorter", 512, [] { Octets e(64, 0xFF); e[0] = 0x7F; return e; }(), ENGINE_OK},
      {"long and even: the length is checked first", 256, Octets(32, 0xFE),
       ENGINE_EXPONENT_TOO_LONG},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    Octets e = row.e;
    KeyGenRun run(row.bits, e);
    EXPECT_EQ(run.init_status, row.want);
  }
}

TEST(RsaKeyPairGenerator, SameRandomInputSameKey) {
  Octets e = hex("010001");
  KeyGenRun first(512, e), second(512, e);
  ASSERT_EQ(first.generate(1), ENGINE_OK);
  ASSERT_EQ(second.generate(1), ENGINE_OK);
  EXPECT_EQ(items_of(first.result()), items_of(second.result()));
  KeyGenRun other(512, e);
  ASSERT_EQ(other.generate(2), ENGINE_OK);
  // Only item 0, the modulus, is compared for the different input.
  EXPECT_NE(items_of(other.result())[0], items_of(first.result())[0]);
}

TEST(RsaKeyPairGenerator, ResultShape) {
  for (int32_t bits : {256, 257, 511, 512, 1025}) {
    SCOPED_TRACE(bits);
    Octets e = hex("03");
    KeyGenRun run(bits, e);
    // Passing bits as the argument gives each size its own input.
    ASSERT_EQ(run.generate(bits), ENGINE_OK);
    const RsaPrivateValue &r = run.result();
    const std::vector<Octets> items = items_of(r);
    for (const Octets &item : items) {
      ASSERT_FALSE(item.empty());
      EXPECT_NE(item[0], 0);  // minimal: no leading zero octet
    }
    EXPECT_EQ(octets_bit_length(r.modulus.data, r.modulus.len), static_cast<uint32_t>(bits));
    // Item 1 is the public exponent, returned exactly as it was supplied.
    EXPECT_EQ(items[1], hex("03"));
    // p > q, and with odd bits p is the first, longer prime.
    if (bits % 2 == 1) {
      EXPECT_GT(bigint_compare(&run.ctx()->prime_a, &run.ctx()->prime_b), 0);
    }
    Big p, q;
    ASSERT_EQ(bigint_from_octets(r.prime1.data, r.prime1.len, &p), BN_OK);
    ASSERT_EQ(bigint_from_octets(r.prime2.data, r.prime2.len, &q), BN_OK);
    EXPECT_GT(bigint_compare(&p, &q), 0);
    // The items lie in their slots of the context's one buffer.
    const uint8_t *buffer = run.ctx()->result_buffer;
    // f is the size of a full-length slot and h of a half-length one. For 257 bits, f = 264 / 8 +
    // 1 = 34 and h = 136 / 8 + 1 = 18, so the buffer is 3·34 + 5·18 = 192 octets. The coefficient
    // occupies the last half-length slot.
    const size_t f = (bits + 7) / 8 + 1, h = ((bits + 1) / 2 + 7) / 8 + 1;
    EXPECT_EQ(run.ctx()->result_size, 3 * f + 5 * h);
    EXPECT_EQ(r.modulus.data, buffer);
    EXPECT_EQ(r.private_exponent.data, buffer + 2 * f);
    EXPECT_EQ(r.coefficient.data, buffer + 3 * f + 4 * h);
  }
}

TEST(RsaKeyPairGenerator, EveryAllocationFailure) {
  Octets e = hex("010001");
  EngineStatus status = ENGINE_OK;
  const long allocations = run_allocation_failure_loop(
      [&] {
        KeyGenRun run(256, e);
        // generate runs only when init succeeded, so a failure in either step reaches the check.
        status = run.init_status == ENGINE_OK ? run.generate(5) : run.init_status;
        return status == ENGINE_OK;
      },
      [&] { EXPECT_EQ(status, ENGINE_NO_MEMORY); });
  // A count above 10 shows that the loop injected failures at many points of a single run.
  EXPECT_GT(allocations, 10);
}

TEST(RsaKeyPairGenerator, CancelStopsTheSearch) {
  Octets e = hex("010001");
  KeyGenRun run(512, e);
  // The check always answers 1, so the search stops at its first look.
  CancelCheck stop{[](void *) { return 1; }, nullptr};
  EXPECT_EQ(run.generate(3, &stop), ENGINE_CANCELLED);
}

}  // namespace
