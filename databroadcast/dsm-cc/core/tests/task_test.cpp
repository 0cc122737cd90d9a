// The DSM-CC task: messages through the queues, the pool of message bodies, unknown codes, the
// area, time-outs counted by the base library's timer thread, and a second start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "dsmevent.h"
#include "engine_testutil.h"

namespace dsmtest {
namespace {

// Each code is sent twice, without and with a wanted answer. The round trips show who frees the
// body: the task when no answer is wanted, the caller after reading the answer otherwise.
TEST(Task, UnknownCodesAreDroppedAndAnsweredWhenAnAnswerIsWanted) {
  Service service;
  for (int code : {0, 32, 200}) {
    for (int answer : {0, 1}) {
      DsmccMessage msg;
      uint8_t* body = nullptr;
      ASSERT_EQ(DS_MakeMsg(&msg, &body, 2, 0, answer, code, 16), 0);
      // 1234 is a marker at offset 8, the place where the answer comes back. Reading -1 there
      // later proves that the task wrote its refusal rather than returning the body untouched.
      DsmBody_Set(body, 8, 1234);
      ASSERT_EQ(DS_SndMessage(&msg), 0);
      if (answer) {
        DsmccMessage back;
        ASSERT_EQ(DS_RcvMessage(2, &back), 0);
        // The answer travels in the very block the request was sent in, so the caller frees one
        // body, not two.
        EXPECT_EQ(back.body, msg.body);
        EXPECT_EQ(DsmBody_Get(body, 8), -1) << code;
        DsmUtil_free(body);
      }
      Sync();
      EXPECT_EQ(PoolInUse(), 0) << code;
    }
    EXPECT_TRUE(Traced("DSM-CC Main: UNKnown Message [" + std::to_string(code) + "]"));
  }
  // A body too small for its code is refused the same way.
  DsmccMessage msg;
  uint8_t* body = nullptr;
  // 12 bytes are too few for a read request but still cover offset 8, so the refusal has room to
  // be written.
  ASSERT_EQ(DS_MakeMsg(&msg, &body, 2, 0, 1, DSMCC_REQ_READ, 12), 0);
  ASSERT_EQ(DS_SndMessage(&msg), 0);
  DsmccMessage back;
  ASSERT_EQ(DS_RcvMessage(2, &back), 0);
  EXPECT_EQ(DsmBody_Get(body, 8), -1);
  DsmUtil_free(body);
}

TEST(Task, AHeaderNamingNoBodyInUseIsRefusedOnReceipt) {
  Service service;
  // The pool holds 150 + 25 + 3 = 178 blocks, numbered from 0. So -1 and 178 lie just outside it
  // at either end, while 5 is a valid index whose block nobody has allocated.
  for (int32_t index : {-1, 178, 5}) {
    DsmccMessage msg = {2, 0, {0, 0}, 0, index, 16};
    ASSERT_EQ(DsmccPeer_SndMessage(&msg, 0), 16);
  }
  Sync();
  size_t refused = 0;
  // One refusal is logged for each header, so the three bad indexes must give exactly three equal
  // entries.
  for (const std::vector<int64_t>& log : Logs()) refused += log == std::vector<int64_t>{12943100, 2};
  EXPECT_EQ(refused, 3u);
}

TEST(Task, AnEmptyPoolFailsTheCallAndEveryBodyComesBack) {
  Service service;
  // One-byte requests are made until the pool answers null. They drain the larger blocks too,
  // because a small request moves up to the next size once its own is used up; that is why 178 are
  // held and not 150.
  std::vector<void*> held;
  while (void* b = DsmccPeer_MemAlloc(1)) held.push_back(b);
  EXPECT_EQ(held.size(), 178u);
  // With no body to be had, each call fails while building its message, before anything is queued.
  // The failed TaskEnd therefore leaves the task running for the request made once the blocks are
  // back.
  EXPECT_EQ(DsmccAPI_Request(kEntryTag, 1), -1);
  EXPECT_EQ(DsmccAPI_SetIdleStatus(), -1);
  EXPECT_EQ(DsmccAPI_TaskEnd(), -1);
  EXPECT_TRUE(Traced("<DS:ERR> DS_MakeMsg"));
  for (void* b : held) DsmccPeer_MemFree(b);
  EXPECT_EQ(DsmccAPI_Request(kEntryTag, 1), -1) << "no service yet";
  EXPECT_EQ(PoolInUse(), 0);
}

TEST(Task, EntryPointsCheckTheirArguments) {
  Service service;
  const Bytes pmt = carousel::Pmt(EntryService());
  const DsmccChannelInfo channel = {1, 2, 3, 0, 0, 4};
  // `big` claims more bytes than `pmt` really holds, so the length has to be refused before
  // anything is copied from the pointer.
  const DsmccPmtData empty = {pmt.data(), 0}, big = {pmt.data(), DSMCC_PMT_MAX + 1}, none = {nullptr, 10};
  EXPECT_EQ(DsmccAPI_SetChannel(&channel, kEntryTag, nullptr, &empty), -3);
  EXPECT_EQ(DsmccAPI_SetChannel(&channel, kEntryTag, nullptr, &big), -3);
  EXPECT_EQ(DsmccAPI_SetChannel(&channel, kEntryTag, nullptr, &none), -3);
  EXPECT_EQ(DsmccAPI_SetChannel(nullptr, kEntryTag, nullptr, &empty), -3);
  EXPECT_EQ(DsmccAPI_PMTChange(&big), -3);
  // A negative last argument and a zero second argument are refused in the calling thread. Zero as
  // the last argument passes this check, as the call further down shows, and is refused only by
  // the task.
  EXPECT_EQ(DsmccAPI_NotifyFilterEvent(1, 1, -1), -3);
  EXPECT_EQ(DsmccAPI_NotifyFilterEvent(1, 0, 10), -3);
  EXPECT_EQ(DsmccAPI_SetEventMask(1, nullptr), -3);
  EXPECT_EQ(DsmccAPI_GetInfo(0, nullptr), -3);
  EXPECT_EQ(DsmccAPI_Read(0, nullptr, 10), -3);
  // A null time-out record sends component -1 and 5000 ms.
  ASSERT_EQ(service.SetChannel(pmt), 0);
  EXPECT_EQ(DsmccAPI_NotifyFilterEvent(1, 7, 0), 0) << "sent; the task rejects it";
  Sync();
  // The trace mixes bases: 64 is the entry component's tag 0x40 in decimal, and ffffffff is
  // component -1 in hexadecimal.
  EXPECT_TRUE(Traced("<DS:FUNC> DoSetChannel(64)(" + std::to_string(pmt.size()) + ")(ffffffff)"));
  EXPECT_TRUE(Traced("Set DII TimeOut Value(5000ms)"));
  EXPECT_EQ(LastLog(), (std::vector<int64_t>{11111300, 0}));
  EXPECT_EQ(PoolInUse(), 0);
}

TEST(Task, WithoutItsAreaTheEngineRefusesService) {
  Options options;
  options.area_size = 0;
  Service service(options);
  EXPECT_EQ(DsmccAPI_Request(kEntryTag, 1), -1);
  // SetChannel still returns 0, since that only says the message was sent. The refusal happens on
  // the task, so it can be seen only after Sync(), as a trace and as the absence of any filter.
  ASSERT_EQ(service.SetChannel(carousel::Pmt(EntryService())), 0);
  Sync();
  EXPECT_TRUE(Traced("Fail to alloc memory for BML DSmcc"));
  EXPECT_EQ(RecordCount("filterstart"), 0u);
  int32_t npt = 5;
  EXPECT_EQ(DsmccAPI_GetNPT(&npt), -1);
}

// The entry service with module 1 (700 bytes) announced: true once its DDB filter runs.
::testing::AssertionResult AnnounceModule(Service& service) {
  if (service.SetChannel(carousel::Pmt(EntryService())) != 0) return ::testing::AssertionFailure() << "SetChannel";
  // The DII goes in only once its filter runs, so that there is a filter to take it. The waits
  // count records since the last clear, so the DDB filter is number 2; a caller that reuses a
  // running service must clear the records first.
  if (!WaitRecord("filterstart")) return ::testing::AssertionFailure() << "the DII filter";
  carousel::Dii d;
  d.modules = {{1, 700, 1, {}}};
  service.Inject(kEntryPid, carousel::DiiSection(d));
  if (!WaitRecord("filterstart", 2)) return ::testing::AssertionFailure() << "the DDB filter";
  return ::testing::AssertionSuccess();
}

// Its blocks: true once the module is in the cache.
bool SendModule(Service& service) {
  // 700 bytes fit in a single block, so one section completes the module.
  for (const Bytes& s : carousel::Blocks(1, 1, ModuleBytes(700, 3))) service.Inject(kEntryPid, s);
  return WaitUntil([] { return Traced("CacheAdd URI[40/0001]"); }, 20000);
}

TEST(Task, ASecondStartInTheSameProcessBeginsAfresh) {
  for (int round = 0; round < 3; round++) {
    // The service lives inside the loop, so each round's task and queues are torn down before the
    // next round starts its own.
    Service service;
    ASSERT_TRUE(AnnounceModule(service));
    ASSERT_TRUE(SendModule(service)) << round;
    const int id = DsmccAPI_Request(kEntryTag, 1);
    EXPECT_EQ(id, 0) << "ids start at 0 in every run";
    Bytes buffer(700);
    EXPECT_EQ(DsmccAPI_Read(id, buffer.data(), 700), 700);
    EXPECT_EQ(buffer, ModuleBytes(700, 3));
    EXPECT_EQ(DsmccAPI_Close(id), 0);
  }
}

// A restart of the engine's modules on its task (the fuzz targets' reset between runs) over a kept
// area: what the run left (cache, lock, open request, filters, heap layout) is gone, the heap is as
// the task's start left it and the next run gets the first run's answers.
TEST(Task, ARestartOnTheTaskLeavesTheEngineAsItsStartDid) {
  // Declared before the service and so destroyed after it: the area is kept from before the task
  // starts until after it has ended.
  struct KeptArea {
    KeptArea() { KeepArea(true); }
    ~KeptArea() { KeepArea(false); }
  } kept;
  Service service;
  DsmMemStats fresh = {};
  // The baseline is taken on the task's thread, which is the one that works on this heap, and
  // before any channel is set.
  RunOnTask([&] { fresh = DsmMem_Stats(); });
  int firstId = -1;
  for (int round = 0; round < 2; round++) {
    // Records and traces outlive RestartEngine(). Left in place, round 0's filter starts and
    // CacheAdd trace would satisfy the waits of round 1 before its own sections had been handled.
    ClearRecords();
    ClearTraces();
    ASSERT_TRUE(AnnounceModule(service));
    // The lock is placed before the module arrives, so the run ends with a locked module in the
    // cache for the restart to clear away.
    EXPECT_EQ(DsmccAPI_LockModuleOnMemoryEx(kEntryTag, 1, 0), 0);
    ASSERT_TRUE(SendModule(service)) << round;
    // This request is deliberately never closed. The restart has to drop it, and the read through
    // the old id below must then fail.
    const int id = DsmccAPI_Request(kEntryTag, 1);
    if (round == 0) firstId = id;
    EXPECT_EQ(id, firstId) << "request ids count from the start again";
    Bytes buffer(700);
    EXPECT_EQ(DsmccAPI_Read(id, buffer.data(), 700), 700);
    EXPECT_EQ(buffer, ModuleBytes(700, 3));

    std::string check = "not run";
    DsmMemStats left = {};
    // The callback sees the heap before the modules are ended. "not run" is there so that a
    // callback that never ran fails the comparison with the empty string, which means that no
    // fault was found.
    RestartEngine([&] {
      check = DsmMem_Check();
      left = DsmMem_Stats();
    });
    EXPECT_EQ(check, "");
    EXPECT_GT(left.used, fresh.used) << "the run held blocks";
    DsmMemStats now = {};
    RunOnTask([&] { now = DsmMem_Stats(); });
    // Comparing the largest free block and the page figures as well as the totals also catches a
    // heap that has the same bytes free but is split up differently.
    EXPECT_EQ(std::vector<uint32_t>({now.used, now.free, now.largest, now.end_page, now.tail_left, now.master_blocks}),
              std::vector<uint32_t>(
                  {fresh.used, fresh.free, fresh.largest, fresh.end_page, fresh.tail_left, fresh.master_blocks}));
    EXPECT_EQ(RecordCount("filterstop"), RecordCount("filterstart")) << "every filter the run started is stopped";
    EXPECT_TRUE(RunningTimers().empty());
    EXPECT_EQ(DsmccAPI_Request(kEntryTag, 1), -1) << "no service";
    EXPECT_LT(DsmccAPI_Read(id, buffer.data(), 700), 0) << "the request is gone";
    EXPECT_EQ(PoolInUse(), 0);
  }
}

// The lock side and the event side through the queues: masks, locks, the enumeration, the NPT and
// the certificate answer, which fills no more pairs than the descriptor carries.
TEST(Task, LocksMasksAndCertificatesTravelThroughTheQueues) {
  Service service;
  ASSERT_EQ(service.SetChannel(carousel::Pmt(EntryService())), 0);
  ASSERT_TRUE(WaitRecord("filterstart"));
  // One leading byte is followed by two pairs of 32-bit words, id then version: (0x100, 0x200) and
  // (0x101, 0x201). They travel in descriptor 0xCA of module 0xFFFF, which has no data of its own.
  Bytes certificates = {0x00};
  for (uint32_t i = 0; i < 2; i++) {
    carousel::Put32(certificates, 0x100 + i);
    carousel::Put32(certificates, 0x200 + i);
  }
  carousel::Dii d;
  d.modules = {{1, 700, 1, {}}, {0xFFFF, 0, 1, {{0xCA, certificates}}}};
  service.Inject(kEntryPid, carousel::DiiSection(d));
  ASSERT_TRUE(WaitEvent(DSM_EV_SERVICE_CHANGED));
  const Bytes mask = Mask(DSM_EV_MODULE_LOCKED, -1, 1);
  // The mask is set before the lock and the blocks, so the lock event cannot come before someone
  // has asked for it. The 21 given here comes back as the event's request id.
  ASSERT_EQ(DsmccAPI_SetEventMask(21, mask.data()), 0);
  // 0 means the lock was accepted, not that the module is in memory; the event follows once the
  // blocks have arrived.
  EXPECT_EQ(DsmccAPI_LockModuleOnMemoryEx(kEntryTag, 1, 0), 0);
  for (const Bytes& s : carousel::Blocks(1, 1, ModuleBytes(700, 3))) service.Inject(kEntryPid, s);
  ASSERT_TRUE(WaitEvent(DSM_EV_MODULE_LOCKED));
  EXPECT_EQ(Events(DSM_EV_MODULE_LOCKED)[0].args[0], 21);
  EXPECT_EQ(StatusOf(Events(DSM_EV_MODULE_LOCKED)[0]), 0);
  ASSERT_EQ(DsmccAPI_OpenLockedModuleInfo(), 0);
  LockModuleInfo info = {};
  // The enumeration gives 1 for each entry it fills in and 0 when none is left.
  EXPECT_EQ(DsmccAPI_GetLockedModuleInfo(&info), 1);
  EXPECT_EQ(std::vector<int32_t>({info.fComponentTag, info.fModuleID, info.fLockedFunc, info.fModuleStatus}),
            std::vector<int32_t>({kEntryTag, 1, 2, 1}));
  EXPECT_EQ(DsmccAPI_GetLockedModuleInfo(&info), 0);
  EXPECT_EQ(DsmccAPI_CloseLockedModuleInfo(), 0);
  uint32_t ids[5], versions[5];
  std::fill(ids, ids + 5, 0xEEEEEEEEu);
  std::fill(versions, versions + 5, 0xEEEEEEEEu);
  // The result 1 is not the number of pairs. Five slots are offered and two are filled, so slots 2
  // to 4 must keep their 0xEEEEEEEE pattern.
  EXPECT_EQ(DsmccAPI_CheckCertificate(ids, versions, 5), 1);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + 5),
            std::vector<uint32_t>({0x100, 0x101, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu}));
  EXPECT_EQ(std::vector<uint32_t>(versions, versions + 2), std::vector<uint32_t>({0x200, 0x201}));
  int32_t npt = 5;
  EXPECT_EQ(DsmccAPI_GetNPT(&npt), DSMCC_E_NOTREADY);
  EXPECT_EQ(DsmccAPI_UnlockModuleOnMemoryEx(kEntryTag, 1), 0);
  EXPECT_EQ(DsmccAPI_UnsetEventMask(21, mask.data()), 0);
  EXPECT_EQ(DsmccAPI_NotifyLinkStatus(4), 0) << "queued";
  Sync();
  EXPECT_TRUE(Traced("<DS:FUNC> DsmccDo_NotifyLinkStatus"));
}

// The reception state a tool asks for: each module the DII announced with the blocks in hand, and
// a cached module's bytes as carried, none of it changing the cache.
TEST(Task, ModuleStatesAndCachedBytesTravelThroughTheQueues) {
  Service service;
  DsmccModuleState m = {};
  EXPECT_EQ(DsmccAPI_GetModuleState(kEntryTag, 0, &m), DSMCC_E_COMPONENT_NOT_FOUND) << "no DII yet";
  ASSERT_EQ(service.SetChannel(carousel::Pmt(EntryService())), 0);
  ASSERT_TRUE(WaitRecord("filterstart"));
  carousel::Dii d;
  d.download_id = 0x3000002A;
  // Module 2 is 9000 bytes as carried and declares 20000 once expanded, so the two size fields of
  // its state must differ; module 1 has no such descriptor and reports 700 for both.
  d.modules = {{1, 700, 4, {}}, {2, 9000, 5, {carousel::Compressed(20000)}}};
  service.Inject(kEntryPid, carousel::DiiSection(d));
  // The task has handled the DII (and started the carousel's DDB filter) once it has sent its event
  // and answered a round trip.
  ASSERT_TRUE(WaitEvent(DSM_EV_SERVICE_CHANGED));
  Sync();
  const Bytes first = ModuleBytes(700, 3), second = ModuleBytes(9000, 4);
  // The task has taken the blocks once it has read them and answered a round trip.
  const uint64_t read = SectionsRead();
  for (const Bytes& s : carousel::Blocks(1, 4, first, d.download_id)) service.Inject(kEntryPid, s);
  const std::vector<Bytes> blocks = carousel::Blocks(2, 5, second, d.download_id);
  // Block 1 is held back. The state must then count 2 of 3 blocks, which shows that it counts
  // arrivals and not the highest block number.
  service.Inject(kEntryPid, blocks[0]);
  service.Inject(kEntryPid, blocks[2]);
  // Three sections are due: the one block of module 1 and blocks 0 and 2 of module 2. Being read
  // from the ring does not yet mean being handled, hence the Sync() after it.
  ASSERT_TRUE(WaitSectionsRead(read + 3));
  Sync();
  // The result is the number of announced modules, whatever the index; the index only picks which
  // one fills `m`.
  ASSERT_EQ(DsmccAPI_GetModuleState(kEntryTag, 0, &m), 2);
  EXPECT_EQ(std::vector<int64_t>({m.fDownloadID, m.fModuleID, m.fVersion, m.fSize, m.fOriginalSize, m.fCompressed,
                                  m.fBlocks, m.fBlocksReceived, m.fCached}),
            std::vector<int64_t>({0x3000002A, 1, 4, 700, 700, 0, 1, 1, 1}));
  ASSERT_EQ(DsmccAPI_GetModuleState(kEntryTag, 1, &m), 2);
  EXPECT_EQ(std::vector<int64_t>({m.fDownloadID, m.fModuleID, m.fVersion, m.fSize, m.fOriginalSize, m.fCompressed,
                                  m.fBlocks, m.fBlocksReceived, m.fCached}),
            std::vector<int64_t>({0x3000002A, 2, 5, 9000, 20000, 1, 3, 2, 0}));
  EXPECT_EQ(DsmccAPI_GetModuleState(kEntryTag, 2, &m), 2) << "past the last: the count alone";
  EXPECT_EQ(DsmccAPI_GetModuleState(0x41, 0, &m), DSMCC_E_COMPONENT_NOT_FOUND);
  EXPECT_EQ(DsmccAPI_GetModuleState(kEntryTag, 0, nullptr), DSMCC_E_ILLEGALPARAMETER);

  // A null buffer of size 0 asks for the module's size. A null buffer with any other size is an
  // error, as checked below, and a short buffer gets as many bytes as it holds.
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 1, nullptr, 0), 700);
  Bytes copy(800, 0xEE);
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 1, copy.data(), 800), 700);
  EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 700), first);
  EXPECT_EQ(copy[700], 0xEE) << "nothing past the module";
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 1, copy.data(), 10), 10);
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 2, copy.data(), 800), DSMCC_E_GENERIC) << "not complete";
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 1, nullptr, 5), DSMCC_E_ILLEGALPARAMETER);
  service.Inject(kEntryPid, blocks[1]);
  ASSERT_TRUE(WaitSectionsRead(read + 4));
  Sync();
  ASSERT_EQ(DsmccAPI_GetModuleState(kEntryTag, 1, &m), 2);
  EXPECT_EQ(m.fCached, 1);
  EXPECT_EQ(m.fBlocksReceived, 3);
  Bytes whole(9000);
  // The copy has the 9000 carried bytes and not the declared 20000: nothing is expanded on the way
  // out.
  EXPECT_EQ(DsmccAPI_CopyModule(kEntryTag, 2, whole.data(), 9000), 9000);
  EXPECT_EQ(whole, second);
  EXPECT_EQ(PoolInUse(), 0);
}

// Synchronous calls from several threads: each caller gets its own answer.
TEST(Task, SynchronousCallersAreServedOneAtATime) {
  Service service;
  ASSERT_EQ(service.SetChannel(carousel::Pmt(EntryService())), 0);
  ASSERT_TRUE(WaitRecord("filterstart"));
  carousel::Dii d;
  // Size and contents both depend on the id (module 3 has 3000 bytes made from seed 3), so an
  // answer delivered to the wrong caller shows up in either.
  for (uint16_t id = 1; id <= 4; id++) d.modules.push_back({id, static_cast<uint32_t>(1000 * id), 1, {}});
  service.Inject(kEntryPid, carousel::DiiSection(d));
  ASSERT_TRUE(WaitRecord("filterstart", 2));
  for (uint16_t id = 1; id <= 4; id++)
    for (const Bytes& s : carousel::Blocks(id, 1, ModuleBytes(1000 * id, static_cast<uint8_t>(id)))) service.Inject(kEntryPid, s);
  // All four modules must be cached before the threads start, so that a failed call points to
  // mixed-up answers and not to a module still on its way.
  ASSERT_TRUE(WaitUntil([] { return TraceCount("CacheAdd URI[40/") >= 4; }, 20000));
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; t++) {
    callers.emplace_back([t, &wrong] {
      const int id = t + 1;
      for (int round = 0; round < 25; round++) {
        const int request = DsmccAPI_Request(kEntryTag, id);
        DSMCCModuleInfo info = {};
        Bytes buffer(5000);
        // The checks stop at the first failure, so a negative request id is never passed on. The
        // 5000-byte buffer exceeds the largest module, 4000 bytes, so each read must return the
        // exact module size.
        if (request < 0 || DsmccAPI_CheckData(request) != 0 || DsmccAPI_GetInfo(request, &info) != 0 ||
            info.fModuleSize != 1000 * id ||
            DsmccAPI_Read(request, buffer.data(), static_cast<int32_t>(buffer.size())) != 1000 * id ||
            Bytes(buffer.begin(), buffer.begin() + 1000 * id) != ModuleBytes(1000 * id, static_cast<uint8_t>(id)) ||
            DsmccAPI_Close(request) != 0)
          wrong++;
      }
    });
  }
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(wrong, 0);
  Sync();
  EXPECT_EQ(PoolInUse(), 0);
}

// The presented component's DII does not come: the base library's timer thread ends the wait and
// the browser is sent to the entry component.
TEST(Task, ThePresentedComponentsDiiTimesOut) {
  Service service;
  std::vector<carousel::Stream> streams = EntryService();
  streams.push_back(carousel::Data(0x150, 0x50));
  // The pair is the presented component and its DII time-out in milliseconds. Only the entry
  // component's DII is sent below, so the wait for 0x50 can end only by expiry.
  const int32_t current[2] = {0x50, 1000};
  ASSERT_EQ(service.SetChannel(carousel::Pmt(streams), kEntryTag, current), 0);
  ASSERT_TRUE(WaitRecord("filterstart", 2));
  carousel::Dii d;
  d.modules = {{1, 100, 1, {}}};
  service.Inject(kEntryPid, carousel::DiiSection(d));
  ASSERT_TRUE(WaitRecord("timeropen"));
  ASSERT_EQ(Records("timeropen")[0].args[1], 1000);
  Sync();
  EXPECT_EQ(EventCount(DSM_EV_SERVICE_CHANGED), 0u) << "the browser waits for the presented component";
  // A second of the platform clock later the timer thread reports the expiry.
  ASSERT_TRUE(WaitUntil([] { return Traced("Rcv Timeout CurrentComp:50"); }, 60000));
  ASSERT_TRUE(WaitEvent(DSM_EV_SERVICE_CHANGED));
  // Offset 16 of the event body holds the component the browser is sent to: the entry component,
  // not 0x50.
  EXPECT_EQ(DsmBody_Get(Events(DSM_EV_SERVICE_CHANGED)[0].body.data(), 16), kEntryTag);
  Sync();
  EXPECT_TRUE(RunningTimers().empty());
}

}  // namespace
}  // namespace dsmtest
