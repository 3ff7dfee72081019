// signature_handler.h: SignatureHandler, the handler kind of the
// digest-with-RSA types. It binds a digest engine for the data, wraps the
// digest in a DER DigestInfo under its digest identifier record, and signs it
// as a PKCS #1 type 1 block with its private-key cipher, or verifies such a
// signature with its public-key cipher.
#ifndef KIT_SECURITY_FRAMEWORK_SIGNATURE_HANDLER_H
#define KIT_SECURITY_FRAMEWORK_SIGNATURE_HANDLER_H

#include "security/framework/info_classes.h"
#include "security/framework/padded_rsa_cipher.h"

// The parameters of a digest-with-RSA type.
struct SignatureParams {
  const AlgorithmInfoType *digest_type;  // bound for the digest
  // The AlgorithmIdentifier record: its set slot checks a decoded identifier
  // (STATUS_WRONG_ALGORITHM_INFO for another digest), its derive slot encodes
  // it on an object holding |digest_type|.
  const AlgorithmInfoType *digest_id;
  const AlgorithmInfoType *verifier;  // PKCS #1 type whose cipher verifies
  const AlgorithmInfoType *signer;    // PKCS #1 type whose cipher signs
};

// Which init last succeeded: the operations of the other mode (and all of
// them after a failed init) are refused with STATUS_NOT_INITIALIZED, since
// the other mode's cipher may never have been bound.
enum SignatureMode { SIGNATURE_UNBOUND = 0, SIGNATURE_SIGNING, SIGNATURE_VERIFYING };

struct SignatureHandler {
  Handler handler;  // binds the digest engine
  PaddedRsaCipher verifier;
  PaddedRsaCipher signer;
  const AlgorithmInfoType *digest_id;
  SignatureMode mode;
};

extern const SignatureHandlerClass SIGNATURE_HANDLER_CLASS;

// The info class of the digest-with-RSA types: parameterless, a new
// SignatureHandler per object.
extern const InfoTypeClass SIGNATURE_INFO_CLASS;

#endif  // KIT_SECURITY_FRAMEWORK_SIGNATURE_HANDLER_H
