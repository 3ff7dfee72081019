// pkcs1.h: the PKCS #1 version 1.5 block formats (RFC 2313 section 8.1):
// block type 1 (00 01 FF..FF 00 D) and block type 2 (00 02 nonzero random
// octets 00 D), built in place and checked, and the two padding engines that
// pair them for the padded RSA cipher. Every function returns a framework
// status.
#ifndef KIT_SECURITY_ENGINES_PKCS1_H
#define KIT_SECURITY_ENGINES_PKCS1_H

#include <stdint.h>

#include "security/framework/base.h"
#include "security/framework/engine_ops.h"

// PKCS1_MIN_PADDING: 00, the block type, eight padding octets and the 00
// separator; a block must be longer than that to carry data.
enum { PKCS1_MIN_PADDING = 11 };

// pkcs1_pad_type1 turns the |len| data octets at the start of |block| into a
// type 1 block of |k| octets: the data moves to the end, 00 01, k - len - 3
// octets FF and 00 go in front. STATUS_BAD_INPUT_LENGTH (block untouched)
// when len + 3 > k.
Status pkcs1_pad_type1(uint8_t *block, uint32_t k, uint32_t len);

// pkcs1_pad_type2: the same with 00 02 and k - len - 3 padding octets drawn
// one at a time from |random| (random_generate), a zero draw drawn again.
// STATUS_BAD_INPUT_LENGTH as above; a failing draw's status at once (a null
// |random| gives STATUS_BAD_RANDOM_OBJECT). The padding octets are not secret
// once the block is encrypted, but the data is: the block is the caller's to
// wipe.
Status pkcs1_pad_type2(uint8_t *block, uint32_t k, uint32_t len, AlgorithmObject *random,
                       const CancelCheck *cancel);

// pkcs1_unpad_type1 checks the |length|-octet block as a type 1 block (00 01,
// FF octets, 00) and points |message| at the octets after the separator.
// STATUS_BAD_INPUT for any other block, and for a message longer than
// length - 11 (fewer than eight padding octets).
Status pkcs1_unpad_type1(const uint8_t *block, uint32_t length, Item *message);

// pkcs1_unpad_type2: the same for type 2 (00 02, nonzero octets, 00). The
// block holds a decrypted secret: the check scans every octet with masks and
// decides once, so its time does not depend on where the separator is.
Status pkcs1_unpad_type2(const uint8_t *block, uint32_t length, Item *message);

// The padding engines of the two PKCS #1 kinds: public-key encryption pads
// type 2 and recovers type 1; private-key encryption pads type 1 and recovers
// type 2.
extern const PaddingEngineOps Pkcs1PublicPadding;
extern const PaddingEngineOps Pkcs1PrivatePadding;

#endif  // KIT_SECURITY_ENGINES_PKCS1_H
