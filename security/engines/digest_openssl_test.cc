// MD5 and SHA-1 against OpenSSL's one-shot digests on random messages of 0 to
// 5000 octets fed in random pieces, one context carried from message to
// message (each final restarts it). The kernels the processor picks run here;
// digest_engines_test checks every kernel against the others.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <string.h>

#include <random>
#include <vector>

// After OpenSSL's headers, which define MD5_DIGEST_LENGTH as a macro of the
// same value as our constant.
#undef MD5_DIGEST_LENGTH
#include "security/engines/md5.h"
#include "security/engines/sha1.h"

namespace {

// Calls |feed|(offset, length) over |n| octets in random pieces: mostly
// small, sometimes whole blocks, sometimes empty.
template <typename Feed>
void feed_in_pieces(std::mt19937 &random, size_t n, Feed feed) {
  size_t done = 0;
  while (done < n) {
    const size_t kind = random() % 4;
    const size_t want = kind == 0 ? 0 : kind == 1 ? random() % 8 : kind == 2 ? 64 : random() % 300;
    const size_t len = std::min(want, n - done);
    feed(done, len);
    done += len;
  }
}

TEST(DigestsAgainstOpenSsl, RandomLengthsAndSplits) {
  std::mt19937 random(5000);
  Md5Context md5;
  md5_init(&md5);
  Sha1State sha1;
  sha1_init(&sha1);
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> m(random() % 5001);
    for (uint8_t &b : m) b = (uint8_t)random();
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << m.size() << " octets");

    feed_in_pieces(random, m.size(),
                   [&](size_t at, size_t len) { md5_update(&md5, m.data() + at, (uint32_t)len); });
    uint8_t ours[20], theirs[20];
    md5_final(&md5, ours);
    MD5(m.data(), m.size(), theirs);
    ASSERT_EQ(memcmp(ours, theirs, 16), 0) << "MD5";

    feed_in_pieces(random, m.size(), [&](size_t at, size_t len) {
      sha1_update(&sha1, m.data(), (uint32_t)at, (uint32_t)len);
    });
    sha1_final(&sha1, ours);
    SHA1(m.data(), m.size(), theirs);
    ASSERT_EQ(memcmp(ours, theirs, 20), 0) << "SHA-1";
  }
}

// Every length up to two blocks and a bit, so that the final meets every
// position of the marker, with and without room for the length.
TEST(DigestsAgainstOpenSsl, EveryLengthUpTo130) {
  std::vector<uint8_t> m(130);
  for (size_t i = 0; i < m.size(); i++) m[i] = (uint8_t)(i * 37 + 11);
  Md5Context md5;
  md5_init(&md5);
  Sha1State sha1;
  sha1_init(&sha1);
  for (size_t n = 0; n <= m.size(); n++) {
    SCOPED_TRACE(testing::Message() << n << " octets");
    uint8_t ours[20], theirs[20];
    md5_update(&md5, m.data(), (uint32_t)n);
    md5_final(&md5, ours);
    MD5(m.data(), n, theirs);
    ASSERT_EQ(memcmp(ours, theirs, 16), 0) << "MD5";
    sha1_update(&sha1, m.data(), 0, (uint32_t)n);
    sha1_final(&sha1, ours);
    SHA1(m.data(), n, theirs);
    ASSERT_EQ(memcmp(ours, theirs, 20), 0) << "SHA-1";
  }
}

}  // namespace
