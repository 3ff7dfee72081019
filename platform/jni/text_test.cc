/*
 * Table-driven checks of the two conversions. Each row holds a label that SCOPED_TRACE attaches to
 * any failure, the input and the expected result, covering one-, two-, three- and four-octet forms
 * and each kind of text that must be refused or replaced.
 */
#include "platform/jni/text.h"

#include <gtest/gtest.h>

namespace jni_bridge {
namespace {

TEST(Utf16ToNarrow, EncodesUtf8AndRefusesWhatACStringCannotCarry) {
  struct Row {
    const char *label;
    std::u16string text;
    bool want_ok;
    std::string want;
  };
  // Rows with a NUL or a lone surrogate build the string with an explicit length so the NUL is
  // kept. u"\xd83d" u"a" is split in two because otherwise the hex escape would take the a as one
  // more digit.
  const Row rows[] = {
      {"ascii", u"alice", true, "alice"},
      {"empty", u"", true, ""},
      {"two-octet form", u"caf\u00e9", true, "caf\xc3\xa9"},
      {"three-octet form", u"\u20ac5", true,
       "\xe2\x82\xac"
       "5"},
      {"surrogate pair", u"\U0001F600", true, "\xf0\x9f\x98\x80"},
      // The native would see only "right" and accept the wrong password.
      {"embedded NUL", std::u16string(u"right\0wrong", 11), false, ""},
      {"high surrogate at the end", std::u16string(u"a\xd83d", 2), false, ""},
      {"high surrogate before a letter",
       std::u16string(u"\xd83d"
                      u"a",
                      2),
       false, ""},
      {"lone low surrogate", std::u16string(u"\xde00", 1), false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // Preset to junk so that a success which left *out alone would fail. *out is compared only on
    // success, since it is unspecified after a refusal.
    std::string out = "junk";
    EXPECT_EQ(utf16_to_narrow(row.text.data(), row.text.size(), &out), row.want_ok);
    if (row.want_ok) {
      EXPECT_EQ(out, row.want);
    }
  }
}

TEST(NarrowToUtf16, DecodesUtf8AndReplacesEveryMalformedOctet) {
  struct Row {
    const char *label;
    std::string narrow;
    std::u16string want;
  };
  // Each octet that starts no well-formed sequence gets its own U+FFFD. The three octets of an
  // encoded surrogate therefore give three, and the cut-off tail after a gives two.
  const Row rows[] = {
      {"ascii", "/home/alice", u"/home/alice"},
      {"multi-octet forms", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       u"caf\u00e9 \u20ac \U0001F600"},
      {"Latin-1 octet", "caf\xe9", u"caf\ufffd"},
      {"overlong NUL", "\xc0\x80", u"\ufffd\ufffd"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"cut-off sequence", "a\xe2\x82", u"a\ufffd\ufffd"},
      {"lone continuation", "\x80z", u"\ufffdz"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(narrow_to_utf16(row.narrow.data(), row.narrow.size()), row.want);
  }
}

}  // namespace
}  // namespace jni_bridge
