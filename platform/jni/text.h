// text.h: Java text (UTF-16) to and from the narrow text the realm natives use (UTF-8).
#ifndef KIT_PLATFORM_JNI_TEXT_H
#define KIT_PLATFORM_JNI_TEXT_H

#include <stddef.h>

#include <string>

namespace jni_bridge {

// utf16_to_narrow stores the UTF-8 form of |length| UTF-16 units at |text| in *out and
// returns true. It returns false, *out unspecified, for text a NUL-terminated narrow string
// cannot carry faithfully: an embedded U+0000 (the native would see only the part before
// it) or an unpaired surrogate.
bool utf16_to_narrow(const char16_t *text, size_t length, std::string *out);

// narrow_to_utf16 decodes |length| octets of UTF-8 at |text|. Every octet that does not
// start a well-formed sequence (overlong forms, surrogates, values above U+10FFFF, cut-off
// sequences) becomes U+FFFD, so text from outside never yields malformed UTF-16.
std::u16string narrow_to_utf16(const char *text, size_t length);

}  // namespace jni_bridge

#endif  // KIT_PLATFORM_JNI_TEXT_H
