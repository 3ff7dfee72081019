// Private keys whose stored values disagree, and public exponents at the
// length bound, through the natives as a Java caller meets them: a stored
// key with a wrong dP, dQ or qInv still signs and decrypts correctly (never
// a faulty result, which would give away a factor of n); with d or e wrong
// as well the call throws "CINDER error 527" and returns nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "security/natives/rsa_natives_testing.h"

namespace {

std::string cinder_error(int status) { return "CINDER error " + std::to_string(status); }

size_t der_length(const Bytes &der, size_t *pos) {
  const uint8_t first = der[(*pos)++];
  if (first < 0x80) return first;
  size_t length = 0;
  for (int n = first & 0x7F; n > 0; n--) length = (length << 8) | der[(*pos)++];
  return length;
}

// Where the nine INTEGERs of the RSAPrivateKey inside a PrivateKeyInfo lie
// (version, n, e, d, p, q, dP, dQ, qInv): offset and length of each value.
enum { INT_N = 1, INT_E, INT_D, INT_P, INT_Q, INT_DP, INT_DQ, INT_QINV };
std::vector<std::pair<size_t, size_t>> key_integers(const Bytes &pk8) {
  size_t pos = 1;
  der_length(pk8, &pos);  // PrivateKeyInfo SEQUENCE
  for (int skip = 0; skip < 2; skip++) {  // version, AlgorithmIdentifier
    pos++;
    pos += der_length(pk8, &pos);
  }
  pos++;
  der_length(pk8, &pos);  // OCTET STRING
  pos++;
  der_length(pk8, &pos);  // RSAPrivateKey SEQUENCE
  std::vector<std::pair<size_t, size_t>> integers;
  for (int i = 0; i < 9; i++) {
    pos++;
    const size_t length = der_length(pk8, &pos);
    integers.emplace_back(pos, length);
    pos += length;
  }
  return integers;
}

Bytes integer_of(const Bytes &pk8, int which) {
  const auto [offset, length] = key_integers(pk8)[which];
  return Bytes(pk8.begin() + offset, pk8.begin() + offset + length);
}

// |pk8| with the low octet of each named integer changed.
Bytes corrupted(Bytes pk8, std::initializer_list<int> which) {
  const auto integers = key_integers(pk8);
  for (int i : which) pk8[integers[i].first + integers[i].second - 1] ^= 0x02;
  return pk8;
}

class RsaFaultNatives : public ::testing::Test {
 protected:
  void TearDown() override {
    expect_no_exception();
    finalize_java_keys();
    javai_release_all();
  }
  const Bytes pk8 = read_fixture("rsa1024.pk8.der");
};

TEST_F(RsaFaultNatives, InconsistentKeyNeverGivesAFaultyResult) {
  Handle *intact = java_private_key(pk8);
  Handle *public_key = java_public_key(integer_of(pk8, INT_N), integer_of(pk8, INT_E));
  const Bytes data = bytes_of("a message signed with a damaged key");
  const Bytes secret(48, 0x5C);
  Handle *good_signature = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, intact, data);
  Handle *block = slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub,
                                        nullptr,
                                        {ref_arg(javai_new_byte_array(secret)), ref_arg(public_key),
                                         ref_arg(javai_new_byte_array(bytes_of("seed")))})
                                  .slot0);
  expect_no_exception();
  ASSERT_TRUE(good_signature && block);
  struct Row {
    const char *what;
    std::initializer_list<int> wrong;
    bool refused;  // else the intact key's results
  };
  const Row rows[] = {
      {"dP", {INT_DP}, false},
      {"dQ", {INT_DQ}, false},
      {"qInv", {INT_QINV}, false},
      {"dP and d", {INT_DP, INT_D}, true},
      {"dQ and qInv and d", {INT_DQ, INT_QINV, INT_D}, true},
      {"e", {INT_E}, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Handle *key = java_private_key(corrupted(pk8, row.wrong));
    expect_no_exception();
    Handle *signature = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, key, data);
    if (row.refused) {
      EXPECT_EQ(signature, nullptr);
      expect_exception("java/lang/SecurityException", cinder_error(527));
    } else {
      expect_no_exception();
      ASSERT_NE(signature, nullptr);
      EXPECT_EQ(javai_byte_array_bytes(signature), javai_byte_array_bytes(good_signature));
    }
    Handle *back = slot_handle(
        call_stub(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub, nullptr,
                  {ref_arg(key), ref_arg(javai_new_byte_array(javai_byte_array_bytes(block)))})
            .slot0);
    if (row.refused) {
      EXPECT_EQ(back, nullptr);
      expect_exception("java/lang/SecurityException", cinder_error(527));
    } else {
      expect_no_exception();
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(javai_byte_array_bytes(back), secret);
    }
  }
}

// A public exponent of 64 bits is taken, one of 65 bits refused with 522
// (a long exponent makes every operation with the key cost a squaring a bit).
TEST_F(RsaFaultNatives, PublicExponentOf64BitsAtMost) {
  const Bytes n = integer_of(pk8, INT_N);
  struct Row {
    const char *what;
    Bytes exponent;
    bool refused;
  };
  const Row rows[] = {
      {"64 bits", Bytes(8, 0xFF), false},
      {"65 bits", unhex("010000000000000001"), true},
      {"17 bits after leading zero octets", unhex("0000000000000000010001"), false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Handle *key = java_public_key(n, row.exponent);
    expect_no_exception();
    Handle *block = slot_handle(
        call_stub(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub, nullptr,
                  {ref_arg(javai_new_byte_array(Bytes(48, 1))), ref_arg(key),
                   ref_arg(javai_new_byte_array(bytes_of("seed")))})
            .slot0);
    if (row.refused) {
      EXPECT_EQ(block, nullptr);
      expect_exception("java/lang/SecurityException", cinder_error(522));
    } else {
      expect_no_exception();
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(javai_byte_array_bytes(block).size(), 128u);
    }
  }
}

}  // namespace
