/*
 * Checks the process-wide queue of 32-bit codes, whose Init hands out a descriptor that select()
 * reports readable while codes wait. The first test follows the order of head and tail pushes on
 * one thread. The second has eight threads push while the main thread sleeps in select() and
 * drains after waking. Both share the one queue, so each must leave it empty.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "Utility.h"
#include "readable.h"

namespace {

using utiltest::Readable;

TEST(EventQueue, DescriptorReadableExactlyWhileCodesWait) {
  int fd = Corv_Util_EventQueue_Init();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Corv_Util_EventQueue_Init(), fd);
  EXPECT_FALSE(Readable(fd));
  Corv_Util_EventQueue_PushTail(1);
  Corv_Util_EventQueue_PushTail(2);
  // A head push goes in front of the waiting 1 and 2, so the pops give 3, 1, 2.
  Corv_Util_EventQueue_PushHead(3);
  EXPECT_TRUE(Readable(fd));
  uint32_t c = 0;
  EXPECT_EQ(Corv_Util_EventQueue_Popup(&c), 0);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(Corv_Util_EventQueue_Popup(&c), 0);
  EXPECT_EQ(c, 1u);
  EXPECT_TRUE(Readable(fd));
  EXPECT_EQ(Corv_Util_EventQueue_Popup(&c), 0);
  EXPECT_EQ(c, 2u);
  EXPECT_FALSE(Readable(fd));
  EXPECT_EQ(Corv_Util_EventQueue_Popup(&c), 1);
}

TEST(EventQueue, CodesFromEightThreadsArriveOnceInOrder) {
  int fd = Corv_Util_EventQueue_Init();
  ASSERT_GE(fd, 0);
  const int kThreads = 8, kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t] {
      // The thread number fills the upper 16 bits and the sequence the lower: thread 2 with i = 5
      // pushes 0x20005.
      for (int i = 0; i < kPerThread; i++) Corv_Util_EventQueue_PushTail(static_cast<uint32_t>((t << 16) | i));
    });
  }
  std::map<int, int> next;
  int received = 0;
  while (received < kThreads * kPerThread) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {5, 0};
    ASSERT_EQ(select(fd + 1, &set, nullptr, nullptr, &tv), 1);
    uint32_t c;
    while (Corv_Util_EventQueue_Popup(&c) == 0) {
      int t = static_cast<int>(c >> 16), i = static_cast<int>(c & 0xFFFF);
      // Order is checked per thread, since pushes of different threads may interleave freely.
      EXPECT_EQ(i, next[t]) << "thread " << t;
      next[t] = i + 1;
      received++;
    }
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(Readable(fd));
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(next[t], kPerThread);
}

}  // namespace
