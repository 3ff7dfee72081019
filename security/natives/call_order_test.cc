// Every native called out of its order: before its object's init, after its
// finalize, twice, in the other mode, and with a Java key whose native_init
// failed or was finalized. Each call posts the exception its status gives and
// never reaches an engine that was not set up (run under ASan/UBSan).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "security/natives/entry_points.h"
#include "security/natives/rsa_natives_testing.h"

namespace {

// The message slot for rows that expect nothing posted, so no message is compared for them.
const std::optional<std::string> kNoMessage = std::nullopt;
const char kSecurity[] = "java/lang/SecurityException";
const char kSignature[] = "java/security/SignatureException";
// Object size used for every bare digest object below, MD5 and SHA1 alike, since both natives keep
// their state in the same field.
constexpr int kDigestCells = 4;  // the digest field is at byte offset 8

// The plain message form the SecurityException rows expect: cinder_error(514) gives "CINDER error
// 514".
std::string cinder_error(int status) { return "CINDER error " + std::to_string(status); }

// The positioned form the MD5 rows expect with SignatureException; the number must equal the kLine
// constant digest_natives passes for that call, so at_line(92, 516) goes with nativeDigest and
// kLineDigest.
std::string at_line(int line, int status) {
  return ".\\native\\ember\\src\\EmberDigest(" + std::to_string(line) + "): " +
         cinder_error(status);
}

// One generated key pair shared by the cases (generation is the slow part).
struct KeyMaterial {
  Bytes modulus, exponent, pk8;
};

// Generated on first use and then shared by all rows: a 512-bit modulus with exponent 65537, so
// the signature-sized arrays below are 512 / 8 = 64 bytes.
const KeyMaterial &key_material() {
  static const KeyMaterial material = [] {
    GeneratedKeys keys = gen_keys(512, 65537, Bytes{1, 2, 3});
    return KeyMaterial{keys.modulus, keys.exponent, keys.pk8};
  }();
  return material;
}

Handle *private_key() { return java_private_key(key_material().pk8); }
Handle *public_key() { return java_public_key(key_material().modulus, key_material().exponent); }

// A private key whose native_init refused its encoding: no native key.
Handle *refused_private_key() {
  // An encoding native_init refuses; the exception it posts is taken here so that a row checks
  // only what its call under test posts.
  Handle *key = java_private_key(Bytes{0x30, 0x00});
  javai_take_exception();
  return key;
}

Handle *finalized_private_key() {
  // The Java key object is still there to pass to natives while its native key has already been
  // finalized.
  Handle *key = private_key();
  finalize_key(key, true);
  return key;
}

Slot array_arg(const Bytes &bytes) { return ref_arg(javai_new_byte_array(bytes)); }

StubResult call(Stub stub, Handle *self, std::initializer_list<Slot> args = {}) {
  return call_stub(stub, self, args);
}

// The EmberSig calls by name.
StubResult init_alg(Handle *sig) { return call(Java_quill_security_ember_EmberSig_initAlg_stub, sig); }
// initSign and initVerify are MD5RSA natives and the rest are EmberSig's; each takes the EmberSig
// handle as self.
StubResult init_sign(Handle *sig) { return call(Java_quill_security_ember_MD5RSA_initSign_stub, sig); }
StubResult init_verify(Handle *sig) {
  return call(Java_quill_security_ember_MD5RSA_initVerify_stub, sig);
}
StubResult update_sign(Handle *sig) {
  // Five bytes of 9 from offset 0, a valid range, so the call's order is the only thing wrong with
  // it.
  return call(Java_quill_security_ember_EmberSig_updateSign_stub, sig,
              {array_arg(Bytes(5, 9)), int_arg(0), int_arg(5)});
}
StubResult update_verify(Handle *sig) {
  return call(Java_quill_security_ember_EmberSig_updateVerify_stub, sig,
              {array_arg(Bytes(5, 9)), int_arg(0), int_arg(5)});
}
StubResult do_sign(Handle *sig) {
  return call(Java_quill_security_ember_EmberSig_doSign_stub, sig, {int_arg(1024)});
}
// Rows call it with the default empty array and with a 64-byte one; after initSign both must give
// 514, so the mode is refused whatever the signature's length.
StubResult do_verify(Handle *sig, const Bytes &signature = {}) {
  return call(Java_quill_security_ember_EmberSig_doVerify_stub, sig, {array_arg(signature)});
}
StubResult finalize_sig(Handle *sig) {
  return call(Java_quill_security_ember_EmberSig_finalize_stub, sig);
}

// EmberSig objects made by a case, finalized after it as the VM would.
std::vector<Handle *> &sigs_made() {
  // Static so that the rows, which are captureless lambdas, can record objects; run_rows empties
  // it after each row.
  static std::vector<Handle *> sigs;
  return sigs;
}

Handle *tracked_sig(Handle *private_key, Handle *public_key) {
  sigs_made().push_back(java_sig(private_key, public_key));
  return sigs_made().back();
}

// An EmberSig holding both keys, after initAlg and (optionally) one init.
Handle *sig_after(StubResult (*init)(Handle *)) {
  // tracked_sig takes either key as null; here both are given, so a later init can choose either
  // mode.
  Handle *sig = tracked_sig(private_key(), public_key());
  init_alg(sig);
  if (init != nullptr) init(sig);
  // Setup must post nothing, so a failure there is not mistaken for the row's expected exception.
  EXPECT_EQ(javai_exceptions_posted(), 0);
  return sig;
}

struct Row {
  const char *why;
  std::function<StubResult()> run;  // sets up, then makes the call under test
  const char *exception;            // null: nothing posted
  std::optional<std::string> message;
};

class CallOrder : public ::testing::Test {
 protected:
  // run_rows finalizes after checking each row, so anything the last row's finalizes post would
  // otherwise go unseen; this check catches it.
  void TearDown() override {
    expect_no_exception();
    finalize_java_keys();
    javai_release_all();
  }

  static void run_rows(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
      SCOPED_TRACE(row.why);
      // The StubResult is ignored: a row is judged only by the exception posted, or the absence of
      // one.
      row.run();
      if (row.exception == nullptr) {
        expect_no_exception();
      } else {
        expect_exception(row.exception, row.message);
      }
      // EmberSig objects are finalized before finalize_java_keys runs, so no EmberSig is finalized
      // after the keys it was given; anything these calls post fails the next row's check or
      // TearDown.
      for (Handle *sig : sigs_made()) finalize_sig(sig);
      sigs_made().clear();
      finalize_java_keys();
    }
  }
};

// The code depends on when the call comes: 516 before initAlg, after finalize or after a finished
// doSign; 515 after initAlg with no init; 514 in the other mode or after a failed init; 512 for a
// second init; 530 for a key without a native key; 542 for a public key given to initSign.
TEST_F(CallOrder, EmberSig) {
  const std::vector<Row> rows = {
      {"initSign before initAlg", [] { return init_sign(tracked_sig(private_key(), nullptr)); },
       kSecurity, cinder_error(516)},
      {"updateSign before initAlg", [] { return update_sign(tracked_sig(private_key(), nullptr)); },
       kSecurity, cinder_error(516)},
      {"updateSign before initSign", [] { return update_sign(sig_after(nullptr)); }, kSecurity,
       cinder_error(515)},
      {"doSign before initSign", [] { return do_sign(sig_after(nullptr)); }, kSecurity,
       cinder_error(515)},
      {"updateVerify after initSign", [] { return update_verify(sig_after(init_sign)); },
       kSecurity, cinder_error(514)},
      {"updateSign after initVerify", [] { return update_sign(sig_after(init_verify)); },
       kSecurity, cinder_error(514)},
      {"doSign after initVerify", [] { return do_sign(sig_after(init_verify)); }, kSecurity,
       cinder_error(514)},
      // doVerify on an object not bound for verifying is a call-order error;
      // only a signature that does not verify is a plain false verdict.
      {"doVerify after initSign with an empty array",
       [] { return do_verify(sig_after(init_sign)); }, kSecurity, cinder_error(514)},
      {"doVerify after initSign with a signature-sized array",
       [] { return do_verify(sig_after(init_sign), Bytes(64, 1)); }, kSecurity,
       cinder_error(514)},
      {"doVerify before initAlg", [] { return do_verify(tracked_sig(nullptr, public_key())); },
       kSecurity, cinder_error(514)},
      {"doVerify after initAlg only", [] { return do_verify(sig_after(nullptr), Bytes(64, 1)); },
       kSecurity, cinder_error(514)},
      {"doVerify after a failed initVerify",
       [] {
         // Neither key is given, so initVerify fails and the object stays unbound; its exception
         // is taken so only doVerify's 514 is checked.
         Handle *sig = tracked_sig(nullptr, nullptr);
         init_alg(sig);
         init_verify(sig);
         javai_take_exception();
         return do_verify(sig, Bytes(64, 1));
       },
       kSecurity, cinder_error(514)},
      {"doVerify with a wrong signature after initVerify",
       [] { return do_verify(sig_after(init_verify), Bytes(64, 1)); }, nullptr, kNoMessage},
      {"initSign twice", [] { return init_sign(sig_after(init_sign)); }, kSecurity,
       cinder_error(512)},
      {"initVerify after initSign", [] { return init_verify(sig_after(init_sign)); }, kSecurity,
       cinder_error(512)},
      {"doSign twice",
       [] {
         // A second doSign gets 516, unlike the second doVerify below, which gets 514.
         Handle *sig = sig_after(init_sign);
         do_sign(sig);
         return do_sign(sig);
       },
       kSecurity, cinder_error(516)},
      {"doVerify twice",
       [] {
         // The first doVerify is a false verdict with nothing posted, as the row above shows; the
         // second is refused with 514.
         Handle *sig = sig_after(init_verify);
         do_verify(sig, Bytes(64, 1));
         return do_verify(sig, Bytes(64, 1));
       },
       kSecurity, cinder_error(514)},
      {"updateSign after finalize",
       [] {
         Handle *sig = sig_after(init_sign);
         finalize_sig(sig);
         return update_sign(sig);
       },
       kSecurity, cinder_error(516)},
      {"finalize twice",
       [] {
         // The second finalize must find nothing to free and post nothing.
         Handle *sig = sig_after(init_sign);
         finalize_sig(sig);
         return finalize_sig(sig);
       },
       nullptr, kNoMessage},
      {"initSign with a key whose native_init failed",
       [] {
         // A refused key and a finalized one both give 530 at initSign, the same code as a missing
         // public key at initVerify.
         Handle *sig = tracked_sig(refused_private_key(), nullptr);
         init_alg(sig);
         return init_sign(sig);
       },
       kSecurity, cinder_error(530)},
      {"initSign with a finalized key",
       [] {
         Handle *sig = tracked_sig(finalized_private_key(), nullptr);
         init_alg(sig);
         return init_sign(sig);
       },
       kSecurity, cinder_error(530)},
      {"initVerify without a public key",
       [] {
         Handle *sig = tracked_sig(private_key(), nullptr);
         init_alg(sig);
         return init_verify(sig);
       },
       kSecurity, cinder_error(530)},
      {"initSign with a public key",
       [] {
         // A public key object where the private key goes gives 542, a different code from the 530
         // of a key with no native key.
         Handle *sig = tracked_sig(public_key(), nullptr);
         init_alg(sig);
         return init_sign(sig);
       },
       kSecurity, cinder_error(542)},
      {"updateSign after a failed initSign",
       [] {
         // After a failed initSign, updateSign gets 514 as in the other mode, not the 515 of an
         // object that never tried an init.
         Handle *sig = tracked_sig(refused_private_key(), nullptr);
         init_alg(sig);
         init_sign(sig);
         javai_take_exception();
         return update_sign(sig);
       },
       kSecurity, cinder_error(514)},
  };
  run_rows(rows);
}

// MD5 failures post SignatureException with EmberDigest's positioned message and code 516; SHA1,
// which has no framework object, posts SecurityException with the plain message and 514.
TEST_F(CallOrder, Digests) {
  using Sig = StubResult (*)(Handle *);
  // Static so that finalized_md5 and finalized_sha1, which capture nothing, can call them;
  // captureless lambdas convert to the Sig function pointer.
  static Sig md5_update = [](Handle *d) {
    return call(Java_quill_security_ember_EmberDigest_nativeUpdateBytes_stub, d,
                {array_arg(Bytes(3, 1)), int_arg(0), int_arg(3)});
  };
  static Sig md5_digest = [](Handle *d) {
    return call(Java_quill_security_ember_EmberDigest_nativeDigest_stub, d);
  };
  static Sig md5_reset = [](Handle *d) {
    return call(Java_quill_security_ember_EmberDigest_nativeReset_stub, d);
  };
  static Sig md5_finalize = [](Handle *d) {
    return call(Java_quill_security_ember_EmberDigest_nativeFinalize_stub, d);
  };
  static Sig sha1_digest = [](Handle *d) {
    return call(Java_quill_security_ember_SHA1_nativeDigest_stub, d);
  };
  static Sig sha1_finalize = [](Handle *d) {
    return call(Java_quill_security_ember_SHA1_nativeFinalize_stub, d);
  };
  // Constructed and then finalized, so the digest field has been cleared before the row's call.
  auto finalized_md5 = [] {
    Handle *d = javai_new_object(kDigestCells);
    call(Java_quill_security_ember_MD5_nativeConstructor_stub, d);
    md5_finalize(d);
    return d;
  };
  auto finalized_sha1 = [] {
    Handle *d = javai_new_object(kDigestCells);
    call(Java_quill_security_ember_SHA1_nativeConstructor_stub, d);
    sha1_finalize(d);
    return d;
  };
  // The [&] rows capture finalized_md5 and finalized_sha1 by reference, which is valid because
  // run_rows finishes before these locals go out of scope.
  const std::vector<Row> rows = {
      {"MD5 update before construction", [] { return md5_update(javai_new_object(kDigestCells)); },
       kSignature, at_line(79, 516)},
      {"MD5 digest after finalize", [&] { return md5_digest(finalized_md5()); }, kSignature,
       at_line(92, 516)},
      {"MD5 reset after finalize", [&] { return md5_reset(finalized_md5()); }, kSignature,
       at_line(117, 516)},
      {"MD5 finalize twice", [&] { return md5_finalize(finalized_md5()); }, nullptr, kNoMessage},
      {"SHA1 digest before construction", [] { return sha1_digest(javai_new_object(kDigestCells)); },
       kSecurity, cinder_error(514)},
      {"SHA1 digest after finalize", [&] { return sha1_digest(finalized_sha1()); }, kSecurity,
       cinder_error(514)},
      {"SHA1 finalize twice", [&] { return sha1_finalize(finalized_sha1()); }, nullptr,
       kNoMessage},
  };
  run_rows(rows);
}

TEST_F(CallOrder, CipherRc4) {
  auto xor_stub = [](Handle *c) {
    return call(Java_quill_security_ssl_CipherRC4_xor_stub, c,
                {array_arg(Bytes(4, 1)), int_arg(0), int_arg(4)});
  };
  auto finalize = [](Handle *c) { return call(Java_quill_security_ssl_CipherRC4_finalize_stub, c); };
  // A three-byte key that nativeInit accepts, unlike the empty key in the last row.
  auto keyed = [] {
    Handle *c = javai_new_object(kRc4Cells);
    call(Java_quill_security_ssl_CipherRC4_nativeInit_stub, c, {array_arg(Bytes{1, 2, 3})});
    return c;
  };
  const std::vector<Row> rows = {
      {"xor before nativeInit", [&] { return xor_stub(javai_new_object(kRc4Cells)); }, kSecurity,
       cinder_error(516)},
      {"xor after finalize",
       [&] {
         Handle *c = keyed();
         finalize(c);
         return xor_stub(c);
       },
       kSecurity, cinder_error(516)},
      {"finalize twice",
       [&] {
         Handle *c = keyed();
         finalize(c);
         return finalize(c);
       },
       nullptr, kNoMessage},
      {"xor after a refused nativeInit",
       [&] {
         // An empty key is refused; xor afterwards gets 516, the same as on an object that never
         // had nativeInit.
         Handle *c = javai_new_object(kRc4Cells);
         call(Java_quill_security_ssl_CipherRC4_nativeInit_stub, c, {array_arg(Bytes{})});
         javai_take_exception();
         return xor_stub(c);
       },
       kSecurity, cinder_error(516)},
  };
  run_rows(rows);
}

// These natives are static: self is null and each key comes in as an argument.
TEST_F(CallOrder, SslNativesWithKeysThatHoldNothing) {
  auto decrypt = [](Handle *key) {
    return call(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub, nullptr,
                {ref_arg(key), array_arg(Bytes(64, 1))});
  };
  auto encrypt = [](Handle *key) {
    return call(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub, nullptr,
                {array_arg(Bytes(48, 1)), ref_arg(key), array_arg(Bytes{7})});
  };
  auto sign = [](Handle *key) {
    return call(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                {array_arg(Bytes(36, 1)), ref_arg(key)});
  };
  auto recover = [](Handle *key) {
    return call(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                {ref_arg(key), array_arg(Bytes(64, 1))});
  };
  // A bare key object on which native init never ran, recorded in java_keys_made with the rows'
  // other keys.
  auto empty_public = [] {
    Handle *key = javai_new_object(kKeyCells);
    java_keys_made().emplace_back(key, false);
    return key;
  };
  const std::vector<Row> rows = {
      {"decryptAndUnpad with a refused key", [&] { return decrypt(refused_private_key()); },
       kSecurity, cinder_error(530)},
      {"decryptAndUnpad with a finalized key", [&] { return decrypt(finalized_private_key()); },
       kSecurity, cinder_error(530)},
      {"padAndEncrypt with an uninitialised public key", [&] { return encrypt(empty_public()); },
       kSecurity, cinder_error(530)},
      {"sign with a finalized key", [&] { return sign(finalized_private_key()); }, kSecurity,
       cinder_error(530)},
      {"XXXverify with an uninitialised public key", [&] { return recover(empty_public()); },
       kSecurity, cinder_error(530)},
      {"private key finalize twice",
       [] {
         // finalized_private_key already finalized it once, and the second finalize_key must post
         // nothing; no stub is called, so an empty StubResult stands in for the result.
         Handle *key = finalized_private_key();
         finalize_key(key, true);
         return StubResult{0, 0};
       },
       nullptr, kNoMessage},
  };
  run_rows(rows);
}

}  // namespace
