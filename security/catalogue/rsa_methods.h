// rsa_methods.h: the method records of the raw RSA block engines and the
// method lists that use them. Each list is null-terminated and tried in order
// by bind_method.
#ifndef KIT_SECURITY_CATALOGUE_RSA_METHODS_H
#define KIT_SECURITY_CATALOGUE_RSA_METHODS_H

#include "security/framework/method.h"
#include "security/framework/objects.h"

// ALG_RSA_PRIVATE_RAW with KEY_RSA_PRIVATE_PREPARED, RsaPrivateEngine.
extern const MethodRecord METHOD_RSA_PRIVATE_ENCRYPTING;
extern const MethodRecord METHOD_RSA_PRIVATE_DECRYPTING;
// ALG_RSA_PUBLIC_RAW with KEY_RSA_PUBLIC_PREPARED, RsaPublicEngine.
extern const MethodRecord METHOD_RSA_PUBLIC_ENCRYPTING;
extern const MethodRecord METHOD_RSA_PUBLIC_DECRYPTING;

// PreMasterSecret: RSA public encrypting, RSA private decrypting.
extern const MethodRecord *const METHODS_PRE_MASTER_SECRET[];
// RSASignature: RSA private encrypting, RSA public decrypting.
extern const MethodRecord *const METHODS_RSA_SIGNATURE[];
// MD2RSA: MD2, RSA private encrypting, RSA public decrypting.
extern const MethodRecord *const METHODS_MD2_RSA[];
// MD5RSA: MD5, RSA private encrypting, RSA public decrypting.
extern const MethodRecord *const METHODS_MD5_RSA[];

// rsa_methods_prepare_key derives into |key| the values the RSA records
// bind: the public one, and the private one too when |private_key| is set.
// Done when a key is loaded, it means no later bind writes to the key, so
// threads may share it. Returns the first derivation's failure, or 0.
Status rsa_methods_prepare_key(KeyObject *key, bool private_key);

#endif  // KIT_SECURITY_CATALOGUE_RSA_METHODS_H
