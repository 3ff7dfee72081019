// RSA through the natives as a Java caller drives them (a signature object
// made for every operation; the message, the signature to check and the
// keys are arrays and objects the caller already holds, made once a round)
// against OpenSSL's low-level calls in
// the same run: MD5RSA signing and verification (EmberSig: initAlg,
// initSign/initVerify, update, doSign/doVerify, finalize) against MD5 and
// RSA_sign / RSA_verify, PreMasterSecret.decryptAndUnpad against
// RSA_private_decrypt, and RSAKeyGen.genKeys against RSA_generate_key_ex.
// Rates are medians of paired rounds (ours, theirs, ours, theirs ...) in
// this thread's CPU time; the ratio is ours over theirs.
//
// The program is built once per kernel choice: "auto" (what the processor
// offers), "bmi2-adx" (AVX-512 IFMA masked, as on processors without it) and
// "portable" (BMI2/ADX masked too), by compiling cpu_features.cc with masks.
// OpenSSL then runs with the same instruction sets masked through
// OPENSSL_ia32cap, set before it initialises (the program re-executes itself).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/objects.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench/natives_bench_util.h"
#include "bench/paired_rounds.h"
#include "security/engines/cpu_features.h"

using namespace natives_bench;

namespace {

#if !defined(KIT_BENCH_KERNELS)
#define KIT_BENCH_KERNELS "auto"
#endif

using paired_rounds::median;
using paired_rounds::thread_seconds;

// Operations per second of |ours| and |theirs| in paired rounds; |between|
// runs untimed after each of our rounds.
void compare_rates(const char *what, const std::function<void()> &ours,
                   const std::function<void()> &theirs, const std::function<void()> &between) {
  const paired_rounds::Rates rates = paired_rounds::measure(ours, theirs, 7, 0.1, between);
  printf("%-32s ours %10.1f /s   OpenSSL %10.1f /s   ratio %.2f\n", what, rates.ours,
         rates.theirs, rates.ours / rates.theirs);
  fflush(stdout);
}

// The Java side of one key pair, with the message and the signature the
// caller holds: made afresh for each round, finalized and released after
// it, as a long-running VM's collector would.
struct JavaKeys {
  Bytes pk8;
  RSA *rsa;
  Bytes data, signature;
  Handle *private_key = nullptr, *public_key = nullptr;
  Handle *data_array = nullptr, *signature_array = nullptr;
  void make() {
    private_key = private_key_object(pk8);
    public_key = public_key_object(rsa);
    data_array = javai_new_byte_array(data);
    signature_array = signature.empty() ? nullptr : javai_new_byte_array(signature);
  }
  void release() {
    call(Java_quill_security_ember_EmberPrivateKey_finalize_stub, private_key);
    call(Java_quill_security_ember_EmberPublicKey_finalize_stub, public_key);
    javai_release_all();
    make();
  }
};

// new MD5RSA(); initSign or initVerify; update; doSign or doVerify; finalize.
Slot ember_sig(Stub init, Handle *private_key, Handle *public_key, Stub update, Stub final_stub,
               Slot final_arg, Handle *data, int32_t data_len) {
  Handle *sig = javai_new_object(kSigCells);
  set_ref_field(sig, 8, private_key);
  set_ref_field(sig, 12, public_key);
  call(Java_quill_security_ember_EmberSig_initAlg_stub, sig);
  call(init, sig);
  call(update, sig, {handle_slot(data), int_slot(0), int_slot(data_len)});
  const Slot result = call(final_stub, sig, {final_arg});
  call(Java_quill_security_ember_EmberSig_finalize_stub, sig);
  return result;
}

void bench_key(int bits) {
  RSA *rsa = RSA_new();
  BIGNUM *e = BN_new();
  BN_set_word(e, 65537);
  RSA_generate_key_ex(rsa, bits, e, nullptr);
  BN_free(e);
  const Bytes data(64, 0x61);
  JavaKeys keys{pkcs8_of(rsa), rsa, data, {}};
  keys.make();
  auto between = [&] { keys.release(); };
  uint8_t digest[MD5_DIGEST_LENGTH];
  std::vector<uint8_t> peer_sig(RSA_size(rsa));
  unsigned peer_len = 0;
  auto sign = [&] {
    return slot_handle(ember_sig(Java_quill_security_ember_MD5RSA_initSign_stub,
                                 keys.private_key, nullptr,
                                 Java_quill_security_ember_EmberSig_updateSign_stub,
                                 Java_quill_security_ember_EmberSig_doSign_stub, int_slot(1024),
                                 keys.data_array, static_cast<int32_t>(data.size())));
  };
  Handle *signature = sign();
  if (signature == nullptr) {
    fprintf(stderr, "rsa_natives_bench: signing failed\n");
    exit(1);
  }
  const Bytes our_sig = javai_byte_array_bytes(signature);
  keys.signature = our_sig;
  keys.release();
  char what[64];
  snprintf(what, sizeof what, "MD5RSA sign %d", bits);
  compare_rates(what, [&] { sign(); },
                [&] {
                  MD5(data.data(), data.size(), digest);
                  RSA_sign(NID_md5, digest, sizeof digest, peer_sig.data(), &peer_len, rsa);
                },
                between);
  auto verify = [&] {
    return slot_int(ember_sig(Java_quill_security_ember_MD5RSA_initVerify_stub, nullptr,
                              keys.public_key, Java_quill_security_ember_EmberSig_updateVerify_stub,
                              Java_quill_security_ember_EmberSig_doVerify_stub,
                              handle_slot(keys.signature_array), keys.data_array,
                              static_cast<int32_t>(data.size())));
  };
  if (verify() != 1) {
    fprintf(stderr, "rsa_natives_bench: verification failed\n");
    exit(1);
  }
  snprintf(what, sizeof what, "MD5RSA verify %d", bits);
  compare_rates(what, [&] { verify(); },
                [&] {
                  MD5(data.data(), data.size(), digest);
                  RSA_verify(NID_md5, digest, sizeof digest, our_sig.data(),
                             static_cast<unsigned>(our_sig.size()), rsa);
                },
                between);
  if (bits >= 1024) {
    Bytes secret(48, 0x03), block(RSA_size(rsa)), back(RSA_size(rsa));
    RSA_public_encrypt(static_cast<int>(secret.size()), secret.data(), block.data(), rsa,
                       RSA_PKCS1_PADDING);
    Handle *ours = decrypt_and_unpad(keys.private_key, block);
    if (ours == nullptr || javai_byte_array_bytes(ours) != secret) {
      fprintf(stderr, "rsa_natives_bench: decryption failed\n");
      exit(1);
    }
    snprintf(what, sizeof what, "decryptAndUnpad %d", bits);
    compare_rates(what, [&] { decrypt_and_unpad(keys.private_key, block); },
                  [&] {
                    RSA_private_decrypt(static_cast<int>(block.size()), block.data(), back.data(),
                                        rsa, RSA_PKCS1_PADDING);
                  },
                  between);
  }
  call(Java_quill_security_ember_EmberPrivateKey_finalize_stub, keys.private_key);
  call(Java_quill_security_ember_EmberPublicKey_finalize_stub, keys.public_key);
  javai_release_all();
  RSA_free(rsa);
}

// Median seconds of genKeys and of RSA_generate_key_ex over |count| keys each,
// interleaved; the ratio is OpenSSL's time over ours.
void bench_keygen(int bits, int count) {
  std::vector<double> ours, theirs;
  for (int i = 0; i < count; i++) {
    const uint32_t seed_value = static_cast<uint32_t>(bits * 1000 + i);
    const Bytes seed(reinterpret_cast<const uint8_t *>(&seed_value),
                     reinterpret_cast<const uint8_t *>(&seed_value) + sizeof seed_value);
    Handle *generator = javai_new_object(9);
    double start = thread_seconds();
    call(Java_quill_security_ember_RSAKeyGen_genKeys_stub, generator,
         {int_slot(bits), int_slot(65537), array_arg(seed)});
    ours.push_back(thread_seconds() - start);
    javai_release_all();
    BIGNUM *e = BN_new();
    BN_set_word(e, 65537);
    RSA *rsa = RSA_new();
    start = thread_seconds();
    RSA_generate_key_ex(rsa, bits, e, nullptr);
    theirs.push_back(thread_seconds() - start);
    RSA_free(rsa);
    BN_free(e);
  }
  const double a = median(ours), b = median(theirs);
  printf("genKeys %4d (median of %2d keys)    ours %8.2f ms     OpenSSL %8.2f ms     ratio %.2f "
         "(OpenSSL's time over ours)\n",
         bits, count, a * 1e3, b * 1e3, b / a);
}

}  // namespace

int main(int, char **argv) {
#if defined(KIT_BENCH_OPENSSL_CAP)
  const char *cap = getenv("OPENSSL_ia32cap");
  if (cap == nullptr || strcmp(cap, KIT_BENCH_OPENSSL_CAP) != 0) {
    setenv("OPENSSL_ia32cap", KIT_BENCH_OPENSSL_CAP, 1);
    execv("/proc/self/exe", argv);
    perror("rsa_natives_bench: re-executing with OPENSSL_ia32cap");
    return 1;
  }
#else
  (void)argv;
#endif
  printf("kernels: %s (IFMA %s, BMI2/ADX %s); OpenSSL's OPENSSL_ia32cap: %s\n", KIT_BENCH_KERNELS,
         cpu_has_ifma() ? "used" : "not used", cpu_has_adx() ? "used" : "not used",
         getenv("OPENSSL_ia32cap") ? getenv("OPENSSL_ia32cap") : "(unset)");
  for (int bits : {512, 1024, 2048}) bench_key(bits);
  bench_keygen(512, 11);
  bench_keygen(1024, 7);
  bench_keygen(2048, 5);
  return 0;
}
