// The digest algorithm identifier records: the AlgorithmIdentifier of a
// DigestInfo (RFC 8017 section 9.2), checked when decoded and encoded from
// the record.
#include "security/catalogue/digest_id.h"

#include <string.h>

#include "security/codec/ber_templates.h"
#include "security/framework/info_store.h"
#include "security/framework/memory.h"

namespace {

// Room for an identifier's encoding: the records' OIDs and parameters are a
// few octets each.
constexpr uint32_t kMaxDigestIdEncoding = 128;

// Each record of this class carries a DigestIdParams in its params.
const DigestIdParams *digest_id_params(const AlgorithmInfoType *record) {
  return static_cast<const DigestIdParams *>(record->params);
}

Status digest_id_set(const AlgorithmInfoType *record, AlgorithmObject *object, const void *info) {
  const DigestIdParams *id = digest_id_params(record);
  const Item *encoded = static_cast<const Item *>(info);
  // A missing item, or one with no octets, is bad input before any decoding.
  if (encoded == nullptr || encoded->data == nullptr) {
    return STATUS_BAD_INPUT;
  }
  // The decoder fills oid and parameters through the value slots; an absent parameters element
  // leaves its data null.
  Item oid{nullptr, 0}, parameters{nullptr, 0};
  void *values[ALGORITHM_IDENTIFIER_VALUE_COUNT] = {};
  values[ALGORITHM_IDENTIFIER_VALUE_ALGORITHM] = &oid;
  values[ALGORITHM_IDENTIFIER_VALUE_PARAMETERS] = &parameters;
  Status status = ber_decode(TEMPLATE_ALGORITHM_IDENTIFIER, values, encoded->data, encoded->len);
  if (status != STATUS_OK) {
    return status;
  }
  // The lengths are compared first, so memcmp reads only as many bytes as the record holds.
  if (oid.len != id->oid_len || memcmp(oid.data, id->oid, oid.len) != 0) {
    return STATUS_WRONG_ALGORITHM_INFO;
  }
  // The parameters element must be present and equal the record's octets byte for byte.
  if (parameters.data == nullptr || parameters.len != id->parameters_len ||
      memcmp(parameters.data, id->parameters, parameters.len) != 0) {
    return STATUS_BAD_INPUT;
  }
  // The digest type's own set runs with no info, putting the digest into the object.
  return id->digest_type->type_class->set(id->digest_type, object, nullptr);
}

Handler *digest_id_new_handler(const AlgorithmInfoType *record, AlgorithmObject *object) {
  const AlgorithmInfoType *digest = digest_id_params(record)->digest_type;
  // Handlers come from the digest type, not from this record.
  return digest->type_class->new_handler(digest, object);
}

// The identifier is encoded on the stack and copied once into the object's
// store, as an Item followed by its octets: one allocation.
Status digest_id_derive(const AlgorithmInfoType *record, void **out, AlgorithmObject *object) {
  const DigestIdParams *id = digest_id_params(record);
  void *held = nullptr;
  // This fails unless the object already holds the digest type.
  Status status = get_algorithm_info_of_type(object, &held, id->digest_type);
  if (status != STATUS_OK) {
    return status;
  }
  const Item oid{const_cast<uint8_t *>(id->oid), id->oid_len};
  const Item parameters{const_cast<uint8_t *>(id->parameters), id->parameters_len};
  const void *values[ALGORITHM_IDENTIFIER_VALUE_COUNT] = {};
  values[ALGORITHM_IDENTIFIER_VALUE_ALGORITHM] = &oid;
  values[ALGORITHM_IDENTIFIER_VALUE_PARAMETERS] = &parameters;
  uint8_t encoding[kMaxDigestIdEncoding];
  uint32_t len = 0;
  // An encoding the buffer cannot take ends here with the encoder's status.
  if ((status = ber_encode_to_buffer(encoding, &len, sizeof encoding,
                                     TEMPLATE_ALGORITHM_IDENTIFIER, values)) != STATUS_OK) {
    return status;
  }
  void *block = nullptr;
  if ((status = info_store_alloc(&object->store, sizeof(Item) + len, &block)) != STATUS_OK) {
    return status;
  }
  Item *encoded = static_cast<Item *>(block);
  // The octets follow the Item header in the same block, so data points just past the header.
  encoded->data = static_cast<uint8_t *>(block) + sizeof(Item);
  encoded->len = len;
  memcpy(encoded->data, encoding, len);
  *out = encoded;
  return STATUS_OK;
}

}  // namespace

// The slots are set, new_handler and derive, in this order.
const InfoTypeClass DIGEST_ID_INFO_CLASS = {digest_id_set, digest_id_new_handler,
                                            digest_id_derive};
