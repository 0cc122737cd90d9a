// The browser's event queue: capacity and order, the filter of notifications by mask, masks kept
// here or forwarded to the DSM-CC engine, the halt, the used-key list and the waits.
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

using dbhost::SetBodyHalf;
using dbhost::SetBodyWord;

// The type is word 0 of the body and everything after it stays zero. Many tests pass 401, a type
// that is queued without any mask.
SlimDtvEvent Event(int32_t type, int32_t mask_id = 0) {
  SlimDtvEvent e{};
  e.fMaskId = mask_id;
  e.fBody[0] = type;
  return e;
}

// Serves for masks as well as events, since the filter compares the same fields on both sides: the
// tag word at byte 8 and the language half-word at byte 12.
SlimDtvEvent CaptionEvent(int32_t tag, int16_t language) {
  SlimDtvEvent e = Event(SLIM_DTV_EVENT_CCSTATUSCHANGED);
  SetBodyHalf(e.fBody, 4, 1);
  SetBodyWord(e.fBody, 8, tag);
  SetBodyHalf(e.fBody, 12, language);
  return e;
}

int Add(SlimDtvEvent e) { return Peer_EventManagerAddEvent(&e); }

// A sleep of 0 never waits, so the loop ends at the first empty poll. Word 1 is collected because
// the order test puts its running number there.
std::vector<int32_t> Drain() {
  std::vector<int32_t> out;
  SlimDtvEvent e;
  while (EQ_PopEventFromBMLEventQueue(&e, 0)) out.push_back(e.fBody[1]);
  return out;
}

// Queue, masks and hooks outlive a test, so they are reset on both sides of it. The DSM-CC queues
// are not opened here: a test that forwards masks opens and removes them itself.
class EventQueue : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
  }
  void TearDown() override {
    BMLEM_Initialize();
    Peer_SetModuleHooks(nullptr);
  }
};

TEST_F(EventQueue, TwentyEventsFitInOrderAcrossTheWrapAndTheTwentyFirstIsRefused) {
  // Move the ring's indices so the twenty events wrap from slot 19 to slot 0.
  for (int i = 0; i < 7; i++) ASSERT_EQ(1, Add(Event(401)));
  ASSERT_EQ(7u, Drain().size());
  for (int32_t i = 0; i < BML_EVENT_QUEUE_SIZE; i++) {
    SlimDtvEvent e = Event(401);
    e.fBody[1] = i;
    ASSERT_EQ(1, Peer_EventManagerAddEvent(&e)) << i;
  }
  SlimDtvEvent extra = Event(401);
  extra.fBody[1] = 99;
  EXPECT_EQ(0, Peer_EventManagerAddEvent(&extra));
  SlimDtvEvent first;
  ASSERT_EQ(1, EQ_PopEventFromBMLEventQueue(&first, 0));
  EXPECT_EQ(0, first.fBody[1]);
  EXPECT_EQ(1, Peer_EventManagerAddEvent(&extra));  // room again after one pop
  // After one pop and one late add the order is 1 to 19 and then 99: the refused attempt left
  // nothing behind, and the freed slot went to the newest event.
  std::vector<int32_t> expected;
  for (int32_t i = 1; i < BML_EVENT_QUEUE_SIZE; i++) expected.push_back(i);
  expected.push_back(99);
  EXPECT_EQ(expected, Drain());
}

// The same 0 is returned for a full queue and for an event the filter drops, so a caller cannot
// tell these cases apart by the result.
TEST_F(EventQueue, NullEventIsRefused) { EXPECT_EQ(0, Peer_EventManagerAddEvent(nullptr)); }

TEST_F(EventQueue, CaptionStatusEventsPassOnlyAMatchingMask) {
  // In a mask, -2 stands for any tag and 255 for any language, and both fields have to pass. Mask
  // -2/1 against event 9/2 passes on the tag but fails on the language, so the event is dropped.
  struct Case {
    bool mask_set;
    int32_t mask_tag;
    int16_t mask_language;
    int32_t event_tag;
    int16_t event_language;
    bool kept;
  } cases[] = {
      {false, 0, 0, 5, 1, false},     // no mask: dropped
      {true, -2, 255, 5, 1, true},    // any tag, any language
      {true, 5, 255, 5, 3, true},     // tag matches
      {true, 5, 255, 6, 3, false},    // tag differs
      {true, -2, 1, 9, 1, true},      // language matches
      {true, -2, 1, 9, 2, false},     // language differs
      {true, 5, 2, 5, 2, true},       // both match
  };
  for (const Case& c : cases) {
    BMLEM_Initialize();
    if (c.mask_set) {
      SlimDtvEvent mask = CaptionEvent(c.mask_tag, c.mask_language);
      ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(77, mask.fBody));
    }
    const SlimDtvEvent e = CaptionEvent(c.event_tag, c.event_language);
    EXPECT_EQ(c.kept ? 1 : 0, Peer_EventManagerAddEvent(&e))
        << "mask " << c.mask_set << " " << c.mask_tag << "/" << c.mask_language << " event " << c.event_tag << "/"
        << c.event_language;
  }
}

TEST_F(EventQueue, NotificationsWithoutTheirMaskAreDroppedOthersAreKept) {
  // The filter drops only types it knows to need a mask. An unknown type such as 12345 is queued,
  // so a new type gets through until the filter is told about it.
  struct Case {
    int32_t type;
    bool needs_mask;
  } cases[] = {{9006, true},  {9008, true},  {9009, true},  {9003, false}, {11003, false}, {401, false},
               {9001, false}, {11007, false}, {11000, false}, {12345, false}};
  for (const Case& c : cases) {
    BMLEM_Initialize();
    EXPECT_EQ(c.needs_mask ? 0 : 1, Add(Event(c.type))) << c.type;
    if (!c.needs_mask) continue;
    ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(5, Event(c.type).fBody));
    EXPECT_EQ(1, Add(Event(c.type))) << c.type << " with its mask";
  }
}

// The messages waiting on the DSM-CC task's request queue: their request codes (the body's byte 0).
std::vector<int> RequestCodes() {
  std::vector<int> codes;
  // Without IPC_CREAT this only looks the queue up. If it does not exist the list comes back empty
  // and no queue is created by the check.
  const int id = msgget(plat::IpcKey(257), 0);
  if (id < 0) return codes;
  struct {
    long mtype;
    DsmccMessage header;
  } m;
  while (msgrcv(id, &m, sizeof m.header, 0, IPC_NOWAIT) >= 0) {
    void* body = DsmccPeer_MemAddress(m.header.body, m.header.size);
    codes.push_back(body ? static_cast<const uint8_t*>(body)[0] : -1);
    // Whoever reads a message gives its block back; otherwise every request read here would keep
    // one block of the pool in use.
    if (body) DsmccPeer_MemFree(body);
  }
  return codes;
}

TEST_F(EventQueue, EngineEventMasksGoToTheDsmccEngineOthersStayHere) {
  dbhost::OpenDsmccQueues();
  struct Case {
    int32_t type;
    bool forwarded;
  } cases[] = {{9000, true},  {9001, true},  {9002, true},  {9004, true},  {9007, true},
               {11001, true}, {11002, true}, {11004, true}, {9005, false}, {9009, false}};
  for (const Case& c : cases) {
    BMLEM_Initialize();
    RequestCodes();
    EXPECT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(31, Event(c.type).fBody));
    // A mask is kept in one place only: a forwarded one reads as not set here, and one kept here
    // sends no request. The unset below takes the same way as the set.
    EXPECT_EQ(c.forwarded ? 0 : 1, pvEJC_isMaskSet(c.type)) << c.type;
    EXPECT_EQ(c.forwarded ? std::vector<int>{DSMCC_REQ_SET_EVENT_MASK} : std::vector<int>{}, RequestCodes())
        << c.type;
    EXPECT_EQ(SLIM_E_DTV_OK, dtvEvent_UnsetEventMaskPeer(31, Event(c.type).fBody)) << c.type;
    EXPECT_EQ(0, pvEJC_isMaskSet(c.type));
    EXPECT_EQ(c.forwarded ? std::vector<int>{DSMCC_REQ_UNSET_EVENT_MASK} : std::vector<int>{}, RequestCodes());
  }
  // Every mask has been unset by now, yet the clear still goes out, as exactly one request.
  EXPECT_EQ(SLIM_E_DTV_OK, dtvEvent_ClearEventMaskPeer());
  EXPECT_EQ(std::vector<int>{DSMCC_REQ_CLEAR_EVENT_MASK}, RequestCodes());
  dbhost::RemoveDsmccQueues();
}

TEST_F(EventQueue, UnsetOfAnIdNeverSetIsRefusedAndChangesNothing) {
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(8, Event(9009).fBody));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEvent_UnsetEventMaskPeer(9, Event(9009).fBody));
  EXPECT_EQ(1, pvEJC_isMaskSet(9009));
  // A second set for the type replaces the first: its id is the one that unsets it.
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(10, Event(9009).fBody));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEvent_UnsetEventMaskPeer(8, Event(9009).fBody));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvEvent_UnsetEventMaskPeer(10, Event(9009).fBody));
  EXPECT_EQ(0, pvEJC_isMaskSet(9009));
}

TEST_F(EventQueue, AMaskForATypeWithoutSlotIsRefusedAndStoresNothing) {
  // An event of type 12345 passes the filter, but a mask for it has no slot. The loop below looks
  // for a mask stored under some other type by mistake.
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEvent_SetEventMaskPeer(4, Event(12345).fBody));
  for (int32_t type : {401, 402, 9005, 9009, 10000, 11007}) EXPECT_EQ(0, pvEJC_isMaskSet(type)) << type;
}

TEST_F(EventQueue, HaltLeavesExactlyOneHaltEventAndNoMasks) {
  hostfake::ClearCalls();
  const DbHostModuleHooks hooks = hostfake::RecordingHooks();
  Peer_SetModuleHooks(&hooks);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(3, Event(9009).fBody));
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetUsedKeyListPeer(3));
  for (int i = 0; i < 4; i++) Add(Event(401));
  bml_send_halt_event();
  EXPECT_EQ(0, pvEJC_isMaskSet(9009));
  // This key is needed under list 3, as the next test shows, so 0 here means that the halt emptied
  // the used-key list as well.
  EXPECT_EQ(0, bml_need_this_key(0x10062));
  int32_t mask_id = -1;
  uint8_t body[SLIM_DTV_EVENT_BODY];
  ASSERT_EQ(1, dtvEvent_GetPeer(&mask_id, body, 0));
  EXPECT_EQ(0, mask_id);
  EXPECT_EQ(SLIM_DTV_EVENT_HALT, dbhost::BodyWord(body, 0));
  EXPECT_EQ(1, dbhost::BodyHalf(body, 4));
  EXPECT_EQ(0x30, dbhost::BodyWord(body, 8));
  EXPECT_EQ(std::vector<std::string>{"HideStill"}, hostfake::Calls());  // taking it hides the still plane
  EXPECT_EQ(0, dtvEvent_GetPeer(&mask_id, body, 0));
}

// The list is a set of bits, and a key is needed when the bit of its group is set. List 3 covers
// 0x10062 but not 0x10063; list 0xC turns that round, which also shows that a new list replaces
// the old one.
TEST_F(EventQueue, KeysAreNeededByTheirGroupInTheUsedKeyList) {
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetUsedKeyListPeer(3));
  struct Case {
    uint32_t key;
    int needed;
  } cases[] = {{0x10062, 1}, {0x10063, 0}, {0x1001C, 1}, {0x1001F, 1}, {0x10030, 0},
               {0x1003C, 0}, {0x10071, 1}, {0x12345, 0}, {0x1003D, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.needed, bml_need_this_key(c.key)) << std::hex << c.key;
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetUsedKeyListPeer(0xC));
  EXPECT_EQ(1, bml_need_this_key(0x10063));
  EXPECT_EQ(1, bml_need_this_key(0x10035));
  EXPECT_EQ(0, bml_need_this_key(0x10062));
}

TEST_F(EventQueue, KeyPathSwitchesBetweenBrowserAndMenus) {
  RCS_SetRmtCtlEventSwitchPath(0);
  EXPECT_EQ(0, RCS_GetRmtCtlEventSwitchPath());
  // 7 reads back as 1: the setter reduces a nonzero value to the plain switch position.
  RCS_SetRmtCtlEventSwitchPath(7);
  EXPECT_EQ(1, RCS_GetRmtCtlEventSwitchPath());
}

// Polls of an empty queue on the manual clock: which return at once and which wait.
TEST_F(EventQueue, EmptyPollsReturnAtOnceOrWaitBySleep) {
  plat::ScopedManualClock clock;
  SlimDtvEvent e;
  // Sleeps that never wait on an empty queue.
  for (int32_t sleep : {0, 19, 900, 0x7FFFFFFF})
    for (int i = 0; i < 7; i++) EXPECT_EQ(0, EQ_PopEventFromBMLEventQueue(&e, sleep)) << sleep;
  // Only sleeps from 20 to 899 wait. Up to 100 the first five empty polls return at once and the
  // sixth waits; from 101 on the first one waits. The cases share one run, so a wait must also
  // start the count of five again: 50 gets its own five after 20 has waited.
  struct Case {
    int32_t sleep;
    int at_once;  // empty polls that return without waiting before one waits
  } cases[] = {{20, 5}, {50, 5}, {100, 5}, {101, 0}, {899, 0}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.at_once; i++) ASSERT_EQ(0, EQ_PopEventFromBMLEventQueue(&e, c.sleep)) << c.sleep;
    auto waiting = std::async(std::launch::async, [&] {
      SlimDtvEvent got;
      return EQ_PopEventFromBMLEventQueue(&got, c.sleep);
    });
    ASSERT_TRUE(clock->WaitForWaiters(1)) << c.sleep;
    // One unit of sleep is 1024 microseconds, so 20 waits 20480000 ns. Stopping one nanosecond
    // short and then adding it checks the exact end of the wait.
    const uint64_t wait_ns = static_cast<uint64_t>(c.sleep) * 1024u * 1000u;
    clock->AdvanceNs(wait_ns - 1);
    EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::milliseconds(20))) << c.sleep;
    clock->AdvanceNs(1);
    EXPECT_EQ(0, waiting.get()) << c.sleep;
  }
}

TEST_F(EventQueue, AnEventQueuedDuringAWaitEndsIt) {
  plat::ScopedManualClock clock;
  auto waiting = std::async(std::launch::async, [] {
    SlimDtvEvent got{};
    // 500 lies in the range that waits on its first empty poll. The clock is never moved in this
    // test, so only the new event can end the wait.
    const int r = EQ_PopEventFromBMLEventQueue(&got, 500);
    return r == 1 ? got.fBody[0] : -r;
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  ASSERT_EQ(1, Add(Event(402)));
  EXPECT_EQ(402, waiting.get());
}

TEST_F(EventQueue, TheRestartWaitBlocksUntilAnEventComes) {
  plat::ScopedManualClock clock;
  auto waiting = std::async(std::launch::async, [] {
    SlimDtvEvent got{};
    EQ_WaitEventFromBMLEventQueue(&got);
    return got.fBody[0];
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  // An hour passes at once on the manual clock, while the check below gives the thread 20 ms of
  // real time to return wrongly.
  clock->AdvanceMs(3600 * 1000);  // no time-out: still waiting
  EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::milliseconds(20)));
  ASSERT_EQ(1, Add(Event(11008)));
  EXPECT_EQ(11008, waiting.get());
}

}  // namespace
