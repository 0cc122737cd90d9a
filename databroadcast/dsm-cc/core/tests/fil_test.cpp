// The carousel filters: routing by PID and table id, the DII time-outs, DDB slots and the timer
// expiry of the background collection.
#include <gtest/gtest.h>

#include "dsmevent.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

// Two data components follow EntryService's own streams: PID 0x150 with tag 0x50, then PID 0x160
// with tag 0x60. The time-out test below relies on this order, as it expects 0x50 to be collected
// before 0x60.
std::vector<carousel::Stream> ThreeComponents() {
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  streams.push_back(carousel::Data(0x160, 0x60));
  return streams;
}

TEST(Filters, FilterEventsWithoutASectionAreLoggedAndTouchNoTimer) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(ThreeComponents(), kEntryTag, 0x50), 0);
  DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  ASSERT_GT(current->timer, 0);
  // The 5 comes with a background DII entry armed on 0x60, since 0x50 was already given to
  // SetChannel. When nothing is left to collect the result is 0, as the time-out test shows.
  ASSERT_EQ(DsmFil_OtherCarouselStart(), 5);
  ASSERT_EQ(other->componentTag, 0x60u);
  ASSERT_GT(other->timer, 0);
  const int32_t otherTimer = other->timer;
  uint8_t body[24] = {};
  // The word at 20 tells whether a section is attached and the word at 16 gives its length. The
  // first pass has length 10 but no section, the second a section of length 0, and each has its
  // own log code.
  DsmBody_Set(body, 8, 0);
  DsmBody_Set(body, 12, 0);
  DsmBody_Set(body, 16, 10);
  DsmBody_Set(body, 20, 0);
  DsmccMain_DoDemuxEvent(body);
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11111200, 0})) << "no section";
  DsmBody_Set(body, 20, 1);
  DsmBody_Set(body, 16, 0);
  DsmccMain_DoDemuxEvent(body);
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11111300, 0})) << "an empty section";
  // The timer field holds a handle, so an equal value shows that the background time-out was
  // neither stopped nor started again.
  EXPECT_EQ(other->timer, otherTimer);
}

TEST(Filters, TimersOfZeroAndNegativeTimeOpenNothingAndCloseTheRunningOne) {
  Engine engine;
  const struct {
    int32_t ms;
    int result;
    bool opens;
  } cases[] = {{0, 0, false}, {-5, -1, false}, {40, 0, true}};
  for (const auto& c : cases) {
    int32_t timer = 0;
    // Each case begins with a 100 ms timer running, so the second start has one to close whatever
    // time it is given.
    ASSERT_EQ(DsmTimer_Start(&timer, 100), 0);
    const int32_t running = timer;
    ClearRecords();
    EXPECT_EQ(DsmTimer_Start(&timer, c.ms), c.result) << c.ms;
    EXPECT_EQ(Records("timerclose").size(), 1u) << c.ms;
    EXPECT_EQ(Records("timerclose")[0].args[0], running);
    EXPECT_EQ(timer > 0, c.opens) << c.ms;
    // Only the 40 ms case leaves a timer open here; without this stop it could still be listed in
    // the final check.
    DsmTimer_Stop(timer);
  }
  EXPECT_TRUE(RunningTimers().empty());
}

TEST(Filters, StreamDescriptorsGoToTheStreamEventEntryAndDiisToTheDiiEntryOfOnePid) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  DsmccFilterEntry* gevent = DsmFil_Entry(DSM_GEVENT);
  gevent->componentTag = kEntryTag;
  ASSERT_EQ(DsmFil_Start(gevent), 0);
  EXPECT_EQ(Records("filterstart").back().args, (std::vector<int64_t>{kEntryPid, 0x3D}));
  // The NPT entry on the same component shares the stream-event filter.
  const size_t starts = RecordCount("filterstart");
  DsmccFilterEntry* npt = DsmFil_Entry(DSM_NPT);
  npt->componentTag = kEntryTag;
  EXPECT_EQ(DsmFil_Start(npt), 0);
  EXPECT_EQ(RecordCount("filterstart"), starts) << "no second host filter";
  engine.Put(kEntryPid, tvtest::LongSection(0x3D, 0xFFFF, 3, 0, 0, {0x17, 0x00}));
  EXPECT_TRUE(Traced("<DS:EV> GEvent Get Ver:3 ")) << "the section's version";
  carousel::Dii d;
  d.modules = {{1, 10, 1, {}}};
  // The same PID now carries a DII. It must reach the DII entry by its table id although the
  // stream-event filter listens on that PID too.
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u);
  engine.Put(0x999, carousel::DiiSection(d));
  EXPECT_TRUE(Traced("<DS:FT> Unknown PID[Filter_PutSection]/in_pid:999/TableID:3B"));
  // This PID is known but table id 0x3E belongs to no entry, so the section is refused with the
  // same trace as the unknown PID 0x999.
  engine.Put(kEntryPid, tvtest::LongSection(0x3E, 1, 0, 0, 0, {}));
  EXPECT_TRUE(Traced("<DS:FT> Unknown PID[Filter_PutSection]/in_pid:140/TableID:3E"));
}

TEST(Filters, StoppingTheDdbFilterOfACarouselWithoutOneCallsNothing) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  ClearRecords();
  // A component of the channel with no DDB filter running counts as stopped and gives 0, while tag
  // 0x77, which is not in the channel, gives -1.
  EXPECT_EQ(DsmFil_StopDDBFilter(kEntryTag), 0);
  EXPECT_EQ(RecordCount("filterstop"), 0u);
  EXPECT_EQ(DsmFil_StopDDBFilter(0x77), -1);
}

TEST(Filters, ABackgroundTimeOutMovesTheCollectionOnEvenWhenNothingRuns) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(ThreeComponents()), 0);
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  ASSERT_FALSE(DsmFil_HasComponent(other));
  // The time-out arrives with no background component set, and still has to pick the first pending
  // one.
  EXPECT_EQ(DsmccMain_DoTimerEvent(nullptr), 5);
  EXPECT_EQ(other->componentTag, 0x50u) << "the next pending component";
  EXPECT_EQ(DsmccMain_DoTimerEvent(nullptr), 5);
  EXPECT_EQ(other->componentTag, 0x60u) << "0x50 timed out and is given up";
  EXPECT_EQ(DsmccMain_DoTimerEvent(nullptr), 0);
  EXPECT_FALSE(DsmFil_HasComponent(other));
}

TEST(Filters, ALockedModuleIsKeptAndNotFetchedAgainWhenItsCarouselChanges) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  carousel::Dii d;
  d.modules = {{1, 200, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  // The 200 bytes complete version 1 of module 1, so there is a cached copy for the priority call
  // to lock.
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(200, 1)));
  ASSERT_EQ(DsmCache_SetPriority(kEntryTag, 1, 127), 0);
  d.transaction_id = 0x80000004;
  // The same module is announced again at version 2. An unlocked module would be due for a new
  // reception here.
  d.modules = {{1, 200, 2, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_EQ(DsmCache_GetModuleList(kEntryTag, 1), 0) << "no reception of the new version";
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(200, 1));
}

}  // namespace
}  // namespace dsmtest
