// Statements: the header against caption type, management data, language and mute; and the body
// of 8-unit code cut into code blocks, following designations, shifts and macros. Bodies are
// handed over in heap blocks of exactly their size, so a read past them is caught.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_testutil.h"

namespace cctest {
namespace {

// ------------------------------------------------------------------ the statement header

class StatementHeader : public DecoderTest {
 protected:
  int Decode(uint32_t type, uint8_t id, const Bytes& data, uint32_t* header_bytes = nullptr) {
    Bytes copy = data;
    CCDataGroupHeader header = {id, 0, 0, 0, static_cast<uint16_t>(copy.size())};
    const uint8_t* loop = nullptr;
    uint32_t loop_length = 0;
    const int result = _CCDec_Arib_DecodeStatement(type, &header, copy.data(), static_cast<uint32_t>(copy.size()),
                                                   &loop, &loop_length);
    if (result == CC_RESULT_OK) {
      EXPECT_EQ(loop_length, copy.size() - (loop - copy.data()));
      if (header_bytes) *header_bytes = static_cast<uint32_t>(loop - copy.data());
    } else {
      EXPECT_EQ(loop, nullptr);
      EXPECT_EQ(loop_length, 0u);
    }
    return result;
  }
  const Bytes units_ = Unit(0x20, {0x0C});
};

TEST_F(StatementHeader, TimingModeByCaptionType) {
  Accept(CC_TYPE_CAPTION, {Language()});
  Accept(CC_TYPE_SUPERIMPOSE, {Language()});
  const Bytes stm = {0x12, 0x34, 0x56, 0x78, 0x90};
  const Bytes bad_stm = {0x12, 0x34, 0x56, 0x78, 0xA0};
  struct {
    uint32_t type;
    Bytes data;
    int result;
    uint32_t header;
  } cases[] = {
      {CC_TYPE_CAPTION, StatementData(units_), CC_RESULT_OK, 4},
      {CC_TYPE_CAPTION, StatementData(units_, 1, stm), CC_ERR_INVALID_DATA, 0},
      {CC_TYPE_SUPERIMPOSE, StatementData(units_, 1, stm), CC_RESULT_OK, 9},
      {CC_TYPE_SUPERIMPOSE, StatementData(units_, 0), CC_RESULT_OK, 4},
      {CC_TYPE_SUPERIMPOSE, StatementData(units_, 1, bad_stm), CC_ERR_INVALID_DATA, 0},
      {CC_TYPE_SUPERIMPOSE, StatementData(units_, 2, stm), CC_ERR_INVALID_DATA, 0},
      {CC_TYPE_SUPERIMPOSE, StatementData(units_, 3), CC_ERR_INVALID_DATA, 0},
      // STM cut by the end of the data.
      {CC_TYPE_SUPERIMPOSE, {0x7F, 0x12, 0x34}, CC_ERR_INVALID_DATA, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    uint32_t header = 0;
    EXPECT_EQ(Decode(c.type, 1, c.data, &header), c.result);
    if (c.result == CC_RESULT_OK) {
      EXPECT_EQ(header, c.header);
    }
  }
}

TEST_F(StatementHeader, LoopLengthLimitsAndTheEndOfTheData) {
  Accept(CC_TYPE_CAPTION, {Language()});
  Bytes zero = StatementData({});
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, zero), CC_ERR_INVALID_DATA);
  // 32768 bytes are taken, 32769 are not.
  Bytes big(32768, 0x20);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, StatementData(big)), CC_RESULT_OK);
  big.push_back(0x20);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, StatementData(big)), CC_ERR_INVALID_DATA);
  // A loop length past the data.
  Bytes cut = StatementData(units_);
  cut.pop_back();
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, cut), CC_ERR_INVALID_DATA);
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, {0x3F, 0x00}), CC_ERR_INVALID_DATA);
}

TEST_F(StatementHeader, LanguageOfTheStatementAgainstTheSelection) {
  Language jpn, eng;
  eng.tag = 1;
  eng.code = "eng";
  Accept(CC_TYPE_CAPTION, {jpn, eng});
  struct {
    uint32_t language;
    uint8_t id;
    int result;
  } cases[] = {
      {1, 0x02, CC_RESULT_OK},        // English is the second language, number 2
      {1, 0x01, CC_ERR_NOT_SELECTED}, // Japanese statements are not for it
      {1, 0x22, CC_RESULT_OK},        // group B too
      {0, 0x01, CC_RESULT_OK},
      {0, 0x02, CC_ERR_NOT_SELECTED},
      {5, 0x01, CC_RESULT_OK},        // Russian is not announced: the first language stands in
      {5, 0x21, CC_RESULT_OK},
      {5, 0x02, CC_ERR_NOT_SELECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << " id " << int(c.id));
    gCaptionLanguage[CC_TYPE_CAPTION] = c.language;
    gCCBodyReception[CC_TYPE_CAPTION] = 0;
    EXPECT_EQ(Decode(CC_TYPE_CAPTION, c.id, StatementData(units_)), c.result);
    EXPECT_EQ(CCDec_Arib_CCBodyDataReceived(CC_TYPE_CAPTION), c.result == CC_RESULT_OK ? 1 : 0);
  }
}

TEST_F(StatementHeader, SelectableDisplayIsDroppedWhileMuted) {
  Language selectable;
  selectable.dmf = 0xA;
  Accept(CC_TYPE_CAPTION, {selectable});
  Accept(CC_TYPE_SUPERIMPOSE, {Language()});
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, StatementData(units_)), CC_RESULT_OK);
  gMuteFlag[CC_TYPE_CAPTION] = 1;
  gMuteFlag[CC_TYPE_SUPERIMPOSE] = 1;
  EXPECT_EQ(Decode(CC_TYPE_CAPTION, 1, StatementData(units_)), CC_ERR_NOT_PRESENTED);
  // Automatic display is shown all the same.
  EXPECT_EQ(Decode(CC_TYPE_SUPERIMPOSE, 1, StatementData(units_)), CC_RESULT_OK);
}

// ------------------------------------------------------------------ the statement body

struct BodyCase {
  const char* what;
  Bytes body;
  std::vector<Block> blocks;
};

Block B(std::vector<std::vector<uint32_t>> controls, Bytes text) { return Block{std::move(controls), std::move(text)}; }

class StatementBody : public testing::Test {
 protected:
  static int Decode(const Bytes& body, Bytes* out, uint32_t room = 4096) {
    Bytes copy = body;
    out->assign(room, 0xEE);
    uint32_t length = room;
    const uint8_t* data = copy.empty() ? reinterpret_cast<const uint8_t*>("") : copy.data();
    const int result = _CCDec_Arib_DecodeStatementBody(CC_TYPE_CAPTION, data, static_cast<uint32_t>(copy.size()),
                                                       out->data(), &length);
    if (result == CC_RESULT_OK) out->resize(length);
    return result;
  }
};

TEST_F(StatementBody, ControlsBeforeEachTextRun) {
  const uint32_t APR = 0x000D0000, CS = 0x000C0000, LS1 = 0x000E0000, LS0 = 0x000F0000;
  const BodyCase cases[] = {
      {"text, APR, text", {0xA4, 0xA2, 0x0D, 0xA4}, {B({}, {0xA4, 0xA2}), B({{APR}}, {0xA4})}},
      {"controls first, controls last",
       {0x0C, 0x1C, 0x41, 0x42, 0xA4, 0xA2, 0x0D},
       {B({{CS}, {0x021C0000, 1, 2}}, {0xA4, 0xA2}), B({{APR}}, {})}},
      {"NUL ends a run", {0x41, 0x42, 0x00, 0x43, 0x44}, {B({}, {0x41, 0x42}), B({}, {0x43, 0x44})}},
      {"CSI and C1 in one block",
       {0x9B, '7', ' ', 'S', 0x89, 0x87, 0xA4},
       {B({{0x019B5300, 7}, {0x00890000}, {0x00870000}}, {0xA4})}},
      {"SP and DEL are text", {0x20, 0x7F, 0x20}, {B({}, {0x20, 0x7F, 0x20})}},
      // Kanji in G0 (the start): a pair stays whole, a control byte included.
      {"Kanji pair", {0x1B, 0x24, 0x42, 0x41, 0x0D}, {B({{0x021B0000, 0x28, 0x142}}, {0x41, 0x0D})}},
      // Alphanumeric in G0: single bytes, so 0x0D is APR.
      {"alphanumeric bytes",
       {0x1B, 0x28, 0x4A, 0x41, 0x0D},
       {B({{0x021B0000, 0x28, 0x4A}}, {0x41}), B({{APR}}, {})}},
      {"LS1 and LS0",
       {0x0E, 0x41, 0x0D, 0x0F, 0x41, 0x0D},
       {B({{LS1}}, {0x41}), B({{APR}, {LS0}}, {0x41, 0x0D})}},
      // SS2: the GL character after it is the shifted one; GL is G0 (Kanji) again after it.
      {"SS2 then a GL character", {0x19, 0x41, 0x42, 0x0D}, {B({}, {0x19, 0x41, 0x42, 0x0D})}},
      // A GR character does not end the shift: 0x42 is still a G2 (hiragana) byte.
      {"SS2 then a GR character",
       {0x19, 0xA1, 0x42, 0x0D},
       {B({}, {0x19, 0xA1, 0x42}), B({{APR}}, {})}},
      // SS3 into the macro set: macro 0x66 puts DRCS-1 into G0, so 0x41 stands alone.
      {"SS3 and macro 0x66", {0x1D, 0x66, 0x41, 0x0D}, {B({}, {0x1D, 0x66, 0x41}), B({{APR}}, {})}},
      {"SS3 and macro 0x61", {0x1D, 0x61, 0x41, 0x0D}, {B({}, {0x1D, 0x61, 0x41, 0x0D})}},
      // Codes outside 0x60-0x6F under the macro set are dropped.
      {"SS3 and 0x71", {0x1D, 0x71, 0x41, 0x42}, {B({}, {0x1D, 0x41, 0x42})}},
      // The macro set invoked into GR: 0xE6 calls macro 0x66 as well.
      {"LS3R and macro 0xE6",
       {0x1B, 0x7C, 0xE6, 0x41, 0x0D},
       {B({{0x001B7C00}}, {0xE6, 0x41}), B({{APR}}, {})}},
      // An explicit macro designation acts as the macro set.
      {"designated macro set",
       {0x1B, 0x28, 0x20, 0x70, 0x66, 0x41, 0x0D},
       {B({{0x021B0000, 0x28, CC_SET_MACRO}}, {0x66, 0x41}), B({{APR}}, {})}},
      // A 2-byte character cut by the end of the body: the lone byte is dropped.
      {"cut character", {0x41, 0x42, 0x43}, {B({}, {0x41, 0x42})}},
      {"TIME with a wait of 0 leaves no entry", {0x41, 0x42, 0x9D, 0x20, 0x40, 0x43, 0x44},
       {B({}, {0x41, 0x42}), B({}, {0x43, 0x44})}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    ASSERT_EQ(Decode(c.body, &out), CC_RESULT_OK);
    std::vector<Block> blocks;
    ASSERT_TRUE(ParseBlocks(out.data(), static_cast<uint32_t>(out.size()), &blocks));
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); i++) {
      EXPECT_EQ(blocks[i].controls, c.blocks[i].controls) << "block " << i;
      EXPECT_EQ(blocks[i].text, c.blocks[i].text) << "block " << i;
    }
  }
}

TEST_F(StatementBody, BlockLayoutWithPadding) {
  // Five text bytes, three zero bytes, then the next block on the next word.
  Bytes out;
  ASSERT_EQ(Decode({0x20, 0x7F, 0x20, 0x7F, 0x20, 0x0C}, &out), CC_RESULT_OK);
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, out.data() + at, 4);
    return v;
  };
  ASSERT_EQ(out.size(), 8u + 4 + 8 + 8 + 4 + 4);
  EXPECT_EQ(word(0), 0u);
  EXPECT_EQ(word(4), 0u);
  EXPECT_EQ(word(8), 5u);
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 20), (Bytes{0x20, 0x7F, 0x20, 0x7F, 0x20, 0, 0, 0}));
  EXPECT_EQ(word(20), 1u);
  EXPECT_EQ(word(24), 4u);
  EXPECT_EQ(word(28), 0x000C0000u);
  EXPECT_EQ(word(32), 0u);
  // An empty body gives an empty list.
  ASSERT_EQ(Decode({}, &out), CC_RESULT_OK);
  EXPECT_TRUE(out.empty());
}

TEST_F(StatementBody, RefusedBytesControlsAndRoom) {
  Bytes out;
  EXPECT_EQ(Decode({0x41, 0x42, 0xA0}, &out), CC_ERR_INVALID_DATA);
  EXPECT_EQ(Decode({0xFF}, &out), CC_ERR_INVALID_DATA);
  EXPECT_EQ(Decode({0x41, 0x42, 0x07}, &out), CC_ERR_INVALID_DATA);          // BEL
  EXPECT_EQ(Decode({0x41, 0x42, 0x90, 0x20}, &out), CC_ERR_INVALID_DATA);    // COL cut short
  EXPECT_EQ(Decode({0x9B, '1', ';', '2', ';', '3', ';', '4', ';', '5', ' ', 'V'}, &out), CC_ERR_NULL_POINTER);
  // A CSI cut short ends the body with an empty entry.
  ASSERT_EQ(Decode({0x41, 0x42, 0x9B, 0x31}, &out), CC_RESULT_OK);
  std::vector<Block> blocks;
  ASSERT_TRUE(ParseBlocks(out.data(), static_cast<uint32_t>(out.size()), &blocks));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].controls, (std::vector<std::vector<uint32_t>>{{0}}));
  // The writer keeps to its room: 24 bytes do not fit in 20, fit in 24.
  const Bytes ten = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  EXPECT_EQ(Decode(ten, &out, 20), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Decode(ten, &out, 24), CC_RESULT_OK);
  // Arguments.
  uint32_t length = 16;
  uint8_t room[16];
  const uint8_t body[1] = {0x41};
  EXPECT_EQ(_CCDec_Arib_DecodeStatementBody(1, nullptr, 1, room, &length), CC_ERR_NULL_POINTER);
  EXPECT_EQ(_CCDec_Arib_DecodeStatementBody(2, body, 1, room, &length), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(_CCDec_Arib_DecodeStatementBody(1, body, 32769, room, &length), CC_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace cctest
