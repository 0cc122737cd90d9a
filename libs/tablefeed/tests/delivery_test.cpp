// Sections through the whole path: match patterns, many filters, the buffer modes, and bad input.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

#include "MessageCapture.h"
#include "kshim/control.h"
#include "board.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"

namespace tftest {
namespace {

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ------------------------------------------------------------------ patterns

struct PatternCase {
  const char* name;
  std::vector<std::array<int, 4>> bytes;  // {index, pattern, equal mask, not-equal mask}
  // The first 20 - dontcare bytes of the section are compared: 19 leaves the table id alone, 12
  // takes in bytes 0 to 7.
  int dontcare;
  uint8_t table_id;
  uint16_t extension;
  uint8_t version;
  uint8_t number;
  bool passes;
};

// Gives each case its own PID and filter, starts them all, then sends one section per case. A
// filter must take exactly one section or none, and since all run together, a section reaching the
// wrong filter can show as a wrong count.
TEST(Patterns, EqualAndNotEqualMasks) {
  // In the version cases byte 5 has two masks at once: bit 0x01 must match and the version bits
  // 0x3E must differ. Version 3 gives 0x06 under 0x3E, equal to the pattern, so it is refused;
  // version 4 gives 0x08 and passes. Not-equal bits are judged over the whole pattern: extension
  // 0x0002 equals the pattern in byte 3 but differs in byte 4, and that one difference lets it
  // through.
  const PatternCase cases[] = {
      {"table id equal", {{0, 0x42, 0xFF, 0}}, 19, 0x42, 1, 0, 0, true},
      {"table id differs", {{0, 0x42, 0xFF, 0}}, 19, 0x46, 1, 0, 0, false},
      {"extension equal", {{0, 0x4E, 0xFF, 0}, {3, 0x12, 0xFF, 0}, {4, 0x34, 0xFF, 0}}, 15, 0x4E, 0x1234, 0, 0, true},
      {"extension low byte differs", {{0, 0x4E, 0xFF, 0}, {3, 0x12, 0xFF, 0}, {4, 0x34, 0xFF, 0}}, 15, 0x4E, 0x1235, 0, 0,
       false},
      {"table id range by bits", {{0, 0x50, 0xF8, 0}}, 19, 0x57, 1, 0, 0, true},
      {"outside the bit range", {{0, 0x50, 0xF8, 0}}, 19, 0x58, 1, 0, 0, false},
      {"same version refused", {{0, 0x40, 0xFF, 0}, {5, (3 << 1) | 1, 0x01, 0x3E}}, 14, 0x40, 1, 3, 0, false},
      {"another version passes", {{0, 0x40, 0xFF, 0}, {5, (3 << 1) | 1, 0x01, 0x3E}}, 14, 0x40, 1, 4, 0, true},
      {"not-equal section number, equal", {{6, 0, 0, 0xFF}}, 13, 0x42, 1, 0, 0, false},
      {"not-equal section number, differs", {{6, 0, 0, 0xFF}}, 13, 0x42, 1, 0, 1, true},
      {"byte beyond the compared ones ignored", {{0, 0x42, 0xFF, 0}, {7, 0x99, 0xFF, 0}}, 13, 0x42, 1, 0, 2, true},
      {"the same byte compared", {{0, 0x42, 0xFF, 0}, {7, 0x99, 0xFF, 0}}, 12, 0x42, 1, 0, 2, false},
      {"PAT filter of the section library",
       {{0, 0x00, 0xFF, 0}, {1, 0x80, 0x80, 0x7F}, {5, 0x01, 0x01, 0xFE}, {6, 0, 0xFF, 0}, {7, 0, 0xFF, 0}},
       12, 0x00, 0x7ED0, 2, 0, true},
      {"PAT filter, second section", {{0, 0x00, 0xFF, 0}, {1, 0x80, 0x80, 0x7F}, {5, 0x01, 0x01, 0xFE}, {6, 0, 0xFF, 0}},
       12, 0x00, 0x7ED0, 2, 1, false},
      {"one of two not-equal bytes differs", {{3, 0x00, 0, 0xFF}, {4, 0x01, 0, 0xFF}}, 15, 0x42, 0x0002, 0, 0, true},
      {"nothing compared", {}, 20, 0x99, 7, 7, 7, true},
  };
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  const size_t n = sizeof cases / sizeof cases[0];
  std::vector<int> ids;
  for (size_t i = 0; i < n; i++) {
    FilterSpec desc;
    // The default pools hold 8 Medium buffers, so the sixteen cases are split: the first eight use
    // those up and the rest take Small ones.
    desc.kind = i < 8 ? SEC_FILTER_KIND_MEDIUM : SEC_FILTER_KIND_SMALL;
    desc.pid = 0x200 + static_cast<uint32_t>(i);
    for (const auto& b : cases[i].bytes)
      SetByte(desc.pattern, b[0], static_cast<uint8_t>(b[1]), static_cast<uint8_t>(b[2]), static_cast<uint8_t>(b[3]));
    desc.pattern.dontcare = static_cast<uint8_t>(cases[i].dontcare);
    ids.push_back(StartFilter(desc));
  }
  for (size_t i = 0; i < n; i++) {
    const PatternCase& c = cases[i];
    Bytes section = MakeSection(c.table_id, c.extension, c.version, c.number, 20, 0x10);
    board.model().InjectSection(static_cast<uint16_t>(0x200 + i), section.data(), section.size());
    ASSERT_TRUE(board.Settle());
  }
  for (size_t i = 0; i < n; i++) EXPECT_EQ(SectionsTaken(ids[i]), cases[i].passes ? 1u : 0u) << cases[i].name;
}

// ------------------------------------------------------------------ filter life

TEST(Delivery, AFilterStoppedMidSectionDeliversNothingMore) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int id = StartFilter(MatchAll(0x0300, SEC_FILTER_KIND_LARGE, 0));
  uint8_t cc = 0;
  // The 512 bytes travel as 183 + 184 + 145. The filter is stopped after the first part, and the
  // other two must neither complete the section nor be kept for the later start.
  Bytes first = MakeSection(0x4E, 1, 0, 0, 500, 1);  // three packets
  Bytes second = MakeSection(0x4E, 1, 0, 1, 30, 2);
  Bytes ts = Packetize(first, 0x0300, &cc);
  ASSERT_EQ(ts.size(), 3 * 188u);
  board.source().SetData(ts);
  ASSERT_EQ(board.source().Step(1), 1u);
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, id), TABLEFEED_OK);
  ASSERT_EQ(board.source().Step(2), 2u);
  ASSERT_TRUE(board.Settle());
  EXPECT_EQ(SectionsTaken(id), 0u);
  // Started again in the middle of nothing: only whole sections from now on.
  ASSERT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_OK);
  board.model().InjectSection(0x0300, second.data(), second.size());
  ASSERT_TRUE(board.Settle());
  Taken t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), 1u);
  EXPECT_EQ(SectionOf(t.sections[0]), second);

  // Started while a section is half way: that section is not delivered, the next one is.
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, id), TABLEFEED_OK);
  // cc carries on from the packets already sent, so there is no continuity gap, which could drop
  // the section for another reason than the one tested.
  Bytes more = Packetize(first, 0x0300, &cc);
  Bytes last = Packetize(second, 0x0300, &cc);
  board.source().SetData(Concat({more, last}));
  ASSERT_EQ(board.source().Step(1), 1u);
  ASSERT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_OK);
  board.source().Step(10);
  ASSERT_TRUE(board.Settle());
  t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), 2u);
  EXPECT_EQ(SectionOf(t.sections[1]), second);
}

// Two filters on one PID get the same three sections. The one-time filter must stop after the
// first; the other must be armed again after each, which is why the board settles before the next
// section is sent.
TEST(Delivery, OneTimeAndReArmedSingleSectionFilters) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec once = MatchAll(0x0310, SEC_FILTER_KIND_SMALL, 0);
  once.onetimeonly = 1;
  int once_id = StartFilter(once);
  int again_id = StartFilter(MatchAll(0x0310, SEC_FILTER_KIND_SMALL, 0));
  for (uint8_t i = 0; i < 3; i++) {
    Bytes s = MakeSection(0x42, 1, i, 0, 40, i);
    board.model().InjectSection(0x0310, s.data(), s.size());
    ASSERT_TRUE(board.Settle());
  }
  EXPECT_EQ(SectionsTaken(once_id), 1u);
  EXPECT_EQ(SectionsTaken(again_id), 3u);
}

// The filters in the order the interrupt thread called them, each call taking what it has.
std::mutex g_order_mutex;
std::vector<int> g_order;
int OrderCallback(int dev, int id, int event) {
  {
    // The inner scope lets go of this lock before CollectCallback takes its own, so the two are
    // not held together.
    std::lock_guard<std::mutex> lock(g_order_mutex);
    g_order.push_back(id);
  }
  return CollectCallback(dev, id, event);
}

// A single-section filter re-armed while its interrupt is served lets the packets that waited
// behind it in at once (the input queue), and those may complete sections for filters on either
// side of it. The pass goes on from the filter it served with the sources looked at afresh, so a
// later filter's section that came in first is served first: the stream's order.
TEST(Delivery, WhatAReArmLetsInIsServedInTheStreamsOrder) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // Lets packets wait behind a filter that is stopped for service, the condition the whole test
  // rests on.
  board.model().SetInputQueue(true);
  FilterSpec filter[3] = {MatchAll(0x0321, SEC_FILTER_KIND_SMALL, 0), MatchAll(0x0320, SEC_FILTER_KIND_SMALL, 0),
                          MatchAll(0x0320, SEC_FILTER_KIND_SMALL, 0)};
  const uint8_t table[3] = {0x42, 0x46, 0x4A};
  int id[3];
  for (int i = 0; i < 3; i++) {
    SetByte(filter[i].pattern, 0, table[i], 0xFF);
    filter[i].pattern.dontcare = 19;  // the table id alone
    filter[i].callback = OrderCallback;
    id[i] = StartFilter(filter[i]);
  }
  // The filters must have rising ids, or the order checked below would not show whether the pass
  // goes by id or by the stream.
  ASSERT_LT(id[0], id[1]);
  ASSERT_LT(id[1], id[2]);
  // The middle filter's section stops it; the last one's waits behind it on the same PID, and the
  // first one's (another PID) behind that.
  const int stream[3] = {1, 2, 0};
  // One continuity counter for each PID, picked by its lowest bit: 0x0320 uses cc[0], 0x0321 uses
  // cc[1].
  uint8_t cc[2] = {0, 0};
  Bytes ts;
  std::vector<Bytes> sections(3);
  for (int i : stream) {
    sections[size_t(i)] = MakeSection(table[i], 1, 0, 0, 40, static_cast<uint8_t>(i));
    const uint16_t pid = static_cast<uint16_t>(filter[i].pid);
    const Bytes p = Packetize(sections[size_t(i)], pid, &cc[pid & 1]);
    ts.insert(ts.end(), p.begin(), p.end());
  }
  ASSERT_EQ(ts.size(), 3 * 188u);
  g_order.clear();
  EXPECT_EQ(board.model().FeedPackets(ts.data(), 3), 3u);
  ASSERT_TRUE(board.Settle());
  {
    std::lock_guard<std::mutex> lock(g_order_mutex);
    // A pass that began again at the lowest id would give id[1], id[0], id[2].
    EXPECT_EQ(g_order, (std::vector<int>{id[1], id[2], id[0]}));
  }
  for (int i = 0; i < 3; i++) {
    const Taken t = TakenBy(id[i]);
    ASSERT_EQ(t.sections.size(), 1u) << "filter " << i;
    EXPECT_EQ(SectionOf(t.sections[0]), sections[size_t(i)]);
  }
}

// Runs all 48 filters on one PID and tells them apart by the low byte of the extension, so each
// section must reach its own filter and no other.
TEST(Delivery, FortyEightFiltersAtOnce) {
  Pools pools;
  pools.large_num = 8;
  pools.large_size = 0x1000;
  pools.medium_num = 16;
  pools.medium_size = 0x1000;
  pools.small_num = 24;
  pools.small_size = 0x1000;
  pools.block4k_num = pools.block1k_num = 0;
  Board board(pools);
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  ASSERT_EQ(DEMUX_MAX_SECFILTER, 48);
  std::vector<int> ids(48);
  for (int i = 0; i < 48; i++) {
    const int kind = i < 8 ? SEC_FILTER_KIND_LARGE : i < 24 ? SEC_FILTER_KIND_MEDIUM : SEC_FILTER_KIND_SMALL;
    FilterSpec desc = MatchAll(0x0030, kind, 0);
    SetByte(desc.pattern, 0, 0x4E, 0xFF);
    SetByte(desc.pattern, 3, 0x10, 0xFF);
    SetByte(desc.pattern, 4, static_cast<uint8_t>(i), 0xFF);
    desc.pattern.dontcare = 15;
    ids[i] = StartFilter(desc);
    // The checks below use the loop index as the filter id, so ids must be handed out in order
    // from 0.
    ASSERT_EQ(ids[i], i);
  }
  std::vector<int> order(48);
  for (int i = 0; i < 48; i++) order[i] = i;
  // A fixed seed keeps the shuffled order the same from run to run, while the sections still
  // arrive out of step with the filter ids.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  Bytes ts;
  uint8_t cc = 0;
  for (int round = 0; round < 2; round++) {
    for (int i : order) {
      // Extension 0x1000 | i matches filter i: byte 3 is 0x10 and byte 4 is i. The round goes in
      // as the version, so the two sections of a filter differ and their order can be checked.
      Bytes p = Packetize(MakeSection(0x4E, static_cast<uint16_t>(0x1000 | i), round, 0, 60, static_cast<uint8_t>(i)),
                          0x0030, &cc);
      ts.insert(ts.end(), p.begin(), p.end());
    }
  }
  board.Play(ts);
  for (int i = 0; i < 48; i++) {
    Taken t = TakenBy(i);
    ASSERT_EQ(t.sections.size(), 2u) << "filter " << i;
    for (int round = 0; round < 2; round++)
      EXPECT_EQ(SectionOf(t.sections[round]), MakeSection(0x4E, static_cast<uint16_t>(0x1000 | i), round, 0, 60,
                                                          static_cast<uint8_t>(i)));
  }
  EXPECT_EQ(board.model().Stats().delivered, 96u);
}

// ------------------------------------------------------------------ buffer modes

TEST(BufferModes, ASectionLargerThanASmallBufferGoesToTheLargePool) {
  Board board;  // Small buffers of 1 KB, Large of 16 KB
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // Both filters listen to the same PID, so each section is offered to both. The big one is 2000 +
  // 12 = 2012 bytes, over the 1024 of a Small buffer but well inside a Large one.
  int small = StartFilter(MatchAll(0x0400, SEC_FILTER_KIND_SMALL, 0));
  int large = StartFilter(MatchAll(0x0400, SEC_FILTER_KIND_LARGE, 0));
  Bytes big = MakeSection(0x50, 1, 0, 0, 2000, 3);
  Bytes little = MakeSection(0x50, 1, 0, 1, 200, 4);
  board.model().InjectSection(0x0400, big.data(), big.size());
  ASSERT_TRUE(board.Settle());
  board.model().InjectSection(0x0400, little.data(), little.size());
  ASSERT_TRUE(board.Settle());
  Taken l = TakenBy(large), s = TakenBy(small);
  ASSERT_EQ(l.sections.size(), 2u);
  EXPECT_EQ(SectionOf(l.sections[0]), big);
  ASSERT_EQ(s.sections.size(), 1u);  // the small buffer had no room for the big one
  EXPECT_EQ(SectionOf(s.sections[0]), little);
  EXPECT_EQ(board.model().Stats().overflows, 1u);
}

TEST(BufferModes, RingWrapsRoundItsBuffer) {
  Board board;  // Medium buffers: 4 KB, 256 units
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // isCycle 1 selects the ring. Sections take whole 16-byte units in it, so 1024 bytes are 64
  // units.
  int id = StartFilter(MatchAll(0x0410, SEC_FILTER_KIND_MEDIUM, 1));
  // Four sections of 64 units fill the ring exactly: the next read starts at its beginning.
  std::vector<Bytes> sections;
  for (int i = 0; i < 4; i++) sections.push_back(MakeSection(0x60, 1, 0, static_cast<uint8_t>(i), 1024 - 12, i));
  // Then sections of many sizes, wrapping several times.
  const size_t sizes[] = {100, 333, 1000, 17, 250, 2900, 4, 64, 700, 1500, 90, 3000, 31, 2047, 1};
  // With 12 bytes of header and CRC each, a round is 12217 bytes, so three rounds go about nine
  // times round the 4096-byte ring. The largest section, 3012 bytes, still fits at once.
  for (int round = 0; round < 3; round++)
    for (size_t s : sizes) sections.push_back(MakeSection(0x60, 2, round, static_cast<uint8_t>(s), s, round));
  uint8_t cc = 0;
  Bytes exact, rest;
  for (size_t i = 0; i < sections.size(); i++) {
    Bytes p = Packetize(sections[i], 0x0410, &cc);
    (i < 4 ? exact : rest).insert((i < 4 ? exact : rest).end(), p.begin(), p.end());
  }
  // Play feeds at the pace of consumption. That lets 256 units pass through a ring that can hold
  // 255 unread.
  board.Play(exact);
  SecFilterObject info;
  Corv_Tablefeed_ObjGetInfo(&info, id);
  EXPECT_EQ(info.readOffset, 0u);
  board.Play(rest);
  Taken t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), sections.size());
  for (size_t i = 0; i < sections.size(); i++) EXPECT_EQ(SectionOf(t.sections[i]), sections[i]) << i;
}

TEST(BufferModes, AZeroLengthSectionInTheRingIsSkipped) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int id = StartFilter(MatchAll(0x0415, SEC_FILTER_KIND_MEDIUM, 1));
  Bytes empty = {0x72, 0x70, 0x00};  // section_length 0
  Bytes good = MakeSection(0x60, 1, 0, 0, 100, 5);
  board.model().InjectSection(0x0415, empty.data(), empty.size());
  ASSERT_TRUE(board.Settle());
  // Nothing is delivered for the empty section, but the read position has to move past it;
  // otherwise the good section behind it would not be reached.
  EXPECT_EQ(SectionsTaken(id), 0u);
  board.model().InjectSection(0x0415, good.data(), good.size());
  ASSERT_TRUE(board.Settle());
  Taken t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), 1u);
  EXPECT_EQ(SectionOf(t.sections[0]), good);
}

TEST(BufferModes, AFullQueueDropsTheNewSectionAndKeepsTheOldest) {
  utiltest::MessageCapture log;
  trace_levels[TABLEFEED_TRACE_MODULE] = 2;
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0420, SEC_FILTER_KIND_MEDIUM, 0);
  desc.callback = CountCallback;  // nobody takes the sections
  int id = StartFilter(desc);
  std::vector<Bytes> sections;
  for (uint8_t i = 0; i < 8; i++) {
    sections.push_back(MakeSection(0x42, 1, 0, i, 50 + i, i));
    board.model().InjectSection(0x0420, sections.back().data(), sections.back().size());
    ASSERT_TRUE(board.Settle());
  }
  EXPECT_EQ(TakenBy(id).events1, 8);  // the callback is still called
  // Eight sections arrive and six fit the queue, so the seventh and eighth each log once.
  EXPECT_EQ(log.Count("Queue FULL for filter " + std::to_string(id) + "!!!"), 2u);
  uint8_t buffer[4096];
  for (int i = 0; i < 6; i++) {
    uint32_t length = 0, flag = 0;
    ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_OK) << i;
    EXPECT_EQ(SectionOf(Bytes(buffer, buffer + length)), sections[static_cast<size_t>(i)]) << i;
  }
  // Starts at 9 so that the 0 checked below proves the failing call wrote it.
  uint32_t length = 9, flag = 0;
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
  EXPECT_EQ(length, 0u);
}

TEST(BufferModes, TheRingNeverOverwritesWhatTheSoftwareHasNotRead) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int id = StartFilter(MatchAll(0x0430, SEC_FILTER_KIND_MEDIUM, 1));
  // Stepped without waiting for the software: the ring (255 usable units) takes what fits.
  std::vector<Bytes> sections;
  uint8_t cc = 0;
  Bytes ts;
  for (uint8_t i = 0; i < 6; i++) {
    // 988 + 12 = 1000 bytes round up to 63 units. Four sections take 252 of the 255 usable units;
    // a fifth would need 315.
    sections.push_back(MakeSection(0x60, 1, 0, i, 1000 - 12, i));  // 63 units each
    Bytes p = Packetize(sections.back(), 0x0430, &cc);
    ts.insert(ts.end(), p.begin(), p.end());
  }
  // Keep the interrupt thread from reading until all packets are in.
  ASSERT_EQ(Corv_Tablefeed_IOInterDisable(0, DEMUX_SI_IRQ), 1);
  board.source().SetData(ts);
  // Step, unlike Play, does not wait for the reader; 1000 is well over the 36 packets in the
  // stream.
  board.source().Step(1000);
  EXPECT_EQ(board.model().Stats().overflows, 2u);  // four fit, two are refused
  ASSERT_EQ(Corv_Tablefeed_IOIntrEnable(0, DEMUX_SI_IRQ), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return SectionsTaken(id) == 4; }));
  Taken t = TakenBy(id);
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(SectionOf(t.sections[i]), sections[i]) << i;
}

TEST(BufferModes, BufferModeDeliversWholeHalves) {
  Board board;  // Medium: 4 KB, halves of 2 KB
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // isCycle 2 selects delivery by half buffers, reported as event 2. Here 8 sections of 256 bytes
  // make up one 2048-byte half, so 24 sections give three.
  int id = StartFilter(MatchAll(0x0440, SEC_FILTER_KIND_MEDIUM, 2));
  std::vector<Bytes> sections;
  for (uint8_t i = 0; i < 24; i++) {
    sections.push_back(MakeSection(0xC8, 1, 0, i, 256 - 12, i));  // exactly 16 units
    board.model().InjectSection(0x0440, sections.back().data(), sections.back().size());
    ASSERT_TRUE(board.Settle());
  }
  Taken t = TakenBy(id);
  ASSERT_EQ(t.halves.size(), 3u);  // 8 sections a half: first, second, first again
  EXPECT_EQ(t.events2, 3);
  for (size_t h = 0; h < 3; h++) {
    ASSERT_EQ(t.halves[h].size(), 2048u);
    EXPECT_EQ(t.halves[h], Concat(std::vector<Bytes>(sections.begin() + 8 * h, sections.begin() + 8 * h + 8))) << h;
  }
  EXPECT_TRUE(t.sections.empty());
}

TEST(BufferModes, OneTimeBufferModeStopsWhileTheHalfIsDelivered) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0450, SEC_FILTER_KIND_MEDIUM, 2);
  desc.onetimeonly = 1;
  desc.callback = CountCallback;  // the half is fetched later, as the section library's table thread does
  int id = StartFilter(desc);
  std::vector<Bytes> sections;
  for (uint8_t i = 0; i < 16; i++) {
    sections.push_back(MakeSection(0xC8, 2, 0, i, 256 - 12, static_cast<uint8_t>(0x80 + i)));
    board.model().InjectSection(0x0450, sections.back().data(), sections.back().size());
    ASSERT_TRUE(board.Settle());
  }
  EXPECT_EQ(TakenBy(id).events2, 2);
  // Restarted after each half, the filter filled its first half again.
  std::vector<uint8_t> buffer(2048);
  // Both halves are read after both were filled. As they used the same half of the buffer, the
  // first must have been kept elsewhere before the restart.
  for (int h = 0; h < 2; h++) {
    uint32_t length = 0, flag = 0;
    ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer.data(), &length, &flag), TABLEFEED_OK) << h;
    ASSERT_EQ(length, 2048u);
    EXPECT_EQ(buffer, Concat(std::vector<Bytes>(sections.begin() + 8 * h, sections.begin() + 8 * h + 8))) << h;
  }
  // In this mode a one-time filter stops just for the delivery of a half and must be running again
  // afterwards.
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_RUN), TABLEFEED_OK);
}

TEST(BufferModes, BlockFiltersReadOneSectionPerBlock) {
  Board board;  // Block1K: 4 KB buffers, four blocks
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int id = StartFilter(MatchAll(0x0460, SEC_FILTER_KIND_BLOCK1K, 1));
  std::vector<Bytes> sections;
  // Where the next read begins after each section: a step of 1024 whatever the section's length,
  // back to 0 after the fourth block.
  const uint32_t offsets[] = {1024, 2048, 3072, 0, 1024};
  for (uint8_t i = 0; i < 5; i++) {
    sections.push_back(MakeSection(0x3C, 1, 0, i, 900 + i, i));
    board.model().InjectSection(0x0460, sections.back().data(), sections.back().size());
    ASSERT_TRUE(board.Settle());
    SecFilterObject info;
    Corv_Tablefeed_ObjGetInfo(&info, id);
    EXPECT_EQ(info.readOffset, offsets[i]) << int(i);
  }
  // Too long for a block: the hardware has nowhere to put it.
  Bytes too_long = MakeSection(0x3C, 1, 0, 9, 1022 - 8, 9);
  // The section is 1014 + 12 = 1026 bytes, two over the 1024 of a block.
  board.model().InjectSection(0x0460, too_long.data(), too_long.size());
  ASSERT_TRUE(board.Settle());
  Taken t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), 5u);
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(t.sections[i], sections[i]) << i;
  EXPECT_EQ(board.model().Stats().overflows, 1u);
}

TEST(BufferModes, FullBlocksRefuseMoreAndAnEmptySectionIsConsumed) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0470, SEC_FILTER_KIND_BLOCK1K, 1);
  desc.callback = CountCallback;
  int id = StartFilter(desc);
  std::vector<Bytes> sections;
  // CountCallback leaves the blocks unread, so four sections, the empty one among them, fill all
  // four and the fifth is refused.
  for (uint8_t i = 0; i < 5; i++) {
    sections.push_back(i == 0 ? Bytes{0x72, 0x70, 0x00} : MakeSection(0x3C, 1, 0, i, 100, i));
    board.model().InjectSection(0x0470, sections.back().data(), sections.back().size());
    ASSERT_TRUE(board.Settle());
  }
  EXPECT_EQ(board.model().Stats().overflows, 1u);  // four blocks
  uint8_t buffer[1024];
  uint32_t length = 0, flag = 0;
  // The block whose section length reads 0 is refused but consumed and released.
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
  // The sections behind the empty one come out in order, each read freeing one block.
  for (size_t i = 1; i < 4; i++) {
    ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_OK);
    EXPECT_EQ(Bytes(buffer, buffer + length), sections[i]);
    EXPECT_EQ(flag, 1u);
  }
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
  // Released: the blocks take sections again.
  board.model().InjectSection(0x0470, sections[4].data(), sections[4].size());
  ASSERT_TRUE(board.Settle());
  ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_OK);
  EXPECT_EQ(Bytes(buffer, buffer + length), sections[4]);
}

// ------------------------------------------------------------------ bad input

Bytes Packet(uint16_t pid, uint8_t cc, bool start, const Bytes& payload, bool error = false) {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  // The high five bits of the PID share this byte with the error and start flags, so pid must stay
  // below 0x2000.
  p[1] = static_cast<uint8_t>((error ? 0x80 : 0) | (start ? 0x40 : 0) | (pid >> 8));
  p[2] = static_cast<uint8_t>(pid);
  // 0x10 says payload only and not scrambled; cc must stay below 16 or it would change that.
  p[3] = static_cast<uint8_t>(0x10 | cc);
  size_t at = 4;
  // A pointer field of 0 starts the section in the next byte, which leaves 183 bytes for it
  // against 184 in a continuation packet.
  if (start) p[at++] = 0;
  std::copy(payload.begin(), payload.begin() + static_cast<long>(std::min(payload.size(), p.size() - at)),
            p.begin() + static_cast<long>(at));
  return p;
}

struct BadCase {
  const char* name;
  uint64_t sim::DemuxStats::*counter;
};

// Builds a stream per kind of damage, each ending in the same good section, and plays it on a
// fresh board. The matching counter must read 1 and the good section alone must be delivered: the
// damage may not spread past its own packets.
TEST(BadInput, EachIsDroppedWithItsCountAndTheNextGoodSectionIsDelivered) {
  const uint16_t pid = 0x0500;
  Bytes good = MakeSection(0x42, 7, 1, 0, 40, 0x55);
  Bytes two_packets = MakeSection(0x42, 7, 1, 1, 300, 0x66);  // 317 bytes: two packets
  // The length bits are 0xFFE = 4094, so with the first three bytes the section claims 4097, one
  // over the limit.
  Bytes past_4096 = {0x42, 0xBF, 0xFE, 0, 1, 0xC1, 0, 0};
  std::vector<std::pair<BadCase, Bytes>> cases;
  {
    // A truncated packet: 100 bytes of a packet, then the next packet.
    Bytes cut = Packet(pid, 0, true, MakeSection(0x42, 7, 1, 2, 40, 1));
    // The good packet now begins at byte 100, while the next sync byte is due at 188, so the
    // receiver has to find its alignment again.
    cut.resize(100);
    cases.push_back({{"truncated packet", &sim::DemuxStats::sync_errors}, Concat({cut, Packet(pid, 0, true, good)})});
  }
  {
    // A continuity break inside a section: its second packet is lost.
    Bytes first(two_packets.begin(), two_packets.begin() + 183);
    Bytes rest(two_packets.begin() + 183, two_packets.end());
    // Counter 1 is missing between 0 and 2, while 2 to 3 is in order, so there is one error.
    cases.push_back({{"continuity error", &sim::DemuxStats::cc_errors},
                     Concat({Packet(pid, 0, true, first), Packet(pid, 2, false, rest), Packet(pid, 3, true, good)})});
  }
  {
    // A section length running past the packet data: the next section starts before it ends.
    Bytes first(two_packets.begin(), two_packets.begin() + 183);
    // The first packet brings 183 bytes of a longer section. The next one starts a section with
    // pointer 0, so the rest cannot come any more. The counters are in order, which keeps this
    // apart from the continuity case.
    cases.push_back({{"length past the data", &sim::DemuxStats::length_errors},
                     Concat({Packet(pid, 0, true, first), Packet(pid, 1, true, good)})});
  }
  cases.push_back({{"length past 4096 bytes", &sim::DemuxStats::length_errors},
                   Concat({Packet(pid, 0, true, past_4096), Packet(pid, 1, true, good)})});
  cases.push_back({{"CRC error", &sim::DemuxStats::crc_errors},
                   Concat({Packet(pid, 0, true, MakeSection(0x42, 7, 1, 3, 40, 2, false)), Packet(pid, 1, true, good)})});
  cases.push_back({{"transport error", &sim::DemuxStats::transport_errors},
                   Concat({Packet(pid, 0, true, MakeSection(0x42, 7, 1, 4, 40, 3), true), Packet(pid, 1, true, good)})});

  for (auto& [c, ts] : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    ASSERT_EQ(board.Init(), TABLEFEED_OK);
    int id = StartFilter(MatchAll(pid, SEC_FILTER_KIND_LARGE, 0));
    board.Play(ts);
    sim::DemuxStats stats = board.model().Stats();
    EXPECT_EQ(stats.*(c.counter), 1u);
    EXPECT_EQ(stats.delivered, 1u);
    Taken t = TakenBy(id);
    ASSERT_EQ(t.sections.size(), 1u);
    EXPECT_EQ(SectionOf(t.sections[0]), good);
    // Takes the board down by hand so that Exit can be asserted; the Board destructor makes the
    // same call without looking at its result. Stored sections must not carry over to the next
    // case, which may get the same filter id.
    Corv_Tablefeed_StopSecFilter(0, id);
    Corv_Tablefeed_FreeSecFilter(0, id);
    ClearTaken();
    ASSERT_EQ(Corv_Tablefeed_Exit(0), TABLEFEED_OK);
    kshim::Rmmod("tsfilter");
  }
}

TEST(BadInput, ACrcErrorPassedByTheHardwareIsCaughtByTheCrcCheck) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // With the hardware check off, the bad section gets through to the ring and the software check
  // has to find it.
  ASSERT_EQ(Corv_Tablefeed_DisableCRC(0), 1);
  FilterSpec desc = MatchAll(0x0510, SEC_FILTER_KIND_LARGE, 1);
  desc.callback = CountCallback;
  int id = StartFilter(desc);
  Bytes bad = MakeSection(0x42, 1, 0, 0, 50, 1, false), good = MakeSection(0x42, 1, 0, 1, 50, 2);
  board.model().InjectSection(0x0510, bad.data(), bad.size());
  board.model().InjectSection(0x0510, good.data(), good.size());
  ASSERT_TRUE(board.Settle());
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Tablefeed_GetSecDataWithCrcCheck(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
  // tid is the table id 0x42 in hexadecimal and indicator is the section's second byte: 0xB0,
  // because the length 50 + 9 = 59 leaves its low four bits 0.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" bad, tid=42,indicator=0xb0"), std::string::npos);
  // The failing call used up the bad section, so this one gets the next.
  EXPECT_EQ(Corv_Tablefeed_GetSecDataWithCrcCheck(0, id, buffer, &length, &flag), TABLEFEED_OK);
  EXPECT_EQ(SectionOf(Bytes(buffer, buffer + length)), good);
}

}  // namespace
}  // namespace tftest
