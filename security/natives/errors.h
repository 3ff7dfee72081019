// errors.h: how the natives report failures to Java, and the checks they share
// on Java arguments. Every routine posts through the VM's SignalError; the
// native then returns at once (null, 0 or nothing).
#ifndef KIT_SECURITY_NATIVES_ERRORS_H
#define KIT_SECURITY_NATIVES_ERRORS_H

#include <stdint.h>

#include "platform/javai/javai.h"
#include "security/framework/base.h"

// The source name the EmberDigest and MD5 natives report with their lines.
extern const char kEmberDigestSource[];

// post_status_at posts "java/security/SignatureException" with
// "%s(%d): CINDER error %d" (source, line, status).
void post_status_at(Status status, const char *source, int line);

// check_status_at returns true when |status| is 0; otherwise posts it with
// post_status_at and returns false. Inline: every digest call makes it.
static inline bool check_status_at(Status status, const char *source, int line) {
  if (status == STATUS_OK) {
    return true;
  }
  post_status_at(status, source, line);
  return false;
}

// raise_security_error posts "java/lang/SecurityException" with
// "CINDER error %d".
void raise_security_error(Status status);

// Posts without a message: "java/lang/OutOfMemoryException",
// "java/lang/NullPointerException", "java/lang/IndexOutOfBoundsException".
void raise_out_of_memory();
void raise_null_pointer();
void raise_index_out_of_bounds();

// post_bad_byte_range posts the NullPointerException for a null |array|, else
// the IndexOutOfBoundsException.
void post_bad_byte_range(const Handle *array);

// byte_range_is_valid checks the Java arguments (array, offset, length) of an
// update: a null array posts the NullPointerException, a range outside the
// array (negative offset or length, or one that ends past the last element)
// the IndexOutOfBoundsException; both give false. As unsigned values a
// negative offset or length is larger than any array, and comparing the
// length with the room left avoids the sum, so the test cannot wrap: offset 1
// with length 0xFFFFFFFF is refused. Inline: every update makes it.
static inline bool byte_range_is_valid(const Handle *array, int32_t offset, int32_t length) {
  if (array != nullptr) {
    const uint32_t n = array_length(array);
    const uint32_t start = (uint32_t)offset;
    if (start <= n && (uint32_t)length <= n - start) {
      return true;
    }
  }
  post_bad_byte_range(array);
  return false;
}

// new_byte_array_result returns a new Java byte array holding |len| octets of
// |bytes|, or null after posting the OutOfMemoryException when ArrayAlloc
// fails.
Handle *new_byte_array_result(const uint8_t *bytes, uint32_t len);

#endif  // KIT_SECURITY_NATIVES_ERRORS_H
