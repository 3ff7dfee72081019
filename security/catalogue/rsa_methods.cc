/*
 * Binds each raw RSA algorithm type to an RSA engine and to a prepared-key type through four
 * method records. A record's direction flag only chooses which binding applies. Null-terminated
 * lists group these records, along with the MD2 and MD5 records, for key exchange, raw signing,
 * and digest signatures. rsa_methods_prepare_key asks a key for the same prepared types the
 * records name, so they are derived before any bind needs them.
 */
#include "security/catalogue/rsa_methods.h"

#include "security/catalogue/algorithms.h"
#include "security/catalogue/methods.h"
#include "security/engines/rsa_engine.h"
#include "security/engines/rsa_prepared_keys.h"
#include "security/framework/key_types.h"

// The direction of a record only selects the binding; the engines behave the
// same either way.
const MethodRecord METHOD_RSA_PRIVATE_ENCRYPTING = {
    &ALG_RSA_PRIVATE_RAW_TYPE, METHOD_ENCRYPTING, &KEY_RSA_PRIVATE_PREPARED_TYPE, &RsaPrivateEngine};
const MethodRecord METHOD_RSA_PRIVATE_DECRYPTING = {
    &ALG_RSA_PRIVATE_RAW_TYPE, METHOD_OTHER, &KEY_RSA_PRIVATE_PREPARED_TYPE, &RsaPrivateEngine};
const MethodRecord METHOD_RSA_PUBLIC_ENCRYPTING = {
    &ALG_RSA_PUBLIC_RAW_TYPE, METHOD_ENCRYPTING, &KEY_RSA_PUBLIC_PREPARED_TYPE, &RsaPublicEngine};
const MethodRecord METHOD_RSA_PUBLIC_DECRYPTING = {
    &ALG_RSA_PUBLIC_RAW_TYPE, METHOD_OTHER, &KEY_RSA_PUBLIC_PREPARED_TYPE, &RsaPublicEngine};

// The key types are read from the records themselves, so the prepared values match whatever the
// records bind. The private derivation comes first, the public one runs only if that worked, and
// the values returned are discarded.
Status rsa_methods_prepare_key(KeyObject *key, bool private_key) {
  void *value = nullptr;
  Status status = STATUS_OK;
  if (private_key) {
    status = get_key_info_of_type(&value, key, METHOD_RSA_PRIVATE_ENCRYPTING.key_type);
  }
  if (status == STATUS_OK) {
    status = get_key_info_of_type(&value, key, METHOD_RSA_PUBLIC_ENCRYPTING.key_type);
  }
  return status;
}

const MethodRecord *const METHODS_PRE_MASTER_SECRET[] = {
    &METHOD_RSA_PUBLIC_ENCRYPTING, &METHOD_RSA_PRIVATE_DECRYPTING, nullptr};
const MethodRecord *const METHODS_RSA_SIGNATURE[] = {
    &METHOD_RSA_PRIVATE_ENCRYPTING, &METHOD_RSA_PUBLIC_DECRYPTING, nullptr};
const MethodRecord *const METHODS_MD2_RSA[] = {
    &METHOD_MD2, &METHOD_RSA_PRIVATE_ENCRYPTING, &METHOD_RSA_PUBLIC_DECRYPTING, nullptr};
const MethodRecord *const METHODS_MD5_RSA[] = {
    &METHOD_MD5, &METHOD_RSA_PRIVATE_ENCRYPTING, &METHOD_RSA_PUBLIC_DECRYPTING, nullptr};
