// The display side: text runs, the control handlers, the walks over statement bodies and unit
// groups, DRCS units, and the display thread itself on the base library's queues. The renderer
// records its calls (cc_testutil.cpp).
#include <sys/msg.h>

#include <cstring>
#include <thread>

#include "cc_internal.h"
#include "cc_testutil.h"
#include "tvtest/tvtest.h"

namespace cctest {
namespace {

using Calls = std::vector<std::string>;
using Entry = std::vector<uint32_t>;

// Words go in with the host's byte order, as memcpy copies them. Tests that patch a single byte of
// a finished buffer, such as length_short[4] = 8, count on the low byte coming first.
void PutWord(Bytes& b, uint32_t v) {
  uint8_t w[4];
  std::memcpy(w, &v, 4);
  b.insert(b.end(), w, w + 4);
}
// Pads to a multiple of four counted from the start of the buffer. This aligns the next item only
// because what is already in the buffer began on a word boundary, so a caller has to pad after
// each item and not just at the end.
void Pad(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

// A code block: its control entries and text bytes, as the statement decoder lays them out.
struct CodeBlock {
  // Each entry is the control word followed by its parameter words. In the entries used here the
  // top byte of the control word is the number of parameters: 0x021C0000 is followed by two words,
  // 0x000D0000 by none.
  std::vector<Entry> controls;
  Bytes text;
};
// Lays out each block as control count, control length in bytes, entries, text length, text and
// padding. A block with no controls and the text 0x41 gives the words 0, 0, 1 and then 41 00 00
// 00, 16 bytes in all. With no controls the text length therefore sits at offset 8, and the
// control length is at offset 4 of any first block. The fault tests patch these offsets.
Bytes Body(const std::vector<CodeBlock>& blocks) {
  Bytes b;
  for (const CodeBlock& block : blocks) {
    uint32_t length = 0;
    // The length counts the control word as well as the parameters: an entry of a control word and
    // two parameters adds 12 bytes.
    for (const Entry& e : block.controls) length += 4u * static_cast<uint32_t>(e.size());
    PutWord(b, static_cast<uint32_t>(block.controls.size()));
    PutWord(b, length);
    for (const Entry& e : block.controls)
      for (uint32_t w : e) PutWord(b, w);
    // The text length leaves out the padding, so a walker has to round it up to reach the next
    // block.
    PutWord(b, static_cast<uint32_t>(block.text.size()));
    b.insert(b.end(), block.text.begin(), block.text.end());
    Pad(b);
  }
  return b;
}
// A unit group of (parameter, record) pairs.
Bytes Group(const std::vector<std::pair<uint32_t, Bytes>>& units) {
  // The records are collected first because the total in front of them includes their headers and
  // padding. Group({}) is thus a single zero word, and in any other group the first record's
  // length is at offset 4, its parameter at 8 and its bytes at 12.
  Bytes records;
  for (const auto& u : units) {
    PutWord(records, static_cast<uint32_t>(u.second.size()));
    PutWord(records, u.first);
    records.insert(records.end(), u.second.begin(), u.second.end());
    Pad(records);
  }
  Bytes g;
  PutWord(g, static_cast<uint32_t>(records.size()));
  g.insert(g.end(), records.begin(), records.end());
  return g;
}
// There is no padding here, unlike in Body, so the last text byte is also the last byte of the
// buffer and a read beyond the text leaves it.
Bytes TextRecord(const Bytes& text) {
  Bytes r;
  PutWord(r, static_cast<uint32_t>(text.size()));
  r.insert(r.end(), text.begin(), text.end());
  return r;
}

// One language "jpn": display format 10 (720 x 480) unless said; roll-up on request.
Language Jpn(uint8_t format = 10, uint8_t rollup = 0) {
  Language l;
  l.format = format;
  l.rollup = rollup;
  return l;
}

// The display side keeps its state in globals indexed by type (gCaptionInfo, gDataFlg,
// gRcvManageFlg), which would otherwise pass from one test to the next. The fixture resets them on
// both sides of a test and offers helpers that bring a type to a known state and then record only
// the calls of interest.
class DisplayTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) CcDispReset(type);
  }
  // The display state is reset before the base fixture is torn down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) CcDispReset(type);
    DecoderTest::TearDown();
  }
  // Management data accepted by the decoder and presented on the display side, then the renderer's
  // record cleared.
  void Presented(uint32_t type, const std::vector<Language>& languages) {
    // The order matters: the decoder has to accept the languages before GetManagement can give the
    // record, and the record then makes the walk below a management presentation. An empty group
    // is enough, because the initialisations run even without a unit.
    Accept(type, languages);
    CCManagementRecord record;
    // A failed ASSERT returns from this helper only. The calling test carries on and will show
    // further failures that follow from this one.
    ASSERT_EQ(CCDec_Arib_GetManagement(type, &record), CC_RESULT_OK);
    const Bytes empty = Group({});
    ASSERT_EQ(CcDispParseUnitGroup(type, &record, empty.data(), static_cast<uint32_t>(empty.size())), CC_RESULT_OK);
    gDataFlg[type] = 0;
    ClearRendererCalls();
  }
  // Statement data presented: the unit group walked with its statement-data initialisations.
  int Statement(uint32_t type, const Bytes& group) {
    // The null record is what marks the group as statement data; a walk of management data passes
    // the record instead.
    return CcDispParseUnitGroup(type, nullptr, group.data(), static_cast<uint32_t>(group.size()));
  }
  // The calls of a body's walk, without those of the initialisations before it.
  Calls WalkCalls(uint32_t type, const Bytes& body, int* result) {
    // The record is cleared just before the walk, so the returned calls belong to this body alone.
    // The walk's return value goes out through result, since the function's own result is the list
    // of calls.
    ClearRendererCalls();
    *result = _CCDisp_Arib_8BitCode_Parse(type, body.data(), static_cast<uint32_t>(body.size()));
    return RendererCalls();
  }
  // Writes the designation straight into the display state without a control entry, so the
  // renderer sees no text_switch_control for it. The vector needs four entries, for G0 to G3; gr
  // and gl are indexes into them, not set numbers.
  void Designate(uint32_t type, std::vector<int8_t> sets, uint8_t gr, uint8_t gl) {
    CaptionDispInfo& info = gCaptionInfo[type];
    for (int g = 0; g < 4; g++) info.designate[g] = sets[g];
    info.invokeGR = gr;
    info.invokeGL = gl;
  }
};

// ------------------------------------------------------------------ text runs

struct TextCase {
  // The name goes into the trace, so that a failure inside the loop can be matched to its row.
  const char* name;
  std::vector<int8_t> sets;  // G0-G3
  uint8_t gr, gl;
  Bytes text;
  Calls calls;
};

// Each row walks one text record and compares the whole list of calls in order. In
// text_switch_control the arguments after the type are the sets of G0 to G3, then GR and GL. For
// 41 1D 30 21 42 with Kanji in G3, 0x41 is drawn, 0x1D moves GL to 3, the pair 30 21 is drawn
// together, GL goes back to 0 and 0x42 starts a new run.
TEST_F(DisplayTest, TextRunsSplitAtSpacesShiftsAndMacros) {
  const std::vector<int8_t> standard = {1, 2, 3, 29};     // Kanji, alphanumeric, hiragana, macro
  const std::vector<int8_t> hiragana_g2 = {2, 1, 3, 29};  // G2 hiragana (one byte)
  const std::vector<int8_t> macro_gl = {29, 2, 3, 1};     // the macro set invoked into GL
  const TextCase cases[] = {
      {"space splits a run", standard, 2, 0, {0x41, 0x42, 0x20, 0x43},
       {"text_draw_text(1, 41, 42)", "text_special(1, 0)", "text_draw_text(1, 43)"}},
      {"delete", standard, 2, 0, {0x7F, 0x41}, {"text_special(1, 1)", "text_draw_text(1, 41)"}},
      {"SS3 with Kanji in G3 takes two bytes", {2, 2, 3, 1}, 2, 0, {0x41, 0x1D, 0x30, 0x21, 0x42},
       {"text_draw_text(1, 41)", "text_switch_control(1, 2, 2, 3, 1, 2, 3)", "text_draw_text(1, 30, 21)",
        "text_switch_control(1, 2, 2, 3, 1, 2, 0)", "text_draw_text(1, 42)"}},
      {"SS2 with hiragana in G2 takes one byte", hiragana_g2, 2, 0, {0x19, 0x30, 0x21},
       {"text_switch_control(1, 2, 1, 3, 29, 2, 2)", "text_draw_text(1, 30)",
        "text_switch_control(1, 2, 1, 3, 29, 2, 0)", "text_draw_text(1, 21)"}},
      {"SS3 to the macro set calls a default macro", standard, 2, 0, {0x1D, 0x61, 0x41},
       {"text_switch_control(1, 1, 2, 3, 29, 2, 3)", "text_switch_control(1, 1, 4, 3, 29, 2, 0)",
        "text_draw_text(1, 41)"}},
      {"SS3 to the macro set drops another byte", standard, 2, 0, {0x1D, 0x41, 0x42},
       {"text_switch_control(1, 1, 2, 3, 29, 2, 3)", "text_switch_control(1, 1, 2, 3, 29, 2, 0)",
        "text_draw_text(1, 42)"}},
      {"GL macro 0x60 sets the standard state", macro_gl, 2, 0, {0x60, 0x30, 0x21},
       {"text_switch_control(1, 1, 2, 3, 29, 2, 0)", "text_draw_text(1, 30, 21)"}},
      {"a byte beside the macro codes joins the run", macro_gl, 2, 0, {0x41, 0x42}, {"text_draw_text(1, 41, 42)"}},
      {"GR macro 0xE5 (mosaic sets by the macro)", {1, 2, 29, 3}, 2, 0, {0xC1, 0xE5, 0xC2},
       {"text_draw_text(1, C1)", "text_switch_control(1, 5, 14, 8, 29, 2, 0)", "text_draw_text(1, C2)"}},
      {"a shift at the end of the text ends it", standard, 2, 0, {0x41, 0x19}, {"text_draw_text(1, 41)"}},
      {"a two-byte shift cut by the end", {2, 2, 1, 29}, 2, 0, {0x19, 0x30}, {}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, because a macro rewrites the designations: after the 0x60 row, G0 is
    // no longer the macro set.
    Designate(CC_TYPE_CAPTION, c.sets, c.gr, c.gl);
    ClearRendererCalls();
    // The record in a buffer of its own size: a read past it is seen by the sanitizers.
    const Bytes record = TextRecord(c.text);
    // TextRecord grows its buffer by insertion and may hold spare capacity. A vector built from
    // the finished range has no such slack, so a read past the text falls outside the allocation.
    std::vector<uint8_t> exact(record.begin(), record.end());
    // The walk also returns 0 for the rows whose shift is cut off by the end of the text: a
    // missing operand ends the run and is not an error.
    EXPECT_EQ(_CCDisp_Arib_8BitCode_Text(CC_TYPE_CAPTION, exact.data()), 0);
    EXPECT_EQ(RendererCalls(), c.calls);
  }
}

TEST_F(DisplayTest, AMacroCallIsKeptForTheTextAfterIt) {
  // GL is 0 and G0 holds the macro set, so the byte 0x6E is taken as a macro call and not as a
  // character.
  Designate(CC_TYPE_CAPTION, {29, 2, 3, 1}, 2, 0);
  const Bytes record = TextRecord({0x6E});
  _CCDisp_Arib_8BitCode_Text(CC_TYPE_CAPTION, record.data());
  // The state is read after the walk has returned, which shows that the macro's designations
  // outlast the text record that called it.
  const CaptionDispInfo& info = gCaptionInfo[CC_TYPE_CAPTION];
  // Macro 0x6E: katakana, hiragana, alphanumeric, macro; G0 into GL, G2 into GR.
  EXPECT_EQ(std::vector<int>(info.designate, info.designate + 4), (std::vector<int>{4, 3, 2, 29}));
  EXPECT_EQ(info.invokeGR, 2);
  EXPECT_EQ(info.invokeGL, 0);
}

// ------------------------------------------------------------------ handlers

struct HandlerCase {
  const char* name;
  Entry entry;
  int result;
  Calls calls;
  // Set for the rows that run with scrollFlag at 1; the others leave it out and run with scrolling
  // off.
  bool scroll = false;
};

// The limits come from the 960 x 540 plane: an SDF width of 1000 is cut to 960, but a height of
// 600 is refused, and an SDP y of 600 is dropped with result 0. In text_position_control, 255
// fills the arguments a control does not supply. HLC 0x45 has the low bits 0101, which reach
// text_hlc lowest first as 1, 0, 1, 0.
TEST_F(DisplayTest, HandlersCheckTheirParametersAndCallTheRenderer) {
  Presented(CC_TYPE_CAPTION, {Jpn(8)});  // a 960 x 540 plane
  // The scrolling rows at the end pin the order of the checks. APS row 99 and SZX 0x60 return 0
  // there, so the scroll test comes before their range test; RPC 70 still returns 568, so its
  // range test comes first.
  const HandlerCase cases[] = {
      {"APS", {0x021C0000, 3, 5}, 0, {"text_position_control(1, 7, 3, 5, 255, 255)"}},
      {"APS row 64", {0x021C0000, 64, 5}, 568, {}},
      {"PAPF", {0x01160000, 4}, 0, {"text_position_control(1, 5, 4, 255, 255, 255)"}},
      {"ACPS", {0x029B6100, 100, 200}, 0, {"text_position_control(1, 8, 255, 255, 100, 200)"}},
      {"APR presents first", {0x000D0000}, 0, {"text_show(1)", "text_position_control(1, 6, 255, 255, 255, 255)"}},
      {"RDF", {0x00810000}, 0, {"text_set_txtcolor(1, 0, 255, 0, 0, 255)"}},
      {"COL background colour 8", {0x01900000, 0x58}, 0, {"text_set_txtcolor(1, 2, 0, 0, 0, 0)"}},
      {"COL half-tone foreground", {0x01900000, 0x69}, 0, {"text_set_txtcolor(1, 1, 170, 0, 0, 255)"}},
      {"COL place 8", {0x01900000, 0x81}, 568, {}},
      {"COL palette 8", {0x01900001, 8}, 568, {}},
      {"SZX 0x60", {0x018B0000, 0x60}, 568, {}},
      {"SZX double size", {0x018B0000, 0x45}, 0, {"text_set_size(1, 5)"}},
      {"MSZ", {0x00890000}, 0, {"text_set_size(1, 2)"}},
      {"FLC on", {0x01910000, 0x40}, 0, {"text_flc(1, 1)"}},
      {"FLC 0x41", {0x01910000, 0x41}, 568, {}},
      {"POL 0x41", {0x01930000, 0x41}, 0, {"text_pol(1, 1)"}},
      {"HLC 0x45", {0x01970000, 0x45}, 0, {"text_hlc(1, 1, 0, 1, 0)"}},
      {"RPC 5", {0x01980000, 5}, 0, {"text_rpc(1, 5)"}},
      {"STL", {0x009A0000}, 0, {"text_under_line(1, 1)"}},
      {"SDF width cut to the plane", {0x029B5600, 1000, 100}, 0, {"window_set_usize(1, 960, 100)"}},
      {"SDF height 600", {0x029B5600, 500, 600}, 568, {}},
      {"SDF negative width", {0x029B5600, 0xFFFFFFFF, 100}, 568, {}},
      {"SDP", {0x029B5F00, 40, 50}, 0, {"window_set_uposition(1, 40, 50)"}},
      {"SDP y 600 is ignored", {0x029B5F00, 40, 600}, 0, {}},
      {"SSM 24", {0x029B5700, 24, 24}, 0, {"text_ssm(1, 24)"}},
      {"SSM 22", {0x029B5700, 22, 22}, 568, {}},
      {"ORN none", {0x029B6300, 0, 0}, 0, {"text_orn(1, 0, 255, 255, 255, 255)"}},
      {"ORN edging colour 72", {0x029B6300, 1, 72}, 0, {"text_orn(1, 1, 255, 255, 255, 128)"}},
      {"ORN index 128", {0x029B6300, 1, 128}, 568, {}},
      {"ORN kind 2", {0x029B6300, 2, 0}, 568, {}},
      {"RCS 8", {0x019B6E00, 8}, 0, {"text_rcs(1, 0, 0, 0, 0)"}},
      {"RCS 200", {0x019B6E00, 200}, 568, {}},
      {"PRA 13 reaches the sound player", {0x019B6800, 13}, 0, {"text_pra(13)"}},
      {"PRA 14", {0x019B6800, 14}, 568, {}},
      {"SCR speed 70000", {0x029B6700, 2, 70000}, 568, {}},
      {"SCR mode 5", {0x029B6700, 5, 10}, 568, {}},
      {"SCR mode 0", {0x029B6700, 0, 10}, 0, {"text_scr(1, 0, 120)"}},
      {"SWF 5", {0x019B5300, 5}, 568, {}},
      {"designation of mosaic A", {0x021B0000, 0x28, 0x32}, 568, {}},
      {"designation to G element 0x2C", {0x021B0000, 0x2C, 0x4A}, 568, {}},
      {"designation of DRCS-2 to G1", {0x021B0000, 0x29, 0x242}, 0, {"text_switch_control(1, 1, 15, 3, 29, 2, 0)"}},
      {"LS1", {0x000E0000}, 0, {"text_switch_control(1, 1, 2, 3, 29, 2, 1)"}},
      {"LS2R", {0x001B7D00}, 0, {"text_switch_control(1, 1, 2, 3, 29, 2, 0)"}},
      {"while scrolling: APS is ignored", {0x021C0000, 3, 5}, 0, {}, true},
      {"while scrolling: APS out of range too", {0x021C0000, 99, 5}, 0, {}, true},
      {"while scrolling: SZX", {0x018B0000, 0x60}, 0, {}, true},
      {"while scrolling: RPC 0", {0x01980000, 0}, 0, {}, true},
      {"while scrolling: RPC 70 is refused", {0x01980000, 70}, 568, {}, true},
      {"while scrolling: SDF", {0x029B5600, 500, 100}, 0, {}, true},
      {"while scrolling: colours act", {0x00870000}, 0, {"text_set_txtcolor(1, 0, 255, 255, 255, 255)"}, true},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets, palette and scroll flag are put back for each row, since the designation, LS1 and COL
    // rows would otherwise change what later rows expect.
    Designate(CC_TYPE_CAPTION, {1, 2, 3, 29}, 2, 0);
    gCaptionInfo[CC_TYPE_CAPTION].paletteNo = 0;
    gCaptionInfo[CC_TYPE_CAPTION].scrollFlag = c.scroll ? 1 : 0;
    Bytes body = Body({{{c.entry}, {}}});
    // None of the rows expects -1, so a result that was not written would show up as a failure.
    int result = -1;
    // The walk runs inside this statement and fills result. It is checked in a statement of its
    // own because the order in which arguments of one call are evaluated is not fixed.
    EXPECT_EQ(WalkCalls(CC_TYPE_CAPTION, body, &result), c.calls);
    EXPECT_EQ(result, c.result);
  }
}

// A control word ending in 1 (0x01900001) selects the palette, while one ending in 0 carries a
// colour. Red is colour 1 of its palette and a palette has 16 entries, so the lookup is 3 x 16 + 1
// = 49. With palette 0 the same control gives 255, 0, 0.
TEST_F(DisplayTest, PaletteThreeThenRedIsEntry49) {
  Presented(CC_TYPE_CAPTION, {Jpn()});
  int result = -1;
  const Calls calls = WalkCalls(CC_TYPE_CAPTION, Body({{{{0x01900001, 3}, {0x00810000}}, {}}}), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, (Calls{"text_set_txtcolor(1, 0, 170, 255, 0, 255)"}));
  // The palette outlives the walk that chose it, so colour controls in later bodies use it too.
  EXPECT_EQ(gCaptionInfo[CC_TYPE_CAPTION].paletteNo, 3);
}

TEST_F(DisplayTest, ScrollResetsTheWritingStateAndKeepsItsFlag) {
  Presented(CC_TYPE_CAPTION, {Jpn()});
  int result = -1;
  // The speed of 70000 is refused before anything is changed: there is no reset call to the
  // renderer and the flag below is still 0.
  EXPECT_EQ(WalkCalls(CC_TYPE_CAPTION, Body({{{{0x029B6700, 2, 70000}}, {}}}), &result), Calls{});
  EXPECT_EQ(gCaptionInfo[CC_TYPE_CAPTION].scrollFlag, 0);
  const Calls calls = WalkCalls(CC_TYPE_CAPTION, Body({{{{0x029B6700, 1, 300}}, {}}}), &result);
  EXPECT_EQ(result, 0);
  // The writing state is reset before text_scr starts the scroll. The flag is 1 once the walk has
  // returned, which makes APS, SDF and similar controls in later bodies do nothing.
  EXPECT_EQ(calls, (Calls{"text_position_control(1, 7, 0, 0, 0, 0)", "text_flc(1, 0)", "text_under_line(1, 0)",
                          "text_hlc(1, 0, 0, 0, 0)", "text_rcs(1, 0, 0, 0, 0)", "text_scr(1, 1, 300)"}));
  EXPECT_EQ(gCaptionInfo[CC_TYPE_CAPTION].scrollFlag, 1);
}

// A control that roll-up leaves out still returns 0, so the rest of the body goes on. RPC 70 shows
// the difference from scrolling: there its parameter is refused with 568, here it is dropped
// before the range is looked at.
TEST_F(DisplayTest, InRollUpTheScreenControlsDoNothingAndTheTextStillActs) {
  Presented(CC_TYPE_CAPTION, {Jpn(10, 1)});
  // acts says only whether the renderer was called at all. Which call a control makes is checked
  // in the handler table above.
  struct Row {
    Entry entry;
    bool acts;
  };
  const Row rows[] = {
      {{0x000C0000}, false},           {{0x019B6E00, 8}, false},        {{0x000E0000}, false},
      {{0x021B0000, 0x28, 0x4A}, false}, {{0x019B6800, 1}, false},      {{0x01910000, 0x40}, false},
      {{0x01970000, 0x41}, false},     {{0x01980000, 70}, false},       {{0x01930000, 0x41}, false},
      {{0x00990000}, false},           {{0x009A0000}, false},           {{0x029B6700, 1, 10}, false},
      {{0x00880000}, false},           {{0x018B0000, 0x41}, false},     {{0x021C0000, 1, 1}, false},
      {{0x000D0000}, false},           {{0x00890000}, true},            {{0x008A0000}, true},
      {{0x00820000}, true},            {{0x029B6300, 0, 0}, true},      {{0x029B5600, 100, 100}, true},
      {{0x029B5F00, 10, 10}, true},    {{0x029B5700, 24, 24}, true},    {{0x019B5800, 4}, true},
      {{0x019B5900, 24}, true},        {{0x00200000}, true},            {{0x007F0000}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.entry[0]);
    // The state is not reset between rows, so each control runs on what the rows before it left
    // behind.
    int result = -1;
    const Calls calls = WalkCalls(CC_TYPE_CAPTION, Body({{{r.entry}, {}}}), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(!calls.empty(), r.acts);
  }
  // Text is drawn in roll-up mode.
  int result = -1;
  EXPECT_EQ(WalkCalls(CC_TYPE_CAPTION, Body({{{}, {0x41}}}), &result), Calls{"text_draw_text(1, 41)"});
}

TEST_F(DisplayTest, TimeWaitsOnThePlatformClock) {
  Presented(CC_TYPE_SUPERIMPOSE, {Jpn()});
  // Two blocks: 0x41 is drawn at once, then TIME with the parameter 10 holds back 0x42. The
  // parameter counts tenths of a second, so 10 is 1000 ms.
  const Bytes body = Body({{{}, {0x41}}, {{{0x019D0000, 10}}, {0x42}}});
  // The walker's wait is known by its deadline, a second on: the library's own threads come and go
  // on the clock meanwhile (the first test of a process sees them still starting).
  const uint64_t until = clock().DeadlineAfterMs(1000);
  // Other threads may already wait for the same deadline, so the walker is recognised by the count
  // rising by one.
  const size_t before = clock().WaitingUntil(until);
  // Atomic because the test reads it while the walker is still running; -1 means that the walk has
  // not returned.
  std::atomic<int> result{-1};
  std::thread walker([&] { result = _CCDisp_Arib_8BitCode_Parse(CC_TYPE_SUPERIMPOSE, body.data(), body.size()); });
  // The first text shows that the walker has got past the first block. The clock must not move
  // until the wait itself is seen below, or the walker would work out a later deadline.
  ASSERT_TRUE(tvtest::WaitFor([] { return RendererCalls().size() == 1; }));
  ASSERT_TRUE(clock().WaitForWaitingUntil(until, before + 1));
  clock().AdvanceMs(999);
  // A millisecond short of the second: still waiting.
  ASSERT_TRUE(clock().WaitForWaitingUntil(until, before + 1));
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(RendererCalls(), Calls{"text_draw_text(0, 41)"});
  // The last millisecond reaches the deadline. Without it the join below would not return, as no
  // real time ends this wait.
  clock().AdvanceMs(1);
  walker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(RendererCalls(), (Calls{"text_draw_text(0, 41)", "text_draw_text(0, 42)"}));

  // A TIME parameter of 64 is refused, so the walk neither waits nor draws the text of that block.
  // This call can therefore run on the test's own thread.
  int refused = -1;
  EXPECT_EQ(WalkCalls(CC_TYPE_SUPERIMPOSE, Body({{{{0x019D0000, 64}}, {0x41}}}), &refused), Calls{});
  EXPECT_EQ(refused, 568);
}

// ------------------------------------------------------------------ the walks

TEST_F(DisplayTest, TheBodyWalkStopsAtTheFirstFault) {
  // The walk draws as it goes and does not undo anything: blocks before the fault stay drawn, the
  // text of the failing block is not. The results tell the faults apart, 567 for a control without
  // a handler and 568 for a bad parameter or a bad length.
  Presented(CC_TYPE_SUPERIMPOSE, {Jpn()});
  struct WalkCase {
    const char* name;
    Bytes body;
    int result;
    Calls calls;
  };
  // The two space entries really take up 8 bytes and the text length of 0 follows them, so the
  // count is the only thing wrong with this body.
  Bytes count_without_length;  // control count 0, control length 8
  PutWord(count_without_length, 0);
  PutWord(count_without_length, 8);
  PutWord(count_without_length, 0x00200000);
  PutWord(count_without_length, 0x00200000);
  PutWord(count_without_length, 0);
  Bytes length_short = Body({{{{0x021C0000, 1, 2}}, {0x41}}});  // the entry says 12 bytes, the block 8
  // Offset 4 is the low byte of the control length, which Body had set to 12.
  length_short[4] = 8;
  Bytes length_long = Body({{{{0x00200000}}, {0x41}}});  // the block says 12 bytes of one 4-byte entry
  // The true length here is 4. With 12, the controls would run on over the text length and the
  // text that follow the single entry.
  length_long[4] = 12;
  Bytes text_past = Body({{{}, {0x41, 0x42}}});  // text length beyond the body
  // With no controls the text length is at offset 8. The text starts at offset 12 of a 16-byte
  // body, so 9 bytes cannot fit in the 4 that are left.
  text_past[8] = 9;
  Bytes header_cut = Body({{{}, {0x41}}, {{}, {}}});  // the second block's header cut by the end
  // The first block takes 16 bytes and the second is a bare header of 12. Taking off 6 leaves the
  // second block's count and only half of its control length.
  header_cut.resize(header_cut.size() - 6);
  const WalkCase cases[] = {
      {"drawing before a failing handler stays",
       Body({{{}, {0x41}}, {{{0x021C0000, 70, 1}}, {0x42}}}), 568, {"text_draw_text(0, 41)"}},
      {"count 0 with length 8 fails before anything", count_without_length, 568, {}},
      {"an empty control entry has no handler", Body({{{}, {0x41}}, {{{0x00000000}}, {0x42}}}), 567,
       {"text_draw_text(0, 41)"}},
      {"COL with two parameters has no handler", Body({{{{0x02900000, 0x48, 0}}, {}}}), 567, {}},
      {"a control length short of its entry", length_short, 568, {}},
      {"a control length past its entries", length_long, 568, {}},
      {"a text length past the body", text_past, 568, {}},
      {"a block header cut by the end", header_cut, 568, {"text_draw_text(0, 41)"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    // Every row runs on the same display state. The rows depend only on the text drawn and the
    // code returned, so nothing is reset between them.
    const Calls calls = WalkCalls(CC_TYPE_SUPERIMPOSE, c.body, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

// Each body or bitmap is followed by its own text_show. The unknown unit 0x28 ends the walk with
// an error, so the body after it is not drawn, while the three units before it remain presented.
TEST_F(DisplayTest, StatementDataPresentsEachBodyAndBitmapAndStopsAtAnUnknownUnit) {
  Presented(CC_TYPE_SUPERIMPOSE, {Jpn()});
  const Bytes body = Body({{{}, {0x41}}});
  const Bytes bitmap = {0x00, 0x10, 0x00, 0x20, 0x00, 0x89, 0x50};
  EXPECT_EQ(Statement(CC_TYPE_SUPERIMPOSE, Group({{0x20, body}, {0x35, bitmap}, {0x20, body}, {0x28, body}, {0x20, body}})),
            CC_DISP_ERR_UNIT_ID);
  // The initialisations of statement data also reach the renderer. Only the drawing and showing
  // calls are kept, so the comparison does not depend on them.
  Calls shown;
  for (const std::string& c : RendererCalls())
    if (c.rfind("text_draw", 0) == 0 || c == "text_show(0)") shown.push_back(c);
  EXPECT_EQ(shown, (Calls{"text_draw_text(0, 41)", "text_show(0)", "text_draw_bitmap(0, 7, 0)", "text_show(0)",
                          "text_draw_text(0, 41)", "text_show(0)"}));
}

// Text in management data is drawn but not shown: no text_show follows the body, as it does for
// statement data. A control that presents by itself, such as APR, would be the way to show it. The
// spacing set here is stored and sent again by the initialisations of the next statement.
TEST_F(DisplayTest, ManagementDataPresentsOnlyThroughControls) {
  Accept(CC_TYPE_SUPERIMPOSE, {Jpn()});
  CCManagementRecord record;
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_SUPERIMPOSE, &record), CC_RESULT_OK);
  // Fetching the record comes before this point, so the calls looked at below come only from the
  // walk of the group.
  ClearRendererCalls();
  const Bytes group = Group({{0x20, Body({{{{0x019B5800, 6}, {0x019B5900, 30}}, {0x41}}})}});
  EXPECT_EQ(CcDispParseUnitGroup(CC_TYPE_SUPERIMPOSE, &record, group.data(), group.size()), 0);
  const Calls calls = RendererCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "text_show(0)"), 0);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text_draw_text(0, 41)"), calls.end());
  EXPECT_EQ(gRcvManageFlg[CC_TYPE_SUPERIMPOSE], 1);
  // The spacing chosen in management data is kept for later statements.
  EXPECT_EQ(gCaptionInfo[CC_TYPE_SUPERIMPOSE].mngCharSpace, 6);
  EXPECT_EQ(gCaptionInfo[CC_TYPE_SUPERIMPOSE].mngLineSpace, 30);
  ClearRendererCalls();
  // This statement sets no spacing itself. The 6 and the 30 found in its calls can only come from
  // the values stored by the management data.
  EXPECT_EQ(Statement(CC_TYPE_SUPERIMPOSE, Group({{0x20, Body({{{}, {0x42}}})}})), 0);
  const Calls later = RendererCalls();
  EXPECT_NE(std::find(later.begin(), later.end(), "text_shs(0, 6)"), later.end());
  EXPECT_NE(std::find(later.begin(), later.end(), "text_svs(0, 30)"), later.end());
}

TEST_F(DisplayTest, AnEmptyGroupStillInitialisesAndABadGroupIsRefused) {
  Presented(CC_TYPE_SUPERIMPOSE, {Jpn()});
  EXPECT_EQ(Statement(CC_TYPE_SUPERIMPOSE, Group({})), 0);
  EXPECT_FALSE(RendererCalls().empty());
  Bytes past = Group({{0x20, Body({{{}, {0x41}}})}});
  // Offset 4 is the low byte of the record's length, which was 16. The group's total is left as it
  // was, so only the record is wrong.
  past[4] = 200;  // the record's length past the group
  ClearRendererCalls();
  EXPECT_EQ(Statement(CC_TYPE_SUPERIMPOSE, past), CC_DISP_ERR_PARAMETER);
  Bytes total_past = Group({});
  // An empty group is four bytes long, so a total of 16 claims records that are not in the block.
  total_past[0] = 16;  // the total past the block
  EXPECT_EQ(Statement(CC_TYPE_SUPERIMPOSE, total_past), CC_DISP_ERR_PARAMETER);
  // The calls of both refused groups are still in the record. The initialisations may have added
  // some, so the check is only that nothing was drawn.
  for (const std::string& c : RendererCalls()) EXPECT_EQ(c.rfind("text_draw", 0), std::string::npos) << c;
}

// Only the last call is fixed: the screen is cleared after the state has been reset, whatever the
// reset itself sends. In roll-up the same control makes no call.
TEST_F(DisplayTest, ACsOutsideRollUpClearsToTheStartState) {
  Presented(CC_TYPE_CAPTION, {Jpn()});
  int result = -1;
  const Calls calls = WalkCalls(CC_TYPE_CAPTION, Body({{{{0x000C0000}}, {}}}), &result);
  EXPECT_EQ(result, 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "text_clearscreen(1)");
}

// ------------------------------------------------------------------ DRCS

Bytes Font(uint8_t width, uint8_t height, uint8_t first, uint8_t last, uint8_t mode = 1, uint8_t depth = 2) {
  Bytes f = {mode, depth, width, height};
  Bytes pattern((width * height * 2 + 7) / 8, 0);
  pattern.front() = first;
  pattern.back() = last;
  f.insert(f.end(), pattern.begin(), pattern.end());
  return f;
}

TEST_F(DisplayTest, DrcsPatternsAreStoredUntilTheFirstBadFont) {
  Presented(CC_TYPE_SUPERIMPOSE, {Jpn()});
  // The unit header: one code, its two code bytes 0x41 and 0x21, and two fonts for that code.
  Bytes unit = {1, 0x41, 0x21, 2};
  const Bytes first = Font(16, 18, 0xA1, 0xA2);
  unit.insert(unit.end(), first.begin(), first.end());
  // A width of 14 is refused. The font before it has already been handed to the renderer and stays
  // there, so the unit reports an error although one pattern was stored.
  const Bytes second = Font(14, 18, 0, 0);
  unit.insert(unit.end(), second.begin(), second.end());
  EXPECT_EQ(_CCDisp_Arib_Drcs_Entry(CC_TYPE_SUPERIMPOSE, 0x30, unit.data(), unit.size()), CC_DISP_ERR_STATE);
  // The second argument is 2 for this entry, and 1 for patterns that arrive in management data.
  // The third is 1 for the one-byte unit 0x30 and 2 for the two-byte unit 0x31. The last two are
  // the marked bytes 0xA1 and 0xA2.
  EXPECT_EQ(RendererCalls(), Calls{"text_drcs_entry(0, 2, 1, 65, 33, 2, 16, 18, 161, 162)"});

  struct Bad {
    const char* name;
    uint32_t parameter;
    Bytes unit;
    int result;
  };
  // Each row departs from an acceptable unit in one point. The code 0x40 is just below 0x41, which
  // the unit above had accepted for a one-byte set. An unknown unit number gives 566 and a bad
  // font or code gives 599.
  const Bad bad[] = {
      {"one-byte code 0x40", 0x30, Concat({{1, 0x40, 0x21, 1}, Font(16, 16, 1, 1)}), 599},
      {"two-byte code 0x7F", 0x31, Concat({{1, 0x21, 0x7F, 1}, Font(16, 16, 1, 1)}), 599},
      {"mode 0", 0x31, Concat({{1, 0x21, 0x21, 1}, Font(16, 16, 1, 1, 0)}), 599},
      {"depth 1", 0x31, Concat({{1, 0x21, 0x21, 1}, Font(16, 16, 1, 1, 1, 1)}), 599},
      {"height 17", 0x31, Concat({{1, 0x21, 0x21, 1}, Font(16, 17, 1, 1)}), 599},
      {"unit 0x32", 0x32, Concat({{1, 0x21, 0x21, 1}, Font(16, 16, 1, 1)}), 566},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    ClearRendererCalls();
    EXPECT_EQ(_CCDisp_Arib_Drcs_Entry(CC_TYPE_SUPERIMPOSE, b.parameter, b.unit.data(), b.unit.size()), b.result);
    EXPECT_EQ(RendererCalls(), Calls{});
  }
  // A pattern cut by the end of the unit: nothing past it is read and the unit is refused.
  Bytes cut = Concat({{1, 0x21, 0x21, 1}, Font(36, 36, 1, 1)});
  cut.resize(cut.size() - 1);
  // Shrinking a vector keeps its allocation, so the byte cut off would still be readable in cut.
  // The copy ends exactly where the unit does.
  std::vector<uint8_t> exact(cut.begin(), cut.end());
  ClearRendererCalls();
  EXPECT_EQ(_CCDisp_Arib_Drcs_Entry(CC_TYPE_SUPERIMPOSE, 0x31, exact.data(), exact.size()), CC_DISP_ERR_PARAMETER);
  EXPECT_EQ(RendererCalls(), Calls{});
}

TEST_F(DisplayTest, DrcsOfManagementDataGoesToItsOwnGroup) {
  Accept(CC_TYPE_SUPERIMPOSE, {Jpn()});
  CCManagementRecord record;
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_SUPERIMPOSE, &record), CC_RESULT_OK);
  ClearRendererCalls();
  // Goes through the whole group walk with the management record, not straight to the DRCS
  // function as above, because the record is what makes these patterns management data.
  const Bytes group = Group({{0x31, Concat({{1, 0x22, 0x23, 1}, Font(20, 20, 7, 9)})}});
  EXPECT_EQ(CcDispParseUnitGroup(CC_TYPE_SUPERIMPOSE, &record, group.data(), group.size()), 0);
  const Calls calls = RendererCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text_drcs_entry(0, 1, 2, 34, 35, 2, 20, 20, 7, 9)"), calls.end());
}

// ------------------------------------------------------------------ the thread

// The display thread of a type run by hand on the base library's queues; the test plays the decode
// thread (it reads the decoder queue).
class DisplayThreadTest : public DisplayTest {
 protected:
  // The pools have to exist before a thread is started or Lend takes a block from them.
  void SetUp() override {
    DisplayTest::SetUp();
    Pools();
  }
  void TearDown() override {
    // A test that has already joined the thread skips this. Otherwise END is sent and the thread
    // joined before the base class resets the display state, which the thread also uses.
    if (thread_.joinable()) {
      Arib_MessageSend(DisplayQueue(), MSGTYPE_CC_DISP_END, nullptr, 0);
      thread_.join();
    }
    DisplayTest::TearDown();
  }
  void Start(uint32_t type) {
    // Set before the thread starts, as DisplayQueue and DecoderQueue choose the queue pair from
    // it.
    type_ = type;
    args_.first = static_cast<int32_t>(type);
    // The thread gets the address of args_, which is a member so that it stays valid after Start
    // returns.
    thread_ = std::thread([this] { CCDisp_Arib_Start(&args_); });
  }
  int32_t DisplayQueue() const { return type_ == CC_TYPE_CAPTION ? CCDISP_MS_QID : CCDISP_MS_QID2; }
  int32_t DecoderQueue() const { return type_ == CC_TYPE_CAPTION ? CCDEC_MS_QID : CCDEC_MS_QID2; }
  void Send(int32_t msg, const void* data = nullptr, int32_t size = 0) {
    ASSERT_EQ(Arib_MessageSend(DisplayQueue(), msg, data, size), ARIB_SUCCESS);
  }
  // The next reply on the decoder queue (waits for it).
  Msg Reply() {
    Msg m{0, {}};
    uint8_t data[ARIB_MSG_MAX_DATA];
    int32_t size = sizeof data;
    EXPECT_EQ(Arib_MessageReceive(DecoderQueue(), &m.type, data, &size), ARIB_SUCCESS);
    m.data.assign(data, data + size);
    return m;
  }
  // A unit group in a pool block: its offset.
  uint32_t Lend(const Bytes& group) {
    void* block = nullptr;
    EXPECT_EQ(CCCom_Arib_AllocPESPtr(type_, &block, static_cast<uint32_t>(group.size())), CC_RESULT_OK);
    std::memcpy(block, group.data(), group.size());
    uint32_t offset = 0;
    EXPECT_EQ(CCCom_Arib_GetPESOffset(type_, block, &offset), CC_RESULT_OK);
    return offset;
  }
  Msg Parse(uint32_t management, uint32_t offset) {
    // The message is two words: 1 for management data or 0 for a statement, then the offset of the
    // block.
    const uint32_t words[2] = {management, offset};
    Send(MSGTYPE_CC_DISP_PARSE, words, sizeof words);
    return Reply();
  }
  // A round trip through the thread: everything sent before has been handled.
  void Sync() {
    Send(MSGTYPE_CC_DISP_START);
    EXPECT_EQ(Reply().type, MSGTYPE_CC_DISP_START_ACK);
  }

  uint32_t type_ = CC_TYPE_CAPTION;
  AribTaskArgs args_ = {0, 0};
  std::thread thread_;
};

TEST_F(DisplayThreadTest, BeforeManagementDataStopClearAndTimeoutDrawNothing) {
  // No management data was accepted or parsed for this type. CLEAR and TIMEOUT are not answered,
  // so the STOP_ACK is the first reply and shows that they have been handled.
  Start(CC_TYPE_CAPTION);
  Send(MSGTYPE_CC_DISP_CLEAR);
  Send(MSGTYPE_CC_DISP_TIMEOUT);
  Send(MSGTYPE_CC_DISP_STOP);
  EXPECT_EQ(Reply().type, MSGTYPE_CC_DISP_STOP_ACK);
  // Replies and types the thread does not take are ignored.
  Send(MSGTYPE_CC_DISP_START_ACK);
  Send(MSGTYPE_CC_DISP_PARSE_ACK);
  Send(MSGTYPE_CC_DISP_STOP_ACK);
  // If one of the ignored messages had been answered, that reply would be read here in place of
  // START_ACK and the test would fail.
  Sync();
  EXPECT_EQ(RendererCalls(), Calls{});
}

TEST_F(DisplayThreadTest, PresentsParseAndAnswersEveryOneAlsoAfterAFault) {
  Accept(CC_TYPE_CAPTION, {Jpn()});
  Start(CC_TYPE_CAPTION);
  // The management data has to come first. An empty group is enough for the thread to take the
  // type as ready for statements.
  const uint32_t management = Lend(Group({}));
  Msg ack = Parse(1, management);
  EXPECT_EQ(ack.type, MSGTYPE_CC_DISP_PARSE_ACK);
  EXPECT_EQ(ack.data, Bytes(reinterpret_cast<const uint8_t*>(&management),
                            reinterpret_cast<const uint8_t*>(&management) + 4));
  // Three groups that fail in different ways stand between two good ones, so the last one also
  // shows that a fault leaves the thread able to present the next group.
  const uint32_t groups[] = {
      Lend(Group({{0x20, Body({{{}, {0x41}}})}})),
      Lend(Group({{0x28, Body({{{}, {0x42}}})}})),                        // unknown unit: 566
      Lend(Group({{0x20, Body({{{{0x00000000}}, {0x43}}})}})),           // no handler: 567
      Lend(Group({{0x20, Body({{{{0x021C0000, 99, 0}}, {0x44}}})}})),   // APS out of range: 568
      Lend(Group({{0x20, Body({{{}, {0x45}}})}})),
  };
  // The reply carries the offset that was sent, whatever the walk returned, so the sender can tell
  // which block the thread has finished with.
  for (uint32_t offset : groups) {
    ack = Parse(0, offset);
    EXPECT_EQ(ack.type, MSGTYPE_CC_DISP_PARSE_ACK);
    uint32_t back = 0;
    ASSERT_EQ(ack.data.size(), 4u);
    std::memcpy(&back, ack.data.data(), 4);
    EXPECT_EQ(back, offset);
  }
  Calls drawn;
  for (const std::string& c : RendererCalls())
    if (c.rfind("text_draw_text", 0) == 0) drawn.push_back(c);
  // The faulty groups would have drawn 42, 43 and 44. Their absence shows that the walk stopped
  // before their text.
  EXPECT_EQ(drawn, (Calls{"text_draw_text(1, 41)", "text_draw_text(1, 45)"}));
  // A PARSE naming no block in use is answered and draws nothing.
  ClearRendererCalls();
  ack = Parse(0, 0x7FFF0);
  EXPECT_EQ(ack.type, MSGTYPE_CC_DISP_PARSE_ACK);
  EXPECT_EQ(RendererCalls(), Calls{});

  // Management data seen: STOP clears, presents and ends scrolling; CLEAR and TIMEOUT clear.
  Send(MSGTYPE_CC_DISP_STOP);
  EXPECT_EQ(Reply().type, MSGTYPE_CC_DISP_STOP_ACK);
  Send(MSGTYPE_CC_DISP_TIMEOUT);
  // This sends START, so the management data is forgotten here, after the TIMEOUT has been
  // handled. The CLEAR further down depends on it.
  Sync();
  // The first four calls come from STOP and the last three from TIMEOUT, which does the same clear
  // and show but leaves scrolling alone.
  EXPECT_EQ(RendererCalls(), (Calls{"text_rcs(1, 0, 0, 0, 0)", "text_clearscreen(1)", "text_show(1)",
                                    "text_scr(1, 0, 0)", "text_rcs(1, 0, 0, 0, 0)", "text_clearscreen(1)",
                                    "text_show(1)"}));
  // START forgets the management data: CLEAR draws nothing again.
  ClearRendererCalls();
  Send(MSGTYPE_CC_DISP_CLEAR);
  Sync();
  EXPECT_EQ(RendererCalls(), Calls{});
}

TEST_F(DisplayThreadTest, ThreadLeavesOnEndAndWhenTheQueuesGo) {
  Start(CC_TYPE_SUPERIMPOSE);
  Sync();
  Send(MSGTYPE_CC_DISP_END);
  // The join returns only if END made the thread leave. It also makes sure that a reply, had there
  // been one, is in the queue before the check below.
  thread_.join();
  int32_t type = 0;
  uint8_t data[8];
  int32_t size = sizeof data;
  // END is not acknowledged: the queue without waiting has nothing to give, so whoever ends the
  // thread has to join it and not wait for a message.
  EXPECT_NE(Arib_MessageReceive_Async(DecoderQueue(), &type, data, &size), ARIB_SUCCESS);

  // The base library's stop removes the queues: the thread ends with them.
  Start(CC_TYPE_SUPERIMPOSE);
  // The round trip makes sure that the thread is up and taking messages before its queues are
  // removed.
  Sync();
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  thread_.join();
  // The queues are created again so that the base fixture finds them on teardown. The thread has
  // been joined by now, so TearDown sends no END.
  ASSERT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS);
}

}  // namespace
}  // namespace cctest

namespace cctest {
namespace {

// Real broadcasts: every data group of each capture decoded as the decode thread does, presented
// at once, and every presentation walked by the display side as the display thread does it. No
// walk fails, text reaches the renderer, and every DRCS pattern of the stream is stored.
class RealStreams : public DisplayTest, public testing::WithParamInterface<const char*> {};

TEST_P(RealStreams, EveryPresentationWalksWithoutAFault) {
  TV_REQUIRE_FIXTURE(path, std::string("johnoneil-arib/") + GetParam());
  const std::vector<Bytes> groups = EsGroups(tvtest::ReadFile(path));
  ASSERT_FALSE(groups.empty());
  Pools();
  const uint32_t type = CC_TYPE_CAPTION;
  // The stream clock goes up by 9000 for each group while the platform clock goes up by 100 ms, 90
  // ticks to a millisecond, so the two keep in step.
  uint64_t pcr = 900000;
  size_t presented = 0, drawn = 0, patterns = 0, fonts = 0;
  for (size_t g = 0; g < groups.size(); g++) {
    SCOPED_TRACE(g);
    const Bytes group(groups[g].begin(), groups[g].end() - 2);  // without the CRC
    SetPcr(pcr);
    _CCDec_Arib_DecodeDataGroup(type, group.data(), static_cast<uint32_t>(group.size()), pcr);
    pcr += 9000;
    clock().AdvanceMs(100);
    // Run after both clocks have moved, so that anything that became due is sent before the
    // display queue is drained.
    CCCom_Arib_TimerCheck(type);
    // No display thread runs in this test. The queue is emptied here and each PARSE is carried out
    // by hand.
    for (const Msg& m : Drain(CCDISP_MS_QID)) {
      if (m.type != MSGTYPE_CC_DISP_PARSE) continue;
      uint32_t words[2];
      ASSERT_EQ(m.data.size(), sizeof words);
      std::memcpy(words, m.data.data(), sizeof words);
      // The DRCS fonts the presentation carries, counted from the decoder's records.
      void* block = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(CCCom_Arib_GetPESPtr(type, words[1], &block, &size), CC_RESULT_OK);
      std::vector<Record> records;
      // The parsers of the test helpers read the same block that the display side will walk, so
      // the number of fonts expected does not rest on the code under test.
      ASSERT_TRUE(ParseUnitGroup(static_cast<const uint8_t*>(block), size, &records));
      // Found out beforehand, because a wait on the platform clock would block this thread, and
      // this is the thread that moves the clock.
      bool waits = false;  // a statement with TIME
      for (const Record& r : records) {
        if (r.parameter == CC_UNIT_STATEMENT_BODY) {
          std::vector<Block> blocks;
          ASSERT_TRUE(ParseBlocks(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), &blocks));
          for (const Block& b : blocks)
            for (const auto& entry : b.controls) waits = waits || entry[0] == 0x019D0000;
        }
        if (r.parameter != CC_UNIT_DRCS_1BYTE && r.parameter != CC_UNIT_DRCS_2BYTE) continue;
        // Byte 0 is the number of codes. Each code then has two code bytes and a font count, three
        // bytes together, followed by its fonts.
        size_t at = 1;
        for (int code = 0; code < r.bytes[0]; code++) {
          const int count = r.bytes[at + 2];
          at += 3;
          for (int f = 0; f < count; f++) {
            // Steps over the four header bytes and the pattern. A 16 x 18 font moves on by 4 + 72
            // = 76 bytes. The size is taken from the header at the old position.
            at += 4 + (r.bytes[at + 2] * r.bytes[at + 3] * 2 + 7) / 8;
            fonts++;
          }
        }
      }
      ClearRendererCalls();
      // A statement that waits (TIME) is walked on a thread of its own, the clock moved on until
      // it ends; the others on this thread (a thread each was most of the walk's time).
      int result = -1;
      if (!waits) {
        result = _CCDisp_Arib_Message_Parse(type, words);
      } else {
        // Tells the loop below when to stop moving the clock. Joining at once would not do, since
        // the walker's wait ends only when this thread advances the clock.
        std::atomic<bool> done{false};
        std::thread walker([&] {
          result = _CCDisp_Arib_Message_Parse(type, words);
          done = true;
        });
        while (!done) {
          // A wait of TIME is at most 6.3 s: one step ends it (a step taken while the walker runs
          // is only time passing). Between steps the walker gets a moment of real time rather than
          // every sleeper of the library being woken as fast as the loop turns.
          clock().AdvanceMs(6400);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        walker.join();
      }
      EXPECT_EQ(result, CC_RESULT_OK);
      // Counted over the whole capture, since a single presentation may hold only controls or only
      // patterns.
      for (const std::string& c : RendererCalls()) {
        if (c.rfind("text_draw_text", 0) == 0) drawn++;
        if (c.rfind("text_drcs_entry", 0) == 0) patterns++;
      }
      presented++;
      // The block is given back here because no PARSE_ACK goes to a decode thread in this test.
      // Without this the blocks would pile up and the count at the end would not be 0.
      ASSERT_EQ(CCCom_Arib_FreePESPtr(type, block), CC_RESULT_OK);
    }
  }
  // Guards against a pass in which no PARSE was sent and none of the checks in the loop ran.
  EXPECT_GT(presented, 0u);
  // Every statement of maho_koukou is a clear screen (0x0C) and nothing more: it draws no text.
  if (std::string(GetParam()) == "maho_koukou.es") {
    EXPECT_EQ(drawn, 0u);
  } else {
    EXPECT_GT(drawn, 0u);
  }
  // Each font in the streams has to reach the renderer, so a pattern dropped without an error also
  // fails here.
  EXPECT_EQ(patterns, fonts);
  EXPECT_EQ(CcPoolBlocksInUse(type), 0u);
}

INSTANTIATE_TEST_SUITE_P(Captures, RealStreams,
                         testing::Values("ace_of_diamond_subs_pid276.es", "aibou.es", "aijin.es",
                                         "chibi_maruko_chan.es", "chibi_maruko_chan_11May2014.es",
                                         "detective_conan_846.es", "dragonball-61.es", "gaki_defence_force.es",
                                         "maho_koukou.es", "one_piss.es", "pokemon-2023.es",
                                         "samurai_flamenco_13.es", "sangatsu-no-lion-4.es", "toriko_subs.es"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The test framework accepts only letters, digits and underscores in a
                           // parameter name, and the names must differ. The extension is cut at
                           // the first dot and other characters are replaced: dragonball-61.es
                           // becomes dragonball_61. A new capture must not turn into a name
                           // already in use.
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           // isalnum needs a value in the range of unsigned char, hence the cast
                           // for a char that may be negative.
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace cctest
