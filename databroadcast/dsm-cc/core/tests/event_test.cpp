// Event masks and engine events, event messages from stream descriptor sections, and the NPT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsmevent.h"
#include "dsmlock.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

using carousel::Descriptor;
using carousel::Dii;
using carousel::GeneralEvent;
using carousel::NptReference;
using carousel::NptSection;
using carousel::StreamSection;

// PTS-style clock values have 33 bits, so both STC and NPT run from 0 to 2^33 - 1 = 8589934591 and
// then start again at 0.
constexpr uint64_t kWrap = uint64_t(1) << 33;

// The entry carousel of data event 0 is viewed, with a second component 0x50.
void Viewed(Engine& engine) {
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  ASSERT_EQ(engine.SetChannel(streams), 0);
  Dii d;
  d.modules = {{1, 10, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  // Messages of group 0 are matched against the viewed data event, so the tests need it known from
  // a DII first. A failed ASSERT here leaves this helper but not the test that called it.
  ASSERT_TRUE(DsmFil_Entry(DSM_DEFAULT_DII)->dii->dataEventKnown);
}

// Gives the id and version of each message delivered to one request, in the order of delivery.
std::vector<std::pair<int, int>> Fired(int32_t requestId) {
  std::vector<std::pair<int, int>> out;
  for (const Record& r : Events(DSM_EV_MESSAGE_FIRED))
    if (r.args[0] == requestId)
      out.push_back({DsmEv_Get16(r.body.data(), DSM_EVO_MSG_ID), DsmEv_Get16(r.body.data(), DSM_EVO_MSG_VERSION)});
  return out;
}

int32_t MaskCount() {
  int32_t n = 0;
  DsmEvMask_GetCount(&n);
  return n;
}

// The STC the host reports, in 90 kHz ticks; back to 0 when the test ends.
struct StcClock {
  // The host's clock runs at 27 MHz, 300 times the 90 kHz of the ticks: 1000000 ticks become
  // 300000000.
  void Set(uint64_t ticks) { SetStc(ticks * 300); }
  ~StcClock() { SetStc(0); }
};

// ------------------------------------------------------------------ event messages

TEST(EventMessage, EachMaskFiresEachMessageOnceByItsWildcards) {
  // The value 255 matches any id or version. Four sections carry (3,1) twice, then (3,2) and
  // (4,2), so the mask 255/255 fires three times and not four.
  struct Case {
    int16_t id, version;
    std::vector<std::pair<int, int>> fired;
  } cases[] = {
      {255, 255, {{3, 1}, {3, 2}, {4, 2}}},
      {3, 1, {{3, 1}}},
      {3, 255, {{3, 1}, {3, 2}}},
      {255, 2, {{3, 2}, {4, 2}}},
      {255, 1, {{3, 1}}},
  };
  Engine engine;
  Viewed(engine);
  // The request ids 100 and up tie each delivered event to its row.
  for (size_t i = 0; i < std::size(cases); i++)
    ASSERT_EQ(DsmccDo_EventMask_Set(static_cast<int32_t>(100 + i),
                                    MessageMask(-1, 0, cases[i].id, cases[i].version).data()),
              0);
  // Each section gets a new section version, so the second (3,1) is not passed over as a repeated
  // section; it has to be recognised by its message id and version.
  uint8_t version = 0;
  for (auto [id, v] : std::vector<std::pair<uint8_t, uint8_t>>{{3, 1}, {3, 1}, {3, 2}, {4, 2}})
    engine.Put(kEntryPid, StreamSection(0, 0, version++, {GeneralEvent(0, 0, id, v)}));
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(Fired(static_cast<int32_t>(100 + i)), cases[i].fired) << cases[i].id << "/" << cases[i].version;
}

TEST(EventMessage, GroupZeroWaitsForItsDataEventAndTheLinkGroupOneDoesNot) {
  // In the rows, link is 1 for linked and 2 for unlinked. Group 0 needs both the viewed data event
  // and the link, group 1 needs neither, and group 2 does not fire even with both.
  struct Case {
    const char* name;
    uint16_t group;
    uint8_t dataEvent;
    int32_t link;
    bool fires;
  } cases[] = {
      {"group 0 of the viewed data event", 0, 0, 1, true},
      {"group 0 of another data event", 0, 2, 1, false},
      {"group 0 while unlinked", 0, 0, 2, false},
      {"group 1 of another data event while unlinked", 1, 2, 2, true},
      {"group 2", 2, 0, 1, false},
  };
  for (const Case& c : cases) {
    Engine engine;
    Viewed(engine);
    ASSERT_EQ(DsmccDo_EventMask_Set(5, MessageMask(kEntryTag, static_cast<int16_t>(c.group), 255, 255).data()), 0);
    // The link status is written straight into the engine's global once the mask is set, so a row
    // tests the delivery and not the setting of the mask.
    gDsmccLinkStatus = c.link;
    engine.Put(kEntryPid, StreamSection(c.dataEvent, c.group, 1, {GeneralEvent(c.group, 0, 1, 1)}));
    EXPECT_EQ(EventCount(DSM_EV_MESSAGE_FIRED), c.fires ? 1u : 0u) << c.name;
  }
}

TEST(EventMessage, TheEventIsTheMaskWithTheMessageAtItsOffsets) {
  // Time modes 0 and 2 deliver the message at once; 1 and 3 deliver nothing.
  for (uint8_t timeMode : {0, 1, 2, 3}) {
    Engine engine;
    Viewed(engine);
    Bytes mask = MessageMask(-1, 0, 255, 255);
    mask[280] = 0x5A;  // a field no event message uses keeps what the mask held
    ASSERT_EQ(DsmccDo_EventMask_Set(77, mask.data()), 0);
    // The value needs all 33 bits. 8589933692 / 90 is 95443707 ms, which fits the event's 32-bit
    // word, whereas ticks cut to 32 bits before the division would give 47721848.
    const uint64_t npt = kWrap - 900;  // 33 bits: 2^33 - 900 ticks
    engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, timeMode, 0x12, 0x34, "abc", npt)}));
    const std::vector<Record> fired = Events(DSM_EV_MESSAGE_FIRED);
    if (timeMode == 1 || timeMode == 3) {
      EXPECT_TRUE(fired.empty()) << "time mode " << int(timeMode);
      continue;
    }
    ASSERT_EQ(fired.size(), 1u);
    const uint8_t* b = fired[0].body.data();
    EXPECT_EQ(fired[0].args[0], 77);
    EXPECT_EQ(DsmBody_Get(b, 0), DSM_EV_MESSAGE_FIRED);
    EXPECT_EQ(DsmEv_Get16(b, 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 6), "abc");
    EXPECT_EQ(DsmBody_Get(b, 264), -1);
    EXPECT_EQ(DsmEv_Get16(b, 268), 0);
    EXPECT_EQ(DsmEv_Get16(b, 270), 0x12);
    EXPECT_EQ(DsmEv_Get16(b, 272), 0x34);
    // Byte 274 depends on the time mode: 5 for mode 0, where the time word stays 0, and 4 for mode
    // 2, where the word holds the NPT in milliseconds.
    EXPECT_EQ(b[274], timeMode == 0 ? 5 : 4);
    EXPECT_EQ(static_cast<uint32_t>(DsmBody_Get(b, 276)), timeMode == 0 ? 0u : static_cast<uint32_t>(npt / 90));
    EXPECT_EQ(b[280], 0x5A);
  }
}

TEST(EventMessage, ARefusedDeliveryFiresTheMessageAgainOnItsRepetition) {
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(DsmccDo_EventMask_Set(9, MessageMask(-1, 0, 3, 1).data()), 0);
  // While the host refuses the event, the message must not be marked as fired for this mask. The
  // repetition then delivers it, and the third section finds it marked. All three carry section
  // version 1, so an unchanged version alone does not stop a message.
  SetAddEventResult(-1);
  engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, 0, 3, 1)}));
  EXPECT_EQ(RecordCount("eventrefused"), 1u);
  SetAddEventResult(0);
  engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, 0, 3, 1)}));
  engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, 0, 3, 1)}));
  EXPECT_EQ(Fired(9), (std::vector<std::pair<int, int>>{{3, 1}}));
}

TEST(EventMessage, BadDescriptorsEndTheWalkAndPrivateDataIsBounded) {
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(DsmccDo_EventMask_Set(1, MessageMask(-1, 0, 255, 255).data()), 0);
  // A descriptor longer than its section, then one too short to carry a message.
  Bytes cut = StreamSection(0, 0, 1, {GeneralEvent(0, 0, 1, 1)});
  // Byte 8 is the tag of the first descriptor and byte 9 its length; 40 bytes would run past the
  // end of the section.
  cut[9] = 40;
  engine.Put(kEntryPid, cut);
  // The second descriptor is a good message, but the walk ends at the short one before it, so it
  // does not fire.
  engine.Put(kEntryPid, StreamSection(0, 0, 2, {{0x40, Bytes(10, 0)}, GeneralEvent(0, 0, 2, 1)}));
  // Here the section itself stops after 13 bytes, while its header and its descriptor still claim
  // more.
  engine.Put(kEntryPid, Bytes(cut.begin(), cut.begin() + 13));
  EXPECT_EQ(EventCount(DSM_EV_MESSAGE_FIRED), 0u);
  EXPECT_TRUE(Traced("<DS:EV> Descriptor Cut Short"));
  EXPECT_TRUE(Traced("<DS:EV> General Event Descriptor Too Short"));
  // Other descriptors are stepped over.
  engine.Put(kEntryPid, StreamSection(0, 0, 3, {{0x99, Bytes(5, 0)}, GeneralEvent(0, 0, 3, 1)}));
  EXPECT_EQ(Fired(1), (std::vector<std::pair<int, int>>{{3, 1}}));
  // At most 245 bytes of private data, always NUL-terminated.
  const std::string data(300, 'p');
  const uint8_t time[5] = {};
  // Called directly, as a descriptor's one-byte length could not carry 300 bytes. The text starts
  // at offset 6, so 245 bytes end at 251 with the NUL there, clear of the component word at 264.
  EXPECT_EQ(DsmAddEvent_MessageFired(DsmFil_Entry(DSM_GEVENT), 0, time, 0, 4, 1,
                                     reinterpret_cast<const uint8_t*>(data.data()), 300),
            0);
  const Record last = Events(DSM_EV_MESSAGE_FIRED).back();
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(last.body.data() + 6)), 245u);
}

// ------------------------------------------------------------------ masks

TEST(Mask, UnsettingTheLastEventMessageMaskOfAComponentStopsItsFilter) {
  Engine engine;
  Viewed(engine);
  // -1 stands for the component viewed, here the entry, so this mask and the next share one filter
  // for table 0x3D and its reference count reaches 2.
  ASSERT_EQ(DsmccDo_EventMask_Set(1, MessageMask(-1, 0, 255, 255).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(2, MessageMask(kEntryTag, 1, 255, 255).data()), 0);
  EXPECT_EQ(Records("filterstart").back().args, (std::vector<int64_t>{kEntryPid, 0x3D}));
  EXPECT_EQ(DsmFil_Entry(DSM_GEVENT)->refCount, 2);
  ClearRecords();
  EXPECT_EQ(DsmccDo_EventMask_Unset(1, MessageMask(-1, 0, 255, 255).data()), 0);
  EXPECT_EQ(RecordCount("filterstop"), 0u) << "one of two";
  EXPECT_EQ(DsmccDo_EventMask_Unset(2, MessageMask(kEntryTag, 1, 255, 255).data()), 0);
  ASSERT_EQ(RecordCount("filterstop"), 1u);
  EXPECT_EQ(Records("filterstop")[0].args, (std::vector<int64_t>{kEntryPid, 0x3D}));
  // A second unset must find no mask; if it lowered the count again, a filter could be stopped
  // under a mask still using it.
  EXPECT_EQ(DsmccDo_EventMask_Unset(2, MessageMask(kEntryTag, 1, 255, 255).data()), -1) << "gone";
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11221100, 0}));
  EXPECT_EQ(MaskCount(), 0);
}

TEST(Mask, ModuleUpdatedMasksStartExternCarouselsWhileOneIsFree) {
  Engine engine;
  std::vector<carousel::Stream> streams = {carousel::Data(0x110, 0x10, true), carousel::Data(0x140, 0x40),
                                           carousel::Data(0x141, 0x41), carousel::Data(0x150, 0x50),
                                           carousel::Data(0x160, 0x60)};
  ASSERT_EQ(engine.SetChannel(streams, 0x10), 0);
  // Component 0x50 is not the one viewed, so nothing receives its DII yet. The mask takes the
  // first extern carousel and starts a DII filter on PID 0x150.
  ASSERT_EQ(DsmccDo_EventMask_Set(1, Mask(DSM_EV_MODULE_UPDATED, 0x50, 7).data()), 0);
  EXPECT_EQ(DsmFil_Entry(DSM_EXTERN_DII_1)->componentTag, 0x50u);
  EXPECT_EQ(Records("filterstart").back().args, (std::vector<int64_t>{0x150, 0x3B}));
  // Its first DII tells whether the module is there.
  Dii d;
  d.modules = {{7, 10, 1, {}}};
  engine.Put(0x150, carousel::DiiSection(d));
  ASSERT_EQ(EventCount(DSM_EV_MODULE_UPDATED), 1u);
  // The mask could not be answered when it was set. The answer comes with the first DII, and
  // status 2 says that module 7 is in it.
  EXPECT_EQ(StatusOf(Events(DSM_EV_MODULE_UPDATED)[0]), 2);
  // The other extern carousel is taken by a LockEx; a further component finds none.
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(0x40, 1, 0), 0);
  // With both extern carousels in use the mask cannot be served. It is refused as a whole and
  // logged, and the count stays at 1.
  EXPECT_EQ(DsmccDo_EventMask_Set(2, Mask(DSM_EV_MODULE_UPDATED, 0x60, 1).data()), -1);
  EXPECT_TRUE(Traced("<<NotFound UnusedFiler>>"));
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11211200, 0}));
  EXPECT_EQ(MaskCount(), 1) << "the refused mask is not kept";
  // A component without a carousel of its own, and one absent from the PMT.
  EXPECT_EQ(DsmccDo_EventMask_Set(3, Mask(DSM_EV_MODULE_UPDATED, 0x41, 1).data()), 0);
  EXPECT_TRUE(Traced("<<InvalidComponentTag: 65>>"));
  // For a tag missing from the PMT the answer is immediate: status 1, with the mask's own
  // component and module in the body.
  EXPECT_EQ(DsmccDo_EventMask_Set(4, Mask(DSM_EV_MODULE_UPDATED, 0x77, 2).data()), 0);
  ASSERT_EQ(EventCount(DSM_EV_MODULE_UPDATED), 2u);
  const Record absent = Events(DSM_EV_MODULE_UPDATED)[1];
  EXPECT_EQ(absent.args[0], 4);
  EXPECT_EQ(StatusOf(absent), 1);
  EXPECT_EQ(DsmBody_Get(absent.body.data(), 8), 0x77);
  EXPECT_EQ(DsmBody_Get(absent.body.data(), 12), 2);
  EXPECT_EQ(MaskCount(), 3) << "both masks stay";
  // The last mask of the component releases its carousel.
  EXPECT_EQ(DsmccDo_EventMask_Unset(1, Mask(DSM_EV_MODULE_UPDATED, 0x50, 7).data()), 0);
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_EXTERN_DII_1)));
}

TEST(Mask, AModuleLockedMaskHearsOfAnEarlierLockOnce) {
  Engine engine;
  Viewed(engine);
  // Ten bytes fit in one block, so the module is complete and cached before it is locked.
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(10, 1)));
  // The lock finds no mask to tell, so its event stays pending. The first matching mask set
  // afterwards receives it, and the second finds it already sent.
  ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 1), 0);
  ASSERT_EQ(EventCount(DSM_EV_MODULE_LOCKED), 0u) << "no mask yet";
  ASSERT_EQ(DsmccDo_EventMask_Set(1, Mask(DSM_EV_MODULE_LOCKED, -1, 1).data()), 0);
  ASSERT_EQ(EventCount(DSM_EV_MODULE_LOCKED), 1u);
  EXPECT_EQ(StatusOf(Events(DSM_EV_MODULE_LOCKED)[0]), 0);
  EXPECT_EQ(DsmBody_Get(Events(DSM_EV_MODULE_LOCKED)[0].body.data(), 8), -1) << "the mask's own component word";
  ASSERT_EQ(DsmccDo_EventMask_Set(2, Mask(DSM_EV_MODULE_LOCKED, kEntryTag, 1).data()), 0);
  EXPECT_EQ(EventCount(DSM_EV_MODULE_LOCKED), 1u) << "the lock event was sent";
}

TEST(Mask, UnknownTypesAreKeptAndNeverFire) {
  Engine engine;
  Viewed(engine);
  // Each type doubles as its request id, so a wrongly fired event would show which mask it came
  // from.
  for (int32_t type : {9003, 9005, 9006, 12345}) EXPECT_EQ(DsmccDo_EventMask_Set(type, Mask(type, -1, 1).data()), 0);
  EXPECT_EQ(MaskCount(), 4);
  Dii d;
  d.transaction_id = 0x80000004;
  d.modules = {{1, 10, 2, {}}};
  // The new module version and the message after it give the engine cause to send events, so that
  // the unknown types staying silent means something.
  engine.Put(kEntryPid, carousel::DiiSection(d));
  engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, 0, 1, 1)}));
  // In the range 9003 to 9006 only type 9004 may appear, whether or not a mask asked for it.
  for (const Record& r : Records("event")) EXPECT_TRUE(r.args[1] < 9003 || r.args[1] > 9006 || r.args[1] == 9004);
  EXPECT_EQ(DsmccDo_EventMask_Unset(12345, Mask(12345, -1, 1).data()), 0);
  EXPECT_EQ(MaskCount(), 3);
}

TEST(Mask, ClearingReleasesWhatTheMasksStarted) {
  Engine engine;
  Viewed(engine);
  // Each of the three masks starts something different: an extern carousel on 0x50, the
  // stream-event filter and the NPT filter. Clearing has to release all three but leave the entry
  // carousel, which the service started.
  ASSERT_EQ(DsmccDo_EventMask_Set(1, Mask(DSM_EV_MODULE_UPDATED, 0x50, 1).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(2, MessageMask(-1, 0, 255, 255).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(3, Mask(DSM_EV_NPT_REFERRED, -1).data()), 0);
  ASSERT_EQ(DsmFil_Entry(DSM_EXTERN_DII_1)->componentTag, 0x50u);
  ASSERT_EQ(DsmFil_Entry(DSM_NPT)->componentTag, uint32_t(kEntryTag));
  EXPECT_EQ(DsmccDo_EventMask_Clear(), 0);
  EXPECT_EQ(MaskCount(), 0);
  for (int i : {DSM_EXTERN_DII_1, DSM_GEVENT, DSM_NPT}) EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(i))) << i;
  EXPECT_TRUE(DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII)));
}

TEST(Mask, EngineEventsCarryTheirFieldsAndDataEventChangesGoToTheFirstMask) {
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u);
  const Record service = Events(DSM_EV_SERVICE_CHANGED)[0];
  const uint8_t* s = service.body.data();
  // Offsets 4, 8 and 12 hold the three channel numbers given to SetChannel, and 16 the entry
  // component's tag. The event goes out with request id 0, as no mask asked for it.
  EXPECT_EQ(std::vector<int32_t>({DsmBody_Get(s, 4), DsmBody_Get(s, 8), DsmBody_Get(s, 12), DsmBody_Get(s, 16)}),
            std::vector<int32_t>({0x7FE0, 0x7FE0, 0x0400, kEntryTag}));
  EXPECT_EQ(service.args[0], 0);
  ASSERT_EQ(DsmAddEvent_Halt(), 0);
  EXPECT_EQ(DsmEv_Get16(Events(DSM_EV_HALT)[0].body.data(), 4), 2);
  EXPECT_EQ(DsmBody_Get(Events(DSM_EV_HALT)[0].body.data(), 8), -1);
  ASSERT_EQ(DsmAddEvent_FullScreenVideo(), 0);
  EXPECT_EQ(DsmBody_Get(Events(DSM_EV_FULL_SCREEN_VIDEO)[0].body.data(), 4), 2);
  // No mask is set yet, so this change goes out with request id 0. Once masks 40 and 41 are there,
  // the next change goes to 40 and no second copy to 41.
  ASSERT_EQ(DsmAddEvent_DataEventChanged(3, 1), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(40, Mask(DSM_EV_DATA_EVENT_CHANGED, 0).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(41, Mask(DSM_EV_DATA_EVENT_CHANGED, 0).data()), 0);
  ASSERT_EQ(DsmAddEvent_DataEventChanged(4, 0), 0);
  const std::vector<Record> changed = Events(DSM_EV_DATA_EVENT_CHANGED);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].args[0], 0);
  EXPECT_EQ(StatusOf(changed[0]), 1);
  EXPECT_EQ(changed[1].args[0], 40) << "only the first mask";
  SetAddEventResult(-1);
  // A refusal by the host comes back as -2, so the caller can tell that the event was lost.
  EXPECT_EQ(DsmAddEvent_STCmax(0), -2);
}

// ------------------------------------------------------------------ NPT

TEST(Npt, TheReferenceIsKeptButNotAnsweredUntilAnNptReferredMaskIsServed) {
  StcClock clock;
  Engine engine;
  Viewed(engine);
  clock.Set(1000000);
  int32_t ms = 0;
  EXPECT_EQ(DsmccDo_GetNPT(&ms), DSMCC_E_NOTREADY);
  // The NPT filter is started without a mask, so the reference arrives and is stored while
  // DsmccDo_GetNPT still answers not ready.
  ASSERT_EQ(DsmGEvent_Start(DsmFil_Entry(DSM_NPT), kEntryTag), 0);
  engine.Put(kEntryPid, NptSection(1, 1000000, 90000));
  EXPECT_EQ(DsmFil_Entry(DSM_NPT)->nptRef.low, 90000u) << "stored";
  EXPECT_EQ(DsmccDo_GetNPT(&ms), DSMCC_E_NOTREADY);
  ASSERT_EQ(DsmccDo_EventMask_Set(8, Mask(DSM_EV_NPT_REFERRED, -1).data()), 0);
  // The same section version is taken once more after the mask is set, which serves the mask and
  // opens DsmccDo_GetNPT. The third copy is then skipped as the same version.
  engine.Put(kEntryPid, NptSection(1, 1000000, 90000));
  ASSERT_EQ(EventCount(DSM_EV_NPT_REFERRED), 1u);
  EXPECT_EQ(Events(DSM_EV_NPT_REFERRED)[0].args[0], 8);
  engine.Put(kEntryPid, NptSection(1, 1000000, 90000));
  EXPECT_TRUE(Traced("GetNPT is SameVersion/Ver:1"));
  clock.Set(1000000 + 90 * 250);
  EXPECT_EQ(DsmccDo_GetNPT(&ms), 0);
  // The reference of 90000 ticks is 1000 ms, and the STC has moved on by 90 * 250 ticks, or 250
  // ms.
  EXPECT_EQ(ms, 1250);
  // An NPT descriptor outside the NPT group, or shorter than 18 bytes, is not read.
  Descriptor shortRef = NptReference(2000000, 0);
  shortRef.body.resize(17);
  // Data event 15 with group 0xFFF marks an NPT section. This one is in the right group but one
  // byte short, while the next has a full descriptor in group 0; the stored 90000 must survive
  // both.
  engine.Put(kEntryPid, StreamSection(15, 0xFFF, 2, {shortRef}));
  engine.Put(kEntryPid, StreamSection(0, 0, 3, {NptReference(1000000, 0)}));
  EXPECT_EQ(DsmFil_Entry(DSM_NPT)->nptRef.low, 90000u);
  EXPECT_TRUE(Traced("<DS:EV> NPT Reference Too Short(len:17)"));
}

TEST(Npt, AnAllOnesStcReferenceSendsStcMaxAndAnInvalidOneKeepsTheLastGood) {
  StcClock clock;
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(DsmccDo_EventMask_Set(8, Mask(DSM_EV_NPT_REFERRED, -1).data()), 0);
  clock.Set(5000000);
  engine.Put(kEntryPid, NptSection(1, 5000000, 0));
  int32_t ms = 0;
  ASSERT_EQ(DsmccDo_GetNPT(&ms), 0);
  // 2^33 - 1 is the STC reference with all 33 bits set. It sends the STC-max event with status 0
  // and makes DsmccDo_GetNPT fail until a usable reference arrives.
  engine.Put(kEntryPid, NptSection(2, kWrap - 1, 0));
  EXPECT_EQ(DsmccDo_GetNPT(&ms), -1);
  // The good reference ends that state, which the second event reports with status 1.
  engine.Put(kEntryPid, NptSection(3, 5000000, 900000));
  ASSERT_EQ(EventCount(DSM_EV_STC_MAX), 2u);
  EXPECT_EQ(StatusOf(Events(DSM_EV_STC_MAX)[0]), 0);
  EXPECT_EQ(StatusOf(Events(DSM_EV_STC_MAX)[1]), 1);
  EXPECT_EQ(Events(DSM_EV_STC_MAX)[1].args[0], 0);
  // Far outside the window around the STC: traced and ignored.
  engine.Put(kEntryPid, NptSection(4, 5000000 + 4000000000ull, 0));
  EXPECT_TRUE(Traced("--- Invalid NPT Message ---"));
  ASSERT_EQ(DsmccDo_GetNPT(&ms), 0);
  EXPECT_EQ(ms, 10000) << "the last good reference";
}

// Expected values computed apart with Python integers: NPT = (NPT_ref + STC - STC_ref) mod 2^33.
TEST(Npt, GetNptFollowsTheStcOverThe33BitWrap) {
  StcClock clock;
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(DsmccDo_EventMask_Set(8, Mask(DSM_EV_NPT_REFERRED, -1).data()), 0);
  const uint64_t stcRef = kWrap - 900000;  // ten seconds before the wrap
  clock.Set(stcRef);
  engine.Put(kEntryPid, NptSection(1, stcRef, 450000));
  const struct {
    uint64_t stc;
    int32_t ms;
  } cases[] = {{8589169592ull, 6500}, {225000, 17500}, {270000, 18000}};
  for (const auto& c : cases) {
    clock.Set(c.stc);
    int32_t ms = 0;
    ASSERT_EQ(DsmccDo_GetNPT(&ms), 0) << c.stc;
    EXPECT_EQ(ms, c.ms) << c.stc;
  }
}

TEST(Npt, NptMovesWholeToAnotherComponentAndKeepsTheStreamEventsItCarried) {
  Engine engine;
  Viewed(engine);
  ASSERT_EQ(DsmccDo_EventMask_Set(1, Mask(DSM_EV_NPT_REFERRED, -1).data()), 0);
  // NPT and stream events both arrive in table 0x3D, so the message mask set next needs no second
  // filter on this PID as long as the NPT filter runs there.
  EXPECT_EQ(Records("filterstart").back().args, (std::vector<int64_t>{kEntryPid, 0x3D}));
  ASSERT_EQ(DsmccDo_EventMask_Set(2, MessageMask(-1, 0, 255, 255).data()), 0);
  EXPECT_FALSE(DsmFil_HasPid(DsmFil_Entry(DSM_GEVENT))) << "stream events ride on the NPT filter";
  ClearRecords();
  // Moving the NPT to 0x50 takes its filter off the entry PID, and the stream events riding on it
  // would be lost unless they got a filter of their own.
  ASSERT_EQ(DsmccDo_EventMask_Set(3, Mask(DSM_EV_NPT_REFERRED, 0x50).data()), 0);
  const std::vector<Record> calls = Records();
  std::vector<std::vector<int64_t>> filters;
  // Each call becomes a pair of 1 for a start or 0 for a stop and the PID, in the order made. The
  // entry PID is stopped before it is started again for the stream events, and 0x150 comes last.
  for (const Record& r : calls)
    if (r.what == "filterstart" || r.what == "filterstop") filters.push_back({r.what == "filterstart", r.args[0]});
  EXPECT_EQ(filters, (std::vector<std::vector<int64_t>>{{0, kEntryPid}, {1, kEntryPid}, {1, 0x150}}))
      << "the old NPT filter stops; the stream events take one of their own";
  // The message mask must still be served on the entry PID after the move, and once, not by two
  // filters.
  engine.Put(kEntryPid, StreamSection(0, 0, 1, {GeneralEvent(0, 0, 1, 1)}));
  EXPECT_EQ(Fired(2), (std::vector<std::pair<int, int>>{{1, 1}}));
}

}  // namespace
}  // namespace dsmtest
