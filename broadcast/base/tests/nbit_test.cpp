// The bulletin board (NBIT) and the linked descriptions (LDT): built sections for the limits, and
// the synthetic tables of another tool against its own decoding of them.
#include "MessageCapture.h"
#include "base_testutil.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// One information entry as Nbit writes it. The number of keys is taken from the vector, and
// descriptors holds complete descriptors including tag and length.
struct Entry {
  uint16_t id;
  uint8_t location;
  uint8_t user_defined;
  std::vector<uint16_t> keys;
  Bytes descriptors;
};

// Builds an NBIT section of version 1 whose section number is also its last one. An entry without
// keys and descriptors takes 7 bytes, below the minimum of 10, so one filler follows it. The
// filler has id 0xFFFF and location 1, so it never adds to the location-2 entries a test counts.
Bytes Nbit(uint8_t table_id, uint8_t number, const std::vector<Entry>& entries, uint16_t onid = 0x7FE0) {
  Bytes body;
  for (const Entry& e : entries) {
    body.insert(body.end(), {static_cast<uint8_t>(e.id >> 8), static_cast<uint8_t>(e.id),
                             static_cast<uint8_t>(0x20 | (e.location << 2) | 0x03), e.user_defined,
                             static_cast<uint8_t>(e.keys.size())});
    for (uint16_t k : e.keys) body.insert(body.end(), {static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)});
    // The length is 12 bits under four set bits. Three descriptors of 104 bytes make 312 = 0x138,
    // written as 0xF1 0x38.
    body.insert(body.end(), {static_cast<uint8_t>(0xF0 | (e.descriptors.size() >> 8)), static_cast<uint8_t>(e.descriptors.size())});
    body.insert(body.end(), e.descriptors.begin(), e.descriptors.end());
  }
  // Pad short tables to the 19 bytes of section_length an NBIT needs.
  while (body.size() < 10) body.insert(body.end(), {0xFF, 0xFF, 0x07, 0, 0, 0xF0, 0});
  return tvtest::LongSection(table_id, onid, 1, number, number, body);
}

// Title and text each follow a length byte: {'T'} and {'X'} give 01 54 01 58 inside the 0xDB
// descriptor. Both have to fit into one descriptor together.
Bytes BoardInfo(const Bytes& title, const Bytes& text) {
  Bytes d = {static_cast<uint8_t>(title.size())};
  d.insert(d.end(), title.begin(), title.end());
  d.push_back(static_cast<uint8_t>(text.size()));
  d.insert(d.end(), text.begin(), text.end());
  return Desc(0xDB, d);
}

// Returns a copy of the current board, so a test has to call it again after a further analysis to
// see the change.
NetworkBoardInfo Board() {
  NetworkBoardInfo board;
  EXPECT_EQ(_si_Arib_NBitGetCurrentBoardRef(&board), 1);
  return board;
}

class NbitTest : public ::testing::Test {
 protected:
  NbitTest() {
    // The board lives in global state, so it is cleared before each test and again after it;
    // entries of one test would otherwise show up in the next.
    Base_NBitReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    // With these callbacks removed, a test decides itself when a section is analysed, by calling
    // Ref, Msg, Si_Arib_NotifyNBitUpdate or _si_Arib_LdtAnalyze.
    Corv_Arib_SiDestroyCallback(SI_CB_NBIT_REF);
    Corv_Arib_SiDestroyCallback(SI_CB_NBIT_MSG);
    Corv_Arib_SiDestroyCallback(SI_CB_LDT);
  }
  ~NbitTest() override {
    board_.reset();
    Base_NBitReset();
  }
  int Ref(const Bytes& s) { return _si_Arib_NBitRefAnalyze(s.data(), static_cast<uint32_t>(s.size())); }
  int Msg(const Bytes& s) { return _si_Arib_NBitMsgAnalyze(s.data(), static_cast<uint32_t>(s.size())); }

  std::unique_ptr<BaseBoard> board_;
};

TEST_F(NbitTest, TheReferenceListsEntriesOfLocationTwoAndReplacesTheBoard) {
  EXPECT_EQ(Ref(Nbit(0xC6, 0, {{0x0101, 1, 0, {}, {}}})), 1);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_REF_INDEX), 0u) << "no location-2 entry, no event";
  // Of the two entries only 0x0102 is at location 2. Its three keys are one more than the board
  // keeps, so the parser has to step over the third to reach the descriptor behind it.
  EXPECT_EQ(Ref(Nbit(0xC6, 0, {{0x0101, 1, 0, {}, {}}, {0x0102, 2, 3, {0xA, 0xB, 0xC}, BoardInfo({'T'}, {'X'})}})), 1);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_REF_INDEX), 1u);
  NetworkBoardInfo board = Board();
  ASSERT_EQ(board.info_num, 1);
  const AribBoardEntry& e = board.InfomationData[0];
  EXPECT_EQ(e.information_id, 0x0102);
  // The user-defined byte of a reference entry names the section that carries the body, and this
  // is where it ends up.
  EXPECT_EQ(e.msg_section_number, 3);
  EXPECT_EQ(e.number_of_keys, 2) << "three keys keep two";
  EXPECT_EQ(e.key_id[1], 0xB);
  EXPECT_EQ(e.title_len, 1) << "the descriptors after the third key are found";
  EXPECT_EQ(e.text[0], 'X');
  EXPECT_EQ(Ref(Nbit(0xC6, 0, {{0x0201, 2, 0, {}, {}}}, 0x1234)), 1);
  board = Board();
  ASSERT_EQ(board.info_num, 1);
  EXPECT_EQ(board.InfomationData[0].information_id, 0x0201) << "only the second reference's entries";
  EXPECT_EQ(board.original_network_id, 0x1234);
}

TEST_F(NbitTest, TitlesAndTextsAreCut) {
  // The four entries cover separate limits: a title over 40 bytes, one text over 200, two texts
  // that add up to 200, and three that add up to 300.
  std::vector<Entry> entries = {{0x0001, 2, 0, {}, BoardInfo(tvtest::CountingBytes(60, 0), {'t', 'x', 't'})},
                                {0x0002, 2, 0, {}, BoardInfo({}, tvtest::CountingBytes(230, 0))},
                                {0x0003, 2, 0, {}, Cat({BoardInfo({}, Bytes(100, 'a')), BoardInfo({}, Bytes(100, 'b'))})},
                                {0x0004, 2, 0, {}, Cat({BoardInfo({}, Bytes(100, 'a')), BoardInfo({}, Bytes(100, 'b')), BoardInfo({}, Bytes(100, 'c'))})}};
  EXPECT_EQ(Ref(Nbit(0xC6, 0, entries)), 1);
  const NetworkBoardInfo board = Board();
  ASSERT_EQ(board.info_num, 4);
  const AribBoardEntry* e = board.InfomationData;
  EXPECT_EQ(e[0].title_len, 40);
  EXPECT_EQ(Bytes(e[0].title, e[0].title + 40), tvtest::CountingBytes(40, 0));
  EXPECT_EQ(e[0].text_len, 3) << "the text after all 60 title bytes";
  EXPECT_EQ(Bytes(e[0].text, e[0].text + 3), (Bytes{'t', 'x', 't'}));
  // A single descriptor of 230 bytes is cut to 200, though the joined text of several may grow to
  // 255, as the last entry shows.
  EXPECT_EQ(e[1].text_len, 200);
  EXPECT_EQ(e[2].text_len, 200);
  // Texts of one entry are joined in order without a separator: index 99 is the last 'a', index
  // 100 the first 'b'.
  EXPECT_EQ(Bytes(e[2].text + 99, e[2].text + 101), (Bytes{'a', 'b'}));
  EXPECT_EQ(e[3].text_len, 255) << "the text stops where its one-byte length can count it";
  // 100 'a', 100 'b' and then 55 'c' make 255, so the last stored byte is at index 254 and the
  // terminating zero at 255.
  EXPECT_EQ(e[3].text[254], 'c');
  EXPECT_EQ(e[3].text[255], 0);
}

TEST_F(NbitTest, FiftyEntriesAtMost) {
  std::vector<Entry> entries;
  // The ids count from 1, so the entry at index i must have id i + 1. Id 50 at index 49 shows that
  // it is the 51st entry that was dropped.
  for (uint16_t i = 1; i <= 51; i++) entries.push_back({i, 2, 0, {}, {}});
  EXPECT_EQ(Ref(Nbit(0xC6, 0, entries)), 1);
  const NetworkBoardInfo board = Board();
  EXPECT_EQ(board.info_num, 50);
  EXPECT_EQ(board.InfomationData[49].information_id, 50);
}

TEST_F(NbitTest, InformationSectionsFillTheirReferencedEntries) {
  utiltest::MessageCapture log;
  // The trace level is raised so that the message about the missing id reaches the capture.
  trace_levels[BASE_TRACE_MODULE] = 4;
  // The reference ties 0x0101 to section 2 and 0x0102 to section 5. A body is accepted only when
  // its own section number matches.
  ASSERT_EQ(Ref(Nbit(0xC6, 0, {{0x0101, 2, 2, {}, {}}, {0x0102, 2, 5, {}, {}}})), 1);
  // The link is the section number 5, not the entry's user-defined byte, which is 0 here.
  EXPECT_EQ(Msg(Nbit(0xC5, 5, {{0x0102, 2, 0, {}, BoardInfo({'T', 'i'}, {'B', 'o', 'd', 'y'})}})), 1);
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_MSG_INDEX), 1u);
  NetworkBoardInfo board = Board();
  EXPECT_EQ(board.InfomationData[1].title_len, 2);
  EXPECT_EQ(Bytes(board.InfomationData[1].text, board.InfomationData[1].text + 4), (Bytes{'B', 'o', 'd', 'y'}));
  // An entry whose reference names another section ends the section without an event.
  EXPECT_EQ(Msg(Nbit(0xC5, 3, {{0x0101, 2, 0, {}, BoardInfo({}, {'Z'})}})), 0);
  EXPECT_TRUE(log.Contains("can not find the infomation_id 0x101"));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_MSG_INDEX), 1u);
  // The 'Z' was not stored: the refused section left the entry as the reference had made it.
  EXPECT_EQ(Board().InfomationData[0].text_len, 0);
}

TEST_F(NbitTest, AnInformationSectionAnalysedAgainReplacesItsText) {
  // Every arrival re-analyses the stored sections: the body comes again before the next reference.
  ASSERT_EQ(Ref(Nbit(0xC6, 0, {{0x0101, 2, 0, {}, BoardInfo({'T'}, {'R'})}})), 1);
  // The expected text is the reference's 'R' followed by the body's "Body". Appending to the
  // previous result instead would give "RBodyBody" on the second round.
  const Bytes body = Nbit(0xC5, 0, {{0x0101, 2, 0, {}, BoardInfo({'T'}, {'B', 'o', 'd', 'y'})}});
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Msg(body), 1);
    const AribBoardEntry e = Board().InfomationData[0];
    EXPECT_EQ(Bytes(e.text, e.text + e.text_len), (Bytes{'R', 'B', 'o', 'd', 'y'})) << "analysis " << i;
  }
}

TEST_F(NbitTest, BrokenSectionsAreRefused) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  Bytes past = Nbit(0xC6, 0, {{0x0101, 2, 0, {}, BoardInfo({'T'}, {'X'})}});
  // Offset 8 is the end of the section head, and 5 more bytes (id, flags, user byte, key count)
  // lead to the length's high byte. 0xF0 0x06 becomes 0xFF 0x06, a loop of 0xF06 = 3846 bytes in a
  // far shorter section.
  past[8 + 5] = 0xFF;  // the entry's descriptor loop runs past the section
  EXPECT_EQ(Ref(past), 0);
  EXPECT_TRUE(log.Contains("buffer overflow"));
  // Three body bytes give a section_length of 5 + 3 + 4 = 12, below the 19 an NBIT needs.
  EXPECT_EQ(Ref(tvtest::LongSection(0xC6, 1, 1, 0, 0, {1, 2, 3})), 0);
  EXPECT_TRUE(log.Contains("Empty section, section length: 12"));
  // A well-formed information section (0xC5) is still refused by the reference analysis, which
  // takes 0xC6 only.
  EXPECT_EQ(Ref(Nbit(0xC5, 0, {{0x0101, 2, 0, {}, {}}})), 0);
  EXPECT_TRUE(log.Contains("tableId:0xc5 is error"));
  NetworkBoardInfo* none = nullptr;
  EXPECT_EQ(_si_Arib_NBitGetCurrentBoardMsg(none), 0);
}

TEST_F(NbitTest, ArrivalsThroughTheFiltersAnalyseEveryStoredSection) {
  ASSERT_EQ(_si_Arib_NBitStart(), 1);
  // The reference has to come first, because the body can only fill an entry that is already on
  // the board.
  board_->Inject(0x0025, Nbit(0xC6, 0, {{0x0101, 2, 0, {}, {}}}));
  Si_Arib_NotifyNBitUpdate(SI_NBIT_REF);
  board_->Inject(0x0025, Nbit(0xC5, 0, {{0x0101, 2, 0, {}, BoardInfo({'A'}, {'B'})}}));
  Si_Arib_NotifyNBitUpdate(SI_NBIT_MSG);
  // Still one: the body's arrival did not announce the reference a second time.
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_REF_INDEX), 1u);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_BOARD_MSG_INDEX), 1u);
  EXPECT_EQ(Board().InfomationData[0].text[0], 'B');
  EXPECT_EQ(_si_Arib_NBitStop(), 1);
}

// ------------------------------------------------------------------ LDT

struct Description {
  uint16_t id;
  Bytes descriptors;
};
// Builds an LDT section. The original service id takes the table id extension, so sections of
// different services are separate tables even on the same PID.
Bytes Ldt(uint16_t osid, uint8_t number, uint8_t last, const std::vector<Description>& descriptions) {
  Bytes body = {0x7F, 0xE0, 0x7F, 0xE0};  // transport_stream_id, original_network_id
  for (const Description& d : descriptions) {
    body.insert(body.end(), {static_cast<uint8_t>(d.id >> 8), static_cast<uint8_t>(d.id), 0xFF,
                             static_cast<uint8_t>(0xF0 | (d.descriptors.size() >> 8)), static_cast<uint8_t>(d.descriptors.size())});
    body.insert(body.end(), d.descriptors.begin(), d.descriptors.end());
  }
  return tvtest::LongSection(0xC7, osid, 1, number, last, body);
}

TEST_F(NbitTest, ALinkedDescriptionComesFromTheLastSectionHoldingIt) {
  // The LDT calls report success with 0, whereas the NBIT calls in these tests report it with 1.
  ASSERT_EQ(_si_Arib_LdtStart(), 0);
  // Descriptions 0x0010 and 0x0011 are in section 0; section 2 holds 0x0010 again with other
  // content. The section of service 0x0500 has the same description id and must not be picked.
  board_->Inject(0x0025, Ldt(0x0400, 0, 2, {{0x0010, Desc(0x4D, {1})}, {0x0011, Desc(0x4D, {2})}}));
  board_->Inject(0x0025, Ldt(0x0500, 1, 2, {{0x0010, Desc(0x4D, {3})}}));  // another service
  board_->Inject(0x0025, Ldt(0x0400, 1, 2, {{0x0020, Desc(0x4D, {6})}}));
  board_->Inject(0x0025, Ldt(0x0400, 2, 2, {{0x0010, Desc(0x4E, {4, 5})}}));
  uint8_t buffer[64];
  // The odd start value shows that the call really sets the length.
  uint32_t length = 99;
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0010, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{0x4E, 2, 4, 5}));
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0011, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{0x4D, 1, 2}));
  // An unknown description is not an error: the call still returns 0 and reports a length of 0.
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0012, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(length, 0u);
  // A buffer too small for the description (section 2's, 4 bytes) delivers nothing, not even the
  // earlier section's 3 bytes.
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0010, buffer, 3, &length), 0);
  EXPECT_EQ(length, 0u);
  // The marker bytes show that the buffer stays untouched: description 0x0011 needs 3 bytes and
  // only 2 are offered.
  std::fill(buffer, buffer + 4, 0xEE);
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0011, buffer, 2, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  // A null buffer is the one case here that is reported as a failure.
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x0400, 0x0010, nullptr, 3, &length), 1);
  EXPECT_EQ(_si_Arib_LdtStop(), 0);
}

TEST_F(NbitTest, SyntheticTablesOfAnotherToolAgreeWithItsDump) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-063.compile.bin");
  const std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(bin_path));
  // These point into tables, so that vector must outlive them. For a repeated table id the last
  // section is used.
  const Bytes *ref = nullptr, *body = nullptr, *ldt = nullptr;
  for (const Bytes& t : tables) {
    if (t[0] == 0xC6) ref = &t;
    if (t[0] == 0xC5) body = &t;
    if (t[0] == 0xC7) ldt = &t;
  }
  ASSERT_TRUE(ref && body && ldt);
  // test-063.tstabdump.txt: the body section is 12 bytes (nothing to take); the reference lists
  // information 0x1234 in the actual TS (location 1) and 0x5678 (type 3, location 2, user defined
  // 0xFF, keys 0xABCD and 0x5678) with data component descriptors only.
  EXPECT_EQ(Msg(*body), 0);
  EXPECT_EQ(Ref(*ref), 1);
  const NetworkBoardInfo board = Board();
  EXPECT_EQ(board.original_network_id, 0x5432);
  // The entry at location 1 is left out, so 0x5678 is the only one on the board.
  ASSERT_EQ(board.info_num, 1);
  const AribBoardEntry& e = board.InfomationData[0];
  EXPECT_EQ(e.information_id, 0x5678);
  EXPECT_EQ(e.information_type, 3);
  EXPECT_EQ(e.msg_section_number, 0xFF);
  EXPECT_EQ(e.number_of_keys, 2);
  EXPECT_EQ(e.key_id[0], 0xABCD);
  EXPECT_EQ(e.key_id[1], 0x5678);
  EXPECT_EQ(e.title_len, 0);

  // The LDT: original service 0x1234, descriptions 0xABCD (three data component descriptors
  // 0xEF12, 0x3456, 0x789A) and 0xDEF1 (0x2345, 0x6789).
  ASSERT_EQ(_si_Arib_LdtStart(), 0);
  board_->Inject(0x0025, *ldt);
  uint8_t buffer[64];
  uint32_t length = 0;
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x1234, 0xABCD, buffer, sizeof buffer, &length), 0);
  // The result is the bare descriptor loop without the description's own head: three descriptors
  // of 4 bytes, 12 bytes in all.
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{0xFD, 2, 0xEF, 0x12, 0xFD, 2, 0x34, 0x56, 0xFD, 2, 0x78, 0x9A}));
  EXPECT_EQ(_si_Arib_LdtAnalyze(0x1234, 0xDEF1, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{0xFD, 2, 0x23, 0x45, 0xFD, 2, 0x67, 0x89}));
}

}  // namespace
}  // namespace basetest
