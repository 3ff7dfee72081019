// The key info types that need no codec. Every value and every octet string it
// names lives in the key's store, so clearing the store wipes all of it.
#include "security/framework/key_types.h"

#include <string.h>

namespace {

// An item a caller passes must name its octets unless it is empty.
bool item_is_valid(const Item &item) { return item.data != nullptr || item.len == 0; }

// Copies the caller's octets into the key's store, so the caller's buffer need not outlive the
// key.
Status key_bytes_set(KeyObject *key, const void *info) {
  const Item *source = static_cast<const Item *>(info);
  if (source == nullptr || !item_is_valid(*source)) {
    return STATUS_BAD_KEY_INFO;
  }
  void *record = nullptr;
  Status status = info_store_alloc(&key->store, sizeof(Item), &record);
  if (status != STATUS_OK) {
    return status;
  }
  Item *value = static_cast<Item *>(record);
  if ((status = key_store_copy_item(key, *source, value)) != STATUS_OK) {
    return status;
  }
  return info_store_push_info(&key->store, &KEY_BYTES_TYPE, value);
}

// Derive slot for types that can only be set, never built from another representation of the key.
Status derive_impossible(void **, KeyObject *) { return STATUS_WRONG_KEY_INFO; }

// Copies |count| items into the key's store as a new record of |count| items,
// each without its leading zero octets when |strip| is set.
Status copy_number_items(KeyObject *key, const Item *source, size_t count, bool strip,
                         Item **out) {
  // All items are checked before anything is allocated, so an invalid item fails without adding a
  // record to the store.
  for (size_t i = 0; i < count; i++) {
    if (!item_is_valid(source[i])) {
      return STATUS_BAD_KEY_INFO;
    }
  }
  void *record = nullptr;
  // One contiguous block of count Items: 2 for a public or pair value, 8 for a private value.
  Status status = info_store_alloc(&key->store, count * sizeof(Item), &record);
  if (status != STATUS_OK) {
    return status;
  }
  Item *items = static_cast<Item *>(record);
  for (size_t i = 0; i < count; i++) {
    // With strip set, an item holding 00 00 01 00 01 is stored as the three octets 01 00 01; the
    // view moves past the zeros and only the rest is copied.
    if ((status = key_store_copy_item(key, strip ? item_strip_leading_zeros(source[i]) : source[i],
                                      &items[i])) != 0) {
      return status;
    }
  }
  *out = items;
  return STATUS_OK;
}

// Reads modulus and public_exponent as a two-Item array starting at modulus; the static_asserts
// below pin that layout.
Status rsa_public_set(KeyObject *key, const void *info) {
  if (info == nullptr) {
    return STATUS_BAD_KEY_INFO;
  }
  const RsaPublicValue *source = static_cast<const RsaPublicValue *>(info);
  Item *items = nullptr;
  Status status = copy_number_items(key, &source->modulus, 2, true, &items);
  if (status != STATUS_OK) {
    return status;
  }
  return info_store_push_info(&key->store, &KEY_RSA_PUBLIC_TYPE, items);
}

// Only looks the record up and never derives it, so every derivation that goes through here needs
// a key set through KEY_RSA_PRIVATE_CRT.
Status private_record(KeyObject *key, RsaPrivateValue **record) {
  void *value = nullptr;
  if (info_store_find_info(&key->store, &KEY_RSA_PRIVATE_RECORD_TYPE, &value) != STATUS_OK) {
    return STATUS_WRONG_KEY_INFO;
  }
  *record = static_cast<RsaPrivateValue *>(value);
  return STATUS_OK;
}

// Builds a two-item value from items of the private record; the octets stay
// where the record keeps them.
Status derive_pair(KeyObject *key, Item RsaPrivateValue::*second, void **out) {
  RsaPrivateValue *record = nullptr;
  Status status = private_record(key, &record);
  if (status != STATUS_OK) {
    return status;
  }
  void *block = nullptr;
  if ((status = info_store_alloc(&key->store, 2 * sizeof(Item), &block)) != STATUS_OK) {
    return status;
  }
  Item *items = static_cast<Item *>(block);
  items[0] = record->modulus;
  items[1] = record->*second;
  *out = items;
  return STATUS_OK;
}

Status rsa_public_derive(void **out, KeyObject *key) {
  return derive_pair(key, &RsaPrivateValue::public_exponent, out);
}

// The same items are pushed under two types, so lookups of either the CRT or the record type find
// them without any derivation.
Status rsa_private_crt_set(KeyObject *key, const void *info) {
  if (info == nullptr) {
    return STATUS_BAD_KEY_INFO;
  }
  const RsaPrivateValue *source = static_cast<const RsaPrivateValue *>(info);
  Item *items = nullptr;
  Status status = copy_number_items(key, &source->modulus, 8, true, &items);
  if (status != STATUS_OK) {
    return status;
  }
  if ((status = info_store_push_info(&key->store, &KEY_RSA_PRIVATE_RECORD_TYPE, items)) != 0) {
    return status;
  }
  return info_store_push_info(&key->store, &KEY_RSA_PRIVATE_CRT_TYPE, items);
}

// Returns the stored record itself, which holds the same items as a CRT value.
Status rsa_private_crt_derive(void **out, KeyObject *key) {
  RsaPrivateValue *record = nullptr;
  Status status = private_record(key, &record);
  if (status == STATUS_OK) {
    *out = record;
  }
  return status;
}

// A record exists only as a side effect of setting KEY_RSA_PRIVATE_CRT.
Status rsa_private_record_set(KeyObject *, const void *) { return STATUS_WRONG_OPERATION; }

// Unlike the public and CRT setters, this passes strip as false.
Status rsa_private_pair_set(KeyObject *key, const void *info) {
  if (info == nullptr) {
    return STATUS_BAD_KEY_INFO;
  }
  const RsaPrivatePairValue *source = static_cast<const RsaPrivatePairValue *>(info);
  Item *items = nullptr;
  Status status = copy_number_items(key, &source->modulus, 2, false, &items);
  if (status != STATUS_OK) {
    return status;
  }
  return info_store_push_info(&key->store, &KEY_RSA_PRIVATE_PAIR_TYPE, items);
}

// Example: for a key set through KEY_RSA_PRIVATE_CRT, this yields {modulus, private_exponent}
// taken from the record.
Status rsa_private_pair_derive(void **out, KeyObject *key) {
  return derive_pair(key, &RsaPrivateValue::private_exponent, out);
}

}  // namespace

// The value records are laid out as arrays of Items, which the copies above
// rely on.
static_assert(sizeof(RsaPublicValue) == 2 * sizeof(Item));
static_assert(sizeof(RsaPrivatePairValue) == 2 * sizeof(Item));
static_assert(sizeof(RsaPrivateValue) == 8 * sizeof(Item));

// Each table is {set, derive}; set_key_info_of_type calls set, and get_key_info_of_type calls
// derive when the type is not already in the store.
const KeyInfoType KEY_BYTES_TYPE = {key_bytes_set, derive_impossible};
const KeyInfoType KEY_RSA_PUBLIC_TYPE = {rsa_public_set, rsa_public_derive};
const KeyInfoType KEY_RSA_PRIVATE_CRT_TYPE = {rsa_private_crt_set, rsa_private_crt_derive};
const KeyInfoType KEY_RSA_PRIVATE_RECORD_TYPE = {rsa_private_record_set, derive_impossible};
const KeyInfoType KEY_RSA_PRIVATE_PAIR_TYPE = {rsa_private_pair_set, rsa_private_pair_derive};

// The INFO_TYPE_KEY tag is what set_key_info and get_key_info require before using the type the
// accessor names.
int KEY_BYTES(const void **type) {
  *type = &KEY_BYTES_TYPE;
  return INFO_TYPE_KEY;
}

int KEY_RSA_PUBLIC(const void **type) {
  *type = &KEY_RSA_PUBLIC_TYPE;
  return INFO_TYPE_KEY;
}

int KEY_RSA_PRIVATE_PAIR(const void **type) {
  *type = &KEY_RSA_PRIVATE_PAIR_TYPE;
  return INFO_TYPE_KEY;
}

// Works on the by-value copy, advancing the pointer without touching any octets; for example, {00
// 00 05} becomes {05} with len 1, and an empty item exits the loop at once.
Item item_strip_leading_zeros(Item item) {
  while (item.len > 0 && item.data[0] == 0) {
    item.data++;
    item.len--;
  }
  return item;
}

// The copy keeps source.len, and only data is redirected to the block the store now holds.
Status key_store_copy_item(KeyObject *key, Item source, Item *out) {
  void *copy = nullptr;
  Status status = info_store_copy(&key->store, source.data, source.len, &copy);
  if (status != STATUS_OK) {
    return status;
  }
  out->data = static_cast<uint8_t *>(copy);
  out->len = source.len;
  return STATUS_OK;
}
