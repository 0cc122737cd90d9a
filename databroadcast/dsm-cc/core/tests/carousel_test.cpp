// DII processing, DDB reception and module completion, on the engine driven from the test's thread.
#include <gtest/gtest.h>

#include "dsmevent.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

using carousel::Dii;
using carousel::Module;

// The defaults give a DII the engine accepts after SetChannel. A caller passes another transaction
// id when the DII has to count as new, since the same DII sent again is taken as a repetition and
// ignored.
Dii OneModule(uint16_t id, uint32_t size, uint8_t version = 1, uint32_t transaction = 0x80000002) {
  Dii d;
  d.transaction_id = transaction;
  d.modules = {{id, size, version, {carousel::Type("text/X-arib-bml")}}};
  return d;
}

// The entry PID is first filtered for table 0x3B alone. Accepting the DII adds a 0x3C filter for
// the blocks, and storing the last missing block stops that filter again.
TEST(Carousel, TheFirstDiiShowsTheStartPageAndItsBlocksMakeTheModules) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  EXPECT_EQ(Records("filterstart")[0].args, (std::vector<int64_t>{kEntryPid, 0x3B}));
  Dii d;
  // The sizes set the block counts at 4066 bytes a block: 9000 is 4066 + 4066 + 868, so three
  // blocks, while 4066 is one and 4067 is two.
  d.modules = {{1, 9000, 3, {carousel::Type("text/X-arib-bml")}}, {2, 4066, 3, {}}, {3, 4067, 3, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u);
  EXPECT_EQ(Records("filterstart").back().args, (std::vector<int64_t>{kEntryPid, 0x3C}));
  const Bytes m1 = ModuleBytes(9000, 1), m2 = ModuleBytes(4066, 2), m3 = ModuleBytes(4067, 3);
  const auto b1 = carousel::Blocks(1, 3, m1), b2 = carousel::Blocks(2, 3, m2), b3 = carousel::Blocks(3, 3, m3);
  ASSERT_EQ(b2.size(), 1u) << "4066 bytes are one block";
  ASSERT_EQ(b3.size(), 2u) << "4067 bytes are two, the second of one byte";
  engine.PutAll(kEntryPid, b1);
  engine.PutAll(kEntryPid, b2);
  // Module 3 gets its last block first, so completion has to follow from the blocks held and not
  // from their order.
  engine.Put(kEntryPid, b3[1]);
  EXPECT_EQ(Cached(kEntryTag, 3), Bytes()) << "one block still missing";
  // The same block again must not be counted as the missing one; the module completes with block 0
  // below.
  engine.Put(kEntryPid, b3[1]);
  EXPECT_TRUE(Traced("<DS:DD> RecDDB is already stored"));
  engine.Put(kEntryPid, b3[0]);
  EXPECT_EQ(Cached(kEntryTag, 1), m1);
  EXPECT_EQ(Cached(kEntryTag, 2), m2);
  EXPECT_EQ(Cached(kEntryTag, 3), m3);
  EXPECT_EQ(Records("filterstop").back().args, (std::vector<int64_t>{kEntryPid, 0x3C})) << "the carousel is complete";
  EXPECT_FALSE(Traced("<DS-ER>"));
  // The MIME type can only have come from the DII's type descriptor, because the blocks carry
  // bytes and a version but no type.
  const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, DsmCache_Find(kEntryTag, 1));
  EXPECT_STREQ(c.mime, "text/X-arib-bml");
  EXPECT_EQ(c.version, 3);
}

// Blocks refused by their checks, each with its trace; the module completes from good blocks only.
TEST(Carousel, BlocksThatDoNotFitTheirModuleAreRefused) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  // 4166 bytes make one full block and a second of 100 bytes. Version 4 is what the blocks below
  // have to carry.
  engine.Put(kEntryPid, carousel::DiiSection(OneModule(7, 4066 + 100, 4)));
  const Bytes module = ModuleBytes(4066 + 100, 9);
  const auto good = carousel::Blocks(7, 4, module);
  Bytes tooLong = module;
  // With one byte more, the second block carries 101 bytes and would bring the total to 4167 where
  // the DII gives 4166.
  tooLong.resize(4066 + 101);
  Bytes cut = good[0];
  cut.resize(cut.size() - 30);  // the section ends before its block
  // The section length counts what follows its own field, with the top four bits in the low half
  // of byte 1. The full section has 26 + 4066 + 4 = 4096 bytes, so 4066 are left and the length is
  // 4063, or 0xFDF: the two bytes become 0xBF and 0xDF. The header then agrees with the shortened
  // section, and the block bounds are what fails.
  cut[1] = static_cast<uint8_t>(0xB0 | ((cut.size() - 3) >> 8));
  cut[2] = static_cast<uint8_t>(cut.size() - 3);
  // Each row is wrong in one respect: a foreign download id, version 5 for 4, block number 2 where
  // 0 and 1 exist, a last block one byte too long, a block 0 of 100 bytes instead of 4066, and a
  // section that ends inside its block. The slices of good[0] leave out 26 header bytes in front
  // and 4 CRC bytes behind.
  const struct {
    Bytes section;
    const char* trace;
  } cases[] = {
      {carousel::DdbSection(7, 4, 0, Bytes(good[0].begin() + 26, good[0].end() - 4), 0x1000000A),
       "SectionDataError(download_id)"},
      {carousel::DdbSection(7, 5, 0, Bytes(good[0].begin() + 26, good[0].end() - 4)), "RecDDB is Diffirent Version/Rcv:5/Req:4"},
      {carousel::DdbSection(7, 4, 2, Bytes(10, 0)), "DDB SectionNumberError"},
      {carousel::Blocks(7, 4, tooLong)[1], "DDB TotalLengthError"},
      {carousel::DdbSection(7, 4, 0, Bytes(100, 0)), "DDB SectionLengthError"},
      {cut, "DDB BlockBoundsError"},
  };
  for (const auto& c : cases) {
    // Traces add up over the engine's life, so without this a row could pass on the text left by
    // the row before it.
    ClearTraces();
    engine.Put(kEntryPid, c.section);
    EXPECT_TRUE(Traced(c.trace)) << c.trace;
    EXPECT_TRUE(Traced("<DS:DD> UnstoredDDB/URI[40/0007]")) << c.trace;
  }
  ClearTraces();
  engine.Put(kEntryPid, carousel::DdbSection(9, 4, 0, Bytes(50, 1)));
  EXPECT_TRUE(Traces().size() <= 1u) << "a block of a module nothing planned is ignored quietly";
  // The refused blocks must have left no bytes and no received marks behind, or the module would
  // differ from its source or stay incomplete.
  engine.PutAll(kEntryPid, good);
  EXPECT_EQ(Cached(kEntryTag, 7), module);
}

TEST(Carousel, DiiSectionsOutsideTheProfileAreRefusedWithTheirTrace) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  // Each section starts from a valid DII and takes one change, so a refusal can be put down to
  // that change.
  auto with = [](auto change) {
    Dii d = OneModule(1, 100);
    change(d);
    return carousel::DiiSection(d);
  };
  Bytes privateShort = with([](Dii& d) { d.private_data = {{0xF0, {0x80}}}; });
  privateShort[privateShort.size() - 4 - 3 - 2] ^= 0;  // keep
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"section version 1", with([](Dii& d) { d.section_version = 1; })},
      {"block size 4096", with([](Dii& d) { d.block_size = 4096; })},
      {"module of 1040897 bytes", with([](Dii& d) { d.modules[0].size = 1040897; })},
      {"transaction id 0x00000002", with([](Dii& d) { d.transaction_id = 2; })},
  };
  // privateDataLength one byte short of what is left, and one byte into the CRC.
  for (int delta : {-1, 1}) {
    Bytes s = with([](Dii& d) { d.private_data = {{0xF0, {0x80}}}; });
    // Counted back from the end: 4 CRC bytes, 3 bytes of the one private descriptor (tag, length,
    // 0x80) and the 2 bytes of privateDataLength. The low byte holds 3 and becomes 2 or 4.
    const size_t at = s.size() - 4 - 3 - 2;
    s[at + 1] = static_cast<uint8_t>(s[at + 1] + delta);
    // The body, without its 8 header bytes and the CRC, is wrapped into a section again, because
    // the old CRC no longer matches the edited byte.
    cases.push_back({"privateDataLength " + std::to_string(delta), tvtest::LongSection(0x3B, 2, 0, 0, 0,
                                                                                      Bytes(s.begin() + 8, s.end() - 4))});
  }
  for (const auto& [name, section] : cases) {
    ClearTraces();
    engine.Put(kEntryPid, section);
    EXPECT_TRUE(Traced("<DS:FT> DIIError/")) << name;
    EXPECT_FALSE(Traced("DefaultDII Received")) << name;
  }
  EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 0u);
  // 256 * 4066 = 1040896, one byte under the size refused above. The event also shows that none of
  // the refused DIIs was taken as the service's first.
  engine.Put(kEntryPid, with([](Dii& d) { d.modules[0].size = 1040896; }));
  EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u) << "256 blocks of 4066 bytes are the largest module";
}

TEST(Carousel, ARepeatedDiiIsIgnoredAndANewVersionReplacesChangedModules) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Dii d;
  d.modules = {{1, 500, 1, {}}, {2, 600, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  // Both masks are set after the DII has arrived and are answered at once. These two events are
  // the base for the later counts and for the indexes 2 and 3 below.
  ASSERT_EQ(DsmccDo_EventMask_Set(11, Mask(DSM_EV_MODULE_UPDATED, -1, 1).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(12, Mask(DSM_EV_MODULE_UPDATED, kEntryTag, 2).data()), 0);
  ASSERT_EQ(EventCount(DSM_EV_MODULE_UPDATED), 2u) << "both modules are there";
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_EQ(TraceCount("DefaultDII Received"), 1u);
  EXPECT_EQ(EventCount(DSM_EV_MODULE_UPDATED), 2u) << "a repeated DII tells nothing";
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(500, 1)));
  engine.PutAll(kEntryPid, carousel::Blocks(2, 1, ModuleBytes(600, 2)));
  ASSERT_EQ(Cached(kEntryTag, 2).size(), 600u);
  // Module 1 changes version, module 2 leaves the carousel.
  d.transaction_id = 0x80000004;
  // The new transaction id above keeps this DII from being ignored as a repetition, so its module
  // list is compared with the old one.
  d.modules = {{1, 500, 2, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  const std::vector<Record> updated = Events(DSM_EV_MODULE_UPDATED);
  ASSERT_EQ(updated.size(), 4u);
  EXPECT_EQ(updated[2].args[0], 11);
  EXPECT_EQ(StatusOf(updated[2]), 0) << "module 1 changed version";
  EXPECT_EQ(updated[3].args[0], 12);
  EXPECT_EQ(StatusOf(updated[3]), 1) << "module 2 disappeared";
  EXPECT_EQ(Cached(kEntryTag, 2), Bytes()) << "gone from the DII";
  EXPECT_EQ(Cached(kEntryTag, 1), Bytes()) << "a stale version is dropped";
  // The new seed tells version 2's bytes from those of version 1, which a cache that was not
  // renewed would still return.
  engine.PutAll(kEntryPid, carousel::Blocks(1, 2, ModuleBytes(500, 7)));
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(500, 7));
}

// A new DII drops the partly received modules that left it; at most 258 of them are gathered at
// a time, so a carousel of more leaves the rest for later and writes nothing past its list.
TEST(Carousel, PartlyReceivedModulesThatLeaveTheDiiAreDroppedAtMost258AtATime) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Dii d;
  // 4067 bytes need two blocks, so the single block sent to each module below leaves all 300
  // partly received and none complete.
  for (uint16_t id = 0; id < 300; id++) d.modules.push_back({id, 4067, 1, {}});
  engine.Put(kEntryPid, carousel::DiiSection(d));
  ASSERT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u);
  for (uint16_t id = 0; id < 300; id++) engine.Put(kEntryPid, carousel::Blocks(id, 1, ModuleBytes(4067, 1))[0]);
  ClearTraces();
  Dii next;
  next.transaction_id = 0x80000004;
  next.modules = {{1000, 100, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(next));
  // 300 modules left the DII and 258 are dropped in this pass, which leaves 42 behind.
  EXPECT_EQ(TraceCount("<DS:FT> ModuleDisappear/URI[40/"), 258u);
  EXPECT_STREQ(DsmMem_Check(), "");
  // The 42 modules still waiting to be dropped must not get in the way of collecting the new
  // carousel.
  engine.PutAll(kEntryPid, carousel::Blocks(1000, 1, ModuleBytes(100, 5)));
  EXPECT_EQ(Cached(kEntryTag, 1000), ModuleBytes(100, 5));
}

TEST(Carousel, AnEmptyFirstDiiWaitsWithAutoStartAndEndsTheServiceWithout) {
  for (bool autoStart : {true, false}) {
    Engine engine;
    std::vector<carousel::Stream> streams = {carousel::Data(kEntryPid, kEntryTag)};
    // The stream is built by hand instead of with EntryService() so that the auto-start flag can
    // differ between the two runs.
    streams[0].descriptors.push_back(carousel::DataComponent(true, autoStart));
    ASSERT_EQ(engine.SetChannel(streams), 0);
    Dii empty;
    engine.Put(kEntryPid, carousel::DiiSection(empty));
    EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 0u);
    if (autoStart) {
      EXPECT_EQ(RecordCount("status"), 0u);
      EXPECT_EQ(DsmFil_Entry(DSM_DEFAULT_DII)->dii->currentLength, 0) << "the next DII counts as the first";
      Dii d = OneModule(1, 100, 1, 0x80000006);
      engine.Put(kEntryPid, carousel::DiiSection(d));
      EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 1u);
    } else {
      EXPECT_EQ(Records("status").size(), 1u) << "data broadcasting of the service ends";
      EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII))) << "the engine is idle";
    }
  }
}

TEST(Carousel, ANewDataEventOfTheEntryCarouselWhileAnotherComponentIsShown) {
  for (bool returnToEntry : {false, true}) {
    Engine engine;
    std::vector<carousel::Stream> streams = EntryService();
    streams.push_back(carousel::Data(0x150, 0x50));
    // Component 0x50 is shown on the current DII filter while the entry carousel stays on the
    // default one, so a DII on the entry PID changes a carousel that is not the one presented.
    ASSERT_EQ(engine.SetChannel(streams, kEntryTag, 0x50), 0);
    engine.Put(kEntryPid, carousel::DiiSection(OneModule(1, 100)));
    engine.Put(0x150, carousel::DiiSection(OneModule(5, 100)));
    ASSERT_EQ(DsmFil_GetViewingFilter(), DsmFil_Entry(DSM_CURRENT_DII));
    ASSERT_EQ(DsmccDo_EventMask_Set(3, Mask(DSM_EV_MODULE_UPDATED, kEntryTag, 1).data()), 0);
    ClearRecords();
    Dii next = OneModule(1, 100, 1, 0x80000008);
    // The data event is held in the top four bits of the download id: 0x2000000A >> 28 is 2.
    next.download_id = 0x2000000A;  // data event 2
    // The private descriptor 0xF0 with its top bit set asks for the return to the entry component.
    // Without it the new data event is handled in the background and the mask on the entry module
    // is answered.
    if (returnToEntry) next.private_data = {{0xF0, {0x80}}};
    engine.Put(kEntryPid, carousel::DiiSection(next));
    if (returnToEntry) {
      EXPECT_EQ(EventCount(DSM_EV_RETURN_TO_ENTRY), 1u);
      EXPECT_EQ(DsmFil_GetViewingFilter(), DsmFil_Entry(DSM_DEFAULT_DII));
    } else {
      ASSERT_EQ(EventCount(DSM_EV_MODULE_UPDATED), 1u);
      EXPECT_EQ(StatusOf(Events(DSM_EV_MODULE_UPDATED)[0]), 6) << "the module is still in the new data event";
      EXPECT_EQ(DsmFil_GetViewingFilter(), DsmFil_Entry(DSM_CURRENT_DII)) << "the presented component stays";
    }
  }
}

}  // namespace
}  // namespace dsmtest
