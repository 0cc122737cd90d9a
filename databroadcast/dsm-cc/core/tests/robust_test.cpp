// Damaged and hostile carousels: cut, oversized and endlessly renewed DII and DDB sections, and
// modules far beyond the engine's area. Each is traced and dropped; nothing crashes, and once the
// engine is idle its memory is back where it started. Also the background collection of the
// service's other carousels.
//
// Memory bound of the engine: its area (10 MiB, every list and module inside it) plus fixed tables:
// five DII buffers of two sections each (5 x 8,208 bytes), the task's section buffer (4,096), the
// nine filter entries, five DDB slots, the component table (32 x 4 bytes) and one spare reception
// entry; the message bodies live in the host's pool.
#include <gtest/gtest.h>

#include <random>

#include "dsmevent.h"
#include "engine_testutil.h"
#include "tvtest/section.h"

namespace dsmtest {
namespace {

Bytes Cut(Bytes s, size_t keep) {
  s.resize(keep);
  return s;
}

TEST(Robust, HostileCarouselsAreTracedAndTheAreaComesBackWhenIdle) {
  Engine engine;
  const DsmMemStats start = DsmMem_Stats();
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  std::mt19937 rng(42);
  for (int round = 0; round < 60; round++) {
    // A new transaction every time, listing modules far beyond the area.
    carousel::Dii d;
    d.transaction_id = 0x80000000u | static_cast<uint32_t>(round * 2 + 2);
    d.download_id = (static_cast<uint32_t>(rng()) & 0xF0000000u) | 0x0A;
    for (int m = 0; m < 40; m++)
      d.modules.push_back({static_cast<uint16_t>(m + round), static_cast<uint32_t>(1000000u - rng() % 1000), static_cast<uint8_t>(round),
                           {carousel::Type("image/png")}});
    const Bytes dii = carousel::DiiSection(d);
    engine.Put(kEntryPid, dii);
    engine.Put(kEntryPid, Cut(dii, 40 + rng() % (dii.size() - 40)));
    engine.Put(kEntryPid, Cut(dii, 5));
    // Blocks of every kind: good ones, cut ones, ones that claim more than they carry.
    for (int b = 0; b < 20; b++) {
      Bytes ddb = carousel::DdbSection(static_cast<uint16_t>(round + rng() % 40), static_cast<uint8_t>(round),
                                       static_cast<uint8_t>(rng() % 256), ModuleBytes(4066, static_cast<uint8_t>(b)),
                                       d.download_id);
      engine.Put(kEntryPid, ddb);
      engine.Put(kEntryPid, Cut(ddb, 1 + rng() % ddb.size()));
      ddb[18] = 0xFF;  // messageLength beyond the section
      engine.Put(kEntryPid, ddb);
    }
    ASSERT_STREQ(DsmMem_Check(), "") << round;
  }
  EXPECT_TRUE(Traced("!!!!Module Cache Memory Alloc Error Pass1")) << "modules beyond the area";
  EXPECT_TRUE(Traced("<DS:FT> DIIError/"));
  EXPECT_TRUE(Traced("<DS:DD> DDB BlockBoundsError"));
  // A section longer than any the task can hold never reaches the DII buffers.
  Bytes huge(5000, 0x3B);
  huge[1] = 0xB0 | 0x0F;
  huge[2] = 0xFF;
  engine.Put(kEntryPid, huge);
  DsmccDo_SetIdleStatus();
  const DsmMemStats idle = DsmMem_Stats();
  EXPECT_EQ(idle.free, start.free) << "the free area is back at its start";
  EXPECT_EQ(idle.end_page, start.end_page) << "the heap has not grown";
  EXPECT_LE(idle.area_size, 0xA00000u);
  EXPECT_STREQ(DsmMem_Check(), "");
}

// A DDB of module 1 (version 1, block 0) whose header claims `claimed` adaptation bytes and a
// message length of `messageLength` while `present` adaptation bytes stand before the block's fields.
Bytes DdbWithHeader(uint8_t claimed, size_t present, uint32_t messageLength, const Bytes& data) {
  Bytes body = {0x11, 0x03};
  carousel::Put16(body, 0x1003);
  carousel::Put32(body, 0x0000000A);
  body.push_back(0xFF);
  body.push_back(claimed);
  carousel::Put16(body, messageLength);
  body.insert(body.end(), present, 0xAD);
  carousel::Put16(body, 1);
  body.push_back(1);
  body.push_back(0xFF);
  carousel::Put16(body, 0);
  body.insert(body.end(), data.begin(), data.end());
  return tvtest::LongSection(0x3C, 1, 1, 0, 0, body);
}

// Header lengths around the section's end. The section of a 10-byte block without adaptation bytes
// is 40 bytes: 8 of section header, 12 of message header, 6 of block fields, the data, the CRC; the
// engine reads up to byte 36 (the CRC's first). Each block is handed over in a buffer exactly as long
// as the section (or as the cut), so a read past it is seen at once.
TEST(Robust, DdbHeaderLengthsAroundTheSectionsEndAreReadOnlyWithinIt) {
  const Bytes data = ModuleBytes(10, 7);
  struct Case {
    const char* what;
    uint8_t claimed;
    size_t present;
    uint32_t messageLength;  // 0: the length the claimed adaptation bytes and the data make
    size_t keep;             // 0: the whole section
    bool stored;
  };
  const Case cases[] = {
      {"no adaptation bytes", 0, 0, 0, 0, true},
      {"four adaptation bytes", 4, 4, 0, 0, true},
      {"one adaptation byte more than present", 1, 0, 0, 0, false},
      {"the version field on the CRC", 14, 0, 16, 0, false},
      {"the version field on the section's last byte", 17, 0, 16, 0, false},
      {"the version field just past the section", 18, 0, 16, 0, false},
      {"the version field two past the section", 19, 0, 16, 0, false},
      {"the most adaptation bytes a header can claim", 255, 0, 16, 0, false},
      {"a message length past the end", 0, 0, 17, 0, false},
      {"a message length shorter than the adaptation bytes", 4, 4, 9, 0, false},
      {"a section cut to its block fields", 0, 0, 0, 30, false},
      {"a section cut to its block fields claiming adaptation bytes", 8, 0, 16, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    ASSERT_EQ(engine.SetChannel(EntryService()), 0);
    carousel::Dii d;
    d.modules = {{1, 10, 1, {}}};
    engine.Put(kEntryPid, carousel::DiiSection(d));
    const uint32_t length = c.messageLength ? c.messageLength : c.claimed + 6u + static_cast<uint32_t>(data.size());
    const Bytes ddb = DdbWithHeader(c.claimed, c.present, length, data);
    const Bytes exact(ddb.begin(), ddb.begin() + static_cast<long>(c.keep ? c.keep : ddb.size()));
    engine.Put(kEntryPid, exact);
    EXPECT_EQ(Cached(kEntryTag, 1), c.stored ? data : Bytes());
    if (!c.stored) {
      EXPECT_TRUE(Traced("<DS:DD> UnstoredDDB/URI[40/0001]/SecNo:0/Ver:-1"));
    }
  }
}

// Two other carousels besides the entry one: collected one after the other in the background.
TEST(Background, TheServicesOtherCarouselsAreCollectedInTurn) {
  Engine engine;
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  streams.push_back(carousel::Data(0x160, 0x60));
  ASSERT_EQ(engine.SetChannel(streams), 0);
  carousel::Dii d;
  d.modules = {{1, 100, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(100, 1)));
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  ASSERT_EQ(other->componentTag, 0x50u);
  EXPECT_EQ(Records("timeropen").back().args[1], 5000) << "the background DII is timed";
  // An empty carousel moves the collection on at once.
  carousel::Dii empty;
  engine.Put(0x150, carousel::DiiSection(empty));
  ASSERT_EQ(other->componentTag, 0x60u);
  carousel::Dii m;
  m.modules = {{9, 5000, 1, {}}};
  engine.Put(0x160, carousel::DiiSection(m));
  engine.PutAll(0x160, carousel::Blocks(9, 1, ModuleBytes(5000, 9)));
  EXPECT_EQ(Cached(0x60, 9), ModuleBytes(5000, 9));
  EXPECT_FALSE(DsmFil_HasComponent(other));
  EXPECT_TRUE(Traced("<DS:FT> ALLReceived In Service"));
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) EXPECT_EQ(gDsmccPMTDataL2[i].state, 11) << i;
}

TEST(Background, AModuleLargerThanTheFreeAreaEndsTheCollectionForTheService) {
  Engine engine(2 << 20);
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  streams.push_back(carousel::Data(0x160, 0x60));
  ASSERT_EQ(engine.SetChannel(streams), 0);
  carousel::Dii d;
  d.modules = {{1, 10, 1, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(10, 1)));
  ASSERT_EQ(DsmFil_Entry(DSM_OTHER_DII)->componentTag, 0x50u);
  // Compressed, it would need 4 MB once inflated: more than the area holds.
  carousel::Dii big;
  big.modules = {{2, 100, 1, {carousel::Compressed(4000000)}}};
  engine.Put(0x150, carousel::DiiSection(big));
  EXPECT_TRUE(Traced(" CacheFull StopOtherCarousel"));
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_OTHER_DII)));
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) EXPECT_EQ(gDsmccPMTDataL2[i].state, 11) << i;
  EXPECT_EQ(DsmFil_OtherCarouselStart(), 0) << "nothing left to collect until the next PMT";
}

}  // namespace
}  // namespace dsmtest
