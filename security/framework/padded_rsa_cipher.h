// padded_rsa_cipher.h: PaddedRsaCipher, the cipher handler kind of the PKCS #1
// types. It binds a raw RSA block engine, collects a message into a block of
// the engine's length k, and pads (encrypting) or unpads (decrypting) it with
// its padding engine around the raw transform.
#ifndef KIT_SECURITY_FRAMEWORK_PADDED_RSA_CIPHER_H
#define KIT_SECURITY_FRAMEWORK_PADDED_RSA_CIPHER_H

#include <stdint.h>

#include "security/framework/engine_ops.h"
#include "security/framework/handler.h"
#include "security/framework/info_classes.h"

struct PaddedRsaCipher {
  Handler handler;       // binds the raw RSA engine
  uint8_t *block;        // block_size octets once an init has succeeded
  uint32_t block_size;   // k, 0 before the first init
  uint32_t collected;    // message octets at the start of the block
  uint32_t input_limit;  // k - 11 encrypting, k decrypting
  const PaddingEngineOps *padding;
};

// The parameters of a PKCS #1 algorithm type: the raw engine's algorithm type
// searched for in method lists, and the padding engine.
struct PaddedRsaParams {
  const AlgorithmInfoType *raw_type;
  const PaddingEngineOps *padding;
};

// The eight cipher slots; the signature handler drives its embedded ciphers
// through them too.
extern const CipherHandlerClass PADDED_RSA_CIPHER_CLASS;

// padded_rsa_cipher_init sets up an unbound cipher (embedded or allocated)
// for |params|; it owns nothing until an init succeeds.
void padded_rsa_cipher_init(PaddedRsaCipher *cipher, const PaddedRsaParams *params);

// The info class of the PKCS #1 types: parameterless, a new PaddedRsaCipher
// per object.
extern const InfoTypeClass PADDED_RSA_INFO_CLASS;

#endif  // KIT_SECURITY_FRAMEWORK_PADDED_RSA_CIPHER_H
