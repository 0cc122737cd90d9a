// The service from its PMT: the entry component's start flags, DII time-outs, the component table,
// sub-channel changes and PMT updates.
#include <gtest/gtest.h>

#include "dsmevent.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

TEST(Pmt, TheDataComponentDescriptorGivesTheStartFlags) {
  // Accepted rows start with word 0 from the first two bytes, 0x000C. The last two words are the
  // top two bits of the final byte: 0xC0 gives 1 and 1, 0x80 gives 1 and 0, 0x40 gives 0 and 1.
  // Words 6 and 7 are read as 2 and 1 from 00 02 00 01 in the longest accepted row, and are 1 and
  // 0 in the row before it, which has no such bytes.
  const struct {
    Bytes body;
    int result;
    std::vector<int32_t> words;
  } cases[] = {
      {{0x00, 0x0C, 0x20}, -1, {}},                                      // entry point without its flags byte
      {{0x00, 0x0C, 0x00, 0x00, 0xC0}, 0, {0x0C, 0, 0, 0, 0, 0, 0, 0, 1, 1}},  // no entry point
      {{0x00, 0x0C, 0x00, 0x00}, -1, {}},                                // carousel info cut
      {{0x00, 0x0C, 0x35, 0x40, 0x3F, 0x80}, 0, {0x0C, 1, 3, 0, 0, 0, 1, 0, 1, 0}},
      {{0x00, 0x0C, 0x24, 0xB0, 0x00, 0x02, 0x00, 0x01, 1, 2, 3, 4, 0x3F, 0x40}, 0, {0x0C, 0, 2, 1, 1, 1, 2, 1, 0, 1}},
      {{0x00, 0x0C, 0x24, 0xB0, 0x00, 0x02, 0x00, 0x01, 1, 2, 3}, -1, {}},  // use_xml bytes cut
      {{0x00, 0x0C, 0x60}, -1, {}},                                      // transmission_format 1
      {{0x00}, -1, {}},
  };
  for (const auto& c : cases) {
    DsmccStartStatus s;
    EXPECT_EQ(DsmPMT_GetStartFlag(c.body.data(), static_cast<int32_t>(c.body.size()), &s), c.result);
    // The words are compared on success alone; after a refusal nothing is expected of them.
    if (c.result == 0) {
      EXPECT_EQ(std::vector<int32_t>(s.w, s.w + 10), c.words);
    }
  }
}

TEST(Pmt, DiiTimeOutsFollowTheRule) {
  const struct {
    // 0 and -1 select 5000 ms, other values under 1000 are raised to 1000 (999 and even -20), and
    // values from 1000 up are used as given.
    int32_t given, used;
  } cases[] = {{999, 1000}, {0, 5000}, {-1, 5000}, {-20, 1000}, {1000, 1000}, {3000, 3000}};
  for (const auto& c : cases) {
    Engine engine;
    std::vector<carousel::Stream> streams = EntryService();
    streams.push_back(carousel::Data(0x150, 0x50));
    // Two DII filters run here, the entry's and that of the presented 0x50, yet a single timer may
    // be opened.
    ASSERT_EQ(engine.SetChannel(streams, kEntryTag, 0x50, c.given), 0);
    EXPECT_EQ(gDsmccDIITimeOut, c.used) << c.given;
    const auto opened = Records("timeropen");
    ASSERT_EQ(opened.size(), 1u) << "only the presented component's DII is timed";
    EXPECT_EQ(opened[0].args[1], c.used);
    // The reset has to close the DII timer too, or it could fire into an engine that no longer has
    // a service.
    DsmChan_ResetEngine();
    EXPECT_TRUE(RunningTimers().empty());
  }
}

TEST(Pmt, TheComponentTableHoldsTheFirst32TaggedDataComponents) {
  {
  // The inner scope ends this engine before the next one is built, because both work on the same
  // global state.
  Engine engine;
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back({0x0D, 0x200, {}});  // no component tag: not counted
  // The entry component takes the first place and tags 1 to 31 the other 31, so tag 31 is found at
  // PID 0x300 + 31 = 0x31F and tag 32 is the first one left out.
  for (int i = 1; i < 40; i++) streams.push_back(carousel::Data(static_cast<uint16_t>(0x300 + i), static_cast<uint8_t>(i)));
  streams.push_back({0x06, 0x400, {carousel::Tag(0x99)}});  // not a data carousel
  ASSERT_EQ(engine.SetChannel(streams), 0);
  EXPECT_EQ(gDsmccPMTDataL2Cnt, 32);
  EXPECT_EQ(DsmChan_CompoTag2PID(31), 0x31F);
  EXPECT_EQ(DsmChan_CompoTag2PID(32), -2);
  EXPECT_EQ(DsmChan_CompoTag2PID(0x99), -2);
  }
  // A data component without a tag gives an empty table, so there is no entry component to start
  // and the channel is refused with a log entry.
  Engine untagged;
  EXPECT_EQ(untagged.SetChannel({{0x0D, 0x200, {carousel::DataComponent()}}}), -1);
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11013100, 0}));
}

TEST(Pmt, AChangeThatAddsAComponentKeepsTheCache) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  carousel::Dii d;
  d.modules = {{1, 300, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(300, 1)));
  std::vector<carousel::Stream> more = EntryService();
  more.push_back(carousel::Data(0x160, 0x60));
  const Bytes pmt = carousel::Pmt(more, 2);
  // The entry component keeps its PID, so the service goes on: its module stays cached and no halt
  // is sent. The two changes below start from the state this one leaves.
  EXPECT_EQ(DsmccDo_PMTChange(pmt.data(), static_cast<int32_t>(pmt.size())), 0);
  EXPECT_EQ(Cached(kEntryTag, 1).size(), 300u);
  EXPECT_EQ(EventCount(DSM_EV_HALT), 0u);
  // The entry component on another PID restarts the service with a halt.
  const Bytes moved = carousel::Pmt({carousel::Data(0x141, kEntryTag, true)}, 3);
  EXPECT_EQ(DsmccDo_PMTChange(moved.data(), static_cast<int32_t>(moved.size())), 0);
  EXPECT_EQ(EventCount(DSM_EV_HALT), 1u);
  EXPECT_EQ(DsmFil_Entry(DSM_DEFAULT_DII)->pid, 0x141u);
  EXPECT_EQ(Cached(kEntryTag, 1), Bytes());
  // Without the entry component the engine stops and tells the host.
  const Bytes gone = carousel::Pmt({carousel::Data(0x160, 0x60)}, 4);
  EXPECT_EQ(DsmccDo_PMTChange(gone.data(), static_cast<int32_t>(gone.size())), -1);
  EXPECT_EQ(RecordCount("status"), 1u);
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII)));
}

TEST(Pmt, TheShownComponentLeavingTheServiceFallsBackToTheSubChannelOrTheEntry) {
  for (bool subChannel : {true, false}) {
    Engine engine;
    std::vector<carousel::Stream> streams = EntryService();
    streams.push_back(carousel::Data(0x150, 0x50));
    streams.push_back(carousel::Data(0x160, 0x60));
    ASSERT_EQ(engine.SetChannel(streams, kEntryTag, 0x60), 0);
    if (subChannel) {
      // The argument is the component tag followed by the DII time-out in milliseconds.
      const int32_t arg[2] = {0x50, 3000};
      ASSERT_EQ(DsmccDo_SubChannelChange(arg), 0);
      // The presented component is now the sub-channel's; it leaves the service.
      streams.erase(streams.begin() + 1);
    } else {
      // The list is the entry, 0x50, 0x60. In this run 0x60 is presented, so the last stream goes;
      // in the sub-channel run it is 0x50 at index 1.
      streams.pop_back();
    }
    // What the channel set-up and the sub-channel change recorded is dropped, so the counts below
    // belong to the PMT change.
    ClearRecords();
    const Bytes pmt = carousel::Pmt(streams, 2);
    EXPECT_EQ(DsmccDo_PMTChange(pmt.data(), static_cast<int32_t>(pmt.size())), 0);
    EXPECT_EQ(EventCount(DSM_EV_RETURN_TO_ENTRY), 1u);
    EXPECT_EQ(DsmFil_GetViewingFilter(), DsmFil_Entry(DSM_DEFAULT_DII));
  }
  // A sub-channel that stays: the shown component leaves and the sub-channel is shown, no event.
  Engine engine;
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  streams.push_back(carousel::Data(0x160, 0x60));
  ASSERT_EQ(engine.SetChannel(streams), 0);
  const int32_t sub[2] = {0x50, 3000};
  ASSERT_EQ(DsmccDo_SubChannelChange(sub), 0);
  gDsmccCurrentComponent = 0x60;  // the browser moved on to 0x60 through its own start
  // The current filter is moved by hand, so that the presented component (0x60) and the
  // sub-channel (0x50) differ. When 0x60 leaves, the engine has a sub-channel to fall back to and
  // needs no return to the entry.
  ASSERT_EQ(DsmDII_Start(DsmFil_Entry(DSM_CURRENT_DII), 0x60), 0);
  ClearRecords();
  streams.pop_back();
  const Bytes pmt = carousel::Pmt(streams, 2);
  EXPECT_EQ(DsmccDo_PMTChange(pmt.data(), static_cast<int32_t>(pmt.size())), 0);
  EXPECT_EQ(EventCount(DSM_EV_RETURN_TO_ENTRY), 0u);
  EXPECT_EQ(DsmFil_Entry(DSM_CURRENT_DII)->componentTag, 0x50u);
}

TEST(Pmt, ASubChannelChangeTakesItsComponentFromTheBackgroundCollection) {
  Engine engine;
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  ASSERT_EQ(engine.SetChannel(streams), 0);
  carousel::Dii d;
  d.modules = {{1, 100, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  // Completing the one module of the entry carousel is what frees the engine to collect 0x50 in
  // the background, which the change below then has to take over.
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(100, 1)));
  ASSERT_EQ(DsmFil_Entry(DSM_OTHER_DII)->componentTag, 0x50u) << "the entry carousel is complete: 0x50 is collected";
  const int32_t arg[2] = {0x50, 2000};
  ASSERT_EQ(DsmccDo_SubChannelChange(arg), 0);
  // The component moves from the background filter to the current one; it must not be received by
  // both.
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_OTHER_DII)));
  EXPECT_EQ(DsmFil_Entry(DSM_CURRENT_DII)->componentTag, 0x50u);
  // The 2000 ms reach the timer of this start, while the channel's own 5000, the default of
  // Engine::SetChannel, stay in the global.
  EXPECT_EQ(Records("timeropen").back().args[1], 2000);
  EXPECT_EQ(gDsmccDIITimeOut, 5000) << "the sub-channel's time-out applies to that start only";
  // Tag 0x77 is in no stream of the PMT, so the change is refused.
  const int32_t unknown[2] = {0x77, 2000};
  EXPECT_EQ(DsmccDo_SubChannelChange(unknown), -1);
}

}  // namespace
}  // namespace dsmtest
