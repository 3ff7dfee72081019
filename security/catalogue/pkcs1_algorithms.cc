/*
 * Declares the PKCS #1 padded RSA algorithm types, the MD2-with-RSA and MD5-with-RSA signature
 * types, and the digest identifiers those signatures use, all as constant AlgorithmInfoType
 * records. Each record pairs an info class with a parameter block. A padded RSA block names a raw
 * RSA type and a padding function. A signature block chains a digest type, a digest-identifier
 * type and the public and private padded RSA types. The accessor functions hand callers a record's
 * address.
 */
#include "security/catalogue/pkcs1_algorithms.h"

#include "security/catalogue/algorithms.h"
#include "security/catalogue/digest_id.h"
#include "security/codec/ber_templates.h"
#include "security/engines/pkcs1.h"
#include "security/framework/padded_rsa_cipher.h"
#include "security/framework/signature_handler.h"

namespace {

const PaddedRsaParams kPkcs1Public = {&ALG_RSA_PUBLIC_RAW_TYPE, &Pkcs1PublicPadding};
const PaddedRsaParams kPkcs1Private = {&ALG_RSA_PRIVATE_RAW_TYPE, &Pkcs1PrivatePadding};

// The OID and parameter lengths come from sizeof, so kMd2Oid, kMd5Oid and kNullParameters must be
// declared as arrays here; a pointer would give the pointer's size.
const DigestIdParams kMd2Id = {kMd2Oid, sizeof kMd2Oid, kNullParameters, sizeof kNullParameters,
                               &ALG_MD2_TYPE};
const DigestIdParams kMd5Id = {kMd5Oid, sizeof kMd5Oid, kNullParameters, sizeof kNullParameters,
                               &ALG_MD5_TYPE};

const SignatureParams kMd2WithRsa = {&ALG_MD2_TYPE, &DIGEST_ID_MD2, &ALG_RSA_PKCS1_PUBLIC_TYPE,
                                     &ALG_RSA_PKCS1_PRIVATE_TYPE};
const SignatureParams kMd5WithRsa = {&ALG_MD5_TYPE, &DIGEST_ID_MD5, &ALG_RSA_PKCS1_PUBLIC_TYPE,
                                     &ALG_RSA_PKCS1_PRIVATE_TYPE};

}  // namespace

const AlgorithmInfoType ALG_RSA_PKCS1_PUBLIC_TYPE = {&PADDED_RSA_INFO_CLASS, &kPkcs1Public};
const AlgorithmInfoType ALG_RSA_PKCS1_PRIVATE_TYPE = {&PADDED_RSA_INFO_CLASS, &kPkcs1Private};
const AlgorithmInfoType ALG_MD2_WITH_RSA_TYPE = {&SIGNATURE_INFO_CLASS, &kMd2WithRsa};
const AlgorithmInfoType ALG_MD5_WITH_RSA_TYPE = {&SIGNATURE_INFO_CLASS, &kMd5WithRsa};
const AlgorithmInfoType DIGEST_ID_MD2 = {&DIGEST_ID_INFO_CLASS, &kMd2Id};
const AlgorithmInfoType DIGEST_ID_MD5 = {&DIGEST_ID_INFO_CLASS, &kMd5Id};

// Each accessor stores the record's address through |type| and reports INFO_TYPE_ALGORITHM;
// rsa_private_raw in the tests has the same shape for the raw private type.
int ALG_RSA_PKCS1_PUBLIC(const void **type) {
  *type = &ALG_RSA_PKCS1_PUBLIC_TYPE;
  return INFO_TYPE_ALGORITHM;
}

int ALG_RSA_PKCS1_PRIVATE(const void **type) {
  *type = &ALG_RSA_PKCS1_PRIVATE_TYPE;
  return INFO_TYPE_ALGORITHM;
}

int ALG_MD2_WITH_RSA(const void **type) {
  *type = &ALG_MD2_WITH_RSA_TYPE;
  return INFO_TYPE_ALGORITHM;
}

int ALG_MD5_WITH_RSA(const void **type) {
  *type = &ALG_MD5_WITH_RSA_TYPE;
  return INFO_TYPE_ALGORITHM;
}
