// Data groups: the check at reception (header fields, repeated management data and the no-data
// time-out, languages, STM) and the decoding on the decode thread (management data, group A/B,
// the timer queue), each built from readable tables.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_testutil.h"

namespace cctest {
namespace {

// Takes groups through the two steps separately: Check is the test at reception, Decode the work
// of the decode thread, which queues its results on the timer. Both read state that lasts between
// calls (the management record in force, the last management PES size, the selected language), so
// the order of calls within a test matters.
class DataGroups : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    Pools();
  }
  // The reception check of a group held in a block of exactly its size.
  int Check(uint32_t type, const Bytes& group, uint64_t* time = nullptr, uint32_t pes_size = 100) {
    Bytes copy = group;
    // Both outputs start with values that are neither null nor 0, so the checks below can tell
    // whether the function really cleared them.
    uint64_t t = 77;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&t);
    const int result = _SI_Arib_CheckCCPESDataGroup(type, copy.data(), static_cast<uint32_t>(copy.size()), &t, &data,
                                                    pes_size);
    if (result == CC_RESULT_OK) {
      // On success the pointer is moved past the 5 header bytes: id, two link numbers and a 16-bit
      // size.
      EXPECT_EQ(data, copy.data() + 5);
    } else {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(t, 0u);
    }
    if (time) *time = t;
    return result;
  }
  // The decoding of a group (without its CRC, as the decode thread hands it over).
  int Decode(uint32_t type, const Bytes& group, uint64_t time = CC_TIME_ON_RECEPTION) {
    // The last two bytes are the CRC-16, so the group must have at least that many. Caption tests
    // pass a time explicitly, because a caption left at the default is refused.
    Bytes copy(group.begin(), group.end() - 2);
    return _CCDec_Arib_DecodeDataGroup(type, copy.data(), static_cast<uint32_t>(copy.size()), time);
  }
  // Id 0x00 is group A and 0x20 is group B. The one data unit makes the decoded group take a block
  // of the pool.
  Bytes Management(std::vector<Language> languages, uint8_t id = 0x00) {
    return DataGroup(id, ManagementData(languages, Unit(0x20, {0x0C})));
  }
  // The low bits of the id number the language from 1, and bit 0x20 selects group B, so 0x22 is
  // the second language in group B.
  Bytes Statement(uint8_t id) { return DataGroup(id, StatementData(Unit(0x20, {0x0C, 0xA4}))); }
};

TEST_F(DataGroups, HeaderFieldsAtReception) {
  // The first byte is TMD 0 with its low six bits set, and the rest is zero. Reception looks only
  // at the header here: management data without a language passes and is refused later, when it is
  // decoded.
  const Bytes data = {0x3F, 0, 0, 0};
  // 0x8000 is the largest size accepted; 0x8001 is tried below.
  Bytes big(0x8000, 0);
  struct {
    const char* what;
    Bytes group;
    int result;
  } cases[] = {
      {"management, group A", DataGroup(0x00, data), CC_RESULT_OK},
      {"management, group B", DataGroup(0x20, data), CC_RESULT_OK},
      {"group bits 0x10", DataGroup(0x10, data), CC_ERR_INVALID_DATA},
      {"group bits 0x30", DataGroup(0x30, data), CC_ERR_INVALID_DATA},
      {"number 9", DataGroup(0x09, data), CC_ERR_INVALID_DATA},
      {"number 15", DataGroup(0x0F, data), CC_ERR_INVALID_DATA},
      {"link numbers 1 and 1", DataGroup(0x00, data, 1, 1), CC_ERR_INVALID_DATA},
      {"last link number 1", DataGroup(0x00, data, 0, 1), CC_ERR_INVALID_DATA},
      {"size 0x8000", DataGroup(0x00, big), CC_RESULT_OK},
      {"size 0", DataGroup(0x00, {}), CC_ERR_INVALID_DATA},
      {"statement before management data", DataGroup(0x01, data), CC_ERR_NO_MANAGEMENT},
      {"header cut short", {0x00, 0x00, 0x00, 0x00}, CC_ERR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(CC_TYPE_CAPTION, c.group), c.result);
    // Every row uses the same PES size, so without this reset a later group A management row could
    // be taken for a repeat of an earlier one.
    gLastManagementPesSize[CC_TYPE_CAPTION] = 0;
  }
  // 0x8001 bytes of size, and a size past the bytes there are.
  Bytes over = DataGroup(0x00, Bytes(0x8001, 0));
  EXPECT_EQ(Check(CC_TYPE_CAPTION, over), CC_ERR_INVALID_DATA);
  Bytes cut = DataGroup(0x00, data);
  // Takes off the CRC and one data byte: the header still says 4 bytes, but only 3 are left.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(Check(CC_TYPE_CAPTION, cut), CC_ERR_INVALID_DATA);
}

// A repeat is recognised by the size of its PES, not by its content: the same bytes are dropped at
// size 100 and pass again at 101.
TEST_F(DataGroups, RepeatedManagementDataIsDroppedButRestartsTheTimeOut) {
  gSelectPid[CC_TYPE_CAPTION] = 0x130;  // a started type
  const Bytes a = Management({Language()});
  ASSERT_EQ(Check(CC_TYPE_CAPTION, a, nullptr, 100), CC_RESULT_OK);
  ASSERT_EQ(Decode(CC_TYPE_CAPTION, a, 0), CC_RESULT_OK);
  // The same group in a PES of the same size: dropped, but the no-data counter starts again.
  for (int i = 0; i < 10; i++) AribCC_Cycle();
  // Each cycle adds one tick for a started type.
  EXPECT_EQ(CcTimeoutTicks(CC_TYPE_CAPTION), 10u);
  EXPECT_EQ(Check(CC_TYPE_CAPTION, a, nullptr, 100), CC_ERR_SAME_MANAGEMENT);
  // The group is refused and still counts as a sign of life. Otherwise a stream that only repeats
  // its management data would run into the no-data time-out.
  EXPECT_EQ(CcTimeoutTicks(CC_TYPE_CAPTION), 0u);
  // In a PES of another size it is decoded again; group B is always.
  EXPECT_EQ(Check(CC_TYPE_CAPTION, a, nullptr, 101), CC_RESULT_OK);
  // The group accepted just above has replaced 100 with 101 as the remembered size, although it
  // was never decoded.
  EXPECT_EQ(Check(CC_TYPE_CAPTION, a, nullptr, 101), CC_ERR_SAME_MANAGEMENT);
  EXPECT_EQ(Check(CC_TYPE_CAPTION, Management({Language()}, 0x20), nullptr, 101), CC_RESULT_OK);
  // A malformed management group does not restart it.
  for (int i = 0; i < 10; i++) AribCC_Cycle();
  EXPECT_EQ(Check(CC_TYPE_CAPTION, DataGroup(0x10, {0x3F}), nullptr, 101), CC_ERR_INVALID_DATA);
  EXPECT_EQ(CcTimeoutTicks(CC_TYPE_CAPTION), 10u);
  gSelectPid[CC_TYPE_CAPTION] = kCcNoPid;
}

// A statement's number is the language's tag plus 1, in either group. Language 5 isn't in the
// management data, so the first language is used instead: 0x01 and 0x21 pass and 0x02 doesn't.
TEST_F(DataGroups, StatementsOfTheSelectedLanguagePass) {
  Language jpn, eng;
  eng.tag = 1;
  eng.code = "eng";
  Accept(CC_TYPE_CAPTION, {jpn, eng});
  struct {
    uint32_t language;
    uint8_t id;
    int result;
  } cases[] = {
      {1, 0x02, CC_RESULT_OK}, {1, 0x01, CC_ERR_OTHER_LANGUAGE}, {1, 0x22, CC_RESULT_OK},
      {0, 0x01, CC_RESULT_OK}, {0, 0x02, CC_ERR_OTHER_LANGUAGE}, {5, 0x01, CC_RESULT_OK},
      {5, 0x21, CC_RESULT_OK}, {5, 0x02, CC_ERR_OTHER_LANGUAGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << int(c.id));
    gCaptionLanguage[CC_TYPE_CAPTION] = c.language;
    uint64_t time = 1;
    EXPECT_EQ(Check(CC_TYPE_CAPTION, Statement(c.id), &time), c.result);
    if (c.result == CC_RESULT_OK) {
      EXPECT_EQ(time, 0u);  // captions take the PTS
    }
  }
}

TEST_F(DataGroups, SuperimposedTextTakesItsTimeFromTheStm) {
  Accept(CC_TYPE_SUPERIMPOSE, {Language()});
  const Bytes units = Unit(0x20, {0x0C});
  // The STM holds nine decimal digits, four bits each: hours, minutes, seconds and milliseconds,
  // with the last four bits unused. 12 34 56 78 90 is 12:34:56.789, or 45296.789 s, which at 90
  // kHz is 4076711010. A digit of 0xA is refused. With TMD 0 there is no STM and the time is that
  // of reception.
  struct {
    uint8_t tmd;
    Bytes stm;
    int result;
    uint64_t time;
  } cases[] = {
      {1, {0x12, 0x34, 0x56, 0x78, 0x90}, CC_RESULT_OK, 4076711010ULL},
      {1, {0x23, 0x59, 0x59, 0x99, 0x90}, CC_RESULT_OK, 7775999910ULL},
      {2, {0x00, 0x00, 0x01, 0x00, 0x00}, CC_RESULT_OK, 90000ULL},
      {1, {0x12, 0x34, 0x5A, 0x78, 0x90}, CC_ERR_INVALID_DATA, 0},
      {0, {}, CC_RESULT_OK, CC_TIME_ON_RECEPTION},
      {1, {0x12}, CC_ERR_INVALID_DATA, 0},  // STM cut short by the end of the group
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stm));
    Bytes data = {static_cast<uint8_t>((c.tmd << 6) | 0x3F)};
    data.insert(data.end(), c.stm.begin(), c.stm.end());
    // A complete STM, or none with TMD 0, goes through the builder. Only the short one keeps the
    // bytes put together by hand, 7F 12.
    if (c.stm.size() == 5 || c.tmd == 0) data = StatementData(units, c.tmd, c.stm);
    uint64_t time = 0;
    EXPECT_EQ(Check(CC_TYPE_SUPERIMPOSE, DataGroup(0x01, data), &time), c.result);
    // Compared for refused rows as well, where the time must come back as 0.
    EXPECT_EQ(time, c.time);
  }
}

// Refused management data must leave the record in force as it was. A record is therefore accepted
// first, each bad case is decoded against it, and the record is read back every time.
TEST_F(DataGroups, ManagementDataChecks) {
  Language ok;
  ok.rollup = 1;
  Accept(CC_TYPE_CAPTION, {ok});
  // Changes one field of an otherwise default language, so that each row has a single reason to be
  // refused.
  auto with = [](auto change) {
    Language l;
    change(l);
    return l;
  };
  struct {
    const char* what;
    uint32_t type;
    Bytes data;
    int result;
  } cases[] = {
      {"no language", CC_TYPE_CAPTION, ManagementData({}), CC_ERR_INVALID_DATA},
      {"three languages", CC_TYPE_CAPTION, ManagementData({ok, ok, ok}), CC_ERR_INVALID_DATA},
      {"tag 2", CC_TYPE_CAPTION, ManagementData({with([](Language& l) { l.tag = 2; })}), CC_ERR_INVALID_DATA},
      {"DMF 0x1", CC_TYPE_CAPTION, ManagementData({with([](Language& l) { l.dmf = 1; })}), CC_ERR_INVALID_DATA},
      {"format 7", CC_TYPE_CAPTION, ManagementData({with([](Language& l) { l.format = 7; })}), CC_ERR_INVALID_DATA},
      {"format 12", CC_TYPE_CAPTION, ManagementData({with([](Language& l) { l.format = 12; })}), CC_ERR_INVALID_DATA},
      {"TCS 1", CC_TYPE_CAPTION, ManagementData({with([](Language& l) { l.tcs = 1; })}), CC_ERR_INVALID_DATA},
      {"TMD 1 for captions", CC_TYPE_CAPTION, ManagementData({ok}, {}, 1), CC_ERR_INVALID_DATA},
      {"TMD 2 for captions", CC_TYPE_CAPTION, ManagementData({ok}, {}, 2), CC_ERR_INVALID_DATA},
      {"TMD 2 for superimposed text", CC_TYPE_SUPERIMPOSE, ManagementData({ok}, {}, 2), CC_ERR_INVALID_DATA},
      {"loop length above 0x8000", CC_TYPE_CAPTION, [&] {
         Bytes d = ManagementData({ok});
         // Without data units the loop length is the last three bytes, high byte first; this makes
         // it 0x8001.
         d[d.size() - 3] = 0x00;
         d[d.size() - 2] = 0x80;
         d[d.size() - 1] = 0x01;
         return d;
       }(), CC_ERR_INVALID_DATA},
      {"loop past the data", CC_TYPE_CAPTION, [&] {
         Bytes d = ManagementData({ok});
         // A length of 1 with no byte behind it.
         d[d.size() - 1] = 1;
         return d;
       }(), CC_ERR_INVALID_DATA},
      {"language cut short", CC_TYPE_CAPTION, Bytes{0x3F, 1, 0x10, 'j', 'p'}, CC_ERR_INVALID_DATA},
  };
  CCManagementRecord before;
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &before), CC_RESULT_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = c.data;
    CCDataGroupHeader header = {0x20, 0, 0, 0, static_cast<uint16_t>(data.size())};
    // Starts off non-null, with a length of 5, so the clearing expected after a refusal can be
    // seen.
    const uint8_t* loop = reinterpret_cast<const uint8_t*>(&header);
    uint32_t loop_length = 5;
    EXPECT_EQ(_CCDec_Arib_DecodeManagement(c.type, &header, data.data(), static_cast<uint32_t>(data.size()), &loop,
                                           &loop_length),
              c.result);
    EXPECT_EQ(loop, nullptr);
    EXPECT_EQ(loop_length, 0u);
    CCManagementRecord now;
    // The caption record is read back even for the superimposed text row, since a failure in one
    // type must not disturb the other.
    ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &now), CC_RESULT_OK);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << "the record in force is untouched";
  }
  // Shows that the record compared above was the accepted one and not an empty one.
  EXPECT_EQ(before.languages[0].rollup_mode, 1);
  // TMD 1 is superimposed text's; roll-up modes: 2 is kept as 0, and superimposed text has none.
  Language rollup2 = ok;
  rollup2.rollup = 2;
  Accept(CC_TYPE_CAPTION, {rollup2});
  // The same TMD 1 was refused for captions above. The language still asks for roll-up mode 1,
  // which has to come out as 0 for this type.
  const Bytes sd = ManagementData({ok}, {}, 1);
  CCDataGroupHeader header = {0x00, 0, 0, 0, static_cast<uint16_t>(sd.size())};
  const uint8_t* loop = nullptr;
  uint32_t loop_length = 0;
  ASSERT_EQ(_CCDec_Arib_DecodeManagement(CC_TYPE_SUPERIMPOSE, &header, sd.data(), static_cast<uint32_t>(sd.size()),
                                         &loop, &loop_length),
            CC_RESULT_OK);
  CCManagementRecord caption, superimpose;
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &caption), CC_RESULT_OK);
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_SUPERIMPOSE, &superimpose), CC_RESULT_OK);
  EXPECT_EQ(caption.languages[0].rollup_mode, 0);
  EXPECT_EQ(superimpose.languages[0].rollup_mode, 0);
  EXPECT_EQ(superimpose.TMD, 1);
  EXPECT_STREQ(superimpose.languages[0].ISO_639_language_code, "jpn");
  EXPECT_EQ(superimpose.languages[0].format, 10);
}

TEST_F(DataGroups, DecodedGroupsAreQueuedForPresentation) {
  // Nothing before management data.
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Statement(0x01), 0), CC_ERR_NO_MANAGEMENT);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Management({Language()}), 0), CC_RESULT_OK);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Statement(0x01), 0), CC_RESULT_OK);
  EXPECT_EQ(CCDec_Arib_CCBodyDataReceived(CC_TYPE_CAPTION), 1);
  // Group B management takes over: group A statements then only clear the screen.
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Management({Language()}, 0x20), 0), CC_RESULT_OK);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Statement(0x01), 0), CC_RESULT_OK);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Statement(0x21), 0), CC_RESULT_OK);
  // The first statement was refused and left nothing. Of the five groups queued after it, the
  // group A statement sent while group B is in force becomes a clear, which needs no block, so
  // there are five entries but four blocks.
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 5u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 4u);
  std::vector<DisplayMsg> shown;
  // Collects over several ticks, so the order of shown is the order of presentation.
  for (int tick = 0; tick < 10; tick++) {
    clock().AdvanceMs(90);
    CCCom_Arib_TimerCheck(CC_TYPE_CAPTION);
    for (const DisplayMsg& m : Presented(CC_TYPE_CAPTION)) shown.push_back(m);
  }
  ASSERT_EQ(shown.size(), 5u);
  const int32_t kinds[] = {MSGTYPE_CC_DISP_PARSE, MSGTYPE_CC_DISP_PARSE, MSGTYPE_CC_DISP_PARSE, MSGTYPE_CC_DISP_CLEAR,
                           MSGTYPE_CC_DISP_PARSE};
  // Says which messages come from management data. The fourth is the clear, whose 0 is never
  // compared.
  const uint32_t management[] = {1, 0, 1, 0, 0};
  for (size_t i = 0; i < shown.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i].msg, kinds[i]);
    if (shown[i].msg != MSGTYPE_CC_DISP_PARSE) continue;
    EXPECT_TRUE(shown[i].valid);
    EXPECT_EQ(shown[i].management, management[i]);
    ASSERT_EQ(shown[i].records.size(), 1u);
    EXPECT_EQ(shown[i].records[0].parameter, 0x20u);
  }
  // Lengths the decode step refuses: the group's own size past 0x8000 with its header, a caption
  // without a time stamp.
  Bytes large = Management({Language()});
  // Room for 5 header bytes, 0x7FFC of data and the CRC that Decode takes off. The decoder is
  // handed 0x7FFC + 5 = 0x8001 bytes, one too many, although the size field alone is within
  // 0x8000.
  large.resize(0x7FFC + 7, 0);
  large[3] = 0x7F;
  large[4] = 0xFC;
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, large, 0), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, Statement(0x21)), CC_ERR_INVALID_ARGUMENT);
  // Link numbers are checked when decoding as well, not only at reception.
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, DataGroup(0x01, {0x3F}, 1, 1), 0), CC_ERR_INVALID_DATA);
}

TEST_F(DataGroups, AFullTimerQueueDropsTheGroupAndItsUnitGroup) {
  // Management data and a statement take a unit group each; group B statements only clear.
  ASSERT_EQ(Decode(CC_TYPE_SUPERIMPOSE, Management({Language()})), CC_RESULT_OK);
  ASSERT_EQ(Decode(CC_TYPE_SUPERIMPOSE, Statement(0x01)), CC_RESULT_OK);
  // 125 statements on top of the two groups above make 127 entries. Group A is in force, so these
  // group B statements take no blocks and the timer queue fills up while the pool stays at 2.
  for (int i = 2; i < 127; i++) ASSERT_EQ(Decode(CC_TYPE_SUPERIMPOSE, Statement(0x21)), CC_RESULT_OK);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_SUPERIMPOSE), 127u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 2u);
  // This statement would need a block. The unchanged count below shows that the block doesn't stay
  // in use when the queue refuses the entry.
  EXPECT_EQ(Decode(CC_TYPE_SUPERIMPOSE, Statement(0x01)), CC_ERR_SMALL_ARRAY);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_SUPERIMPOSE), 127u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 2u);
  // Presented and handed back, the pool is empty again.
  for (int tick = 0; tick < 200 && CcTimerEntries(CC_TYPE_SUPERIMPOSE) > 0; tick++) {
    clock().AdvanceMs(90);
    CCCom_Arib_TimerCheck(CC_TYPE_SUPERIMPOSE);
  }
  size_t parses = 0;
  for (const Msg& m : Drain(CCDISP_MS_QID2)) {
    // The clears carry no block, so there is nothing to give back for them.
    if (m.type != MSGTYPE_CC_DISP_PARSE) continue;
    parses++;
    uint32_t offset = 0;
    // A PARSE message names its unit group by a 32-bit offset into the pool, found at byte 4.
    std::memcpy(&offset, m.data.data() + 4, 4);
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(CCCom_Arib_GetPESPtr(CC_TYPE_SUPERIMPOSE, offset, &block, &size), CC_RESULT_OK);
    // No display thread runs in this test, so the test itself frees each block; until then the
    // block stays in use.
    ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_SUPERIMPOSE, block), CC_RESULT_OK);
  }
  EXPECT_EQ(parses, 2u);
  // Two blocks were queued and two freed, so a count above 0 would mean the refused statement had
  // leaked one.
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_SUPERIMPOSE), 0u);
}

}  // namespace
}  // namespace cctest
