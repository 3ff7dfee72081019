// The raw RSA block engines driven through their operation tables: round
// trips with both prime orders, the boundary blocks, block collection,
// exact-length outputs, the 2048-bit limit, cancellation and every allocation
// failure.
#include "security/engines/rsa_engine.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <string>

#include "security/engines/bigint.h"
#include "security/engines/bigint_test_util.h"
#include "security/engines/mont.h"
#include "security/engines/rsa_test_keys.h"
#include "security/framework/key_types.h"
#include "security/framework/memory.h"

namespace {

// An engine context as the framework's cipher handler keeps it.
class Engine {
 public:
  explicit Engine(const CipherEngineOps *ops) : ops_(ops) {}
  // Nothing is allocated until bind, and |ops_| must outlive the Engine because every call goes
  // through it.
  ~Engine() { release(); }

  // Sizes the context for this key, allocates and zeroes it, attaches the destructor, then runs
  // init. The destructor is attached before init, so release runs whatever
  // attach_context_destructor placed in |block_.destroy| even when init fails. A key the engine
  // refuses comes back as the status of context_size or of init, unchanged.
  EngineStatus bind(const void *key_value, const CancelCheck *cancel = nullptr) {
    uint32_t size = 0;
    EngineStatus status = ops_->context_size(&size, key_value, nullptr);
    if (status != ENGINE_OK) {
      return status;
    }
    // On a failed allocation |block_| is still empty, so release has nothing to undo.
    block_.data = cinder_alloc(size);
    if (block_.data == nullptr) {
      return ENGINE_NO_MEMORY;
    }
    memset(block_.data, 0, size);
    block_.size = size;
    ops_->attach_context_destructor(&block_);
    return ops_->init(block_.data, key_value, nullptr, 0, cancel);
  }
  // Runs update; |out| is resized to what was written.
  EngineStatus update(const Octets &in, Octets *out, uint32_t max,
                      const CancelCheck *cancel = nullptr) {
    // The buffer gets 16 guard octets of 0xEE past |max|. The octet at index |max| must still be
    // 0xEE afterwards, which catches any write beyond the limit.
    out->assign(max + 16, 0xEE);
    // 0xDEAD marks |out_len| as unset. It exceeds every |max| these tests pass (4096 is 0x1000),
    // so an engine that never sets |out_len| fails the EXPECT_LE below.
    uint32_t out_len = 0xDEAD;
    EngineStatus status =
        ops_->update(block_.data, out->data(), &out_len, max, in.data(),
                     static_cast<uint32_t>(in.size()), cancel);
    EXPECT_LE(out_len, max);
    EXPECT_EQ((*out)[max], 0xEE) << "wrote beyond max";
    // Failure statuses still resize to |out_len|, so the tests that expect an empty output require
    // the engine to report 0 there.
    out->resize(out_len);
    return status;
  }
  // Final must write nothing into its 8-octet buffer; only its status tells whether input octets
  // were left over.
  EngineStatus final() {
    uint8_t out[8];
    uint32_t out_len = 0xDEAD;
    EngineStatus status = ops_->final(block_.data, out, &out_len, sizeof out, nullptr);
    EXPECT_EQ(out_len, 0u);
    return status;
  }
  void *context() { return block_.data; }
  // Destroy is handed the whole block and runs while |data| is still allocated; then the data is
  // wiped and freed. Both pointers are nulled, so release may run again from the destructor.
  void release() {
    if (block_.destroy != nullptr) {
      block_.destroy(&block_);
      block_.destroy = nullptr;
    }
    if (block_.data != nullptr) {
      cinder_wipe_free(block_.data, block_.size);
      block_.data = nullptr;
    }
  }

 private:
  const CipherEngineOps *ops_;
  // Starts empty: no data, size 0, no destructor.
  ContextBlock block_ = {nullptr, 0, nullptr};
};

// x^d with the private engine, then ^e with the public engine, gives x back;
// both outputs are exactly k octets.
EngineStatus round_trip(TestKey &key, const Octets &block, Octets *signed_block, Octets *back) {
  // One prepared key supplies both the private value and the public value, so the two engines work
  // on the same key.
  PreparedKey prepared(key.private_value());
  EXPECT_EQ(prepared.status, STATUS_OK);
  Engine private_engine(&RsaPrivateEngine), public_engine(&RsaPublicEngine);
  EngineStatus status;
  // Stops at the first step that is not ENGINE_OK and returns its status; |signed_block| and
  // |back| then hold whatever the last update left.
  if ((status = private_engine.bind(prepared.private_value())) != ENGINE_OK ||
      (status = public_engine.bind(prepared.public_value())) != ENGINE_OK ||
      (status = private_engine.update(block, signed_block, 4096)) != ENGINE_OK) {
    return status;
  }
  return public_engine.update(*signed_block, back, 4096);
}

class RsaEngine : public ::testing::Test {
 protected:
  std::map<std::string, TestKey> keys = load_rsa_test_keys();
};

TEST_F(RsaEngine, RoundTripsForBothPrimeOrders) {
  // The four keys include those named rsa1024_p_above_q, rsa1024_swapped, rsa2048_p_above_q and
  // rsa2048_swapped, which the other tests pick by name.
  ASSERT_EQ(keys.size(), 4u);
  for (auto &[name, key] : keys) {
    SCOPED_TRACE(name);
    const size_t k = key.k();
    // n - 1 is the largest block value below n, written as exactly k octets (both the minimum and
    // the maximum length are k).
    Big n_minus_1;
    n_minus_1.set_octets(key.n);
    ASSERT_EQ(bigint_sub_word(1, &n_minus_1), BN_OK);
    Octets n_minus_1_octets(k);
    size_t written;
    ASSERT_EQ(bigint_to_octets_fixed(&n_minus_1, k, k, &written, n_minus_1_octets.data()), BN_OK);
    Octets one(k, 0);
    one[k - 1] = 1;
    // The reference x, zero, one, n - 1 and a short value padded to k octets. These cover the
    // smallest and largest inputs the engines accept.
    const Octets blocks[] = {fixed(key.x, k), Octets(k, 0), one, n_minus_1_octets,
                             fixed(octets_from_hex("deadbeef"), k)};
    for (const Octets &block : blocks) {
      Octets signed_block, back;
      ASSERT_EQ(round_trip(key, block, &signed_block, &back), ENGINE_OK);
      // Even for 0 and 1 the private output keeps its leading zero octets and is exactly k octets
      // long.
      EXPECT_EQ(signed_block.size(), k);
      EXPECT_EQ(back, block);
    }
    // The reference block computed outside.
    Octets signed_block, back;
    ASSERT_EQ(round_trip(key, fixed(key.x, k), &signed_block, &back), ENGINE_OK);
    EXPECT_EQ(signed_block, fixed(key.y, k));
  }
}

// A stored key whose CRT values disagree with d never yields a block that is
// not x^d (a faulty CRT result would give away a factor of n): the check
// with e catches it and the block is computed from d instead. With d (or e)
// wrong as well the block fails with ENGINE_BAD_KEY_INFO and nothing reaches
// the output.
TEST_F(RsaEngine, InconsistentKeyValuesNeverLeaveTheEngine) {
  struct Row {
    const char *what;
    // Pointers to members, so that one row can name the item of TestKey that it corrupts.
    Octets TestKey::*corrupt;
    Octets TestKey::*also;  // null: only the first
    EngineStatus want;
  };
  // A single wrong CRT value is caught by the check with e and recomputed from d, so the result is
  // still y. With d wrong as well, the second check fails too. A wrong e makes both checks fail,
  // since each check raises the result to e.
  const Row rows[] = {
      {"dP", &TestKey::dp, nullptr, ENGINE_OK},
      {"dQ", &TestKey::dq, nullptr, ENGINE_OK},
      {"qInv", &TestKey::qinv, nullptr, ENGINE_OK},
      {"dP and d", &TestKey::dp, &TestKey::d, ENGINE_BAD_KEY_INFO},
      {"qInv and d", &TestKey::qinv, &TestKey::d, ENGINE_BAD_KEY_INFO},
      {"e", &TestKey::e, nullptr, ENGINE_BAD_KEY_INFO},
  };
  for (const char *name : {"rsa1024_p_above_q", "rsa2048_swapped"}) {
    for (const Row &row : rows) {
      SCOPED_TRACE(std::string(name) + ", wrong " + row.what);
      // A copy, so the corruption made for one row never reaches the shared map or the next row.
      TestKey key = keys.at(name);
      const uint32_t k = static_cast<uint32_t>(key.k());
      (key.*row.corrupt).back() ^= 0x02;
      if (row.also != nullptr) {
        (key.*row.also).back() ^= 0x02;
      }
      PreparedKey prepared(key.private_value());
      ASSERT_EQ(prepared.status, STATUS_OK);
      Engine engine(&RsaPrivateEngine);
      ASSERT_EQ(engine.bind(prepared.private_value()), ENGINE_OK);
      const Octets x = fixed(key.x, k);
      Octets out(k, 0xEE);
      uint32_t out_len = 0xDEAD;
      // Calls update directly instead of through Engine::update, so |out| keeps its k octets of
      // 0xEE and the failure branch can see that nothing was written.
      EXPECT_EQ(RsaPrivateEngine.update(engine.context(), out.data(), &out_len, k, x.data(), k,
                                        nullptr),
                row.want);
      if (row.want == ENGINE_OK) {
        EXPECT_EQ(out, fixed(key.y, k));
      } else {
        EXPECT_EQ(out_len, 0u);
        EXPECT_EQ(out, Octets(k, 0xEE));
      }
    }
  }
}

// An engine holds its own copy of what it needs of the key: destroying the
// key object after the bind changes nothing (a signature object may outlive
// the key it was initialised with).
TEST_F(RsaEngine, BoundEnginesOutliveTheirKey) {
  // Each prepared key is destroyed at the end of the inner scope, before any block is computed.
  // The engines must then work only from what they copied at bind.
  for (const char *name : {"rsa1024_p_above_q", "rsa2048_swapped"}) {
    SCOPED_TRACE(name);
    TestKey &key = keys.at(name);
    const size_t k = key.k();
    Engine private_engine(&RsaPrivateEngine), public_engine(&RsaPublicEngine);
    {
      PreparedKey prepared(key.private_value());
      ASSERT_EQ(prepared.status, STATUS_OK);
      ASSERT_EQ(private_engine.bind(prepared.private_value()), ENGINE_OK);
      ASSERT_EQ(public_engine.bind(prepared.public_value()), ENGINE_OK);
    }
    Octets signed_block, back;
    ASSERT_EQ(private_engine.update(fixed(key.x, k), &signed_block, 4096), ENGINE_OK);
    EXPECT_EQ(signed_block, fixed(key.y, k));
    ASSERT_EQ(public_engine.update(signed_block, &back, 4096), ENGINE_OK);
    EXPECT_EQ(back, fixed(key.x, k));
  }
}

TEST_F(RsaEngine, BlockValueOfModulusOrAboveIsBadInput) {
  TestKey &key = keys.at("rsa1024_p_above_q");
  PreparedKey prepared(key.private_value());
  ASSERT_EQ(prepared.status, STATUS_OK);
  // n itself and k octets of 0xFF are both at or above n. Each engine must reject both with
  // ENGINE_BAD_INPUT and write nothing.
  const Octets all_ones(key.k(), 0xFF);
  for (const CipherEngineOps *ops : {&RsaPrivateEngine, &RsaPublicEngine}) {
    Engine engine(ops);
    ASSERT_EQ(engine.bind(ops == &RsaPrivateEngine ? prepared.private_value()
                                                   : prepared.public_value()),
              ENGINE_OK);
    Octets out;
    EXPECT_EQ(engine.update(key.n, &out, 4096), ENGINE_BAD_INPUT);
    EXPECT_EQ(engine.update(all_ones, &out, 4096), ENGINE_BAD_INPUT);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(RsaEngine, CollectsBlocksAcrossUpdates) {
  TestKey &key = keys.at("rsa1024_swapped");
  const uint32_t k = static_cast<uint32_t>(key.k());
  PreparedKey prepared(key.public_value());
  ASSERT_EQ(prepared.status, STATUS_OK);
  // Two blocks of x then three octets: two outputs, three octets held.
  Octets input = fixed(key.x, k);
  Octets second = fixed(octets_from_hex("01"), k);
  input.insert(input.end(), second.begin(), second.end());
  input.insert(input.end(), {1, 2, 3});
  Engine whole(&RsaPublicEngine);
  ASSERT_EQ(whole.bind(prepared.public_value()), ENGINE_OK);
  Octets out;
  ASSERT_EQ(whole.update(input, &out, 4096), ENGINE_OK);
  ASSERT_EQ(out.size(), 2 * k);
  EXPECT_EQ(Octets(out.begin() + k, out.end()), second) << "1^e is 1, as k octets";
  // The three held octets make an incomplete block, which final reports as
  // ENGINE_BAD_INPUT_LENGTH.
  EXPECT_EQ(whole.final(), ENGINE_BAD_INPUT_LENGTH);

  // k - 1 octets, then 1: the block appears on the second call and equals
  // the one-shot result.
  Engine pieces(&RsaPublicEngine);
  ASSERT_EQ(pieces.bind(prepared.public_value()), ENGINE_OK);
  // Splits the first block into k - 1 octets and then 1 octet. The first update only buffers, so
  // its output is empty; the second completes the block.
  Octets first_part(input.begin(), input.begin() + (k - 1)), last_octet(1, input[k - 1]);
  Octets piece_out;
  ASSERT_EQ(pieces.update(first_part, &piece_out, 4096), ENGINE_OK);
  EXPECT_TRUE(piece_out.empty());
  ASSERT_EQ(pieces.update(last_octet, &piece_out, 4096), ENGINE_OK);
  EXPECT_EQ(piece_out, Octets(out.begin(), out.begin() + k));
  EXPECT_EQ(pieces.final(), ENGINE_OK);

  uint32_t length = 0;
  // The output length for an input length rounds up to whole blocks: 2k + 3 octets need 3 blocks,
  // so 3k. Zero gives zero, and UINT32_MAX is refused because rounding it up would overflow 32
  // bits.
  ASSERT_EQ(RsaPublicEngine.output_length(pieces.context(), &length, 2 * k + 3), ENGINE_OK);
  EXPECT_EQ(length, 3 * k);
  ASSERT_EQ(RsaPublicEngine.output_length(pieces.context(), &length, 0), ENGINE_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(RsaPublicEngine.output_length(pieces.context(), &length, UINT32_MAX),
            ENGINE_BAD_INPUT_LENGTH);
  ASSERT_EQ(RsaPublicEngine.block_size(pieces.context(), &length), ENGINE_OK);
  EXPECT_EQ(length, k);
}

TEST_F(RsaEngine, OutputSpaceBelowOneBlock) {
  TestKey &key = keys.at("rsa2048_p_above_q");
  const uint32_t k = static_cast<uint32_t>(key.k());
  PreparedKey prepared(key.private_value());
  ASSERT_EQ(prepared.status, STATUS_OK);
  Engine engine(&RsaPrivateEngine);
  ASSERT_EQ(engine.bind(prepared.private_value()), ENGINE_OK);
  Octets two_blocks = fixed(key.x, k);
  two_blocks.insert(two_blocks.end(), two_blocks.begin(), two_blocks.end());
  Octets out;
  // Output space of k - 1 octets cannot hold a single block.
  EXPECT_EQ(engine.update(fixed(key.x, k), &out, k - 1), ENGINE_OUTPUT_TOO_SMALL);
  // Room for one block of two: the first is kept, the second fails.
  EXPECT_EQ(engine.update(two_blocks, &out, k + 10), ENGINE_OUTPUT_TOO_SMALL);
  EXPECT_EQ(out, fixed(key.y, k));
}

TEST(RsaEngineLimits, ModulusOf2048BitsAtMost) {
  struct Row {
    const char *what;
    Octets modulus;
    EngineStatus want;
  };
  // 256 octets of 0xFF make 2048 bits, and 257 octets led by 0x01 make 2049. Copying the 2048-bit
  // value behind 44 zero octets tests that the limit counts bits, not octets.
  Octets bits2048(256, 0xFF), bits2049(257, 0xFF), padded(300, 0);
  bits2049[0] = 0x01;
  std::copy(bits2048.begin(), bits2048.end(), padded.end() - 256);
  const Row rows[] = {
      {"2048 bits", bits2048, ENGINE_OK},
      {"2049 bits", bits2049, ENGINE_BAD_MODULUS},
      {"2048 bits after leading zero octets", padded, ENGINE_OK},
  };
  Octets e = {1, 0, 1};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Octets modulus = row.modulus;
    RsaPublicValue public_value = {item_of(modulus), item_of(e)};
    // Every private item besides n is filled with e; only the modulus length decides the statuses
    // these rows expect.
    RsaPrivateValue private_value = {item_of(modulus), item_of(e), item_of(e), item_of(e),
                                     item_of(e),       item_of(e), item_of(e), item_of(e)};
    PreparedKey public_key(public_value), private_key(private_value);
    ASSERT_EQ(public_key.status, STATUS_OK);
    ASSERT_EQ(private_key.status, STATUS_OK);
    uint32_t size = 0;
    // context_size is called directly, because the limit is enforced before any context exists.
    EXPECT_EQ(RsaPublicEngine.context_size(&size, public_key.public_value(), nullptr), row.want);
    EXPECT_EQ(RsaPrivateEngine.context_size(&size, private_key.private_value(), nullptr),
              row.want);
  }
}

TEST(RsaEngineLimits, PublicExponentOf64BitsAtMost) {
  struct Row {
    const char *what;
    Octets exponent;
    EngineStatus want;
  };
  // 8 octets of 0xFF make 64 bits. 0x01 followed by 8 more octets makes 65 bits. 40 octets ending
  // in 3 hold a 2-bit value, since leading zero octets do not count.
  Octets bits64(8, 0xFF), bits65 = {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01}, padded(40, 0);
  padded.back() = 3;
  const Row rows[] = {
      {"64 bits", bits64, ENGINE_OK},
      {"65 bits", bits65, ENGINE_EXPONENT_TOO_LONG},
      {"2 bits after leading zero octets", padded, ENGINE_OK},
  };
  // 128 octets of 0xC5 make an odd modulus with its top bit set, enough for binding a public key.
  Octets n(128, 0xC5);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Octets exponent = row.exponent;
    PreparedKey prepared(RsaPublicValue{item_of(n), item_of(exponent)});
    ASSERT_EQ(prepared.status, STATUS_OK);
    Engine engine(&RsaPublicEngine);
    // A too-long exponent is refused at bind, not at the first block.
    EXPECT_EQ(engine.bind(prepared.public_value()), row.want);
  }
}

// The public engine against bigint_mod_exp for moduli of every limb count
// path (the fixed RSA sizes and others, with and without a top word of its
// own) and exponents from 0 to 64 bits, for a random block and n - 1.
TEST(RsaPublicEngine, MatchesTheGeneralExponentiation) {
  // A fixed seed makes the moduli and blocks the same on every run.
  std::mt19937 random(20261212);
  // Multiples of 4 (64, 100, 128, 200, 256) fill their top 32-bit word. The others (1, 5, 17, 63,
  // 129) leave it partly filled.
  const size_t modulus_octets[] = {1, 5, 17, 63, 64, 100, 128, 129, 200, 256};
  // The exponents are 0, 1, 2, 3, 65537, 2^64 - 1 and 2^63 + 1.
  const Octets exponents[] = {{0}, {1}, {2}, {3}, {0x01, 0x00, 0x01}, Octets(8, 0xFF),
                              {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  for (size_t k : modulus_octets) {
    Octets n(k);
    for (uint8_t &octet : n) {
      octet = static_cast<uint8_t>(random());
    }
    // Setting the top bit gives n exactly 8k bits. Setting the low bit makes n odd, since an even
    // modulus fails with ENGINE_BAD_MODULUS (see EvenModulusOrPrime).
    n[0] |= 0x80;
    n[k - 1] |= 1;
    Big modulus, block;
    modulus.set_octets(n);
    Octets random_block(k);
    for (uint8_t &octet : random_block) {
      octet = static_cast<uint8_t>(random());
    }
    Big n_minus_1;
    n_minus_1.set_octets(n);
    ASSERT_EQ(bigint_sub_word(1, &n_minus_1), BN_OK);
    for (const Octets &e : exponents) {
      SCOPED_TRACE(testing::Message() << k << " octets, exponent of " << e.size() << " octets");
      Octets exponent = e;
      PreparedKey prepared(RsaPublicValue{item_of(n), item_of(exponent)});
      ASSERT_EQ(prepared.status, STATUS_OK);
      Engine engine(&RsaPublicEngine);
      ASSERT_EQ(engine.bind(prepared.public_value()), ENGINE_OK);
      Big reduced, power, exponent_value;
      block.set_octets(random_block);
      // The random block is reduced mod n, so it is a valid input below n.
      ASSERT_EQ(bigint_mod(&block, &modulus, &reduced), BN_OK);
      exponent_value.set_octets(e);
      for (const BigInt *x : {static_cast<const BigInt *>(&reduced),
                              static_cast<const BigInt *>(&n_minus_1)}) {
        Octets in(k), want(k), out;
        size_t written;
        ASSERT_EQ(bigint_to_octets_fixed(x, k, k, &written, in.data()), BN_OK);
        // The expected value comes from the general bigint_mod_exp and is padded to k octets like
        // the engine's output.
        ASSERT_EQ(bigint_mod_exp(x, &exponent_value, &modulus, &power, nullptr), BN_OK);
        ASSERT_EQ(bigint_to_octets_fixed(&power, k, k, &written, want.data()), BN_OK);
        ASSERT_EQ(engine.update(in, &out, 4096), ENGINE_OK);
        EXPECT_EQ(out, want);
      }
    }
  }
}

TEST(RsaEngineLimits, EvenModulusOrPrime) {
  // n = 0x1000 is even. Binding still succeeds, and the failure appears only when a block is
  // computed.
  Octets n = {0x10, 0x00}, e = {3}, x = {0x00, 0x05};
  PreparedKey public_key(RsaPublicValue{item_of(n), item_of(e)});
  ASSERT_EQ(public_key.status, STATUS_OK);
  Engine public_engine(&RsaPublicEngine);
  ASSERT_EQ(public_engine.bind(public_key.public_value()), ENGINE_OK);
  Octets out;
  EXPECT_EQ(public_engine.update(x, &out, 16), ENGINE_BAD_MODULUS);
  // n = 3233 with the even "prime" 60 in place of 61.
  Octets pn = {0x0c, 0xa1}, d = {0x0a, 0xc1}, p = {60}, q = {53}, dp = {53}, dq = {49},
         qinv = {38};
  RsaPrivateValue private_value = {item_of(pn), item_of(e),  item_of(d),  item_of(p),
                                   item_of(q),  item_of(dp), item_of(dq), item_of(qinv)};
  PreparedKey private_key(private_value);
  ASSERT_EQ(private_key.status, STATUS_OK);
  Engine private_engine(&RsaPrivateEngine);
  ASSERT_EQ(private_engine.bind(private_key.private_value()), ENGINE_OK);
  EXPECT_EQ(private_engine.update(x, &out, 16), ENGINE_BAD_MODULUS);
}

struct CancelAfter {
  int calls = 0;
  int fire_at = 1;
  // Counts every call and reports a cancel once the count reaches |fire_at|. With |fire_at| = 1
  // the first check already cancels.
  static int check(void *self) {
    CancelAfter *c = static_cast<CancelAfter *>(self);
    return ++c->calls >= c->fire_at;
  }
};

TEST_F(RsaEngine, CancelledBlockStopsTheUpdate) {
  TestKey &key = keys.at("rsa2048_swapped");
  const uint32_t k = static_cast<uint32_t>(key.k());
  PreparedKey prepared(key.private_value());
  ASSERT_EQ(prepared.status, STATUS_OK);
  for (int fire_at : {1, 2, 40}) {
    SCOPED_TRACE(fire_at);
    Engine engine(&RsaPrivateEngine);
    ASSERT_EQ(engine.bind(prepared.private_value()), ENGINE_OK);
    CancelAfter cancel_state;
    cancel_state.fire_at = fire_at;
    const CancelCheck cancel = {&CancelAfter::check, &cancel_state};
    Octets out;
    EXPECT_EQ(engine.update(fixed(key.x, k), &out, 4096, &cancel), ENGINE_CANCELLED);
    EXPECT_TRUE(out.empty());
    // |calls| equal to |fire_at| means the engine stops checking as soon as one check reports a
    // cancel.
    EXPECT_EQ(cancel_state.calls, fire_at);
    // The context stays usable.
    ASSERT_EQ(engine.update(fixed(key.x, k), &out, 4096), ENGINE_OK);
    EXPECT_EQ(out, fixed(key.y, k));
  }
}

// Preparing the key, binding and one block of each engine with each
// allocation failed in turn: a status of no memory, and afterwards nothing is
// left and every released block was wiped.
TEST_F(RsaEngine, EveryAllocationFailureIsCleanAndWiped) {
  TestKey &key = keys.at("rsa1024_p_above_q");
  const uint32_t k = static_cast<uint32_t>(key.k());
  for (const CipherEngineOps *ops : {&RsaPrivateEngine, &RsaPublicEngine}) {
    expect_clean_allocation_failures(
        [&]() -> EngineStatus {
          // Each run repeats the whole path from preparing the key to one block. A failed prepare
          // must be STATUS_NO_MEMORY, and it is mapped to ENGINE_NO_MEMORY, the status passed to
          // the helper.
          PreparedKey prepared(key.private_value());
          if (prepared.status != STATUS_OK) {
            EXPECT_EQ(prepared.status, STATUS_NO_MEMORY);
            return ENGINE_NO_MEMORY;
          }
          Engine engine(ops);
          Octets out;
          EngineStatus status = engine.bind(
              ops == &RsaPrivateEngine ? prepared.private_value() : prepared.public_value());
          if (status == ENGINE_OK) {
            status = engine.update(fixed(key.x, k), &out, 4096);
            // Whenever the block succeeds despite the injected failure, its output must still be
            // exactly k octets.
            EXPECT_TRUE(status != ENGINE_OK || out.size() == k);
          }
          return status;
        },
        ENGINE_NO_MEMORY, [] { return true; });
  }
}

}  // namespace
