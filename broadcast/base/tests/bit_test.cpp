// BIT handling: the broadcaster record from built sections and from a real terrestrial BIT read by
// another tool, the broadcaster limit, the getters, and the fixed BS and CS broadcaster ids.
#include "MessageCapture.h"
#include "base_testutil.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"


namespace basetest {
namespace {

// Builds BIT sections byte by byte, or cuts one out of a recorded transport stream, and compares
// the AribBit record made from them with the values put in. The record tests call
// Base_BitAnalyzeSection directly on a record of their own. The board tests start the filter,
// inject a section, call the update handler by hand and read the result through the getters, in
// that order. Bit lays out the first descriptor loop and then each broadcaster as id, 12-bit
// length and descriptors, and the damaged sections below rely on those offsets.
Bytes Bit(uint16_t onid, const Bytes& first, const std::vector<std::pair<uint8_t, Bytes>>& broadcasters) {
  Bytes body = {static_cast<uint8_t>(0xF0 | (first.size() >> 8)), static_cast<uint8_t>(first.size())};
  body.insert(body.end(), first.begin(), first.end());
  for (const auto& b : broadcasters) {
    body.insert(body.end(), {b.first, static_cast<uint8_t>(0xF0 | (b.second.size() >> 8)), static_cast<uint8_t>(b.second.size())});
    body.insert(body.end(), b.second.begin(), b.second.end());
  }
  return tvtest::LongSection(0xC4, onid, 1, 0, 0, body);
}

// The two counts share one byte, affiliations in the high nibble and pairs in the low one, so
// neither list may exceed 15 entries. Two affiliations and one pair give 0x21. Each pair takes
// three bytes: a 16-bit network id and a broadcaster id.
Bytes Extended(uint8_t type, uint16_t id, const Bytes& affiliations, const std::vector<std::pair<uint16_t, uint8_t>>& pairs) {
  Bytes d = {static_cast<uint8_t>((type << 4) | 0x0F), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
             static_cast<uint8_t>((affiliations.size() << 4) | pairs.size())};
  d.insert(d.end(), affiliations.begin(), affiliations.end());
  for (const auto& p : pairs) d.insert(d.end(), {static_cast<uint8_t>(p.first >> 8), static_cast<uint8_t>(p.first), p.second});
  return Desc(0xCE, d);
}

// The sections all go into the same record, which starts zeroed, so bytes the analysis does not
// write compare as 0.
AribBit Analyse(const std::vector<Bytes>& sections) {
  AribBit bit = {};
  for (const Bytes& s : sections) Base_BitAnalyzeSection(s.data(), static_cast<uint32_t>(s.size()), &bit);
  return bit;
}

TEST(Bit, BroadcastersAndTheirDescriptors) {
  const Bytes si = {0x01, 0xCE, 0xD0, 0x40, 0x01, 0x01};
  const AribBit bit = Analyse({Bit(0x7E93, Desc(0xD7, si),
                                   {{0x10, Cat({Extended(1, 0x7E93, {3, 5}, {{0x0004, 0x21}}), Desc(0xD7, {0xFF, 1, 2})})},
                                    {0x11, {}},
                                    {0x12, Extended(2, 0x1234, {7}, {})}})});
  EXPECT_EQ(bit.valid, 1);
  EXPECT_EQ(bit.original_network_id, 0x7E93);
  EXPECT_EQ(bit.entrycount, 3u) << "a broadcaster without descriptors takes an entry";
  EXPECT_EQ(bit.broadcaster_id, 0x12) << "the last broadcaster";
  // The descriptor body has six bytes. Comparing eight shows that the copy ends there and the rest
  // of the field is still zero.
  EXPECT_EQ(Bytes(bit.si_parameter, bit.si_parameter + 8), Cat({si, Bytes(2, 0)}));
  const AribBitBroadcaster& b0 = bit.broadcasters[0];
  EXPECT_EQ(b0.terrestrial_broadcaster_id, 0x7E93);
  ASSERT_EQ(b0.affiliation_id_num, 2);
  EXPECT_EQ(b0.affiliation_id[1], 5);
  ASSERT_EQ(b0.broadcaster_id_num, 1);
  EXPECT_EQ(b0.original_network_id[0], 0x0004);
  EXPECT_EQ(b0.broadcaster_id[0], 0x21);
  EXPECT_EQ(Bytes(b0.si_parameter, b0.si_parameter + 3), (Bytes{0xFF, 1, 2}));
  // The third descriptor has type 2 instead of 1, so neither its id 0x1234 nor its affiliation 7
  // may reach the record.
  EXPECT_EQ(bit.broadcasters[2].terrestrial_broadcaster_id, 0) << "only terrestrial broadcasters are read";
  EXPECT_EQ(bit.broadcasters[2].affiliation_id_num, 0);
}

// The count stops at 29 while the array index still reaches 29. Broadcasters 0 to 28 raise the
// count to 29, and the thirtieth is stored in entry 29 without raising it further.
TEST(Bit, ThirtyBroadcastersEndInTheLastEntry) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 0;
  std::vector<std::pair<uint8_t, Bytes>> thirty;
  for (uint8_t i = 0; i < 30; i++) thirty.push_back({i, Extended(1, static_cast<uint16_t>(0x100 + i), {}, {})});
  AribBit bit = Analyse({Bit(1, {}, thirty)});
  EXPECT_EQ(bit.entrycount, 29u);
  EXPECT_EQ(bit.valid, 1);
  EXPECT_EQ(bit.broadcasters[29].terrestrial_broadcaster_id, 0x100 + 29);
  EXPECT_EQ(bit.broadcasters[28].terrestrial_broadcaster_id, 0x100 + 28);
  EXPECT_TRUE(log.Contains("ERROR!!!!, BIT overflow!!!"));
  // A further section's broadcaster lands in entry 29 again.
  Base_BitAnalyzeSection(Bit(1, {}, {{0x77, Extended(1, 0x0777, {}, {})}}).data(),
                         static_cast<uint32_t>(Bit(1, {}, {{0x77, Extended(1, 0x0777, {}, {})}}).size()), &bit);
  // The count was already at its limit, so the new broadcaster replaces the id 0x11D that the
  // first section left in entry 29.
  EXPECT_EQ(bit.entrycount, 29u);
  EXPECT_EQ(bit.broadcasters[29].terrestrial_broadcaster_id, 0x0777);
}

TEST(Bit, BrokenSectionsAreNotTakenAsWhole) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // section_length 10: the header is kept, nothing else.
  Bytes short_section = {0xC4, 0xF0, 0x0A, 0x7E, 0x93, 0xC3, 0x00, 0x00, 0xF0, 0x00, 0, 0, 0};
  AribBit bit = Analyse({short_section});
  EXPECT_EQ(bit.valid, 0);
  EXPECT_EQ(bit.original_network_id, 0x7E93);
  EXPECT_TRUE(log.Contains("too short,len=10"));
  // A broadcaster whose descriptors run past the section.
  Bytes past = Bit(1, {}, {{0x10, Extended(1, 0x10, {}, {})}, {0x11, Extended(1, 0x11, {}, {})}});
  // The second broadcaster starts at 19: 8 header bytes, 2 for the empty first loop, 3 for the
  // first broadcaster's id and length and 6 for its descriptor. One byte further is the high part
  // of its length, which turns 6 into 0xF06, or 3846 bytes.
  past[10 + 3 + 6 + 1] = 0xFF;  // the second broadcaster's descriptors_length
  bit = Analyse({past});
  EXPECT_EQ(bit.valid, 0);
  // The first broadcaster was complete before the bad length was met, so its entry counts although
  // the record is not marked valid.
  EXPECT_EQ(bit.entrycount, 1u);
  EXPECT_TRUE(log.Contains("buffer overflow"));
  // An extended broadcaster descriptor too short for its counts is skipped alone.
  Bytes counts = {0x1F, 0x00, 0x10, 0xF0};  // 15 affiliations announced, none there
  bit = Analyse({Bit(1, {}, {{0x10, Desc(0xCE, counts)}, {0x11, Extended(1, 0x11, {}, {})}})});
  // A bad descriptor inside a correct loop does not spoil the table: the loop length still leads
  // to the next broadcaster.
  EXPECT_EQ(bit.valid, 1);
  EXPECT_EQ(bit.broadcasters[0].affiliation_id_num, 0);
  EXPECT_EQ(bit.broadcasters[1].terrestrial_broadcaster_id, 0x11);
}

TEST(Bit, BsBroadcasterIds) {
  const struct {
    int32_t service;
    int result;
    uint8_t id;
  } cases[] = {{101, 1, 1},  {401, 1, 1},  {222, 1, 10}, {234, 1, 20}, {908, 1, 4},  {760, 0, 0},
               {905, 0, 0},  {141, 1, 2},  {151, 1, 3},  {161, 1, 4},  {171, 1, 5},  {181, 1, 6},
               {191, 1, 7},  {200, 1, 8},  {45, 1, 15},  {30, 1, 12},  {20, 1, 15},  {10, 1, 14},
               {9, 0, 0},    {900, 1, 20}, {601, 0, 0},  {611, 1, 14}};
  for (const auto& c : cases) {
    // The preset 0xEE shows that the lookup writes its output even when it fails: service 760 must
    // give result 0 and id 0.
    uint8_t id = 0xEE;
    EXPECT_EQ(Corv_Base_GetBSBroadcasterId(c.service, &id), c.result) << c.service;
    EXPECT_EQ(id, c.id) << c.service;
  }
}

// The last case checks that the service number is not cut to 16 bits, since 0x10000 + 253 would
// then be found as 253 and give 12.
TEST(Bit, CsBroadcasterIds) {
  const struct {
    uint32_t service;
    int result;
    uint8_t id;
  } cases[] = {{253, 1, 12}, {257, 1, 18}, {249, 0, 0}, {1, 1, 4},   {802, 1, 4},  {334, 1, 5},  {224, 1, 6},
               {343, 1, 7},  {55, 1, 8},   {92, 1, 10}, {361, 1, 11}, {342, 1, 13}, {290, 1, 14}, {341, 1, 16},
               {351, 1, 17}, {147, 1, 18}, {0, 0, 0},   {0x10000 + 253, 0, 0}};
  for (const auto& c : cases) {
    uint8_t id = 0xEE;
    EXPECT_EQ(Corv_Base_GetCSBroadcasterId(c.service, &id), c.result) << c.service;
    EXPECT_EQ(id, c.id) << c.service;
  }
}

// The sections of one PID in a transport stream (payload units joined from the first start,
// pointer fields followed, packets marked damaged left out).
std::vector<Bytes> SectionsOf(const Bytes& ts, uint16_t pid) {
  Bytes unit;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (((p[1] & 0x1F) << 8 | p[2]) != pid || (p[1] & 0x80)) continue;  // another PID, or a damaged packet
    if (unit.empty() && !(p[1] & 0x40)) continue;                          // not yet at a unit's start
    size_t from = 4;
    // An adaptation field is stepped over by its length byte plus the length it states.
    if (p[3] & 0x20) from += 1 + p[4];
    // In a packet that starts a unit, the next byte is the pointer field. A pointer of 0 skips
    // only that byte.
    if (p[1] & 0x40) from += 1 + p[from];
    unit.insert(unit.end(), p + from, p + 188);
  }
  std::vector<Bytes> out;
  size_t at = 0;
  // A table id of 0xFF is stuffing and ends the walk. Three bytes must remain for the length to be
  // read.
  while (at + 3 <= unit.size() && unit[at] != 0xFF) {
    // section_length counts the bytes after itself, hence the 3 added for the table id and the
    // length field.
    const size_t length = ((unit[at + 1] & 0x0F) << 8 | unit[at + 2]) + 3;
    if (at + length > unit.size()) break;
    out.emplace_back(unit.begin() + static_cast<long>(at), unit.begin() + static_cast<long>(at + length));
    at += length;
  }
  return out;
}

// The board registers the base handlers, so the BIT callback is removed after the board is made.
// The tests then call Si_Arib_NotifyBitUpdate themselves, and the analysis is finished when that
// call returns. The filter is stopped while the board still exists.
class BitBoardTest : public ::testing::Test {
 protected:
  BitBoardTest() {
    InstallSelection();
    board_.reset(new BaseBoard());
    Corv_Arib_SiDestroyCallback(SI_CB_BIT);
  }
  ~BitBoardTest() override {
    _si_Arib_BitStop();
    board_.reset();
  }
  std::unique_ptr<BaseBoard> board_;
};

TEST_F(BitBoardTest, ARealTerrestrialBitAgreesWithTsduck) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-181.ts");
  const std::vector<Bytes> sections = SectionsOf(tvtest::ReadFile(ts_path), 0x0024);
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(_si_Arib_BitStart(), 1);
  uint8_t id = 0;
  // Before a table is analysed this getter still succeeds, with id 1, unlike the terrestrial and
  // affiliation getters, which return 0.
  EXPECT_EQ(_si_Arib_GetBroadcasterId(&id), 1);
  EXPECT_EQ(id, 1) << "nothing analysed yet";
  board_->Inject(0x0024, sections[0]);
  Si_Arib_NotifyBitUpdate(SI_BIT);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty()) << "nothing goes to the selection task";

  // test-181.txt
  ASSERT_EQ(_si_Arib_GetBroadcasterId(&id), 1);
  EXPECT_EQ(id, 0xFF);
  uint32_t terrestrial = 0;
  ASSERT_EQ(_si_Arib_GetTerrestrialBoardcasterId(&terrestrial), 1);
  EXPECT_EQ(terrestrial, 0x7E93u);
  uint8_t affiliations[16] = {};
  ASSERT_EQ(_si_Arib_GetAffiliateId(affiliations), 1);
  EXPECT_EQ(affiliations[0], 3);
  AribBit bit;
  _si_Arib_BitGetRecord(&bit);
  EXPECT_EQ(bit.original_network_id, 0x7E93);
  EXPECT_EQ(bit.version_number, 16);
  const Bytes network_si = {0xFF, 0xCE, 0xD0,  // version 0xFF, 2003/11/01
                            0x40, 1, 0x01, 0xC4, 1, 0x01, 0x42, 1, 0x02, 0x4E, 4, 0x01, 0x01, 0x01, 0x22,
                            0x50, 14, 0x4F, 0x08, 0x06, 0x0E, 0x03, 0x03, 0x13, 0x10, 0xCF, 0x02, 0x06, 0x0D, 0x00, 0x03};
  // The body is 34 bytes long, so the last two of the 36 compared must be zero.
  EXPECT_EQ(Bytes(bit.si_parameter, bit.si_parameter + 36), Cat({network_si, Bytes(2, 0)}));
  const Bytes broadcaster_si = {0xFF, 0xD2, 0x95,  // version 0xFF, 2006/06/23
                                0x4E, 4, 0xFF, 0x00, 0x01, 0x03, 0x58, 6, 0x7F, 0x08, 0x06, 0x0D, 0x24, 0x10,
                                0xC3, 2, 0x01, 0x80, 0xC8, 2, 0x06, 0x00};
  // Here the body has 25 bytes, again followed by two zero bytes.
  EXPECT_EQ(Bytes(bit.broadcasters[0].si_parameter, bit.broadcasters[0].si_parameter + 27),
            Cat({broadcaster_si, Bytes(2, 0)}));
  EXPECT_EQ(bit.broadcasters[0].broadcaster_id_num, 0);
  // The table is taken once per start: the filter was stopped.
  EXPECT_EQ(_si_Arib_BitStop(), 1);
}

TEST_F(BitBoardTest, NothingAnalysedMeansNoBroadcaster) {
  ASSERT_EQ(_si_Arib_BitStart(), 1);
  uint32_t terrestrial = 0xAB;
  EXPECT_EQ(_si_Arib_GetTerrestrialBoardcasterId(&terrestrial), 0);
  // A failed query must leave the caller's variable as it was.
  EXPECT_EQ(terrestrial, 0xABu);
  uint8_t affiliations[16] = {};
  EXPECT_EQ(_si_Arib_GetAffiliateId(affiliations), 0);
  // A first broadcaster without affiliations.
  board_->Inject(0x0024, Bit(1, {}, {{0x10, Extended(1, 0x10, {}, {})}}));
  Si_Arib_NotifyBitUpdate(SI_BIT);
  // The two getters fail independently: this broadcaster has a terrestrial id, so only the
  // affiliation query returns 0.
  EXPECT_EQ(_si_Arib_GetAffiliateId(affiliations), 0);
  EXPECT_EQ(_si_Arib_GetTerrestrialBoardcasterId(&terrestrial), 1);
}

}  // namespace
}  // namespace basetest
