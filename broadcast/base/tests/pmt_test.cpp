// PMT handling: the component list read from a PMT, its comparison with the previous PMT, and the
// PMT filter's life over the SI library and the demux path.
#include <algorithm>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// The expected values of one component. The defaults are those of a stream that has neither a data
// component nor a hierarchical descriptor, so most cases give just tag, PID and type. The data
// component id is compared as 8 bits: 0x0008 is expected as 0x08.
struct Want {
  uint8_t tag;
  uint16_t pid;
  uint8_t type;
  uint8_t add_length = 0;
  Bytes add = {};
  uint8_t data_component_id = 0;
  uint16_t reference_pid = 0;
  uint8_t quality = 0;
};

void ExpectComponents(const AribPmtContent& content, const std::vector<Want>& want, const std::string& name) {
  // The sizes must agree before the loop indexes the components. A failed ASSERT leaves this
  // helper only; the calling test carries on.
  ASSERT_EQ(content.fContentNum, want.size()) << name;
  for (size_t i = 0; i < want.size(); i++) {
    const AribPmtComponent& c = content.components[i];
    const Want& w = want[i];
    EXPECT_EQ(c.fComponentTag, w.tag) << name << " #" << i;
    EXPECT_EQ(c.fPid, w.pid) << name << " #" << i;
    EXPECT_EQ(c.fStreamType, w.type) << name << " #" << i;
    EXPECT_EQ(c.fAddLength, w.add_length) << name << " #" << i;
    EXPECT_EQ(Bytes(c.additional_info, c.additional_info + c.fAddLength), w.add) << name << " #" << i;
    EXPECT_EQ(c.fdata_component_id, w.data_component_id) << name << " #" << i;
    EXPECT_EQ(c.reference_PID, w.reference_pid) << name << " #" << i;
    EXPECT_EQ(c.quality_level, w.quality) << name << " #" << i;
  }
}

// Consecutive values from 0xA0 make a shortened copy easy to check: the first 10 bytes of
// Counting(13) equal Counting(10).
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

TEST(PmtParse, ComponentsTakeTheirTagsPidsAndDataComponentInformation) {
  // The default tags belong to streams with no descriptors at all. Once a stream has descriptors,
  // its tag and PID come with the stream identifier, so a lone data component descriptor leaves
  // both at 0. A data component descriptor of length 15 is 2 bytes of id and 13 of information, of
  // which 10 are kept.
  const struct {
    const char* name;
    std::vector<Stream> streams;
    std::vector<Want> want;
  } cases[] = {
      {"video without descriptors takes tag 0x00", {{0x02, 0x0100, {}}}, {{0x00, 0x0100, 0x02}}},
      {"MPEG-1 video too", {{0x01, 0x0101, {}}}, {{0x00, 0x0101, 0x01}}},
      {"AAC without descriptors takes tag 0x10", {{0x0F, 0x0110, {}}}, {{0x10, 0x0110, 0x0F}}},
      {"other streams without descriptors keep tag 0", {{0x06, 0x0130, {}}}, {{0x00, 0x0130, 0x06}}},
      {"AAC with its own tag keeps it", {{0x0F, 0x0111, {StreamId(0x11)}}}, {{0x11, 0x0111, 0x0F}}},
      {"only a data component descriptor: PID 0 and tag 0",
       {{0x02, 0x0100, {DataComponent(0x0008, {0x3D})}}},
       {{0x00, 0x0000, 0x02, 1, {0x3D}, 0x08}}},
      {"data component of length 2 has no additional information",
       {{0x0D, 0x0140, {StreamId(0x40), DataComponent(0x000C, {})}}},
       {{0x40, 0x0140, 0x0D, 0, {}, 0x0C}}},
      {"data component of length 15 keeps 10 bytes",
       {{0x0D, 0x0141, {StreamId(0x41), DataComponent(0x0007, Counting(13))}}},
       {{0x41, 0x0141, 0x0D, 10, Counting(10), 0x07}}},
      {"hierarchical transmission",
       {{0x02, 0x0100, {StreamId(0x00), Hierarchical(1, 0x0102)}}},
       {{0x00, 0x0100, 0x02, 0, {}, 0, 0x0102, 1}}},
      {"unknown descriptors are skipped",
       {{0x06, 0x0130, {{0x09, {0x00, 0x05, 0xFF, 0xFF}}, StreamId(0x30), {0xC1, {0x84}}}}},
       {{0x30, 0x0130, 0x06}}},
  };
  for (const auto& c : cases) {
    const Bytes pmt = Pmt(0x0400, 0, 0x01FF, c.streams);
    // The results start from zero in each case, so a field the parser does not write cannot keep a
    // value from the case before.
    AribPmtContent content = {};
    AribPmtEwsInfo ews = {};
    BasePmtParse info;
    ASSERT_TRUE(Base_ParsePmt(pmt.data(), static_cast<uint32_t>(pmt.size()), true, &content, &ews, &info)) << c.name;
    EXPECT_EQ(content.program_number, 0x0400) << c.name;
    EXPECT_EQ(info.pcr_pid, 0x01FF) << c.name;
    ExpectComponents(content, c.want, c.name);
  }
}

TEST(PmtParse, EmergencyInformationKeepsAtMost53AreaCodesOfTheDescriptor) {
  std::vector<uint16_t> areas;
  // Sixty different 12-bit codes at 2 bytes each give the area_code_length of 120. As they all
  // differ, a skipped or repeated code would show in the comparison below.
  for (uint16_t i = 0; i < 60; i++) areas.push_back(static_cast<uint16_t>(0x100 + i * 3));
  const struct {
    const char* name;
    Descriptor descriptor;
    uint8_t count;
  } cases[] = {
      {"area_code_length 120 stores 53", Emergency(0x0400, true, true, areas, 120), 53},
      {"two areas", Emergency(0x0400, true, false, {0x123, 0xFFF}), 2},
      {"a length claiming more areas than the descriptor holds", Emergency(0x0400, false, true, {0xABC}, 120), 1},
  };
  for (const auto& c : cases) {
    const Bytes pmt = Pmt(0x0400, 0, 0x01FF, {{0x02, 0x0100, {}}}, {c.descriptor});
    AribPmtContent content = {};
    AribPmtEwsInfo ews = {};
    BasePmtParse info;
    ASSERT_TRUE(Base_ParsePmt(pmt.data(), static_cast<uint32_t>(pmt.size()), true, &content, &ews, &info)) << c.name;
    EXPECT_TRUE(info.ews) << c.name;
    EXPECT_EQ(ews.service_id, 0x0400) << c.name;
    ASSERT_EQ(ews.area_code_num, c.count) << c.name;
    // The expected values are read from the descriptor's own bytes: the two flags are the top bits
    // of byte 2 and the codes start at byte 4. A code fills one byte and the upper half of the
    // next, so 0x12 followed by a byte with upper half 3 gives 0x123.
    const Bytes& body = c.descriptor.body;
    EXPECT_EQ(ews.start_end_flag, body[2] >> 7) << c.name;
    EXPECT_EQ(ews.signal_level, (body[2] >> 6) & 1) << c.name;
    for (int i = 0; i < c.count; i++) EXPECT_EQ(ews.area_code[i], (body[4 + 2 * i] << 4) | (body[5 + 2 * i] >> 4));
    ASSERT_EQ(content.fContentNum, 1) << c.name << ": the streams follow the descriptor";
  }
  // A descriptor without room for its fixed fields is not used.
  const Bytes pmt = Pmt(0x0400, 0, 0x01FF, {}, {{0xFC, {0x04, 0x00}}});
  AribPmtContent content = {};
  AribPmtEwsInfo ews = {};
  BasePmtParse info;
  // The short descriptor holds the service id but no flag byte. It is passed over, and the PMT as
  // a whole still parses.
  ASSERT_TRUE(Base_ParsePmt(pmt.data(), static_cast<uint32_t>(pmt.size()), true, &content, &ews, &info));
  EXPECT_FALSE(info.ews);
}

// Rewrites a field of a built section and puts a valid CRC back.
Bytes Patched(Bytes s, size_t at, std::initializer_list<uint8_t> bytes) {
  // The section is taken by value, so the caller's copy stays as built and can be patched again
  // for another case.
  for (uint8_t b : bytes) s[at++] = b;
  s.resize(s.size() - 4);
  // The CRC covers everything before it and is written with the highest byte first. With a valid
  // CRC in place, the patched length is the one thing wrong with the section.
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

TEST(PmtParse, WalksStayInsideTheSectionAndTheirDescriptors) {
  const Bytes good = Pmt(0x0400, 0, 0x01FF, {{0x02, 0x0100, {StreamId(0x00)}}, {0x0F, 0x0110, {StreamId(0x10)}}});
  // Offsets: program info length at 10, first stream at 12 (ES_info_length at 15), its
  // descriptor at 17, the second stream at 20 (ES_info_length at 23).
  const struct {
    const char* name;
    Bytes section;
    bool parsed;
    uint8_t components;
  } cases[] = {
      {"well formed", good, true, 2},
      {"program info running past the section", Patched(good, 10, {0xF0, 0x40}), false, 0},
      {"the second stream's ES info running past the section", Patched(good, 23, {0xF0, 0x20}), true, 1},
      {"a descriptor longer than its stream's ES info", Patched(good, 18, {0x05}), true, 2},
      {"a section_length below the fixed fields", Patched(good, 1, {0xB0, 0x0C}), false, 0},
      {"a section_length past the bytes given", Patched(good, 1, {0xB0, 0xF0}), false, 0},
  };
  for (const auto& c : cases) {
    AribPmtContent content = {};
    AribPmtEwsInfo ews = {};
    BasePmtParse info;
    EXPECT_EQ(Base_ParsePmt(c.section.data(), static_cast<uint32_t>(c.section.size()), true, &content, &ews, &info),
              c.parsed)
        << c.name;
    EXPECT_EQ(content.fContentNum, c.components) << c.name;
  }
  // More than 32 streams: the first 32 are kept.
  std::vector<Stream> many;
  // Forty streams do not make the PMT invalid: the parse succeeds and the last eight are left out.
  // The last one kept has index 31 and PID 0x021F.
  for (uint16_t i = 0; i < 40; i++) many.push_back({0x06, static_cast<uint16_t>(0x0200 + i), {StreamId(static_cast<uint8_t>(0x30 + i))}});
  const Bytes big = Pmt(0x0400, 0, 0x01FF, many);
  AribPmtContent content = {};
  AribPmtEwsInfo ews = {};
  BasePmtParse info;
  ASSERT_TRUE(Base_ParsePmt(big.data(), static_cast<uint32_t>(big.size()), true, &content, &ews, &info));
  ASSERT_EQ(content.fContentNum, 32);
  EXPECT_EQ(content.components[31].fPid, 0x0200 + 31);
}

// ------------------------------------------------------------------ the PMT module over the board

constexpr uint16_t kPmtPid = 0x01F0;

// The selected service must be 0x0400, the program number of the PMTs used below, because a PMT of
// another program is refused. Each test begins with the filter already waiting on kPmtPid.
class PmtTest : public ::testing::Test {
 protected:
  PmtTest() {
    InstallSelection();
    g_sel.service_id = 0x0400;
    board_.reset(new BaseBoard());
    RegisterToolkit();
  }
  // The start is checked here and not in the constructor, since googletest's ASSERT macros return
  // from the function and cannot be used in a constructor.
  void SetUp() override { ASSERT_EQ(_si_Arib_PmtStart(kPmtPid, 0x01), 1); }
  BaseBoard& si() { return *board_; }

  // Delivers a PMT to the waiting filter, analyses it when it was passed on, and brings the
  // filter back to waiting; the messages it raised.
  std::vector<int32_t> Deliver(const Bytes& pmt) {
    EXPECT_EQ(Base_PmtState(), 1);
    si().Inject(kPmtPid, pmt);
    std::vector<int32_t> types = Types(Drain(SEL_MS_QID));
    // The analysis makes this PMT the one that the next is compared with. It runs before the
    // ticks, and is left out when the PMT was a repeat or was refused.
    if (types == std::vector<int32_t>{MSGTYPE_SEL_PMT}) {
      EXPECT_EQ(_si_Arib_PmtAnalize(), 1);
    }
    // One tick to the pause and 11 more to the restart, as with the PAT.
    BaseBoard::Cycle(12);
    EXPECT_EQ(Base_PmtState(), 1);
    return types;
  }
  // Marks components as presented, as the toolkit does.
  static void Present(std::initializer_list<uint8_t> tags) {
    AribActiveComponentList list = {};
    // The list has one entry for each component of the current PMT, so a PMT must have been
    // analysed first. The presented tags come first with active 1, and the loop below fills the
    // rest with active 0.
    list.count = gSiAribPmtContent.fContentNum;
    int i = 0;
    for (uint8_t t : tags) list.entries[i++] = AribActiveComponentEntry{t, 0, 1, {}};
    for (int j = 0; j < gSiAribPmtContent.fContentNum && i < list.count; j++) {
      const uint8_t tag = gSiAribPmtContent.components[j].fComponentTag;
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) list.entries[i++] = AribActiveComponentEntry{tag, 0, 0, {}};
    }
    // The mutex of the PMT tables is taken here, around the call that changes them.
    pthread_mutex_lock(&gSiAribPmtMut);
    EXPECT_EQ(_si_Arib_PmtSetActiveComponent(&list), 1);
    pthread_mutex_unlock(&gSiAribPmtMut);
  }

  std::unique_ptr<BaseBoard> board_;
};

// One video stream, two AAC streams and two data streams with information of 1 and 2 bytes. A PMT
// with these streams and no program descriptors is 67 bytes long.
const std::vector<Stream> kBasic = {{0x02, 0x0100, {StreamId(0x00)}},
                                    {0x0F, 0x0110, {StreamId(0x10)}},
                                    {0x0F, 0x0111, {StreamId(0x11)}},
                                    {0x06, 0x0130, {StreamId(0x30), DataComponent(0x0008, {0x3D})}},
                                    {0x0D, 0x0140, {StreamId(0x40), DataComponent(0x000C, {0x33, 0x5F})}}};

TEST_F(PmtTest, AnAnalysedPmtGivesItsComponentsPcrAndCarousel) {
  // The PCR PID is known from an analysed PMT only, so starting it before the first one fails.
  EXPECT_EQ(_si_Arib_PmtStartPcr(), 0) << "no PMT yet";
  EXPECT_EQ(Deliver(Pmt(0x0400, 1, 0x01FF, kBasic)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_EQ(_si_Arib_PmtChekRecieve(), 1);
  EXPECT_EQ(gSiAribPmtContent.program_number, 0x0400);
  // The start tag is not read from the PMT; it is the second argument SetUp gave to
  // _si_Arib_PmtStart.
  EXPECT_EQ(gSiAribPmtContent.start_tag, 0x01);
  ExpectComponents(gSiAribPmtContent,
                   {{0x00, 0x0100, 0x02}, {0x10, 0x0110, 0x0F}, {0x11, 0x0111, 0x0F}, {0x30, 0x0130, 0x06, 1, {0x3D}, 0x08},
                    {0x40, 0x0140, 0x0D, 2, {0x33, 0x5F}, 0x0C}},
                   "basic");
  EXPECT_EQ(_si_Arib_PmtCheckHasBMLData(), 1);
  EXPECT_EQ(_si_Arib_PmtStartPcr(), 1);
  EXPECT_EQ(g_pcr_pid, 0x01FF);
  EXPECT_EQ(gSiAribSecFlag[7], 0) << "nothing to compare the first PMT with";
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX), 1u);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX)[0].words[0], 1u);

  // The stored section, bounded by the caller's buffer.
  uint8_t small[16], whole[1024];
  // The odd starting value shows that a refused call writes the size too. The 67 bytes do not fit
  // into 16, and the call then returns 0 with size 0 and not a shortened section.
  uint32_t size = 77;
  EXPECT_EQ(_si_Arib_PmtGetData(small, sizeof small, &size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(_si_Arib_PmtGetData(whole, sizeof whole, &size), 1);
  EXPECT_EQ(Bytes(whole, whole + size), Pmt(0x0400, 1, 0x01FF, kBasic));
}

TEST_F(PmtTest, TwoEqualPmtsArePassedOnOnceAndAfterATimeoutAgain) {
  const Bytes pmt = Pmt(0x0400, 1, 0x01FF, kBasic);
  EXPECT_EQ(Deliver(pmt), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_TRUE(Deliver(pmt).empty());
  // The restart at the end of Deliver set the count to 0, so the time-out comes on the 51st tick
  // after it. The filter stays in state 1, which lets Deliver be used again straight away.
  BaseBoard::Cycle(50);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  BaseBoard::Cycle(1);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT_TIMEOUT}));
  EXPECT_EQ(_si_Arib_PmtChekRecieve(), 0);
  EXPECT_EQ(Deliver(pmt), (std::vector<int32_t>{MSGTYPE_SEL_PMT})) << "the time-out forgot the CRC";
}

TEST_F(PmtTest, APmtOfAnotherProgramIsNotPassedOnButTheFilterWatchesOn) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // The program number is compared with the selected service. A mismatch is logged with both ids
  // and nothing is stored, but the filter goes through the same pause and restart as after an
  // accepted PMT.
  EXPECT_TRUE(Deliver(Pmt(0x0401, 1, 0x01FF, kBasic)).empty());
  EXPECT_TRUE(log.Contains("PMT Error Service ID=0x401 : 0x400"));
  EXPECT_EQ(_si_Arib_PmtChekRecieve(), 0);
  // A program info length past the section is refused at arrival.
  Bytes bad = Pmt(0x0400, 2, 0x01FF, kBasic);
  // The low four bits of this byte are the top of the program info length, so 0xF3 makes it 0x300,
  // or 768 bytes in a section of 67. The CRC is then rebuilt to leave the length as the only
  // error.
  bad[10] = 0xF3;
  bad.resize(bad.size() - 4);
  const uint32_t crc = plat::Crc32Mpeg2(bad.data(), bad.size());
  for (int shift = 24; shift >= 0; shift -= 8) bad.push_back(static_cast<uint8_t>(crc >> shift));
  EXPECT_TRUE(Deliver(bad).empty());
  EXPECT_TRUE(log.Contains("PMT Error len="));
  EXPECT_EQ(Deliver(Pmt(0x0400, 3, 0x01FF, kBasic)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
}

TEST_F(PmtTest, AnActiveComponentThatMovesOrGoesIsMarked) {
  EXPECT_EQ(Deliver(Pmt(0x0400, 1, 0x01FF, kBasic)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  // The comparison depends on what was presented before the next PMT arrives: here the video and
  // the second audio, while 0x10 is known but not in use.
  Present({0x00, 0x11});
  // Video moved to 0x0101; audio 0x11 gone, 0x10 still there.
  const std::vector<Stream> moved = {{0x02, 0x0101, {StreamId(0x00)}}, {0x0F, 0x0110, {StreamId(0x10)}}};
  EXPECT_EQ(Deliver(Pmt(0x0400, 2, 0x01FF, moved)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  ASSERT_EQ(gSiAribPmtContent.fContentNum, 2);
  // State 2 marks a presented component whose PID changed, and state 3 one that replaces a
  // presented component that has gone. Flag 2 says that something presented was affected, flag 7
  // that the list differs from the previous one.
  EXPECT_EQ(gSiAribPmtContent.components[0].fChangeState, 2);
  EXPECT_EQ(gSiAribPmtContent.components[0].active, 0);
  EXPECT_EQ(gSiAribPmtContent.components[1].fChangeState, 3) << "0x10 takes the place of 0x11";
  EXPECT_EQ(gSiAribSecFlag[2], 1);
  EXPECT_EQ(gSiAribSecFlag[7], 1);

  // The same list again with the video presented: same PID, still active.
  Present({0x00});
  // Only the version differs, which is enough for a new CRC, so the PMT is passed on and compared.
  // State 1 is a presented component on its old PID, state 0 one that was not presented; both
  // flags go back to 0.
  EXPECT_EQ(Deliver(Pmt(0x0400, 3, 0x01FF, moved)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_EQ(gSiAribPmtContent.components[0].fChangeState, 1);
  EXPECT_EQ(gSiAribPmtContent.components[0].active, 1);
  EXPECT_EQ(gSiAribPmtContent.components[1].fChangeState, 0);
  EXPECT_EQ(gSiAribSecFlag[2], 0);
  EXPECT_EQ(gSiAribSecFlag[7], 0);
}

TEST_F(PmtTest, TheSameComponentsInAnotherOrderAreAChange) {
  EXPECT_EQ(Deliver(Pmt(0x0400, 1, 0x01FF, {{0x02, 0x0100, {StreamId(0x00)}}, {0x0F, 0x0110, {StreamId(0x10)}}})),
            (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  // Tags and PIDs are the same in both PMTs, so the raised flag 7 comes from the position of the
  // components alone.
  EXPECT_EQ(Deliver(Pmt(0x0400, 2, 0x01FF, {{0x0F, 0x0110, {StreamId(0x10)}}, {0x02, 0x0100, {StreamId(0x00)}}})),
            (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_EQ(gSiAribSecFlag[7], 1);
  EXPECT_EQ(gSiAribSecFlag[2], 0) << "nothing was presented";
}

TEST_F(PmtTest, EmergencyInformationRaisesItsFlag) {
  const Bytes pmt = Pmt(0x0400, 1, 0x01FF, kBasic, {Emergency(0x0400, true, false, {0x123, 0x456})});
  EXPECT_EQ(Deliver(pmt), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_EQ(gSiAribSecFlag[0], 1);
  EXPECT_EQ(gSiAribPmtEwsInfo.area_code_num, 2);
  EXPECT_EQ(gSiAribPmtEwsInfo.area_code[1], 0x456);
  EXPECT_EQ(gSiAribPmtEwsInfo.start_end_flag, 1);
  // The record follows the latest PMT: one without the descriptor clears the flag and the area
  // codes of the one before.
  EXPECT_EQ(Deliver(Pmt(0x0400, 2, 0x01FF, kBasic)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  EXPECT_EQ(gSiAribSecFlag[0], 0);
  EXPECT_EQ(gSiAribPmtEwsInfo.area_code_num, 0);
}

// These are at namespace scope so that the hooks below can reach them without captures.
uint8_t g_mv_event = 0;
int g_mv_resets = 0;

TEST_F(PmtTest, TheEndOfAMultiViewEventIsReportedWhenItsVideoStreamsGo) {
  AribEpgHooks epg = {};
  epg.IsMVEvent = [] { return g_mv_event; };
  epg.EitMV_ResetMVData = [] { g_mv_resets++; };
  Corv_Base_SetEpgHooks(&epg);
  const std::vector<Stream> two = {{0x02, 0x0100, {StreamId(0x00)}}, {0x02, 0x0101, {StreamId(0x01)}}};
  const std::vector<Stream> one = {{0x02, 0x0100, {StreamId(0x00)}}};
  // The hook has to answer 1 while the second PMT is analysed, because the report is made there,
  // on the step from two video streams to one.
  g_mv_event = 1;
  Deliver(Pmt(0x0400, 1, 0x01FF, two));
  Deliver(Pmt(0x0400, 2, 0x01FF, one));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFYEITMVEVENTEND_INDEX), 1u);
  EXPECT_EQ(g_mv_resets, 1);
  // Without a multi-view event nothing is reported.
  g_mv_event = 0;
  Deliver(Pmt(0x0400, 3, 0x01FF, two));
  Deliver(Pmt(0x0400, 4, 0x01FF, one));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFYEITMVEVENTEND_INDEX), 1u);
}

TEST_F(PmtTest, AFailedRestartIsTriedAgainOnEveryTick) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // Deliver cannot be used here: it expects the filter to be waiting again after 12 ticks, which
  // the refusal prevents.
  si().Inject(kPmtPid, Pmt(0x0400, 1, 0x01FF, kBasic));
  BaseBoard::Cycle(1);
  ASSERT_EQ(Base_PmtState(), 3);
  g_refuse_filter_start = true;
  // The first 10 ticks belong to the pause. The restart is tried on ticks 11, 12, 13 and 14, which
  // gives the four log lines.
  BaseBoard::Cycle(14);
  EXPECT_EQ(log.Count("rePMT Start Error"), 4u);
  EXPECT_EQ(Base_PmtState(), 3);
  g_refuse_filter_start = false;
  // Unlike the PAT filter, which gives up after one refusal, this one recovers by itself on the
  // next tick and counts its time-out from 0 again.
  BaseBoard::Cycle(1);
  EXPECT_EQ(Base_PmtState(), 1);
  EXPECT_EQ(Base_PmtTime(), 0);
}

TEST_F(PmtTest, StoppingAPausedFilterLeavesTheCycleSilent) {
  si().Inject(kPmtPid, Pmt(0x0400, 1, 0x01FF, kBasic));
  BaseBoard::Cycle(1);
  ASSERT_EQ(Base_PmtState(), 3);
  // Stopping during the pause succeeds and sets the counter to -1, while the state stays at 3. The
  // 100 ticks then bring neither a restart nor a time-out, and the one message left in the queue
  // is from the injection above.
  EXPECT_EQ(_si_Arib_PmtStop(), 1);
  EXPECT_EQ(Base_PmtTime(), -1);
  BaseBoard::Cycle(100);
  EXPECT_EQ(Base_PmtState(), 3);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
}

}  // namespace
}  // namespace basetest
