// The DSM-CC engine's porting layer: the message pool, the two queues, the engine's area, its
// events, the STC and the stop report with the tunes and the power-off it continues.
#include <sys/msg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "dbhost_internal.h"
#include "dsmcc_peer.h"
#include "host_fakes.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace {

// The pool, the queues, the browser's event queue and the halt reason are shared by the whole
// process, so each test starts with newly opened queues and every block free.
class DsmccPeer : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    BMLEM_Initialize();
    dbhost::OpenDsmccQueues();
  }
  // A test may install a notifier that reaches its own local variables, so it must be gone before
  // the next test. A halt reason left behind could make a later stop report continue a tune.
  void TearDown() override {
    dbhost::RemoveDsmccQueues();
    Peer_SetHaltParameter(PEER_HALT_NONE);
    Peer_SetBrowserReadyNotifier(nullptr);
    BMLEM_Initialize();
  }
};

// The index gives the class: 0 to 149 hold 32 bytes, 150 to 174 hold 512 and 175 to 177 hold 2048.
// A request skips classes that are too small and moves up when one is used up: with 150 small and
// 25 middle blocks held, 32 bytes land in block 175.
TEST_F(DsmccPeer, PoolTakesTheFirstFreeBlockThatIsLargeEnough) {
  struct Case {
    int32_t size;
    int held_small, held_middle, held_large;  // blocks taken before, per class
    int32_t index;                            // pool index expected, -1 none
  } cases[] = {
      {1, 0, 0, 0, 0},          {32, 0, 0, 0, 0},          {33, 0, 0, 0, 150},      {512, 0, 0, 0, 150},
      {513, 0, 0, 0, 175},      {2048, 0, 0, 0, 175},      {2049, 0, 0, 0, -1},     {32, 150, 0, 0, 150},
      {32, 150, 25, 0, 175},    {32, 150, 25, 3, -1},      {2048, 0, 0, 3, -1},     {600, 0, 0, 2, 177},
  };
  for (const Case& c : cases) {
    dbhost::OpenDsmccQueues();  // every block free
    for (int i = 0; i < c.held_small; i++) ASSERT_NE(nullptr, DsmccPeer_MemAlloc(32));
    for (int i = 0; i < c.held_middle; i++) ASSERT_NE(nullptr, DsmccPeer_MemAlloc(512));
    for (int i = 0; i < c.held_large; i++) ASSERT_NE(nullptr, DsmccPeer_MemAlloc(2048));
    void* block = DsmccPeer_MemAlloc(c.size);
    EXPECT_EQ(c.index, block ? DsmccPeer_MemIndex(block) : -1) << "size " << c.size;
    if (block) {
      EXPECT_EQ(block, DsmccPeer_MemAddress(c.index, c.size));
    }
  }
}

TEST_F(DsmccPeer, FreeIgnoresAddressesThatAreNoBlock) {
  auto* block = static_cast<uint8_t*>(DsmccPeer_MemAlloc(512));
  ASSERT_NE(nullptr, block);
  const int32_t index = DsmccPeer_MemIndex(block);
  // Only the exact start address frees a block. A pointer inside it, a stack address and null are
  // ignored, which the unchanged index below shows.
  DsmccPeer_MemFree(block + 1);
  int local = 0;
  DsmccPeer_MemFree(&local);
  DsmccPeer_MemFree(nullptr);
  EXPECT_EQ(index, DsmccPeer_MemIndex(block));
  DsmccPeer_MemFree(block);
  EXPECT_EQ(-1, DsmccPeer_MemIndex(block));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(index, 1));  // a freed block no longer resolves
}

TEST_F(DsmccPeer, AddressOfAnIndexChecksUseAndSize) {
  void* block = DsmccPeer_MemAlloc(32);
  const int32_t index = DsmccPeer_MemIndex(block);
  EXPECT_EQ(block, DsmccPeer_MemAddress(index, 32));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(index, 33));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(index, -1));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(-1, 1));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(178, 1));
  EXPECT_EQ(nullptr, DsmccPeer_MemAddress(index + 1, 1));  // not in use
}

TEST_F(DsmccPeer, HeadersTravelOnTheQueueOfTheirReceiverWithThePoolIndex) {
  // 100 bytes take a middle block. The header carries only its index and size while the body stays
  // in place, so the same block can be sent to both receivers in turn.
  void* body = DsmccPeer_MemAlloc(100);
  std::memcpy(body, "request", 8);
  for (uint8_t receiver : {0, 2}) {
    DsmccMessage out{};
    out.sender = 3;
    out.receiver = receiver;
    out.body = DsmccPeer_MemIndex(body);
    out.size = 100;
    // A send returns the header's size, not a status: 100 here, and 0 for the empty messages in
    // the tests below. A successful receive returns 0.
    EXPECT_EQ(100, DsmccPeer_SndMessage(&out, 0));
    DsmccMessage in{};
    in.receiver = receiver;
    ASSERT_EQ(0, DsmccPeer_RcvMessage(&in, 0));
    EXPECT_EQ(0, std::memcmp(&out, &in, sizeof in));
    EXPECT_STREQ("request", static_cast<const char*>(DsmccPeer_MemAddress(in.body, in.size)));
  }
}

TEST_F(DsmccPeer, AReceiverWithoutQueueSendsNothing) {
  for (uint8_t receiver : {1, 3, 4, 255}) {
    DsmccMessage m{};
    m.receiver = receiver;
    EXPECT_EQ(-1, DsmccPeer_SndMessage(&m, 0));
    EXPECT_EQ(-1, DsmccPeer_RcvMessage(&m, 0));
  }
  struct msqid_ds info;
  ASSERT_EQ(0, msgctl(msgget(plat::IpcKey(257), 0), IPC_STAT, &info));
  EXPECT_EQ(0u, info.msg_qnum);
}

TEST_F(DsmccPeer, QueuesAreTheSetsOwnAndStartEmpty) {
  DsmccMessage m{};
  m.receiver = 0;
  ASSERT_EQ(0, DsmccPeer_SndMessage(&m, 0));
  dbhost::OpenDsmccQueues();  // a new power-on drops what an earlier run left
  for (int key : {257, 258}) {
    struct msqid_ds info;
    const int id = msgget(plat::IpcKey(key), 0);
    ASSERT_GE(id, 0) << key;
    ASSERT_EQ(0, msgctl(id, IPC_STAT, &info));
    EXPECT_EQ(0600u, info.msg_perm.mode & 0777u) << key;
    EXPECT_EQ(0u, info.msg_qnum) << key;
  }
}

TEST_F(DsmccPeer, ATaskStartedWithoutPowerOnOpensTheQueuesAndOneAfterItKeepsWhatWaits) {
  DsmccMessage m{};
  m.receiver = 0;
  ASSERT_EQ(0, DsmccPeer_SndMessage(&m, 0));  // sent before the task started
  // The queues exist here, so they are kept and the waiting message can still be received. After
  // RemoveDsmccQueues the same call has to create them, which is why the send fails before it and
  // works after it.
  ASSERT_EQ(0, DsmccPeer_Initialize());
  ASSERT_EQ(0, DsmccPeer_RcvMessage(&m, 0));
  dbhost::RemoveDsmccQueues();
  EXPECT_EQ(-1, DsmccPeer_SndMessage(&m, 0));
  ASSERT_EQ(0, DsmccPeer_Initialize());
  EXPECT_EQ(0, DsmccPeer_SndMessage(&m, 0));
}

TEST_F(DsmccPeer, TheAreaIsTenMegabytesOrNothing) {
  void* area = nullptr;
  int32_t size = -1;
  ASSERT_EQ(0, DsmccPeer_Memory_Initialize(&area, &size));
  EXPECT_EQ(0xA00000, size);
  // 0xA00000 is 10 * 1024 * 1024 = 10485760 bytes; writing the last one shows that the whole
  // reported size is usable.
  static_cast<uint8_t*>(area)[size - 1] = 1;
  DsmccPeer_Memory_Finalize();
  Corv_Util_MallocInjectFailure("DsmccArea", 0, 1);
  EXPECT_EQ(-1, DsmccPeer_Memory_Initialize(&area, &size));
  // The variable still held 0xA00000 from the first call, so 0 shows that a failed call overwrites
  // it and no caller goes on with a stale size.
  EXPECT_EQ(0, size);
  Corv_Util_MallocInjectFailure(nullptr, 0, 0);
  DsmccPeer_Memory_Finalize();  // none: nothing to free
}

TEST_F(DsmccPeer, EngineEventsReachTheBrowserWithTheirMaskId) {
  uint8_t body[DSMCC_EVENT_BODY] = {};
  // 9001 passes the browser's filter without a mask, so the event is queued although none was set.
  // The type sits in the first four bytes of the body.
  const int32_t type = 9001;
  std::memcpy(body, &type, 4);
  body[100] = 0x5A;
  EXPECT_EQ(-3, DsmccPeer_AddEvent(12, nullptr));
  EXPECT_EQ(0, DsmccPeer_AddEvent(12, body));
  int32_t mask_id = 0;
  uint8_t got[SLIM_DTV_EVENT_BODY];
  ASSERT_EQ(1, dtvEvent_GetPeer(&mask_id, got, 0));
  EXPECT_EQ(12, mask_id);
  EXPECT_EQ(0, std::memcmp(body, got, sizeof got));
  for (int i = 0; i < BML_EVENT_QUEUE_SIZE; i++) ASSERT_EQ(0, DsmccPeer_AddEvent(1, body));
  EXPECT_EQ(-1, DsmccPeer_AddEvent(1, body));  // the queue is full
}

TEST_F(DsmccPeer, StcIsThePcrBaseOfThirtyThreeBits) {
  struct Case {
    uint64_t base;
    uint32_t high, low;
  } cases[] = {{0, 0, 0}, {0x123456789ull, 1, 0x23456789u}, {0x1FFFFFFFFull, 1, 0xFFFFFFFFu}, {90000, 0, 90000}};
  for (const Case& c : cases) {
    // 299 is the largest extension, so the division by 300 must round down: 90000 * 300 + 299 =
    // 27000299 has to read back as 90000. Element 0 takes bit 32 and element 1 the low 32 bits, so
    // 0x123456789 gives 1 and 0x23456789.
    hostfake::SetSwStc(c.base * 300 + 299);  // the 27 MHz clock: base and extension
    uint32_t stc[2] = {7, 7};
    ASSERT_EQ(0, DsmccPeer_GetSTC(stc));
    EXPECT_EQ(c.high, stc[0]);
    EXPECT_EQ(c.low, stc[1]);
  }
  hostfake::SetSwStc(0, false);
  uint32_t stc[2];
  EXPECT_EQ(-1, DsmccPeer_GetSTC(stc));
}

// The engine's stop report by halt reason: the tune or notification it continues, and the tune
// state back at a tune start in every case.
TEST_F(DsmccPeer, StopReportContinuesByHaltReasonAndResetsTheTuneState) {
  int ready = 0;
  static int* ready_count = nullptr;
  ready_count = &ready;
  Peer_SetBrowserReadyNotifier([] { ++*ready_count; });
  // In the expected tunes the first number follows from the network (7 and 6 give 155, 4 gives
  // 154, 0x7FE0 gives 113). The second is the service of the stored request that the reason
  // selects: 0x0400 for the plain tune, 0x0500 for the component tune.
  struct Case {
    uint8_t reason;
    int32_t network;
    std::vector<std::pair<uint32_t, uint32_t>> tunes;
    int ready;
  } cases[] = {
      {PEER_HALT_TUNE, 7, {{155, 0x0400}}, 0},     {PEER_HALT_TUNE, 6, {{155, 0x0400}}, 0},
      {PEER_HALT_TUNE, 4, {{154, 0x0400}}, 0},     {PEER_HALT_TUNE, 0x7FE0, {{113, 0x0400}}, 0},
      {PEER_HALT_COMPONENT, 4, {{154, 0x0500}}, 0}, {PEER_HALT_PLAIN, 7, {}, 1},
      {PEER_HALT_NONE, 7, {}, 0},                   {'9', 7, {}, 0},
  };
  for (const Case& c : cases) {
    hostfake::Reset();
    ready = 0;
    dbhost::OpenDsmccQueues();
    dtvEPG_TuneInit();
    ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_TunePeer(c.network, 0x10, 0x0400));
    ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_TuneToComponentPeer(c.network, 0x11, 0x0500, 0, 0, -2, 0x41));
    // This must come after the two requests, because each of them sets a halt reason of its own.
    Peer_SetHaltParameter(c.reason);
    setPeer_SetChanelSt(1);
    EXPECT_EQ(0, DsmccPeer_NotifyStatus(0, 0));
    EXPECT_EQ(c.tunes, hostfake::Tunes()) << c.reason;
    EXPECT_EQ(c.ready, ready) << c.reason;
    EXPECT_EQ(PEER_HALT_NONE, Peer_GetHaltParameter());
    EXPECT_EQ(0, getPeer_SetChanelSt());
  }
}

// The request does not tune yet: it stores the three IDs, sets the reason and asks the engine to
// go idle. The engine's stop report is what continues the tune later.
TEST_F(DsmccPeer, ATuneRequestPutsTheEngineIdleWithItsReason) {
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_TunePeer(7, 0x6020, 0x00F1));
  EXPECT_EQ(PEER_HALT_TUNE, Peer_GetHaltParameter());
  const PeerEpgTune tune = Peer_GetEpgTune();
  EXPECT_EQ(7, tune.fOriginalNetworkID);
  EXPECT_EQ(0x6020, tune.fTransportStreamID);
  EXPECT_EQ(0x00F1, tune.fServiceID);
  DsmccMessage m{};
  m.receiver = 0;
  ASSERT_EQ(0, DsmccPeer_RcvMessage(&m, 0));
  const auto* body = static_cast<const uint8_t*>(DsmccPeer_MemAddress(m.body, m.size));
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(DSMCC_REQ_SET_IDLE, body[0]);
  DsmccPeer_MemFree(const_cast<uint8_t*>(body));

  dbhost::RemoveDsmccQueues();
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_TunePeer(7, 0x6020, 0x00F1));  // the engine cannot be reached
}

// Taking a request also removes it: the first take returns 1 with fPending already 0, the second
// returns 0, so one request cannot be tuned twice.
TEST_F(DsmccPeer, ComponentTuneIsTakenOnce) {
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_TuneToComponentPeer(4, 0x4010, 0x0101, 1, 0x1234, 5, 0x42));
  EXPECT_EQ(PEER_HALT_COMPONENT, Peer_GetHaltParameter());
  PeerComponentTune tune{};
  ASSERT_EQ(1, Peer_TakeComponentTune(&tune));
  EXPECT_EQ(0x42, tune.fComponentTag);
  EXPECT_EQ(0x1234, tune.fContentID);
  EXPECT_EQ(0, tune.fPending);
  EXPECT_EQ(0, Peer_TakeComponentTune(&tune));
}

// The power-off hand-shake: the engine's stop with the power-off reason ends it with '2'; without
// it the tenth tick of the platform clock ends it with '3'.
class PowerOff : public DsmccPeer {
 protected:
  void SetUp() override {
    DsmccPeer::SetUp();
    ASSERT_EQ(0, PeerDsmccQueReg());
  }
  void TearDown() override {
    dbhost::RemoveHostQueues();
    DsmccPeer::TearDown();
  }
};

TEST_F(PowerOff, TheEnginesStopEndsItAsDone) {
  plat::ScopedManualClock clock;
  auto off = std::async(std::launch::async, [] { return Peer_PowerOff(); });
  // The DSM-CC task receives the idle request; the engine then reports its stop.
  DsmccMessage m{};
  m.receiver = 0;
  ASSERT_EQ(0, DsmccPeer_RcvMessage(&m, 0));
  // Peer_PowerOff runs on the other thread. It sets its reason before it sends the idle request,
  // so once that request has arrived the reason can be checked.
  EXPECT_EQ(PEER_HALT_POWEROFF, Peer_GetHaltParameter());
  DsmccPeer_NotifyStatus(0, 0);
  EXPECT_EQ(PEER_POWEROFF_DONE, off.get());
  EXPECT_EQ(PEER_HALT_NONE, Peer_GetHaltParameter());
}

TEST_F(PowerOff, TheTenthTickEndsItAsTimedOut) {
  plat::ScopedManualClock clock;
  Peer_Poweroff_timer();  // before a power-off: nothing
  ASSERT_EQ(0, PeerSndMsg(PEER_POWEROFF_DONE));  // late, from an earlier power-off
  // The late '2' queued above must be discarded by Peer_PowerOff; if it were taken as the answer,
  // the result would be done and not timed out.
  auto off = std::async(std::launch::async, [] { return Peer_PowerOff(); });
  for (int tick = 1; tick <= 9; tick++) {
    // Time may move only once the other thread waits on the clock, or the tick could pass
    // unnoticed. The second wait for a waiter shows that the tick was handled and a new wait has
    // begun.
    ASSERT_TRUE(clock->WaitForWaiters(1));
    clock->AdvanceMs(PEER_POWEROFF_TICK_MS);
    ASSERT_TRUE(clock->WaitForWaiters(1)) << tick;
    EXPECT_EQ(std::future_status::timeout, off.wait_for(std::chrono::milliseconds(1))) << tick;
  }
  clock->AdvanceMs(PEER_POWEROFF_TICK_MS);
  EXPECT_EQ(PEER_POWEROFF_TIMEOUT, off.get());
}

}  // namespace
