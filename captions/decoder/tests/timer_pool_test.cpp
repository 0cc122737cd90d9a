// The display timers on the manual clock (arming, the 90 ms checks, order, a full queue, a failed
// post) and the unit group pool (rounding, the ring's wrap, freeing in any order).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "cc_testutil.h"

namespace cctest {
namespace {

// Checks the queue of timed display messages, the ring-shaped pool that holds unit groups, and the
// hex dump. The timer tests register an entry for a point on the manual clock, arm the timer in a
// separate call, then step 90 ms at a time and read what reached the display queue. The groups
// those entries carry live in the caption pool made during set-up, and a posted message names its
// group by pool offset. The pool tests use the superimpose type, which starts without a buffer, so
// it has to be initialised before a block can be taken. The display queue id and the trace level
// are globals, so a test that changes one puts it back.
class Timers : public DecoderTest {
 protected:
  // The base set-up runs first; Pools() then provides the caption pool, without which Group()
  // could not allocate.
  void SetUp() override {
    DecoderTest::SetUp();
    Pools();
  }
  // Splits the millisecond sum into whole seconds and the rest in microseconds: 12345 ms becomes
  // 12 s and 345000 us.
  struct timeval In(int64_t ms) {
    const int64_t t = CcMs(CcNow()) + ms;
    struct timeval v;
    v.tv_sec = static_cast<time_t>(t / 1000);
    v.tv_usec = static_cast<suseconds_t>((t % 1000) * 1000);
    return v;
  }
  // The time `ms` from now, kept for the call that takes its address.
  const struct timeval* At(int64_t ms) {
    times_.push_back(In(ms));
    return &times_.back();
  }
  // A deque keeps its elements in place on push_back, so pointers handed out earlier by At() stay
  // good; a vector could move them when it grows.
  std::deque<struct timeval> times_;
  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one. The block is not freed here, so it still counts as in use when a test later
  // asks for its offset.
  void* Group() {
    void* block = nullptr;
    EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_CAPTION, &block, 16), CC_RESULT_OK);
    std::memset(block, 0, 16);
    return block;
  }
  // One cyclic tick: 90 ms pass, then the check. The messages it posted.
  std::vector<Msg> Tick() {
    // The clock moves before the check, so the first tick looks at the queue 90 ms after the
    // caller's last step, not at once. A check that reports an error fails the test here, so tests
    // of failing posts call the check themselves.
    clock().AdvanceMs(90);
    EXPECT_EQ(CCCom_Arib_TimerCheck(CC_TYPE_CAPTION), CC_RESULT_OK);
    return Drain(CCDISP_MS_QID);
  }
  // Ticks until something is posted: the tick number (1 = the first), or 0 after `limit`.
  int TicksUntilPosted(int limit) {
    // The messages that end the wait are drained and dropped. A test that needs their contents has
    // to call Tick() itself.
    for (int tick = 1; tick <= limit; tick++)
      if (!Tick().empty()) return tick;
    return 0;
  }
};

TEST_F(Timers, AnEntryOneSecondAheadIsPostedOnTheFirstTickAtOrAfter950ms) {
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE, nullptr, Group(), At(1000)),
            CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  // Ticks at 90, 180, ... 900 ms are early; 990 ms is the first at or after 950 ms.
  EXPECT_EQ(TicksUntilPosted(20), 11);
  // The queue held a single entry, so posting it leaves nothing to wait for and the timer ends up
  // disarmed.
  EXPECT_FALSE(CcTimerArmed(CC_TYPE_CAPTION));
}

TEST_F(Timers, EntriesDueWithin100msGoOnTheNextTick) {
  // The first tick comes at 90 ms, so the entry 99 ms ahead goes out 9 ms before its time, and
  // those already overdue get no special treatment. Each round has to leave the queue empty and
  // the timer disarmed, or the next CreateTimer would report that it is armed.
  for (int64_t ahead : {-5000, -1, 0, 99}) {
    SCOPED_TRACE(ahead);
    ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, At(ahead)),
              CC_RESULT_OK);
    ASSERT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
    EXPECT_EQ(TicksUntilPosted(5), 1);
  }
}

TEST_F(Timers, EntriesArePostedInTheirOrderOneArmedAtATime) {
  void* first = Group();
  void* second = Group();
  // This entry alone carries a management record, so the first word of its message can be told
  // from the 0 of the entry registered without one.
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE, CcManagementRecordOf(1), first,
                                   At(500)),
            CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  // The second is due earlier but waits for the first; registering does not touch the timer.
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE, nullptr, second, At(0)), CC_RESULT_OK);
  // Arming again while the first entry is pending is refused. The first entry still goes out ahead
  // of the two later ones, as the posted order below shows.
  EXPECT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_ERR_TIMER_ARMED);
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, At(0)), CC_RESULT_OK);
  std::vector<Msg> posted;
  // Ten ticks are 900 ms, enough for the entry at 500 ms and one further tick for each of the two
  // behind it. The size test stops the loop once all three have arrived.
  for (int tick = 0; tick < 10 && posted.size() < 3; tick++)
    for (const Msg& m : Tick()) posted.push_back(m);
  ASSERT_EQ(posted.size(), 3u);
  uint32_t offset_first = 0, offset_second = 0;
  ASSERT_EQ(CCCom_Arib_GetPESOffset(CC_TYPE_CAPTION, first, &offset_first), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_GetPESOffset(CC_TYPE_CAPTION, second, &offset_second), CC_RESULT_OK);
  // Copies by memcpy because the byte buffer need not be aligned for 32-bit reads. It reads 8
  // bytes whatever the size, so the buffer must hold at least that many.
  auto words = [](const Bytes& b) {
    uint32_t w[2];
    std::memcpy(w, b.data(), 8);
    return std::vector<uint32_t>{w[0], w[1]};
  };
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DISP_PARSE);
  ASSERT_EQ(posted[0].data.size(), 8u);
  // The payload is two words: the management record number, then the group's offset in the pool.
  // The message carries no address, so the expected value has to be asked from the pool.
  EXPECT_EQ(words(posted[0].data), (std::vector<uint32_t>{1, offset_first}));
  EXPECT_EQ(posted[1].type, MSGTYPE_CC_DISP_PARSE);
  EXPECT_EQ(words(posted[1].data), (std::vector<uint32_t>{0, offset_second}));
  EXPECT_EQ(posted[2].type, MSGTYPE_CC_DISP_CLEAR);
  EXPECT_TRUE(posted[2].data.empty());
}

TEST_F(Timers, The128thRegistrationIsRefused) {
  // One fixed time serves every registration. The timer is not armed while the queue fills, so
  // nothing can leave it before the 128th attempt.
  const struct timeval t = In(0);
  for (int i = 0; i < 127; i++)
    ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, &t), CC_RESULT_OK);
  // The refused entry must leave the queue as it was, hence the count of 127 just after.
  EXPECT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, &t), CC_ERR_TIMER_FULL);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 127u);
  // The other checks, in their order.
  EXPECT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, 14, nullptr, nullptr, nullptr), CC_ERR_TIMER_NULL);
  EXPECT_EQ(CCCom_Arib_RegistTimer(2, 14, nullptr, nullptr, &t), CC_ERR_TIMER);
  // Types 9 and 11 are both given no record and no group, but the errors differ: 9 is refused for
  // a null argument, 11 with the general error.
  EXPECT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_SUPERIMPOSE, 9, nullptr, nullptr, &t), CC_ERR_TIMER_NULL);
  EXPECT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_SUPERIMPOSE, 11, nullptr, nullptr, &t), CC_ERR_TIMER);
  // None of the superimpose registrations was accepted, and the 127 caption entries do not count
  // here: the queues are separate for each type.
  EXPECT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_SUPERIMPOSE), CC_ERR_TIMER_EMPTY);
  // Clearing empties the queue and disarms.
  ASSERT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_ClearTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 0u);
  EXPECT_FALSE(CcTimerArmed(CC_TYPE_CAPTION));
  // A check on a cleared, disarmed timer still returns OK, as Tick() expects, and posts nothing.
  EXPECT_EQ(TicksUntilPosted(3), 0);
}

TEST_F(Timers, AFailedPostIsRetriedOnTheNextTick) {
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE, nullptr, Group(), At(0)),
            CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_RegistTimer(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, At(0)), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_CreateTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  // The display queue refuses: nothing is lost, the head waits.
  const int32_t queue = CCDISP_MS_QID;
  // With -1 as queue id the post fails. The real id must be back before Tick() is used, since
  // Tick() drains the queue that this variable names.
  CCDISP_MS_QID = -1;
  clock().AdvanceMs(90);
  EXPECT_EQ(CCCom_Arib_TimerCheck(CC_TYPE_CAPTION), CC_ERR_TIMER);
  clock().AdvanceMs(90);
  EXPECT_EQ(CCCom_Arib_TimerCheck(CC_TYPE_CAPTION), CC_ERR_TIMER);
  CCDISP_MS_QID = queue;
  // Two failed checks removed nothing: an entry leaves the queue after a successful post, not when
  // it falls due.
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 2u);
  std::vector<Msg> posted = Tick();
  // Both entries are long overdue by now, yet one tick posts just the head; the clear has to wait
  // for the next tick.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DISP_PARSE);
  posted = Tick();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DISP_CLEAR);
}

// ------------------------------------------------------------------ the pool

class Pool : public DecoderTest {};

// Works for the superimpose pool alone. A failed lookup is reported by the EXPECT, so a returned 0
// needs no second meaning.
uint32_t OffsetOf(void* block) {
  uint32_t offset = 0;
  EXPECT_EQ(CCCom_Arib_GetPESOffset(CC_TYPE_SUPERIMPOSE, block, &offset), CC_RESULT_OK);
  return offset;
}

TEST_F(Pool, SizesAreRoundedToWords) {
  ASSERT_EQ(CCCom_Arib_InitializePESPtr(CC_TYPE_SUPERIMPOSE, 1024), CC_RESULT_OK);
  void *a = nullptr, *b = nullptr;
  // 5 bytes take 8, so the next block starts at offset 8 and the lookup below reports a size of 8,
  // not the 5 asked for.
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &a, 5), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &b, 1), CC_RESULT_OK);
  EXPECT_EQ(OffsetOf(a), 0u);
  EXPECT_EQ(OffsetOf(b), 8u);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(CCCom_Arib_GetPESPtr(CC_TYPE_SUPERIMPOSE, 0, &block, &size), CC_RESULT_OK);
  EXPECT_EQ(block, a);
  EXPECT_EQ(size, 8u);
  // Offset 4 lies inside the first block, but a lookup must give the exact start of a block.
  EXPECT_EQ(CCCom_Arib_GetPESPtr(CC_TYPE_SUPERIMPOSE, 4, &block, &size), CC_ERR_POOL_NOT_IN_USE);
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &block, 0), CC_ERR_TIMER);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, nullptr, 4), CC_ERR_TIMER_NULL);
  // 1025 bytes exceed the whole 1024-byte buffer, so this request could not succeed even in an
  // empty pool.
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &block, 1025), CC_ERR_TIMER_FULL);
}

TEST_F(Pool, TheRingWrapsOnceTheOldestBlockIsFree) {
  ASSERT_EQ(CCCom_Arib_InitializePESPtr(CC_TYPE_SUPERIMPOSE, 1024), CC_RESULT_OK);
  void *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &a, 600), CC_RESULT_OK);
  // The blocks now cover 0 to 600 and 600 to 900, which leaves 124 bytes at the end.
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &b, 300), CC_RESULT_OK);
  // 200 bytes fit neither after the 300-byte block nor before the 600-byte one.
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &c, 200), CC_ERR_TIMER_FULL);
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, a), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &c, 200), CC_RESULT_OK);
  EXPECT_EQ(OffsetOf(c), 0u);
  // Between the newest (ends at 200) and the oldest (starts at 600): 396 bytes fit, 400 do not.
  void* d = nullptr;
  // The gap from 200 to 600 is exactly 400 bytes, but a block that would end right at the oldest
  // one's start is refused. 396 bytes end at 596 and pass.
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &d, 400), CC_ERR_TIMER_FULL);
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &d, 396), CC_RESULT_OK);
  EXPECT_EQ(OffsetOf(d), 200u);
  // A block ending exactly at the end of the buffer fits.
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, b), CC_RESULT_OK);
  // With b and then c gone, d (200 to 596) is both oldest and newest, so allocation continues at
  // 596, and 596 + 428 = 1024.
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, c), CC_RESULT_OK);
  void* e = nullptr;
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &e, 428), CC_RESULT_OK);
  EXPECT_EQ(OffsetOf(e), 596u);
}

TEST_F(Pool, BlocksAreFreedInAnyOrder) {
  ASSERT_EQ(CCCom_Arib_InitializePESPtr(CC_TYPE_SUPERIMPOSE, 1024), CC_RESULT_OK);
  void *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &a, 100), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &b, 100), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &c, 100), CC_RESULT_OK);
  // A block is freed by its start address; 4 bytes into it is not accepted.
  EXPECT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, static_cast<uint8_t*>(b) + 4), CC_ERR_POOL_NOT_IN_USE);
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, c), CC_RESULT_OK);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 2u);
  // The newest freed: its space comes back only after the older ones, so 800 bytes fit neither
  // after it nor before the oldest.
  void* big = nullptr;
  // The ring still ends at 300, and 300 + 800 = 1100 is past 1024. Had the space of c come back at
  // once, 200 + 800 = 1000 would have fitted.
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &big, 800), CC_ERR_TIMER_FULL);
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, a), CC_RESULT_OK);
  EXPECT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, a), CC_ERR_POOL_NOT_IN_USE);
  ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, b), CC_RESULT_OK);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 0u);
  EXPECT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, b), CC_ERR_POOL_NOT_IN_USE);
  // Empty again: the whole buffer is there.
  ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &big, 1024), CC_RESULT_OK);
}

TEST_F(Pool, At127BlocksAndWithoutABuffer) {
  void* block = nullptr;
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &block, 4), CC_ERR_TIMER);
  // The address never came from a pool, but the result is the general error and not "not in use":
  // the missing buffer is noticed first.
  EXPECT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, &block), CC_ERR_TIMER);
  EXPECT_EQ(CCCom_Arib_ClearPESPtr(CC_TYPE_SUPERIMPOSE), CC_ERR_TIMER);
  EXPECT_EQ(CCCom_Arib_InitializePESPtr(CC_TYPE_SUPERIMPOSE, 0), CC_ERR_TIMER);
  // Taken before the pool exists, so the same figure after FinalizePESPtr shows that the buffer
  // went back to the heap.
  const size_t heap = Corv_Util_MallocInUse("BASE");
  ASSERT_EQ(CCCom_Arib_InitializePESPtr(CC_TYPE_SUPERIMPOSE, CC_PES_POOL_SIZE), CC_RESULT_OK);
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), heap + CC_PES_POOL_SIZE);
  for (int i = 0; i < 127; i++) ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &block, 4), CC_RESULT_OK);
  // One block beyond 127 is refused, although the blocks are just 4 bytes each.
  EXPECT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_SUPERIMPOSE, &block, 4), CC_ERR_TIMER_FULL);
  // Clearing releases the 127 blocks in one call, so they need no separate frees before the buffer
  // itself is given up.
  ASSERT_EQ(CCCom_Arib_ClearPESPtr(CC_TYPE_SUPERIMPOSE), CC_RESULT_OK);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 0u);
  ASSERT_EQ(CCCom_Arib_FinalizePESPtr(CC_TYPE_SUPERIMPOSE), CC_RESULT_OK);
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), heap);
}

TEST(Dump, SixteenBytesALine) {
  const int saved = trace_levels[CC_TRACE_MODULE];
  trace_levels[CC_TRACE_MODULE] = 7;
  // 17 bytes are one more than a line holds: A0 to AF fill the first line and B0 stands alone on
  // the second.
  uint8_t bytes[17];
  for (int i = 0; i < 17; i++) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  {
    utiltest::MessageCapture log;
    EXPECT_EQ(CCCom_Arib_DumpData(7, "Label", bytes, sizeof bytes), 0);
    std::vector<std::string> data;
    // Data lines are picked by the byte right after the colon, which leaves out the lines with the
    // label and the size.
    for (const auto& l : log.Lines())
      if (l.text.find(":  A0") != std::string::npos || l.text.find(":  B0") != std::string::npos) data.push_back(l.text);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_NE(data[0].find("  A0  A1  A2  A3  A4  A5  A6  A7  A8  A9  AA  AB  AC  AD  AE  AF"), std::string::npos);
    EXPECT_NE(data[1].find(":  B0"), std::string::npos);
    // No two blanks follow B0, so a short last line is not filled up with blank columns.
    EXPECT_EQ(data[1].find("  B0  "), std::string::npos);
    EXPECT_TRUE(log.Contains("[Label]"));
    EXPECT_TRUE(log.Contains("(17 byte)"));
  }
  // A null label, null data and a length of 0 are refused one by one, with the other arguments
  // valid.
  EXPECT_EQ(CCCom_Arib_DumpData(7, nullptr, bytes, 1), -1);
  EXPECT_EQ(CCCom_Arib_DumpData(7, "x", nullptr, 1), -1);
  EXPECT_EQ(CCCom_Arib_DumpData(7, "x", bytes, 0), -1);
  trace_levels[CC_TRACE_MODULE] = saved;
}

}  // namespace
}  // namespace cctest
