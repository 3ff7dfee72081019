// digest_id.h: the info class of the digest algorithm identifier records
// (DIGEST_ID_MD2, DIGEST_ID_MD5), which check and encode the
// AlgorithmIdentifier {digest OID, NULL} of a DigestInfo.
#ifndef KIT_SECURITY_CATALOGUE_DIGEST_ID_H
#define KIT_SECURITY_CATALOGUE_DIGEST_ID_H

#include <stdint.h>

#include "security/framework/objects.h"

// The parameters of a digest identifier record.
struct DigestIdParams {
  const uint8_t *oid;  // OID contents
  uint32_t oid_len;
  const uint8_t *parameters;  // the parameters element required (05 00)
  uint32_t parameters_len;
  const AlgorithmInfoType *digest_type;
};

// DIGEST_ID_INFO_CLASS slots:
// - set (record, object, encoded AlgorithmIdentifier item): decodes it; an OID
//   other than the record's is STATUS_WRONG_ALGORITHM_INFO, parameters other
//   than the record's (an absent element too) STATUS_BAD_INPUT, a malformed
//   element the codec's status; on success pushes the digest type into the
//   object.
// - newHandler: the digest type's handler.
// - derive (record, out item, object): the DER AlgorithmIdentifier, in a
//   buffer owned by the object's store; the object must hold the digest type.
extern const InfoTypeClass DIGEST_ID_INFO_CLASS;

#endif  // KIT_SECURITY_CATALOGUE_DIGEST_ID_H
