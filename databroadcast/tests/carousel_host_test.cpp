// The host's carousel side: the engine's section filters over the SI library's browser filters,
// its timers in the base library's timer table, and the filter-data ring between the SI library's
// browser thread and the DSM-CC task.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <array>
#include <vector>

#include "carousel_testutil.h"
#include "corv_si.h"
#include "dsmcc_api.h"
#include "dsmcc_peer.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace carouseltest {
namespace {

constexpr uint16_t kPid = 0x0140;

// ------------------------------------------------------------------ section filters

TEST(HostFilters, ASixteenthFilterIsRefusedAndLeavesNoSectionFilterRunning) {
  tftest::Pools pools;  // a block filter for each of the SI library's 18 browser filters
  pools.block4k_num = SI_BROWSER_FILTERS;
  pools.block4k_size = 0x4000;
  HostBoard board(false, pools);
  for (uint32_t i = 0; i < PEER_FILTER_ENTRIES; i++)
    ASSERT_EQ(DsmccPeer_FilterStart(0x0140 + i, 0x3C, -1, -1), 0) << "filter " << i;
  EXPECT_EQ(DsmccPeer_FilterStart(0x0200, 0x3C, -1, -1), DSMCC_E_ILLEGALPARAMETER);
  EXPECT_EQ(FilterIdOf(0x0200, 0x3C), -1);
  // The SI library books 18 browser filters: the refused one must not hold one of the last three.
  std::vector<int> extra;
  for (int i = 0; i < SI_BROWSER_FILTERS - PEER_FILTER_ENTRIES; i++) {
    SiFilterSpec desc = {0x0300u + static_cast<uint32_t>(i), 15, 0, 0, 1, 0};
    SiFilterPattern pattern = {};
    int number = -1;
    EXPECT_EQ(Corv_Si_Arib_StartBrowserFilter(&desc, &pattern, &number), SI_OK) << "SI filter " << i;
    extra.push_back(number);
  }
  for (int number : extra) Corv_Si_Arib_StopBrowserFilter(number);
}

TEST(HostFilters, StopFindsTheFilterByPidAndTableIdAndTheChannelStartStopsEveryOpenOne) {
  HostBoard board;
  EXPECT_EQ(DsmccPeer_FilterStop(0x0140, 0x3B), DSMCC_E_ILLEGALPARAMETER) << "never started";
  ASSERT_EQ(DsmccPeer_FilterStart(0x0140, 0x3B, -1, -1), 0);
  ASSERT_EQ(DsmccPeer_FilterStart(0x0140, 0x3C, 3, -1), 0);
  ASSERT_EQ(DsmccPeer_FilterStart(0x0141, 0x3C, -1, -1), 0);
  EXPECT_EQ(DsmccPeer_FilterStop(0x0140, 0x3D), DSMCC_E_ILLEGALPARAMETER) << "other table id";
  const int32_t id = FilterIdOf(0x0140, 0x3C);
  ASSERT_GE(id, 0);
  EXPECT_EQ(DsmccPeer_FilterStop(0x0140, 0x3C), 0);
  EXPECT_EQ(FilterIdOf(0x0140, 0x3C), -1);
  EXPECT_NE(Corv_Si_Arib_StopBrowserFilter(id), SI_OK) << "the SI filter was stopped";
  uint32_t pid = 0;
  uint8_t tid = 0;
  BML_FM_GetPidAndTableIDByFilterID(FilterIdOf(0x0141, 0x3C), &pid, &tid);
  EXPECT_EQ(pid, 0x0141u);
  EXPECT_EQ(tid, 0x3C);
  BML_FM_GetPidAndTableIDByFilterID(id, &pid, &tid);
  EXPECT_EQ(pid, 255u) << "a filter id no entry has";
  EXPECT_EQ(tid, 255);

  const int32_t a = FilterIdOf(0x0140, 0x3B), b = FilterIdOf(0x0141, 0x3C);
  Peer_StartChInit();
  EXPECT_EQ(FilterIdOf(0x0140, 0x3B), -1);
  EXPECT_EQ(FilterIdOf(0x0141, 0x3C), -1);
  EXPECT_NE(Corv_Si_Arib_StopBrowserFilter(a), SI_OK);
  EXPECT_NE(Corv_Si_Arib_StopBrowserFilter(b), SI_OK);
}

TEST(HostFilters, SectionCrcIsTheMpeg2Remainder) {
  const Bytes good = DsmccSection(0x3C, 1, 100);
  const Bytes bad = DsmccSection(0x3C, 1, 100, false);
  EXPECT_EQ(BML_FM_CheckSectionCrc(good.data(), static_cast<uint32_t>(good.size())), 0u);
  EXPECT_NE(BML_FM_CheckSectionCrc(bad.data(), static_cast<uint32_t>(bad.size())), 0u);
  EXPECT_EQ(BML_FM_CheckSectionCrc(bad.data(), 0), 0u) << "length 0";
  EXPECT_NE(BML_FM_CheckSectionCrc(good.data(), 50), 0u) << "a length shorter than the section's own";
}

// ------------------------------------------------------------------ timers

struct TimerEntryCopy {
  uint32_t id, ticks;
  PeerTimeval start, expire;
};
TimerEntryCopy Entry(int i) {
  lockBML_Timer_Mtex();
  const PeerTimerEntry& e = Peer_TimArr[i];
  TimerEntryCopy c = {e.id, e.in_msec, e.StartTime, e.ExpireTime};
  unlockBML_Timer_Mtex();
  return c;
}

TEST(HostTimers, TicksOfTwentyMillisecondsRoundedUpAndNeverOne) {
  plat::ScopedManualClock clock;
  const struct {
    int32_t ms;
    uint32_t ticks;
  } cases[] = {{1, 2}, {20, 2}, {21, 2}, {40, 2}, {41, 3}, {5000, 250}};
  for (const auto& c : cases) {
    Peer_settimerInit();
    const int id = DsmccPeer_TimerOpen(c.ms);
    ASSERT_EQ(id, 1) << "the first entry is id 1: the engine keeps 0 for no timer";
    EXPECT_EQ(Entry(0).ticks, c.ticks) << c.ms << " ms";
    EXPECT_EQ(Entry(0).id, 0u) << "the table holds the entry number";
  }
  Peer_settimerInit();
}

TEST(HostTimers, ExpiryCarriesMicrosecondsIntoSeconds) {
  plat::ScopedManualClock clock(10LL * 1000000000 + 999500LL * 1000);
  Peer_settimerInit();
  ASSERT_EQ(DsmccPeer_TimerOpen(1), 1);
  EXPECT_EQ(Entry(0).start.tv_sec, 10);
  EXPECT_EQ(Entry(0).start.tv_usec, 999500);
  EXPECT_EQ(Entry(0).expire.tv_sec, 11);
  EXPECT_EQ(Entry(0).expire.tv_usec, 500);
  ASSERT_EQ(DsmccPeer_TimerOpen(2500), 2);
  EXPECT_EQ(Entry(1).expire.tv_sec, 13);
  EXPECT_EQ(Entry(1).expire.tv_usec, 499500);
  Peer_settimerInit();
}

TEST(HostTimers, FourEngineTimersAndTwoCaptionTimersKeepTheirOwnEntries) {
  plat::ScopedManualClock clock;
  Peer_settimerInit();
  EXPECT_EQ(DsmccPeer_TimerOpen(0), DSMCC_E_ILLEGALPARAMETER);
  EXPECT_EQ(DsmccPeer_TimerOpen(-5), DSMCC_E_ILLEGALPARAMETER);
  for (int i = 0; i < PEER_TIMER_ENTRIES; i++) EXPECT_EQ(Entry(i).id, uint32_t{PEER_TIMER_FREE_ID});
  EXPECT_EQ(AribCC_TimerOpen(4, 100), 4u);
  EXPECT_EQ(AribCC_TimerOpen(4, 100), 255u) << "entry 4 busy";
  EXPECT_EQ(AribCC_TimerOpen(3, 100), 255u) << "not a caption type";
  EXPECT_EQ(AribCC_TimerOpen(5, 0), 255u);
  for (int id = 1; id <= 4; id++) EXPECT_EQ(DsmccPeer_TimerOpen(100), id);
  EXPECT_EQ(DsmccPeer_TimerOpen(100), DSMCC_E_GENERIC) << "a fifth engine timer";
  DsmccPeer_TimerClose(5);  // no engine id: the caption timer in entry 4 runs on
  DsmccPeer_TimerClose(0);
  EXPECT_EQ(Entry(4).id, 4u);
  DsmccPeer_TimerClose(4);
  EXPECT_EQ(Entry(3).id, uint32_t{PEER_TIMER_FREE_ID});
  EXPECT_EQ(Entry(2).id, 2u);
  EXPECT_EQ(DsmccPeer_TimerOpen(100), 4) << "the freed entry is found again";
  AribCC_TimerClose(4);
  EXPECT_EQ(Entry(4).id, uint32_t{PEER_TIMER_FREE_ID});
  Peer_settimerInit();
}

// ------------------------------------------------------------------ the filter-data ring

// Sections waiting in the SI library's browser filter, moved by a call of the browser callback.
class Ring : public ::testing::Test {
 protected:
  Ring() : board_(false) {
    EXPECT_EQ(DsmccPeer_FilterStart(kPid, 0x3C, -1, -1), 0);
    filter_ = FilterIdOf(kPid, 0x3C);
  }
  dbhost::RingCounters Counters() { return dbhost::RingSnapshot(); }
  HostBoard board_;
  int32_t filter_ = -1;
};

TEST_F(Ring, SixtyFourSectionsFillItAndTheNextStaysInTheSiLibraryWithOneWakeUp) {
  for (int i = 0; i < PEER_RING_SLOTS + 1; i++) board_.Inject(kPid, DsmccSection(0x3C, static_cast<uint16_t>(i), 200));
  const dbhost::RingCounters before = Counters();
  EXPECT_EQ(Si_Arib_NotifyBrowserUpdate(filter_), -1) << "the ring was full";
  const dbhost::RingCounters after = Counters();
  EXPECT_EQ(after.in - after.out, uint32_t{PEER_RING_SLOTS});
  EXPECT_EQ(after.wakeups_sent - before.wakeups_sent, uint64_t{PEER_RING_SLOTS + 1}) << "one per section, one for full";
  EXPECT_EQ(HostBoard::WaitingWakeUps(), PEER_RING_SLOTS + 1);
  // The 65th is still in the SI library and comes once a slot is free.
  uint32_t pid = 0;
  Bytes buffer(PEER_SECTION_MAX);
  const int32_t length = 200;
  EXPECT_EQ(dbhost::ReadFilterQue(static_cast<int32_t>(after.out % PEER_RING_SLOTS), 0, length, &pid, buffer.data(),
                                  PEER_SECTION_MAX),
            -1)
      << "a handle that names no section";
  PeerAddFilterQueOutIdx();
  Si_Arib_NotifyBrowserUpdate(filter_);
  EXPECT_EQ(Counters().in, after.in + 1);
  PeerAddFilterQueOutIdx();
  EXPECT_EQ(Si_Arib_NotifyBrowserUpdate(filter_), 0) << "nothing more waits";
  EXPECT_EQ(Counters().in, after.in + 1);
  EXPECT_EQ(Counters().refused, 0u);
  // A reset empties the ring and drains every wake-up waiting for the filter-data thread.
  EXPECT_EQ(PeerQueInit(), 0);
  EXPECT_EQ(Counters().in, Counters().out);
  EXPECT_EQ(HostBoard::WaitingWakeUps(), 0);
}

// A section that found the ring full stays in the SI library; once a slot is freed its filter is
// reported again, so it comes without a further arrival on that filter (at the end of a capture
// there is none).
TEST(RingStall, ASectionThatFoundTheRingFullComesOnceASlotIsFreed) {
  HostBoard board(true);  // the SI library's browser thread moves the sections
  ASSERT_EQ(DsmccPeer_FilterStart(kPid, 0x3C, -1, -1), 0);
  const dbhost::RingCounters start = dbhost::RingSnapshot();
  for (int i = 0; i < PEER_RING_SLOTS + 1; i++) board.Inject(kPid, DsmccSection(0x3C, static_cast<uint16_t>(i), 200));
  // One wake-up a queued section and one for the full ring: the 65th section has met it.
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return dbhost::RingSnapshot().wakeups_sent - start.wakeups_sent >= uint64_t{PEER_RING_SLOTS + 1}; }, 20000));
  ASSERT_EQ(dbhost::RingSnapshot().in - start.in, uint32_t{PEER_RING_SLOTS});
  PeerAddFilterQueOutIdx();
  EXPECT_TRUE(tvtest::WaitFor([&] { return dbhost::RingSnapshot().in - start.in == uint32_t{PEER_RING_SLOTS + 1}; },
                              20000))
      << "the waiting section never came";
  EXPECT_EQ(DsmccPeer_FilterStop(kPid, 0x3C), 0);
  EXPECT_EQ(PeerQueInit(), 0);
}

TEST_F(Ring, DamagedSectionsAreRefusedWithALineAndTheOnesBehindThemStillCome) {
  const struct {
    const char* what;
    Bytes section;
    bool queued;
  } cases[] = {
      {"good", DsmccSection(0x3C, 1, 300), true},
      {"table id 0x3E", DsmccSection(0x3E, 2, 300), false},
      {"CRC-32 spoilt (the demultiplexer drops it already)", DsmccSection(0x3C, 3, 300, false), false},
      {"largest", DsmccSection(0x3C, 4, PEER_SECTION_MAX), true},
      {"good after the damaged", DsmccSection(0x3C, 5, 64), true},
  };
  // The filter matches table id 0x3C only; the 0x3E section comes on a filter of its own id.
  ASSERT_EQ(DsmccPeer_FilterStart(kPid + 1, 0x3E, -1, -1), 0);
  const int32_t other = FilterIdOf(kPid + 1, 0x3E);
  for (const auto& c : cases) board_.Inject(c.section[0] == 0x3E ? kPid + 1 : kPid, c.section);
  Si_Arib_NotifyBrowserUpdate(other);
  Si_Arib_NotifyBrowserUpdate(filter_);
  const dbhost::RingCounters n = Counters();
  size_t queued = 0;
  for (const auto& c : cases) queued += c.queued;
  EXPECT_EQ(n.in - n.out, queued);
  EXPECT_EQ(n.refused, 1u) << "the 0x3E section";
  // In ring order, each with its PID, length and bytes.
  uint32_t counter = n.out;
  for (const auto& c : cases) {
    if (!c.queued) continue;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetPidFromFilterQue(static_cast<int32_t>(counter % PEER_RING_SLOTS)), kPid);
    counter++;
  }
}

// Sections as the SI library's fetch hands them over: the bytes copied into the slot and their CRC
// taken in the same pass.
struct Handed {
  const std::vector<Bytes>* sections;
  size_t next;
};
int FetchHanded(void* context, int, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t* crc) {
  Handed& h = *static_cast<Handed*>(context);
  if (h.next == h.sections->size()) return 1;
  const Bytes& s = (*h.sections)[h.next++];
  if (s.size() > capacity) return 1;
  *crc = plat::Crc32Mpeg2Copy(buffer, s.data(), s.size());
  *size = static_cast<uint32_t>(s.size());
  return 0;
}

std::vector<std::array<int32_t, 3>> g_announced;  // slot, handle, length
int Announce(int32_t slot, uint32_t handle, int32_t length) {
  g_announced.push_back({slot, static_cast<int32_t>(handle), length});
  return 0;
}

// The CRC taken while the section is copied decides, and so does the section's own length when
// more bytes came than it holds: a spoilt section is refused either way and never announced, one
// without the syntax indicator is not checked, and the engine reads every other one whole, in order.
TEST_F(Ring, TheCrcTakenInTheCopyRefusesSpoiltSectionsWithOrWithoutBytesAfterThem) {
  const auto with_tail = [](Bytes s, size_t n) {
    s.insert(s.end(), n, 0xEE);
    return s;
  };
  Bytes no_indicator = DsmccSection(0x3C, 6, 150, false);
  no_indicator[1] &= 0x7F;
  Bytes body_spoilt = DsmccSection(0x3C, 9, PEER_SECTION_MAX);
  body_spoilt[1000] ^= 0x08;
  const struct {
    const char* what;
    Bytes section;
    size_t length;  // its own; 0 when refused
  } cases[] = {
      {"good", DsmccSection(0x3C, 1, 300), 300},
      {"spoilt", DsmccSection(0x3C, 2, 300, false), 0},
      {"good with bytes after it", with_tail(DsmccSection(0x3C, 3, 64), 5), 64},
      {"spoilt with bytes after it", with_tail(DsmccSection(0x3C, 4, 200, false), 7), 0},
      {"largest, its CRC spoilt", DsmccSection(0x3C, 5, PEER_SECTION_MAX, false), 0},
      {"largest, a bit of its body spoilt", body_spoilt, 0},
      {"no syntax indicator, not checked", no_indicator, 150},
      {"largest", DsmccSection(0x3C, 7, PEER_SECTION_MAX), PEER_SECTION_MAX},
      {"good after the damaged", DsmccSection(0x3C, 8, 100), 100},
  };
  std::vector<Bytes> sections;
  for (const auto& c : cases) sections.push_back(c.section);
  const dbhost::RingCounters before = Counters();
  Handed handed = {&sections, 0};
  EXPECT_EQ(dbhost::ArriveSections(filter_, FetchHanded, &handed), 0);
  const dbhost::RingCounters after = Counters();
  EXPECT_EQ(after.refused - before.refused, 4u);
  g_announced.clear();
  dbhost::AnnounceReady(Announce);
  size_t i = 0;
  Bytes buffer(PEER_SECTION_MAX);
  for (const auto& c : cases) {
    if (!c.length) continue;
    SCOPED_TRACE(c.what);
    ASSERT_LT(i, g_announced.size());
    const auto& a = g_announced[i++];
    EXPECT_EQ(a[2], static_cast<int32_t>(c.length));
    uint32_t pid = 0;
    int32_t length = -1;
    ASSERT_EQ(DsmccPeer_FilterRead(a[0], static_cast<uint32_t>(a[1]), a[2], &pid, buffer.data(), PEER_SECTION_MAX,
                                   &length),
              0);
    EXPECT_EQ(pid, kPid);
    ASSERT_EQ(length, static_cast<int32_t>(c.length));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, c.section.begin()));
  }
  EXPECT_EQ(i, g_announced.size()) << "no refused section was announced";
  EXPECT_EQ(Counters().in, Counters().out);
}

// A reset of the ring (a tune start on another thread) while an arrival fetches: the sections
// fetched before it or across it never reach the engine, the ones fetched after it in the same
// arrival are queued, and every section is counted once (dropped, moved over by the reset, queued).
struct ResetWhileFetching {
  Handed handed;
  size_t reset_at;  // the reset comes during this fetch
};
int FetchAndReset(void* context, int filterid, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t* crc) {
  ResetWhileFetching& f = *static_cast<ResetWhileFetching*>(context);
  if (f.handed.next == f.reset_at) PeerQueInit();
  return FetchHanded(&f.handed, filterid, buffer, capacity, size, crc);
}

TEST_F(Ring, TheSectionsFetchedAfterAResetInTheSameArrivalAreQueued) {
  std::vector<Bytes> sections;
  for (uint16_t i = 0; i < 4; i++) sections.push_back(DsmccSection(0x3C, i, 300 + 50 * i));
  const dbhost::RingCounters before = Counters();
  ResetWhileFetching fetch = {{&sections, 0}, 1};
  EXPECT_EQ(dbhost::ArriveSections(filter_, FetchAndReset, &fetch), 0);
  const dbhost::RingCounters after = Counters();
  EXPECT_EQ(after.in - after.out, 2u) << "the two fetched after the reset";
  EXPECT_EQ((after.dropped - before.dropped) + (after.out - before.out) + (after.in - after.out), sections.size());
  g_announced.clear();
  dbhost::AnnounceReady(Announce);
  ASSERT_EQ(g_announced.size(), 2u);
  Bytes buffer(PEER_SECTION_MAX);
  for (size_t i = 0; i < 2; i++) {
    const auto& a = g_announced[i];
    const Bytes& s = sections[2 + i];
    uint32_t pid = 0;
    int32_t length = -1;
    ASSERT_EQ(DsmccPeer_FilterRead(a[0], static_cast<uint32_t>(a[1]), a[2], &pid, buffer.data(), PEER_SECTION_MAX,
                                   &length),
              0);
    ASSERT_EQ(length, static_cast<int32_t>(s.size()));
    EXPECT_TRUE(std::equal(s.begin(), s.end(), buffer.begin())) << "section " << 2 + i;
  }
}

TEST_F(Ring, AReadTakesOnlyTheAnnouncedSlotAtTheOutCounterByItsHandle) {
  board_.Inject(kPid, DsmccSection(0x3C, 7, 500));
  board_.Inject(kPid, DsmccSection(0x3C, 8, 600));
  Si_Arib_NotifyBrowserUpdate(filter_);
  const dbhost::RingCounters n = Counters();
  ASSERT_EQ(n.in - n.out, 2u);
  Bytes buffer(PEER_SECTION_MAX);
  uint32_t pid = 0;
  const int32_t slot = static_cast<int32_t>(n.out % PEER_RING_SLOTS);
  const uint32_t handle = (n.out & 0x7FFFFFFF) + 1;
  EXPECT_EQ(dbhost::ReadFilterQue(slot, handle, 500, &pid, buffer.data(), PEER_SECTION_MAX), -1)
      << "not announced yet";
  EXPECT_EQ(Counters().out, n.out);
}

// An engine that refuses some announcements: the counter-th call (from 0) of each round is refused,
// and `during` runs inside that call (as another thread's reset of the ring may).
struct Refusing {
  int refuse_at = -1;
  void (*during)() = nullptr;
  int calls = 0;
  std::vector<std::array<int32_t, 3>> taken;  // slot, handle, length of the ones it took
};
Refusing* g_refusing = nullptr;
int AnnounceOrRefuse(int32_t slot, uint32_t handle, int32_t length) {
  Refusing& r = *g_refusing;
  if (r.calls++ == r.refuse_at) {
    if (r.during) r.during();
    return -1;
  }
  r.taken.push_back({slot, static_cast<int32_t>(handle), length});
  return 0;
}

// The engine reads an announced section as its task does: 0 when it came whole.
int EngineRead(const std::array<int32_t, 3>& a, Bytes& buffer) {
  uint32_t pid = 0;
  int32_t length = -1;
  const int r = DsmccPeer_FilterRead(a[0], static_cast<uint32_t>(a[1]), a[2], &pid, buffer.data(), PEER_SECTION_MAX,
                                     &length);
  return r == 0 && length == a[2] ? 0 : -1;
}

TEST_F(Ring, AnAnnouncementTheEngineRefusesIsMadeAgain) {
  for (uint16_t i = 0; i < 3; i++) board_.Inject(kPid, DsmccSection(0x3C, i, 300 + 100 * i));
  Si_Arib_NotifyBrowserUpdate(filter_);
  const dbhost::RingCounters n = Counters();
  ASSERT_EQ(n.in - n.out, 3u);
  Refusing first;
  first.refuse_at = 1;
  g_refusing = &first;
  dbhost::AnnounceReady(AnnounceOrRefuse);
  ASSERT_EQ(first.taken.size(), 1u) << "the announcements end at the refused one";
  EXPECT_EQ(Counters().announced, n.out + 1);
  Bytes buffer(PEER_SECTION_MAX);
  EXPECT_EQ(EngineRead(first.taken[0], buffer), 0);
  // The refused section is not readable by its handle until it is announced again.
  const std::array<int32_t, 3> second = {static_cast<int32_t>((n.out + 1) % PEER_RING_SLOTS),
                                         static_cast<int32_t>(((n.out + 1) & 0x7FFFFFFF) + 1), 400};
  EXPECT_EQ(EngineRead(second, buffer), -1);
  EXPECT_EQ(Counters().out, n.out + 1);

  Refusing again;
  g_refusing = &again;
  dbhost::AnnounceReady(AnnounceOrRefuse);
  ASSERT_EQ(again.taken.size(), 2u);
  EXPECT_EQ(again.taken[0], second) << "the same slot, handle and length";
  for (const auto& a : again.taken) EXPECT_EQ(EngineRead(a, buffer), 0);
  EXPECT_EQ(Counters().in, Counters().out);
  EXPECT_EQ(Counters().announced, Counters().out);
  g_refusing = nullptr;
}

// A tune start resets the ring while the filter-data thread is in the engine's call: the refusal
// must not take the announced counter back behind out: the engine could then read an empty slot
// (out passing in, the ring full for ever after) or the next section before it is announced.
TEST_F(Ring, AResetWhileTheEngineRefusesLeavesAnnouncedAtOut) {
  for (int queued : {1, 3}) {
    SCOPED_TRACE(queued);
    for (int i = 0; i < queued; i++) board_.Inject(kPid, DsmccSection(0x3C, static_cast<uint16_t>(i), 200));
    Si_Arib_NotifyBrowserUpdate(filter_);
    ASSERT_EQ(Counters().in - Counters().out, static_cast<uint32_t>(queued));
    Refusing refusing;
    refusing.refuse_at = queued - 1;  // the last one queued, the ring's in counter just past it
    refusing.during = [] { PeerQueInit(); };
    g_refusing = &refusing;
    dbhost::AnnounceReady(AnnounceOrRefuse);
    const dbhost::RingCounters n = Counters();
    EXPECT_EQ(n.in, n.out);
    EXPECT_EQ(n.announced, n.out);
    Bytes buffer(PEER_SECTION_MAX);
    const std::array<int32_t, 3> next = {static_cast<int32_t>(n.out % PEER_RING_SLOTS),
                                         static_cast<int32_t>((n.out & 0x7FFFFFFF) + 1), 250};
    EXPECT_EQ(EngineRead(next, buffer), -1) << "read an empty slot";
    EXPECT_EQ(Counters().out, n.out);

    board_.Inject(kPid, DsmccSection(0x3C, 9, 250));
    Si_Arib_NotifyBrowserUpdate(filter_);
    ASSERT_EQ(Counters().in, n.in + 1);
    EXPECT_EQ(EngineRead(next, buffer), -1) << "read before it was announced";
    Refusing none;
    g_refusing = &none;
    dbhost::AnnounceReady(AnnounceOrRefuse);
    ASSERT_EQ(none.taken.size(), 1u);
    EXPECT_EQ(none.taken[0], next);
    EXPECT_EQ(EngineRead(next, buffer), 0);
    EXPECT_EQ(Counters().in, Counters().out);
    g_refusing = nullptr;
  }
}

}  // namespace
}  // namespace carouseltest

namespace carouseltest {
namespace {

// ------------------------------------------------------------------ single events to the browser

std::vector<SlimDtvEvent> TakeEvents() {
  std::vector<SlimDtvEvent> out;
  SlimDtvEvent ev;
  while (EQ_PopEventFromBMLEventQueue(&ev, 0) == 1) out.push_back(ev);
  return out;
}

TEST(HostEvents, NetworkOrderEventsAndTheTypesTheSendEntryPasses) {
  BMLEM_Initialize();
  // 73 big-endian words: mask id 7, type 10000, word 2 0x01020304.
  uint8_t bytes[4 + SLIM_DTV_EVENT_BODY] = {0, 0, 0, 7, 0, 0, 0x27, 0x10, 1, 2, 3, 4};
  EXPECT_EQ(PeerNotifyEvent(bytes), 0);
  std::vector<SlimDtvEvent> got = TakeEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fMaskId, 7);
  EXPECT_EQ(got[0].fBody[0], SLIM_DTV_EVENT_EXTERNAL);
  EXPECT_EQ(got[0].fBody[1], 0x01020304);
  bytes[7] = 0x31;  // 9009 0x2331: no mask set, the queue's filter drops it
  bytes[6] = 0x23;
  EXPECT_EQ(PeerNotifyEvent(bytes), 1);
  EXPECT_EQ(PeerNotifyEvent(nullptr), 1);

  const struct {
    int32_t type;
    int result;
  } cases[] = {{SLIM_DTV_EVENT_EXTERNAL, 0}, {SLIM_DTV_EVENT_QUIT, 0}, {SLIM_DTV_EVENT_FULLSCREENVIDEO, 0},
               {SLIM_DTV_EVENT_HALT, 0}, {SLIM_DTV_EVENT_DATABUTTONPRESSED, 1}, {SLIM_DTV_EVENT_RESTART, 1}};
  for (const auto& c : cases) {
    int32_t body[SLIM_DTV_EVENT_BODY / 4] = {c.type};
    EXPECT_EQ(TV_Browser_SendEventToBrowser(body), c.result) << c.type;
    EXPECT_EQ(TakeEvents().size(), c.result == 0 ? 1u : 0u) << c.type;
  }
  EXPECT_EQ(Corv_BML_RestoreEngine(), 1);
  got = TakeEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fBody[0], SLIM_DTV_EVENT_RETURNTOENTRY);
  BMLEM_Initialize();
}

TEST(HostEvents, CaptionStatusOnceTagAndLanguageAreKnownThenReplacedAndNew) {
  BMLEM_Initialize();
  AribStartTuneInit();
  int32_t mask[SLIM_DTV_EVENT_BODY / 4] = {SLIM_DTV_EVENT_CCSTATUSCHANGED};
  dbhost::SetBodyWord(mask, 8, -2);    // any component
  dbhost::SetBodyHalf(mask, 12, 255);  // any language
  dtvEvent_SetEventMaskPeer(3, mask);
  EXPECT_EQ(Peer_GetCCLanguage(1), 1) << "no tag yet";
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Peer_GetCCTag(0x30), 0);
  std::vector<SlimDtvEvent> got = TakeEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(dbhost::BodyHalf(got[0].fBody, 4), 1);
  EXPECT_EQ(dbhost::BodyWord(got[0].fBody, 8), 0x30);
  EXPECT_EQ(dbhost::BodyHalf(got[0].fBody, 12), 1);
  EXPECT_EQ(Peer_GetCCLanguage(2), 0);
  got = TakeEvents();
  ASSERT_EQ(got.size(), 2u) << "the old component replaced, then the new";
  EXPECT_EQ(dbhost::BodyHalf(got[0].fBody, 4), 0);
  EXPECT_EQ(dbhost::BodyHalf(got[0].fBody, 12), 1);
  EXPECT_EQ(dbhost::BodyHalf(got[1].fBody, 4), 1);
  EXPECT_EQ(dbhost::BodyHalf(got[1].fBody, 12), 2);
  const struct {
    uint32_t tag;
    int result;
  } tags[] = {{0x3F, 1}, {0x80, 1}, {0x40, 0}, {0x7F, 0}};
  for (const auto& t : tags) EXPECT_EQ(Peer_GetBMLTag(t.tag), t.result) << t.tag;
  AribStartTuneInit();
  EXPECT_EQ(Peer_GetCCLanguage(1), 1) << "a tune start forgets the component";
  dtvEvent_ClearEventMaskPeer();
  BMLEM_Initialize();
}

}  // namespace
}  // namespace carouseltest
