// genKeys against known answers computed by an independent re-implementation
// of the key generation procedure (testdata/keygen_known_answers.py): for
// each size, exponent and seed, the modulus, the exponent and the
// PrivateKeyInfo must match octet for octet.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "security/natives/rsa_natives_testing.h"

namespace {

struct KnownAnswer {
  int32_t bits, exponent;
  Bytes seed, modulus, public_exponent, pk8;
};

std::vector<KnownAnswer> read_known_answers() {
  std::ifstream in(std::string(KEYGEN_TESTDATA) + "/keygen_known_answers.txt");
  std::vector<KnownAnswer> answers;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    KnownAnswer a;
    std::string seed, modulus, exponent, pk8;
    fields >> a.bits >> a.exponent >> seed >> modulus >> exponent >> pk8;
    a.seed = unhex(seed);
    a.modulus = unhex(modulus);
    a.public_exponent = unhex(exponent);
    a.pk8 = unhex(pk8);
    answers.push_back(a);
  }
  return answers;
}

TEST(KeygenKnownAnswers, GenKeysMatchesOctetForOctet) {
  const std::vector<KnownAnswer> answers = read_known_answers();
  ASSERT_GE(answers.size(), 8u);
  for (const KnownAnswer &a : answers) {
    SCOPED_TRACE(testing::Message() << a.bits << " bits, e " << a.exponent << ", seed "
                                    << hex(a.seed));
    GeneratedKeys keys = gen_keys(a.bits, a.exponent, a.seed);
    expect_no_exception();
    EXPECT_EQ(hex(keys.modulus), hex(a.modulus));
    EXPECT_EQ(hex(keys.exponent), hex(a.public_exponent));
    EXPECT_EQ(hex(keys.pk8), hex(a.pk8));
  }
  javai_release_all();
}

}  // namespace
