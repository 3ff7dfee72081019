/*
 * Turns native failures into pending Java exceptions through SignalError: a failed framework
 * status becomes a SignatureException naming its source and line, or a SecurityException carrying
 * only the status. Bad arguments and failed allocations post exceptions with no message.
 * new_byte_array_result builds a native's byte-array result and posts the OutOfMemoryException
 * itself when allocation fails, so callers only return null.
 */
#include "security/natives/errors.h"

#include <stdio.h>
#include <string.h>

const char kEmberDigestSource[] = ".\\native\\ember\\src\\EmberDigest";

void post_status_at(Status status, const char *source, int line) {
  char message[256];
  // snprintf truncates a message longer than 255 characters instead of overflowing.
  snprintf(message, sizeof(message), "%s(%d): CINDER error %d", source, line, (int)status);
  SignalError(EE(), "java/security/SignatureException", message);
}

void raise_security_error(Status status) {
  char message[40];
  // "CINDER error " is 13 characters and an int takes at most 11, so 40 bytes always fits.
  snprintf(message, sizeof(message), "CINDER error %d", (int)status);
  SignalError(nullptr, "java/lang/SecurityException", message);
}

void raise_out_of_memory() { SignalError(EE(), "java/lang/OutOfMemoryException", nullptr); }

void raise_null_pointer() { SignalError(nullptr, "java/lang/NullPointerException", nullptr); }

void raise_index_out_of_bounds() {
  SignalError(nullptr, "java/lang/IndexOutOfBoundsException", nullptr);
}

void post_bad_byte_range(const Handle *array) {
  if (array == nullptr) {
    raise_null_pointer();
  } else {
    raise_index_out_of_bounds();
  }
}

Handle *new_byte_array_result(const uint8_t *bytes, uint32_t len) {
  Handle *array = ArrayAlloc(JAVA_T_BYTE, (int)len);
  if (array == nullptr) {
    raise_out_of_memory();
    return nullptr;
  }
  // A zero length skips the copy, so an empty result never reads |bytes|.
  if (len > 0) {
    memcpy(byte_array_data(array), bytes, len);
  }
  return array;
}
