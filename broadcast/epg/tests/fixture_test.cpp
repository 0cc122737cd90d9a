// Real broadcasts: a terrestrial schedule section walked out of the EIT store and compared with
// libdvbpsi's decode of the same section and libaribb24's reading of its texts, and the event
// descriptors of a real SIT parsed as an EIT event against tsduck's listing of them.
#include <gtest/gtest.h>

// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
// clang-format on

extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}

#include <fstream>
#include <sstream>
#include <string>

#include "epg_testutil.h"
#include "platform/crc.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace epgtest {
namespace {

// ------------------------------------------------------------------ the independent decoders

struct TheirEvent {
  uint16_t event_id;
  // The 40 bits of the broadcast field as one number: two bytes of MJD, then hours, minutes and
  // seconds in BCD. Be(start, 5) turns it back into the broadcast bytes.
  uint64_t start;
  uint32_t duration;
  Bytes name, text;
};
// Filled by OnEit, which is registered with a null context and so has no other place to leave its
// result. Libdvbpsi clears it, so two decodes must not run at once.
std::vector<TheirEvent> g_theirs;

// Called by libdvbpsi with a complete table that now belongs to the callee. Events are kept in
// loop order, also those without a short event descriptor, so that index i means the same event
// here and in the engine's walk.
void OnEit(void*, dvbpsi_eit_t* eit) {
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    TheirEvent t = {e->i_event_id, e->i_start_time, e->i_duration, {}, {}};
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag != 0x4D) continue;
      if (dvbpsi_short_event_dr_t* dr = dvbpsi_DecodeShortEventDr(d)) {
        // Counted copies, taken before the table is deleted: ARIB text has no terminator, and the
        // decoded descriptor dies with the table.
        t.name.assign(dr->i_event_name, dr->i_event_name + dr->i_event_name_length);
        t.text.assign(dr->i_text, dr->i_text + dr->i_text_length);
      }
    }
    g_theirs.push_back(t);
  }
  dvbpsi_eit_delete(eit);
}

// The demux calls this for a table id and extension it has not met yet. Without an attached
// decoder the sections of that table are dropped, so only ids 0x4E to 0x6F, the EIT range, reach
// OnEit.
void NewSubtable(dvbpsi_t* h, uint8_t table_id, uint16_t extension, void*) {
  if (table_id >= 0x4E && table_id <= 0x6F) dvbpsi_eit_attach(h, table_id, extension, OnEit, nullptr);
}

// libdvbpsi gives a table once all its sections are in: the section is handed to it as the only
// section of its table (numbers 0 of 0, the last table its own, the CRC made anew), sent twice as
// a broadcast repeats it; the event loop is the same bytes.
std::vector<TheirEvent> Libdvbpsi(Bytes section) {
  g_theirs.clear();
  // Bytes 6 and 7 are section_number and last_section_number, 12 is segment_last_section_number
  // and 13 last_table_id. They have to be changed before the CRC is computed, since it covers
  // them.
  section[6] = section[7] = section[12] = 0;
  section[13] = section[0];
  section.resize(section.size() - 4);
  const uint32_t crc = plat::Crc32Mpeg2(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
  // One continuity counter runs through both copies, so the first packet of the second copy
  // follows on instead of looking like a loss or a repeat.
  uint8_t cc = 0;
  Bytes packets = tvtest::Packetize(section, 0x0012, &cc);
  Bytes again = tvtest::Packetize(section, 0x0012, &cc);
  packets.insert(packets.end(), again.begin(), again.end());
  dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  EXPECT_TRUE(dvbpsi_AttachDemux(h, NewSubtable, nullptr));
  // OnEit runs inside these pushes, so g_theirs is filled when the loop ends. A second delivery
  // for the repeated section would append five more events and fail the caller's count.
  for (size_t at = 0; at + 188 <= packets.size(); at += 188) dvbpsi_packet_push(h, &packets[at]);
  dvbpsi_DetachDemux(h);
  dvbpsi_delete(h);
  return g_theirs;
}

// Converts ARIB-coded bytes to UTF-8 with a fresh decoder for each text, so character-set switches
// in one text can't leak into the next.
std::string Aribb24(const uint8_t* text, size_t n) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  // Room for 8 output bytes per input byte; the extra 64 keep the buffer non-empty when n is 0. A
  // 10-byte name gets 144.
  std::vector<char> out(n * 8 + 64, 0);
  const size_t size = arib_decode_buffer(decoder, text, n, out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  std::string s(out.data(), size);
  // The wave dash: libaribb24 gives U+FF5E where the broadcast means U+301C.
  for (size_t at; (at = s.find("\xEF\xBD\x9E")) != std::string::npos;) s.replace(at, 3, "\xE3\x80\x9C");
  return s;
}

// The low bytes of v, most significant first: Be(0x013000, 3) gives 01 30 00, the form a duration
// of 1:30:00 has in the broadcast.
Bytes Be(uint64_t v, int bytes) {
  Bytes b;
  for (int i = bytes - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

// ------------------------------------------------------------------ the capture

TEST(RealSchedule, AWalkOfTheCapturedSegmentGivesWhatLibdvbpsiAndLibaribb24Read) {
  TV_REQUIRE_FIXTURE(path, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(expected_path, "nak1114-ariblib/test_aa.ts.expected.tsv");
  const Bytes ts = tvtest::ReadFile(path);
  auto reference = tftest::ReferenceSections(ts);
  ASSERT_EQ(reference[0x0012].size(), 1u);
  const std::vector<TheirEvent> theirs = Libdvbpsi(reference[0x0012][0]);
  ASSERT_EQ(theirs.size(), 5u);

  std::vector<std::pair<std::string, std::string>> expected;
  std::ifstream tsv(expected_path);
  for (std::string line; std::getline(tsv, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, name, text;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, text, '\t');
    expected.push_back({name, text});
  }
  ASSERT_EQ(expected.size(), 5u);

  EitStore store(2016, 1, 18, 6);
  EitStore::ListService(0x5C68, 26);
  g_sel.terrestrial[{26, 0x5C68}] = 0x01;
  store.PlayTs(26, ts);
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  uint8_t flag = 0;
  for (size_t i = 0; i < 5; i++) {
    // The arguments stay the same from call to call while the event advances; flag goes back in as
    // the last call left it, 1 while more events follow and 0 with the fifth.
    ASSERT_EQ(Corv_Base_EitTVServiceParse(storage.data(), 26, 0x5C68, 1, 6, 1, &flag, header), 0) << i;
    EXPECT_EQ(flag, i < 4 ? 1 : 0);
    const uint8_t* info = storage.data();
    EXPECT_EQ(U16(info + EPG_EI_SERVICE_ID), 0x5C68);
    EXPECT_EQ(U16(info + EPG_EI_EVENT_ID), 0x0A5B + i);
    EXPECT_EQ(U16(info + EPG_EI_EVENT_ID), theirs[i].event_id);
    EXPECT_EQ(Bytes(info + EPG_EI_START_TIME, info + EPG_EI_START_TIME + 5), Be(theirs[i].start, 5)) << i;
    EXPECT_EQ(Bytes(info + EPG_EI_DURATION, info + EPG_EI_DURATION + 3), Be(theirs[i].duration, 3)) << i;
    // One item of 292 bytes. The header holds a count and a size per kind, from which KindOffset
    // finds where the kind's item starts behind the event info.
    ASSERT_EQ(PairOf(header, EPG_KIND_SHORT_EVENT), (Pair{1, 292}));
    const uint8_t* se = storage.data() + KindOffset(header, EPG_KIND_SHORT_EVENT);
    const Bytes name(se + EPG_SE_NAME, se + EPG_SE_NAME + se[EPG_SE_NAME_LEN]);
    const Bytes text(se + EPG_SE_TEXT, se + EPG_SE_TEXT + se[EPG_SE_TEXT_LEN]);
    EXPECT_EQ(name, theirs[i].name) << i;
    EXPECT_EQ(text, theirs[i].text) << i;
    EXPECT_EQ(Aribb24(name.data(), name.size()), expected[i].first) << i;
    EXPECT_EQ(Aribb24(text.data(), text.size()), expected[i].second) << i;
  }
  // The segment is done.
  flag = 1;
  // Going in with flag 1 asks for the event after the last one: the walk reports an error and does
  // not start over.
  EXPECT_EQ(Corv_Base_EitTVServiceParse(storage.data(), 26, 0x5C68, 1, 6, 1, &flag, header), EPG_SCH_BAD_ARGUMENT);
}

// The service loop's event descriptors of the first SIT section of the capture.
Bytes SitEventDescriptors(const Bytes& sit) {
  // A 12-bit length: the low four bits of byte 8, then byte 9. The transmission info descriptors
  // it counts begin at byte 10, and the first service entry follows them.
  const uint32_t info_length = ((sit[8] & 0x0F) << 8) | sit[9];
  size_t at = 10 + info_length;
  at += 2;  // service_id
  const uint32_t loop_length = ((sit[at] & 0x0F) << 8) | sit[at + 1];
  at += 2;
  Bytes out;
  for (size_t p = at; p + 2 <= at + loop_length;) {
    const uint8_t tag = sit[p], length = sit[p + 1];
    if (tag == 0x4D || tag == 0x4E || tag == 0x50 || tag == 0xC4 || tag == 0x54 || tag == 0xD6)
      out.insert(out.end(), sit.begin() + static_cast<long>(p), sit.begin() + static_cast<long>(p + 2 + length));
    p += 2u + length;
  }
  return out;
}

TEST(RealDescriptors, TheEventDescriptorsOfARealSitGiveTsducksFields) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-186.1.ts");
  auto reference = tftest::ReferenceSections(tvtest::ReadFile(path));
  ASSERT_FALSE(reference[0x001F].empty());
  const Bytes descriptors = SitEventDescriptors(reference[0x001F][0]);
  // Six payloads plus a two-byte tag and length for each: 243 + 12 = 255 bytes. A kind missing or
  // met twice would change the sum.
  ASSERT_EQ(descriptors.size(), 179u + 38 + 6 + 9 + 2 + 9 + 6 * 2);

  std::vector<uint8_t> area(epg::kWorkAreaSize);
  epg::WorkReset(area.data(), epg::kWorkAreaSize);
  // A SIT has no event header, so the descriptors are wrapped in an EIT event with id 0x983F for
  // the parser.
  const Bytes event = EventBytes({0x983F, descriptors});
  uint32_t consumed = 0, position = 0;
  ASSERT_EQ(epg::_prgArib_EitEventDescriptorParse(event.data(), static_cast<uint32_t>(event.size()), 0xE000, 0,
                                                  &consumed, &position),
            0);
  EXPECT_EQ(consumed, event.size());
  // Normally part of the section header, which is not parsed here, so it is set by hand before the
  // block is measured and copied.
  epg::g_eit.Section()->service_id = 0xE000;
  epg::FlatSizes sizes;
  epg::FlatMeasure(epg::g_eit.Section(), &sizes);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  epg::FlatWriteHeader(header, 0, 0xE000, sizes);
  std::vector<uint8_t> block(EPG_STORAGE_SIZE);
  ASSERT_EQ(epg::_prgArib_EitSchDatacopy(block.data(), EPG_STORAGE_SIZE), 0);
  epg::g_eit = epg::EitWork();
  ForgetTheTest();

  // Short Event: the name and description.
  const uint8_t* se = block.data() + KindOffset(header, EPG_KIND_SHORT_EVENT);
  EXPECT_EQ(Aribb24(se + EPG_SE_NAME, se[EPG_SE_NAME_LEN]), "気象情報　茶柱てんき");
  EXPECT_EQ(Aribb24(se + EPG_SE_TEXT, se[EPG_SE_TEXT_LEN]),
            "忙しい夕方、ほっと一息つきませんか？「茶柱てんき」は３年目に突入。九州沖縄の詳しい気象情報に加えて、"
            "松永貢予報士のくすっと笑えるトークで癒やされてください");
  // Extended Event: number 0 of 0, the item "出演者" : "【気象キャスター】松永貢".
  ASSERT_EQ(PairOf(header, EPG_KIND_EXTENDED_EVENT), (Pair{1, 256}));
  const uint8_t* ee = block.data() + KindOffset(header, EPG_KIND_EXTENDED_EVENT);
  EXPECT_EQ(ee[EPG_EE_NUMBER], 0);
  EXPECT_EQ(ee[EPG_EE_LAST_NUMBER], 0);
  const uint8_t* item = ee + EPG_EE_ITEMS;
  EXPECT_EQ(Aribb24(item + 1, item[0]), "出演者");
  // An entry is a length byte and description, then a length byte and text. With a 6-byte
  // description the text's length is at item + 7 and the text at item + 8.
  EXPECT_EQ(Aribb24(item + 2 + item[0], item[1 + item[0]]), "【気象キャスター】松永貢");
  // Component: 0xF1B3, tag 0.
  ASSERT_EQ(PairOf(header, EPG_KIND_VIDEO_COMPONENT), (Pair{1, 20}));
  const uint8_t* vc = block.data() + KindOffset(header, EPG_KIND_VIDEO_COMPONENT);
  EXPECT_EQ(vc[EPG_VC_TYPE], 0xB3);
  EXPECT_EQ(vc[EPG_VC_TAG], 0x00);
  // Audio component: type 1, tag 0x10, main, quality 2, 48 kHz (7), jpn, no text.
  ASSERT_EQ(PairOf(header, EPG_KIND_AUDIO_COMPONENT), (Pair{1, 48}));
  const uint8_t* ac = block.data() + KindOffset(header, EPG_KIND_AUDIO_COMPONENT);
  EXPECT_EQ(ac[EPG_AC_TYPE], 0x01);
  EXPECT_EQ(ac[EPG_AC_TAG], 0x10);
  EXPECT_EQ(ac[EPG_AC_MAIN], 1);
  EXPECT_EQ(ac[EPG_AC_QUALITY], 2);
  EXPECT_EQ(ac[EPG_AC_SAMPLING], 7);
  EXPECT_EQ(ac[EPG_AC_MULTI_LINGUAL], 0);
  EXPECT_EQ(Bytes(ac + EPG_AC_LANG, ac + EPG_AC_LANG + 3), (Bytes{'j', 'p', 'n'}));
  EXPECT_EQ(ac[EPG_AC_TEXT_LEN], 0);
  // Content: 0x01 (weather news), user 0xFF.
  ASSERT_EQ(PairOf(header, EPG_KIND_CONTENT), (Pair{1, 32}));
  const uint8_t* ct = block.data() + KindOffset(header, EPG_KIND_CONTENT);
  EXPECT_EQ(ct[EPG_CT_COUNT], 1);
  EXPECT_EQ(Bytes(ct + EPG_CT_ENTRIES, ct + EPG_CT_ENTRIES + 4), (Bytes{0x0, 0x1, 0xF, 0xF}));
  // Event group: type 1 (event common), (0xE000, 0x983F) and (0xE001, 0x983F).
  ASSERT_EQ(PairOf(header, EPG_KIND_EVENT_GROUP), (Pair{1, 252}));
  const uint8_t* eg = block.data() + KindOffset(header, EPG_KIND_EVENT_GROUP);
  EXPECT_EQ(eg[EPG_EG_TYPE], 1);
  EXPECT_EQ(eg[EPG_EG_COUNT], 2);
  // Entries are 8 bytes apart, with the service id at offset 4 and the event id at 6.
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 4), 0xE000);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 6), 0x983F);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 8 + 4), 0xE001);
  EXPECT_EQ(U16(eg + EPG_EG_ENTRIES + 8 + 6), 0x983F);
  // The 16 bytes of event info come first; with the six items the sum is 916.
  EXPECT_EQ(U32(header + EPG_HDR_TOTAL_SIZE), 16u + 292 + 256 + 252 + 32 + 20 + 48);
}

}  // namespace
}  // namespace epgtest
