// The digest engines against their published vectors (RFC 1321 A.5, RFC 1319
// A.5, FIPS 180-1 appendices A and B), the padding boundaries, and every way of
// splitting a message.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "security/engines/md2.h"
#include "security/engines/md5.h"
#include "security/engines/md5_internal.h"
#include "security/engines/sha1.h"
#include "security/engines/sha1_internal.h"

namespace {

// Two lower-case hex digits per octet, high nibble first, so 0xA5 gives "a5" and the string is 2n
// characters long.
std::string hex(const uint8_t *p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// The message's chars as octets, one per char and in order; no terminator is added, so "" gives an
// empty vector.
std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// "abcd...zabc..." of |n| octets: the messages of the boundary rows.
std::string alphabet_run(size_t n) {
  std::string s;
  // Cycles through the 26 lower-case letters, so alphabet_run(28) is the alphabet followed by
  // "ab".
  for (size_t i = 0; i < n; i++) s += (char)('a' + i % 26);
  return s;
}

// A test message and its expected digest as lower-case hex, compared directly with the strings
// hex() builds.
struct Vector {
  std::string message;
  const char *digest;
};

const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const char kDigits80[] =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// Built on the first call and returned by reference; the rows run from the empty message up to
// exactly two 64-octet blocks.
const std::vector<Vector> &md5_vectors() {
  static const std::vector<Vector> v = {
      // RFC 1321 A.5
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
      {kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
      // Padding boundaries: 55 leaves room for the count, 56 does not, 63 and
      // 64 end at the block's last octet and at the block, 65 starts another.
      {alphabet_run(55), "0d7ae056b2f015cd7dc67494efd658f1"},
      {alphabet_run(56), "31fcfb5165169eb55898e7e4cf34d19a"},
      {alphabet_run(63), "1b30c0670c15e7da3c2ba7bce77ebe99"},
      {alphabet_run(64), "a2eaf6295c32adc403865fd96a2f182b"},
      {alphabet_run(65), "eba2cce0ca8df47e62414a736b3105a2"},
      {alphabet_run(119), "b05187e08da41fa3ef16bd56afaafd99"},
      {alphabet_run(120), "62af9b597a9f55e16ab2b897387fc052"},
      {alphabet_run(128), "3e8c1ccbd71838ef3df4b72e57fb9bf6"},
  };
  return v;
}

// MD2 pads to 16-octet blocks, so its boundary rows sit around 16 and 32 rather than around the
// 64-octet edges used for MD5 and SHA-1.
const std::vector<Vector> &md2_vectors() {
  static const std::vector<Vector> v = {
      // RFC 1319 A.5
      {"", "8350e5a3e24c153df2275c9f80692773"},
      {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
      {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
      {kAlnum, "da33def2a42df13975352846c30338cd"},
      {kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},
      // Padding boundaries: 15 pads one octet, 16 a whole block, 17 fifteen.
      {alphabet_run(15), "879f1ddf42343b52e24e125a0f341b2f"},
      {alphabet_run(16), "7f17759865db3f1cd4f77daa7b203a72"},
      {alphabet_run(17), "1dad5ac3d40d6d941ba781a6ef3e5dfe"},
      {alphabet_run(32), "658390b7b7a6fbd1d86a820d8787a8e1"},
      {alphabet_run(33), "b28343990d2b602363dd30992c729349"},
  };
  return v;
}

// The boundary rows repeat MD5's block edges, since SHA-1 also works in 64-octet blocks ending in
// an 8-octet length; 127 stops one octet short of two blocks.
const std::vector<Vector> &sha1_vectors() {
  static const std::vector<Vector> v = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // FIPS 180-1 appendices A and B
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {alphabet_run(55), "a617d006d1ca12671785098a19a87fe58443bde9"},
      {alphabet_run(56), "4ad5bb7ae3c4024768d364b77c52128ea3cffebe"},
      {alphabet_run(63), "fc8a5ab77259625085ead3ec96515b3b8d933fad"},
      {alphabet_run(64), "93249d4c2f8903ebf41ac358473148ae6ddd7042"},
      {alphabet_run(65), "cf2a63cc308225cf07b498d2309a01dd0df52f67"},
      {alphabet_run(119), "edd0f1133d0e4ca5f3e98bb7e0295f31d20d2cdb"},
      {alphabet_run(127), "4add81c7de2e43d621cdb34132bbb23178f4c500"},
      {alphabet_run(128), "3698f9beb7cdf5b1e1ce786672fb234143d4df89"},
  };
  return v;
}

// A digest through direct functions, fed as the pieces that |cuts| marks.
template <typename Ctx, void (*Init)(Ctx *), void (*Update)(Ctx *, const uint8_t *, uint32_t),
          void (*Final)(Ctx *, uint8_t *)>
std::string direct_digest(const std::vector<uint8_t> &m, const std::vector<size_t> &cuts) {
  // Each cut is the offset where a piece ends, and the last Update takes whatever follows the last
  // cut, which may be empty; splits_of gives cuts in ascending order, so cut - start never wraps.
  Ctx ctx;
  Init(&ctx);
  size_t start = 0;
  for (size_t cut : cuts) {
    Update(&ctx, m.data() + start, (uint32_t)(cut - start));
    start = cut;
  }
  Update(&ctx, m.data() + start, (uint32_t)(m.size() - start));
  // The MD5 and MD2 direct functions both give 16-octet digests, so only those 16 octets are
  // turned into hex.
  uint8_t out[16];
  Final(&ctx, out);
  return hex(out, 16);
}

// A digest through an engine table, as the framework drives it.
std::string engine_digest(const DigestEngineOps &ops, const std::vector<uint8_t> &m,
                          const std::vector<size_t> &cuts) {
  // The context is sized as the engine reports and filled with 0xA5, so init must set every field
  // it relies on instead of finding zeros there.
  uint32_t size = 0;
  EXPECT_EQ(ops.context_size(&size, nullptr), ENGINE_OK);
  std::vector<uint8_t> ctx(size, 0xA5);
  EXPECT_EQ(ops.init(ctx.data(), nullptr, nullptr), ENGINE_OK);
  size_t start = 0;
  for (size_t cut : cuts) {
    EXPECT_EQ(ops.update(ctx.data(), m.data() + start, (uint32_t)(cut - start), nullptr), ENGINE_OK);
    start = cut;
  }
  EXPECT_EQ(ops.update(ctx.data(), m.data() + start, (uint32_t)(m.size() - start), nullptr),
            ENGINE_OK);
  // The buffer is larger than the digest, yet out_len must still come back as 16.
  uint8_t out[32];
  uint32_t out_len = 0;
  EXPECT_EQ(ops.final(ctx.data(), out, &out_len, sizeof(out), nullptr), ENGINE_OK);
  EXPECT_EQ(out_len, 16u);
  return hex(out, out_len);
}

std::string sha1_digest(const std::vector<uint8_t> &m, const std::vector<size_t> &cuts) {
  Sha1State state;
  sha1_init(&state);
  size_t start = 0;
  for (size_t cut : cuts) {
    // Unlike the MD5 and MD2 updates, sha1_update takes the whole message plus an offset, not a
    // pointer moved to the piece.
    sha1_update(&state, m.data(), (uint32_t)start, (uint32_t)(cut - start));
    start = cut;
  }
  sha1_update(&state, m.data(), (uint32_t)start, (uint32_t)(m.size() - start));
  uint8_t out[SHA1_DIGEST_LENGTH];
  sha1_final(&state, out);
  return hex(out, sizeof(out));
}

// The template bound to each engine's direct functions, callable like an ordinary function with a
// message and its cuts.
constexpr auto md5_direct = direct_digest<Md5Context, md5_init, md5_update, md5_final>;
constexpr auto md2_direct = direct_digest<Md2Context, md2_init, md2_update, md2_final>;

// Every split into two pieces, every split into three around a moving middle
// piece of 1 to 5 octets, and octet by octet.
std::vector<std::vector<size_t>> splits_of(size_t n) {
  // Starts with the empty cut list, which feeds the whole message in one update.
  std::vector<std::vector<size_t>> all = {{}};
  // A cut at 0 or at n makes the first or the last piece empty, so empty updates are exercised at
  // both ends.
  for (size_t i = 0; i <= n; i++) all.push_back({i});
  for (size_t width = 1; width <= 5; width++) {
    // For n = 3 and width 2 this adds {0, 2} and {1, 3}; a message shorter than the width adds
    // nothing here.
    for (size_t i = 0; i + width <= n; i++) all.push_back({i, i + width});
  }
  std::vector<size_t> each;
  // Cuts at 1 to n-1 feed one octet per update; for n of 0 or 1 this list is empty and repeats the
  // first entry.
  for (size_t i = 1; i < n; i++) each.push_back(i);
  all.push_back(each);
  return all;
}

TEST(Md5, PublishedAndBoundaryVectorsUnderEverySplit) {
  for (const Vector &row : md5_vectors()) {
    SCOPED_TRACE("length " + std::to_string(row.message.size()));
    std::vector<uint8_t> m = bytes_of(row.message);
    for (const auto &cuts : splits_of(m.size())) {
      // Both the direct functions and the engine table must reach the published digest for every
      // split; ASSERT stops at the first mismatch, so the trace names its length.
      ASSERT_EQ(md5_direct(m, cuts), row.digest);
      ASSERT_EQ(engine_digest(Md5Engine, m, cuts), row.digest);
    }
  }
}

// Both kernels must agree on any chaining value and any blocks; each is also
// checked against the padded "abc" block of RFC 1321 A.5.
TEST(Md5, KernelsAgree) {
  const Md5Kernel kernels[] = {MD5_KERNEL_PORTABLE, MD5_KERNEL_AVX512};
  // One block padded by hand: "abc", the 0x80 marker, zeros, and the bit count 24 in the low octet
  // of the little-endian length at offset 56.
  uint8_t abc_block[64] = {'a', 'b', 'c', 0x80};
  abc_block[56] = 24;
  for (Md5Kernel kernel : kernels) {
    SCOPED_TRACE(kernel == MD5_KERNEL_PORTABLE ? "portable" : "AVX-512");
    if (!md5_kernel_available(kernel)) {
      continue;
    }
    Md5Context ctx;
    md5_init(&ctx);
    md5_kernel_compress_blocks(kernel, ctx.state, abc_block, 1);
    uint8_t digest[16];
    memcpy(digest, ctx.state, sizeof(digest));  // little-endian words
    EXPECT_EQ(hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
  }
  // The comparison below needs both kernels; without the AVX-512 one the test is reported as
  // skipped once the portable check has run.
  if (!md5_kernel_available(MD5_KERNEL_AVX512)) {
    GTEST_SKIP() << "no AVX-512VL on this processor: only the portable kernel ran";
  }
  std::mt19937 random(1);
  for (int round = 0; round < 200; round++) {
    // One to four blocks per round, cycling with the round number, and a random chaining value, so
    // agreement is not limited to the initial state.
    std::vector<uint8_t> data(64 * (1 + round % 4));
    for (uint8_t &b : data) b = (uint8_t)random();
    uint32_t a[4], b[4];
    for (uint32_t &w : a) w = (uint32_t)random();
    memcpy(b, a, sizeof(a));
    md5_kernel_compress_blocks(MD5_KERNEL_PORTABLE, a, data.data(), data.size() / 64);
    md5_kernel_compress_blocks(MD5_KERNEL_AVX512, b, data.data(), data.size() / 64);
    ASSERT_EQ(memcmp(a, b, sizeof(a)), 0) << "round " << round;
  }
}

TEST(Md2, PublishedAndBoundaryVectorsUnderEverySplit) {
  for (const Vector &row : md2_vectors()) {
    SCOPED_TRACE("length " + std::to_string(row.message.size()));
    std::vector<uint8_t> m = bytes_of(row.message);
    for (const auto &cuts : splits_of(m.size())) {
      ASSERT_EQ(md2_direct(m, cuts), row.digest);
      ASSERT_EQ(engine_digest(Md2Engine, m, cuts), row.digest);
    }
  }
}

TEST(DigestEngines, ShortOutputIsRefusedAndLeavesTheMessageIntact) {
  struct Row {
    const char *name;
    const DigestEngineOps *ops;
    const char *abc_digest;
  };
  const Row rows[] = {
      {"MD5", &Md5Engine, "900150983cd24fb0d6963f7d28e17f72"},
      {"MD2", &Md2Engine, "da853b0d3f88d99b30283a69e6ded6bb"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t size = 0;
    row.ops->context_size(&size, nullptr);
    std::vector<uint8_t> ctx(size);
    row.ops->init(ctx.data(), nullptr, nullptr);
    // Feeds "ab", then asks for the digest in 15 octets of room and expects a refusal that still
    // reports the needed 16; adding "c" must then give the digest of "abc", so the refused final
    // neither consumed nor reset the context.
    row.ops->update(ctx.data(), reinterpret_cast<const uint8_t *>("ab"), 2, nullptr);
    uint8_t out[16];
    uint32_t out_len = 0;
    EXPECT_EQ(row.ops->final(ctx.data(), out, &out_len, 15, nullptr), ENGINE_OUTPUT_TOO_SMALL);
    EXPECT_EQ(out_len, 16u);
    row.ops->update(ctx.data(), reinterpret_cast<const uint8_t *>("c"), 1, nullptr);
    out_len = 0;
    ASSERT_EQ(row.ops->final(ctx.data(), out, &out_len, 16, nullptr), ENGINE_OK);
    EXPECT_EQ(hex(out, out_len), row.abc_digest);
    uint32_t length = 0;
    EXPECT_EQ(row.ops->digest_length(ctx.data(), &length), ENGINE_OK);
    EXPECT_EQ(length, 16u);
  }
}

TEST(DigestEngines, FinalRestartsForTheNextMessage) {
  // One context per engine is reused for every row with no init in between, so each row passes
  // only if the previous final restarted the context.
  Md5Context md5;
  md5_init(&md5);
  Md2Context md2;
  md2_init(&md2);
  uint8_t out[16];
  for (const Vector &row : md5_vectors()) {
    md5_update(&md5, reinterpret_cast<const uint8_t *>(row.message.data()),
               (uint32_t)row.message.size());
    md5_final(&md5, out);
    EXPECT_EQ(hex(out, 16), row.digest);
  }
  for (const Vector &row : md2_vectors()) {
    md2_update(&md2, reinterpret_cast<const uint8_t *>(row.message.data()),
               (uint32_t)row.message.size());
    md2_final(&md2, out);
    EXPECT_EQ(hex(out, 16), row.digest);
  }
  Md2Context fresh;
  // After the last final the MD2 context must equal an all-zero one, so final clears every field,
  // not only the counters.
  memset(&fresh, 0, sizeof(fresh));
  EXPECT_EQ(memcmp(&md2, &fresh, sizeof(fresh)), 0);
}

TEST(Md5, BitCountCarriesIntoTheHighWord) {
  Md5Context ctx;
  md5_init(&ctx);
  // 0xFFFFFFF8 plus the 16 bits of two octets wraps to 8 with a carry of 1, so the low word holds
  // 8 and the high word 1.
  ctx.bit_count[0] = 0xFFFFFFF8u;  // one octet short of 2^32 bits
  uint8_t b[2] = {1, 2};
  md5_update(&ctx, b, 2);
  EXPECT_EQ(ctx.bit_count[1], 1u);
  EXPECT_EQ(ctx.bit_count[0], 8u);
}

TEST(Sha1, PublishedAndBoundaryVectorsUnderEverySplit) {
  for (const Vector &row : sha1_vectors()) {
    SCOPED_TRACE("length " + std::to_string(row.message.size()));
    std::vector<uint8_t> m = bytes_of(row.message);
    for (const auto &cuts : splits_of(m.size())) {
      ASSERT_EQ(sha1_digest(m, cuts), row.digest);
    }
    // Octet by octet through sha1_update_byte.
    Sha1State state;
    sha1_init(&state);
    for (uint8_t b : m) sha1_update_byte(&state, b);
    uint8_t out[SHA1_DIGEST_LENGTH];
    sha1_final(&state, out);
    EXPECT_EQ(hex(out, sizeof(out)), row.digest);
  }
}

TEST(Sha1, MillionAs) {
  // FIPS 180-1 appendix C, fed in pieces that leave the count unaligned.
  std::vector<uint8_t> m(1000000, 'a');
  // These cuts give pieces of 1, 2, 67, 65, 3964, 495902 and 499999 octets, so blocks fill
  // starting from positions inside a word across the million octets.
  EXPECT_EQ(sha1_digest(m, {1, 3, 70, 135, 4099, 500001}),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, UpdateReadsFromTheOffset) {
  std::vector<uint8_t> m = bytes_of("xxabcyy");
  Sha1State state;
  sha1_init(&state);
  // Offset 2 and length 3 select "abc" out of "xxabcyy"; the result must be the FIPS digest of
  // "abc", so the octets before and after are ignored.
  sha1_update(&state, m.data(), 2, 3);
  uint8_t out[SHA1_DIGEST_LENGTH];
  sha1_final(&state, out);
  EXPECT_EQ(hex(out, sizeof(out)), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, FinalLeavesAFreshState) {
  Sha1State used;
  sha1_init(&used);
  std::vector<uint8_t> m = bytes_of(alphabet_run(150));
  sha1_update(&used, m.data(), 0, (uint32_t)m.size());
  uint8_t out[SHA1_DIGEST_LENGTH];
  sha1_final(&used, out);
  Sha1State fresh;
  // Filling fresh with 0xA5 before init means the memcmp passes only if init and the used state's
  // final leave the same bytes throughout the struct, schedule and counters included.
  memset(&fresh, 0xA5, sizeof(fresh));
  sha1_init(&fresh);
  EXPECT_EQ(memcmp(&used, &fresh, sizeof(fresh)), 0);
  // 0x67452301 and 0xC3D2E1F0 are the first and last SHA-1 initial chaining words, so both states
  // are at the start state.
  EXPECT_EQ(fresh.H[0], 0x67452301u);
  EXPECT_EQ(fresh.H[4], 0xC3D2E1F0u);
}

TEST(Sha1, PacksBytesBigEndianIntoTheSchedule) {
  Sha1State state;
  sha1_init(&state);
  const uint8_t m[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // Fed as 1 then 5 octets: W[0] packs 01 to 04 with the first octet highest, W[1] holds 05 06 in
  // its top two bytes with zeros below, and count[0] holds the 6 octets seen.
  sha1_update(&state, m, 0, 1);
  sha1_update(&state, m, 1, 5);
  EXPECT_EQ(state.W[0], 0x01020304u);
  EXPECT_EQ(state.W[1], 0x05060000u);
  EXPECT_EQ(state.count[0], 6u);
  EXPECT_EQ(state.count[1], 0u);
}

TEST(Sha1, ByteCountCarriesIntoTheHighWord) {
  Sha1State state;
  sha1_init(&state);
  // The count is in octets here: 0xFFFFFFFC plus 8 wraps to 4 with a carry of 1 into count[1].
  state.count[0] = 0xFFFFFFFCu;  // 60 mod 64: the next word ends a block
  const uint8_t m[8] = {0};
  sha1_update(&state, m, 0, 8);
  EXPECT_EQ(state.count[1], 1u);
  EXPECT_EQ(state.count[0], 4u);
}

// Both kernels must agree on any chaining value and any blocks; each is also
// checked against the padded "abc" block of FIPS 180-1 appendix A.
TEST(Sha1, KernelsAgree) {
  const Sha1Kernel kernels[] = {SHA1_KERNEL_PORTABLE, SHA1_KERNEL_SHA_NI};
  uint8_t abc_block[64] = {'a', 'b', 'c', 0x80};
  // SHA-1 stores the 64-bit length big-endian, so the bit count 24 goes in the block's last octet
  // rather than at offset 56 as for MD5.
  abc_block[63] = 24;
  for (Sha1Kernel kernel : kernels) {
    SCOPED_TRACE(kernel == SHA1_KERNEL_PORTABLE ? "portable" : "SHA extensions");
    if (!sha1_kernel_available(kernel)) {
      continue;
    }
    Sha1State state;
    sha1_init(&state);
    sha1_kernel_compress_blocks(kernel, &state, abc_block, 1);
    // H[0] and H[4] are the first and last words of the FIPS digest of "abc".
    EXPECT_EQ(state.H[0], 0xa9993e36u);
    EXPECT_EQ(state.H[4], 0x9cd0d89du);
  }
  if (!sha1_kernel_available(SHA1_KERNEL_SHA_NI)) {
    GTEST_SKIP() << "no SHA extensions on this processor: only the portable kernel ran";
  }
  std::mt19937 random(1);
  for (int round = 0; round < 200; round++) {
    std::vector<uint8_t> data(64 * (1 + round % 4));
    for (uint8_t &b : data) b = (uint8_t)random();
    Sha1State a, b;
    sha1_init(&a);
    // Only H is randomised; the rest of the state comes from sha1_init and is copied into b along
    // with it.
    for (uint32_t &h : a.H) h = (uint32_t)random();
    b = a;
    sha1_kernel_compress_blocks(SHA1_KERNEL_PORTABLE, &a, data.data(), data.size() / 64);
    sha1_kernel_compress_blocks(SHA1_KERNEL_SHA_NI, &b, data.data(), data.size() / 64);
    ASSERT_EQ(memcmp(a.H, b.H, sizeof(a.H)), 0) << "round " << round;
  }
}

}  // namespace
