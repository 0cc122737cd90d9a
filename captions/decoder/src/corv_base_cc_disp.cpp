// The caption display threads: one per caption type, taking START, PARSE, STOP, CLEAR and TIMEOUT
// from the display queue, walking each presented unit group (statement bodies, DRCS, bitmaps) and
// driving the renderer libcaptiondraw with every control and text run. The unit group stays the
// decode thread's: it is read between PARSE and PARSE_ACK and never written.
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cc_internal.h"
#include "cc_neighbours.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/env.h"

// Interprets ARIB caption units and turns them into renderer calls. CCDisp_Arib_Start receives
// messages; a PARSE goes through _CCDisp_Arib_Message_Parse to CcDispParseUnitGroup, which hands
// each unit to the body, DRCS or bitmap walk. A body is split into blocks, and the controls of a
// block are looked up in kDispatch and run before its text is drawn. State that outlives one
// control (code sets, palette, scroll flag, copy of the management record) sits in gCaptionInfo,
// indexed by caption type. CcDispReset sets that state up before the first message is taken.
uint8_t gRcvManageFlg[CC_TYPE_COUNT];
// Says whether the unit group being walked came with a management record; several handlers store
// their value only then. gRcvManageFlg differs in that it stays set across later groups until
// START or a reset, and it decides whether STOP, CLEAR and TIMEOUT touch the screen.
uint8_t gDataFlg[CC_TYPE_COUNT];

// The common fixed colour table gClut: cc_clut.cpp (the board's logo palette is made from it too).

namespace {

const char kCcSource[] = "src/corv_base_cc_disp";

// Marks a format that has not been given or was refused. It has the same bit pattern that
// CcDispReset writes over the whole of gCaptionInfo.
constexpr uint8_t kUnset8 = 0xFF;

// Code-set numbers of the renderer.
constexpr int8_t kSetKanji = 1;
constexpr int8_t kSetDrcs0 = 13;
constexpr int8_t kSetMacro = 29;
constexpr int8_t kSetJisPlane1 = 30;
constexpr int8_t kSetJisPlane2 = 31;
constexpr int8_t kSetAdditional = 32;

// Decides how many bytes a single-shifted character takes in the text walk. A set of -1, meaning
// nothing is designated, counts as a one-byte set.
bool TwoByteSet(int8_t set) {
  return set == kSetKanji || set == kSetDrcs0 || set == kSetJisPlane1 || set == kSetJisPlane2 || set == kSetAdditional;
}

// The code-set number of a code set identifier; mosaic sets only when a default macro names them.
int8_t CodeSetOf(uint32_t identifier, bool mosaic) {
  switch (identifier) {
    case CC_SET_KANJI: return 1;
    case CC_SET_ALPHANUMERIC: return 2;
    case CC_SET_HIRAGANA: return 3;
    case CC_SET_KATAKANA: return 4;
    case 0x49: return 12;  // JIS X 0201 katakana
    case CC_SET_DRCS_0: return kSetDrcs0;
    case CC_SET_MACRO: return kSetMacro;
    case 0x139: return kSetJisPlane1;
    case 0x13A: return kSetJisPlane2;
    case 0x13B: return kSetAdditional;
    default: break;
  }
  // DRCS sets 1 to 15 become 14 to 28, which fills the range between kSetDrcs0 (13) and kSetMacro
  // (29).
  if (identifier >= CC_SET_DRCS(1) && identifier <= CC_SET_DRCS(15))
    return static_cast<int8_t>(14 + identifier - CC_SET_DRCS(1));
  // Mosaic sets are numbered from 5 upwards. A designation control passes mosaic as false, so it
  // gets -1 for them and is refused.
  if (mosaic && identifier >= CC_SET_MOSAIC_A && identifier <= CC_SET_MOSAIC_D)
    return static_cast<int8_t>(5 + identifier - CC_SET_MOSAIC_A);
  return -1;
}

// The designations of a default macro (0-15) as code-set numbers, then GR and GL.
void MacroState(uint32_t macro, uint8_t out[6]) {
  // The macro number must already be 0 to 15, since it indexes the table directly; CallMacro masks
  // it. A set without a number is stored as 0xFF and becomes -1 again when CallMacro casts it back
  // to int8_t.
  for (int g = 0; g < 4; g++) out[g] = static_cast<uint8_t>(CodeSetOf(kCcDefaultMacros[macro][g], true));
  // A macro also fixes the invocations: GR takes G2 and GL takes G0, whatever was invoked before.
  out[4] = 2;
  out[5] = 0;
}

// A 32-bit word of a unit group (host order), read through the bounded reader.
uint32_t Word(plat::ByteReader& r) {
  // A short read gives 0 here, which looks like a real value, so callers have to test ok() on the
  // reader before relying on the result.
  const uint8_t* p = r.Bytes(4);
  uint32_t v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}
// This overload checks no bounds and is meant for memory whose length is already established.
// Copying with memcpy keeps the read valid at an unaligned address.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The renderer and the %d log formats take the caption type as an int.
int T(uint32_t type) { return static_cast<int>(type); }
// Keeps the low half of a parameter word, so range checks made on the result ignore the upper 16
// bits: 0x00010005 is treated as 5.
uint32_t Low(uint32_t word) { return word & 0xFFFF; }

// Sends the four designations and both invocations together, because the renderer call takes the
// full state. An undesignated set (-1) goes out as 0xFF. The text walk calls this directly to put
// a temporary set into GL without changing the stored state.
void SwitchControl(uint32_t type, const int8_t designate[4], uint8_t gr, uint8_t gl) {
  uint8_t designations[4];
  for (int i = 0; i < 4; i++) designations[i] = static_cast<uint8_t>(designate[i]);
  const uint8_t invocations[2] = {gr, gl};
  CC_Arib_text_switch_control(T(type), designations, invocations);
}

// Brings the renderer in line with the stored state, so gCaptionInfo has to be updated before the
// call.
void SendState(uint32_t type) {
  const CaptionDispInfo& info = gCaptionInfo[type];
  SwitchControl(type, info.designate, info.invokeGR, info.invokeGL);
}

// Replaces all designations and invocations with those of a default macro and sends them on. Only
// the low nibble counts, so 0x63 from GL and 0xE3 from GR both select macro 3.
void CallMacro(uint32_t type, uint32_t macro) {
  CaptionDispInfo& info = gCaptionInfo[type];
  uint8_t state[6];
  MacroState(macro & 0x0F, state);
  for (int g = 0; g < 4; g++) info.designate[g] = static_cast<int8_t>(state[g]);
  info.invokeGR = state[4];
  info.invokeGL = state[5];
  CC_LOG(7, "[%4.4d] Default Macro 0x%02x : CcType=%d\n", __LINE__, 0x60 + (macro & 0x0F), T(type));
  SendState(type);
}

// The set invoked into GL or GR, or -1 when none is.
int8_t Invoked(const CaptionDispInfo& info, uint8_t element) { return element < 4 ? info.designate[element] : -1; }

// The roll-up flag of the type from the management record presented last: 0 and the flag, or the
// failure of the lookup.
uint32_t Rollup(uint32_t type, uint8_t* rollup) {
  *rollup = 0;
  return CCCom_Arib_Get_Rollup_State(type, &gCaptionInfo[type].mngSummary, rollup);
}

// The common start of a gated handler. Returns true when the handler goes on; otherwise *result is
// its result (0 for an ignored control, 599 for a failed roll-up query).
bool Gate(uint32_t type, const char* name, bool by_rollup, bool by_scroll, uint32_t* result) {
  *result = CC_RESULT_OK;
  // Roll-up is tested before scrolling, so a failed roll-up query is reported even when the scroll
  // flag alone would have caused the control to be ignored.
  if (by_rollup) {
    uint8_t rollup = 0;
    const uint32_t r = Rollup(type, &rollup);
    if (r != CC_RESULT_OK) {
      CC_LOG(0, "[%4.4d] Get Rollup Status Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type),
             static_cast<long>(r));
      *result = CC_DISP_ERR_STATE;
      return false;
    }
    if (rollup) {
      CC_LOG(7, "[%4.4d] Rollup Flag ON %s : CcType=%d\n", __LINE__, name, T(type));
      return false;
    }
  }
  // Reached with *result still CC_RESULT_OK, so a control ignored because of scrolling does not
  // end the walk of the body.
  if (by_scroll && gCaptionInfo[type].scrollFlag) {
    CC_LOG(7, "[%4.4d] Scroll Flag ON %s : CcType=%d\n", __LINE__, name, T(type));
    return false;
  }
  return true;
}

// Contains a return, so it leaves the handler that uses it and fits only functions returning a
// result code. The do/while wrapper makes it behave as one statement.
#define CC_NULL_ENTRY(entry, type)                                                        \
  do {                                                                                    \
    if (!(entry)) {                                                                       \
      CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, static_cast<int>(type)); \
      return CC_DISP_ERR_NULL_POINTER;                                                    \
    }                                                                                     \
  } while (0)

// The plane of the selected language's display format: 0 with its size; 599 or 504 otherwise.
uint32_t PlaneOf(uint32_t type, int* width, int* height) {
  // Works on the copied management record, so the size follows the record presented last, even
  // when the current group brought none.
  const CaptionDispInfo& info = gCaptionInfo[type];
  uint8_t index = 0;
  const uint32_t r = CCCom_Arib_GetLanguageIndex(type, &info.mngSummary, gCaptionLanguage[type].load(), &index);
  if (r != CC_RESULT_OK && r != CC_ERR_LANGUAGE) {
    CC_LOG(0, "[%4.4d] Get Language Index Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type), static_cast<long>(r));
    return CC_DISP_ERR_STATE;
  }
  // A selected language that the record does not carry is no failure here: the first language's
  // format is used instead.
  if (r == CC_ERR_LANGUAGE) index = 0;
  // Only indexes 0 and 1 may go on to read the languages array.
  if (index >= 2) {
    CC_LOG(0, "buffer overflow\n");
    return CC_ERR_LANGUAGE;
  }
  const uint8_t format = info.mngSummary.languages[index].format;
  // Formats 8 and 9 give a 960 by 540 plane, 10 and 11 give 720 by 480. Sdf and Sdp use these
  // sizes as their limits; any other format is an error.
  if (format == 8 || format == 9) {
    *width = 960;
    *height = 540;
  } else if (format == 10 || format == 11) {
    *width = 720;
    *height = 480;
  } else {
    CC_LOG(0, "[%4.4d] GET_CM_FORMAT Error : CcType=%d LanguageIndex=%d Format=%d\n", __LINE__, T(type), index, format);
    return CC_DISP_ERR_STATE;
  }
  return CC_RESULT_OK;
}

// Zeroes the four colour components first, then clears, then shows, so that the emptied screen is
// what gets displayed. It serves STOP, CLEAR and TIMEOUT, and also a new management record that
// arrives while text is scrolling.
void ClearAndShow(uint32_t type) {
  CC_Arib_text_rcs(T(type), 0, 0, 0, 0);
  CC_Arib_text_clearscreen(T(type));
  CC_Arib_text_show(T(type));
}

// ------------------------------------------------------------------ the control dispatch

typedef uint32_t (*Handler)(uint32_t type, const uint32_t* entry);

// Ties a control id to its handler. The id carries the control code in its second byte, with the
// final byte of an escape or CSI sequence below it: 0x029B6100 is 0x9B followed by 0x61. No
// handler reads more parameter words than the top byte of its id.
struct Dispatch {
  uint32_t id;
  Handler handler;
};

// Declared ahead of the table that refers to it. CS has this wrapper because
// _CCDisp_Arib_8BitCode_Cs takes no entry and does neither the roll-up test nor the state
// initialisation.
uint32_t ClearScreenControl(uint32_t type, const uint32_t*);

// Lists the controls that may appear in a body. Handlers shared by several ids look at entry[0]
// again to tell them apart, so adding an id here usually needs a matching case in the handler as
// well.
const Dispatch kDispatch[] = {
    {0x000C0000, ClearScreenControl},
    {0x00080000, _CCDisp_Arib_8BitCode_Position},       {0x00090000, _CCDisp_Arib_8BitCode_Position},
    {0x000A0000, _CCDisp_Arib_8BitCode_Position},       {0x000B0000, _CCDisp_Arib_8BitCode_Position},
    {0x000D0000, _CCDisp_Arib_8BitCode_Position},       {0x01160000, _CCDisp_Arib_8BitCode_Position},
    {0x021C0000, _CCDisp_Arib_8BitCode_Position},       {0x029B6100, _CCDisp_Arib_8BitCode_Position},
    {0x000E0000, _CCDisp_Arib_8BitCode_Switch_Control}, {0x000F0000, _CCDisp_Arib_8BitCode_Switch_Control},
    {0x001B6E00, _CCDisp_Arib_8BitCode_Switch_Control}, {0x001B6F00, _CCDisp_Arib_8BitCode_Switch_Control},
    {0x001B7C00, _CCDisp_Arib_8BitCode_Switch_Control}, {0x001B7D00, _CCDisp_Arib_8BitCode_Switch_Control},
    {0x001B7E00, _CCDisp_Arib_8BitCode_Switch_Control}, {0x021B0000, _CCDisp_Arib_8BitCode_Switch_Control},
    {0x00200000, _CCDisp_Arib_8BitCode_Special},        {0x007F0000, _CCDisp_Arib_8BitCode_Special},
    {0x00800000, _CCDisp_Arib_8BitCode_TxtColor},       {0x00810000, _CCDisp_Arib_8BitCode_TxtColor},
    {0x00820000, _CCDisp_Arib_8BitCode_TxtColor},       {0x00830000, _CCDisp_Arib_8BitCode_TxtColor},
    {0x00840000, _CCDisp_Arib_8BitCode_TxtColor},       {0x00850000, _CCDisp_Arib_8BitCode_TxtColor},
    {0x00860000, _CCDisp_Arib_8BitCode_TxtColor},       {0x00870000, _CCDisp_Arib_8BitCode_TxtColor},
    {0x01900000, _CCDisp_Arib_8BitCode_TxtColor},       {0x01900001, _CCDisp_Arib_8BitCode_TxtColor},
    {0x00880000, _CCDisp_Arib_8BitCode_Set_Size},       {0x00890000, _CCDisp_Arib_8BitCode_Set_Size},
    {0x008A0000, _CCDisp_Arib_8BitCode_Set_Size},       {0x018B0000, _CCDisp_Arib_8BitCode_Set_Size},
    {0x01910000, _CCDisp_Arib_8BitCode_Flc},            {0x01930000, _CCDisp_Arib_8BitCode_Pol},
    {0x01970000, _CCDisp_Arib_8BitCode_Hlc},            {0x01980000, _CCDisp_Arib_8BitCode_Rpc},
    {0x00990000, _CCDisp_Arib_8BitCode_Under_Line},     {0x009A0000, _CCDisp_Arib_8BitCode_Under_Line},
    {0x019D0000, _CCDisp_Arib_8BitCode_Time},           {0x019B5300, _CCDisp_Arib_8BitCode_Swf},
    {0x029B5600, _CCDisp_Arib_8BitCode_Sdf},            {0x029B5700, _CCDisp_Arib_8BitCode_Ssm},
    {0x019B5800, _CCDisp_Arib_8BitCode_Shs},            {0x019B5900, _CCDisp_Arib_8BitCode_Svs},
    {0x029B5F00, _CCDisp_Arib_8BitCode_Sdp},            {0x029B6300, _CCDisp_Arib_8BitCode_Orn},
    {0x029B6700, _CCDisp_Arib_8BitCode_Scr},            {0x019B6800, _CCDisp_Arib_8BitCode_Pra},
    {0x019B6E00, _CCDisp_Arib_8BitCode_Rcs},
};

// A linear search with an exact match on the whole id, parameter count included. A null result
// makes _CCDisp_Arib_8BitCode_Parse give up the rest of the body.
Handler HandlerOf(uint32_t id) {
  for (const Dispatch& d : kDispatch)
    if (d.id == id) return d.handler;
  return nullptr;
}

// CS: cleared to the operation state's start, unless the caption rolls up.
uint32_t ClearScreenControl(uint32_t type, const uint32_t*) {
  uint8_t rollup = 0;
  const uint32_t r = Rollup(type, &rollup);
  // Unlike Gate, a failed roll-up query is logged but returns CC_RESULT_OK: the screen stays
  // uncleared and the walk of the body goes on.
  if (r != CC_RESULT_OK) {
    CC_LOG(0, "[%4.4d] Get Rollup Status Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type), static_cast<long>(r));
    return CC_RESULT_OK;
  }
  if (rollup) {
    CC_LOG(7, "[%4.4d] Rollup Flag ON Cs : CcType=%d\n", __LINE__, T(type));
    return CC_RESULT_OK;
  }
  // The operation state is initialised before the screen is cleared, and a real failure here
  // prevents the clearing. CC_ERR_LANGUAGE is tolerated, as at the other initialisation points.
  const uint32_t init = CCCom_Arib_InitOperation(type, &gCaptionInfo[type].mngSummary, CAP_INIT_C0_CS);
  if (init != CC_RESULT_OK && init != CC_ERR_LANGUAGE) {
    CC_LOG(0, "[%4.4d] ARIB_C0_CS Init Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type), static_cast<long>(init));
    return CC_DISP_ERR_INIT_CS;
  }
  return static_cast<uint32_t>(_CCDisp_Arib_8BitCode_Cs(type));
}

// One code block of a statement body, checked whole before any of it is handled: its controls
// (at `controls`, `length` bytes) hold `count` entries filling them exactly, and its text record
// lies inside the body.
struct Block {
  // The pointers in this structure lead into the caller's body and own nothing, so a Block is
  // usable only while the unit group is lent to this thread.
  uint32_t count;
  uint32_t controlLength;
  const uint8_t* controls;
  const uint8_t* text;  // the text record: u32 length, bytes
  uint32_t textLength;
  uint32_t size;        // the block with its padding (may reach past the body at its end)
};

// Layout of a block: u32 count, u32 control length, the controls, u32 text length, the text, then
// padding to a multiple of four. The caller must pass an offset below length. False means the
// block is malformed, and *block may then be only partly filled.
bool ReadBlock(const uint8_t* body, uint32_t length, uint32_t offset, Block* block) {
  plat::ByteReader r(body + offset, length - offset);
  block->count = Word(r);
  block->controlLength = Word(r);
  // Each entry takes at least one word, so a count above controlLength / 4 cannot be true. This
  // also bounds the loop below before it starts.
  if (!r.ok() || block->controlLength > r.remaining() || block->count > block->controlLength / 4) return false;
  block->controls = body + offset + 8;
  plat::ByteReader controls(block->controls, block->controlLength);
  for (uint32_t i = 0; i < block->count; i++) {
    const uint32_t id = Word(controls);
    // The multiplication is done in 64 bits so that it cannot wrap. An entry with two parameters
    // needs 8 bytes left after its id.
    if (!controls.ok() || CC_CONTROL_PARAMS(id) * 4ull > controls.remaining()) return false;
    controls.Skip(CC_CONTROL_PARAMS(id) * 4u);
  }
  // Bytes left over after the last entry make the whole block invalid, because the count and the
  // length then disagree.
  if (controls.remaining() != 0) return false;
  r.Skip(block->controlLength);
  block->text = body + offset + 8 + block->controlLength;
  block->textLength = Word(r);
  // With this check passed, the text record can be read later through a bare pointer, as
  // _CCDisp_Arib_8BitCode_Text does.
  if (!r.ok() || block->textLength > r.remaining()) return false;
  // The 12 is for the three length words. One control without parameters (4 bytes) and 5 bytes of
  // text give 12 + 4 + 5 = 21, which the next line rounds up to 24.
  const uint64_t size = 12ull + block->controlLength + block->textLength;
  // Rounding up could pass the 32-bit range for a very large body, so the sum is kept in 64 bits
  // and clamped before it is narrowed.
  block->size = static_cast<uint32_t>(std::min<uint64_t>((size + 3) & ~3ull, 0xFFFFFFFFull));
  return true;
}

// The status of a DRCS dimension.
bool DrcsSize(uint32_t v) {
  // Applied to width and height separately, so mixed pairs such as 16 by 24 are accepted.
  switch (v) {
    case 8: case 10: case 12: case 15: case 16: case 18: case 20: case 24: case 30: case 36: return true;
    default: return false;
  }
}

}  // namespace

// ------------------------------------------------------------------ text and handlers

extern "C" {

// Scans the text once and gathers ordinary bytes into a pending run, drawn with one call. The run
// is broken at spaces, deletes, single shifts and macro calls, since these need calls of their own
// or change the code sets. The length word is trusted to fit the memory behind it, which ReadBlock
// has checked for text coming from a body.
int _CCDisp_Arib_8BitCode_Text(uint32_t type, const uint8_t* text) {
  if (!text || !CcValidType(type)) return CC_RESULT_OK;
  const uint32_t n = Word(text);
  const uint8_t* bytes = text + 4;
  CaptionDispInfo& info = gCaptionInfo[type];
  uint32_t start = 0;  // of the pending run
  // Draws the bytes from start up to end and does nothing for an empty run. It leaves start alone,
  // so each caller has to move start past what it handled, or the bytes would be drawn twice.
  auto flush = [&](uint32_t end) {
    if (end > start) CC_Arib_text_draw_text(T(type), bytes + start, static_cast<int>(end - start));
  };
  uint32_t i = 0;
  while (i < n) {
    const uint8_t b = bytes[i];
    // Space and delete are drawn through the special call with 0 and 1, the same call that the
    // separate control entries use.
    if (b == 0x20 || b == 0x7F) {
      flush(i);
      CC_Arib_text_special(T(type), b == 0x7F ? 1 : 0);
      start = ++i;
      continue;
    }
    // 0x19 takes the next character from G2 and 0x1D from G3. The pending run is drawn first,
    // while the renderer still has the old GL.
    if (b == 0x19 || b == 0x1D) {
      flush(i);
      const uint8_t element = b == 0x19 ? 2 : 3;
      const int8_t set = info.designate[element];
      const uint32_t need = TwoByteSet(set) ? 2 : 1;
      // Because i is below n, the subtraction cannot wrap. With a two-byte set, a shift at index 8
      // of 10 bytes leaves 10 - 8 - 1 = 1 byte, fewer than the 2 needed.
      if (n - i - 1 < need) {
        // The character would lie past the record: the text ends here.
        CC_LOG(0, "[%4.4d] Single Shift At The End Of The Text : CcType=%d\n", __LINE__, T(type));
        // Moving start to the end as well keeps the final step below from drawing the incomplete
        // character.
        start = i = n;
        break;
      }
      // Puts the shifted set into GL at the renderer only. The stored invokeGL is untouched and
      // serves to restore the renderer after the one character.
      SwitchControl(type, info.designate, info.invokeGR, element);
      const uint8_t* next = bytes + i + 1;
      bool macro = false;
      // With the macro set in G2 or G3, the following byte is a macro call rather than a
      // character. A byte outside 0x60 to 0x6F is consumed and nothing is drawn for it.
      if (set == kSetMacro) {
        if (*next >= 0x60 && *next <= 0x6F) {
          CallMacro(type, *next);
          macro = true;
        }
      } else {
        CC_Arib_text_draw_text(T(type), next, static_cast<int>(need));
      }
      // Ends the single shift. After a macro this is skipped, because CallMacro has already sent a
      // complete new state.
      if (!macro) SwitchControl(type, info.designate, info.invokeGR, info.invokeGL);
      // Steps over the shift byte and its character: 2 bytes for a one-byte set, 3 for a two-byte
      // set.
      i += 1 + need;
      start = i;
      continue;
    }
    // Looked up again for each byte, because a macro met earlier in the same text may have changed
    // what is invoked. GR answers to 0xE0 to 0xEF and GL to 0x60 to 0x6F, and only while the macro
    // set is invoked there.
    const bool gr_macro = Invoked(info, info.invokeGR) == kSetMacro && b >= 0xE0 && b <= 0xEF;
    const bool gl_macro = Invoked(info, info.invokeGL) == kSetMacro && b >= 0x60 && b <= 0x6F;
    if (gr_macro || gl_macro) {
      // The run before the macro belongs to the old code sets and must reach the renderer before
      // they change.
      flush(i);
      CallMacro(type, b);
      start = ++i;
      continue;
    }
    i++;
  }
  // Whatever follows the last special byte is still pending here; a text of ordinary bytes alone
  // is drawn entirely at this point.
  if (n > start) {
    CCCom_Arib_DumpData(7, "Last Text", bytes + start, n - start);
    flush(n);
  }
  return CC_RESULT_OK;
}

// Maps the control ids to the renderer's request numbers 1 to 8. Ignored during roll-up and while
// scrolling.
uint32_t _CCDisp_Arib_8BitCode_Position(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Position", true, true, &result)) return result;
  // 255 fills the arguments that the chosen request does not use.
  int request = 0, n1 = 255, n2 = 255, x = 255, y = 255;
  switch (entry[0]) {
    case 0x00080000: request = 1; break;
    case 0x00090000: request = 2; break;
    case 0x000A0000: request = 3; break;
    case 0x000B0000: request = 4; break;
    case 0x01160000:
      request = 5;
      n1 = static_cast<int>(Low(entry[1]));
      // The count must fit 0 to 63. The same limit holds for both numbers of 0x021C0000 below.
      if (n1 >= 64) {
        CC_LOG(0, "[%4.4d] PAPF Number Error : CcType=%d Number1=%d\n", __LINE__, T(type), n1);
        return CC_DISP_ERR_PARAMETER;
      }
      break;
    case 0x000D0000: request = 6; break;
    case 0x021C0000:
      request = 7;
      n1 = static_cast<int>(Low(entry[1]));
      n2 = static_cast<int>(Low(entry[2]));
      if (n1 >= 64 || n2 >= 64) {
        CC_LOG(0, "[%4.4d] APS Number Error :CcType=%d Number1=%d Number2=%d\n", __LINE__, T(type), n1, n2);
        return CC_DISP_ERR_PARAMETER;
      }
      break;
    case 0x029B6100:
      request = 8;
      x = static_cast<int>(Low(entry[1]));
      y = static_cast<int>(Low(entry[2]));
      break;
    default: return CC_DISP_ERR_CONTROL_ID;
  }
  // For request 6 (0x0D), what has been drawn so far is shown before the position moves on.
  if (request == 6) CC_Arib_text_show(T(type));
  CC_LOG(7, "[%4.4d] CC_Arib_text_position_control CALL!! CcType=%d Request=%d\n", __LINE__, T(type), request);
  CC_Arib_text_position_control(T(type), request, n1, n2, x, y);
  return CC_RESULT_OK;
}

// Changes the stored invocation or designation first and then sends the full state. A refused
// control returns before anything is stored or sent. Scrolling does not block it, since text drawn
// while scrolling still needs its code sets.
uint32_t _CCDisp_Arib_8BitCode_Switch_Control(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Switch Control", true, false, &result)) return result;
  CaptionDispInfo& info = gCaptionInfo[type];
  switch (entry[0]) {
    case 0x000F0000: info.invokeGL = 0; break;
    case 0x000E0000: info.invokeGL = 1; break;
    case 0x001B6E00: info.invokeGL = 2; break;
    case 0x001B6F00: info.invokeGL = 3; break;
    case 0x001B7E00: info.invokeGR = 1; break;
    case 0x001B7D00: info.invokeGR = 2; break;
    case 0x001B7C00: info.invokeGR = 3; break;
    case 0x021B0000: {
      // 0x28 to 0x2B stand for G0 to G3, so subtracting 0x28 gives the array index: 0x2A selects
      // designate[2].
      if (entry[1] < 0x28 || entry[1] > 0x2B) {
        CC_LOG(0, "[%4.4d] ARIB_ESC_DES Error : CcType=%d ARIB_CELEMENT=0x%02x\n", __LINE__, T(type), entry[1]);
        return CC_DISP_ERR_PARAMETER;
      }
      // Designating a set does not invoke it; it takes effect on the text through whatever GL and
      // GR point to, or through a single shift.
      const int8_t set = CodeSetOf(entry[2], false);
      if (set < 0) {
        CC_LOG(0, "[%4.4d] ARIB_ESC_DES Error : CcType=%d ARIB_GSET=0x%04x\n", __LINE__, T(type), entry[2]);
        return CC_DISP_ERR_PARAMETER;
      }
      info.designate[entry[1] - 0x28] = set;
      break;
    }
    default: return CC_DISP_ERR_CONTROL_ID;
  }
  SendState(type);
  return CC_RESULT_OK;
}

// Not gated, so a space or delete sent as a control is drawn in roll-up and scroll mode just like
// one inside a text record.
uint32_t _CCDisp_Arib_8BitCode_Special(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  CC_Arib_text_special(T(type), entry[0] == 0x007F0000 ? 1 : 0);
  return CC_RESULT_OK;
}

// Covers the eight direct colour controls, the palette choice and the colour with a place. None of
// them is gated by roll-up or scrolling.
uint32_t _CCDisp_Arib_8BitCode_TxtColor(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  CaptionDispInfo& info = gCaptionInfo[type];
  int place = 0;
  uint32_t colour = 0;
  // Only stores the palette number. The renderer hears nothing yet; the choice shows in the table
  // index of later colour controls.
  if (entry[0] == 0x01900001) {
    if (entry[1] >= 8) {
      CC_LOG(0, "[%4.4d]ARIB_C1_COL_2 Palette Number Error : CcType=%d Number=%d\n", __LINE__, T(type),
             static_cast<int>(entry[1]));
      return CC_DISP_ERR_PARAMETER;
    }
    info.paletteNo = static_cast<uint16_t>(entry[1]);
    return CC_RESULT_OK;
  }
  if (entry[0] == 0x01900000) {
    static const int kPlace[4] = {0, 2, 1, 3};  // high nibble 4-7
    // The whole word is shifted, so a value above 0x7F gives more than 7 and is refused. For 0x53
    // the high nibble 5 selects place 2 and the low nibble gives colour 3.
    const uint32_t high = entry[1] >> 4;
    if (high < 4 || high > 7) {
      CC_LOG(0, "[%4.4d] ARIB_C1_COL_1 Error : CcType=%d Place=0x%08x\n", __LINE__, T(type), entry[1]);
      return CC_DISP_ERR_PARAMETER;
    }
    place = kPlace[high - 4];
    colour = entry[1] & 0x0F;
  } else {
    // The eight direct controls carry the colour in their code: 0x00870000 gives 0x87 & 7 = 7. The
    // place stays 0.
    colour = (entry[0] >> 16) & 0x07;
  }
  // Each palette spans 16 table entries: palette 2 with colour 7 is entry 39. The mask keeps the
  // index at 127 or below whatever paletteNo holds.
  const uint32_t index = (info.paletteNo & 7u) * 16 + colour;
  const uint16_t* c = gClut[index];
  CC_LOG(7, "[%4.4d] CC_Arib_text_set_txtcolor CALL!! CcType=%d Place=%d Index=%u\n", __LINE__, T(type), place, index);
  CC_Arib_text_set_txtcolor(T(type), place, c[0], c[1], c[2], c[3]);
  return CC_RESULT_OK;
}

// The gate differs by control, so Gate is not used: scrolling blocks only 0x8B, roll-up blocks
// 0x8B and 0x88, and 0x89 and 0x8A pass in both modes.
uint32_t _CCDisp_Arib_8BitCode_Set_Size(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  const uint32_t id = entry[0];
  uint32_t result = CC_RESULT_OK;
  if (id == 0x018B0000 && gCaptionInfo[type].scrollFlag) {
    CC_LOG(7, "[%4.4d] Scroll Flag ON Set Size : CcType=%d\n", __LINE__, T(type));
    return CC_RESULT_OK;
  }
  if (id == 0x018B0000 || id == 0x00880000) {
    uint8_t rollup = 0;
    const uint32_t r = Rollup(type, &rollup);
    if (r != CC_RESULT_OK) {
      CC_LOG(0, "[%4.4d] Get Rollup Status Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type), static_cast<long>(r));
      return CC_DISP_ERR_STATE;
    }
    if (rollup) {
      CC_LOG(7, "[%4.4d] SSZ/SZX & Rollup Flag ON : CcType=%d\n", __LINE__, T(type));
      return result;
    }
  }
  int size = 0;
  switch (id) {
    case 0x008A0000: size = 0; break;
    case 0x00880000: size = 1; break;
    case 0x00890000: size = 2; break;
    case 0x018B0000:
      // The parameter picks among three further sizes, numbered after the three that have a
      // control of their own. Other values are refused, and the size in force stays.
      if (entry[1] == 0x41) size = 3;
      else if (entry[1] == 0x44) size = 4;
      else if (entry[1] == 0x45) size = 5;
      else {
        CC_LOG(0, "[%4.4d] ARIB_C1_SZX Error : CcType=%d Size=0x%02x\n", __LINE__, T(type), entry[1]);
        return CC_DISP_ERR_PARAMETER;
      }
      break;
    default: return CC_DISP_ERR_CONTROL_ID;
  }
  CC_Arib_text_set_size(T(type), size);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Flc(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Flc", true, true, &result)) return result;
  // 0x40 turns the effect on and 0x4F turns it off; nothing in between is accepted.
  if (entry[1] != 0x40 && entry[1] != 0x4F) {
    CC_LOG(0, "[%4.4d] ARIB_C1_FLC Error : CcType=%d Request=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  CC_Arib_text_flc(T(type), entry[1] == 0x40 ? 1 : 0);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Pol(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  // Scrolling does not block this one, only roll-up. Below, 0x41 becomes 1 and 0x40 becomes 0.
  if (!Gate(type, "Pol", true, false, &result)) return result;
  if (entry[1] != 0x40 && entry[1] != 0x41) {
    CC_LOG(0, "[%4.4d] ARIB_C1_POL Error : CcType=%d ColorPattern=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  CC_Arib_text_pol(T(type), entry[1] == 0x41 ? 1 : 0);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Hlc(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Hlc", true, true, &result)) return result;
  if (entry[1] < 0x40 || entry[1] > 0x4F) {
    CC_LOG(0, "[%4.4d] ARIB_C1_HLC Error : CcType=%d Pattern=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  // The low four bits are independent switches, passed on lowest first: 0x45 leaves 5, which sends
  // 1, 0, 1, 0.
  const uint32_t bits = entry[1] - 0x40;
  CC_LOG(7, "[%4.4d] CC_Arib_text_hlc CALL!! CcType=%d b1=%d b2=%d b3=%d b4=%d\n", __LINE__, T(type), bits & 1,
         (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1);
  CC_Arib_text_hlc(T(type), bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Rpc(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  // The scroll flag is not given to Gate, because only a count of 0 is ignored while scrolling;
  // counts of 1 to 63 still go through.
  if (!Gate(type, "Rpc", true, false, &result)) return result;
  const uint32_t count = Low(entry[1]);
  if (count >= 64) {
    CC_LOG(0, "[%4.4d] ARIB_C1_RPC Repeat Number Error : CcType=%d Number=%d\n", __LINE__, T(type),
           static_cast<int>(count));
    return CC_DISP_ERR_PARAMETER;
  }
  if (gCaptionInfo[type].scrollFlag && count == 0) {
    CC_LOG(7, "[%4.4d] Scroll Flag ON Rpc : CcType=%d\n", __LINE__, T(type));
    return CC_RESULT_OK;
  }
  CC_Arib_text_rpc(T(type), static_cast<int>(count));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Under_Line(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Under Line", true, true, &result)) return result;
  // 0x009A0000 switches the line on. The only other id that the table sends here, 0x00990000,
  // switches it off.
  CC_Arib_text_under_line(T(type), entry[0] == 0x009A0000 ? 1 : 0);
  return CC_RESULT_OK;
}

// Delays everything that follows in the body by sleeping in the display thread itself. Until it
// returns, that thread takes no message, resets no watchdog tick and sends no PARSE_ACK.
uint32_t _CCDisp_Arib_8BitCode_Time(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Time", false, true, &result)) return result;
  if (entry[1] >= 64) {
    CC_LOG(0, "[%4.4d] ARIB_C1_TIME_1 Wait Time Error : CcType=%d WaitTime=%d[0.1s]\n", __LINE__, T(type),
           static_cast<int>(entry[1]));
    return CC_DISP_ERR_PARAMETER;
  }
  CC_LOG(7, "[%4.4d] ARIB_C1_TIME_1 CcType=%d WaitTime=%d[0.1s]\n", __LINE__, T(type), static_cast<int>(entry[1]));
  // The unit is a tenth of a second: 15 waits 1500 ms, and the largest accepted value, 63, waits
  // 6300 ms.
  plat::GetClock().SleepMs(entry[1] * 100ull);
  return CC_RESULT_OK;
}

// Records the format, initialises the operation state and only then tells the renderer, so a
// failed initialisation leaves the renderer's format unchanged.
uint32_t _CCDisp_Arib_8BitCode_Swf(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Swf", false, true, &result)) return result;
  CaptionDispInfo& info = gCaptionInfo[type];
  const bool accepted = entry[1] >= 7 && entry[1] <= 10;
  // Parameters 7 to 10 become renderer formats 0 to 3, so 8 gives 1.
  const uint8_t format = accepted ? static_cast<uint8_t>(entry[1] - 7) : kUnset8;
  // Stored before the error return on purpose of order: a refused format replaces the earlier
  // value with kUnset8. A group without a management record writes to formatNoMng and leaves
  // mngFormat as it was.
  if (gDataFlg[type]) info.mngFormat = format;
  else info.formatNoMng = format;
  if (!accepted) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SWF_1 Error : CcType=%d Format=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  const uint32_t init = CCCom_Arib_InitOperation(type, &info.mngSummary, CAP_INIT_CSI_SWF);
  if (init != CC_RESULT_OK && init != CC_ERR_LANGUAGE) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SWF_1 Init Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type), static_cast<long>(init));
    return CC_DISP_ERR_INIT_SWF;
  }
  CC_Arib_text_swf(T(type), format);
  return CC_RESULT_OK;
}

// Sets the display area, limited by the plane of the current format. Too great a width is cut
// down, but too great a height is refused: on a 960 by 540 plane, 1000 by 500 becomes 960 by 500,
// while 960 by 600 is an error.
uint32_t _CCDisp_Arib_8BitCode_Sdf(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Sdf", false, true, &result)) return result;
  int plane_w = 0, plane_h = 0;
  result = PlaneOf(type, &plane_w, &plane_h);
  if (result != CC_RESULT_OK) return result;
  // Read as signed, so a word of 0x80000000 or more turns negative and fails the check below.
  int width = static_cast<int32_t>(entry[1]);
  const int height = static_cast<int32_t>(entry[2]);
  if (width < 0 || height < 0 || height > plane_h) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SDF Window Size Error : CcType=%d Width=%d Heigth=%d WidthMax=%d HeightMax=%d\n",
           __LINE__, T(type), width, height, plane_w, plane_h);
    return CC_DISP_ERR_PARAMETER;
  }
  if (width > plane_w) width = plane_w;
  // Recorded only for a group that came with a management record; otherwise the size goes to the
  // renderer without being kept here.
  if (gDataFlg[type]) {
    gCaptionInfo[type].mngWidth = static_cast<uint16_t>(width);
    gCaptionInfo[type].mngHeight = static_cast<uint16_t>(height);
  }
  CC_Arib_window_set_usize(T(type), width, height);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Ssm(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Ssm", false, true, &result)) return result;
  const uint32_t dots = entry[1];
  // Only these five sizes reach the renderer. The second parameter of this control is not read.
  const bool accepted = dots == 16 || dots == 20 || dots == 24 || dots == 30 || dots == 36;
  if (gDataFlg[type]) gCaptionInfo[type].mngFontSize = accepted ? static_cast<uint16_t>(dots) : 255;
  if (!accepted) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SSM Normal Font Size Error : CcType=%d Size=%d\n", __LINE__, T(type),
           static_cast<int>(dots));
    return CC_DISP_ERR_PARAMETER;
  }
  CC_Arib_text_ssm(T(type), static_cast<int>(dots));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Shs(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Shs", false, true, &result)) return result;
  // The character spacing is taken from the low 16 bits, so it always fits the 16-bit field it may
  // be stored in.
  const uint32_t dots = Low(entry[1]);
  if (gDataFlg[type]) gCaptionInfo[type].mngCharSpace = static_cast<uint16_t>(dots);
  CC_Arib_text_shs(T(type), static_cast<int>(dots));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Svs(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Svs", false, true, &result)) return result;
  // Handled as in Shs, but for the line spacing.
  const uint32_t dots = Low(entry[1]);
  if (gDataFlg[type]) gCaptionInfo[type].mngLineSpace = static_cast<uint16_t>(dots);
  CC_Arib_text_svs(T(type), static_cast<int>(dots));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Sdp(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Sdp", false, true, &result)) return result;
  int plane_w = 0, plane_h = 0;
  result = PlaneOf(type, &plane_w, &plane_h);
  if (result != CC_RESULT_OK) return result;
  const int x = static_cast<int32_t>(entry[1]);
  const int y = static_cast<int32_t>(entry[2]);
  // Positions on the far edge itself, such as x = 960 on a 960 plane, are accepted. A position
  // outside is logged yet returns CC_RESULT_OK, so the old position stays and the rest of the body
  // is still handled, unlike a bad size in Sdf.
  if (x < 0 || y < 0 || x > plane_w || y > plane_h) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SDP Window Position Error : CcType=%d X=%d Y=%d XMax=%d YMax=%d\n", __LINE__, T(type),
           x, y, plane_w, plane_h);
    return CC_RESULT_OK;
  }
  if (gDataFlg[type]) {
    gCaptionInfo[type].mngPosX = static_cast<uint16_t>(x);
    gCaptionInfo[type].mngPosY = static_cast<uint16_t>(y);
  }
  CC_Arib_window_set_uposition(T(type), x, y);
  return CC_RESULT_OK;
}

// Not gated by roll-up or scrolling. Parameter 0 switches the ornament off with 255 as filler for
// the colour; 1 switches it on with a colour from the table.
uint32_t _CCDisp_Arib_8BitCode_Orn(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  if (entry[1] == 0) {
    CC_Arib_text_orn(T(type), 0, 255, 255, 255, 255);
    return CC_RESULT_OK;
  }
  if (entry[1] != 1) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_ORN Error : CcType=%d Number=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  // Indexes the whole colour table directly, without regard to the palette chosen by the colour
  // control. The limit check must come before the table is read.
  const uint32_t index = Low(entry[2]);
  if (index >= CC_CLUT_ENTRIES) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_ORN Index Error : CcType=%d Index=%d\n", __LINE__, T(type), static_cast<int>(index));
    return CC_DISP_ERR_PARAMETER;
  }
  const uint16_t* c = gClut[index];
  CC_Arib_text_orn(T(type), 1, c[0], c[1], c[2], c[3]);
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Scr(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  // Scrolling itself must not block this control, otherwise mode 0 could not end it.
  if (!Gate(type, "Scr", true, false, &result)) return result;
  const uint32_t mode = entry[1];
  const uint32_t speed = entry[2];
  if (mode > 4) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SCR Scroll Type Error : CcType=%d Number=0x%02x\n", __LINE__, T(type), mode);
    return CC_DISP_ERR_PARAMETER;
  }
  if (speed >= 0x10000) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_SCR Scroll Scroll Speed Error : CcType=%d Speed=%ld Max=%d\n", __LINE__, T(type),
           static_cast<long>(speed), 65535);
    return CC_DISP_ERR_PARAMETER;
  }
  CaptionDispInfo& info = gCaptionInfo[type];
  // Clearing the flag makes the controls that were ignored while scrolling work again from the
  // next entry on.
  if (mode == 0) {
    info.scrollFlag = 0;
    CC_Arib_text_scr(T(type), 0, 120);
    return CC_RESULT_OK;
  }
  // The renderer is brought to a plain state before scrolling starts: position 0,0, then flashing,
  // underline, highlight and raster colour off. This has to happen now, because the handlers of
  // these controls ignore them once scrollFlag is set.
  CC_Arib_text_position_control(T(type), 7, 0, 0, 0, 0);
  CC_Arib_text_flc(T(type), 0);
  CC_Arib_text_under_line(T(type), 0);
  CC_Arib_text_hlc(T(type), 0, 0, 0, 0);
  CC_Arib_text_rcs(T(type), 0, 0, 0, 0);
  info.scrollFlag = 1;
  CC_Arib_text_scr(T(type), static_cast<int>(mode), static_cast<int>(speed & 0xFFFF));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Pra(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Pra", true, false, &result)) return result;
  // Play numbers run from 0 to 13. The renderer call takes no caption type, so the number alone
  // identifies the request.
  if (entry[1] > 13) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_PRA Play Number Error : CcType=%d Number=0x%02x\n", __LINE__, T(type), entry[1]);
    return CC_DISP_ERR_PARAMETER;
  }
  CC_Arib_text_pra(static_cast<int>(entry[1]));
  return CC_RESULT_OK;
}

uint32_t _CCDisp_Arib_8BitCode_Rcs(uint32_t type, const uint32_t* entry) {
  CC_NULL_ENTRY(entry, type);
  uint32_t result;
  if (!Gate(type, "Rcs", true, true, &result)) return result;
  // Like Orn, this takes a direct index into the whole table, checked against its size before use.
  const uint32_t index = Low(entry[1]);
  if (index >= CC_CLUT_ENTRIES) {
    CC_LOG(0, "[%4.4d] ARIB_CSI_RCS Index Number Error : CcType=%d Number=%d\n", __LINE__, T(type),
           static_cast<int>(index));
    return CC_DISP_ERR_PARAMETER;
  }
  const uint16_t* c = gClut[index];
  CC_Arib_text_rcs(T(type), c[0], c[1], c[2], c[3]);
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ the walks

int _CCDisp_Arib_8BitCode_Cs(uint32_t type) {
  CC_LOG(7, "[%4.4d] CC_Arib_text_clearscreen CALL!! CcType=%d\n", __LINE__, T(type));
  CC_Arib_text_clearscreen(T(type));
  return CC_RESULT_OK;
}

// Walks the blocks of one statement body in order. The first error ends the walk and is returned,
// but the controls and text already handled are not undone. An empty body is a success.
int _CCDisp_Arib_8BitCode_Parse(uint32_t type, const uint8_t* body, uint32_t bodyLength) {
  if (!body) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, T(type));
    return CC_DISP_ERR_NULL_POINTER;
  }
  if (bodyLength == 0) return CC_RESULT_OK;
  if (bodyLength >= 8) {
    const uint32_t count = Word(body);
    const uint32_t length = Word(body + 4);
    // ReadBlock would refuse such a first block as well; testing here gives the mismatch a log
    // line that names both values.
    if ((count == 0) != (length == 0)) {
      CC_LOG(0, "[%4.4d] Body Size Error! CcType=%d ControlCount=%lu ControlLength=%lu\n", __LINE__, T(type),
             static_cast<unsigned long>(count), static_cast<unsigned long>(length));
      return CC_DISP_ERR_PARAMETER;
    }
  }
  uint32_t offset = 0;
  while (offset < bodyLength) {
    Block block;
    // The block is checked whole before its first control runs, so a malformed block has no
    // partial effect, though earlier blocks have already been carried out.
    if (!ReadBlock(body, bodyLength, offset, &block)) {
      CC_LOG(0, "[%4.4d] Code Block Error : CcType=%d Offset=%lu Length=%lu\n", __LINE__, T(type),
             static_cast<unsigned long>(offset), static_cast<unsigned long>(bodyLength));
      return CC_DISP_ERR_PARAMETER;
    }
    // ReadBlock has proved that the entries fill this area exactly, which is why the unchecked
    // Word can be used from here on.
    const uint8_t* at = block.controls;
    for (uint32_t i = 0; i < block.count; i++) {
      // The entry's words, copied: the id and up to two parameters (the rest are not read).
      uint32_t entry[3] = {Word(at), 0, 0};
      const uint32_t params = CC_CONTROL_PARAMS(entry[0]);
      // Absent parameters stay 0, so a handler may read entry[1] and entry[2] for any id.
      for (uint32_t p = 0; p < params && p < 2; p++) entry[1 + p] = Word(at + 4 + 4 * p);
      // Advances by the size of the full entry, including parameters beyond the two that were
      // copied.
      at += CC_CONTROL_ENTRY_SIZE(entry[0]);
      const Handler handler = HandlerOf(entry[0]);
      if (!handler) {
        CC_LOG(0, "[%4.4d] Control Id Error : CcType=%d Id=0x%08x\n", __LINE__, T(type), entry[0]);
        return CC_DISP_ERR_CONTROL_ID;
      }
      const uint32_t result = handler(type, entry);
      if (result != CC_RESULT_OK) {
        CC_LOG(0, "[%4.4d] 8BitCode Parse Error1 : CcType=%d Id=0x%08x DispErrCode=%ld\n", __LINE__, T(type), entry[0],
               static_cast<long>(result));
        return static_cast<int>(result);
      }
    }
    // The text comes after all controls of its block, so it is drawn with the state they left. Its
    // result is not used; a text cut short does not end the body.
    if (block.textLength) _CCDisp_Arib_8BitCode_Text(type, block.text);
    // The last block may come without its padding. A body of 21 bytes holds a block whose padded
    // size is 24, so adding it would run past the end; the walk stops here instead.
    if (block.size > bodyLength - offset) break;
    offset += block.size;
  }
  return CC_RESULT_OK;
}

// Reads a count of codes, then for each code two code bytes and a number of fonts, each font with
// its header and pattern. Patterns are registered as they are met, so those before an error remain
// with the renderer.
int _CCDisp_Arib_Drcs_Entry(uint32_t type, uint32_t unitParameter, const uint8_t* unitData, uint32_t unitLength) {
  if (!unitData) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, T(type));
    return CC_DISP_ERR_NULL_POINTER;
  }
  if (unitParameter != CC_UNIT_DRCS_1BYTE && unitParameter != CC_UNIT_DRCS_2BYTE) {
    CC_LOG(0, "[%4.4d]DRCS Unit Id Error : CcType=%d i=%d Id=0x%02x\n", __LINE__, T(type), 0, unitParameter);
    return CC_DISP_ERR_UNIT_ID;
  }
  const int kind = unitParameter == CC_UNIT_DRCS_1BYTE ? 1 : 2;
  // Keeps patterns that came with a management record apart from those of plain data groups: group
  // 1 for the former, 2 for the latter.
  const int group = gDataFlg[type] ? 1 : 2;
  plat::ByteReader r(unitData, unitLength);
  const uint32_t codes = r.U8();
  for (uint32_t i = 1; i <= codes && r.ok(); i++) {
    const uint8_t code1 = r.U8();
    const uint8_t code2 = r.U8();
    const uint32_t fonts = r.U8();
    // Running out of data only leaves the loops; the check after them turns it into the error
    // result.
    if (!r.ok()) break;
    const bool second_ok = code2 >= 0x21 && code2 <= 0x7E;
    // For one-byte DRCS the first byte names the set, 0x41 to 0x4F, and the second is the
    // character. For two-byte DRCS both bytes are the character and range from 0x21 to 0x7E.
    if (kind == 1 && (code1 < 0x41 || code1 > 0x4F || !second_ok)) {
      CC_LOG(0, "[%4.4d]1BYTE DRCS CODE Error : CcType=%d i=%d Code1=%x Code2=%x\n", __LINE__, T(type), i, code1, code2);
      return CC_DISP_ERR_STATE;
    }
    if (kind == 2 && (code1 < 0x21 || code1 > 0x7E || !second_ok)) {
      CC_LOG(0, "[%4.4d]2BYTE DRCS CODE Error : CcType=%d i=%d Code1=%x Code2=%x\n", __LINE__, T(type), i, code1, code2);
      return CC_DISP_ERR_STATE;
    }
    for (uint32_t j = 1; j <= fonts; j++) {
      // Only the low nibble of this byte is the mode; the high nibble is ignored.
      const uint8_t mode = r.U8() & 0x0F;
      const uint8_t depth = r.U8();
      const uint8_t width = r.U8();
      const uint8_t height = r.U8();
      // Leaves the font loop only; the loop over the codes ends too, because its condition tests
      // the reader.
      if (!r.ok()) break;
      if (mode != 1) {
        CC_LOG(0, "[%4.4d]Mode Error : CcType=%d j=%d Mode=0x%x\n", __LINE__, T(type), j, mode);
        return CC_DISP_ERR_STATE;
      }
      if (depth != 2) {
        CC_LOG(0, "[%4.4d]Depth Error : CcType=%d j=%d Depth=0x%x\n", __LINE__, T(type), j, depth);
        return CC_DISP_ERR_STATE;
      }
      if (!DrcsSize(width)) {
        CC_LOG(0, "[%4.4d]Width Error : CcType=%d j=%d Width=%d\n", __LINE__, T(type), j, width);
        return CC_DISP_ERR_STATE;
      }
      if (!DrcsSize(height)) {
        CC_LOG(0, "[%4.4d]Height Error : CcType=%d j=%d Height=%d\n", __LINE__, T(type), j, height);
        return CC_DISP_ERR_STATE;
      }
      // Two bits for each dot, rounded up to whole bytes: 36 by 36 takes 324 bytes, and 15 by 15
      // has 450 bits and takes 57.
      const uint32_t bytes = (width * height * 2u + 7) / 8;
      const uint8_t* pattern = r.Bytes(bytes);
      if (!r.ok()) break;
      CC_Arib_text_drcs_entry(T(type), group, kind, code1, code2, 2, width, height, pattern);
    }
  }
  if (!r.ok()) {
    CC_LOG(0, "[%4.4d] DRCS Data Error : CcType=%d Length=%lu\n", __LINE__, T(type), static_cast<unsigned long>(unitLength));
    return CC_DISP_ERR_PARAMETER;
  }
  return CC_RESULT_OK;
}

int _CCDisp_Arib_Bitmap(uint32_t type, const uint8_t* unitData, uint32_t unitLength) {
  if (!unitData) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, T(type));
    return CC_DISP_ERR_NULL_POINTER;
  }
  // The header is decoded for the log alone, so it needs at least 5 bytes. A shorter unit is still
  // passed to the renderer together with its length.
  if (unitLength >= 5)
    CC_LOG(7, "[%4.4d] CC_Arib_text_draw_bitmap CALL!! CcType=%d X=%d Y=%d ColorNum=%d\n", __LINE__, T(type),
           static_cast<int16_t>(plat::LoadBe16(unitData)), static_cast<int16_t>(plat::LoadBe16(unitData + 2)),
           unitData[4]);
  // Holds a pointer into the unit, not a copy, and lives on the stack for the length of the call.
  const CC_Arib_bitmap bitmap = {unitData, unitLength};
  CC_Arib_text_draw_bitmap(T(type), &bitmap);
  return CC_RESULT_OK;
}

// Prepares the state for the group, then walks its units: a u32 total, followed by units of u32
// length, u32 parameter and data padded to four bytes. The first failing unit ends the walk, and
// units before it stay presented.
int CcDispParseUnitGroup(uint32_t type, const CCManagementRecord* management, const uint8_t* group,
                         uint32_t groupSize) {
  if (!CcValidType(type) || !group) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, T(type));
    return CC_DISP_ERR_NULL_POINTER;
  }
  CaptionDispInfo& info = gCaptionInfo[type];
  if (management) {
    // From here on STOP, CLEAR and TIMEOUT may clear the screen. A later group without a record
    // does not take this back.
    gRcvManageFlg[type] = 1;
    gDataFlg[type] = 1;
    // Copied before the initialisation, which works on this copy; the roll-up and language lookups
    // of the handlers read it too.
    info.mngSummary = *management;
    // All bits set means that no control has given a value yet. Handlers fill these fields while
    // this group is walked.
    info.mngFormat = kUnset8;
    info.mngWidth = info.mngHeight = info.mngPosX = info.mngPosY = 0xFFFF;
    info.mngFontSize = info.mngCharSpace = info.mngLineSpace = 0xFFFF;
    // A new record ends scrolling. The screen is cleared only if text was scrolling; otherwise
    // what is displayed stays for now.
    if (info.scrollFlag) ClearAndShow(type);
    info.scrollFlag = 0;
    const uint32_t init = CCCom_Arib_InitOperation(type, &info.mngSummary, CAP_INIT_REVISE_CONTROL);
    if (init != CC_RESULT_OK && init != CC_ERR_LANGUAGE) {
      CC_LOG(0, "[%4.4d] CAP_INIT_REVISE_CONTROL Init Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type),
             static_cast<long>(init));
      return CC_DISP_ERR_INIT_REVISE;
    }
  } else {
    // The management copy from earlier is kept and used for the initialisation, so plain data
    // follows the last record.
    gDataFlg[type] = 0;
    info.formatNoMng = kUnset8;
    const uint32_t init = CCCom_Arib_InitOperation(type, &info.mngSummary, CAP_INIT_RECEIVE_DATA);
    if (init != CC_RESULT_OK && init != CC_ERR_LANGUAGE) {
      CC_LOG(0, "[%4.4d] CAP_INIT_RECEIVE_DATA Init Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type),
             static_cast<long>(init));
      return CC_DISP_ERR_INIT_RECEIVE;
    }
  }
  plat::ByteReader r(group, groupSize);
  const uint32_t total = Word(r);
  // The total may be smaller than the block that holds it; bytes after it are not looked at.
  if (!r.ok() || total > r.remaining()) {
    CC_LOG_LIMITED(0, "[%4.4d] Unit Group Size Error : CcType=%d Total=%lu Size=%lu\n", __LINE__, T(type),
           static_cast<unsigned long>(total), static_cast<unsigned long>(groupSize));
    return CC_DISP_ERR_PARAMETER;
  }
  plat::ByteReader units(group + 4, total);
  while (units.remaining() > 0) {
    const uint32_t length = Word(units);
    const uint32_t parameter = Word(units);
    const uint8_t* data = units.Bytes(length);
    // One check covers both header words and the data, since a failed read leaves the reader not
    // ok.
    if (!units.ok()) {
      CC_LOG(0, "[%4.4d] Unit Size Error : CcType=%d Length=%lu\n", __LINE__, T(type), static_cast<unsigned long>(length));
      return CC_DISP_ERR_PARAMETER;
    }
    // Data of length 5 is followed by 3 bytes of padding, length 8 by none. The last unit may end
    // without it, so the skip is limited to what remains.
    units.Skip(std::min<size_t>((4 - length % 4) % 4, units.remaining()));
    int result = CC_RESULT_OK;
    switch (parameter) {
      case CC_UNIT_STATEMENT_BODY:
        // Without a record, each statement body starts from a freshly initialised state. With one,
        // the state set up at the start of the group carries on from body to body. The inner break
        // leaves the switch, and the result is tested below it.
        if (!gDataFlg[type]) {
          const uint32_t init = CCCom_Arib_InitOperation(type, &info.mngSummary, CAP_INIT_STATE_BODY);
          if (init != CC_RESULT_OK && init != CC_ERR_LANGUAGE) {
            CC_LOG(0, "[%4.4d] DATA_UNIT_STATE_BODY Init Error : CcType=%d ComErrCode=%ld\n", __LINE__, T(type),
                   static_cast<long>(init));
            result = CC_DISP_ERR_INIT_STATE_BODY;
            break;
          }
        }
        result = _CCDisp_Arib_8BitCode_Parse(type, data, length);
        break;
      case CC_UNIT_DRCS_1BYTE:
      case CC_UNIT_DRCS_2BYTE: result = _CCDisp_Arib_Drcs_Entry(type, parameter, data, length); break;
      case CC_UNIT_BITMAP: result = _CCDisp_Arib_Bitmap(type, data, length); break;
      default:
        CC_LOG(0, "[%4.4d] Unit Id Error : CcType=%d Id=0x%02x\n", __LINE__, T(type), parameter);
        result = CC_DISP_ERR_UNIT_ID;
        break;
    }
    if (result != CC_RESULT_OK) {
      CC_LOG(0, "[%4.4d] Message Parse Error:CcType=%d UnitId=0x%02x DispErrCode=%ld\n", __LINE__, T(type), parameter,
             static_cast<long>(result));
      return result;
    }
    // Plain data is shown as soon as a unit that draws has been handled. DRCS units only register
    // patterns, and a group with a record is not shown from here.
    if (!gDataFlg[type] && (parameter == CC_UNIT_STATEMENT_BODY || parameter == CC_UNIT_BITMAP))
      CC_Arib_text_show(T(type));
  }
  return CC_RESULT_OK;
}

// Takes the two words of a PARSE message: the first is nonzero when a management record goes with
// the group, the second identifies the unit group and is resolved to its address and size.
int _CCDisp_Arib_Message_Parse(uint32_t type, const uint32_t* parseData) {
  if (!parseData || !CcValidType(type)) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d\n", __LINE__, T(type));
    return CC_DISP_ERR_NULL_POINTER;
  }
  void* block = nullptr;
  uint32_t size = 0;
  if (CCCom_Arib_GetPESPtr(type, parseData[1], &block, &size) != CC_RESULT_OK) {
    CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d UnitGroup=0x%08x\n", __LINE__, T(type), parseData[1]);
    return CC_DISP_ERR_NULL_POINTER;
  }
  // Without a record in the decoder, a group announced as having one is refused before any display
  // state changes.
  if (parseData[0]) {
    // A whole copy of the record in force, taken under the decoder's lock.
    CCManagementRecord record;
    if (CCDec_Arib_GetManagement(type, &record) != CC_RESULT_OK) {
      CC_LOG(0, "[%4.4d] Null Pointer Error : CcType=%d no management data\n", __LINE__, T(type));
      return CC_DISP_ERR_NULL_POINTER;
    }
    return CcDispParseUnitGroup(type, &record, static_cast<const uint8_t*>(block), size);
  }
  return CcDispParseUnitGroup(type, nullptr, static_cast<const uint8_t*>(block), size);
}

// ------------------------------------------------------------------ the thread

void CcDispReset(uint32_t type) {
  if (!CcValidType(type)) return;
  gRcvManageFlg[type] = 0;
  gDataFlg[type] = 0;
  // Filling with 0xFF makes each designation -1 and puts the invocations outside 0 to 3, so
  // Invoked finds no set until one is initialised, designated or called by a macro.
  std::memset(&gCaptionInfo[type], 0xFF, sizeof gCaptionInfo[type]);
  // The palette and the scroll flag need real zeros, so they must be set after the fill; a flag of
  // 0xFF would count as scrolling.
  gCaptionInfo[type].paletteNo = 0;
  gCaptionInfo[type].scrollFlag = 0;
}

// Thread entry for one caption type. The argument points to an int32_t that is read once at the
// start and must still be valid then. An invalid type ends the thread before it registers or
// touches a queue.
void* CCDisp_Arib_Start(void* args) {
  if (!args) {
    CC_LOG(0, "[%4.4d] Null Pointer Error\n", __LINE__);
    return nullptr;
  }
  const uint32_t type = static_cast<uint32_t>(*static_cast<const int32_t*>(args));
  if (!CcValidType(type)) {
    CC_LOG(0, "[%4.4d] CCType Error : CcType=%d\n", __LINE__, T(type));
    return nullptr;
  }
  // Selects the queue pair and the names. The two types use separate queues, so each thread sees
  // only the messages of its own type.
  const bool caption = type == CC_TYPE_CAPTION;
  char watchdog_name[32];
  std::snprintf(watchdog_name, sizeof watchdog_name, "BASE CCDisp%s", caption ? "0" : "1");
  // 0 means that registration failed. The thread then runs without a watchdog, and the later
  // watchdog calls are skipped.
  const int watchdog = Corv_Utility_Mont_RegisterThread(watchdog_name);
  if (!watchdog) std::printf("Failed to register %s\n", watchdog_name);
  const int32_t receive_qid = caption ? CCDISP_MS_QID : CCDISP_MS_QID2;
  const int32_t reply_qid = caption ? CCDEC_MS_QID : CCDEC_MS_QID2;
  std::printf("CCDisp_Arib_Start(%s), pid=%d\n", caption ? "CC" : "SD", static_cast<int>(getpid()));
  std::fflush(stdout);
  plat::NameThread(caption ? "CC_Disp" : "SD_Disp");
  CC_LOG(7, "[%4.4d] CCType:%s RcvQueId=%d SndQueId=%d\n", __LINE__, CcTypeName(type), receive_qid, reply_qid);
  CcDispReset(type);

  // A failed send is only logged; the loop goes on to the next message.
  auto reply = [&](int32_t msg, const void* data, int32_t size) {
    const int r = Arib_MessageSend(reply_qid, msg, data, size);
    if (r != ARIB_SUCCESS)
      CC_LOG(0, "[%4.4d] Message Send Error : CcType=%d ReturnType=%ld\n", __LINE__, T(type), static_cast<long>(r));
  };
  uint8_t buffer[ARIB_MSG_MAX_DATA];
  for (;;) {
    if (watchdog) Corv_Utility_Mont_ResetTick(watchdog);
    // Cleared for each message, so that a short one cannot leave bytes of its predecessor in the
    // buffer.
    std::memset(buffer, 0, sizeof buffer);
    int32_t msg = 0;
    // Goes in as the capacity of the buffer and comes back as the received size, so it must be set
    // again on each round.
    int32_t size = sizeof buffer;
    const int received = Arib_MessageReceive(receive_qid, &msg, buffer, &size);
    if (received != ARIB_SUCCESS) {
      // The base library's stop removes the queues: the thread leaves with them.
      struct msqid_ds ds;
      // Tells a queue that is gone from a passing error: if its status can no longer be read, or
      // the base library is stopping, the loop ends. Otherwise the receive is tried again.
      if (COM_Arib_TaskStopping() || receive_qid < 0 || msgctl(receive_qid, IPC_STAT, &ds) != 0) break;
      CC_LOG(0, "Message Recive Error! ReturnType=%ld\n", static_cast<long>(received));
      continue;
    }
    bool end = false;
    switch (msg) {
      case MSGTYPE_CC_DISP_START:
        CC_LOG(7, "[%4.4d] MSGTYPE_CC_DISP_START CcType=%d\n", __LINE__, T(type));
        // Until the next management record arrives, STOP, CLEAR and TIMEOUT leave the screen
        // alone. The rest of the display state is kept.
        gRcvManageFlg[type] = 0;
        reply(MSGTYPE_CC_DISP_START_ACK, nullptr, 0);
        break;
      case MSGTYPE_CC_DISP_PARSE: {
        CC_LOG(7, "[%4.4d] MSGTYPE_CC_DISP_PARSE CcType=%d\n", __LINE__, T(type));
        if (size != CC_DISP_PARSE_MSG_SIZE) {
          // Not one the decoder sent: it lends no unit group, so nothing is handed back.
          CC_LOG(0, "[%4.4d] PARSE Size Error : CcType=%d Size=%d\n", __LINE__, T(type), static_cast<int>(size));
          break;
        }
        uint32_t words[2];
        // Copied out because the byte buffer need not be aligned for 32-bit words.
        std::memcpy(words, buffer, sizeof words);
        // The result is not used: the acknowledgement follows even after a failed parse, since the
        // decoder needs its unit group back. words[1] tells it which one.
        _CCDisp_Arib_Message_Parse(type, words);
        reply(MSGTYPE_CC_DISP_PARSE_ACK, &words[1], CC_DISP_PARSE_ACK_SIZE);
        break;
      }
      case MSGTYPE_CC_DISP_STOP:
        CC_LOG(7, "[%4.4d] MSGTYPE_CC_DISP_STOP CcType=%d\n", __LINE__, T(type));
        // Clears the screen and ends scrolling at the renderer, but only if a record was presented
        // since START. The acknowledgement is sent in both cases.
        if (gRcvManageFlg[type]) {
          ClearAndShow(type);
          CC_Arib_text_scr(T(type), 0, 0);
        }
        reply(MSGTYPE_CC_DISP_STOP_ACK, nullptr, 0);
        break;
      // Leaves the loop without an acknowledgement. The flag is needed because a break inside the
      // switch would only leave the switch.
      case MSGTYPE_CC_DISP_END:
        CC_LOG(7, "[%4.4d] MSGTYPE_CC_DISP_END CcType=%d\n", __LINE__, T(type));
        end = true;
        break;
      case MSGTYPE_CC_DISP_CLEAR:
      case MSGTYPE_CC_DISP_TIMEOUT:
        CC_LOG(7, "[%4.4d] %s CcType=%d\n", __LINE__,
               msg == MSGTYPE_CC_DISP_CLEAR ? "MSGTYPE_CC_DISP_CLEAR" : "MSGTYPE_CC_DISP_TIMEOUT", T(type));
        // Neither message is acknowledged, and scrollFlag keeps its value, so a scroll in progress
        // is not ended here.
        if (gRcvManageFlg[type]) ClearAndShow(type);
        break;
      default:
        CC_LOG(0, "[%4.4d] Message Type Error : CcType=%d mtype=%d\n", __LINE__, T(type), static_cast<int>(msg));
        break;
    }
    if (end) break;
  }
  // Both ways out of the loop, END and a removed queue, pass here, so the watchdog stops expecting
  // ticks from this thread.
  if (watchdog) Corv_Utility_Mont_UnregisterThread(watchdog);
  return nullptr;
}

}  // extern "C"
