// libserver_jni.so: the JNI methods of the realm's Java classes, each run as a call of the
// matching libserver.so stub. Presented fields (32-bit words of the layout the library
// reads): NTUser 0 name, 1 home directory, 2 password text (Strings); NTUserEnumeration
// 0 count, 1 cursor (ints), 2 names (String[]).
#include <jni.h>

#include "platform/jni/jni_call.h"

using jni_bridge::BridgeCall;
using jni_bridge::cell;
using jni_bridge::PresentedFields;

// Each stub finds its arguments in |sp|, receiver first, and leaves its result in sp[0], where
// checkCrypt and getNextUserName read it.
#define SERVER_ENTRY(name) JAVA_EXPORT Slot *name(Slot *sp, ExecEnv *ee)
SERVER_ENTRY(Java_com_quill_server_realm_nt_NTUser_loadFromPasswd_stub);
SERVER_ENTRY(Java_com_quill_server_realm_nt_NTUser_checkCrypt_stub);
SERVER_ENTRY(Java_com_quill_server_realm_nt_NTUserEnumeration_setpwent_stub);
SERVER_ENTRY(Java_com_quill_server_realm_nt_NTUserEnumeration_getNextUserName_stub);

namespace {

// Word n of the table above sits at byte 4 * n, so the home directory, word 1, is at 4.
constexpr size_t kUserName = 0;
constexpr size_t kUserHome = 4;
constexpr size_t kUserPassword = 8;
constexpr size_t kEnumCount = 0;
constexpr size_t kEnumCursor = 4;
constexpr size_t kEnumNames = 8;

// Looked up once in JNI_OnLoad, read-only afterwards.
struct ServerIds {
  jfieldID user_name;
  jfieldID user_home;
  jfieldID user_password;
  jfieldID enum_count;
  jfieldID enum_cursor;
  jfieldID enum_names;
  jni_bridge::ThrownClasses thrown;
};

ServerIds ids;

// An NTUser: its three Strings, the two the library writes kept so that a change
// (to a new String or to null) can be told.
struct PresentedUser {
  Handle *object;
  Slot home;
  Slot password;
};

// Presents the receiver and each of its three String fields; a null field gives a null cell. The
// home and password cells are read back after filling, so the caller compares the library's writes
// against them. A string that cannot be presented leaves the call not ok(), and the caller checks
// that.
PresentedUser present_user(BridgeCall *call, jobject self) {
  JNIEnv *env = call->env();
  Handle *object = call->object(self);
  if (object == nullptr) {
    return PresentedUser{nullptr, 0, 0};
  }
  const jfieldID fields[] = {ids.user_name, ids.user_home, ids.user_password};
  const size_t offsets[] = {kUserName, kUserHome, kUserPassword};
  for (size_t i = 0; i < 3; i++) {
    jstring value = static_cast<jstring>(env->GetObjectField(self, fields[i]));
    cell(object, offsets[i]) = handle_slot(call->string(value));
  }
  return PresentedUser{object, cell(object, kUserHome), cell(object, kUserPassword)};
}

// The enumeration's fields: count and cursor as ints, the names as a String[].
PresentedFields enumeration_fields(BridgeCall *call, jobject self) {
  // Only count and cursor are CellFields, since PresentedFields keeps at most two. The names array
  // is presented by hand and is never written back by store().
  PresentedFields fields(
      call, self, {{kEnumCount, ids.enum_count, false}, {kEnumCursor, ids.enum_cursor, false}});
  // A null handle means memory ran out, and the names cell is then left alone.
  if (fields.handle() != nullptr) {
    jobjectArray names =
        static_cast<jobjectArray>(call->env()->GetObjectField(self, ids.enum_names));
    cell(fields.handle(), kEnumNames) = handle_slot(call->string_array(names));
  }
  return fields;
}

// Stores a String the library wrote into |field| of |self| when it differs from |before|.
void store_string(BridgeCall *call, jobject self, jfieldID field, Slot before, Slot after) {
  // Nothing is stored once the call has failed, because java_value and SetObjectField are JNI
  // calls. Cells compare as Slots, so a String the library replaced with another one, or cleared
  // to null, differs from |before|.
  if (after == before || !call->ok()) {
    return;
  }
  jobject value = call->java_value(slot_handle(after));
  if (call->ok()) {
    call->env()->SetObjectField(self, field, value);
  }
}

}  // namespace

#define SERVER_JNI(name) extern "C" JNIEXPORT JNICALL name

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  // The three NTUser Strings, plus the enumeration's two ints and its String[]. Any missing class
  // or field fails the load.
  const jni_bridge::FieldLookup fields[] = {
      {&ids.user_name, "com/quill/server/realm/nt/NTUser", "name", "Ljava/lang/String;"},
      {&ids.user_home, "com/quill/server/realm/nt/NTUser", "homeDirectory", "Ljava/lang/String;"},
      {&ids.user_password, "com/quill/server/realm/nt/NTUser", "passwordText",
       "Ljava/lang/String;"},
      {&ids.enum_count, "com/quill/server/realm/nt/NTUserEnumeration", "count", "I"},
      {&ids.enum_cursor, "com/quill/server/realm/nt/NTUserEnumeration", "cursor", "I"},
      {&ids.enum_names, "com/quill/server/realm/nt/NTUserEnumeration", "names",
       "[Ljava/lang/String;"},
  };
  return jni_bridge::on_load(vm, fields, sizeof fields / sizeof fields[0], &ids.thrown);
}

// Writes back the home directory and password text only where the library changed them; the name
// is presented but never stored.
SERVER_JNI(void Java_com_quill_server_realm_nt_NTUser_loadFromPasswd)(JNIEnv *env, jobject self) {
  BridgeCall call(env, ids.thrown);
  PresentedUser user = present_user(&call, self);
  if (!call.ok()) {
    return;
  }
  Slot slots[] = {handle_slot(user.object)};
  Java_com_quill_server_realm_nt_NTUser_loadFromPasswd_stub(slots, call.frame());
  store_string(&call, self, ids.user_home, user.home, cell(user.object, kUserHome));
  store_string(&call, self, ids.user_password, user.password, cell(user.object, kUserPassword));
  call.finish();
}

SERVER_JNI(jboolean Java_com_quill_server_realm_nt_NTUser_checkCrypt)
(JNIEnv *env, jobject self, jstring password) {
  BridgeCall call(env, ids.thrown);
  PresentedUser user = present_user(&call, self);
  // The password is presented even when presenting the user failed, because call.string returns
  // null at once on a failed call. The single ok() check below then covers both.
  Slot slots[] = {handle_slot(user.object), handle_slot(call.string(password))};
  if (!call.ok()) {
    return JNI_FALSE;
  }
  Java_com_quill_server_realm_nt_NTUser_checkCrypt_stub(slots, call.frame());
  call.finish();
  // Any non-zero int the stub left in slots[0] counts as true.
  return slot_int(slots[0]) != 0 ? JNI_TRUE : JNI_FALSE;
}

SERVER_JNI(void Java_com_quill_server_realm_nt_NTUserEnumeration_setpwent)
(JNIEnv *env, jobject self) {
  BridgeCall call(env, ids.thrown);
  PresentedFields enumeration = enumeration_fields(&call, self);
  if (!call.ok()) {
    return;
  }
  Slot slots[] = {handle_slot(enumeration.handle())};
  Java_com_quill_server_realm_nt_NTUserEnumeration_setpwent_stub(slots, call.frame());
  // The names the library listed, element by element, then the count.
  Handle *names = slot_handle(cell(enumeration.handle(), kEnumNames));
  // Names the library made are written into this existing Java array element by element, so the
  // field itself is never replaced.
  jobjectArray java_names = static_cast<jobjectArray>(env->GetObjectField(self, ids.enum_names));
  if (names != nullptr) {
    Handle **elements = ref_array_data(names);
    // Stops at the first failed conversion. Elements the library was given already stand in the
    // Java array, so only the ones it made are converted.
    for (uint32_t i = 0; i < array_length(names) && call.ok(); i++) {
      jni_bridge::CallFrame::Entry *made = call.frame()->find(elements[i]);
      if (made == nullptr || !made->made) {
        continue;
      }
      jobject name = call.java_value(elements[i]);
      if (name != nullptr) {
        env->SetObjectArrayElement(java_names, static_cast<jsize>(i), name);
        // Each new String's local reference is released at once, so a long list does not exhaust
        // local references.
        env->DeleteLocalRef(name);
      }
    }
  }
  // Count and cursor go back only if every name conversion succeeded.
  if (call.ok()) {
    enumeration.store();
  }
  call.finish();
}

SERVER_JNI(jstring Java_com_quill_server_realm_nt_NTUserEnumeration_getNextUserName)
(JNIEnv *env, jobject self) {
  BridgeCall call(env, ids.thrown);
  PresentedFields enumeration = enumeration_fields(&call, self);
  if (!call.ok()) {
    return nullptr;
  }
  Slot slots[] = {handle_slot(enumeration.handle())};
  Java_com_quill_server_realm_nt_NTUserEnumeration_getNextUserName_stub(slots, call.frame());
  // A null handle in slots[0] gives a null String. Converting before store() means a failed
  // conversion leaves the Java cursor and count unchanged.
  jobject name = call.ok() ? call.java_value(slot_handle(slots[0])) : nullptr;
  if (call.ok()) {
    enumeration.store();
  }
  call.finish();
  return static_cast<jstring>(name);
}
