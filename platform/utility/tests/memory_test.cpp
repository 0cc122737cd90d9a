/*
 * Checks the tagged allocator's byte counts, injected failures and refusal of an oversized
 * request, and that the delay call sleeps on the platform clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Utility.h"
#include "platform/clock.h"

namespace {

TEST(Malloc, TracksBytesPerTag) {
  // Counts belong to the process, so the test compares with a starting value instead of 0.
  size_t before = Corv_Util_MallocInUse("SI");
  void* a = Corv_Util_Malloc("SI", 100, __FILE__, __LINE__);
  void* b = Corv_Util_Malloc("BASE", 50, __FILE__, __LINE__);
  ASSERT_TRUE(a && b);
  std::memset(a, 0xAB, 100);
  // The count grows by the 100 bytes asked for; the 50 under the other tag do not show.
  EXPECT_EQ(Corv_Util_MallocInUse("SI"), before + 100);
  Corv_Util_Free(a);
  Corv_Util_Free(b);
  Corv_Util_Free(nullptr);
  EXPECT_EQ(Corv_Util_MallocInUse("SI"), before);
}

TEST(Malloc, InjectedFailuresHitTheTaggedCallsOnly) {
  // Lets one call with this tag pass and then fails two, so calls 2 and 3 give null and call 4
  // works again.
  Corv_Util_MallocInjectFailure("TTK", 1, 2);
  void* other = Corv_Util_Malloc("SI", 8, __FILE__, __LINE__);
  void* first = Corv_Util_Malloc("TTK", 8, __FILE__, __LINE__);
  void* second = Corv_Util_Malloc("TTK", 8, __FILE__, __LINE__);
  void* third = Corv_Util_Malloc("TTK", 8, __FILE__, __LINE__);
  void* fourth = Corv_Util_Malloc("TTK", 8, __FILE__, __LINE__);
  EXPECT_NE(other, nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  Corv_Util_Free(other);
  Corv_Util_Free(first);
  Corv_Util_Free(fourth);
}

TEST(Malloc, HugeRequestFailsCleanly) { EXPECT_EQ(Corv_Util_Malloc("SI", SIZE_MAX - 4, __FILE__, __LINE__), nullptr); }

TEST(Delay, FollowsThePlatformClock) {
  plat::ScopedManualClock clock;
  std::thread t([] { Corv_Util_Delay(250); });
  // If the clock moved before the thread slept, its 250 ms would start late and join() would hang.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(250);
  t.join();
  EXPECT_EQ(clock->MonotonicMs(), 250u);
}

}  // namespace
