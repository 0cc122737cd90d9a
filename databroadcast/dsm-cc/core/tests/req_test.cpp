// Module requests and the module cache: request ids, serving from the cache, reading, closing,
// eviction order and priorities.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsmevent.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

// The entry service with a DII of the given modules (version 1).
void Announce(Engine& engine, const std::vector<std::pair<uint16_t, uint32_t>>& modules,
              uint32_t transaction = 0x80000002) {
  carousel::Dii d;
  d.transaction_id = transaction;
  for (const auto& [id, size] : modules) d.modules.push_back({id, size, 1, {}});
  engine.Put(kEntryPid, carousel::DiiSection(d));
}

TEST(Request, IdsCountFromZeroAndAPendingRequestIsShared) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Announce(engine, {{1, 5000}, {2, 100}});
  EXPECT_EQ(DsmccDo_Request(kEntryTag, 1), 0);
  EXPECT_EQ(DsmccDo_Request(kEntryTag, 2), 1);
  // Asking again for a module still being received returns the first request's id and adds no
  // entry, so the list stays at two.
  EXPECT_EQ(DsmccDo_Request(kEntryTag, 1), 0) << "the pending plain request's id";
  EXPECT_EQ(DsmList_GetLength(&gDsmccReqList), 2);
  EXPECT_EQ(DsmccDo_CheckData(0), 1) << "still being received";
  DSMCCModuleInfo info;
  EXPECT_EQ(DsmccDo_GetInfo(0, &info), -3) << "not complete";
  EXPECT_EQ(DsmccDo_GetInfo(99, &info), -3) << "unknown id";
  EXPECT_EQ(DsmccDo_CheckData(99), -1);
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(5000, 4)));
  EXPECT_EQ(DsmccDo_CheckData(0), 0);
  ASSERT_EQ(DsmccDo_GetInfo(0, &info), 0);
  EXPECT_EQ(info.fModuleSize, 5000);
  EXPECT_EQ(info.fModuleType, 2);
  Bytes buffer(9000, 0);
  EXPECT_EQ(DsmccDo_Read(0, buffer.data(), 9000), 5000) << "no more than the module";
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5000), ModuleBytes(5000, 4));
  Bytes again(10, 0);
  EXPECT_EQ(DsmccDo_Read(0, again.data(), 10), 10);
  EXPECT_EQ(again, Bytes(buffer.begin(), buffer.begin() + 10)) << "every read starts at the first byte";
  EXPECT_EQ(DsmccDo_Close(0), 0);
  EXPECT_EQ(DsmccDo_Close(0), -3);
  // A module cached with the DII's version is served at once.
  const int id = DsmccDo_Request(kEntryTag, 1);
  // The closed id 0 isn't handed out again: ids 0 and 1 are spent, so the new one must be above 1.
  EXPECT_GT(id, 1);
  EXPECT_EQ(DsmccDo_CheckData(id), 0);
  // -1 names the entry component while it runs.
  EXPECT_EQ(DsmccDo_CheckData(DsmccDo_Request(-1, 1)), 0);
  EXPECT_EQ(DsmccDo_Request(0x100, 1), -1);
  // The module id has to fit 16 bits; 0x10000 is the first value that doesn't.
  EXPECT_EQ(DsmccDo_Request(kEntryTag, 0x10000), -1);
  // A module the DII no longer lists: ask again.
  Announce(engine, {{2, 100}}, 0x80000004);
  EXPECT_EQ(DsmccDo_CheckData(1), 1);
  // Request 1 waits for module 2. The previous DII still listed it, so the request stayed pending;
  // this one lists only module 3, which ends it. Each DII carries a new transaction id.
  Announce(engine, {{3, 100}}, 0x80000006);
  EXPECT_EQ(DsmccDo_CheckData(1), -1) << "gone from the DII";
}

TEST(Request, WithoutTheEntryCarouselNothingCanBeRequested) {
  Engine engine;
  EXPECT_EQ(DsmccDo_Request(-1, 1), -1);
  EXPECT_EQ(DsmccDo_Request(kEntryTag, 1), -1) << "no service";
}

TEST(Request, ClosingARequestStillAssemblesACompleteModule) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Announce(engine, {{1, 300}});
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(300, 1)));
  // The module is already cached, so the request is complete at once. Leaving it open is what pins
  // version 1 in the cache below.
  const int reading = DsmccDo_Request(kEntryTag, 1);
  ASSERT_EQ(DsmccDo_CheckData(reading), 0);
  // Version 2: the copy being read stays cached while the new one is received.
  carousel::Dii d;
  d.transaction_id = 0x80000004;
  d.modules = {{1, 300, 2, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_TRUE(Traced("Module NotDelete[inRequested]/URI[40/0001]"));
  engine.PutAll(kEntryPid, carousel::Blocks(1, 2, ModuleBytes(300, 9)));
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(300, 1)) << "the copy being read holds its place";
  // All blocks of version 2 have arrived but can't replace the copy in use. Closing the last
  // reader triggers the assembly inside the close itself, so no further section is needed.
  EXPECT_EQ(DsmccDo_Close(reading), 0);
  EXPECT_TRUE(Traced("Module Assembly[inCancel]/URI[40/0001]"));
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(300, 9)) << "the complete new copy is assembled";
}

TEST(Cache, EvictionTakesTheLeastUsedUnprioritisedModuleFirst) {
  Engine engine;
  auto add = [](uint16_t id, int32_t priority, uint32_t uses) {
    const DsmHandle h = DsmMem_AllocHandle(100);
    const int32_t pix = DsmCache_Add(h, 100);
    // The list hands out a copy of the entry, so the changed fields only take effect once put
    // back.
    DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
    c.componentTag = 0x40;
    c.moduleId = id;
    c.priority = priority;
    c.useCount = uses;
    DsmList_Put(&gDsmccCacheList, pix, c);
  };
  // Evicts until the cache refuses, noting after each call which ids have gone missing. The search
  // in the result keeps earlier victims from being listed twice.
  auto order = [] {
    std::vector<int> out;
    while (DsmCache_AllocCacheArea() == 0) {
      for (int id = 1; id <= 8; id++)
        if (!DsmCache_Find(0x40, id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
  };
  add(1, 5, 0);
  add(2, -1, 3);
  add(3, 2, 0);
  add(4, -1, 1);
  add(5, 127, 0);
  add(6, 2, 0);
  add(7, 255, 0);
  add(8, 2, 0);
  // Gives module 6 four uses after it was added, so it must fall behind 3 and 8, which share its
  // priority 2.
  DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, DsmCache_Find(0x40, 6));
  c.useCount = 4;
  DsmList_Put(&gDsmccCacheList, DsmCache_Find(0x40, 6), c);
  // Priority -1 goes first, by use count: 4 (one use), then 2 (three). Priority 2 follows: 3 and
  // 8, both unused, in the order they were added, then 6 with four uses. Module 1 goes last
  // despite having no uses, because its priority is 5. Modules 5 (127) and 7 (255) are locked.
  EXPECT_EQ(order(), (std::vector<int>{4, 2, 3, 8, 6, 1})) << "locked modules are never evicted";
  EXPECT_EQ(DsmCache_AllocCacheArea(), -1);
  EXPECT_NE(DsmCache_Find(0x40, 5), 0);
  EXPECT_NE(DsmCache_Find(0x40, 7), 0);
  EXPECT_EQ(DsmCache_SetPriority(0x40, 5, 300), 0);
  EXPECT_EQ(DsmCache_CheckModulePriorityEx(DsmCache_Find(0x40, 5)), 1) << "300 is the LockEx value";
  EXPECT_EQ(DsmCache_SetPriority(0x40, 9, 1), -1);
  // Puts module 5 back from LockEx to the plain Lock; otherwise the release below would pass over
  // it as it does module 7.
  DsmCache_SetPriority(0x40, 5, 127);
  DsmCache_ChangePriorityAllNone(0);
  EXPECT_EQ(DsmCache_CheckModulePriorityEx(DsmCache_Find(0x40, 7)), 1) << "LockEx stays";
  EXPECT_EQ(DsmCache_AllocCacheArea(), 0) << "the released Lock can go now";
}

}  // namespace
}  // namespace dsmtest
