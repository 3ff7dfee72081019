// rsa_prepared_keys.h: the key values the RSA engines bind. Each holds the
// key's items and what every block needs, computed once when the value is
// derived: Montgomery constants of n (and, for a private key, its eight
// integers and the constants of p and q). The values live in the key's
// store like every other derived value, so clearing the key wipes them, and
// a key prepared when it is loaded is never written again.
#ifndef KIT_SECURITY_ENGINES_RSA_PREPARED_KEYS_H
#define KIT_SECURITY_ENGINES_RSA_PREPARED_KEYS_H

#include "security/engines/mont_public.h"
#include "security/engines/rsa_engine_private.h"
#include "security/framework/key_types.h"
#include "security/framework/status.h"

// What RsaPublicEngine binds.
struct RsaPublicPrepared {
  RsaPublicValue value;  // as KEY_RSA_PUBLIC holds it
  EngineStatus status;   // ENGINE_OK, or ENGINE_EXPONENT_TOO_LONG for init to report
  MontPublicKey key;     // loaded when status is ENGINE_OK and n is within the engine's limit
};

// What RsaPrivateEngine binds.
struct RsaPrivateKeyPrepared {
  RsaPrivateValue value;    // as KEY_RSA_PRIVATE_RECORD holds it
  RsaPrivatePrepared key;   // loaded when n is within the engine's limit
};

// KEY_RSA_PUBLIC_PREPARED (no accessor): derived from KEY_RSA_PUBLIC (itself
// derived from a private key when the key has no public value).
// KEY_RSA_PRIVATE_PREPARED (no accessor): derived from KEY_RSA_PRIVATE_RECORD.
// Neither can be set (STATUS_WRONG_OPERATION). A derivation fails with the
// status of the value it starts from, or STATUS_NO_MEMORY.
extern const KeyInfoType KEY_RSA_PUBLIC_PREPARED_TYPE;
extern const KeyInfoType KEY_RSA_PRIVATE_PREPARED_TYPE;

#endif  // KIT_SECURITY_ENGINES_RSA_PREPARED_KEYS_H
