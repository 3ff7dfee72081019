// allocation_failure_testing.h: the one allocation-failure loop of the
// security library's tests (binaries linked with memory_testing.cc).
//
// An operation is run with its first allocation failing, then its second, and
// so on until a run sees no failure. Every run must leave no block behind and
// release no block unwiped; every run whose allocation failed must report the
// failure, the last run must succeed. The loop insists that it did fail an
// allocation: an operation that allocates nothing, or a hook that never
// fires, would otherwise pass it without testing anything.
#ifndef KIT_SECURITY_FRAMEWORK_ALLOCATION_FAILURE_TESTING_H
#define KIT_SECURITY_FRAMEWORK_ALLOCATION_FAILURE_TESTING_H

#include <gtest/gtest.h>

#include <functional>

#include "security/framework/base.h"
#include "security/framework/memory.h"

// More allocations than any operation under test makes.
constexpr long kMaxAllocationsUnderTest = 5000;

// run_allocation_failure_loop: |attempt| runs the operation once, releases
// whatever it made, and returns whether the operation succeeded;
// |check_failure| (may be empty) checks how a run whose allocation failed
// reported it. Returns how many allocations the successful run made.
inline long run_allocation_failure_loop(const std::function<bool()> &attempt,
                                        const std::function<void()> &check_failure = {}) {
  const long live_before = cinder_testing_live_blocks();
  for (long n = 1; n <= kMaxAllocationsUnderTest; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    cinder_testing_reset_counters();
    cinder_testing_fail_allocation(n);
    const bool succeeded = attempt();
    const bool failed = cinder_testing_allocation_failed();
    cinder_testing_fail_allocation(0);
    EXPECT_EQ(cinder_testing_live_blocks(), live_before);
    EXPECT_EQ(cinder_testing_unwiped_releases(), 0);
    if (!failed) {
      EXPECT_TRUE(succeeded);
      EXPECT_GT(n, 1) << "no allocation was failed: the operation allocates nothing";
      return n - 1;
    }
    EXPECT_FALSE(succeeded) << "a failed allocation was reported as success";
    if (check_failure) {
      check_failure();
    }
  }
  ADD_FAILURE() << "still failing after " << kMaxAllocationsUnderTest << " allocations";
  return -1;
}

// expect_clean_allocation_failures: the loop over an operation returning a
// Status, which must be STATUS_NO_MEMORY for every failed run and STATUS_OK
// for the last.
inline long expect_clean_allocation_failures(const std::function<Status()> &operation) {
  Status status = STATUS_OK;
  return run_allocation_failure_loop([&] { return (status = operation()) == STATUS_OK; },
                                     [&] { EXPECT_EQ(status, STATUS_NO_MEMORY); });
}

#endif  // KIT_SECURITY_FRAMEWORK_ALLOCATION_FAILURE_TESTING_H
