// The key, signature, RC4, pre-master secret and key-generation natives
// called through slot arrays as the VM calls them: results, posted
// exceptions, the argument checks, and every allocation failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "security/framework/allocation_failure_testing.h"
#include "security/framework/memory.h"
#include "security/natives/rsa_natives_testing.h"

namespace {

// Expected message for exceptions the natives post without text, as in every NullPointerException
// and IndexOutOfBoundsException case below.
const std::optional<std::string> kNoMessage = std::nullopt;

// Builds the text a SecurityException carries for a native status: cinder_error(518) gives "CINDER
// error 518". Comparing the text means a change of status shows up, not only a change of exception
// class.
std::string cinder_error(int status) { return "CINDER error " + std::to_string(status); }

// Each test must take every exception it causes with expect_exception, because TearDown fails on
// any left over. Only after that check are the Java key objects finalized and all Java objects
// released, in that order.
class RsaNatives : public ::testing::Test {
 protected:
  void TearDown() override {
    expect_no_exception();
    finalize_java_keys();
    javai_release_all();
  }
};

// Calls padAndEncrypt as a static method with no receiver, wrapping the secret and the seed in new
// arrays. The result is the encrypted block, or null when the native posted an exception, as the
// failure rows in PreMasterSecret expect. The seed is always wrapped, so an empty Bytes gives an
// empty array, never a null one.
Handle *encrypt_secret(const Bytes &secret, Handle *key, const Bytes &seed) {
  StubResult r = call_stub(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub, nullptr,
                           {ref_arg(javai_new_byte_array(secret)), ref_arg(key),
                            ref_arg(javai_new_byte_array(seed))});
  // A value-returning stub hands back sp + 1, as the RSAPrivateKey init stub does. The check holds
  // on failed calls too, whose result slot then holds null.
  EXPECT_EQ(r.advanced, 1);
  return slot_handle(r.slot0);
}

// Makes the same static call for decryptAndUnpad, with the key first and the block wrapped in a
// new array. It returns the recovered secret or null, and does not check how far the stub moved
// the stack.
Handle *decrypt_secret(Handle *key, const Bytes &block) {
  return slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub,
                               nullptr, {ref_arg(key), ref_arg(javai_new_byte_array(block))})
                         .slot0);
}

TEST_F(RsaNatives, PrivateKeyInit) {
  // Starts at -1 so that a call which never writes the bit count cannot pass by accident.
  int32_t bits = -1;
  // The fixture's modulus encodes as 129 octets with a leading 00.
  Handle *key = java_private_key(read_fixture("rsa1024.pk8.der"), &bits);
  expect_no_exception();
  // native_init returns eight times the length of the modulus in the derived private pair, so 1024
  // = 8 × 128. The leading 00 of the fixture's 129-octet encoding is not counted.
  EXPECT_EQ(bits, 1024);
  // A successful init sets the present flag to 1 and stores the native key pointer. These are the
  // two cells that release_owned_key reads and clears.
  EXPECT_EQ(get_int_field(key, 12), 1);
  EXPECT_NE(get_field_pointer(key, 16), nullptr);
  // A second init releases the first key: nothing more stays allocated.
  const long live = cinder_testing_live_blocks();
  // This uses the same bytes as the first init, so the new key holds as many blocks as the old
  // one. native_init frees the old key only after the new one has loaded, just before storing it.
  call_stub(Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub, key,
            {ref_arg(javai_new_byte_array(read_fixture("rsa1024.pk8.der")))});
  expect_no_exception();
  // An equal count means every block of the first key was released rather than leaked, including
  // those of the representations derived at init.
  EXPECT_EQ(cinder_testing_live_blocks(), live);
  // The flag is true here and for every private key below, and false for every public key.
  // Finalizing clears the native key pointer, which the next line checks.
  finalize_key(key, true);
  EXPECT_EQ(get_field_pointer(key, 16), nullptr);

  // This copy of a 512-bit key's PKCS #8 encoding gets its algorithm identifier rewritten in place
  // below.
  Bytes md5_oid = read_fixture("rsa512.pk8.der");
  // The rsaEncryption OID's last octet (01) at the start becomes MD5's arc.
  const Bytes rsa_oid = unhex("2a864886f70d010101");
  // Finds the first place the rsaEncryption identifier octets occur. The ASSERT stops the test
  // before copying to end() could write past the buffer.
  auto at = std::search(md5_oid.begin(), md5_oid.end(), rsa_oid.begin(), rsa_oid.end());
  ASSERT_NE(at, md5_oid.end());
  const Bytes md5 = unhex("2a864886f70d020501");  // same length, another algorithm
  // Overwrites the nine octets in place. The length is unchanged, so every enclosing DER length
  // stays valid and only the algorithm differs.
  std::copy(md5.begin(), md5.end(), at);
  struct Row {
    const char *why;
    Handle *array;
    std::string cls;
    std::optional<std::string> message;
  };
  // Each row must make init return 0, post the named exception with the named message, and leave
  // the object with neither flag nor key pointer.
  const Row rows[] = {
      {"foreign algorithm", javai_new_byte_array(md5_oid), "java/lang/SecurityException",
       cinder_error(542)},
      {"not DER", javai_new_byte_array(unhex("3003020100")), "java/lang/SecurityException",
       cinder_error(524)},
      {"null array", nullptr, "java/lang/NullPointerException", kNoMessage},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    // A fresh object per row, so that no key from an earlier success could hide a failure that
    // left the fields untouched.
    Handle *fresh = javai_new_object(kKeyCells);
    StubResult r = call_stub(Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub,
                             fresh, {ref_arg(row.array)});
    EXPECT_EQ(r.advanced, 1);
    EXPECT_EQ(slot_int(r.slot0), 0);
    expect_exception(row.cls, row.message);
    // Every failure path in native_init returns before writing the fields. The null check even
    // comes before any native key is created.
    EXPECT_EQ(get_int_field(fresh, 12), 0);
    EXPECT_EQ(get_field_pointer(fresh, 16), nullptr);
  }
}

TEST_F(RsaNatives, PublicKeyInit) {
  // A 23-octet modulus, used only to encrypt and to compare keys. The one-octet secret below fits,
  // since at most 23 − 11 = 12 octets can be padded.
  const Bytes n = unhex("c5a3b1d2e4f60718293a4bc5a3b1d2e4f60718293a4b5d");
  Handle *plain = java_public_key(n, unhex("010001"));
  // Two zero octets go ahead of the same modulus, and at 210 a zero goes ahead of the exponent.
  // These are the same numbers with longer encodings.
  Bytes padded_n = unhex("0000");
  padded_n.insert(padded_n.end(), n.begin(), n.end());
  Handle *padded = java_public_key(padded_n, unhex("00010001"));
  expect_no_exception();
  // Both own their native key; leading zero octets make no difference to
  // what the key encrypts.
  EXPECT_EQ(get_int_field(plain, 12), 1);
  EXPECT_EQ(get_int_field(padded, 12), 1);
  // Equal seeds give equal padding, as PreMasterSecret shows, so equal blocks here mean both
  // objects hold the same public key.
  Handle *one = encrypt_secret(bytes_of("s"), plain, bytes_of("same seed"));
  Handle *two = encrypt_secret(bytes_of("s"), padded, bytes_of("same seed"));
  expect_no_exception();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(javai_byte_array_bytes(one), javai_byte_array_bytes(two));
  // A key already present is kept.
  void *before = get_field_pointer(plain, 16);
  // Exponent 03 would make a different key, but init returns at once because the flag is already
  // set. It posts nothing, and the unchanged pointer shows nothing was replaced.
  call_stub(Java_quill_security_ember_RSAPublicKey_native_0005finit_stub, plain,
            {ref_arg(javai_new_byte_array(n)), ref_arg(javai_new_byte_array(unhex("03")))});
  EXPECT_EQ(get_field_pointer(plain, 16), before);
  for (Handle *key : {plain, padded}) finalize_key(key, false);
  EXPECT_EQ(get_field_pointer(plain, 16), nullptr);

  // A fresh object has its flag at 0, so the call gets past the early return to the null check.
  // That check posts NullPointerException before any native key is made.
  Handle *fresh = javai_new_object(kKeyCells);
  call_stub(Java_quill_security_ember_RSAPublicKey_native_0005finit_stub, fresh,
            {ref_arg(javai_new_byte_array(n)), ref_arg(nullptr)});
  expect_exception("java/lang/NullPointerException", kNoMessage);
  // A flag the Java side cleared: the finalizer leaves the key alone.
  Handle *unflagged = java_public_key(n, unhex("03"));
  // With the flag cleared, release_owned_key returns early, so the finalizer leaves the pointer in
  // place even though a key exists.
  set_int_field(unflagged, 12, 0);
  finalize_key(unflagged, false);
  EXPECT_NE(get_field_pointer(unflagged, 16), nullptr);
  // Restoring the flag lets the second finalize release the key, so it does not stay allocated
  // after the test.
  set_int_field(unflagged, 12, 1);
  finalize_key(unflagged, false);
}

TEST_F(RsaNatives, SignAndVerifyMd5AndMd2) {
  // A generated 512-bit pair with exponent 65537. The fixed seed makes it reproducible, since
  // GenKeys shows that equal seeds give equal keys.
  GeneratedKeys keys = gen_keys(512, 65537, bytes_of("seed"));
  expect_no_exception();
  // The private half comes from the PKCS #8 output and the public half from the modulus and
  // exponent, so signatures made with one verify with the other.
  Handle *private_key = java_private_key(keys.pk8);
  Handle *public_key = java_public_key(keys.modulus, keys.exponent);
  const Bytes data = bytes_of("the quick brown fox");
  struct Row {
    const char *name;
    Stub init_sign, init_verify;
  };
  const Row rows[] = {
      {"MD5RSA", Java_quill_security_ember_MD5RSA_initSign_stub,
       Java_quill_security_ember_MD5RSA_initVerify_stub},
      {"MD2RSA", Java_quill_security_ember_MD2RSA_initSign_stub,
       Java_quill_security_ember_MD2RSA_initVerify_stub},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Handle *signature = sign_with(row.init_sign, private_key, data);
    expect_no_exception();
    ASSERT_NE(signature, nullptr);
    const Bytes sig = javai_byte_array_bytes(signature);
    // 64 octets = 512 / 8: the signature is one block as long as the modulus.
    EXPECT_EQ(sig.size(), 64u);
    EXPECT_EQ(verify_with(row.init_verify, public_key, data, sig), 1);
    Bytes tampered = data;
    // Flipping 0x20 in data[3] turns 'q' into 'Q'. The digest changes, so verify must answer 0.
    tampered[3] ^= 0x20;
    // A mismatch is an answer, not an error. These verify calls post nothing, and the
    // expect_no_exception after the next sign covers them too.
    EXPECT_EQ(verify_with(row.init_verify, public_key, tampered, sig), 0);
    Bytes short_sig(sig.begin(), sig.end() - 1);
    // A signature one octet short of the 64-octet block also answers 0 without an exception.
    EXPECT_EQ(verify_with(row.init_verify, public_key, data, short_sig), 0);
    // A negative maximum means the whole buffer.
    EXPECT_NE(sign_with(row.init_sign, private_key, data, -1), nullptr);
    expect_no_exception();
    // A maximum of 0 cannot hold the 64-octet signature, so sign returns null and posts CINDER
    // error 536.
    EXPECT_EQ(sign_with(row.init_sign, private_key, data, 0), nullptr);
    expect_exception("java/lang/SecurityException", cinder_error(536));
  }
  // The other family's verifier does not accept an MD5 signature.
  Handle *md5_sig = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, data);
  EXPECT_EQ(verify_with(Java_quill_security_ember_MD2RSA_initVerify_stub, public_key, data,
                        javai_byte_array_bytes(md5_sig)),
            0);
  expect_no_exception();
}

TEST_F(RsaNatives, EmberSigArgumentChecks) {
  Handle *private_key = java_private_key(read_fixture("rsa512.pk8.der"));
  Handle *sig = java_sig(private_key, nullptr);
  // initSign without initAlg: no algorithm object.
  call_stub(Java_quill_security_ember_MD5RSA_initSign_stub, sig);
  expect_exception("java/lang/SecurityException", cinder_error(516));
  call_stub(Java_quill_security_ember_EmberSig_initAlg_stub, sig);
  call_stub(Java_quill_security_ember_MD5RSA_initSign_stub, sig);
  expect_no_exception();
  // A second initSign on an object already initialised for signing posts CINDER error 512.
  call_stub(Java_quill_security_ember_MD5RSA_initSign_stub, sig);
  expect_exception("java/lang/SecurityException", cinder_error(512));
  // Seven octets, so a range is valid when offset ≥ 0, length ≥ 0 and offset + length ≤ 7.
  Handle *seven = javai_new_byte_array(Bytes(7, 1));
  struct Row {
    Handle *array;
    int32_t offset, length;
    const char *want;  // null: accepted
  };
  // Offset 3 with length 5 ends at 8, one past the end. Offset 7 with length 0 is the empty range
  // at the very end and is accepted.
  const Row rows[] = {
      {seven, 3, 5, "java/lang/IndexOutOfBoundsException"},  // ends past the array
      {seven, 7, 0, nullptr},
      {seven, 0, 7, nullptr},
      {seven, -1, 1, "java/lang/IndexOutOfBoundsException"},
      {seven, 2, -1, "java/lang/IndexOutOfBoundsException"},
      {nullptr, 0, 0, "java/lang/NullPointerException"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.offset << "," << row.length);
    for (Stub update : {Java_quill_security_ember_EmberSig_updateSign_stub,
                        Java_quill_security_ember_EmberSig_updateVerify_stub}) {
      call_stub(update, sig, {ref_arg(row.array), int_arg(row.offset), int_arg(row.length)});
      // Accepted rows reach updateVerify's state check, which refuses because the object was
      // initialised for signing. Rejected rows post their argument exception from updateVerify as
      // well, so the argument checks run before the state check.
      if (row.want == nullptr && update == Java_quill_security_ember_EmberSig_updateVerify_stub) {
        // Arguments pass; the object was initialised for signing.
        expect_exception("java/lang/SecurityException", cinder_error(514));
      } else if (row.want == nullptr) {
        expect_no_exception();
      } else {
        expect_exception(row.want, kNoMessage);
      }
    }
  }
  // A null signature array gives 0 together with a NullPointerException, unlike a wrong signature,
  // which gives 0 alone.
  StubResult r = call_stub(Java_quill_security_ember_EmberSig_doVerify_stub, sig,
                           {ref_arg(nullptr)});
  EXPECT_EQ(slot_int(r.slot0), 0);
  expect_exception("java/lang/NullPointerException", kNoMessage);
  call_stub(Java_quill_security_ember_EmberSig_finalize_stub, sig);
  EXPECT_EQ(get_field_pointer(sig, 36), nullptr);
}

TEST_F(RsaNatives, RsaSignatureRoundTrip) {
  Handle *private_key = java_private_key(read_fixture("rsa512.pk8.der"));
  GeneratedKeys other = gen_keys(512, 3, bytes_of("x"));
  Handle *other_public = java_public_key(other.modulus, other.exponent);
  const Bytes data = bytes_of("36 octets of SSL handshake hashes..");
  // Called as a static method with the data and the private key; the result is a 64-octet block
  // for this 512-bit key.
  StubResult s = call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                           {ref_arg(javai_new_byte_array(data)), ref_arg(private_key)});
  ASSERT_NE(slot_handle(s.slot0), nullptr);
  const Bytes signature = javai_byte_array_bytes(slot_handle(s.slot0));
  EXPECT_EQ(signature.size(), 64u);
  // The same private key answers for its public half.
  StubResult v = call_stub(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                           {ref_arg(private_key), ref_arg(javai_new_byte_array(signature))});
  ASSERT_NE(slot_handle(v.slot0), nullptr);
  EXPECT_EQ(javai_byte_array_bytes(slot_handle(v.slot0)), data);
  // Another key recovers no type 1 block.
  v = call_stub(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                {ref_arg(other_public), ref_arg(javai_new_byte_array(signature))});
  // Under another key the block does not decode as type 1, so the result is null and CINDER error
  // 524 is posted.
  EXPECT_EQ(slot_handle(v.slot0), nullptr);
  expect_exception("java/lang/SecurityException", cinder_error(524));
  v = call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                {ref_arg(nullptr), ref_arg(private_key)});
  expect_exception("java/lang/NullPointerException", kNoMessage);
}

// Keys a fresh RC4 object, applies xor to consecutive pieces of one array, each starting where the
// last ended, and then finalizes the object.
Bytes rc4(const Bytes &key, const Bytes &data, std::initializer_list<int32_t> pieces) {
  Handle *cipher = javai_new_object(kRc4Cells);
  call_stub(Java_quill_security_ssl_CipherRC4_nativeInit_stub, cipher,
            {ref_arg(javai_new_byte_array(key))});
  Handle *array = javai_new_byte_array(data);
  int32_t at = 0;
  for (int32_t n : pieces) {
    call_stub(Java_quill_security_ssl_CipherRC4_xor_stub, cipher,
              {ref_arg(array), int_arg(at), int_arg(n)});
    at += n;
  }
  call_stub(Java_quill_security_ssl_CipherRC4_finalize_stub, cipher);
  // Finalizing must leave the cipher's native pointer cleared.
  EXPECT_EQ(get_field_pointer(cipher, 0), nullptr);
  return javai_byte_array_bytes(array);
}

TEST_F(RsaNatives, CipherRc4) {
  // Fixed expected outputs for two key and data pairs. In the second pair, the key and the data
  // are the same eight octets.
  EXPECT_EQ(rc4(bytes_of("Key"), bytes_of("Plaintext"), {9}), unhex("bbf316e8d940af0ad3"));
  EXPECT_EQ(rc4(unhex("0123456789abcdef"), unhex("0123456789abcdef"), {8}),
            unhex("75b7878099e0c596"));
  const Bytes ten = bytes_of("0123456789");
  // Splitting ten octets as 3, 0 and 7 gives the same result as one call. The keystream carries
  // over between xor calls, and a zero-length piece consumes none of it.
  EXPECT_EQ(rc4(bytes_of("k"), ten, {3, 0, 7}), rc4(bytes_of("k"), ten, {10}));
  // A single zero-length call leaves the data unchanged.
  EXPECT_EQ(rc4(bytes_of("k"), ten, {0}), ten);

  Handle *cipher = javai_new_object(kRc4Cells);
  call_stub(Java_quill_security_ssl_CipherRC4_nativeInit_stub, cipher,
            {ref_arg(javai_new_byte_array(Bytes(257, 1)))});
  expect_exception("java/lang/SecurityException", cinder_error(528));
  EXPECT_EQ(get_field_pointer(cipher, 0), nullptr);
  call_stub(Java_quill_security_ssl_CipherRC4_nativeInit_stub, cipher, {ref_arg(nullptr)});
  expect_exception("java/lang/NullPointerException", kNoMessage);

  call_stub(Java_quill_security_ssl_CipherRC4_nativeInit_stub, cipher,
            {ref_arg(javai_new_byte_array(bytes_of("k")))});
  // One call over all 32769 octets of this array is refused with CINDER error 536.
  const Bytes big(32769, 0x33);
  Handle *array = javai_new_byte_array(big);
  call_stub(Java_quill_security_ssl_CipherRC4_xor_stub, cipher,
            {ref_arg(array), int_arg(0), int_arg(32769)});
  expect_exception("java/lang/SecurityException", cinder_error(536));
  // Offset 32768 with length 2 ends at 32770, past the 32769-octet array, so the call fails its
  // bounds check instead.
  call_stub(Java_quill_security_ssl_CipherRC4_xor_stub, cipher,
            {ref_arg(array), int_arg(32768), int_arg(2)});
  expect_exception("java/lang/IndexOutOfBoundsException", kNoMessage);
  call_stub(Java_quill_security_ssl_CipherRC4_xor_stub, cipher,
            {ref_arg(nullptr), int_arg(0), int_arg(0)});
  expect_exception("java/lang/NullPointerException", kNoMessage);
  // None of the three failed calls changed the array.
  EXPECT_EQ(javai_byte_array_bytes(array), big);
  // The failures did not move the stream: the next octets are the first.
  call_stub(Java_quill_security_ssl_CipherRC4_xor_stub, cipher,
            {ref_arg(array), int_arg(0), int_arg(10)});
  const Bytes after = javai_byte_array_bytes(array);
  const Bytes first(after.begin(), after.begin() + 10);
  // The first ten octets match a fresh cipher with the same key over the same plaintext, so no
  // failed call consumed keystream.
  EXPECT_EQ(first, rc4(bytes_of("k"), Bytes(10, 0x33), {10}));
  call_stub(Java_quill_security_ssl_CipherRC4_finalize_stub, cipher);
}

TEST_F(RsaNatives, PreMasterSecret) {
  // The fixture key serves only to make the type 1 block below and to try decrypting it.
  Handle *private_key = java_private_key(read_fixture("rsa512.pk8.der"));
  GeneratedKeys keys = gen_keys(512, 65537, bytes_of("pms"));
  Handle *their_private = java_private_key(keys.pk8);
  Handle *their_public = java_public_key(keys.modulus, keys.exponent);
  // A 48-octet secret, and 48 ≤ 64 − 11 = 53, so it fits one padded block for this 512-bit key.
  const Bytes secret(48, 0x03);
  Handle *a = encrypt_secret(secret, their_public, bytes_of("seed"));
  Handle *b = encrypt_secret(secret, their_public, bytes_of("seed"));
  Handle *c = encrypt_secret(secret, their_public, {});
  Handle *d = encrypt_secret(secret, their_public, {});
  expect_no_exception();
  ASSERT_TRUE(a && b && c && d);
  // 64 octets, the modulus length of the 512-bit key.
  EXPECT_EQ(javai_byte_array_bytes(a).size(), 64u);
  EXPECT_EQ(javai_byte_array_bytes(a), javai_byte_array_bytes(b));
  // Empty seeds draw on the system's random source: no two calls agree, even
  // within one millisecond.
  EXPECT_NE(javai_byte_array_bytes(c), javai_byte_array_bytes(d));
  // Blocks made with and without a seed both decrypt back to the secret. b is left out as a copy
  // of a.
  for (Handle *block : {a, c, d}) {
    Handle *back = decrypt_secret(their_private, javai_byte_array_bytes(block));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(javai_byte_array_bytes(back), secret);
  }
  // A private key serves for encryption: its public half is derived.
  EXPECT_NE(encrypt_secret(secret, their_private, bytes_of("s")), nullptr);

  // A block of type 1 (00 01 ...) where type 2 is expected: RSASignature makes one.
  Handle *type1 = slot_handle(call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                                        {ref_arg(javai_new_byte_array(secret)),
                                         ref_arg(private_key)})
                                  .slot0);
  // A key object whose native init was never called, so it has no native key pointer.
  Handle *empty_key = javai_new_object(kKeyCells);
  struct Row {
    const char *why;
    std::function<Handle *()> call;
    std::string cls;
    std::optional<std::string> message;
  };
  // With k = 64 at most 53 octets can be padded, so 60 is refused. The 63-octet input two rows
  // down is one octet short of a block.
  const Row rows[] = {
      {"secret longer than k - 11",
       [&] { return encrypt_secret(Bytes(60, 1), their_public, bytes_of("s")); },
       "java/lang/SecurityException", cinder_error(525)},
      {"second octet 01", [&] { return decrypt_secret(private_key, javai_byte_array_bytes(type1)); },
       "java/lang/SecurityException", cinder_error(524)},
      {"input not one block", [&] { return decrypt_secret(their_private, Bytes(63, 1)); },
       "java/lang/SecurityException", cinder_error(525)},
      {"public key for decryption", [&] { return decrypt_secret(their_public, Bytes(64, 1)); },
       "java/lang/SecurityException", cinder_error(542)},
      {"key object without native key",
       [&] { return encrypt_secret(secret, empty_key, bytes_of("s")); },
       "java/lang/SecurityException", cinder_error(530)},
      {"null seed",
       [&] {
         // Calls the stub directly because encrypt_secret always wraps its seed in an array and
         // cannot pass null. The null-data row does the same with decryptAndUnpad.
         return slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub,
                                      nullptr, {ref_arg(javai_new_byte_array(secret)),
                                                ref_arg(their_public), ref_arg(nullptr)})
                                .slot0);
       },
       "java/lang/NullPointerException", kNoMessage},
      {"null data", [&] {
         return slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub,
                                      nullptr, {ref_arg(their_private), ref_arg(nullptr)})
                                .slot0);
       },
       "java/lang/NullPointerException", kNoMessage},
  };
  // Every row must return null and post its exception.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(row.call(), nullptr);
    expect_exception(row.cls, row.message);
  }
}

TEST_F(RsaNatives, GenKeys) {
  GeneratedKeys keys = gen_keys(512, 65537, {});
  expect_no_exception();
  EXPECT_EQ(keys.modulus.size(), 64u);
  // A 64-octet modulus whose top octet is at least 0x80 uses all 512 bits, with none lost to
  // leading zeros.
  EXPECT_GE(keys.modulus[0], 0x80);
  EXPECT_EQ(keys.exponent, unhex("010001"));
  int32_t bits = 0;
  Handle *private_key = java_private_key(keys.pk8, &bits);
  expect_no_exception();
  // 512 = 8 × 64, agreeing with the 64-octet modulus.
  EXPECT_EQ(bits, 512);
  Handle *public_key = java_public_key(keys.modulus, keys.exponent);
  const Bytes data = bytes_of("abc");
  Handle *sig = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, data);
  EXPECT_EQ(verify_with(Java_quill_security_ember_MD5RSA_initVerify_stub, public_key, data,
                        javai_byte_array_bytes(sig)),
            1);

  GeneratedKeys again = gen_keys(512, 65537, bytes_of("fixed seed"));
  GeneratedKeys same = gen_keys(512, 65537, bytes_of("fixed seed"));
  // The same seed gives byte for byte the same PKCS #8 key, while an empty seed gives a different
  // one.
  EXPECT_EQ(again.pk8, same.pk8);
  EXPECT_NE(again.pk8, gen_keys(512, 65537, {}).pk8);
  // 256 bits with exponent 3 is accepted, and the exponent comes back as the single octet 03.
  EXPECT_EQ(gen_keys(256, 3, bytes_of("e3")).exponent, unhex("03"));
  expect_no_exception();

  struct Row {
    const char *why;
    int32_t bits, exponent;
    int status;
  };
  // 256 bits is accepted above while 255 is not, and 2049 is refused too. Even exponents, zero
  // included, get CINDER error 521.
  const Row rows[] = {
      {"even exponent", 512, 65536, 521},
      {"exponent zero", 512, 0, 521},
      {"modulus too short", 255, 65537, 533},
      {"modulus too long", 2049, 65537, 533},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    GeneratedKeys failed = gen_keys(row.bits, row.exponent, bytes_of("s"));
    expect_exception("java/lang/SecurityException", cinder_error(row.status));
    // A failed generation yields all three outputs empty.
    EXPECT_TRUE(failed.modulus.empty() && failed.exponent.empty() && failed.pk8.empty());
  }
  Handle *object = javai_new_object(kKeyGenCells);
  // Calls the stub directly because gen_keys always wraps its seed and cannot pass null.
  call_stub(Java_quill_security_ember_RSAKeyGen_genKeys_stub, object,
            {int_arg(512), int_arg(3), ref_arg(nullptr)});
  expect_exception("java/lang/NullPointerException", kNoMessage);
}

// Runs |call| with the n-th allocation failing for n = 1, 2, ... until it
// succeeds: each failed run posts exactly "CINDER error 518" (doVerify, which
// posts nothing for a failed verification, may instead just answer 0), and
// once |release| has run the Java-held objects nothing stays allocated and
// nothing was released unwiped.
void expect_clean_native_failures(const std::function<bool()> &call,
                                  const std::function<void()> &release,
                                  bool silent_failure_allowed = false) {
  run_allocation_failure_loop(
      [&] {
        const bool succeeded = call();
        // Release runs after every trial, failed or not, so a key stored by one trial never
        // carries into the next.
        release();
        if (succeeded) {
          expect_no_exception();
        }
        return succeeded;
      },
      [&] {
        // With silent failures allowed, a trial that posted nothing passes as it is. Otherwise a
        // failed trial must have posted CINDER error 518.
        if (!(silent_failure_allowed && javai_exceptions_posted() == 0)) {
          expect_exception("java/lang/SecurityException", cinder_error(518));
        }
      });
}

TEST_F(RsaNatives, EveryAllocationFailure) {
  const Bytes pk8 = read_fixture("rsa512.pk8.der");
  GeneratedKeys keys = gen_keys(512, 65537, bytes_of("alloc"));
  Handle *key = nullptr;
  // Init gives no usable result here, so a trial counts as successful when it posted no exception.
  // Each trial overwrites key, and the release finalizes it.
  expect_clean_native_failures([&] {
    key = java_private_key(pk8);
    return javai_exceptions_posted() == 0;
  }, [&] { finalize_key(key, true); });
  expect_clean_native_failures([&] {
    key = java_public_key(keys.modulus, keys.exponent);
    return javai_exceptions_posted() == 0;
  }, [&] { finalize_key(key, false); });

  // Keys that already hold every representation the calls use, so that no
  // cached derivation counts as a block left behind.
  Handle *private_key = java_private_key(keys.pk8);
  Handle *public_key = java_public_key(keys.modulus, keys.exponent);
  const Bytes data = bytes_of("data");
  Handle *result = nullptr;
  // Each call gets its own allocation-failure loop, and a successful call returns a non-null
  // array.
  const std::vector<std::pair<const char *, std::function<Handle *()>>> calls = {
      {"MD5RSA sign", [&] { return sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, data); }},
      {"MD2RSA sign", [&] { return sign_with(Java_quill_security_ember_MD2RSA_initSign_stub, private_key, data); }},
      {"RSASignature sign", [&] {
         return slot_handle(call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                                      {ref_arg(javai_new_byte_array(data)), ref_arg(private_key)}).slot0);
       }},
      {"padAndEncrypt", [&] { return encrypt_secret(data, public_key, bytes_of("s")); }},
      {"padAndEncrypt, system seed", [&] { return encrypt_secret(data, public_key, {}); }},
  };
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    // Nothing to release: these calls store nothing in a Java object, so the helper's leak check
    // covers all they allocate.
    expect_clean_native_failures([&] { return (result = call()) != nullptr; }, [] {});
  }
  // The signature and block are made once, outside any failure loop, so only the verification and
  // the decryption below run under failing allocations.
  Handle *signature = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, data);
  Handle *block = encrypt_secret(data, public_key, bytes_of("s"));
  int32_t verdict = 0;
  expect_clean_native_failures([&] {
    verdict = verify_with(Java_quill_security_ember_MD5RSA_initVerify_stub, public_key, data,
                          javai_byte_array_bytes(signature));
    return verdict == 1;
  }, [] {}, true);
  expect_clean_native_failures([&] {
    return decrypt_secret(private_key, javai_byte_array_bytes(block)) != nullptr;
  }, [] {});
  const Bytes ssl_signature = javai_byte_array_bytes(
      slot_handle(call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                            {ref_arg(javai_new_byte_array(data)), ref_arg(private_key)})
                      .slot0));
  // The private key verifies through its public half, derived once and kept.
  ASSERT_NE(slot_handle(call_stub(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                                  {ref_arg(private_key),
                                   ref_arg(javai_new_byte_array(ssl_signature))})
                            .slot0),
            nullptr);
  // Both keys go through XXXverify, and a trial succeeds only if the recovered octets equal the
  // signed data.
  for (Handle *key : {public_key, private_key}) {
    SCOPED_TRACE(key == public_key ? "XXXverify, public key" : "XXXverify, private key");
    expect_clean_native_failures([&] {
      Handle *recovered =
          slot_handle(call_stub(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                                {ref_arg(key), ref_arg(javai_new_byte_array(ssl_signature))})
                          .slot0);
      return recovered != nullptr && javai_byte_array_bytes(recovered) == data;
    }, [] {});
  }
  Handle *cipher = javai_new_object(kRc4Cells);
  expect_clean_native_failures([&] {
    // The same cipher object is initialised in every trial. Finalizing after each one frees what a
    // successful init stored, so every trial starts from an empty cipher.
    call_stub(Java_quill_security_ssl_CipherRC4_nativeInit_stub, cipher,
              {ref_arg(javai_new_byte_array(bytes_of("key")))});
    return javai_exceptions_posted() == 0;
  }, [&] { call_stub(Java_quill_security_ssl_CipherRC4_finalize_stub, cipher); });
  GeneratedKeys generated;
  expect_clean_native_failures([&] {
    generated = gen_keys(256, 3, bytes_of("g"));
    // A failed genKeys leaves all outputs empty, as GenKeys shows, so a non-empty PKCS #8 encoding
    // marks success.
    return !generated.pk8.empty();
  }, [] {});
  finalize_key(private_key, true);
  finalize_key(public_key, false);
}

TEST_F(RsaNatives, ResultArrayAllocationFailure) {
  Handle *private_key = java_private_key(read_fixture("rsa512.pk8.der"));
  // Only the next Java array allocation fails, so the signature cannot be returned. The result is
  // null with an OutOfMemoryException, not a CINDER status.
  javai_fail_next_array_allocs(1);
  EXPECT_EQ(sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, bytes_of("d")),
            nullptr);
  expect_exception("java/lang/OutOfMemoryException", kNoMessage);
  // genKeys makes three result arrays; each fails in turn. The object keeps
  // the pair an earlier call stored (no new modulus beside the old private
  // key), nothing leaks and every key buffer released was wiped first.
  Handle *seed = javai_new_byte_array(bytes_of("oom"));
  Handle *object = javai_new_object(kKeyGenCells);
  // This first, successful genKeys stores its three result arrays in the reference fields read
  // below.
  call_stub(Java_quill_security_ember_RSAKeyGen_genKeys_stub, object,
            {int_arg(256), int_arg(3), ref_arg(javai_new_byte_array(bytes_of("earlier")))});
  expect_no_exception();
  const int fields[] = {24, 28, 32};
  Handle *earlier[3];
  for (int i = 0; i < 3; i++) {
    earlier[i] = get_ref_field(object, fields[i]);
    ASSERT_NE(earlier[i], nullptr);
  }
  // The baseline count of live blocks, which includes those of private_key.
  const long live = cinder_testing_live_blocks();
  for (int failing = 0; failing < 3; failing++) {
    SCOPED_TRACE(testing::Message() << "result array " << failing + 1 << " fails");
    // Counters are reset per run, so the unwiped-release count covers only this run.
    cinder_testing_reset_counters();
    const long arrays_before = javai_array_alloc_calls();
    // failing = 0, 1 and 2 lets that many array allocations succeed, so the first, then the
    // second, then the third result array fails.
    javai_fail_array_alloc_after(failing);
    call_stub(Java_quill_security_ember_RSAKeyGen_genKeys_stub, object,
              {int_arg(256), int_arg(3), ref_arg(seed)});
    expect_exception("java/lang/OutOfMemoryException", kNoMessage);
    // There are failing + 1 allocation attempts: genKeys stops at the first array it cannot make
    // and does not try the rest.
    EXPECT_EQ(javai_array_alloc_calls() - arrays_before, failing + 1);
    for (int i = 0; i < 3; i++) {
      // No field changes, not even those whose new arrays were made before the failure, so the
      // object never mixes parts of two key pairs.
      EXPECT_EQ(get_ref_field(object, fields[i]), earlier[i]) << "field " << fields[i];
    }
    EXPECT_EQ(cinder_testing_live_blocks(), live);
    EXPECT_EQ(cinder_testing_unwiped_releases(), 0);
  }
  // Ends the injected array failures before the key is finalized and TearDown runs.
  javai_fail_array_alloc_after(-1);
  finalize_key(private_key, true);
}

}  // namespace
