// PKCS #1 version 1.5 block formats (RFC 8017 sections 7.2 and 8.2, with the
// block types of RFC 2313 section 8.1), built in place and checked.
#include "security/engines/pkcs1.h"

#include <string.h>

#include "security/framework/operations.h"

namespace {

// Moves the |len| data octets to the end of the block and writes 00, |type|
// in front; the padding goes at index 2.
Status start_block(uint8_t *block, uint32_t k, uint32_t len, uint8_t type) {
  if ((uint64_t)len + 3 > k) {
    return STATUS_BAD_INPUT_LENGTH;
  }
  memmove(block + k - len, block, len);
  block[0] = 0x00;
  block[1] = type;
  return STATUS_OK;
}

// The message after the separator at |separator|, refused when fewer than
// eight padding octets precede it (the message is then longer than
// length - 11).
Status message_after(const uint8_t *block, uint32_t length, uint32_t separator, Item *message) {
  const uint32_t len = length - separator - 1;
  if ((uint64_t)len + PKCS1_MIN_PADDING > length) {
    return STATUS_BAD_INPUT;
  }
  message->data = const_cast<uint8_t *>(block) + separator + 1;
  message->len = len;
  return STATUS_OK;
}

Status pad_type1_slot(uint8_t *block, uint32_t k, uint32_t len, AlgorithmObject *,
                      const CancelCheck *) {
  return pkcs1_pad_type1(block, k, len);
}

}  // namespace

Status pkcs1_pad_type1(uint8_t *block, uint32_t k, uint32_t len) {
  Status status = start_block(block, k, len, 0x01);
  if (status != STATUS_OK) {
    return status;
  }
  const uint32_t padding = k - len - 3;
  memset(block + 2, 0xFF, padding);
  block[2 + padding] = 0x00;
  return STATUS_OK;
}

Status pkcs1_pad_type2(uint8_t *block, uint32_t k, uint32_t len, AlgorithmObject *random,
                       const CancelCheck *cancel) {
  Status status = start_block(block, k, len, 0x02);
  if (status != STATUS_OK) {
    return status;
  }
  const uint32_t padding = k - len - 3;
  for (uint32_t i = 0; i < padding; i++) {
    uint8_t octet = 0;
    while (octet == 0) {
      if ((status = random_generate(random, &octet, 1, cancel)) != STATUS_OK) {
        return status;
      }
    }
    block[2 + i] = octet;
  }
  block[2 + padding] = 0x00;
  return STATUS_OK;
}

Status pkcs1_unpad_type1(const uint8_t *block, uint32_t length, Item *message) {
  if (length < 2 || block[0] != 0x00 || block[1] != 0x01) {
    return STATUS_BAD_INPUT;
  }
  uint32_t i = 2;
  while (i < length && block[i] == 0xFF) {
    i++;
  }
  if (i >= length || block[i] != 0x00) {
    return STATUS_BAD_INPUT;
  }
  return message_after(block, length, i, message);
}

Status pkcs1_unpad_type2(const uint8_t *block, uint32_t length, Item *message) {
  if (length < 2) {
    return STATUS_BAD_INPUT;
  }
  // Secret: the octets of the block. Public: |length|, and the verdict.
  // good stays all ones while the block is well formed; searching is all ones
  // until the first zero octet from index 2, whose index goes to separator.
  uint32_t good = (uint32_t)0 - (uint32_t)((block[0] | (block[1] ^ 0x02)) == 0);
  uint32_t searching = 0xFFFFFFFFu;
  uint32_t separator = 0;
  for (uint32_t i = 2; i < length; i++) {
    const uint32_t is_zero = (uint32_t)0 - (uint32_t)(block[i] == 0);
    separator |= i & searching & is_zero;
    searching &= ~is_zero;
  }
  good &= ~searching;
  // At least eight padding octets: the separator at index 10 or later.
  good &= (uint32_t)0 - (uint32_t)(separator >= PKCS1_MIN_PADDING - 1);
  if (good == 0) {
    return STATUS_BAD_INPUT;
  }
  message->data = const_cast<uint8_t *>(block) + separator + 1;
  message->len = length - separator - 1;
  return STATUS_OK;
}

const PaddingEngineOps Pkcs1PublicPadding = {
    pkcs1_pad_type2,    // pad: encryption with the public key
    pkcs1_unpad_type1,  // unpad: a signature recovered with the public key
    PKCS1_MIN_PADDING,  // overhead
};

const PaddingEngineOps Pkcs1PrivatePadding = {
    pad_type1_slot,     // pad: a signature made with the private key
    pkcs1_unpad_type2,  // unpad: decryption with the private key
    PKCS1_MIN_PADDING,  // overhead
};
