/*
 * Checks a fixed-size ring of equal-sized elements that are copied in and out, oldest first, and
 * that refuses an insert when full.
 */
#include <gtest/gtest.h>

#include "Utility.h"

namespace {

TEST(Queue, SixSlotsOfSixteenBytes) {
  UtilQueue q;
  ASSERT_TRUE(QueueInit(&q, 6, 16));
  uint8_t e[16] = {}, out[16] = {};
  EXPECT_FALSE(QueueTail(&q, out));
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(QueueHeadPos(&q), i);
    e[0] = static_cast<uint8_t>(i);
    // The same buffer is refilled for each insert, so the queue must copy the bytes and not keep
    // the pointer.
    EXPECT_TRUE(QueueInsert(&q, e));
  }
  EXPECT_TRUE(isQueueFull(&q));
  EXPECT_FALSE(QueueInsert(&q, e));
  EXPECT_EQ(QueueItems(&q), 6);
  EXPECT_TRUE(QueueTail(&q, out));
  EXPECT_EQ(out[0], 0);
  // A null target drops the oldest element, here 0, without copying it.
  EXPECT_TRUE(QueueRemove(&q, nullptr));
  EXPECT_EQ(QueueHeadPos(&q), 0);  // wrapped
  e[0] = 6;
  EXPECT_TRUE(QueueInsert(&q, e));
  for (int i = 1; i <= 6; i++) {
    EXPECT_TRUE(QueueRemove(&q, out));
    EXPECT_EQ(out[0], i);
  }
  EXPECT_FALSE(QueueRemove(&q, out));
  QueueFlush(&q);
  EXPECT_EQ(QueueItems(&q), 0);
  QueueDestroy(&q);
  // A destroyed queue refuses inserts until it is set up again.
  EXPECT_FALSE(QueueInsert(&q, e));
}

TEST(Queue, BadArgumentsAreRefused) {
  UtilQueue q;
  EXPECT_FALSE(QueueInit(&q, 0, 16));
  EXPECT_FALSE(QueueInit(nullptr, 6, 16));
}

}  // namespace
