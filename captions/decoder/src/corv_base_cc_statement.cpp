// Caption statements: the statement header checked against the caption type, the management
// data in force and the user's language and mute choice; and the statement body of 8-unit code
// cut into code blocks (the controls before a text run, parsed into control entries, then the
// run's bytes), with the designations, locking and single shifts and default macros followed so
// that 2-byte characters stay whole. The code blocks are written straight into the caller's room.
#include <cstring>

#include "cc_internal.h"
#include "platform/bytes.h"

// The default macros 0x60-0x6F: the sets of G0-G3 (G0 into GL, G2 into GR after each).
const uint16_t kCcDefaultMacros[16][4] = {
    {CC_SET_KANJI, CC_SET_ALPHANUMERIC, CC_SET_HIRAGANA, CC_SET_MACRO},   // 0x60
    {CC_SET_KANJI, CC_SET_KATAKANA, CC_SET_HIRAGANA, CC_SET_MACRO},       // 0x61
    {CC_SET_KANJI, CC_SET_DRCS(1), CC_SET_HIRAGANA, CC_SET_MACRO},        // 0x62
    {CC_SET_MOSAIC_A, CC_SET_MOSAIC_C, CC_SET_MOSAIC_D, CC_SET_MACRO},    // 0x63
    {CC_SET_MOSAIC_A, CC_SET_MOSAIC_B, CC_SET_MOSAIC_D, CC_SET_MACRO},    // 0x64
    {CC_SET_MOSAIC_A, CC_SET_DRCS(1), CC_SET_MOSAIC_D, CC_SET_MACRO},     // 0x65
    {CC_SET_DRCS(1), CC_SET_DRCS(2), CC_SET_DRCS(3), CC_SET_MACRO},       // 0x66
    {CC_SET_DRCS(4), CC_SET_DRCS(5), CC_SET_DRCS(6), CC_SET_MACRO},       // 0x67
    {CC_SET_DRCS(7), CC_SET_DRCS(8), CC_SET_DRCS(9), CC_SET_MACRO},       // 0x68
    {CC_SET_DRCS(10), CC_SET_DRCS(11), CC_SET_DRCS(12), CC_SET_MACRO},    // 0x69
    {CC_SET_DRCS(13), CC_SET_DRCS(14), CC_SET_DRCS(15), CC_SET_MACRO},    // 0x6A
    {CC_SET_KANJI, CC_SET_DRCS(2), CC_SET_HIRAGANA, CC_SET_MACRO},        // 0x6B
    {CC_SET_KANJI, CC_SET_DRCS(3), CC_SET_HIRAGANA, CC_SET_MACRO},        // 0x6C
    {CC_SET_KANJI, CC_SET_DRCS(4), CC_SET_HIRAGANA, CC_SET_MACRO},        // 0x6D
    {CC_SET_KATAKANA, CC_SET_HIRAGANA, CC_SET_ALPHANUMERIC, CC_SET_MACRO}, // 0x6E
    {CC_SET_ALPHANUMERIC, CC_SET_MOSAIC_A, CC_SET_DRCS(1), CC_SET_MACRO}, // 0x6F
};

namespace {

const char kCcSource[] = "src/corv_base_cc_decode";

constexpr uint32_t kMaxBody = 32768;
constexpr uint32_t kEntryRoom = 20;

// Code blocks written into the caller's room: each a control count, a control length, the
// entries, a text length, the text and its padding.
class BlockWriter {
 public:
  // The writer keeps the caller's buffer without owning it, and pos_ never passes room_, so size()
  // is the number of bytes laid down so far.
  BlockWriter(uint8_t* out, uint32_t room) : out_(out), room_(room) {}

  bool ok() const { return ok_; }
  uint32_t size() const { return pos_; }
  // Offset 0 can stand for "no text yet" because each block starts with an 8-byte head, so a real
  // text length field lies at 8 or later.
  bool HasText() const { return open_ && text_at_ != 0; }

  // Entries may only be added before the block's text starts. The body decoder keeps to this by
  // closing a block that has text before it handles a control.
  void Control(const uint32_t* entry, uint32_t size) {
    Open();
    if (!Room(size)) return;
    std::memcpy(out_ + pos_, entry, size);
    pos_ += size;
    count_++;
    control_length_ += size;
  }
  void Text(const uint8_t* bytes, uint32_t n) {
    Open();
    // The first text of a block reserves 4 bytes for the text length, which Close() fills in.
    // Later calls append behind it, so a run may arrive a byte or two at a time.
    if (!text_at_) {
      if (!Room(4)) return;
      text_at_ = pos_;
      pos_ += 4;
    }
    if (!Room(n)) return;
    std::memcpy(out_ + pos_, bytes, n);
    pos_ += n;
    text_length_ += n;
  }
  // Closes the block being written (a block with neither controls nor text is not written).
  void Close() {
    if (!open_ || !ok_) return;
    // A block with controls alone still gets a text length field, holding 0, so every closed block
    // has the same layout.
    if (!text_at_) {
      if (!Room(4)) return;
      text_at_ = pos_;
      pos_ += 4;
    }
    // Pads the text to a multiple of four: 5 bytes give (4 - 1) & 3 = 3, while 8 bytes give (4 -
    // 0) & 3 = 0. The stored text length leaves the padding out. With 12 bytes of entries and 5 of
    // text, the block takes 8 + 12 + 4 + 5 + 3 = 32 bytes.
    const uint32_t padding = (4 - (text_length_ & 3)) & 3;
    if (!Room(padding)) return;
    std::memset(out_ + pos_, 0, padding);
    pos_ += padding;
    // The head is written last, into the space Open() reserved, because the count and length are
    // known only now. memcpy puts no alignment demand on the caller's buffer.
    const uint32_t head[2] = {count_, control_length_};
    std::memcpy(out_ + start_, head, sizeof head);
    std::memcpy(out_ + text_at_, &text_length_, 4);
    open_ = false;
  }

 private:
  // Does nothing while a block is open, so Control() and Text() can both call it first. The
  // counters start afresh with each block.
  void Open() {
    if (open_ || !ok_) return;
    if (!Room(8)) return;
    start_ = pos_;
    pos_ += 8;
    open_ = true;
    count_ = control_length_ = text_length_ = 0;
    text_at_ = 0;
  }
  bool Room(uint32_t n) {
    // Comparing with the space left avoids the wrap that pos_ + n could suffer. A failure is
    // latched in ok_, so every later write is refused too and callers need to test ok() only at
    // the end.
    if (!ok_ || n > room_ - pos_) return ok_ = false;
    return true;
  }

  uint8_t* out_;
  uint32_t room_;
  uint32_t pos_ = 0;
  bool ok_ = true;
  bool open_ = false;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t control_length_ = 0;
  uint32_t text_at_ = 0;
  uint32_t text_length_ = 0;
};

// The designation and invocation state of one body: the sets of G0-G3 and the G elements
// invoked into GL and GR.
struct Designation {
  // These initial values apply anew to each body, as the decoder builds a fresh Designation per
  // call; nothing carries over from the body before.
  uint32_t g[4] = {CC_SET_KANJI, CC_SET_ALPHANUMERIC, CC_SET_HIRAGANA, CC_SET_MACRO};
  uint32_t gl = 0;
  uint32_t gr = 2;
  // Holds the GL selection to return to after a single shift; meaningful only while shift_pending
  // is true.
  uint32_t saved_gl = 0;
  bool shift_pending = false;

  // Follows a parsed control entry, keyed on its first word. Entries that touch neither
  // designation nor invocation fall through to the default and leave the state alone.
  void Apply(const uint32_t* entry) {
    switch (entry[0]) {
      case 0x000F0000: gl = 0; break;  // LS0
      case 0x000E0000: gl = 1; break;  // LS1
      case 0x001B6E00: gl = 2; break;  // LS2
      case 0x001B6F00: gl = 3; break;  // LS3
      case 0x001B7E00: gr = 1; break;  // LS1R
      case 0x001B7D00: gr = 2; break;  // LS2R
      case 0x001B7C00: gr = 3; break;  // LS3R
      case 0x021B0000:                 // designation
        // The second word picks the G element, 0x28 for G0 up to 0x2B for G3, so 0x29 sets g[1].
        // The range test keeps the index inside g.
        if (entry[1] >= 0x28 && entry[1] <= 0x2B) g[entry[1] - 0x28] = entry[2];
        break;
      default: break;
    }
  }
  void Macro(uint32_t number) {
    for (int i = 0; i < 4; i++) g[i] = kCcDefaultMacros[number][i];
    gl = 0;
    gr = 2;
  }
};

}  // namespace

// Checks run from the cheapest to those needing management data, and the first failure returns.
// Once the pointers and type have passed, the outputs are cleared, so any later failure leaves a
// null loop and length 0.
int _CCDec_Arib_DecodeStatement(uint32_t type, const CCDataGroupHeader* header, const uint8_t* statement,
                                uint32_t size, const uint8_t** loop, uint32_t* loopLength) {
  const char* name = "_CCDec_Arib_DecodeStatement";
  CC_LOG(7, "[%4.4d] _CCDec_Arib_DecodeStatement (CaptionType = %s, Statement = %p) is Called!\n", __LINE__,
         CcTypeName(type), static_cast<const void*>(statement));
  if (!header || !statement || !loop || !loopLength) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  // The type must be checked before it indexes the per-type language, mute and reception arrays
  // below.
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *loop = nullptr;
  *loopLength = 0;
  plat::ByteReader in(statement, size);
  // The top two bits of the first byte: 0x7F gives 1. The value is used only after in.ok()
  // confirms that the byte was there.
  const uint8_t tmd = in.U8() >> 6;
  if (!in.ok()) {
    CC_LOG(0, "statement data cut short: %u bytes\n", size);
    return CC_ERR_INVALID_DATA;
  }
  if (type == CC_TYPE_CAPTION && tmd != 0) {
    CC_CHECK(0, name, 3);
    CC_LOG(0, "    TMD : 0x%2.2X\n", tmd);
    return CC_ERR_INVALID_DATA;
  }
  if (type == CC_TYPE_SUPERIMPOSE && tmd > 1) {
    CC_CHECK(0, name, 4);
    CC_LOG(0, "    TMD : 0x%2.2X\n", tmd);
    return CC_ERR_INVALID_DATA;
  }
  if (tmd == 1) {
    const uint8_t* stm = in.Bytes(5);
    if (!stm) {
      CC_LOG(0, "STM cut short: statement of %u bytes\n", size);
      return CC_ERR_INVALID_DATA;
    }
    // Nine decimal digits sit in the five bytes, high half first: i = 0 and 1 read stm[0], and i =
    // 8 reads the high half of stm[4]. The low half of stm[4] is not looked at.
    for (int i = 0; i < 9; i++) {
      const uint8_t digit = (i % 2 == 0) ? stm[i / 2] >> 4 : stm[i / 2] & 0x0F;
      if (digit > 9) {
        CC_CHECK(0, name, 5);
        return CC_ERR_INVALID_DATA;
      }
    }
  }
  const uint32_t loop_length = in.U24();
  if (!in.ok()) {
    CC_LOG(0, "statement data cut short before its data unit loop\n");
    return CC_ERR_INVALID_DATA;
  }
  // An empty loop is refused as well as an oversized one. Bytes left over after the loop are
  // accepted.
  if (loop_length == 0 || loop_length > kMaxBody) {
    CC_CHECK(0, name, 6);
    CC_LOG(0, "    Data Unit Loop Length : %u\n", loop_length);
    return CC_ERR_INVALID_DATA;
  }
  if (loop_length > in.remaining()) {
    CC_LOG(0, "data unit loop of %u bytes runs past the statement (%u bytes left)\n", loop_length,
           static_cast<unsigned>(in.remaining()));
    return CC_ERR_INVALID_DATA;
  }
  const CcManagementSnapshot m = CcManagement(type);
  // The low four bits number the statement's language from 1, while language_tag counts from 0: an
  // id ending in 1 matches tag 0.
  const uint8_t number = header->data_group_id & 0x0F;
  uint8_t index = 0;
  const uint32_t found = CCCom_Arib_GetLanguageIndex(type, &m.record, gCaptionLanguage[type].load(), &index);
  if (found == CC_RESULT_OK) {
    // Guards the languages[index] access that follows.
    if (index >= 2) {
      CC_LOG(2, "buffer overflow\n");
      return CC_ERR_LANGUAGE;
    }
    if (number != m.record.languages[index].language_tag + 1) {
      CC_CHECK(7, name, 7);
      return CC_ERR_NOT_SELECTED;
    }
  } else if (found == CC_ERR_LANGUAGE) {
    // When the chosen language is not in the management data, the first language stands in: only
    // statement number 1 is accepted, and entry 0 supplies its display mode.
    if (number != 1) {
      CC_CHECK(7, name, 8);
      return CC_ERR_NOT_SELECTED;
    }
    index = 0;
  } else {
    CC_CHECK(0, name, 9);
    return CC_ERR_INVALID_DATA;
  }
  const CCLanguageInfo& entry = m.record.languages[index];
  // Bits 2 and 3 of DMF decide: a DMF of 6 gives (6 >> 2) & 3 = 1 and is not presented. Value 2
  // depends on the mute flag, 3 needs a zero condition, and 0 passes.
  switch ((entry.DMF >> 2) & 3) {
    case 1:
      CC_CHECK(7, name, 11);
      return CC_ERR_NOT_PRESENTED;
    case 2:
      if (gMuteFlag[type].load()) {
        CC_CHECK(7, name, 12);
        return CC_ERR_NOT_PRESENTED;
      }
      break;
    case 3:
      if (entry.condition != 0) {
        CC_CHECK(7, name, 13);
        return CC_ERR_INVALID_DATA;
      }
      break;
    default: break;
  }
  // Reception is marked only once every check has passed. The loop handed back points into the
  // caller's statement, so that buffer must outlive its use.
  gCCBodyReception[type] = 1;
  *loop = in.current();
  *loopLength = loop_length;
  CC_LOG(7, "[%4.4d] _CCDec_Arib_DecodeStatement is Success!\n", __LINE__);
  return CC_RESULT_OK;
}

// Walks the body once, sending each byte to text or to a control parser, while the state tells how
// many bytes a character takes. An empty body succeeds with length 0.
int _CCDec_Arib_DecodeStatementBody(uint32_t type, const uint8_t* body, uint32_t bodyLength, uint8_t* out,
                                    uint32_t* outLength) {
  const char* name = "_CCDec_Arib_DecodeStatementBody";
  if (!body || !out || !outLength) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (bodyLength > kMaxBody) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // outLength carries the room in and the size out. It is zeroed once the room is read, so a
  // failure from here on reports 0 even if part of the buffer was written.
  const uint32_t room = *outLength;
  *outLength = 0;
  BlockWriter blocks(out, room);
  Designation state;
  uint32_t i = 0;
  while (i < bodyLength && blocks.ok()) {
    const uint8_t c = body[i];
    const bool gl_byte = c >= 0x21 && c <= 0x7E;
    const bool gr_byte = c >= 0xA1 && c <= 0xFE;
    if (gl_byte || gr_byte) {
      const uint32_t set = state.g[gl_byte ? state.gl : state.gr];
      if (set == CC_SET_MACRO) {
        // Dropping the top bit lets a macro come through GL or GR: 0x61 and 0xE1 both select row 1
        // of the table. Other codes in the macro set write nothing.
        const uint8_t code = c & 0x7F;
        if (code >= 0x60 && code <= 0x6F) {
          blocks.Text(&c, 1);
          state.Macro(code - 0x60u);
        }
        i++;
      } else if (set & 0x100) {
        // Sets with bit 0x100 take two bytes, copied together so that the second is never read as
        // a character or control of its own.
        if (i + 1 < bodyLength) {
          blocks.Text(body + i, 2);
        } else {
          CC_LOG(2, "2-byte character cut by the end of the body, first byte 0x%02x dropped\n", c);
        }
        i += 2;
      } else {
        blocks.Text(&c, 1);
        i++;
      }
      // The shift ends after one whole GL character, both bytes of it for a 2-byte set. A GR
      // character in between does not use it up.
      if (gl_byte && state.shift_pending) {
        state.gl = state.saved_gl;
        state.shift_pending = false;
      }
    } else if (c == 0x19 || c == 0x1D) {  // SS2, SS3
      blocks.Text(&c, 1);
      // A second shift before any character must not save the temporary GL: with GL at 0, SS2 then
      // SS3 leaves gl = 3 and saved_gl = 0.
      if (!state.shift_pending) state.saved_gl = state.gl;
      state.gl = c == 0x19 ? 2 : 3;
      state.shift_pending = true;
      i++;
    } else if (c == 0x20 || c == 0x7F) {  // SP, DEL
      blocks.Text(&c, 1);
      i++;
    } else if (c == 0xA0 || c == 0xFF) {
      CC_LOG(0, "byte 0x%02x in the statement body\n", c);
      return CC_ERR_INVALID_DATA;
    } else {
      // A control: it opens a new block when the current one already has text.
      if (blocks.HasText()) blocks.Close();
      uint32_t entry[kEntryRoom / 4];
      // Goes in as the bytes left in the body and comes back as the bytes the control took;
      // entry_size likewise goes in as room and comes back as the entry's length.
      uint32_t code_size = bodyLength - i;
      uint32_t entry_size = kEntryRoom;
      int result;
      if (c == 0x9B)
        result = _CCDec_Arib_DecodeCsiControl(type, body + i, &code_size, entry, &entry_size);
      else if (c >= 0x80)
        result = _CCDec_Arib_DecodeC1Control(type, body + i, &code_size, entry, &entry_size);
      else
        result = _CCDec_Arib_DecodeC0Control(type, body + i, &code_size, entry, &entry_size);
      if (result != CC_RESULT_OK) return result;
      // The shifts and designations that Apply() knows start with a C0 byte, ESC included, so C1
      // and CSI entries need not be passed to it.
      if (c < 0x20 && entry_size > 0) state.Apply(entry);
      if (entry_size > 0) blocks.Control(entry, entry_size);
      // A NUL leaves no entry but still ends the text run before it.
      i += code_size > 0 ? code_size : 1;
    }
  }
  // Writes the last block, which no following control has closed. Room is tested afterwards
  // because Close() itself may run out.
  blocks.Close();
  if (!blocks.ok()) {
    CC_LOG(0, "code blocks of a %u-byte body do not fit their room of %u bytes\n", bodyLength, room);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *outLength = blocks.size();
  return CC_RESULT_OK;
}
