// The descriptor analysers, one case table: what each records in the work area, what it tells its
// neighbours, and how it refuses descriptors that are short or run past the event's loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MessageCapture.h"
#include "epg_testutil.h"

namespace epgtest {
namespace {

using namespace epg;

// Runs the descriptor analysers on hand-built descriptors and compares the return code, the bytes
// advanced and the records left in the work area. Each Case in kCases supplies the bytes and a
// check function; the one parameterised test analyses them in a WorkArea of its own and then
// passes that area to the check. The checks also read globals such as g_eit, g_ReliMng and g_sel,
// so the fixture clears up after each case. Text supplies a predictable pattern: Text(33) equals
// the first 33 bytes of Text(41), which lets a check recognise shortened text.
Bytes Text(size_t n, uint8_t first = 0x21) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(first + i % 90);
  return b;
}

// result follows the Analyser convention: 0 handled, 3 refused by a bound check, 1 for a refusal
// particular to that analyser.
struct Case {
  std::string name;
  Analyser analyser;
  Bytes descriptor;
  int result;
  // The length byte's value plus 2 for tag and length, in refused cases too, so that a walk over
  // the loop can step past a bad descriptor. Ten payload bytes advance 12.
  uint32_t advanced;
  std::function<void(WorkArea&)> check;
};

class Analysers : public ::testing::TestWithParam<Case> {
 protected:
  // Runs after the check has finished, so the check still sees the globals as the analyser left
  // them.
  ~Analysers() override { ForgetTheTest(); }
};

TEST_P(Analysers, RecordWhatTheDescriptorHolds) {
  const Case& c = GetParam();
  WorkArea area;
  WorkArea::Run run = area.Analyse(c.analyser, c.descriptor);
  EXPECT_EQ(run.result, c.result);
  EXPECT_EQ(run.advanced, c.advanced);
  // A failed ASSERT inside a check returns from that function only. The two comparisons above are
  // EXPECTs, so the records are examined even when the code or the advance is wrong.
  c.check(area);
}

// 9 fixed bytes and 41 of text make a payload of 50. It has to be defined above kCases, which
// copies it during initialisation in the order of definition.
const Bytes kAudio50 = Desc(0xC4, Cat({{0xF2, 0x01, 0x10, 0x0F, 0xFF, 0x5E, 'j', 'p', 'n'}, Text(41)}));

const Case kCases[] = {
    {"SeriesFieldsAndEpisodes", _prgArib_EitSeriesDescAnalyze,
     Desc(0xD5, {0x12, 0x34, 0x5B, 0xE0, 0x3D, 0x01, 0x20, 0x0A, 'A', 'B'}), 0, 12,
     [](WorkArea& a) {
       // Reference 0 means no record, and At(0) would read the section record instead, so the
       // reference is asserted before it is followed.
       ASSERT_NE(a.event()->series, 0u);
       const SeriesItem* s = a.At<SeriesItem>(a.event()->series);
       EXPECT_EQ(s->series_id, 0x1234);
       // 0x5B is 0101 101 1 in bits: repeat label 5, pattern 5, valid flag 1.
       EXPECT_EQ(s->repeat_label, 5);
       EXPECT_EQ(s->program_pattern, 5);
       EXPECT_EQ(s->expire_date_valid_flag, 1);
       EXPECT_EQ(s->expire_date, 0xE03D);
       // The bytes 01 20 0A hold two 12-bit numbers, 0x012 and 0x00A, so 18 and 10.
       EXPECT_EQ(s->episode_number, 18);
       EXPECT_EQ(s->last_episode_number, 10);
       // The name has no length byte of its own: it is what remains of the 10 payload bytes after
       // 8 fixed ones. The length is asserted because the next line reads two bytes.
       ASSERT_EQ(s->series_name_length, 2);
       EXPECT_EQ(Bytes(g_eit.area + s->name, g_eit.area + s->name + 2), (Bytes{'A', 'B'}));
       EXPECT_EQ(g_eit.series_count, 1);
     }},
    {"SeriesShorterThanItsFieldsIsRefused", _prgArib_EitSeriesDescAnalyze, Desc(0xD5, {0x12, 0x34, 0x5B, 0xE0, 0x3D}),
     3, 7,
     [](WorkArea& a) {
       // Five payload bytes do not cover the 8 fixed ones. A refusal must leave neither a linked
       // record nor a raised counter.
       EXPECT_EQ(a.event()->series, 0u);
       EXPECT_EQ(g_eit.series_count, 0);
     }},
    {"ParentalRatingOfLength4", _prgArib_EitParentalRateDescAnalyze, Desc(0x55, {'J', 'P', 'N', 0x05}), 0, 6,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->parental_rating, 0u);
       const RatingItem* r = a.At<RatingItem>(a.event()->parental_rating);
       // Each rating takes 4 bytes, three of country code and one of rating, so a payload of 4
       // gives one entry.
       ASSERT_EQ(r->count, 1);
       EXPECT_EQ(Bytes(g_eit.area + r->ratings, g_eit.area + r->ratings + 4), (Bytes{'J', 'P', 'N', 0x05}));
       EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_PARENTAL_START});
       EXPECT_EQ(g_eit.ratinginfo_count, 1);
     }},
    {"ParentalRatingOfLength3StillTellsTheSelection", _prgArib_EitParentalRateDescAnalyze,
     Desc(0x55, {'J', 'P', 'N'}), 0, 5,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->parental_rating, 0u);
       // Three bytes hold no complete entry, yet an empty rating record is linked and the message
       // is still posted.
       EXPECT_EQ(a.At<RatingItem>(a.event()->parental_rating)->count, 0);
       EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_PARENTAL_START});
     }},
    {"EventGroupOfOtherNetworks", _prgArib_EitEventgroupAnalyze,
     Desc(0xD6, {0x40, 0x00, 0x04, 0x40, 0x10, 0x04, 0x01, 0x0A, 0x5B, 0x00, 0x07, 0x40, 0x20, 0x04, 0x02, 0x0A, 0x5C}),
     0, 19,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->event_group, 0u);
       const EventGroupItem* g = a.At<EventGroupItem>(a.event()->event_group);
       // 0x40 carries group type 4 in the high nibble and an event count of 0 in the low one. The
       // 16 bytes behind it are two other-network entries of 8 bytes each.
       EXPECT_EQ(g->group_type, 4);
       EXPECT_EQ(g->event_count, 0);
       EXPECT_EQ(g->other_count, 2);
       ASSERT_NE(g->others, 0u);
       const OtherNetworkEntry* o = a.At<OtherNetworkEntry>(g->others);
       EXPECT_EQ(o->original_network_id, 0x0004);
       EXPECT_EQ(o->event_id, 0x0A5B);
       ASSERT_NE(o->next, 0u);
       EXPECT_EQ(a.At<OtherNetworkEntry>(o->next)->transport_stream_id, 0x4020);
       // Type 4 is a relay group, so the analyser also fills the relay manager and raises the
       // relay flag, in addition to the work-area records.
       EXPECT_EQ(g_ReliMng.valid, 1);
       EXPECT_EQ(g_ReliMng.other_count, 2);
       EXPECT_EQ(g_ReliMng.others[1].event_id, 0x0A5C);
       EXPECT_EQ(g_EventRelayFlag, 1);
     }},
    {"EventGroupOtherNetworksLeaveOutTheEventLoop", _prgArib_EitEventgroupAnalyze,
     // Two events (8 bytes) and one other-network entry: 1 + 8 + 8 = 17.
     Desc(0xD6, {0x42, 0x04, 0x01, 0x00, 0x10, 0x04, 0x02, 0x00, 0x11, 0x00, 0x04, 0x40, 0x10, 0x04, 0x01, 0x00, 0x12}),
     0, 19,
     [](WorkArea& a) {
       const EventGroupItem* g = a.At<EventGroupItem>(a.event()->event_group);
       EXPECT_EQ(g->event_count, 2);
       EXPECT_EQ(g->other_count, 1);
       // This counter adds up entries of both kinds, 2 events and 1 other-network entry, not
       // descriptors.
       EXPECT_EQ(g_eit.eventgroup_count, 3);
     }},
    {"CommonEventGroupListsItsServices", _prgArib_EitEventgroupAnalyze,
     Desc(0xD6, {0x13, 0x04, 0x00, 0x00, 0x10, 0x04, 0x01, 0x00, 0x11, 0x04, 0x02, 0x00, 0x12}), 0, 15,
     [](WorkArea& a) {
       EventGroupInfo info;
       // info has no initial values and is meaningful only after a result of 0, hence the ASSERT.
       ASSERT_EQ(_prgArib_EventGroupParse(0x0400, g_eit.Section(), &info), 0);
       EXPECT_EQ(info.count, 3);
       EXPECT_EQ(info.reference_service_id, 0x0400);
       EXPECT_EQ(std::vector<uint16_t>(info.service_ids, info.service_ids + 3),
                 (std::vector<uint16_t>{0x0400, 0x0401, 0x0402}));
       EXPECT_EQ(g_EventRelayFlag, 0);  // a common group is no relay
       // Another group type is not a common group.
       a.At<EventGroupItem>(a.event()->event_group)->group_type = 2;
       EXPECT_EQ(_prgArib_EventGroupParse(0x0400, g_eit.Section(), &info), 1);
     }},
    {"LdtLinkOfDescriptionType2", _prgArib_EitLdtDescAnalyze,
     Desc(0xDC, {0x04, 0x00, 0x7F, 0xE0, 0x7F, 0xE0, 0x00, 0x01, 0xF2}), 0, 11,
     [](WorkArea& a) {
       EXPECT_EQ(a.event()->extended_event, 0u);
       EXPECT_EQ(a.event()->video_component, 0u);
       // The descriptor is handled but allocates nothing: the write position is still 24 + 96 =
       // 120, right behind the section and event records.
       EXPECT_EQ(g_eit.ptr, sizeof(SectionRecord) + sizeof(EitEventinfo));
     }},
    {"AudioTextKeeps33OfIts41Characters", _prgArib_EitAudiocomponentAnalyze, kAudio50, 0, 52,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->audio_component, 0u);
       const AudioComponentItem* c = a.At<AudioComponentItem>(a.event()->audio_component);
       EXPECT_EQ(c->stream_content, 2);
       EXPECT_EQ(c->component_type, 0x01);
       EXPECT_EQ(c->component_tag, 0x10);
       // 0x5E is 0 1 01 111 0 in bits: one language, main component, quality 1, sampling rate 7.
       EXPECT_EQ(c->main_component_flag, 1);
       EXPECT_EQ(c->quality_indicator, 1);
       EXPECT_EQ(c->sampling_rate, 7);
       // text_length keeps the descriptor's full 50 - 9 = 41, although the record's array holds 33
       // characters. A reader of text must limit itself to the array.
       EXPECT_EQ(c->text_length, 41);
       EXPECT_EQ(Bytes(c->text, c->text + 33), Text(33));
       EXPECT_EQ(g_eit.acomponent_count, 1);
     }},
    {"AudioOfTwoLanguages", _prgArib_EitAudiocomponentAnalyze,
     Desc(0xC4, {0xF2, 0x02, 0x11, 0x0F, 0xFF, 0xDE, 'j', 'p', 'n', 'e', 'n', 'g'}), 0, 14,
     [](WorkArea& a) {
       const AudioComponentItem* c = a.At<AudioComponentItem>(a.event()->audio_component);
       // The top bit of 0xDE announces a second language code, which takes the last 3 of the 12
       // payload bytes and leaves no text.
       EXPECT_EQ(c->ES_multi_lingual_flag, 1);
       EXPECT_EQ(Bytes(c->ISO_639_language_code_2, c->ISO_639_language_code_2 + 3), (Bytes{'e', 'n', 'g'}));
       EXPECT_EQ(c->text_length, 0);
     }},
    {"AudioTooShortForItsFieldsIsRefused", _prgArib_EitAudiocomponentAnalyze,
     Desc(0xC4, {0xF2, 0x02, 0x11, 0x0F, 0xFF, 0xDE, 'j', 'p'}), 3, 10,
     [](WorkArea& a) {
       // The 8 payload bytes end inside the first language code, before the second one that 0xDE
       // announces.
       EXPECT_EQ(a.event()->audio_component, 0u);
       EXPECT_EQ(g_eit.acomponent_count, 0);
     }},
    {"CaptionDataContentKeepsTwoOfThreeLanguages", _prgArib_EitDatacontentDescAnalyze,
     Desc(0xC7, {0x00, 0x08, 0x30, 13, 3, 0x01, 'j', 'p', 'n', 0x21, 'e', 'n', 'g', 0x41, 'f', 'r', 'a', 0, 'j', 'p', 'n',
                 2, 'O', 'K'}),
     0, 26,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->data_content, 0u);
       const DataContentItem* d = a.At<DataContentItem>(a.event()->data_content);
       // The selector's 13 bytes are a count of 3 and three entries of 4 bytes. The record has
       // room for two, so the stored count is 2 and not the broadcast 3.
       EXPECT_EQ(d->num_languages, 2);
       EXPECT_EQ(Bytes(d->languages[1], d->languages[1] + 4), (Bytes{0x21, 'e', 'n', 'g'}));
       EXPECT_EQ(d->entry_component, 0x30);
       // Finding the 2-byte text shows that the analyser steps over the whole selector, including
       // the language it did not keep.
       EXPECT_EQ(d->text_length, 2);
       EXPECT_EQ(d->content_id_flag, 0);
     }},
    {"MultimediaDataContentTakesTheContentId", _prgArib_EitDatacontentDescAnalyze,
     Desc(0xC7, {0x00, 0x07, 0x40, 12, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0, 'j',
                 'p', 'n', 0}),
     0, 23,
     [](WorkArea& a) {
       const DataContentItem* d = a.At<DataContentItem>(a.event()->data_content);
       EXPECT_EQ(d->content_id_flag, 1);
       // The id is read big-endian from bytes 5 to 8 of the 12-byte selector, counted from 0.
       EXPECT_EQ(d->content_id, 0x01020304u);
     }},
    {"DataContentTextBeyondTheDescriptorEmptiesTheChain", _prgArib_EitDatacontentDescAnalyze,
     // selector 2, references 9: the text length would lie behind the descriptor.
     Desc(0xC7, {0x00, 0x07, 0x40, 2, 0x00, 0x00, 9, 0x10, 0x11}), 1, 11,
     [](WorkArea& a) {
       // With 4 fixed bytes, the selector, the reference count, 9 references and a language code,
       // the text length would be payload byte 19 of a descriptor holding 9. The result is 1 here,
       // not the bound check's 3.
       EXPECT_EQ(a.event()->data_content, 0u);
       EXPECT_EQ(g_eit.data_content_count, 0);
     }},
    {"MultimediaTextKeeps80Of100", _prgArib_EitMmeDatacontentDescAnalyze,
     Desc(0xC7, Cat({{0x00, 0x0C, 0x40, 2, 0xAA, 0xBB, 1, 0x11, 'j', 'p', 'n', 100}, Text(100)})), 0, 114,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->mme_data_content, 0u);
       const uint8_t* m = a.At<MmeDataContentItem>(a.event()->mme_data_content)->bytes;
       EXPECT_EQ(m[EPG_MM_ENTRY], 0x40);
       EXPECT_EQ(m[EPG_MM_SELECTOR_LEN], 2);
       EXPECT_EQ(m[EPG_MM_NUM_REF], 1);
       EXPECT_EQ(m[EPG_MM_REFS], 0x11);
       // Unlike the audio record, this item stores the shortened length, 80 of 100, so length and
       // stored text agree.
       EXPECT_EQ(m[EPG_MM_TEXT_LEN], 80);
       EXPECT_EQ(Bytes(m + EPG_MM_TEXT, m + EPG_MM_TEXT + 80), Text(80));
       // A second one in the event is not analysed.
       const Ref first = a.event()->mme_data_content;
       // The item has no next reference, so an event can hold only one. The refusal must leave the
       // first one linked.
       EXPECT_EQ(a.Analyse(_prgArib_EitMmeDatacontentDescAnalyze,
                           Desc(0xC7, {0x00, 0x0C, 0x40, 0, 0, 'j', 'p', 'n', 0}))
                     .result,
                 1);
       EXPECT_EQ(a.event()->mme_data_content, first);
     }},
    {"ShortEventNameBeyondTheLoopIsRefused", _prgArib_EitShorteventDescAnalyze,
     // The descriptor claims 20 bytes but the loop ends after 8.
     Bytes{0x4D, 20, 'j', 'p', 'n', 30, 'a', 'b', 'c', 'd'}, 3, 22,
     [](WorkArea& a) {
       // The bytes are written out without Desc because the length byte is meant to disagree with
       // the data. The advance follows the claimed 20 and so gives 22, more than the 10 bytes
       // supplied.
       EXPECT_EQ(a.event()->short_event, 0u);
       EXPECT_EQ(g_eit.shortevent_count, 0);
     }},
    {"ShortEventWithEmptyNameAndText", _prgArib_EitShorteventDescAnalyze, Desc(0x4D, {'j', 'p', 'n', 0, 0}), 0, 7,
     [](WorkArea& a) {
       // Empty name and text are valid: the record is still linked, with both lengths 0.
       ASSERT_NE(a.event()->short_event, 0u);
       EXPECT_EQ(a.At<ShortEventItem>(a.event()->short_event)->event_name_length, 0);
       EXPECT_EQ(a.At<ShortEventItem>(a.event()->short_event)->text_length, 0);
     }},
    {"ExtendedEventItems", _prgArib_EitExtendedeventDescAnalyze,
     Desc(0x4E, {0x01, 'j', 'p', 'n', 9, 2, 'a', 'b', 1, 'c', 1, 'd', 1, 'e', 0, 0}), 0, 18,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->extended_event, 0u);
       const ExtendedEventItem* x = a.At<ExtendedEventItem>(a.event()->extended_event);
       EXPECT_EQ(x->descriptor_number, 0);
       EXPECT_EQ(x->last_descriptor_number, 1);
       // The 9 bytes are two entries: 2 'a' 'b' 1 'c' takes 5 and 1 'd' 1 'e' takes 4. The checks
       // below follow next to reach the second.
       EXPECT_EQ(x->length_of_items, 9);
       ASSERT_NE(x->entries, 0u);
       const ExtendedEntry* e = a.At<ExtendedEntry>(x->entries);
       EXPECT_EQ(e->item_description_length, 2);
       EXPECT_EQ(e->item_length, 1);
       ASSERT_NE(e->next, 0u);
       EXPECT_EQ(a.At<ExtendedEntry>(e->next)->item_length, 1);
       // Counts the item entries of the event's first extended descriptor, 2 here, not the
       // descriptors.
       EXPECT_EQ(g_eit.exteventdesc_num[0], 2);
     }},
    {"ExtendedEventItemRunningPastItsLoopIsRefused", _prgArib_EitExtendedeventDescAnalyze,
     Desc(0x4E, {0x00, 'j', 'p', 'n', 4, 2, 'a', 'b', 9, 0}), 3, 12,
     [](WorkArea&) { EXPECT_EQ(g_eit.extendedevent_count, 0); }},
    {"ContentEntries", _prgArib_EitSTContentDescAnalyze, Desc(0x54, {0x24, 0xFF, 0x01, 0x12, 0x70, 0x00}), 0, 8,
     [](WorkArea& a) {
       // content_num counts the two-byte entries, 3 in these 6 bytes, while content_count goes up
       // once for the descriptor.
       EXPECT_EQ(g_eit.content_num, 3);
       EXPECT_EQ(g_eit.content_count, 1);
       const ContentEntry* c = a.At<ContentEntry>(a.event()->content);
       EXPECT_EQ(c->content_nibble_level_1, 2);
       EXPECT_EQ(c->content_nibble_level_2, 4);
       EXPECT_EQ(c->user_nibble_1, 0xF);
     }},
    {"VideoComponentOfOtherStreamContentIsNotRecorded", _prgArib_EitComponentDescAnalyze,
     Desc(0x50, {0xF5, 0xB3, 0x00, 'j', 'p', 'n'}), 1, 8,
     [](WorkArea& a) {
       // The low nibble of 0xF5 is stream content 5. The case below differs only in having 1
       // there, and is recorded.
       EXPECT_EQ(a.event()->video_component, 0u);
       EXPECT_EQ(g_eit.vcomponent_count, 0);
       EXPECT_EQ(g_eit.videocomponentdesc_num, 0);
     }},
    {"VideoComponentWithEmptyText", _prgArib_EitComponentDescAnalyze, Desc(0x50, {0xF1, 0xB3, 0x00, 'j', 'p', 'n'}), 0,
     8,
     [](WorkArea& a) {
       // The payload ends right after the language code, so there is no text, and the component is
       // recorded all the same.
       ASSERT_NE(a.event()->video_component, 0u);
       EXPECT_EQ(a.At<VideoComponentItem>(a.event()->video_component)->component_type, 0xB3);
       EXPECT_EQ(g_eit.vcomponent_count, 1);
     }},
    {"ComponentGroupWithCaUnits", _prgArib_EitComponentgroupDescAnalyze,
     // Two groups: the first with units of 3 and 1 tags, the second with one unit of 0.
     Desc(0xD9, {0x02, 0x12, 0x13, 0x00, 0x10, 0x20, 0x21, 0x30, 2, 'a', 'b', 0x21, 0x10, 0}), 0, 16,
     [](WorkArea& a) {
       ASSERT_NE(a.event()->component_group, 0u);
       const ComponentGroupItem* c = a.At<ComponentGroupItem>(a.event()->component_group);
       EXPECT_EQ(c->num_of_group, 2);
       const GroupEntry* g = a.At<GroupEntry>(c->groups);
       // 0x12 is group 1 with 2 units. 0x13 is unit 1 with 3 tags, and 0x21 is unit 2 with 1 tag.
       EXPECT_EQ(g->num_of_CA_unit, 2);
       const CaUnitEntry* u = a.At<CaUnitEntry>(g->units);
       EXPECT_EQ(u->num_of_component, 3);
       EXPECT_EQ(a.At<CaUnitEntry>(u->next)->num_of_component, 1);
       EXPECT_EQ(g->text_length, 2);
       ASSERT_NE(g->next, 0u);
       // The second group's id comes out as 2 only if the first group's units, tags and text were
       // all stepped over correctly. Its 0x21 means group 2 with one unit.
       EXPECT_EQ(a.At<GroupEntry>(g->next)->component_group_id, 2);
       EXPECT_EQ(g_eit.componentgroup_count, 1);
     }},
};

// The case names become test names, so they must be unique and consist of letters, digits or
// underscores, or googletest rejects them.
INSTANTIATE_TEST_SUITE_P(Table, Analysers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace epgtest
