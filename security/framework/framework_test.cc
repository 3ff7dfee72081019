// The framework's behaviour through its public operations, with the tests'
// own engines standing in for the real ones.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "security/framework/allocation_failure_testing.h"
#include "security/framework/handler.h"
#include "security/framework/info_classes.h"
#include "security/framework/info_store.h"
#include "security/framework/key_types.h"
#include "security/framework/memory.h"
#include "security/framework/objects.h"
#include "security/framework/operations.h"
#include "security/framework/status.h"
#include "security/framework/test_engines.h"

namespace {

// Each test starts from reset allocation counters. TearDown then requires the live block count to
// be back at its starting value and no block to have been released unwiped. So every test must
// destroy each object, key and store it creates, on every path.
class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the snapshot on the next line, so the TearDown comparison counts only
    // blocks this test allocated.
    cinder_testing_reset_counters();
    live_before_ = cinder_testing_live_blocks();
    // These counters are globals that the test engines increment. Zeroing them here lets each test
    // assert absolute counts.
    test_cipher_destructor_runs = 0;
    test_keygen_attempts = 0;
  }
  void TearDown() override {
    // Both checks run after every test body, including after failed assertions, so a leak anywhere
    // in a test shows up here.
    EXPECT_EQ(cinder_testing_live_blocks(), live_before_) << "blocks leaked";
    EXPECT_EQ(cinder_testing_unwiped_releases(), 0) << "a block was released unwiped";
  }

  // Failures are recorded as non-fatal expectations, so the test carries on. The returned pointer
  // may then be null or lack a handler, and later calls report their own errors.
  AlgorithmObject *object_of(InfoTypeAccessor type, const void *info = nullptr) {
    AlgorithmObject *object = nullptr;
    EXPECT_EQ(create_algorithm_object(&object), STATUS_OK);
    EXPECT_EQ(set_algorithm_info(object, type, info), STATUS_OK);
    return object;
  }

  KeyObject *bytes_key(const std::vector<uint8_t> &bytes) {
    KeyObject *key = nullptr;
    EXPECT_EQ(create_key_object(&key), STATUS_OK);
    // The const_cast is needed only because Item's data field is a non-const pointer. The vector
    // must stay alive for the duration of the call.
    Item item = {const_cast<uint8_t *>(bytes.data()), (uint32_t)bytes.size()};
    EXPECT_EQ(set_key_info(key, KEY_BYTES, &item), STATUS_OK);
    return key;
  }

  // Live block count taken in SetUp, compared again in TearDown.
  long live_before_ = 0;
};

// The Item points into the vector, not into a copy. It is valid only while the vector lives and is
// not resized.
Item item_of(std::vector<uint8_t> &v) { return Item{v.data(), (uint32_t)v.size()}; }

// Copies len octets starting at data into a vector, so EXPECT_EQ can compare contents and print
// both sides. An Item with len 0 gives an empty vector.
std::vector<uint8_t> octets(const Item &item) {
  return std::vector<uint8_t>(item.data, item.data + item.len);
}

// Each listed engine code maps to one framework status. Every code outside the table, including
// ENGINE_RETRY, negative values and large values, falls through to 520.
TEST(StatusTable, EngineCodesTranslate) {
  struct Row {
    EngineStatus code;
    Status status;
  };
  const Row rows[] = {
      {ENGINE_OK, STATUS_OK},
      {ENGINE_CANCELLED, 519},
      {ENGINE_EVEN_EXPONENT, 521},
      {ENGINE_EXPONENT_TOO_LONG, 522},
      {ENGINE_BAD_INPUT, 524},
      {ENGINE_BAD_INPUT_LENGTH, 525},
      {ENGINE_BAD_MODULUS, 533},
      {ENGINE_NOT_SUPPORTED, 535},
      {ENGINE_OUTPUT_TOO_SMALL, 536},
      {ENGINE_NOT_READY, 534},
      {ENGINE_BAD_KEY_LENGTH, 528},
      {ENGINE_BAD_KEY_INFO, 527},
      {ENGINE_BAD_PARAMETERS, 513},
      {ENGINE_NO_MEMORY, 518},
      // Codes outside the table are "bad data".
      {2, 520},
      {ENGINE_RETRY, 520},
      {14, 520},
      {16, 520},
      {127, 520},
      {-1, 520},
  };
  for (const Row &row : rows) {
    // Adds the engine code to any failure message, so a bad row can be identified.
    SCOPED_TRACE(row.code);
    EXPECT_EQ(engine_status_to_status(row.code), row.status);
  }
}

// Capacity grows in steps of ten. After the allocation with 0-based index i it is (i/10+1)*10: i=9
// gives 10, i=10 gives 20, i=24 gives 30.
TEST_F(Framework, InfoStoreGrowsByTenAndWipesEverythingOnClear) {
  InfoStore store = {};
  for (int i = 0; i < 25; i++) {
    void *block = nullptr;
    ASSERT_EQ(info_store_alloc(&store, 16, &block), STATUS_OK);
    // Nonzero contents give the fixture's unwiped-release check something to catch if clear
    // released a block without wiping it.
    memset(block, 0x5A, 16);  // key material
    EXPECT_EQ(store.block_capacity, (uint32_t)((i / 10 + 1) * 10));
  }
  EXPECT_EQ(store.block_count, 25u);
  int values[3];
  // Each push passes the same address twice. Three pushes raise info_count to 3 but add only one
  // owned block, as the next lines check.
  for (int &v : values) ASSERT_EQ(info_store_push_info(&store, &v, &v), STATUS_OK);
  EXPECT_EQ(store.info_count, 3u);
  EXPECT_EQ(store.block_count, 26u);  // the info list is one owned block, however long
  void *found = nullptr;
  // Lookup with the address pushed second yields that same address back.
  EXPECT_EQ(info_store_find_info(&store, &values[1], &found), STATUS_OK);
  EXPECT_EQ(found, &values[1]);
  // A key that was never pushed, here the store's own address, gives STATUS_NOT_SUPPORTED rather
  // than a null result.
  EXPECT_EQ(info_store_find_info(&store, &store, &found), STATUS_NOT_SUPPORTED);
  // Clear frees all 25 blocks and the info list and nulls both pointers. TearDown's counters
  // confirm that none is left and each was wiped.
  info_store_clear(&store);
  EXPECT_EQ(store.block_count, 0u);
  EXPECT_EQ(store.blocks, nullptr);
  EXPECT_EQ(store.infos, nullptr);
}

// Ten blocks fill the first capacity step, so registering an eleventh needs the table to grow to
// 20.
TEST_F(Framework, InfoStoreThatCannotGrowWipesTheBlockItWasGiven) {
  InfoStore store = {};
  for (int i = 0; i < 10; i++) {
    void *block = nullptr;
    ASSERT_EQ(info_store_alloc(&store, 4, &block), STATUS_OK);
  }
  // The test never releases this block. TearDown therefore passes only if the failed register
  // below released it itself, and wiped it first.
  uint8_t *secret = static_cast<uint8_t *>(cinder_alloc(8));
  memset(secret, 0x77, 8);
  cinder_testing_fail_allocation(1);  // the growth to 20 entries
  EXPECT_EQ(info_store_register(&store, secret, 8), STATUS_NO_MEMORY);
  // The failed register leaves the count at ten, so the secret never became one of the store's
  // entries.
  EXPECT_EQ(store.block_count, 10u);
  info_store_clear(&store);
}

// Objects are validated by tag and self pointer. A rejected pointer is still set to null by
// destroy, and nothing is freed through it.
TEST_F(Framework, DestroyRefusesWhatIsNotALiveObject) {
  AlgorithmObject *object = object_of(TEST_DIGEST);
  const long live = cinder_testing_live_blocks();
  // A byte copy has the right tag but not its own address as self pointer; a
  // zeroed record has neither.
  AlgorithmObject copy;
  memcpy(&copy, object, sizeof(copy));
  AlgorithmObject zeroed;
  memset(&zeroed, 0, sizeof(zeroed));
  // For algorithm objects a null pointer is refused. For key objects, null is accepted with
  // STATUS_OK, as checked further down.
  for (AlgorithmObject *bad : {&copy, &zeroed, (AlgorithmObject *)nullptr}) {
    AlgorithmObject *pointer = bad;
    EXPECT_EQ(destroy_algorithm_object(&pointer), STATUS_BAD_ALGORITHM_OBJECT);
    EXPECT_EQ(pointer, nullptr);
    // An unchanged live count shows that the byte copy's owned blocks were not freed through it;
    // the original still owns them and frees them at its own destroy.
    EXPECT_EQ(cinder_testing_live_blocks(), live);
  }
  // The same validation guards operations, not only destroy: an init through the copy is refused
  // before any other check.
  EXPECT_EQ(digest_init(&copy, nullptr, nullptr, nullptr), STATUS_BAD_ALGORITHM_OBJECT);
  EXPECT_EQ(destroy_algorithm_object(&object), STATUS_OK);
  EXPECT_EQ(object, nullptr);

  KeyObject *key = bytes_key({1, 2, 3});
  KeyObject key_copy;
  memcpy(&key_copy, key, sizeof(key_copy));
  KeyObject *stale = &key_copy;
  // The key copy shares the original's tag but not its address, so it is refused the same way and
  // the caller's pointer is nulled.
  EXPECT_EQ(destroy_key_object(&stale), STATUS_BAD_KEY_OBJECT);
  EXPECT_EQ(stale, nullptr);
  KeyObject *none = nullptr;
  // Destroying a null key pointer succeeds with STATUS_OK.
  EXPECT_EQ(destroy_key_object(&none), STATUS_OK);
  EXPECT_EQ(destroy_key_object(&key), STATUS_OK);
  EXPECT_EQ(key, nullptr);
}

// A second set_algorithm_info is refused with STATUS_INFO_ALREADY_SET, and the handler chosen by
// the first set is kept.
TEST_F(Framework, AlgorithmInfoIsSetOnce) {
  AlgorithmObject *object = object_of(TEST_DIGEST);
  Handler *first = object->handler;
  EXPECT_EQ(set_algorithm_info(object, TEST_CIPHER, nullptr), STATUS_INFO_ALREADY_SET);
  EXPECT_EQ(object->handler, first);
  // The sentinel 1 makes it observable that a successful get writes null for the parameterless
  // digest.
  void *value = reinterpret_cast<void *>(1);
  EXPECT_EQ(get_algorithm_info(object, &value, TEST_DIGEST), STATUS_OK);
  EXPECT_EQ(value, nullptr);  // parameterless
  // Asking for a type other than the one set gives STATUS_WRONG_ALGORITHM_INFO, not a conversion.
  EXPECT_EQ(get_algorithm_info(object, &value, TEST_CIPHER), STATUS_WRONG_ALGORITHM_INFO);
  destroy_algorithm_object(&object);

  AlgorithmObject *empty = nullptr;
  create_algorithm_object(&empty);
  // An object that never had info set reports STATUS_NO_ALGORITHM.
  EXPECT_EQ(get_algorithm_info(empty, &value, TEST_DIGEST), STATUS_NO_ALGORITHM);
  destroy_algorithm_object(&empty);
}

TEST_F(Framework, AccessorsOfTheWrongKindAreRefused) {
  AlgorithmObject *object = nullptr;
  create_algorithm_object(&object);
  Item item = {nullptr, 0};
  // KEY_BYTES is a key accessor. On an algorithm object it is refused with
  // STATUS_NOT_ALGORITHM_INFO, and no handler is attached.
  EXPECT_EQ(set_algorithm_info(object, KEY_BYTES, &item), STATUS_NOT_ALGORITHM_INFO);
  EXPECT_EQ(object->handler, nullptr);
  KeyObject *key = nullptr;
  create_key_object(&key);
  // In the other direction, an algorithm accessor on a key is refused with STATUS_WRONG_OPERATION,
  // for set and get alike.
  EXPECT_EQ(set_key_info(key, TEST_CIPHER, nullptr), STATUS_WRONG_OPERATION);
  void *value = nullptr;
  EXPECT_EQ(get_key_info(&value, key, TEST_CIPHER), STATUS_WRONG_OPERATION);
  // A valid key accessor on a key holding nothing gives STATUS_KEY_EMPTY.
  EXPECT_EQ(get_key_info(&value, key, KEY_BYTES), STATUS_KEY_EMPTY);
  EXPECT_EQ(set_key_info(nullptr, KEY_BYTES, &item), STATUS_BAD_KEY_OBJECT);
  EXPECT_EQ(get_key_info(&value, nullptr, KEY_BYTES), STATUS_BAD_KEY_OBJECT);
  destroy_key_object(&key);
  destroy_algorithm_object(&object);
}

// Two leading zero octets of n and one of e are absent from the derived public value:
// {0,0,0xC3,0x01} comes back as {0xC3,0x01} and {0,1,0,1} as {1,0,1}. The same holds for p and
// qinv in the record.
TEST_F(Framework, RsaKeyRepresentationsDerive) {
  std::vector<uint8_t> n = {0, 0, 0xC3, 0x01}, e = {0, 1, 0, 1}, d = {0x55}, p = {0, 0x0B},
                       q = {0x0D}, dp = {7}, dq = {5}, qinv = {0, 0, 3};
  RsaPrivateValue crt = {item_of(n),  item_of(e),  item_of(d),  item_of(p),
                         item_of(q),  item_of(dp), item_of(dq), item_of(qinv)};
  KeyObject *key = nullptr;
  create_key_object(&key);
  ASSERT_EQ(set_key_info_of_type(key, &KEY_RSA_PRIVATE_CRT_TYPE, &crt), STATUS_OK);
  // Once a key holds a value, any further set is refused with STATUS_KEY_ALREADY_SET, even through
  // a different accessor.
  EXPECT_EQ(set_key_info(key, KEY_BYTES, &crt.modulus), STATUS_KEY_ALREADY_SET);
  // Caller's buffers are copied: changing them afterwards changes nothing.
  n[2] = 0xFF;

  void *value = nullptr;
  ASSERT_EQ(get_key_info(&value, key, KEY_RSA_PUBLIC), STATUS_OK);
  RsaPublicValue *pub = static_cast<RsaPublicValue *>(value);
  // The modulus still reads 0xC3 although n[2] was changed to 0xFF before this get.
  EXPECT_EQ(octets(pub->modulus), (std::vector<uint8_t>{0xC3, 0x01}));
  EXPECT_EQ(octets(pub->public_exponent), (std::vector<uint8_t>{1, 0, 1}));
  void *again = nullptr;
  ASSERT_EQ(get_key_info(&again, key, KEY_RSA_PUBLIC), STATUS_OK);
  // The second get returns the same pointer, so the derived value is owned by the key and freed
  // with it.
  EXPECT_EQ(again, value);  // cached, not derived twice

  ASSERT_EQ(get_key_info(&value, key, KEY_RSA_PRIVATE_PAIR), STATUS_OK);
  RsaPrivatePairValue *pair = static_cast<RsaPrivatePairValue *>(value);
  EXPECT_EQ(octets(pair->private_exponent), (std::vector<uint8_t>{0x55}));
  // The engines' record can be read from a CRT key, although setting it directly is refused at the
  // end of this test.
  ASSERT_EQ(get_key_info_of_type(&value, key, &KEY_RSA_PRIVATE_RECORD_TYPE), STATUS_OK);
  RsaPrivateValue *record = static_cast<RsaPrivateValue *>(value);
  EXPECT_EQ(octets(record->prime1), (std::vector<uint8_t>{0x0B}));
  EXPECT_EQ(octets(record->coefficient), (std::vector<uint8_t>{3}));
  // Raw bytes cannot be derived from an RSA key, so the get is refused with STATUS_WRONG_KEY_INFO.
  EXPECT_EQ(get_key_info(&value, key, KEY_BYTES), STATUS_WRONG_KEY_INFO);
  destroy_key_object(&key);

  // A public key cannot give a private representation.
  create_key_object(&key);
  // This public value reuses n, which now holds 0xFF at index 2. Only the refusals below are
  // checked.
  RsaPublicValue public_value = {item_of(n), item_of(e)};
  ASSERT_EQ(set_key_info(key, KEY_RSA_PUBLIC, &public_value), STATUS_OK);
  EXPECT_EQ(get_key_info(&value, key, KEY_RSA_PRIVATE_PAIR), STATUS_WRONG_KEY_INFO);
  EXPECT_EQ(get_key_info_of_type(&value, key, &KEY_RSA_PRIVATE_CRT_TYPE), STATUS_WRONG_KEY_INFO);
  destroy_key_object(&key);

  // A pair is stored exactly as given: leading zero octets stay.
  create_key_object(&key);
  std::vector<uint8_t> padded_n = {0x00, 0x00, 0x8F}, padded_d = {0x00, 0x55};
  RsaPrivatePairValue pair_value = {item_of(padded_n), item_of(padded_d)};
  ASSERT_EQ(set_key_info(key, KEY_RSA_PRIVATE_PAIR, &pair_value), STATUS_OK);
  ASSERT_EQ(get_key_info(&value, key, KEY_RSA_PRIVATE_PAIR), STATUS_OK);
  // Unlike the CRT case, neither the modulus nor the exponent loses its leading zero octets.
  EXPECT_EQ(octets(static_cast<RsaPrivatePairValue *>(value)->modulus), padded_n);
  EXPECT_EQ(octets(static_cast<RsaPrivatePairValue *>(value)->private_exponent), padded_d);
  destroy_key_object(&key);

  // The engines' record cannot be set directly.
  create_key_object(&key);
  EXPECT_EQ(set_key_info_of_type(key, &KEY_RSA_PRIVATE_RECORD_TYPE, &crt), STATUS_WRONG_OPERATION);
  destroy_key_object(&key);
}

// Each call below is invalid in more than one way. Its expected status shows which check runs
// first, for example a dead object before a dead key, and a dead key before a missing handler.
TEST_F(Framework, OperationsCheckInTheirOrder) {
  AlgorithmObject zeroed;
  memset(&zeroed, 0, sizeof(zeroed));
  KeyObject dead_key;
  memset(&dead_key, 0, sizeof(dead_key));
  AlgorithmObject *no_handler = nullptr;
  create_algorithm_object(&no_handler);
  AlgorithmObject *digest = object_of(TEST_DIGEST);
  AlgorithmObject *cipher = object_of(TEST_CIPHER);
  AlgorithmObject *random = object_of(TEST_RANDOM);
  uint8_t out[16];
  uint32_t out_len = 0;
  // Method lists are terminated by a null entry.
  const MethodRecord *const digest_methods[] = {&TEST_DIGEST_METHOD, nullptr};

  struct Row {
    const char *why;
    std::function<Status()> call;
    Status want;
  };
  // The codes in this table are only compared, never interpreted. Rows with the same code confirm
  // that a check happens at the same point for different operations.
  const Row rows[] = {
      {"dead object before dead key",
       [&] { return digest_init(&zeroed, &dead_key, digest_methods, nullptr); }, 516},
      {"dead key before missing handler",
       [&] { return digest_init(no_handler, &dead_key, digest_methods, nullptr); }, 530},
      {"missing handler", [&] { return digest_update(no_handler, out, 1, nullptr); }, 515},
      {"update before init", [&] { return digest_update(digest, out, 1, nullptr); }, 514},
      {"final before init",
       [&] { return digest_final(digest, out, &out_len, sizeof(out), nullptr); }, 514},
      {"digest operation on a cipher", [&] { return digest_update(cipher, out, 1, nullptr); },
       517},
      {"cipher operation on a digest",
       [&] { return encrypt_update(digest, out, &out_len, 16, out, 1, nullptr, nullptr); }, 517},
      // The inits that need a key refuse a missing one before the handler.
      {"encrypt init without a key", [&] { return encrypt_init(digest, nullptr, nullptr, nullptr); },
       530},
      {"decrypt init without a key", [&] { return decrypt_init(cipher, nullptr, nullptr, nullptr); },
       530},
      {"sign init without a key", [&] { return sign_init(no_handler, nullptr, nullptr, nullptr); },
       530},
      {"verify init without a key", [&] { return verify_init(digest, nullptr, nullptr, nullptr); },
       530},
      {"signature operation on a digest",
       [&] { return sign_update(digest, out, 1, nullptr); }, 517},
      {"dead random object before the handler",
       [&] {
         // A dead random-object argument is reported before the missing handler. The handler check
         // alone gives 515, as in "missing handler".
         return encrypt_update(no_handler, out, &out_len, 16, out, 1, &zeroed, nullptr);
       },
       539},
      {"cipher update before init",
       [&] { return encrypt_update(cipher, out, &out_len, 16, out, 1, nullptr, nullptr); }, 514},
      {"random update before init", [&] { return random_update(random, out, 1, nullptr); },
       538},
      {"random generate before init", [&] { return random_generate(random, out, 1, nullptr); },
       538},
      {"random operations on a dead object", [&] { return random_init(&zeroed, nullptr, nullptr); },
       539},
      {"random generate without an object",
       [&] { return random_generate(nullptr, out, 1, nullptr); }, 539},
      {"random update without a handler",
       [&] { return random_update(no_handler, out, 1, nullptr); }, 515},
      {"random operation on a digest", [&] { return random_update(digest, out, 1, nullptr); },
       517},
      {"key pair needs live keys",
       [&] { return generate_key_pair(digest, nullptr, &dead_key, nullptr, nullptr); }, 530},
      {"empty method list", [&] { return digest_init(digest, nullptr, nullptr, nullptr); }, 545},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    // Each row's description is attached to its failure message.
    EXPECT_EQ(row.call(), row.want);
  }
  // A handler whose first field is not the framework's dispatcher.
  Handler *real = digest->handler;
  // The copy keeps every field but dispatch_release. Init through it is refused with
  // STATUS_WRONG_OPERATION.
  Handler foreign;
  memcpy(&foreign, real, sizeof(foreign));
  foreign.dispatch_release = nullptr;
  digest->handler = &foreign;
  EXPECT_EQ(digest_init(digest, nullptr, digest_methods, nullptr), STATUS_WRONG_OPERATION);
  // The real handler is restored before destroy, so destroy never sees the stack copy and frees
  // the real handler.
  digest->handler = real;

  destroy_algorithm_object(&no_handler);
  destroy_algorithm_object(&digest);
  destroy_algorithm_object(&cipher);
  destroy_algorithm_object(&random);
}

TEST_F(Framework, DigestRunsThroughTheBoundEngine) {
  AlgorithmObject *digest = object_of(TEST_DIGEST);
  const MethodRecord *const methods[] = {&TEST_DIGEST_METHOD, nullptr};
  ASSERT_EQ(digest_init(digest, nullptr, methods, nullptr), STATUS_OK);
  const uint8_t data[] = {1, 2, 3, 0x10};
  ASSERT_EQ(digest_update(digest, data, sizeof(data), nullptr), STATUS_OK);
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t out_len = 0;
  // A 3-octet buffer is too small. The call fails but still reports the required length, 4,
  // through out_len.
  EXPECT_EQ(digest_final(digest, out, &out_len, 3, nullptr), STATUS_OUTPUT_TOO_SMALL);
  EXPECT_EQ(out_len, 4u);
  // Retrying with enough room after the size error succeeds, so the failed final did not disturb
  // the digest state.
  ASSERT_EQ(digest_final(digest, out, &out_len, sizeof(out), nullptr), STATUS_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0x16, 0, 0x10}));
  // Final keeps the object initialised.
  EXPECT_EQ(digest_update(digest, data, 1, nullptr), STATUS_OK);
  destroy_algorithm_object(&digest);
}

// Records are skipped when their info type or direction does not match. A record that matches but
// cannot bind records a failure, and the walk continues to the next one.
TEST_F(Framework, BindingWalksTheListAndRemembersTheLastFailure) {
  KeyObject *bytes = bytes_key({0x11, 0x22});
  KeyObject *empty_bytes = bytes_key({});
  // This record is a matching encrypt record that also requires the key to give an RSA public
  // representation, which a KEY_BYTES key cannot.
  const MethodRecord needs_public = {&TEST_CIPHER_TYPE, METHOD_ENCRYPTING, &KEY_RSA_PUBLIC_TYPE,
                                     &kTestCipherEngine};
  const MethodRecord other_type = {&TEST_DIGEST_TYPE, METHOD_ENCRYPTING, nullptr,
                                   &kTestDigestEngine};
  struct Row {
    const char *why;
    std::vector<const MethodRecord *> list;
    KeyObject *key;
    Status want;
  };
  const Row rows[] = {
      {"empty list", {}, bytes, STATUS_NO_METHOD},
      {"only other types and directions", {&other_type, &TEST_CIPHER_DECRYPT_METHOD}, bytes,
       STATUS_NO_METHOD},
      {"the key cannot give the record's representation", {&needs_public}, bytes,
       STATUS_WRONG_KEY_INFO},
      {"a later record fits", {&needs_public, &TEST_CIPHER_ENCRYPT_METHOD}, bytes, STATUS_OK},
      {"the engine refuses the key: its code, translated", {&TEST_CIPHER_ENCRYPT_METHOD},
       empty_bytes, STATUS_BAD_KEY_LENGTH},
      {"the last failure is the one reported", {&TEST_CIPHER_ENCRYPT_METHOD, &needs_public},
       empty_bytes, STATUS_WRONG_KEY_INFO},
      {"no key for a record that needs one", {&TEST_CIPHER_ENCRYPT_METHOD}, nullptr,
       STATUS_BAD_KEY_OBJECT},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    AlgorithmObject *cipher = object_of(TEST_CIPHER);
    std::vector<const MethodRecord *> list = row.list;
    // The rows list records without the terminator, so it is appended here before the list is
    // passed on.
    list.push_back(nullptr);
    EXPECT_EQ(encrypt_init(cipher, row.key, list.data(), nullptr), row.want);
    // On a fresh object the initialised flag is set exactly when init succeeds. A failed reinit of
    // a bound object behaves differently, as the half-bound test below shows.
    EXPECT_EQ((cipher->flags & ALGORITHM_INITIALIZED) != 0, row.want == STATUS_OK);
    destroy_algorithm_object(&cipher);
  }
  destroy_key_object(&bytes);
  destroy_key_object(&empty_bytes);
}

TEST_F(Framework, CancelStopsTheWalkAtOnce) {
  KeyObject *key = bytes_key({1});
  AlgorithmObject *cipher = object_of(TEST_CIPHER);
  // A check returning 1 cancels. The walk stops with STATUS_CANCELLED instead of trying the
  // second, identical record.
  CancelCheck cancel = {[](void *) { return 1; }, nullptr};
  const MethodRecord *const methods[] = {&TEST_CIPHER_ENCRYPT_METHOD, &TEST_CIPHER_ENCRYPT_METHOD,
                                         nullptr};
  EXPECT_EQ(encrypt_init(cipher, key, methods, &cancel), STATUS_CANCELLED);
  // Only the first record's context was prepared (no second destroy/resize).
  EXPECT_EQ(test_cipher_destructor_runs, 0);
  CancelCheck keep_going = {[](void *) { return 0; }, nullptr};
  // The same object can be initialised again after a cancelled init. A check returning 0 lets the
  // walk complete.
  EXPECT_EQ(encrypt_init(cipher, key, methods, &keep_going), STATUS_OK);
  destroy_algorithm_object(&cipher);
  destroy_key_object(&key);
}

TEST_F(Framework, CipherRoundTripAndContextDestructor) {
  KeyObject *key = bytes_key({0x0F, 0xF0, 0x55});
  const MethodRecord *const methods[] = {&TEST_CIPHER_ENCRYPT_METHOD, &TEST_CIPHER_DECRYPT_METHOD,
                                         nullptr};
  const std::vector<uint8_t> plain = {1, 2, 3, 4, 5, 6, 7};
  uint8_t cipher_text[16], back[16];
  uint32_t len = 0;

  AlgorithmObject *enc = object_of(TEST_CIPHER);
  ASSERT_EQ(encrypt_init(enc, key, methods, nullptr), STATUS_OK);
  ASSERT_EQ(encrypt_update(enc, cipher_text, &len, sizeof(cipher_text), plain.data(),
                           (uint32_t)plain.size(), nullptr, nullptr),
            STATUS_OK);
  EXPECT_EQ(len, plain.size());
  // The first ciphertext octet is the first plaintext octet XORed with the first key octet, 1 ^
  // 0x0F.
  EXPECT_EQ(cipher_text[0], 1 ^ 0x0F);
  EXPECT_EQ(encrypt_final(enc, cipher_text, &len, sizeof(cipher_text), nullptr, nullptr),
            STATUS_OK);
  // Final produces no output, so len is reset to 0.
  EXPECT_EQ(len, 0u);
  // After final the object is still initialised. Update checks the output room: 2 octets for 7
  // inputs is refused.
  EXPECT_EQ(encrypt_update(enc, cipher_text, &len, 2, plain.data(), 7, nullptr, nullptr),
            STATUS_OUTPUT_TOO_SMALL);

  AlgorithmObject *dec = object_of(TEST_CIPHER);
  ASSERT_EQ(decrypt_init(dec, key, methods, nullptr), STATUS_OK);
  // Decryption reads back the first 7 ciphertext octets written by the encrypt update above.
  ASSERT_EQ(decrypt_update(dec, back, &len, sizeof(back), cipher_text, (uint32_t)plain.size(),
                           nullptr, nullptr),
            STATUS_OK);
  EXPECT_EQ(std::vector<uint8_t>(back, back + len), plain);

  // Init again: the old context's destructor runs before it is reshaped.
  ASSERT_EQ(decrypt_init(dec, key, methods, nullptr), STATUS_OK);
  // Reinitialising dec runs its old context's destructor once.
  EXPECT_EQ(test_cipher_destructor_runs, 1);
  destroy_algorithm_object(&enc);
  destroy_algorithm_object(&dec);
  // Destroying enc and dec adds one destructor run each, giving 1 + 2 = 3.
  EXPECT_EQ(test_cipher_destructor_runs, 3);
  destroy_key_object(&key);
}

// A failed init keeps the initialized flag, but the handler no longer uses an
// engine whose context was reshaped for another binding.
TEST_F(Framework, FailedInitLeavesNoHalfBoundEngine) {
  KeyObject *key = bytes_key({9});
  KeyObject *empty = bytes_key({});
  const MethodRecord *const methods[] = {&TEST_CIPHER_ENCRYPT_METHOD, nullptr};
  AlgorithmObject *cipher = object_of(TEST_CIPHER);
  ASSERT_EQ(encrypt_init(cipher, key, methods, nullptr), STATUS_OK);
  // Nothing matched: the binding stands.
  EXPECT_EQ(encrypt_init(cipher, key, nullptr, nullptr), STATUS_NO_METHOD);
  uint8_t out[4];
  uint32_t len = 0;
  const uint8_t in[1] = {0};
  EXPECT_EQ(encrypt_update(cipher, out, &len, 4, in, 1, nullptr, nullptr), STATUS_OK);
  // The engine's init failed after its context was prepared.
  EXPECT_EQ(encrypt_init(cipher, empty, methods, nullptr), STATUS_BAD_KEY_LENGTH);
  EXPECT_NE(cipher->flags & ALGORITHM_INITIALIZED, 0u);
  // Although the flag stays set, update now reports STATUS_NOT_INITIALIZED instead of calling the
  // reshaped engine.
  EXPECT_EQ(encrypt_update(cipher, out, &len, 4, in, 1, nullptr, nullptr), STATUS_NOT_INITIALIZED);
  destroy_algorithm_object(&cipher);
  destroy_key_object(&key);
  destroy_key_object(&empty);
}

TEST_F(Framework, RandomThroughItsHandler) {
  AlgorithmObject *random = object_of(TEST_RANDOM);
  const MethodRecord *const methods[] = {&TEST_RANDOM_METHOD, nullptr};
  ASSERT_EQ(random_init(random, methods, nullptr), STATUS_OK);
  const uint8_t seed[] = {10};
  ASSERT_EQ(random_update(random, seed, 1, nullptr), STATUS_OK);
  uint8_t out[3];
  ASSERT_EQ(random_generate(random, out, 3, nullptr), STATUS_OK);
  // With seed 10, the test engine's three output octets are expected to be 10, 11 and 12.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{10, 11, 12}));
  destroy_algorithm_object(&random);
}

TEST_F(Framework, KeyPairGenerationRetriesAndFillsBothKeys) {
  TestKeyGenParams params = {2, true};
  AlgorithmObject *keygen = object_of(TEST_KEYGEN, &params);
  AlgorithmObject *random = object_of(TEST_RANDOM);
  // One list serves both inits. random_init takes the random record and generate_init the keygen
  // record, each skipping the other's type.
  const MethodRecord *const methods[] = {&TEST_RANDOM_METHOD, &TEST_KEYGEN_METHOD, nullptr};
  ASSERT_EQ(random_init(random, methods, nullptr), STATUS_OK);
  KeyObject *pub = nullptr, *priv = nullptr;
  create_key_object(&pub);
  create_key_object(&priv);
  // A pair is refused before generate_init, even though the random object is ready.
  EXPECT_EQ(generate_key_pair(keygen, pub, priv, random, nullptr), STATUS_NOT_INITIALIZED);
  ASSERT_EQ(generate_init(keygen, methods, nullptr), STATUS_OK);
  ASSERT_EQ(generate_key_pair(keygen, pub, priv, random, nullptr), STATUS_OK);
  // With these parameters the engine takes three attempts before the pair is accepted.
  EXPECT_EQ(test_keygen_attempts, 3);
  // Three attempts drew 8 octets each: the key comes from octets 16..23.
  void *value = nullptr;
  ASSERT_EQ(get_key_info(&value, pub, KEY_RSA_PUBLIC), STATUS_OK);
  RsaPublicValue *public_value = static_cast<RsaPublicValue *>(value);
  // The modulus is octet 16 of the random stream with its low bit set: 16 | 1 = 17.
  EXPECT_EQ(octets(public_value->modulus), (std::vector<uint8_t>{16 | 1}));
  EXPECT_EQ(octets(public_value->public_exponent), (std::vector<uint8_t>{3}));
  ASSERT_EQ(get_key_info_of_type(&value, priv, &KEY_RSA_PRIVATE_CRT_TYPE), STATUS_OK);
  // The coefficient is octet 23, the last of the third 8-octet draw.
  EXPECT_EQ(octets(static_cast<RsaPrivateValue *>(value)->coefficient),
            (std::vector<uint8_t>{23}));
  // The keys are filled: another pair into them is refused.
  EXPECT_EQ(generate_key_pair(keygen, pub, priv, random, nullptr), STATUS_KEY_ALREADY_SET);
  // With a null random object the error is STATUS_BAD_RANDOM_OBJECT, not KEY_ALREADY_SET, so the
  // random object is checked before the keys' fill state.
  EXPECT_EQ(generate_key_pair(keygen, pub, priv, nullptr, nullptr), STATUS_BAD_RANDOM_OBJECT);
  destroy_key_object(&pub);
  destroy_key_object(&priv);
  destroy_algorithm_object(&keygen);
  destroy_algorithm_object(&random);
}

TEST_F(Framework, KeyGenEngineWithoutResultTypesIsRefused) {
  TestKeyGenParams params = {0, false};
  AlgorithmObject *keygen = object_of(TEST_KEYGEN, &params);
  const MethodRecord *const methods[] = {&TEST_KEYGEN_METHOD, nullptr};
  // Binding succeeds with these parameters. The refusal comes only when generate_key_pair is
  // called.
  ASSERT_EQ(generate_init(keygen, methods, nullptr), STATUS_OK);
  KeyObject *pub = nullptr, *priv = nullptr;
  create_key_object(&pub);
  create_key_object(&priv);
  EXPECT_EQ(generate_key_pair(keygen, pub, priv, nullptr, nullptr), STATUS_WRONG_OPERATION);
  destroy_key_object(&pub);
  destroy_key_object(&priv);
  destroy_algorithm_object(&keygen);
}

TEST_F(Framework, KeyGenParametersAreCopiedWithoutLeadingZeros) {
  uint8_t exponent[] = {0, 0, 1, 0, 1};
  RsaKeyGenParams params = {512, {exponent, sizeof(exponent)}};
  const AlgorithmInfoType keygen_type = {&KEYGEN_INFO_CLASS, nullptr};
  AlgorithmObject *object = nullptr;
  create_algorithm_object(&object);
  // The info class's set is called directly with a type that has no accessor.
  ASSERT_EQ(keygen_type.type_class->set(&keygen_type, object, &params), STATUS_OK);
  // Changing the caller's exponent after the set does not change the stored parameters, so they
  // were copied.
  exponent[2] = 9;
  void *value = nullptr;
  ASSERT_EQ(get_algorithm_info_of_type(object, &value, &keygen_type), STATUS_OK);
  const RsaKeyGenParams *held = static_cast<const RsaKeyGenParams *>(value);
  EXPECT_EQ(held->modulus_bits, 512);
  // The two leading zero octets of {0,0,1,0,1} are dropped, leaving {1,0,1}.
  EXPECT_EQ(octets(held->public_exponent), (std::vector<uint8_t>{1, 0, 1}));
  // Null parameters are refused with STATUS_BAD_ALGORITHM_INFO.
  EXPECT_EQ(keygen_type.type_class->set(&keygen_type, object, nullptr), STATUS_BAD_ALGORITHM_INFO);
  destroy_algorithm_object(&object);
}

TEST_F(Framework, ContextBlockResizeKeepsOrReplacesAndAlwaysZeroes) {
  ContextBlock block = {};
  ASSERT_EQ(context_block_resize(&block, 32), STATUS_OK);
  void *first = block.data;
  memset(block.data, 0x33, 32);
  // Static so the non-capturing lambda below can be converted to the block's plain destroy
  // function pointer.
  static int destroyed;
  destroyed = 0;
  block.destroy = [](ContextBlock *) { destroyed++; };
  // Resizing to the same size keeps the allocation but still runs and clears destroy, then zeroes
  // the whole block; the last octet, 31, is checked.
  ASSERT_EQ(context_block_resize(&block, 32), STATUS_OK);
  EXPECT_EQ(block.data, first);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(block.destroy, nullptr);
  EXPECT_EQ(static_cast<uint8_t *>(block.data)[31], 0);
  memset(block.data, 0x44, 32);
  // A larger size reports 48 and is zeroed through octet 47.
  ASSERT_EQ(context_block_resize(&block, 48), STATUS_OK);
  EXPECT_EQ(block.size, 48u);
  EXPECT_EQ(static_cast<uint8_t *>(block.data)[47], 0);
  cinder_testing_fail_allocation(1);
  // After a failed allocation the block is left empty, with size 0 and null data, not at its old
  // size. Release on the empty block then succeeds.
  EXPECT_EQ(context_block_resize(&block, 64), STATUS_NO_MEMORY);
  EXPECT_EQ(block.size, 0u);
  EXPECT_EQ(block.data, nullptr);
  context_block_release(&block);
}

// Each scenario through the allocation-failure loop: every failure is 518,
// nothing leaks or is released unwiped.
TEST_F(Framework, EveryAllocationFailureGivesNoMemory) {
  struct Scenario {
    const char *name;
    std::function<Status()> run;
  };
  // Each scenario destroys everything unconditionally. Destroy accepts a null pointer, returning
  // an error that is ignored, so cleanup is the same whichever step failed.
  auto digest_lifecycle = [this]() -> Status {
    AlgorithmObject *object = nullptr;
    const MethodRecord *const methods[] = {&TEST_DIGEST_METHOD, nullptr};
    Status status = create_algorithm_object(&object);
    if (status == STATUS_OK) status = set_algorithm_info(object, TEST_DIGEST, nullptr);
    if (status == STATUS_OK) status = digest_init(object, nullptr, methods, nullptr);
    uint8_t out[4];
    uint32_t len = 0;
    // Final is called without any update, so an empty digest is also exercised under failing
    // allocations.
    if (status == STATUS_OK) status = digest_final(object, out, &len, 4, nullptr);
    destroy_algorithm_object(&object);
    return status;
  };
  auto cipher_lifecycle = []() -> Status {
    std::vector<uint8_t> key_octets = {1, 2, 3};
    Item item = {key_octets.data(), 3};
    KeyObject *key = nullptr;
    AlgorithmObject *object = nullptr;
    const MethodRecord *const methods[] = {&TEST_CIPHER_ENCRYPT_METHOD, nullptr};
    Status status = create_key_object(&key);
    if (status == STATUS_OK) status = set_key_info(key, KEY_BYTES, &item);
    if (status == STATUS_OK) status = create_algorithm_object(&object);
    if (status == STATUS_OK) status = set_algorithm_info(object, TEST_CIPHER, nullptr);
    if (status == STATUS_OK) status = encrypt_init(object, key, methods, nullptr);
    destroy_algorithm_object(&object);
    destroy_key_object(&key);
    return status;
  };
  auto rsa_key_derivations = []() -> Status {
    std::vector<uint8_t> v = {0, 7};
    Item i = {v.data(), 2};
    // All eight CRT fields point at the same two octets.
    RsaPrivateValue crt = {i, i, i, i, i, i, i, i};
    KeyObject *key = nullptr;
    void *value = nullptr;
    Status status = create_key_object(&key);
    if (status == STATUS_OK) status = set_key_info_of_type(key, &KEY_RSA_PRIVATE_CRT_TYPE, &crt);
    // Both derivations are requested, so their cached values are allocated, and each allocation
    // can be made to fail.
    if (status == STATUS_OK) status = get_key_info(&value, key, KEY_RSA_PUBLIC);
    if (status == STATUS_OK) status = get_key_info(&value, key, KEY_RSA_PRIVATE_PAIR);
    destroy_key_object(&key);
    return status;
  };
  auto key_pair = []() -> Status {
    TestKeyGenParams params = {1, true};
    AlgorithmObject *keygen = nullptr, *random = nullptr;
    KeyObject *pub = nullptr, *priv = nullptr;
    const MethodRecord *const methods[] = {&TEST_RANDOM_METHOD, &TEST_KEYGEN_METHOD, nullptr};
    // The scenario runs repeatedly, so the global attempt counter is reset at the start of every
    // run.
    test_keygen_attempts = 0;
    Status status = create_algorithm_object(&keygen);
    if (status == STATUS_OK) status = set_algorithm_info(keygen, TEST_KEYGEN, &params);
    if (status == STATUS_OK) status = generate_init(keygen, methods, nullptr);
    if (status == STATUS_OK) status = create_algorithm_object(&random);
    if (status == STATUS_OK) status = set_algorithm_info(random, TEST_RANDOM, nullptr);
    if (status == STATUS_OK) status = random_init(random, methods, nullptr);
    if (status == STATUS_OK) status = create_key_object(&pub);
    if (status == STATUS_OK) status = create_key_object(&priv);
    if (status == STATUS_OK) status = generate_key_pair(keygen, pub, priv, random, nullptr);
    destroy_key_object(&pub);
    destroy_key_object(&priv);
    destroy_algorithm_object(&keygen);
    destroy_algorithm_object(&random);
    return status;
  };
  const Scenario scenarios[] = {
      {"digest", digest_lifecycle},
      {"cipher", cipher_lifecycle},
      {"RSA key derivations", rsa_key_derivations},
      {"key pair", key_pair},
  };
  for (const Scenario &scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // The helper runs the scenario under allocation failures. The fixture's TearDown still checks
    // leaks and wipes afterwards.
    expect_clean_allocation_failures(scenario.run);
  }
}

}  // namespace
