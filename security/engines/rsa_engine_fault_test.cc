// The private block with faults injected into its arithmetic (the block's
// source is compiled into this test with KIT_RSA_FAULT_TESTING, which gives
// it the hook; the library has none): a faulty CRT result is caught and
// replaced by one computed without the CRT; when that one is faulty too the
// block fails and nothing computed with the key reaches the output.
#include <gtest/gtest.h>

#include "security/engines/rsa_engine.h"
#include "security/engines/rsa_engine_private.h"
#include "security/engines/rsa_test_keys.h"
#include "security/framework/memory.h"

namespace {

bool fault_at[2];
int calls[2];

}  // namespace

void rsa_fault_inject(RsaFaultPoint point, void *limbs, size_t size) {
  calls[point]++;
  if (fault_at[point]) {
    // One bit of the result flipped, as a glitch in a multiplier would.
    static_cast<uint8_t *>(limbs)[size / 3] ^= 0x10;
  }
}

namespace {

TEST(RsaEngineFaults, FaultyResultsNeverLeaveTheEngine) {
  struct Row {
    const char *what;
    bool crt_fault, without_crt_fault;
    EngineStatus want;
    int want_calls_without_crt;
  };
  const Row rows[] = {
      {"no fault", false, false, ENGINE_OK, 0},
      {"fault in the CRT result", true, false, ENGINE_OK, 1},
      {"faults in both results", true, true, ENGINE_BAD_KEY_INFO, 1},
  };
  std::map<std::string, TestKey> keys = load_rsa_test_keys();
  for (const char *name : {"rsa1024_swapped", "rsa2048_p_above_q"}) {
    TestKey &key = keys.at(name);
    const uint32_t k = static_cast<uint32_t>(key.k());
    PreparedKey prepared(key.private_value());
    ASSERT_EQ(prepared.status, STATUS_OK);
    for (const Row &row : rows) {
      SCOPED_TRACE(std::string(name) + ", " + row.what);
      fault_at[RSA_FAULT_CRT] = row.crt_fault;
      fault_at[RSA_FAULT_WITHOUT_CRT] = row.without_crt_fault;
      calls[0] = calls[1] = 0;
      uint32_t size = 0;
      ASSERT_EQ(RsaPrivateEngine.context_size(&size, prepared.private_value(), nullptr), ENGINE_OK);
      ContextBlock context = {cinder_alloc(size), size, nullptr};
      ASSERT_NE(context.data, nullptr);
      memset(context.data, 0, size);
      RsaPrivateEngine.attach_context_destructor(&context);
      ASSERT_EQ(RsaPrivateEngine.init(context.data, prepared.private_value(), nullptr, 0, nullptr), ENGINE_OK);
      const Octets x = fixed(key.x, k);
      Octets out(k, 0xEE);
      uint32_t out_len = 0xDEAD;
      EXPECT_EQ(RsaPrivateEngine.update(context.data, out.data(), &out_len, k, x.data(), k,
                                        nullptr),
                row.want);
      EXPECT_EQ(calls[RSA_FAULT_CRT], 1);
      EXPECT_EQ(calls[RSA_FAULT_WITHOUT_CRT], row.want_calls_without_crt);
      if (row.want == ENGINE_OK) {
        EXPECT_EQ(out_len, k);
        EXPECT_EQ(out, fixed(key.y, k));
      } else {
        EXPECT_EQ(out_len, 0u);
        EXPECT_EQ(out, Octets(k, 0xEE));
      }
      cinder_wipe_free(context.data, context.size);
    }
  }
  fault_at[0] = fault_at[1] = false;
}

}  // namespace
