// natives_bench_util.h: driving the cinder natives from a benchmark as the VM
// does (slot arrays, the javai stand-in), and OpenSSL keys handed to them as
// the DER PrivateKeyInfo a Java caller passes.
#ifndef KIT_BENCH_NATIVES_BENCH_UTIL_H
#define KIT_BENCH_NATIVES_BENCH_UTIL_H

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdint.h>

#include <initializer_list>
#include <vector>

#include "platform/javai/javai_testing.h"
#include "security/natives/rsa_entry_points.h"

namespace natives_bench {

using Bytes = std::vector<uint8_t>;
typedef Slot *(*Stub)(Slot *sp, ExecEnv *ee);

// Instance sizes in cells of the Java objects the natives fill.
constexpr int kKeyCells = 6;
constexpr int kSigCells = 13;

// Calls |stub| with |receiver| and |args| in slots 0..n; returns slot 0.
inline Slot call(Stub stub, Handle *receiver, std::initializer_list<Slot> args = {}) {
  Slot slots[8] = {};
  slots[0] = handle_slot(receiver);
  int i = 1;
  for (Slot arg : args) slots[i++] = arg;
  stub(slots, EE());
  return slots[0];
}

inline Slot array_arg(const Bytes &bytes) { return handle_slot(javai_new_byte_array(bytes)); }

inline Bytes octets_of(const BIGNUM *bn) {
  Bytes out(BN_num_bytes(bn));
  BN_bn2bin(bn, out.data());
  return out;
}

// The DER PrivateKeyInfo of |rsa|.
inline Bytes pkcs8_of(RSA *rsa) {
  EVP_PKEY *pkey = EVP_PKEY_new();
  EVP_PKEY_set1_RSA(pkey, rsa);
  PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(pkey);
  unsigned char *der = nullptr;
  const int len = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  PKCS8_PRIV_KEY_INFO_free(info);
  EVP_PKEY_free(pkey);
  return out;
}

// An RSAPrivateKey / RSAPublicKey object after its native_init.
inline Handle *private_key_object(const Bytes &pk8) {
  Handle *key = javai_new_object(kKeyCells);
  call(Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub, key, {array_arg(pk8)});
  return key;
}

inline Handle *public_key_object(RSA *rsa) {
  Handle *key = javai_new_object(kKeyCells);
  call(Java_quill_security_ember_RSAPublicKey_native_0005finit_stub, key,
       {array_arg(octets_of(RSA_get0_n(rsa))), array_arg(octets_of(RSA_get0_e(rsa)))});
  return key;
}

// PreMasterSecret.decryptAndUnpad of |block|; the result array or null (an
// exception, which is taken).
inline Handle *decrypt_and_unpad(Handle *private_key, const Bytes &block) {
  Handle *out = slot_handle(call(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub,
                                 nullptr, {handle_slot(private_key), array_arg(block)}));
  javai_take_exception();
  return out;
}

}  // namespace natives_bench

#endif  // KIT_BENCH_NATIVES_BENCH_UTIL_H
