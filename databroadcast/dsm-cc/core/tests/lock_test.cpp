// Module locks: Lock and LockEx with the space reserve, conflicting forms, unlocking, extern
// carousels of unseen components, enumeration, certificates and the component and link notices.
#include <gtest/gtest.h>

#include "dsmevent.h"
#include "dsmlock.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

using carousel::Dii;

// Each test runs an Engine, tunes it with SetChannel, feeds DII sections and module blocks on a
// PID, calls the DsmccDo functions and then reads the outcome from the engine's cache list,
// request list, filter entries and recorded events. Tuning comes first: without a service LockEx
// is refused. A component with tag t sits on PID 0x100 + t, which is why later tests feed 0x150
// for 0x50. A lock shows as a priority, 127 for Lock and 255 for LockEx, on the cached copy or,
// until the module arrives, on its request.
std::vector<carousel::Stream> Components(std::initializer_list<uint8_t> tags) {
  std::vector<carousel::Stream> streams = EntryService();
  for (uint8_t t : tags) streams.push_back(carousel::Data(static_cast<uint16_t>(0x100 + t), t));
  return streams;
}

// A carousel of the given modules (id, size; version 1) on a PID, with their blocks when `blocks`.
void Carousel(Engine& engine, uint16_t pid, const std::vector<std::pair<uint16_t, uint32_t>>& modules, bool blocks,
              uint32_t transaction = 0x80000002) {
  Dii d;
  d.transaction_id = transaction;
  for (const auto& [id, size] : modules) d.modules.push_back({id, size, 1, {}});
  engine.Put(pid, carousel::DiiSection(d));
  if (!blocks) return;
  for (const auto& [id, size] : modules) engine.PutAll(pid, carousel::Blocks(id, 1, ModuleBytes(size, id)));
}

// Index 0 means not found. The answer is then -100, which stays distinct from -1, the priority of
// a cached module that nobody locks.
int32_t CachePriority(uint32_t tag, int32_t id) {
  const int32_t pix = DsmCache_Find(tag, id);
  return pix ? DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix).priority : -100;
}

// The same for a module still awaited: -100 says no request exists, -1 that a plain one does.
int32_t RequestPriority(uint32_t tag, int32_t id) {
  const int32_t pix = DsmReq_FindRequest(tag, id);
  return pix ? DsmList_Get<DsmccRequest>(&gDsmccReqList, pix).fPriority : -100;
}

// Statuses in the order the events were raised: 0 for a lock that was granted, negative for one
// refused or dropped.
std::vector<int16_t> LockStatuses() {
  std::vector<int16_t> out;
  for (const Record& r : Events(DSM_EV_MODULE_LOCKED)) out.push_back(StatusOf(r));
  return out;
}

TEST(Lock, LockExIsRefusedOutsideItsComponentsAndForComponentsAbsentFromThePmt) {
  Engine engine;
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 1, 0), -1) << "no service";
  ASSERT_EQ(engine.SetChannel(Components({0x41, 0x50})), 0);
  // 0x41 is in the PMT and still refused with -1, whereas 0x60 is absent from it and gets its own
  // error code.
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x41, 1, 0), -1);
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x60, 1, 0), DSMCC_E_COMPONENT_NOT_FOUND);
  // Module ids have 16 bits, so 0x10000 is one past the highest.
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 0x10000, 0), -1);
  // None of the refused calls may leave a request behind.
  EXPECT_EQ(DsmList_GetLength(&gDsmccReqList), 0);
}

// The free memory for contents is brought to 1.5 MiB with both modules cached (uncached-priority
// modules count as free): a 600 KiB module would eat into the 1 MiB reserve, a 400 KiB one not.
TEST(Lock, TheReserveOfOneMebibyteIsNeverGivenToALock) {
  const std::vector<std::pair<uint16_t, uint32_t>> modules = {{1, 600 * 1024}, {2, 400 * 1024}};
  // What the engine itself takes from its memory is measured with a probe run over 10 MiB. The
  // probe is gone before the second engine starts with that overhead plus 1.5 MiB.
  int32_t overhead = 0;
  {
    Engine probe;
    ASSERT_EQ(probe.SetChannel(EntryService()), 0);
    Carousel(probe, kEntryPid, modules, true);
    ASSERT_EQ(Cached(kEntryTag, 2).size(), 400u * 1024);
    overhead = 0xA00000 - DsmReq_GetFreeMemory();
  }
  Engine engine(overhead + 1536 * 1024);
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Carousel(engine, kEntryPid, modules, true);
  ASSERT_EQ(Cached(kEntryTag, 1).size(), 600u * 1024);
  ASSERT_EQ(Cached(kEntryTag, 2).size(), 400u * 1024);
  const int32_t free = DsmReq_GetFreeMemory();
  ASSERT_NEAR(free, 1536 * 1024, 64 * 1024);
  // With about 1536 KiB free, locking module 1 would leave 936 KiB, less than the 1024 KiB
  // reserve; locking module 2 leaves 1136 KiB.
  ASSERT_LT(free - 600 * 1024, 1048576);
  ASSERT_GE(free - 400 * 1024, 1048576);
  // The reported figure already has the reserve taken off, so it is about 512 KiB here.
  EXPECT_EQ(DsmccDo_GetFreeContentsMemory(), free - 1048576);
  // The masks use the module id as event id, so the records further down tell which lock each
  // belongs to.
  for (uint16_t id : {1, 2}) ASSERT_EQ(DsmccDo_EventMask_Set(id, Mask(DSM_EV_MODULE_LOCKED, -1, id).data()), 0);
  // A refusal also raises the lock event, with status -1, and the cached copy stays at its
  // unlocked priority.
  EXPECT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 1), -1);
  EXPECT_EQ(CachePriority(kEntryTag, 1), -1);
  EXPECT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 2), 0);
  EXPECT_EQ(CachePriority(kEntryTag, 2), 127);
  ASSERT_EQ(EventCount(DSM_EV_MODULE_LOCKED), 2u);
  EXPECT_EQ(Events(DSM_EV_MODULE_LOCKED)[0].args[0], 1);
  EXPECT_EQ(Events(DSM_EV_MODULE_LOCKED)[1].args[0], 2);
  EXPECT_EQ(LockStatuses(), (std::vector<int16_t>{-1, 0}));
  // A locked module no longer counts as free, so the figure falls by its 400 KiB to about 112 KiB.
  EXPECT_EQ(DsmccDo_GetFreeContentsMemory(), free - 400 * 1024 - 1048576) << "the lock holds its module";
}

TEST(Lock, ConflictingLockFormsAreRefusedAndTheExistingLockStays) {
  // The flag cached selects where the lock is held, on the cached copy or on a request; kept is
  // the priority of the form that locked first.
  struct Case {
    const char* name;
    bool cached;
    bool firstEx, secondEx;
    int32_t kept;
  } cases[] = {
      {"Lock then LockEx, cached", true, false, true, 127},
      {"LockEx then Lock, cached", true, true, false, 255},
      {"Lock then LockEx, requested", false, false, true, 127},
      {"LockEx then Lock, requested", false, true, false, 255},
  };
  for (const Case& c : cases) {
    Engine engine;
    ASSERT_EQ(engine.SetChannel(EntryService()), 0);
    Carousel(engine, kEntryPid, {{1, 300}}, c.cached);
    auto lock = [](bool ex) {
      return ex ? DsmccDo_LockModuleOnMemoryEx(kEntryTag, 1, 0) : DsmccDo_LockModuleOnMemory(kEntryTag, 1);
    };
    ASSERT_EQ(lock(c.firstEx), 0) << c.name;
    EXPECT_EQ(lock(c.secondEx), -1) << c.name;
    EXPECT_EQ(c.cached ? CachePriority(kEntryTag, 1) : RequestPriority(kEntryTag, 1), c.kept) << c.name;
    // A cache priority never changes a lock, nor unlocking with the other form.
    EXPECT_EQ(DsmccDo_SetCachePriority(kEntryTag, 1, 5), 0) << c.name;
    EXPECT_EQ(c.firstEx ? DsmccDo_UnlockModuleOnMemory(kEntryTag, 1) : DsmccDo_UnlockModuleOnMemoryEx(kEntryTag, 1),
              -1)
        << c.name;
    EXPECT_EQ(c.cached ? CachePriority(kEntryTag, 1) : RequestPriority(kEntryTag, 1), c.kept) << c.name;
    // The right form releases it.
    EXPECT_EQ(c.firstEx ? DsmccDo_UnlockModuleOnMemoryEx(kEntryTag, 1) : DsmccDo_UnlockModuleOnMemory(kEntryTag, 1),
              0)
        << c.name;
    // Releasing leaves a cached copy in place as an ordinary one at -1, but removes a request
    // altogether, hence -100.
    EXPECT_EQ(c.cached ? CachePriority(kEntryTag, 1) : RequestPriority(kEntryTag, 1), c.cached ? -1 : -100)
        << c.name;
  }
}

TEST(Lock, ACachePriorityNeverBecomesALock) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Carousel(engine, kEntryPid, {{1, 300}, {2, 300}}, false);
  // Only module 1 gets its blocks. The DII goes out again under the same default transaction id,
  // and module 2 stays uncached.
  Carousel(engine, kEntryPid, {{1, 300}}, true);
  EXPECT_EQ(DsmccDo_SetCachePriority(kEntryTag, 1, 255), 0);
  // The priority is capped at 126, one below Lock's 127, so 255 cannot pass for a LockEx.
  EXPECT_EQ(CachePriority(kEntryTag, 1), 126);
  EXPECT_EQ(DsmccDo_SetCachePriority(kEntryTag, 2, 40), 0);
  EXPECT_EQ(RequestPriority(kEntryTag, 2), 40) << "an uncached module waits with its priority";
  EXPECT_EQ(DsmccDo_UnlockModuleOnMemory(kEntryTag, 2), 0) << "a prioritised request goes";
}

// Modules 1 and 2 are cached and 3 to 5 are still requests, so each lock form is tried in both
// places, next to a plain request and an extern carousel.
TEST(Lock, UnlockAllOfKindZeroKeepsLockExAndRequestsKindOneDropsEverything) {
  for (int kind : {0, 1}) {
    Engine engine;
    ASSERT_EQ(engine.SetChannel(Components({0x50})), 0);
    Carousel(engine, kEntryPid, {{1, 300}, {2, 300}, {3, 300}, {4, 300}, {5, 300}}, false);
    engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(300, 1)));
    engine.PutAll(kEntryPid, carousel::Blocks(2, 1, ModuleBytes(300, 2)));
    ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 1), 0);
    ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 2, 0), 0);
    ASSERT_GE(DsmccDo_Request(kEntryTag, 3), 0);
    ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 4), 0);
    ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 5, 0), 0);
    // Component 0x50 is not being received yet, so this LockEx starts an extern carousel for it.
    ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 9, 0), 0);
    ASSERT_EQ(DsmFil_Entry(DSM_EXTERN_DII_1)->componentTag, 0x50u);
    EXPECT_EQ(DsmccDo_UnlockAllModulesOnMemory(kind), 0);
    EXPECT_EQ(CachePriority(kEntryTag, 1), -1);
    // Kind 0 releases only the plain locks: module 1 falls from 127 to -1 while module 2 keeps its
    // 255.
    EXPECT_EQ(CachePriority(kEntryTag, 2), kind == 0 ? 255 : -1);
    EXPECT_EQ(RequestPriority(kEntryTag, 3), kind == 0 ? -1 : -100) << "the plain request";
    // Under kind 0 the lock goes but its request stays as a plain one: 127 becomes -1, not -100.
    EXPECT_EQ(RequestPriority(kEntryTag, 4), kind == 0 ? -1 : -100);
    EXPECT_EQ(RequestPriority(kEntryTag, 5), kind == 0 ? 255 : -100);
    EXPECT_EQ(DsmFil_HasComponent(DsmFil_Entry(DSM_EXTERN_DII_1)), kind == 0) << "the extern carousel";
    // Modules 2 and 5 both hold a LockEx on the entry component, yet exLock reads 1: it is a flag,
    // not a count.
    EXPECT_EQ(DsmFil_Entry(DSM_DEFAULT_DII)->exLock, kind == 0 ? 1u : 0u);
  }
  Engine engine;
  EXPECT_EQ(DsmccDo_UnlockAllModulesOnMemory(2), -1);
}

TEST(Lock, ExLocksOfUnseenComponentsRunOnTheTwoExternCarouselsOnly) {
  Engine engine;
  // The entry component 0x10, so that 0x40, 0x50 and 0x60 are all unseen.
  std::vector<carousel::Stream> streams = {carousel::Data(0x110, 0x10, true), carousel::Data(0x140, 0x40),
                                           carousel::Data(0x150, 0x50), carousel::Data(0x160, 0x60)};
  ASSERT_EQ(engine.SetChannel(streams, 0x10), 0);
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x40, 1, 0), 0);
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 1, 0), 0);
  EXPECT_EQ(DsmFil_Entry(DSM_EXTERN_DII_1)->componentTag, 0x40u);
  EXPECT_EQ(DsmFil_Entry(DSM_EXTERN_DII_2)->componentTag, 0x50u);
  EXPECT_EQ(DsmFil_Entry(DSM_EXTERN_DII_2)->exLock, 1u);
  // The component already has its carousel, so no further entry is taken.
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 2, 0), 0) << "a second module of a running extern carousel";
  // Both extern entries are occupied, so a third unseen component is refused.
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x60, 1, 0), -1);
  EXPECT_EQ(DsmReq_FindRequest(0x60, -1), 0) << "no request stays behind";
  // Its DII arrives and the module completes into the cache, locked.
  Carousel(engine, 0x150, {{1, 300}, {2, 300}}, true);
  // The 255 of each request passes to the cached copy when the module completes.
  EXPECT_EQ(CachePriority(0x50, 1), 255);
  EXPECT_EQ(CachePriority(0x50, 2), 255);
  // The last LockEx of the component ends its carousel.
  EXPECT_EQ(DsmccDo_UnlockModuleOnMemoryEx(0x50, 1), 0);
  // Module 2 still holds a LockEx on the component, so reception goes on after the first unlock.
  EXPECT_TRUE(DsmFil_HasComponent(DsmFil_Entry(DSM_EXTERN_DII_2)));
  EXPECT_EQ(DsmccDo_UnlockModuleOnMemoryEx(0x50, 2), 0);
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_EXTERN_DII_2)));
  EXPECT_EQ(DsmccDo_LockModuleOnMemoryEx(0x60, 1, 0), 0) << "the entry is free again";
}

TEST(Lock, AnExLockWhoseModuleLeavesTheDiiIsDroppedWithItsEvent) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  // 300 modules: more than an id table of 256 would hold.
  Dii d;
  // Ids 0 to 299 are listed, which makes 299 the last one; 400 and 401 are outside the list.
  for (uint16_t id = 0; id < 300; id++) d.modules.push_back({id, 10, 1, {}});
  engine.Put(kEntryPid, carousel::DiiSection(d));
  ASSERT_EQ(DsmccDo_EventMask_Set(1, Mask(DSM_EV_MODULE_LOCKED, -1, 400).data()), 0);
  ASSERT_EQ(DsmccDo_EventMask_Set(2, Mask(DSM_EV_MODULE_LOCKED, -1, 401).data()), 0);
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 299, 0), 0);
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 400, 0), 0);
  // Puts a request with the priority of a plain Lock straight into the list, to compare its fate
  // with the LockEx of 400.
  ASSERT_EQ(DsmReq_AddRequest(kEntryTag, 401, 0, 127, nullptr), 0);
  // The modules are the same, but the new transaction id makes this a new DII, against whose list
  // the waiting requests are checked.
  d.transaction_id = 0x80000004;
  engine.Put(kEntryPid, carousel::DiiSection(d));
  EXPECT_TRUE(Traced("<DS:REQ> DII Lists 300 Modules"));
  EXPECT_EQ(RequestPriority(kEntryTag, 299), 255) << "the 300th module is listed";
  EXPECT_EQ(RequestPriority(kEntryTag, 400), -100);
  EXPECT_EQ(RequestPriority(kEntryTag, 401), -100);
  // The dropped LockEx of 400 reports -2, the dropped plain lock of 401 reports -1.
  EXPECT_EQ(LockStatuses(), (std::vector<int16_t>{-2, -1}));
}

TEST(Lock, EnumerationListsCachedLocksThenRequests) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Carousel(engine, kEntryPid, {{1, 300}, {2, 300}, {3, 300}, {4, 300}, {5, 300}}, false);
  engine.PutAll(kEntryPid, carousel::Blocks(1, 1, ModuleBytes(300, 1)));
  engine.PutAll(kEntryPid, carousel::Blocks(2, 1, ModuleBytes(300, 2)));
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 4, 0), 0);
  ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 3), 0);
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(kEntryTag, 2, 0), 0);
  ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 1), 0);
  // A plain request is no lock, so module 5 must not turn up in the enumeration.
  ASSERT_GE(DsmccDo_Request(kEntryTag, 5), 0);
  LockModuleInfo info = {};
  EXPECT_EQ(DsmccDo_GetLockedModuleInfo(&info), -1) << "not open";
  ASSERT_EQ(DsmccDo_OpenLockedModuleInfo(), 0);
  std::vector<std::vector<int32_t>> got;
  while (DsmccDo_GetLockedModuleInfo(&info) == 1)
    got.push_back({info.fComponentTag, info.fModuleID, info.fLockedFunc, info.fModuleStatus});
  // Each row is tag, module, lock form (1 Lock, 2 LockEx) and state (1 cached, 2 requested).
  // Requests come in the order they were made, so 4 precedes 3.
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{0x40, 1, 1, 1}, {0x40, 2, 2, 1}, {0x40, 4, 2, 2}, {0x40, 3, 1, 2}}));
  // At the end of the list the answer is 0 while the enumeration is open; -1 is kept for one that
  // is not open.
  EXPECT_EQ(DsmccDo_GetLockedModuleInfo(&info), 0);
  ASSERT_EQ(DsmccDo_OpenLockedModuleInfo(), 0);
  ASSERT_EQ(DsmccDo_OpenLockedModuleInfo(), 0) << "a second open starts afresh";
  int n = 0;
  while (DsmccDo_GetLockedModuleInfo(&info) == 1) n++;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(DsmccDo_CloseLockedModuleInfo(), 0);
  EXPECT_EQ(DsmccDo_GetLockedModuleInfo(&info), -1);
}

// Version 2 is announced while version 1 is locked. The lock keeps the old bytes readable; the
// unlock discards them, and the new version has to be requested and received.
TEST(Lock, ALockedModuleOutlivesANewVersionAndTheNewCopyTakesItsPlaceOnRelease) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  Carousel(engine, kEntryPid, {{1, 5000}}, true);
  ASSERT_EQ(DsmccDo_LockModuleOnMemory(kEntryTag, 1), 0);
  Dii next;
  next.transaction_id = 0x80000004;
  next.modules = {{1, 5000, 2, {}}};
  engine.Put(kEntryPid, carousel::DiiSection(next));
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(5000, 1)) << "the locked copy stays";
  ASSERT_EQ(DsmccDo_UnlockModuleOnMemory(kEntryTag, 1), 0);
  EXPECT_EQ(Cached(kEntryTag, 1), Bytes()) << "the stale copy goes once released";
  const int id = DsmccDo_Request(kEntryTag, 1);
  ASSERT_GE(id, 0);
  // The new version is filled from seed 9 instead of 1, so the comparison tells the two copies
  // apart.
  engine.PutAll(kEntryPid, carousel::Blocks(1, 2, ModuleBytes(5000, 9)));
  EXPECT_EQ(Cached(kEntryTag, 1), ModuleBytes(5000, 9));
  EXPECT_EQ(DsmccDo_CheckData(id), 0);
}

// ------------------------------------------------------------------ certificates

Bytes Certificates(uint8_t type, uint32_t pairs) {
  // One type byte, then eight bytes for each pair: a 32-bit id and a 32-bit version. Four pairs
  // make 33 bytes.
  Bytes b = {type};
  for (uint32_t i = 0; i < pairs; i++) {
    carousel::Put32(b, 0x1000 + i);
    carousel::Put32(b, 0x2000 + i);
  }
  return b;
}

void CertificateCarousel(Engine& engine, const Bytes& descriptor) {
  Dii d;
  // Module 0xFFFF has size 0 and serves only to carry the descriptor, tagged 0xCA.
  d.modules = {{1, 10, 1, {}}, {0xFFFF, 0, 1, {{0xCA, descriptor}}}};
  engine.Put(kEntryPid, carousel::DiiSection(d));
}

// The count goes in as the number wanted and comes back as the number given, limited by the 12 an
// answer holds and by the pairs present: 20 wanted of 14 gives 12, and 12 wanted of 2 gives 2. The
// result is 1 for type 0x00, even with none wanted, 2 for type 0x80 and 0 for an empty descriptor.
TEST(Certificate, RootCertificatePairsComeFromTheDescriptorOfModuleFFFF) {
  struct Case {
    const char* name;
    Bytes descriptor;
    int32_t count;
    int result;
    int32_t answered;
  } cases[] = {
      {"three of four", Certificates(0x00, 4), 3, 1, 3},
      {"more than the answer holds", Certificates(0x00, 14), 20, 1, 12},
      {"more than the descriptor holds", Certificates(0x00, 2), 12, 1, 2},
      {"none wanted", Certificates(0x00, 2), 0, 1, 0},
      {"broadcaster type", Certificates(0x80, 2), 3, 2, 0},
      {"no pairs", Bytes{}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    Engine engine;
    ASSERT_EQ(engine.SetChannel(EntryService()), 0);
    CertificateCarousel(engine, c.descriptor);
    uint32_t ids[DSMCC_CERTIFICATES_MAX] = {}, versions[DSMCC_CERTIFICATES_MAX] = {};
    int32_t count = c.count;
    EXPECT_EQ(DsmccDo_CheckCertificateCount(ids, versions, &count), c.result) << c.name;
    EXPECT_EQ(count, c.answered) << c.name;
    // Slots past the answered count must keep their initial zero.
    for (int32_t i = 0; i < DSMCC_CERTIFICATES_MAX; i++) {
      EXPECT_EQ(ids[i], i < c.answered ? 0x1000u + i : 0u) << c.name << " " << i;
      EXPECT_EQ(versions[i], i < c.answered ? 0x2000u + i : 0u) << c.name << " " << i;
    }
  }
}

// Three stages with three answers: no component viewed gives -1, a component whose DII has not
// come gives the would-block code, and a DII without the descriptor gives 0.
TEST(Certificate, WithoutADiiOrAViewedComponentThereIsNoAnswer) {
  Engine engine;
  uint32_t ids[3], versions[3];
  EXPECT_EQ(DsmccDo_CheckCertificate(ids, versions, 3), -1) << "nothing viewed";
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  EXPECT_EQ(DsmccDo_CheckCertificate(ids, versions, 3), DSMCC_E_WOULDBLOCK);
  Carousel(engine, kEntryPid, {{1, 10}}, false);
  EXPECT_EQ(DsmccDo_CheckCertificate(ids, versions, 3), 0) << "no certificate descriptor";
}

// ------------------------------------------------------------------ notices

TEST(Notice, TheNotifiedComponentTakesOverTheReceptionThatAlreadyRunsIt) {
  // Component 0x50 can already be running on the other carousel or, through a LockEx, on an extern
  // one; the notice must take it over from either.
  for (int from : {DSM_OTHER_DII, DSM_EXTERN_DII_1}) {
    Engine engine;
    ASSERT_EQ(engine.SetChannel(Components({0x50})), 0);
    Carousel(engine, kEntryPid, {{1, 10}}, false);
    if (from == DSM_OTHER_DII) ASSERT_EQ(DsmFil_OtherCarouselStart(), 5);
    else ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 7, 0), 0);
    ASSERT_EQ(DsmFil_Entry(from)->componentTag, 0x50u);
    Carousel(engine, 0x150, {{7, 10}}, false);
    // Cleared here so that the event count at the end covers the notice alone.
    ClearRecords();
    EXPECT_EQ(DsmccDo_NotifyComponent(0x150), 0) << "the low byte is the tag";
    const DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
    EXPECT_EQ(current->componentTag, 0x50u) << from;
    // No DII is sent after the notice, so finding version 1 shows that the received table moved
    // with the component.
    EXPECT_EQ(DsmDII_GetModuleVersion(current->dii->current, current->dii->currentLength, 7), 1)
        << "the DII came along";
    EXPECT_EQ(current->exLock, from == DSM_EXTERN_DII_1 ? 1u : 0u);
    EXPECT_NE(DsmFil_Entry(from)->componentTag, 0x50u) << from;
    EXPECT_EQ(RequestPriority(0x50, 7), from == DSM_EXTERN_DII_1 ? 255 : -100) << "LockEx survives";
    EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 0u);
  }
}

TEST(Notice, APresentedComponentWithLockExMovesToAnExternCarousel) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(Components({0x50, 0x60}), kEntryTag, 0x50), 0);
  Carousel(engine, 0x150, {{7, 10}}, false);
  // The presented component is already received on the current entry, so the LockEx marks that
  // entry and starts no extern carousel.
  ASSERT_EQ(DsmccDo_LockModuleOnMemoryEx(0x50, 7, 0), 0);
  ASSERT_EQ(DsmFil_Entry(DSM_CURRENT_DII)->exLock, 1u);
  EXPECT_EQ(DsmccDo_NotifyComponent(0x60), 0);
  EXPECT_EQ(DsmFil_Entry(DSM_CURRENT_DII)->componentTag, 0x60u);
  const DsmccFilterEntry* ext = DsmFil_Entry(DSM_EXTERN_DII_1);
  EXPECT_EQ(ext->componentTag, 0x50u);
  // The displaced component keeps its lock flag and its DII in the new place, so the locked module
  // can still be received.
  EXPECT_EQ(ext->exLock, 1u);
  EXPECT_EQ(DsmDII_GetModuleVersion(ext->dii->current, ext->dii->currentLength, 7), 1);
}

TEST(Notice, LinkStatusThreeIdlesTheEngineAndUnknownStatusesChangeNothing) {
  Engine engine;
  ASSERT_EQ(engine.SetChannel(EntryService()), 0);
  EXPECT_EQ(DsmccDo_NotifyLinkStatus(2), 0);
  EXPECT_EQ(gDsmccLinkStatus, 2);
  // Values on both sides of the accepted range, and a negative one, are refused and leave the
  // stored status at 2.
  for (int32_t bad : {0, 4, -1}) {
    EXPECT_EQ(DsmccDo_NotifyLinkStatus(bad), -1);
    EXPECT_EQ(gDsmccLinkStatus, 2);
  }
  EXPECT_TRUE(DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII)));
  EXPECT_EQ(DsmccDo_NotifyLinkStatus(3), 0);
  EXPECT_FALSE(DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII))) << "idle";
  // The records were not cleared since the start, so a single one shows that neither status 2 nor
  // the refused values told the host anything.
  ASSERT_EQ(RecordCount("status"), 1u);
  EXPECT_EQ(Records("status")[0].args, (std::vector<int64_t>{0, 0})) << "the host is told";
}

}  // namespace
}  // namespace dsmtest
