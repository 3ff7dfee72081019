// MD5, SHA-1 and RC4 through the natives as a Java caller drives them, against
// OpenSSL's low-level calls in the same run.
//
// Ours, in the two ways Java drives a digest:
//  - "reused": one digest object kept by the caller, nativeUpdateBytes and
//    nativeDigest (a new result array, and the object restarts) per message,
//    as a caller of MessageDigest.digest() does;
//  - "new object": a digest object per message: nativeConstructor,
//    nativeUpdateBytes, nativeDigest, nativeFinalize.
// RC4: one CipherRC4 per connection, xor over each 16 KiB record. Peer:
// MD5_Init / MD5_Update / MD5_Final (SHA1_* likewise) per message, RC4 over
// the record.
//
// The process is its own small VM host: ArrayAlloc takes arrays from a bump
// buffer, as a VM's thread-local allocation does, so that the figures measure
// the library and not a test stand-in's bookkeeping. Rounds are paired (ours,
// peer, ours, peer...) and timed in this thread's CPU time (the machine is
// shared); each line prints both medians and the median of the per-pair
// ratios.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <vector>

#include "bench/paired_rounds.h"
#include "platform/javai/javai.h"
#include "security/natives/entry_points.h"
#include "security/natives/rsa_entry_points.h"

// The VM services the natives call.
namespace {

constexpr size_t kArenaBytes = 64 << 20;
alignas(16) uint8_t arena[kArenaBytes];
size_t arena_used = 0;
int exceptions = 0;

}  // namespace

extern "C" {
ExecEnv *EE(void) { return nullptr; }
void SignalError(ExecEnv *, const char *cls, const char *msg) {
  fprintf(stderr, "natives_digest_bench: %s %s\n", cls, msg != nullptr ? msg : "");
  exceptions++;
}
Handle *ArrayAlloc(int type, int length) {
  const size_t need = (sizeof(Handle) + (size_t)length + 15) & ~(size_t)15;
  if (arena_used + need > kArenaBytes) {
    arena_used = 0;  // the bench never keeps a result past its round
  }
  Handle *h = reinterpret_cast<Handle *>(arena + arena_used);
  arena_used += need;
  h->obj = h + 1;
  h->methods = ((uintptr_t)length << 5) | (uintptr_t)type;
  memset(h->obj, 0, (size_t)length);
  return h;
}
char *makeCString(Handle *) { return nullptr; }
Handle *makeJavaString(const char *, int) { return nullptr; }
}

namespace {

void compare(const char *name, const char *pattern, size_t octets,
             const std::function<void()> &ours, const std::function<void()> &peer) {
  const paired_rounds::PairedMedians m = paired_rounds::paired_medians(ours, peer, octets);
  printf("%-5s %6zu octets %-10s  natives %8.1f MB/s   OpenSSL %8.1f MB/s   ratio %.2f\n",
         name, octets, pattern, m.ours, m.peer, m.ratio);
}

// A Java object of |cells| slots and a byte array, as the VM would lay them out.
struct JavaObject {
  std::vector<Slot> cells;
  Handle handle;
  explicit JavaObject(size_t n) : cells(n, 0), handle{cells.data(), 0} {}
};

struct JavaBytes {
  std::vector<uint8_t> bytes;
  Handle handle;
  explicit JavaBytes(std::vector<uint8_t> b)
      : bytes(std::move(b)),
        handle{bytes.data(), ((uintptr_t)bytes.size() << 5) | (uintptr_t)JAVA_T_BYTE} {}
};

typedef Slot *(*Stub)(Slot *sp, ExecEnv *ee);

struct DigestStubs {
  Stub construct, update_bytes, digest, finalize;
};

void call_void(Stub stub, JavaObject &object) {
  Slot sp[1] = {handle_slot(&object.handle)};
  stub(sp, nullptr);
}

// One digest of |data| through an object the caller already constructed;
// returns the result array. (Neither side's digest is read in the timed
// loops: OpenSSL's lands in a buffer, ours in a Java array.)
Handle *java_digest(const DigestStubs &stubs, JavaObject &object, JavaBytes &data) {
  Slot sp[4] = {handle_slot(&object.handle), handle_slot(&data.handle), int_slot(0),
                int_slot((int32_t)data.bytes.size())};
  stubs.update_bytes(sp, nullptr);
  sp[0] = handle_slot(&object.handle);
  stubs.digest(sp, nullptr);
  return slot_handle(sp[0]);
}

// The same through a digest object made and finalized for this message.
Handle *java_digest_new_object(const DigestStubs &stubs, JavaObject &object, JavaBytes &data) {
  call_void(stubs.construct, object);
  Handle *result = java_digest(stubs, object, data);
  call_void(stubs.finalize, object);
  return result;
}

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; i++) data[i] = (uint8_t)(i * 131 + 7);
  return data;
}

}  // namespace

int main() {
  // A VM's heap is mapped before the program runs: touch every page of the
  // arena now, so that no timed round pays for first-touch page faults.
  memset(arena, 1, sizeof(arena));
  const DigestStubs md5 = {Java_quill_security_ember_MD5_nativeConstructor_stub,
                           Java_quill_security_ember_EmberDigest_nativeUpdateBytes_stub,
                           Java_quill_security_ember_EmberDigest_nativeDigest_stub,
                           Java_quill_security_ember_EmberDigest_nativeFinalize_stub};
  const DigestStubs sha1 = {Java_quill_security_ember_SHA1_nativeConstructor_stub,
                            Java_quill_security_ember_SHA1_nativeUpdateBytes_stub,
                            Java_quill_security_ember_SHA1_nativeDigest_stub,
                            Java_quill_security_ember_SHA1_nativeFinalize_stub};
  bool ok = true;
  for (size_t size : {16, 1024, 65536}) {
    JavaObject md5_object(4), sha1_object(4), scratch(4);
    call_void(md5.construct, md5_object);
    call_void(sha1.construct, sha1_object);
    JavaBytes data(pattern(size));
    Handle *ours = nullptr;
    uint8_t theirs[20];
    const std::function<void()> peer_md5 = [&] {
      MD5_CTX c;
      MD5_Init(&c);
      MD5_Update(&c, data.bytes.data(), size);
      MD5_Final(theirs, &c);
    };
    const std::function<void()> peer_sha1 = [&] {
      SHA_CTX c;
      SHA1_Init(&c);
      SHA1_Update(&c, data.bytes.data(), size);
      SHA1_Final(theirs, &c);
    };
    struct Case {
      const char *name, *pattern;
      std::function<void()> ours, peer;
      size_t digest_len;
    };
    const Case cases[] = {
        {"MD5", "reused", [&] { ours = java_digest(md5, md5_object, data); }, peer_md5, 16},
        {"MD5", "new object", [&] { ours = java_digest_new_object(md5, scratch, data); },
         peer_md5, 16},
        {"SHA-1", "reused", [&] { ours = java_digest(sha1, sha1_object, data); }, peer_sha1, 20},
        {"SHA-1", "new object", [&] { ours = java_digest_new_object(sha1, scratch, data); },
         peer_sha1, 20},
    };
    for (const Case &c : cases) {
      c.ours();
      c.peer();
      ok &= ours != nullptr && array_length(ours) == c.digest_len &&
            memcmp(byte_array_data(ours), theirs, c.digest_len) == 0;
      compare(c.name, c.pattern, size, c.ours, c.peer);
    }
    call_void(md5.finalize, md5_object);
    call_void(sha1.finalize, sha1_object);
  }

  // RC4: one cipher per connection, a 16 KiB record per call, both keyed alike
  // and checked to produce the same stream.
  const std::vector<uint8_t> key = pattern(16);
  JavaObject cipher(3);
  JavaBytes key_bytes(key), record(pattern(16384));
  std::vector<uint8_t> peer_record = record.bytes;
  Slot sp[4] = {handle_slot(&cipher.handle), handle_slot(&key_bytes.handle)};
  Java_quill_security_ssl_CipherRC4_nativeInit_stub(sp, nullptr);
  RC4_KEY openssl;
  RC4_set_key(&openssl, (int)key.size(), key.data());
  const std::function<void()> ours_rc4 = [&] {
    Slot args[4] = {handle_slot(&cipher.handle), handle_slot(&record.handle), int_slot(0),
                    int_slot((int32_t)record.bytes.size())};
    Java_quill_security_ssl_CipherRC4_xor_stub(args, nullptr);
  };
  const std::function<void()> peer_rc4 = [&] {
    RC4(&openssl, peer_record.size(), peer_record.data(), peer_record.data());
  };
  ours_rc4();
  peer_rc4();
  ok &= record.bytes == peer_record;
  compare("RC4", "per record", record.bytes.size(), ours_rc4, peer_rc4);
  sp[0] = handle_slot(&cipher.handle);
  Java_quill_security_ssl_CipherRC4_finalize_stub(sp, nullptr);

  if (!ok || exceptions != 0) {
    fprintf(stderr, "natives_digest_bench: results differ from OpenSSL's\n");
    return 1;
  }
  return 0;
}
