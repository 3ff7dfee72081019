// A loaded key is read-only: signing, verifying, encrypting and decrypting
// with it leave its store exactly as native_init left it, so several threads
// may use one key at once, each with its own algorithm objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "security/framework/objects.h"
#include "security/natives/rsa_natives_testing.h"

namespace {

// Everything a use could change in a key's store: the info list and the
// owned blocks, their addresses and sizes.
struct StoreSnapshot {
  uint32_t info_count, block_count;
  const void *infos, *blocks;
  std::vector<std::pair<const void *, void *>> entries;
  bool operator==(const StoreSnapshot &) const = default;
};

StoreSnapshot snapshot(const Handle *java_key) {
  const KeyObject *key = static_cast<const KeyObject *>(get_field_pointer(java_key, 16));
  StoreSnapshot s{key->store.info_count, key->store.block_count, key->store.infos,
                  key->store.blocks, {}};
  for (uint32_t i = 0; i < key->store.info_count; i++) {
    s.entries.emplace_back(key->store.infos[i].type, key->store.infos[i].value);
  }
  return s;
}

Slot array_arg(const Bytes &bytes) { return ref_arg(javai_new_byte_array(bytes)); }

// One round of every use of a private and a public key; true when each
// result is the expected one.
bool use_keys(Handle *private_key, Handle *public_key, uint8_t salt) {
  const Bytes data(40, salt), secret(48, static_cast<uint8_t>(salt + 1));
  Handle *signature = sign_with(Java_quill_security_ember_MD5RSA_initSign_stub, private_key, data);
  if (signature == nullptr ||
      verify_with(Java_quill_security_ember_MD5RSA_initVerify_stub, public_key, data,
                  javai_byte_array_bytes(signature)) != 1) {
    return false;
  }
  Handle *raw = slot_handle(call_stub(Java_quill_security_ssl_RSASignature_sign_stub, nullptr,
                                      {array_arg(data), ref_arg(private_key)})
                                .slot0);
  if (raw == nullptr) return false;
  Handle *recovered =
      slot_handle(call_stub(Java_quill_security_ssl_RSASignature_XXXverify_stub, nullptr,
                            {ref_arg(private_key), ref_arg(raw)})
                      .slot0);
  if (recovered == nullptr || javai_byte_array_bytes(recovered) != data) return false;
  // Encrypting with the private key goes through its public form.
  Handle *block = slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_padAndEncrypt_stub,
                                        nullptr,
                                        {array_arg(secret), ref_arg(private_key), array_arg({salt})})
                                  .slot0);
  if (block == nullptr) return false;
  Handle *plain =
      slot_handle(call_stub(Java_quill_security_ssl_PreMasterSecret_decryptAndUnpad_stub, nullptr,
                            {ref_arg(private_key), ref_arg(block)})
                      .slot0);
  return plain != nullptr && javai_byte_array_bytes(plain) == secret;
}

class SharedKey : public ::testing::Test {
 protected:
  void SetUp() override {
    GeneratedKeys keys = gen_keys(512, 65537, Bytes{4, 5, 6});
    private_key_ = java_private_key(keys.pk8);
    public_key_ = java_public_key(keys.modulus, keys.exponent);
    expect_no_exception();
  }
  void TearDown() override {
    expect_no_exception();
    finalize_java_keys();
    javai_release_all();
  }
  Handle *private_key_ = nullptr, *public_key_ = nullptr;
};

TEST_F(SharedKey, UsesLeaveTheStoreAsLoaded) {
  const StoreSnapshot private_before = snapshot(private_key_);
  const StoreSnapshot public_before = snapshot(public_key_);
  EXPECT_TRUE(use_keys(private_key_, public_key_, 1));
  EXPECT_TRUE(snapshot(private_key_) == private_before);
  EXPECT_TRUE(snapshot(public_key_) == public_before);
}

TEST_F(SharedKey, ThreadsShareOneKey) {
  constexpr int kThreads = 4, kRounds = 6;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; round++) {
        if (!use_keys(private_key_, public_key_, static_cast<uint8_t>(t * kRounds + round + 2))) {
          failures++;
        }
      }
      // Exceptions are posted per thread; none may be left over.
      if (javai_exceptions_posted() != 0) failures++;
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
