// The event dispatcher over whole events, the audio information table it fills for present events,
// and the flat copy with the header that describes it.
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "epg_testutil.h"

namespace epgtest {
namespace {

using namespace epg;

// Feeds hand-built event bytes to the event descriptor parser and checks what it leaves behind. A
// parse fills the global g_eit with records in a work area, linked by references; the flat copy
// then measures those records, writes a header of counts and sizes, and lays the items out kind by
// kind in a storage block. Present events also update a per-service audio table that outlives the
// work area. The work area must be reset before parsing, and the counters before each event.
// Buffers are often prefilled with 0xEE so that bytes left unwritten can be told from zeros.
const Bytes kShort = Desc(0x4D, {'j', 'p', 'n', 2, 'N', 'M', 3, 'T', 'X', 'T'});
// Builds an audio component descriptor. A nonzero multi turns the flag byte from 0x5E into 0xDE,
// which sets the top bit, and adds the second language code that this bit announces. The sampling
// field is the same in both: bits 3 to 1 give 7.
Bytes Audio(uint8_t type, uint8_t tag, uint8_t multi = 0) {
  if (multi) return Desc(0xC4, {0xF2, type, tag, 0x0F, 0xFF, 0xDE, 'j', 'p', 'n', 'e', 'n', 'g'});
  return Desc(0xC4, {0xF2, type, tag, 0x0F, 0xFF, 0x5E, 'j', 'p', 'n'});
}

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() : area_(kWorkAreaSize) { WorkReset(area_.data(), kWorkAreaSize); }
  // This body runs before area_ is destroyed, so the global lets go of the work area while the
  // memory still exists.
  ~Dispatch() override {
    g_eit = EitWork();
    ForgetTheTest();
  }
  // Both numbers have their starting offsets taken off, so 0 means that the parser left that
  // output alone.
  struct Result {
    int result;
    uint32_t consumed, position;
  };
  // One event as the whole event loop of its section.
  Result Parse(const Event& e, uint16_t service_id = 0x0400, uint8_t present = 0) {
    event_ = EventBytes(e);
    CountersReset();
    Result r = {0, 100, 114};
    r.result = _prgArib_EitEventDescriptorParse(event_.data(), static_cast<uint32_t>(event_.size()), service_id,
                                                present, &r.consumed, &r.position);
    r.consumed -= 100;
    r.position -= 114;
    if (r.result == 0) g_eit.event_count++;
    return r;
  }
  std::vector<uint8_t> area_;
  Bytes event_;
};

TEST_F(Dispatch, AnEmptyLoopGivesABareEventRecord) {
  Result r = Parse({0x0A5B, {}});
  EXPECT_EQ(r.result, 0);
  // The fixed part of an event is 12 bytes: 2 for the id, 5 for the start, 3 for the duration and
  // 2 for the status bits with the loop length.
  EXPECT_EQ(r.consumed, 12u);
  EXPECT_EQ(r.position, 12u);
  const EitEventinfo* e = g_eit.Event();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->event_id, 0x0A5B);
  EXPECT_EQ(Bytes(e->start_time, e->start_time + 5), (Bytes{0xE0, 0x3D, 0x06, 0x00, 0x00}));
  EXPECT_EQ(Bytes(e->duration, e->duration + 3), (Bytes{0x00, 0x30, 0x00}));
  // A reference of 0 means that no such record exists.
  EXPECT_EQ(e->short_event | e->extended_event | e->audio_component | e->content, 0u);
}

TEST_F(Dispatch, PassedOverDescriptorsAdvanceByTheirLength) {
  utiltest::MessageCapture log;
  // The level is raised so that the unhandled tag reaches the log, and put back before the checks.
  // Stuffing is expected in a loop, so it is skipped without a log line.
  trace_levels[BASE_TRACE_MODULE] = 7;
  // Stuffing, an unhandled tag, and a data content of an id/entry pair that is not analysed.
  Result r = Parse({1, Cat({Desc(0x42, {1, 2, 3}), Desc(0x4A, {1}), Desc(0xC7, {0x00, 0x0C, 0x80, 0, 0}), kShort})});
  trace_levels[BASE_TRACE_MODULE] = 0;
  EXPECT_EQ(r.result, 0);
  // 12 + 5 + 3 + 7 + 12 gives 39 bytes. The short event stands last, so it is found only if each
  // earlier descriptor was stepped over by exactly its own length.
  EXPECT_EQ(r.consumed, 12u + 5 + 3 + 7 + kShort.size());
  EXPECT_NE(g_eit.Event()->short_event, 0u);
  EXPECT_EQ(g_eit.Event()->mme_data_content, 0u);
  EXPECT_EQ(log.Count("unhandled descriptor tag: 0x4a"), 1u);
  EXPECT_EQ(log.Count("unhandled descriptor tag: 0x42"), 0u);
}

TEST_F(Dispatch, BroadcastDescriptorsTheGuideDoesNotUseArePassedOver) {
  // Digital copy control, CA contract information and content availability, as on the air.
  for (uint8_t tag : {0xC1, 0xCB, 0xDE}) {
    Result r = Parse({1, Cat({Desc(tag, {0x64}), kShort})});
    EXPECT_EQ(r.result, 0) << int(tag);
    EXPECT_EQ(r.consumed, 12u + 3u + kShort.size()) << int(tag);
  }
}

TEST_F(Dispatch, AnUndefinedTagEndsTheEvent) {
  // The valid short event comes first, so the refusal happens after something has been parsed.
  // Even then neither output moves, and the caller cannot continue from a half-read event.
  Result r = Parse({1, Cat({kShort, Desc(0x40, {1, 2})})});
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.consumed, 0u);
  EXPECT_EQ(r.position, 0u);
}

TEST_F(Dispatch, ADescriptorThatCannotBeWalkedEndsTheEvent) {
  // The loop's last byte is a tag without its length byte.
  Result r = Parse({1, Cat({kShort, {0x4D}})});
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.consumed, 0u);
}

TEST_F(Dispatch, AnEventWhoseLoopRunsPastTheSectionIsRefused) {
  Bytes e = EventBytes({1, kShort});
  // Byte 11 is the low byte of the loop length. The loop holds 12 bytes and now claims 13, so 12 +
  // 13 passes the 24 bytes supplied.
  e[11] = static_cast<uint8_t>(e[11] + 1);  // one byte more than the event loop holds
  uint32_t consumed = 0, position = 0;
  EXPECT_EQ(_prgArib_EitEventDescriptorParse(e.data(), static_cast<uint32_t>(e.size()), 1, 0, &consumed, &position), 1);
  // Eleven bytes are one fewer than the fixed part needs, so the loop length itself could not be
  // read whole.
  EXPECT_EQ(_prgArib_EitEventDescriptorParse(e.data(), 11, 1, 0, &consumed, &position), 1);
  EXPECT_EQ(consumed + position, 0u);
}

TEST_F(Dispatch, ADescriptorClaimingMoreThanItsLoopDoesNotMoveTheNextEvent) {
  // The short event's length byte claims 20 bytes more than the event's loop holds.
  Bytes d = kShort;
  // The length goes from 10 to 30 in a loop of 12 bytes. The event must still end where its loop
  // length says, after 24 bytes, or the second event would be read from the wrong place.
  d[1] = static_cast<uint8_t>(d[1] + 20);
  const Bytes first = EventBytes({1, d}), second = EventBytes({2, kShort});
  const Bytes loop = Cat({first, second});
  uint32_t consumed = 0, position = 14;
  ASSERT_EQ(_prgArib_EitEventDescriptorParse(loop.data(), static_cast<uint32_t>(loop.size()), 1, 0, &consumed,
                                             &position),
            0);
  EXPECT_EQ(consumed, first.size());
  EXPECT_EQ(position, 14 + first.size());
  // These calls bypass Parse, so the count and the counters are advanced by hand. consumed is both
  // the offset of the second event and a running total: it enters as 24 and leaves as 48, the size
  // of the whole loop.
  g_eit.event_count++;
  CountersReset();
  ASSERT_EQ(_prgArib_EitEventDescriptorParse(loop.data() + consumed, static_cast<uint32_t>(loop.size() - consumed), 1,
                                             0, &consumed, &position),
            0);
  EXPECT_EQ(g_eit.Event()->event_id, 2);
  EXPECT_NE(g_eit.Event()->short_event, 0u);
  EXPECT_EQ(consumed, loop.size());
}

TEST_F(Dispatch, ThreeExtendedEventsChainInOrder) {
  Bytes d;
  for (uint8_t n = 0; n < 3; n++) {
    // The first byte packs the descriptor's number above the number of the last one, giving 0x02,
    // 0x12 and 0x22. Each carries one item with an empty name and a single letter as its text.
    Bytes x = Desc(0x4E, {static_cast<uint8_t>(n << 4 | 2), 'j', 'p', 'n', 3, 0, 1, static_cast<uint8_t>('A' + n), 0});
    d.insert(d.end(), x.begin(), x.end());
  }
  ASSERT_EQ(Parse({1, d}).result, 0);
  std::vector<int> numbers;
  // The records form a chain of work area references, and a reference of 0 ends it.
  for (Ref r = g_eit.Event()->extended_event; r; r = g_eit.At<ExtendedEventItem>(r)->next)
    numbers.push_back(g_eit.At<ExtendedEventItem>(r)->descriptor_number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(g_eit.extendedevent_count, 3);
}

TEST_F(Dispatch, AnEventTooLargeForTheWorkAreaIsRefused) {
  // 680 ratings of 16 bytes of work area each need more than its 8192 bytes.
  Bytes d;
  // The descriptors take 680 * 6 = 4080 bytes, which still fits the 12-bit loop length, while
  // their records would need 680 * 16 = 10880. The refusal therefore comes from the work area and
  // not from a malformed event.
  for (int i = 0; i < 680; i++) {
    Bytes x = Desc(0x55, {'J', 'P', 'N', 0x03});
    d.insert(d.end(), x.begin(), x.end());
  }
  ASSERT_LE(d.size(), 4095u);
  EXPECT_EQ(Parse({1, d}).result, 1);
  EXPECT_LE(g_eit.ptr, kWorkAreaSize);
}

TEST_F(Dispatch, HeaderOfOneShortEventAndTwoAudioComponents) {
  ASSERT_EQ(Parse({0x0A5B, Cat({kShort, Audio(0x01, 0x10), Audio(0x02, 0x11, 1)})}, 0x5C68).result, 0);
  FlatSizes sizes;
  FlatMeasure(g_eit.Section(), &sizes);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  std::memset(header, 0xEE, sizeof(header));
  FlatWriteHeader(header, 0x7FE0, 0x5C68, sizes);
  EXPECT_EQ(U16(header + EPG_HDR_TSID), 0x7FE0);
  EXPECT_EQ(U16(header + EPG_HDR_SERVICE_ID), 0x5C68);
  // 16 for the event, 292 for the short event and 2 * 48 for the audio components make 404.
  EXPECT_EQ(U32(header + EPG_HDR_TOTAL_SIZE), 404u);
  // Kinds that the event does not carry must still be written as a pair of zeros, since the header
  // was prefilled with 0xEE. The three bytes behind each count have to be zero too.
  for (int k = 0; k < EPG_KIND_COUNT; k++) {
    const Pair expected = k == EPG_KIND_EVENT_INFO ? Pair{1, 16}
                          : k == EPG_KIND_SHORT_EVENT ? Pair{1, 292}
                          : k == EPG_KIND_AUDIO_COMPONENT ? Pair{2, 96}
                                                           : Pair{0, 0};
    EXPECT_EQ(PairOf(header, k), expected) << k;
    EXPECT_EQ(Bytes(header + EPG_HDR_PAIR_NUM(k) + 1, header + EPG_HDR_PAIR_NUM(k) + 4), Bytes(3, 0)) << k;
  }
  // The block, kind by kind as the header sizes it.
  std::vector<uint8_t> block(EPG_STORAGE_SIZE, 0xEE);
  // Parse calls the event parser directly, so no section header has set the service id. The copy
  // takes it from the section, not from the argument given to Parse.
  g_eit.Section()->service_id = 0x5C68;
  ASSERT_EQ(_prgArib_EitSchDatacopy(block.data(), EPG_STORAGE_SIZE), 0);
  EXPECT_EQ(U16(block.data() + EPG_EI_SERVICE_ID), 0x5C68);
  EXPECT_EQ(U16(block.data() + EPG_EI_EVENT_ID), 0x0A5B);
  EXPECT_EQ(Bytes(block.begin() + 12, block.begin() + 16), Bytes(4, 0xEE));  // reserved: not written
  const uint8_t* se = block.data() + KindOffset(header, EPG_KIND_SHORT_EVENT);
  EXPECT_EQ(se[EPG_SE_NAME_LEN], 2);
  EXPECT_EQ(Bytes(se + EPG_SE_NAME, se + EPG_SE_NAME + 2), (Bytes{'N', 'M'}));
  EXPECT_EQ(se[EPG_SE_TEXT_LEN], 3);
  const uint8_t* ac = block.data() + KindOffset(header, EPG_KIND_AUDIO_COMPONENT);
  EXPECT_EQ(ac[EPG_AC_TAG], 0x10);
  EXPECT_EQ(ac[EPG_AC_SAMPLING], 7);
  EXPECT_EQ(ac[48 + EPG_AC_TAG], 0x11);
  EXPECT_EQ(ac[48 + EPG_AC_MULTI_LINGUAL], 1);
  EXPECT_EQ(Bytes(ac + 48 + EPG_AC_LANG2, ac + 48 + EPG_AC_LANG2 + 3), (Bytes{'e', 'n', 'g'}));
  EXPECT_EQ(block[404], 0xEE);  // nothing behind the items
}

TEST_F(Dispatch, CopyRulesOfTheFlatItems) {
  Bytes content;
  for (uint8_t i = 0; i < 10; i++) content.push_back(static_cast<uint8_t>(0x10 + i)), content.push_back(0xFF);
  // Two items in 9 bytes: "ab" with text "c", then "d" with text "e". Each string is preceded by
  // its length.
  const Bytes items = {2, 'a', 'b', 1, 'c', 1, 'd', 1, 'e'};
  const Bytes ext = Cat({{0x12, 'j', 'p', 'n', static_cast<uint8_t>(items.size())}, items, {0}});
  // Packed bytes are split up in the flat form. The group byte 0x03 is type 0 with 3 events, 0x22
  // is component group 2 with 2 units, and 0x42 is unit 4 with the two tags 0xB2 and 0xB3.
  ASSERT_EQ(Parse({7, Cat({Desc(0x54, content),
                          // A reserved group type with three events.
                          Desc(0xD6, {0x03, 0x04, 0x01, 0x00, 0x10, 0x04, 0x02, 0x00, 0x11, 0x04, 0x03, 0x00, 0x12}),
                          // Two groups of two CA units each.
                          Desc(0xD9, {0x02, 0x12, 0x11, 0xA1, 0x21, 0xA2, 0, 0x22, 0x31, 0xB1, 0x42, 0xB2, 0xB3, 0}),
                          Desc(0x4E, ext)})})
                .result,
            0);
  std::vector<uint8_t> block(EPG_STORAGE_SIZE, 0xEE);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  FlatSizes sizes;
  FlatMeasure(g_eit.Section(), &sizes);
  FlatWriteHeader(header, 0, 0x0400, sizes);
  EXPECT_EQ(PairOf(header, EPG_KIND_CONTENT), (Pair{1, 32}));
  ASSERT_EQ(_prgArib_EitSchDatacopy(block.data(), EPG_STORAGE_SIZE), 0);
  // The section carried no service id yet, so none is remembered.
  EXPECT_EQ(U16(block.data() + EPG_EI_SERVICE_ID), 0);
  const uint8_t* ct = block.data() + KindOffset(header, EPG_KIND_CONTENT);
  EXPECT_EQ(ct[EPG_CT_COUNT], 10);
  EXPECT_EQ(ct[EPG_CT_ENTRIES + 4 * 6], 1);  // the seventh entry: 0x16 -> 1, 6
  EXPECT_EQ(ct[EPG_CT_ENTRIES + 4 * 6 + 1], 6);
  const uint8_t* eg = block.data() + KindOffset(header, EPG_KIND_EVENT_GROUP);
  EXPECT_EQ(eg[EPG_EG_TYPE], 0);
  EXPECT_EQ(eg[EPG_EG_COUNT], 3);
  // An entry is 8 bytes, so + 16 reaches the third. The descriptor gives only a service and an
  // event id for each, which land at 4 and 6; the leading word stays zero.
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES), 0);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 16 + 4), 0x0403);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 16 + 6), 0x0012);
  const uint8_t* cg = block.data() + KindOffset(header, EPG_KIND_COMPONENT_GROUP);
  EXPECT_EQ(cg[EPG_CG_NUM_OF_GROUP], 2);
  const uint8_t* g2 = cg + EPG_CG_GROUPS + EPG_CG_GROUP_SIZE;
  EXPECT_EQ(g2[0], 2);                                   // component_group_id
  EXPECT_EQ(g2[1], 2);                                   // num_of_CA_unit
  EXPECT_EQ(g2[EPG_CG_UNITS + EPG_CG_UNIT_SIZE + 1], 2);  // the second unit's two tags
  EXPECT_EQ(Bytes(g2 + EPG_CG_UNITS + EPG_CG_UNIT_SIZE + 2, g2 + EPG_CG_UNITS + EPG_CG_UNIT_SIZE + 4),
            (Bytes{0xB2, 0xB3}));
  // The item loop as broadcast behind the numbers and its length; the rest not written.
  const uint8_t* ee = block.data() + KindOffset(header, EPG_KIND_EXTENDED_EVENT);
  EXPECT_EQ(Bytes(ee, ee + 3), (Bytes{1, 2, 9}));
  EXPECT_EQ(Bytes(ee + EPG_EE_ITEMS, ee + EPG_EE_ITEMS + items.size()), items);
  EXPECT_EQ(ee[EPG_EE_ITEMS + items.size()], 0xEE);

  // The present/following rules: the caller's service and content count, no entries for a group
  // type without a loop of its own.
  std::vector<uint8_t> pf(EPG_STORAGE_SIZE, 0xEE);
  ASSERT_EQ(FlatCopyEvent(pf.data(), EPG_STORAGE_SIZE, g_eit.Section(), {0x0777, 9, false}), 0);
  EXPECT_EQ(U16(pf.data() + EPG_EI_SERVICE_ID), 0x0777);
  // The header measured for the schedule copy still gives the right offsets, because both copies
  // use the same layout. The caller's 9 replaces the 10 entries that were parsed.
  EXPECT_EQ(pf[KindOffset(header, EPG_KIND_CONTENT) + EPG_CT_COUNT], 9);
  const uint8_t* pf_eg = pf.data() + KindOffset(header, EPG_KIND_EVENT_GROUP);
  // The number of events is kept even though their entries are left out, so a reader of this form
  // must not take the count as proof that entries follow.
  EXPECT_EQ(pf_eg[EPG_EG_COUNT], 3);
  EXPECT_EQ(pf_eg[EPG_EG_ENTRIES], 0xEE);
}

TEST_F(Dispatch, ItemsBeyondTheStorageAreaAreRefusedWithNothingWritten) {
  // 33 event groups of 252 flat bytes each need more than 8192 bytes.
  Bytes d;
  for (int i = 0; i < 33; i++) {
    // Each group names no events, yet takes its full 252 bytes in the flat form. 33 * 252 = 8316
    // is too much, while 32 groups with the 16-byte event record come to 8080 and would fit.
    Bytes x = Desc(0xD6, {0x10});
    d.insert(d.end(), x.begin(), x.end());
  }
  ASSERT_EQ(Parse({1, d}).result, 0);
  std::vector<uint8_t> block(EPG_STORAGE_SIZE, 0xEE);
  EXPECT_EQ(_prgArib_EitSchDatacopy(block.data(), EPG_STORAGE_SIZE), 1);
  // Comparing the whole block shows that the copy is all or nothing: the items that would have
  // fitted are not written either.
  EXPECT_EQ(block, std::vector<uint8_t>(EPG_STORAGE_SIZE, 0xEE));
}

TEST_F(Dispatch, PresentEventsKeepTheirAudioComponentsPerService) {
  AudioInfoEntry entry;
  // The 9 shows that a failed lookup sets the count to 0 instead of leaving the caller's value.
  uint8_t count = 9;
  g_sel.current_service = 0x0400;
  EXPECT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&entry), &count), 1u);
  EXPECT_EQ(count, 0);

  ASSERT_EQ(Parse({1, Cat({Audio(0x01, 0x10), Audio(0x02, 0x11, 1)})}, 0x0400, 1).result, 0);
  ASSERT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&entry), &count), 0u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entry.in_use, 1u);
  EXPECT_EQ(entry.service_id, 0x0400);
  EXPECT_EQ(entry.components[0].component_tag, 0x10);
  EXPECT_EQ(entry.components[1].language_count, 2);
  EXPECT_EQ(Bytes(entry.components[1].ISO_639_language_code_2, entry.components[1].ISO_639_language_code_2 + 3),
            (Bytes{'e', 'n', 'g'}));

  // The next present event with one component rewrites record 0 only.
  WorkReset(area_.data(), kWorkAreaSize);
  ASSERT_EQ(Parse({2, Audio(0x03, 0x12)}, 0x0400, 1).result, 0);
  ASSERT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&entry), &count), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(entry.components[0].component_tag, 0x12);
  // Record 1 still holds the previous event's component. The count of 1 is what tells a reader to
  // ignore it.
  EXPECT_EQ(entry.components[1].component_tag, 0x11);

  // A following event's components change nothing.
  WorkReset(area_.data(), kWorkAreaSize);
  ASSERT_EQ(Parse({3, Cat({Audio(0x01, 0x20), Audio(0x01, 0x21)})}, 0x0400, 0).result, 0);
  AudioInfoEntry again;
  ASSERT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&again), &count), 0u);
  EXPECT_EQ(std::memcmp(&again, &entry, sizeof(entry)), 0);

  // The base library's wrapper hands the count over as a word; a null pointer copies nothing.
  uint32_t word = 0xFFFFFFFF;
  EXPECT_EQ(Corv_Base_GetCurrentServiceAllAudioInfo(&word, reinterpret_cast<uint8_t*>(&again)), 0u);
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&again), nullptr), 1u);

  // The engine's row of the base library's hooks frees the table at start-up.
  AribEpgHooks hooks = {};
  Corv_Epg_FillBaseHooks(&hooks);
  ASSERT_NE(hooks.CurrentLanguageInfoInit, nullptr);
  hooks.CurrentLanguageInfoInit();
  EXPECT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&again), &count), 1u);
  EXPECT_EQ(count, 0);
}

TEST_F(Dispatch, AFifthAudioComponentIsNotKeptInTheTable) {
  Bytes d;
  for (uint8_t i = 0; i < 5; i++) {
    Bytes x = Audio(0x01, static_cast<uint8_t>(0x10 + i));
    d.insert(d.end(), x.begin(), x.end());
  }
  // The surplus component does not fail the event. Tags 0x10 to 0x13 take the four records, and
  // 0x14 is left out without displacing an earlier one.
  ASSERT_EQ(Parse({1, d}, 0x0400, 1).result, 0);
  AudioInfoEntry entry;
  uint8_t count = 0;
  g_sel.current_service = 0x0400;
  ASSERT_EQ(_prgArib_GetCurrentServiceAllAudioInfo(reinterpret_cast<uint8_t*>(&entry), &count), 0u);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(entry.components[3].component_tag, 0x13);
}

}  // namespace
}  // namespace epgtest
