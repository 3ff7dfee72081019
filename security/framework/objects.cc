/*
 * Creates, fills and tears down the two object kinds callers hold: algorithm objects and key
 * objects, each heap-allocated with a marker tag, a self pointer and an info store. An object's
 * info can be set once, through an accessor whose return tag must name the right kind; after that,
 * a get of any type first searches the store and otherwise asks the type to derive the value,
 * which is then pushed so the next get finds it. Setting algorithm info also creates the object's
 * handler. Destruction releases the handler, clears the store and wipes the object before freeing
 * it.
 */
#include "security/framework/objects.h"

#include <string.h>

#include "security/framework/handler.h"
#include "security/framework/memory.h"

// The objects store the address of these markers in tag; the characters themselves are never
// compared.
const char kAlgorithmObjectMarker = 'A';
const char kKeyObjectMarker = 'K';

Status create_algorithm_object(AlgorithmObject **out) {
  AlgorithmObject *object = static_cast<AlgorithmObject *>(cinder_alloc(sizeof(AlgorithmObject)));
  if (object == nullptr) {
    return STATUS_NO_MEMORY;
  }
  // Needed because cinder_alloc may return junk-filled memory; zeroing leaves an empty store
  // (info_count 0) and a null handler.
  memset(object, 0, sizeof(*object));
  object->tag = &kAlgorithmObjectMarker;
  object->self = object;
  *out = object;
  return STATUS_OK;
}

// The caller's pointer is nulled before the liveness check, so it is cleared even when
// STATUS_BAD_ALGORITHM_OBJECT comes back.
Status destroy_algorithm_object(AlgorithmObject **object) {
  if (object == nullptr) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  AlgorithmObject *o = *object;
  *object = nullptr;
  if (!algorithm_object_is_live(o)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  // self is cleared first, then the handler is destroyed, then the store is cleared;
  // handler_destroy accepts the null handler of an object that never had info set.
  o->self = nullptr;
  handler_destroy(o->handler);
  o->handler = nullptr;
  info_store_clear(&o->store);
  cinder_wipe_free(o, sizeof(*o));
  return STATUS_OK;
}

Status create_key_object(KeyObject **out) {
  KeyObject *key = static_cast<KeyObject *>(cinder_alloc(sizeof(KeyObject)));
  if (key == nullptr) {
    return STATUS_NO_MEMORY;
  }
  memset(key, 0, sizeof(*key));
  key->tag = &kKeyObjectMarker;
  key->self = key;
  *out = key;
  return STATUS_OK;
}

// A null pointer or null key returns STATUS_OK here, whereas the algorithm version rejects a null
// pointer-to-pointer.
Status destroy_key_object(KeyObject **key) {
  if (key == nullptr || *key == nullptr) {
    return STATUS_OK;
  }
  KeyObject *k = *key;
  *key = nullptr;
  if (!key_object_is_live(k)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  k->self = nullptr;
  info_store_clear(&k->store);
  cinder_wipe_free(k, sizeof(*k));
  return STATUS_OK;
}

// Info is set at most once; the type's set slot stores the value, and new_handler then builds the
// handler for this object.
Status set_algorithm_info(AlgorithmObject *object, InfoTypeAccessor accessor, const void *info) {
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  const void *named = nullptr;
  if (accessor == nullptr || accessor(&named) != INFO_TYPE_ALGORITHM || named == nullptr) {
    return STATUS_NOT_ALGORITHM_INFO;
  }
  if (object->store.info_count > 0) {
    return STATUS_INFO_ALREADY_SET;
  }
  const AlgorithmInfoType *type = static_cast<const AlgorithmInfoType *>(named);
  Status status = type->type_class->set(type, object, info);
  if (status != STATUS_OK) {
    return status;
  }
  Handler *handler = type->type_class->new_handler(type, object);
  if (handler == nullptr) {
    return STATUS_NO_MEMORY;
  }
  object->handler = handler;
  return STATUS_OK;
}

// An object with nothing set returns STATUS_NO_ALGORITHM before any derive is attempted.
Status get_algorithm_info_of_type(AlgorithmObject *object, void **out,
                                  const AlgorithmInfoType *type) {
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  if (object->store.info_count == 0) {
    return STATUS_NO_ALGORITHM;
  }
  void *value = nullptr;
  if (info_store_find_info(&object->store, type, &value) == STATUS_OK) {
    *out = value;
    return STATUS_OK;
  }
  // A derived value is pushed into the store, so a second get of the same type hits the find
  // above.
  Status status = type->type_class->derive(type, &value, object);
  if (status != STATUS_OK) {
    return status;
  }
  status = info_store_push_info(&object->store, type, value);
  if (status != STATUS_OK) {
    return status;
  }
  *out = value;
  return STATUS_OK;
}

Status get_algorithm_info(AlgorithmObject *object, void **out, InfoTypeAccessor accessor) {
  if (!algorithm_object_is_live(object)) {
    return STATUS_BAD_ALGORITHM_OBJECT;
  }
  const void *named = nullptr;
  if (accessor == nullptr || accessor(&named) != INFO_TYPE_ALGORITHM || named == nullptr) {
    return STATUS_NOT_ALGORITHM_INFO;
  }
  return get_algorithm_info_of_type(object, out, static_cast<const AlgorithmInfoType *>(named));
}

// The once-only check happens here, so callers that hold a KeyInfoType directly, bypassing the
// accessor, still cannot overwrite a key.
Status set_key_info_of_type(KeyObject *key, const KeyInfoType *type, const void *info) {
  if (!key_object_is_live(key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  if (key->store.info_count > 0) {
    return STATUS_KEY_ALREADY_SET;
  }
  return type->set(key, info);
}

Status set_key_info(KeyObject *key, InfoTypeAccessor accessor, const void *info) {
  if (!key_object_is_live(key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  const void *named = nullptr;
  // A null accessor, an accessor tagged as algorithm info, or one that names nothing all give
  // STATUS_WRONG_OPERATION.
  if (accessor == nullptr || accessor(&named) != INFO_TYPE_KEY || named == nullptr) {
    return STATUS_WRONG_OPERATION;
  }
  return set_key_info_of_type(key, static_cast<const KeyInfoType *>(named), info);
}

// Example: for a key set through KEY_RSA_PRIVATE_CRT, asking for KEY_RSA_PUBLIC misses the find,
// rsa_public_derive builds {modulus, public_exponent}, and the value is pushed so the next call
// returns it directly.
Status get_key_info_of_type(void **out, KeyObject *key, const KeyInfoType *type) {
  if (!key_object_is_live(key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  if (key->store.info_count == 0) {
    return STATUS_KEY_EMPTY;
  }
  void *value = nullptr;
  if (info_store_find_info(&key->store, type, &value) == STATUS_OK) {
    *out = value;
    return STATUS_OK;
  }
  Status status = type->derive(&value, key);
  if (status != STATUS_OK) {
    return status;
  }
  status = info_store_push_info(&key->store, type, value);
  if (status != STATUS_OK) {
    return status;
  }
  *out = value;
  return STATUS_OK;
}

// Same accessor check as set_key_info, then the typed lookup with its derive-and-cache path.
Status get_key_info(void **out, KeyObject *key, InfoTypeAccessor accessor) {
  if (!key_object_is_live(key)) {
    return STATUS_BAD_KEY_OBJECT;
  }
  const void *named = nullptr;
  if (accessor == nullptr || accessor(&named) != INFO_TYPE_KEY || named == nullptr) {
    return STATUS_WRONG_OPERATION;
  }
  return get_key_info_of_type(out, key, static_cast<const KeyInfoType *>(named));
}
