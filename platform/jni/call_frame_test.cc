// The call frame and the services, with the kit's real natives run through them as the
// bridge runs them, but without a VM: presented objects are cells, Java values opaque
// origins, and Strings come from a table.
#include "platform/jni/call_frame.h"

#include <string.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "realm/natives.h"
#include "security/natives/rsa_entry_points.h"

namespace jni_bridge {
namespace {

// Strings by origin; String[] elements by (origin, index). Counts every read.
struct FakeStrings {
  // Keyed by (origin, index): -1 for a plain String, the element index for a String[] element. A
  // key that is missing reads as a null or unreadable String.
  std::map<std::pair<void *, int32_t>, std::u16string> texts;
  int reads = 0;

  // Stands in for the bridge's TextSource reader; it counts every call, including failed ones, so
  // tests can check how often text was fetched.
  static bool read(void *context, void *origin, int32_t index, std::u16string *out) {
    FakeStrings *self = static_cast<FakeStrings *>(context);
    self->reads++;
    auto it = self->texts.find({origin, index});
    if (it == self->texts.end()) {
      return false;
    }
    *out = it->second;
    return true;
  }
  TextSource source() { return TextSource{read, this}; }
};

// Distinct fake origins that are only compared and never dereferenced.
void *origin(int n) { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 + n)); }

// Copies array_length octets from the array's elements, so an empty array gives an empty vector.
std::vector<uint8_t> bytes_of(const Handle *array) {
  return std::vector<uint8_t>(byte_array_data(array), byte_array_data(array) + array_length(array));
}

// With no frame on the thread, each service returns nothing. The frame built afterwards shows that
// the earlier SignalError left nothing behind for it.
TEST(CallFrame, ServicesOutsideACallAnswerNothing) {
  EXPECT_EQ(EE(), nullptr);
  EXPECT_EQ(ArrayAlloc(JAVA_T_BYTE, 4), nullptr);
  EXPECT_EQ(makeJavaString("x", 1), nullptr);
  SignalError(nullptr, "java/lang/NullPointerException", nullptr);  // ignored, no crash
  FakeStrings strings;
  CallFrame frame(strings.source());
  EXPECT_FALSE(frame.posted());
}

// The inner frame takes over while it lives and hands back to the outer one when it ends. A new
// thread starts with no frame, because current_frame is thread_local.
TEST(CallFrame, EachThreadSeesItsOwnInnermostFrame) {
  FakeStrings strings;
  CallFrame outer(strings.source());
  EXPECT_EQ(EE(), &outer);
  {
    CallFrame inner(strings.source());
    EXPECT_EQ(EE(), &inner);
    SignalError(nullptr, "java/lang/NullPointerException", nullptr);
    EXPECT_TRUE(inner.posted());
  }
  EXPECT_EQ(EE(), &outer);
  EXPECT_FALSE(outer.posted()) << "the inner call's exception stays with the inner call";
  ExecEnv *other_thread = &outer;
  std::thread([&] { other_thread = EE(); }).join();
  EXPECT_EQ(other_thread, nullptr);
}

// Whether SignalError is given EE() or null, the exception lands on the current frame. The second
// SignalError in every row checks that the first exception wins.
TEST(CallFrame, PostedExceptionsKeepTheFirstAndNameAClassTheJdkHas) {
  struct Row {
    const char *label;
    const char *posted_class;
    const char *message;
    bool through_ee;
    const char *want_class;
  };
  const Row rows[] = {
      {"security error", "java/lang/SecurityException", "CINDER error 524", false,
       "java/lang/SecurityException"},
      {"located digest error", "java/security/SignatureException",
       ".\\native\\ember\\src\\EmberDigest(92): CINDER error 536", true,
       "java/security/SignatureException"},
      // No current JDK has this class; its meaning is the Error.
      {"out of memory", "java/lang/OutOfMemoryException", nullptr, true,
       "java/lang/OutOfMemoryError"},
      {"null argument", "java/lang/NullPointerException", nullptr, false,
       "java/lang/NullPointerException"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    FakeStrings strings;
    CallFrame frame(strings.source());
    SignalError(row.through_ee ? EE() : nullptr, row.posted_class, row.message);
    SignalError(nullptr, "java/lang/IndexOutOfBoundsException", "later");
    ASSERT_TRUE(frame.posted());
    EXPECT_EQ(frame.posted()->java_class, row.want_class);
    EXPECT_EQ(frame.posted()->message.has_value(), row.message != nullptr);
    if (row.message != nullptr) {
      EXPECT_EQ(*frame.posted()->message, row.message);
    }
  }
}

// An array of length 0 still gets a non-null pointer because of the spare octet, and another
// element type or a negative length is refused.
TEST(CallFrame, ArrayAllocMakesZeroedByteArraysOnly) {
  FakeStrings strings;
  CallFrame frame(strings.source());
  Handle *array = ArrayAlloc(JAVA_T_BYTE, 5);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->methods & 31, (uintptr_t)JAVA_T_BYTE);
  EXPECT_EQ(bytes_of(array), std::vector<uint8_t>(5, 0));
  ASSERT_NE(frame.find(array), nullptr);
  EXPECT_TRUE(frame.find(array)->made);
  Handle *empty = ArrayAlloc(JAVA_T_BYTE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty->obj, nullptr);
  EXPECT_EQ(array_length(empty), 0u);
  EXPECT_EQ(ArrayAlloc(JAVA_T_CLASS, 3), nullptr) << "the libraries make byte arrays only";
  EXPECT_EQ(ArrayAlloc(JAVA_T_BYTE, -1), nullptr);
  Handle foreign{nullptr, 0};
  EXPECT_EQ(frame.find(&foreign), nullptr);
}

// A frame keeps small things in itself and larger ones on the heap: whatever the mix, what
// it hands out stays apart, zero-filled where promised and in place until the frame ends.
TEST(CallFrame, WhatAFrameKeepsStaysApartWhateverItsSize) {
  // 3000 and 100000 exceed the whole 1536-octet buffer, so they must come from blocks. The small
  // lengths requested later, 1 and 20, come after blocks are already in use, which tests both
  // paths mixed together.
  FakeStrings strings;
  CallFrame frame(strings.source());
  std::vector<Handle *> arrays;
  std::vector<Handle *> objects;
  for (int length : {0, 16, 700, 900, 3000, 1, 100000, 20}) {
    SCOPED_TRACE(length);
    Handle *object = frame.object(origin(length));
    ASSERT_NE(object, nullptr);
    // Checks that cells taken from either the buffer or a block sit at an address aligned for
    // Slot.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object->obj) % alignof(Slot), 0u);
    for (size_t i = 0; i < CallFrame::kCells; i++) {
      ASSERT_EQ(field_cell(object, 4 * i)[0], 0u);
    }
    Handle *array = ArrayAlloc(JAVA_T_BYTE, length);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array_length(array), static_cast<uint32_t>(length));
    EXPECT_EQ(bytes_of(array), std::vector<uint8_t>(length, 0));
    // Fill both, so that an overlap with anything kept before shows below.
    memset(byte_array_data(array), length & 0xff, length);
    for (size_t i = 0; i < CallFrame::kCells; i++) {
      field_cell(object, 4 * i)[0] = static_cast<Slot>(length);
    }
    arrays.push_back(array);
    objects.push_back(object);
  }
  // Every array and object is filled before any is checked, so this loop would catch a later piece
  // overlapping an earlier one.
  for (size_t i = 0; i < arrays.size(); i++) {
    const uint32_t length = array_length(arrays[i]);
    EXPECT_EQ(bytes_of(arrays[i]), std::vector<uint8_t>(length, length & 0xff));
    // Only the last cell is checked because it is the one an overlap from the next piece would
    // reach first.
    EXPECT_EQ(field_cell(objects[i], 4 * (CallFrame::kCells - 1))[0], length);
    EXPECT_EQ(frame.find(arrays[i])->made, true);
    EXPECT_EQ(frame.find(objects[i])->origin, origin(static_cast<int>(length)));
  }
}

// The digest natives of libcinder's code through frames, as the bridge drives them: one
// frame per call, the receiver's state cell carried from call to call the way the bridge
// stores it back into the Java field.
TEST(CallFrame, DigestNativesKeepTheirStateInThePresentedCellAndReturnMadeArrays) {
  using Stub = Slot *(*)(Slot *, ExecEnv *);
  // state plays the role of the Java field. Each call copies it into cell 8 of a fresh frame and
  // reads it back afterwards, because a cell does not outlive its frame.
  FakeStrings strings;
  uint8_t abc[] = {'a', 'b', 'c'};
  Slot state = 0;
  std::vector<uint8_t> digest;
  // with_data: the native takes (abc, 0, 3); result: it returns a byte array.
  auto call = [&](Stub stub, bool with_data, bool result) {
    CallFrame frame(strings.source());
    Handle *self = frame.object(origin(1));
    *field_cell(self, 8) = state;
    Slot slots[4] = {handle_slot(self)};
    if (with_data) {
      slots[1] = handle_slot(frame.byte_array(origin(2), abc, sizeof abc));
      slots[2] = int_slot(0);
      slots[3] = int_slot(3);
    }
    // The expected return is one slot past the result when the native returns a value, and the
    // base of the slots otherwise.
    EXPECT_EQ(stub(slots, &frame), result ? slots + 1 : slots);
    state = *field_cell(self, 8);
    if (result) {
      CallFrame::Entry *made = frame.find(slot_handle(slots[0]));
      ASSERT_NE(made, nullptr);
      EXPECT_TRUE(made->made);
      digest = bytes_of(slot_handle(slots[0]));
    }
    EXPECT_FALSE(frame.posted());
  };
  call(Java_quill_security_ember_MD5_nativeConstructor_stub, false, false);
  // The constructor must leave non-zero state in the cell for the update and digest calls that
  // follow to use.
  ASSERT_NE(state, 0u);
  call(Java_quill_security_ember_EmberDigest_nativeUpdateBytes_stub, true, false);
  call(Java_quill_security_ember_EmberDigest_nativeDigest_stub, false, true);
  // MD5("abc"), RFC 1321 appendix A.5.
  EXPECT_EQ(digest, (std::vector<uint8_t>{0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6,
                                          0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}));
  call(Java_quill_security_ember_EmberDigest_nativeFinalize_stub, false, false);
  EXPECT_EQ(state, 0u) << "the finalizer clears the cell the bridge stores back";
}

// Offset 3 plus length 5 reaches octet 8 of a seven-octet array, so the native posts an
// out-of-bounds exception instead of reading.
TEST(CallFrame, ArgumentErrorsOfTheNativesArePostedOnTheFrame) {
  FakeStrings strings;
  uint8_t seven[7] = {};
  uint8_t junk[3] = {1, 2, 3};
  {
    CallFrame frame(strings.source());
    Handle *sig = frame.object(origin(1));
    Slot slots[] = {handle_slot(sig), handle_slot(frame.byte_array(origin(2), seven, 7)),
                    int_slot(3), int_slot(5)};
    Java_quill_security_ember_EmberSig_updateSign_stub(slots, &frame);
    ASSERT_TRUE(frame.posted());
    EXPECT_EQ(frame.posted()->java_class, "java/lang/IndexOutOfBoundsException");
  }
  {
    CallFrame frame(strings.source());
    Handle *key = frame.object(origin(1));
    Slot slots[] = {handle_slot(key), handle_slot(frame.byte_array(origin(2), junk, 3))};
    // Three arbitrary octets are not a valid key encoding, so the native posts an exception and
    // leaves the key's cell 16 at zero.
    Java_quill_security_ember_RSAPrivateKey_native_0005finit_stub(slots, &frame);
    ASSERT_TRUE(frame.posted());
    EXPECT_EQ(frame.posted()->java_class, "java/lang/SecurityException");
    EXPECT_EQ(frame.posted()->message, "CINDER error 524");
    EXPECT_EQ(*field_cell(key, 16), 0u) << "a refused key is not stored";
  }
}

// A backend that records what the realm natives hand it.
std::string last_name, last_password;
int log_ons = 0;
// Records what the logon received, and succeeds only for the one password that the rows treat as
// right.
bool record_log_on(const char *name, const char *password) {
  last_name = name;
  last_password = password;
  log_ons++;
  return last_password == "wonderland";
}
// Visits the three names in order and stops early if the visitor returns false.
int list_three(AccountVisit visit, void *context) {
  for (const char *name : {"alice", "b\xc3\xb6rk", "carol"}) {
    if (!visit(context, name)) {
      break;
    }
  }
  return ACCOUNT_OK;
}
const AccountsBackend kRecordingAccounts = {nullptr, record_log_on, list_three};

TEST(CallFrame, RealmTextCrossesAsUtf8AndNothingACStringCannotCarryReachesTheLogon) {
  struct Row {
    const char *label;
    std::u16string password;
    bool want_log_on_called;
    Slot want;
  };
  // The last two passwords cannot become a C string: c_string refuses embedded NUL and a failed
  // UTF-8 conversion. In both cases the logon is never called and the result slot is 0.
  const Row rows[] = {
      {"right password", u"wonderland", true, int_slot(1)},
      {"wrong password", u"wonder", true, int_slot(0)},
      // Cut at the NUL the logon would see the right password.
      {"right password, NUL, more", std::u16string(u"wonderland\0x", 12), false, int_slot(0)},
      {"unpaired surrogate", std::u16string(u"wonder\xd800", 7), false, int_slot(0)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    FakeStrings strings;
    strings.texts[{origin(10), -1}] = u"al\u00efce";
    strings.texts[{origin(11), -1}] = row.password;
    CallFrame frame(strings.source());
    Handle *user = frame.object(origin(1));
    *field_cell(user, 0) = handle_slot(frame.string(origin(10)));
    Slot slots[] = {handle_slot(user), handle_slot(frame.string(origin(11)))};
    log_ons = 0;
    realm_check_crypt(slots, &kRecordingAccounts);
    EXPECT_EQ(slots[0], row.want);
    EXPECT_EQ(log_ons, row.want_log_on_called ? 1 : 0);
    if (row.want_log_on_called) {
      EXPECT_EQ(last_name,
                "al\xc3\xaf"
                "ce");
    }
  }
}

// Listing fills a String[] whose elements all start out null. The second half reads a presented
// String[] through the element path of c_string.
TEST(CallFrame, StringArraysAreListedIntoAndReadOneElementAtATime) {
  FakeStrings strings;
  CallFrame frame(strings.source());
  Handle *enumeration = frame.object(origin(1));
  Handle *names = frame.string_array(origin(2), {false, false, false, false});
  *field_cell(enumeration, 8) = handle_slot(names);
  Slot slots[] = {handle_slot(enumeration)};
  realm_setpwent(slots, &kRecordingAccounts);
  // Cell 0 receives the number of names listed. With four slots and three names, the fourth
  // element stays null.
  EXPECT_EQ(*field_cell(enumeration, 0), int_slot(3));
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < 3; i++) {
    CallFrame::Entry *made = frame.find(ref_array_data(names)[i]);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->made);
    listed.push_back(std::string(made->text()));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"alice", "b\xc3\xb6rk", "carol"}));
  EXPECT_EQ(ref_array_data(names)[3], nullptr);
  // Listing stores made strings, so the text source is never asked.
  EXPECT_EQ(strings.reads, 0) << "listing reads no element";

  // A fresh call over a Java array that holds names: only the element at the cursor is read.
  CallFrame next(strings.source());
  // Only index 1 has text, so reading any other element would fail. reads == 1 below confirms that
  // only the element at the cursor was read.
  strings.texts[{origin(3), 1}] = u"b\u00f6rk";
  Handle *walker = next.object(origin(1));
  *field_cell(walker, 0) = int_slot(3);
  *field_cell(walker, 4) = int_slot(1);
  *field_cell(walker, 8) = handle_slot(next.string_array(origin(3), {true, true, true}));
  Slot get[] = {handle_slot(walker)};
  realm_get_next_user_name(get);
  CallFrame::Entry *name = next.find(slot_handle(get[0]));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "b\xc3\xb6rk");
  EXPECT_EQ(*field_cell(walker, 4), int_slot(2));
  EXPECT_EQ(strings.reads, 1);
}

}  // namespace
}  // namespace jni_bridge
