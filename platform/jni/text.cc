/*
 * Converts between Java's UTF-16 and the narrow UTF-8 text the kit libraries use. utf16_to_narrow
 * is strict: it rejects an embedded NUL or an unpaired surrogate by returning false.
 * narrow_to_utf16 is lenient: each byte that starts no well-formed sequence becomes one U+FFFD,
 * and decoding resumes at the next byte.
 */
#include "platform/jni/text.h"

#include <stdint.h>

namespace jni_bridge {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks 1 to 4 octets by range. For example, U+00E9 is below 0x800 and gives 0xC3 0xA9.
void append_utf8(char32_t code_point, std::string *out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// A code point above U+FFFF is split into a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which
// gives 0xD83D and 0xDE00.
void append_utf16(char32_t code_point, std::u16string *out) {
  if (code_point < 0x10000) {
    out->push_back(static_cast<char16_t>(code_point));
  } else {
    code_point -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (code_point >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
  }
}

// The length of the well-formed UTF-8 sequence at |s| (at most |left| octets) and its code
// point, or 0 when none starts there (RFC 3629 section 4).
size_t decode_utf8(const uint8_t *s, size_t left, char32_t *code_point) {
  const uint8_t lead = s[0];
  size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (length > left) {
    return 0;
  }
  for (size_t i = 1; i < length; i++) {
    if ((s[i] & 0xC0) != 0x80) {
      return 0;
    }
    value = (value << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below the 0x800 minimum), values past U+10FFFF
  // and encoded surrogates.
  if (value < minimum || value > 0x10FFFF || is_high_surrogate(value) || is_low_surrogate(value)) {
    return 0;
  }
  *code_point = value;
  return length;
}

}  // namespace

bool utf16_to_narrow(const char16_t *text, size_t length, std::string *out) {
  out->clear();
  out->reserve(length);
  for (size_t i = 0; i < length; i++) {
    char32_t unit = text[i];
    // A NUL, or a low surrogate without a high one before it, fails the whole conversion.
    if (unit == 0 || is_low_surrogate(unit)) {
      return false;
    }
    if (is_high_surrogate(unit)) {
      if (i + 1 == length || !is_low_surrogate(text[i + 1])) {
        return false;
      }
      // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600. The ++i consumes the low unit.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    append_utf8(unit, out);
  }
  return true;
}

std::u16string narrow_to_utf16(const char *text, size_t length) {
  const uint8_t *octets = reinterpret_cast<const uint8_t *>(text);
  std::u16string out;
  // Each sequence of n octets yields at most n units, so one unit per octet is the most the output
  // can need.
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    char32_t code_point;
    size_t used = decode_utf8(octets + i, length - i, &code_point);
    if (used == 0) {
      out.push_back(kReplacement);
      i++;
    } else {
      append_utf16(code_point, &out);
      i += used;
    }
  }
  return out;
}

}  // namespace jni_bridge
