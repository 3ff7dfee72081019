// Deriving the RSA engines' key values (rsa_prepared_keys.h).
#include "security/engines/rsa_prepared_keys.h"

#include <string.h>

#include "security/engines/mont_kernels.h"
#include "security/engines/rsa_engine.h"
#include "security/framework/info_store.h"
#include "security/framework/memory.h"
#include "security/framework/objects.h"

namespace {

Status prepared_set(KeyObject *, const void *) { return STATUS_WRONG_OPERATION; }

Status rsa_public_prepared_derive(void **out, KeyObject *key) {
  void *found = nullptr;
  Status status = get_key_info_of_type(&found, key, &KEY_RSA_PUBLIC_TYPE);
  if (status != STATUS_OK) {
    return status;
  }
  void *record = nullptr;
  if ((status = info_store_alloc(&key->store, sizeof(RsaPublicPrepared), &record)) != STATUS_OK) {
    return status;
  }
  RsaPublicPrepared *prepared = static_cast<RsaPublicPrepared *>(record);
  prepared->value = *static_cast<const RsaPublicValue *>(found);
  const Item &n = prepared->value.modulus;
  const Item &e = prepared->value.public_exponent;
  *out = prepared;
  if (octets_bit_length(e.data, e.len) > kRsaMaxPublicExponentBits) {
    prepared->status = ENGINE_EXPONENT_TOO_LONG;
    return STATUS_OK;
  }
  if (octets_bit_length(n.data, n.len) > kRsaMaxModulusBits) {
    return STATUS_OK;  // the engine refuses it before it looks further
  }
  uint64_t exponent = 0;
  for (uint32_t i = 0; i < e.len; i++) {
    exponent = (exponent << 8) | e.data[i];  // leading zero octets shift out
  }
  void *constants = nullptr;
  if ((status = info_store_alloc(&key->store, mont_public_constants_size(n.len), &constants)) !=
      STATUS_OK) {
    return status;
  }
  const size_t work_size = mont_public_work_size(n.len);
  void *work = cinder_alloc(work_size);
  if (work == nullptr) {
    return STATUS_NO_MEMORY;
  }
  mont_public_load(n.data, n.len, exponent, constants, work, &prepared->key);
  cinder_wipe_free(work, work_size);
  return STATUS_OK;
}

// Hands |block| to the key's store, or frees it when an earlier step failed.
Status adopt_block(KeyObject *key, void *block, size_t size, Status status) {
  if (block == nullptr) {
    return status;
  }
  if (status != STATUS_OK) {
    cinder_wipe_free(block, size);
    return status;
  }
  return info_store_register(&key->store, block, size);
}

Status rsa_private_prepared_derive(void **out, KeyObject *key) {
  void *found = nullptr;
  Status status = get_key_info_of_type(&found, key, &KEY_RSA_PRIVATE_RECORD_TYPE);
  if (status != STATUS_OK) {
    return status;
  }
  void *record = nullptr;
  if ((status = info_store_alloc(&key->store, sizeof(RsaPrivateKeyPrepared), &record)) !=
      STATUS_OK) {
    return status;
  }
  RsaPrivateKeyPrepared *prepared = static_cast<RsaPrivateKeyPrepared *>(record);
  prepared->value = *static_cast<const RsaPrivateValue *>(found);
  const Item &n = prepared->value.modulus;
  if (octets_bit_length(n.data, n.len) > kRsaMaxModulusBits) {
    *out = prepared;
    return STATUS_OK;  // the engine refuses it before it looks further
  }
  RsaPrivatePrepared *loaded = &prepared->key;
  if (rsa_private_prepare(mont::kFastest, &prepared->value, loaded) != BN_OK) {
    return STATUS_NO_MEMORY;
  }
  // The integers and the constants become the store's, so that clearing the
  // key wipes them. On a failure the record is never pushed, so nothing reads
  // the pointers it keeps.
  for (BigInt &integer : loaded->key) {
    status = adopt_block(key, integer.words, static_cast<size_t>(integer.capacity) * 4, status);
  }
  status = adopt_block(key, loaded->constants, loaded->constants_size, status);
  if (status != STATUS_OK) {
    return status;
  }
  *out = prepared;
  return STATUS_OK;
}

}  // namespace

const KeyInfoType KEY_RSA_PUBLIC_PREPARED_TYPE = {prepared_set, rsa_public_prepared_derive};
const KeyInfoType KEY_RSA_PRIVATE_PREPARED_TYPE = {prepared_set, rsa_private_prepared_derive};
