// EIT section headers into section records, with the roll-back of a record reached through
// next_section, and the single-event parse over the SI library's EIT store.
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "epg_testutil.h"

namespace epgtest {
namespace {

using namespace epg;

// A section header in a buffer of the largest section's size.
Bytes Header(uint32_t length, uint8_t syntax = 1, uint8_t current_next = 1, uint8_t number = 0, uint8_t last = 0) {
  // The buffer keeps the same size whatever length the header claims, so a test that changes only
  // the length exercises the range check on a constant amount of input.
  Bytes b(kSectionMax, 0);
  // The length is split over the low nibble of byte 1 and the whole of byte 2, so it must stay
  // below 4096 or it spills into the flag bits. Header(4094) gives 0xBF, 0xFE.
  const Bytes h = {0x50,
                   static_cast<uint8_t>((syntax << 7) | 0x30 | (length >> 8)),
                   static_cast<uint8_t>(length),
                   0x04,
                   0x00,
                   static_cast<uint8_t>(0xC0 | (3 << 1) | current_next),
                   number,
                   last,
                   0x7F,
                   0xE1,
                   0x7F,
                   0xE2,
                   0,
                   0x50};
  std::copy(h.begin(), h.end(), b.begin());
  return b;
}

class SectionHeader : public ::testing::Test {
 protected:
  SectionHeader() : area_(kWorkAreaSize) { WorkReset(area_.data(), kWorkAreaSize); }
  // The work state is global, so it is reset here to keep one test's records out of the next. The
  // destructor body runs while area_ still exists.
  ~SectionHeader() override { g_eit = EitWork(); }
  int Analyse(const Bytes& s, uint32_t* length) {
    return _prgArib_EitSectionAnalyze(s.data(), static_cast<uint32_t>(s.size()), length);
  }
  std::vector<uint8_t> area_;
};

// The accepted lengths run from 15 to 4093, with both neighbours refused. Header(20, 0, 0) breaks
// two rules at once and must report the syntax indicator, which fixes the order of those two
// checks.
TEST_F(SectionHeader, ChecksInTheirOrder) {
  struct Case {
    Bytes section;
    int result;
    const char* message;
  } cases[] = {
      {Header(14), 1, "EIT:section_length check ERROR!"},
      {Header(15), 0, nullptr},
      {Header(4093), 0, nullptr},
      {Header(4094), 1, "EIT:section_length check ERROR!"},
      {Header(20, 0, 0), 1, "EIT:section_syntax_indicator ERROR!"},
      {Header(20, 1, 0), 1, "EIT:current_next_indicator ERROR!"},
      {Header(20, 1, 1, 5, 4), 1, "EIT:section_number check ERROR!"},
      {Header(20, 1, 1, 5, 5), 0, nullptr},
  };
  // The level is raised for the expected messages and put back after the loop. The loop uses only
  // EXPECT checks, which do not return early, so the reset is reached after a failed case too.
  trace_levels[BASE_TRACE_MODULE] = 3;
  for (const Case& c : cases) {
    // A new capture for each case keeps an earlier message from satisfying a later check.
    utiltest::MessageCapture log;
    uint32_t length = 0;
    EXPECT_EQ(Analyse(c.section, &length), c.result) << c.section[1] * 256 + c.section[2];
    if (c.message) {
      EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // The length is reported for refused sections as well.
    EXPECT_EQ(length, ((c.section[1] & 0x0F) << 8) | c.section[2]);
  }
  trace_levels[BASE_TRACE_MODULE] = 0;
  // The record now holds the last case. Its version comes from byte 5: 0xC7 shifted right by one
  // and masked to five bits is 3.
  const SectionRecord* rec = g_eit.Section();
  EXPECT_EQ(rec->service_id, 0x0400);
  EXPECT_EQ(rec->version_number, 3);
  EXPECT_EQ(rec->transport_stream_id, 0x7FE1u);
  EXPECT_EQ(rec->original_network_id, 0x7FE2u);
}

TEST_F(SectionHeader, ASectionLongerThanItsBufferIsRefused) {
  // The header claims 3 + 100 = 103 bytes, but only 90 remain.
  Bytes s = Header(100);
  s.resize(90);
  uint32_t length = 0;
  EXPECT_EQ(Analyse(s, &length), 1);
  EXPECT_EQ(Analyse(Bytes(5, 0xB0), &length), 1);
}

TEST_F(SectionHeader, ARecordReachedThroughNextSectionRollsBack) {
  uint32_t length = 0;
  ASSERT_EQ(Analyse(Header(15), &length), 0);
  // A present/following owner links the next record behind the first section's items.
  g_eit.ptr = 200;
  // next_section is an offset into the work area, and 0 means no link.
  g_eit.Section()->next_section = 200;
  EXPECT_EQ(Analyse(Header(4094), &length), 1);
  EXPECT_EQ(g_eit.eitinfo, 0u);
  EXPECT_EQ(g_eit.ptr, 200u);
  // Without a link a failure leaves the record where it is.
  g_eit.ptr = 201;
  EXPECT_EQ(Analyse(Header(20, 1, 0), &length), 1);
  EXPECT_EQ(g_eit.eitinfo, 0u);
  // 201 comes back as 204, the next multiple of four, even though the call fails.
  EXPECT_EQ(g_eit.ptr, 204u);
  // A good section moves on to the linked record.
  g_eit.Section()->next_section = 208;
  ASSERT_EQ(Analyse(Header(30, 1, 1, 1, 1), &length), 0);
  EXPECT_EQ(g_eit.eitinfo, 208u);
  EXPECT_EQ(g_eit.ptr, 208u + sizeof(SectionRecord));
  EXPECT_EQ(g_eit.Section()->section_number, 1);
  EXPECT_EQ(g_eit.Section()->next_section, 0u);
}

// ------------------------------------------------------------------ single event

class SingleEvent : public ::testing::Test {
 protected:
  SingleEvent() : store_(2016, 1, 18, 6) {
    EitStore::ListService(0x0400, 13);
    EitHead h;
    h.section_number = 16;
    h.segment_last = 16;
    // Language code, then a one-byte name and a one-byte text, each preceded by its length.
    const Bytes se = Desc(0x4D, {'j', 'p', 'n', 1, 'A', 1, 'B'});
    // In the group descriptor, 0x11 packs group type 1 and an event count of 1. The entry names
    // service 0x0400 and event 0x0102, the event itself.
    store_.Store(13, {Eit(h, {{0x0101, se}, {0x0102, Cat({se, Desc(0xD6, {0x11, 0x04, 0x00, 0x01, 0x02})})},
                              {0x0103, {}}})});
  }
  EitEventKey Key(uint16_t event_id) {
    EitEventKey k = {};
    k.orignetwork_id = 0x7FE0;
    k.ts_id = 0x1234;
    k.service_id = 0x0400;
    k.event_id = event_id;
    return k;
  }
  EitStore store_;
};

TEST_F(SingleEvent, TheEventOfAKeyIsParsedIntoZeroedStorage) {
  // The 0xEE fill makes the zeros checked at the end evidence of clearing by the parse.
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE, 0xEE);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  std::memset(header, 0xEE, sizeof(header));
  ASSERT_EQ(Corv_Base_EitEventParse(Key(0x0102), storage.data(), header, 1), 0);
  EXPECT_EQ(U16(header + EPG_HDR_TSID), 0x1234);
  EXPECT_EQ(U16(header + EPG_HDR_SERVICE_ID), 0x0400);
  EXPECT_EQ(PairOf(header, EPG_KIND_EVENT_INFO), (Pair{1, 16}));
  EXPECT_EQ(PairOf(header, EPG_KIND_SHORT_EVENT), (Pair{1, 292}));
  EXPECT_EQ(PairOf(header, EPG_KIND_EVENT_GROUP), (Pair{1, 252}));
  EXPECT_EQ(U32(header + EPG_HDR_TOTAL_SIZE), 16u + 292 + 252);
  EXPECT_EQ(U16(storage.data() + EPG_EI_EVENT_ID), 0x0102);
  EXPECT_EQ(U16(storage.data() + EPG_EI_SERVICE_ID), 0x0400);
  const uint8_t* eg = storage.data() + KindOffset(header, EPG_KIND_EVENT_GROUP);
  EXPECT_EQ(eg[EPG_EG_TYPE], 1);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 6), 0x0102);
  // The reserved bytes and the area behind the items are zero.
  EXPECT_EQ(storage[12], 0);
  // The items take 16 + 292 + 252 = 560 bytes, so this is the first byte after them.
  EXPECT_EQ(storage[16 + 292 + 252], 0);
}

TEST_F(SingleEvent, FailuresLeaveAZeroHeader) {
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  std::memset(header, 0xEE, sizeof(header));
  EXPECT_EQ(_prgArib_EitEventParse(Key(0x0102), nullptr, header, 1), 1);
  EXPECT_EQ(Bytes(header, header + sizeof(header)), Bytes(sizeof(header), 0));
  // Refilling the header shows that the second failure clears it too, rather than leaving the
  // first call's zeros.
  std::memset(header, 0xEE, sizeof(header));
  EXPECT_EQ(_prgArib_EitEventParse(Key(0x0999), storage.data(), header, 1), 1);  // not indexed
  EXPECT_EQ(Bytes(header, header + sizeof(header)), Bytes(sizeof(header), 0));
  EXPECT_EQ(_prgArib_EitEventParse(Key(0x0102), storage.data(), nullptr, 1), 1);
}

}  // namespace
}  // namespace epgtest
