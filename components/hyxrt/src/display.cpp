// Frame-buffer start addresses, line pitches, windows, zoom, line buffers, plane palettes and blend
// tables, output enables and gamma.
#include <initializer_list>

#include "display_pages.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"

using hyxrt::RegPage;

namespace {

// Says which end of the 24-bit value sits in the lowest of three consecutive registers. kHighFirst
// puts bits 16 to 23 there and kLowFirst puts bits 0 to 7 there; the middle byte is in the same
// place either way.
enum Order { kHighFirst, kLowFirst };

// One start address reachable by two routes: a linear page address or a logical page number, each
// with its first register. latch marks rows whose new value has to be committed by the extra steps
// at the end of SetFBAddr.
struct FBEntry {
  uint32_t linear;
  uint8_t linear_reg;
  uint8_t logical;
  uint8_t logical_reg;
  Order order;
  bool latch;
};

// The position in this table is the public index, and GetFBAddr and SetFBAddr test some positions
// by number (8 and 9 hold full 32-bit addresses). Reordering or inserting rows therefore changes
// behaviour; new rows belong at the end, together with a change to the bound of 20.
const FBEntry kFB[21] = {
    {0x1550A000, 0xA1, 0, 0xA1, kHighFirst, false},  {0x1550A000, 0xA4, 0, 0xA4, kHighFirst, false},
    {0x1550A100, 0xA1, 3, 0xA1, kHighFirst, false},  {0x1550A100, 0xA4, 3, 0xA4, kHighFirst, false},
    {0x1550C000, 0x08, 7, 0x08, kLowFirst, true},    {0x1550C100, 0x08, 9, 0x08, kLowFirst, true},
    {0x1550C200, 0x08, 10, 0x08, kLowFirst, true},   {0x1550C300, 0x08, 11, 0x08, kLowFirst, true},
    {0x15508300, 0xC0, 1, 0xC0, kLowFirst, false},   {0x15508300, 0xC4, 1, 0xC4, kLowFirst, false},
    {0x1550A000, 0xAC, 0, 0xAC, kHighFirst, false},  {0x1550A100, 0xAC, 3, 0xAC, kHighFirst, false},
    {0x1550A000, 0xB0, 0, 0xB0, kHighFirst, false},  {0x1550A100, 0xB0, 3, 0xB0, kHighFirst, false},
    {0x1550A000, 0x00, 39, 0x00, kHighFirst, false}, {0x1550A000, 0x03, 39, 0x03, kHighFirst, false},
    {0x1550B300, 0x03, 42, 0x03, kLowFirst, false},  {0x1550C000, 0x30, 7, 0x30, kLowFirst, true},
    {0x1550C100, 0x30, 9, 0x30, kLowFirst, true},    {0x1550C200, 0x30, 10, 0x30, kLowFirst, true},
    {0x1550C300, 0x30, 11, 0x30, kLowFirst, true},
};

// Runs parallel to kPitchLogical: the same plane number picks the linear page here and the logical
// page there, so both tables must grow together with the bound of 13 in GetRowByte and SetRowByte.
const uint32_t kPitchLinear[14] = {0x1550A000, 0x1550A100, 0x1550A000, 0x1550A100, 0x1550C000,
                                   0x1550C100, 0x1550C200, 0x1550C300, 0x15508800, 0x1550A600,
                                   0x1550A800, 0x1550C000, 0x1550A000, 0x1550B300};
const uint8_t kPitchLogical[14] = {0, 3, 0, 3, 7, 9, 10, 11, 2, 0, 3, 7, 39, 42};
// Selectors stop at 10, which is the last entry of this table; GetWindow and SetWindow check that
// before WindowPage indexes it.
const uint32_t kWindowLinear[11] = {0x1550A600, 0x1550A800, 0x15509000, 0x15509100, 0x1550C000, 0x1550C100,
                                    0x1550C200, 0x1550C300, 0x15508800, 0x1550A600, 0x1550A800};
const uint8_t kWindowLogical[14] = {0, 3, 5, 6, 7, 9, 10, 11, 2, 0, 3, 7, 39, 42};
const uint32_t kPlaneLinear[4] = {0x1550C000, 0x1550C100, 0x1550C200, 0x1550C300};
// Besides PlanePage, kdSetRowByteLBLVL indexes this table with selector - 4, so entry 0 has to
// stay plane 4.
const uint8_t kPlaneLogical[4] = {7, 9, 10, 11};

bool FamilyIn(std::initializer_list<uint8_t> families) {
  uint8_t f = hyxGetChipID();
  for (uint8_t x : families)
    if (f == x) return true;
  return false;
}

// Does no range check; the callers reject an index above 20 before they come here.
RegPage FBPage(uint32_t index, bool linear) {
  return linear ? RegPage::Linear(kFB[index].linear) : RegPage::Logical(kFB[index].logical);
}
uint8_t FBReg(uint32_t index, bool linear) { return linear ? kFB[index].linear_reg : kFB[index].logical_reg; }

// Collects three bytes in the row's order and scales them to a byte address. An index above 20
// returns 0 and leaves *address alone; a null address still performs the reads and returns 1.
int GetFBAddr(uint32_t index, uint32_t* address, bool linear) {
  if (index > 20) return 0;
  const RegPage page = FBPage(index, linear);
  const uint8_t reg = FBReg(index, linear);
  page.Select();
  uint8_t b[3] = {page.Read(reg), page.Read(uint8_t(reg + 1)), page.Read(uint8_t(reg + 2))};
  uint32_t v = kFB[index].order == kHighFirst ? (uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2])
                                              : (uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
  // Rows 8 and 9 keep a fourth register with bits 24 to 31, so their value is already in bytes.
  // The other rows count 16-byte units: bytes 12, 34, 56 (hex) read high first give 0x123456,
  // which becomes 0x1234560.
  if (index == 8 || index == 9) v |= uint32_t(page.Read(uint8_t(reg + 3))) << 24;
  else v <<= 4;
  if (address) *address = v;
  return 1;
}

// Inverse of GetFBAddr. For latch rows the call blocks through two vertical sync waits; for the
// others it returns as soon as the registers are written.
int SetFBAddr(uint32_t index, uint32_t address, bool linear) {
  if (index > 20) return 0;
  const RegPage page = FBPage(index, linear);
  const uint8_t reg = FBReg(index, linear);
  uint32_t v;
  if (!linear) {
    if (index == 0 || index == 1 || index == 14 || index == 15) kdSetVyroLogicalPage(5);
    else if (index == 2 || index == 3) kdSetVyroLogicalPage(6);
  }
  page.Select();
  if (index == 8 || index == 9) {
    page.Write(uint8_t(reg + 3), uint8_t(address >> 24));
    v = address & 0xFFFFFF;
  } else {
    // Keeps bits 4 to 27, so the address should be a multiple of 16 below 0x10000000. For example,
    // 0x1234567 is stored as 0x123456 and reads back as 0x1234560.
    v = (address >> 4) & 0xFFFFFF;
  }
  const uint8_t hi = uint8_t(v >> 16), mid = uint8_t(v >> 8), lo = uint8_t(v);
  page.Write(reg, kFB[index].order == kHighFirst ? hi : lo);
  page.Write(uint8_t(reg + 1), mid);
  page.Write(uint8_t(reg + 2), kFB[index].order == kHighFirst ? lo : hi);
  // These rows are committed in two stages: first bit 0x40 of register 0x17 on the global page,
  // then bit 0x01 of 0x1F on the row's own page, with a vertical sync wait after each. The address
  // bytes must already be written at this point.
  if (kFB[index].latch) {
    const RegPage global = linear ? RegPage::Linear(0x15508100) : RegPage::Logical(16);
    global.Select();
    global.Bit(0x17, 0x40, true);
    hyxWaitForVSync();
    // The global page was selected a moment ago, so the row's own page has to be selected again
    // before its register 0x1F is touched.
    page.Select();
    page.Bit(0x1F, 0x01, true);
    hyxWaitForVSync();
  }
  return 1;
}

RegPage PitchPage(uint32_t plane, bool linear) {
  return linear ? RegPage::Linear(kPitchLinear[plane]) : RegPage::Logical(kPitchLogical[plane]);
}

// Returns the pitch in bytes, stored in units of 16: a field of 120 gives 1920. An unknown plane
// returns 0, which a caller can't tell from a stored pitch of zero.
int GetRowByte(uint32_t plane, bool linear) {
  if (plane > 13) return 0;
  const RegPage page = PitchPage(plane, linear);
  page.Select();
  uint32_t units;
  // Planes 12 and 13 use the same two registers with the roles swapped: plane 12 has its top four
  // bits in register 6, plane 13 has them in register 7. SetRowByte must mirror this choice.
  if (plane <= 3) units = page.Word(0xA7) & 0x0FFF;
  else if (plane == 12) units = uint32_t(page.Read(6) & 0x0F) << 8 | page.Read(7);
  else if (plane == 13) units = uint32_t(page.Read(7) & 0x0F) << 8 | page.Read(6);
  else units = page.Word(0x0C) & 0x03FF;
  return int(units * 16);
}

// Plane 8 is readable but not writable here: the call returns 8 and touches no register. Planes
// above 13 return 0, and a completed write returns 1.
int SetRowByte(uint32_t plane, uint32_t bytes, bool linear) {
  if (plane == 8) return 8;
  if (plane > 13) return 0;
  const RegPage page = PitchPage(plane, linear);
  page.Select();
  // The division rounds down, so 1930 bytes become 120 units and read back as 1920. Twelve bits
  // are kept, so 65536 bytes would wrap to 0.
  const uint32_t units = (bytes / 16) & 0x0FFF;
  if (plane <= 3) {
    page.Write(0xA7, uint8_t(units));
    // The masked write replaces just the low four bits of 0xA8, leaving the rest of that register
    // as it was.
    page.Mask(0xA8, 0x0F, uint8_t(units >> 8));
  } else if (plane == 12) {
    page.Mask(6, 0x0F, uint8_t(units >> 8));
    page.Write(7, uint8_t(units));
  } else if (plane == 13) {
    page.Mask(7, 0x0F, uint8_t(units >> 8));
    page.Write(6, uint8_t(units));
  } else {
    page.Write(0x0C, uint8_t(units));
    page.Mask(0x0D, 0x0F, uint8_t(units >> 8));
  }
  return 1;
}

// ------------------------------------------------------------------ windows

struct Rect {
  // Width and height are sizes, never end positions. Register layouts that store an inclusive end
  // are converted on the way in and out by ReadWindow and WriteWindow.
  uint16_t x, y, w, h;
};

// A start in a low register plus four bits of another at bit `shift`.
uint16_t Start12(const RegPage& p, uint8_t low, uint8_t high, unsigned shift) {
  // With low = 0x40 and high = 0x32, shift 0 gives 0x240 and shift 4 gives 0x340. The nibble not
  // chosen belongs to another field of the same window.
  return uint16_t(((p.Read(high) >> shift) & 0x0F) << 8 | p.Read(low));
}

// Decodes one of five register layouts, chosen by selector: 0 and 1, 2 and 3, 4 to 7, 8, and the
// rest. The page must already be selected, and the layout must match the page WindowPage returned
// for the same selector.
Rect ReadWindow(uint32_t sel, const RegPage& p) {
  Rect r = {0, 0, 0, 0};
  if (sel <= 1 && !p.linear() && sel == 1 && hyxGetChipID() == 0xC0) sel = 4;  // plane layout in page 7
  if (sel <= 1) {
    // The end position is inclusive and shares registers 6 and 9 with the start. For x = 16 and
    // width 720 the end is 735 (0x2DF), so registers 5, 6, 7 hold 0x10, 0xF0, 0x2D, and 735 - 16 +
    // 1 gives 720 back.
    uint16_t x = Start12(p, 5, 6, 0), y = Start12(p, 8, 9, 0);
    uint16_t xe = uint16_t(p.Read(7) << 4 | p.Read(6) >> 4), ye = uint16_t(p.Read(10) << 4 | p.Read(9) >> 4);
    r = {x, y, uint16_t(xe - x + 1), uint16_t(ye - y + 1)};
  } else if (sel <= 3) {
    r = {Start12(p, 0x53, 0x55, 4), Start12(p, 0x56, 0x58, 4), uint16_t(p.Word(0x54) & 0x0FFF),
         uint16_t(p.Word(0x57) & 0x0FFF)};
  } else if (sel <= 7) {
    r = {Start12(p, 0, 1, 0), p.Word(4), p.Word(2), p.Word(6)};
  } else if (sel == 8) {
    // Each word carries the inclusive end in its low 13 bits and bits 8 to 10 of the start in its
    // top three. With x = 0x123 and width 0x2D0 the end is 0x3F2 and the word is 0x23F2.
    uint16_t xw = p.Word(1), yw = p.Word(4);
    uint16_t x = uint16_t((xw >> 13) << 8 | p.Read(0)), y = uint16_t((yw >> 13) << 8 | p.Read(3));
    r = {x, y, uint16_t((xw & 0x1FFF) - x + 1), uint16_t((yw & 0x1FFF) - y + 1)};
  } else {
    // Packed like the first layout, but the upper field is the size itself and not an end
    // position, so nothing is subtracted.
    r = {Start12(p, 0x3B, 0x3C, 0), Start12(p, 0x3E, 0x3F, 0), uint16_t(p.Read(0x3D) << 4 | p.Read(0x3C) >> 4),
         uint16_t(p.Read(0x40) << 4 | p.Read(0x3F) >> 4)};
  }
  return r;
}

// Counterpart of ReadWindow, with the same layout choice. Values too large for a field are cut to
// its width without an error, and the caller must have selected the page.
void WriteWindow(uint32_t sel, const RegPage& p, Rect r) {
  bool plane_layout_16 = false;
  // Chip 0xC0 keeps window 1 on logical page 7 in the plane layout. This test, the one in
  // ReadWindow and the one in WindowPage must agree, or the registers of one layout would be
  // written on the page of another.
  if (sel == 1 && !p.linear() && hyxGetChipID() == 0xC0) {
    sel = 4;
    plane_layout_16 = true;
  }
  if (sel <= 1) {
    const uint16_t xe = uint16_t(r.x + r.w - 1), ye = uint16_t(r.y + r.h - 1);
    p.Write(5, uint8_t(r.x));
    p.Write(6, uint8_t(((r.x >> 8) & 0x0F) | ((xe & 0x0F) << 4)));
    p.Write(7, uint8_t(xe >> 4));
    p.Write(8, uint8_t(r.y));
    p.Write(9, uint8_t(((r.y >> 8) & 0x0F) | ((ye & 0x0F) << 4)));
    p.Write(10, uint8_t(ye >> 4));
  } else if (sel <= 3) {
    p.Write(0x53, uint8_t(r.x));
    p.Write(0x54, uint8_t(r.w));
    p.Write(0x55, uint8_t(((r.x >> 8) & 0x0F) << 4 | ((r.w >> 8) & 0x0F)));
    p.Write(0x56, uint8_t(r.y));
    p.Write(0x57, uint8_t(r.h));
    p.Write(0x58, uint8_t(((r.y >> 8) & 0x0F) << 4 | ((r.h >> 8) & 0x0F)));
  } else if (sel <= 7) {
    if (plane_layout_16) {
      // The whole word is written here, so the upper four bits of register 1 are replaced too; the
      // masked path in the other branch preserves them.
      p.SetWord(0, r.x);
    } else {
      p.Write(0, uint8_t(r.x));
      p.Mask(1, 0x0F, uint8_t(r.x >> 8));
    }
    // Linear pages are given one more than the requested width and logical pages the width itself,
    // so 720 is stored as 721 or as 720.
    p.SetWord(2, p.linear() ? uint16_t(r.w + 1) : r.w);
    p.SetWord(4, r.y);
    p.SetWord(6, r.h);
  } else if (sel == 8) {
    const uint16_t xe = uint16_t(r.x + r.w - 1), ye = uint16_t(r.y + r.h - 1);
    p.Write(0, uint8_t(r.x));
    p.SetWord(1, uint16_t((xe & 0x1FFF) | ((r.x >> 8) & 0x07) << 13));
    p.Write(3, uint8_t(r.y));
    p.SetWord(4, uint16_t((ye & 0x1FFF) | ((r.y >> 8) & 0x07) << 13));
  } else {
    p.Write(0x3B, uint8_t(r.x));
    p.Write(0x3C, uint8_t(((r.x >> 8) & 0x0F) | (r.w & 0x0F) << 4));
    p.Write(0x3D, uint8_t(r.w >> 4));
    p.Write(0x3E, uint8_t(r.y));
    p.Write(0x3F, uint8_t(((r.y >> 8) & 0x0F) | (r.h & 0x0F) << 4));
    p.Write(0x40, uint8_t(r.h >> 4));
  }
}

RegPage WindowPage(uint32_t sel, bool linear) {
  if (linear) return RegPage::Linear(kWindowLinear[sel]);
  if (sel == 1 && hyxGetChipID() == 0xC0) return RegPage::Logical(7);
  return RegPage::Logical(kWindowLogical[sel]);
}

// Each output pointer may be null when that value isn't wanted. A selector above 10 returns 0
// before any output is written.
int GetWindow(uint32_t sel, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, bool linear) {
  if (sel > 10) return 0;
  const RegPage p = WindowPage(sel, linear);
  p.Select();
  Rect r = ReadWindow(sel, p);
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (w) *w = r.w;
  if (h) *h = r.h;
  return 1;
}

int SetWindow(uint32_t sel, Rect r, bool linear) {
  if (sel > 10) return 0;
  const RegPage p = WindowPage(sel, linear);
  p.Select();
  WriteWindow(sel, p, r);
  return 1;
}

// ------------------------------------------------------------------ planes

RegPage PlanePage(uint32_t plane, bool linear) {
  // Planes 4, 5 and 6 map to entries 0, 1 and 2; any other number, not just 7, lands on entry 3,
  // so callers get no error for a wrong plane.
  unsigned i = plane >= 4 && plane <= 6 ? plane - 4 : 3;
  return linear ? RegPage::Linear(kPlaneLinear[i]) : RegPage::Logical(kPlaneLogical[i]);
}

int SetBlendEntry(uint32_t plane, uint8_t index, uint8_t value, bool linear) {
  const RegPage p = PlanePage(plane, linear);
  p.Select();
  // Bits 0x60 of register 0x28 choose which table the index and data ports 0x20 and 0x21 reach:
  // 0x40 here, 0x20 in SetPlanePalette. The choice has to be made before the index is written.
  p.Mask(0x28, 0x60, 0x40);
  p.Bit(0x1F, 0x80, false);
  p.Write(0x20, index);
  p.Write(0x21, value);
  return 1;
}

// Byte 0 of the blob is a tag. Tag 4 is followed by 16 three-byte entries (49 bytes in all) and
// returns 256; any other tag needs 768 bytes after it and returns 1. Null returns 0.
int SetPlanePalette(uint32_t plane, const uint8_t* palette, bool linear) {
  if (!palette) return 0;
  const RegPage p = PlanePage(plane, linear);
  p.Select();
  p.Mask(0x28, 0x60, 0x20);
  p.Bit(0x1F, 0x80, false);
  p.Write(0x20, 0);
  if (palette[0] == 4) {
    for (int k = 0; k < 16; k++) {
      // The sixteen entries go to positions 0, 16, 32 up to 240, so the index is set anew for
      // each. With k = 2, palette[7] to palette[9] go to index 32.
      p.Write(0x20, uint8_t(16 * k));
      for (int c = 0; c < 3; c++) p.Write(0x21, palette[1 + 3 * k + c]);
    }
    return 256;
  }
  // The index was set to 0 once above, and this loop relies on the port moving on by itself after
  // each entry.
  for (int i = 0; i < 768; i++) p.Write(0x21, palette[1 + i]);
  return 1;
}

int SetVyro(uint16_t bits, bool on) {
  hyxWaitForVSync();
  hyxWaitForVSync();
  // Read, change, write back: bits not named by the caller survive. The same register carries the
  // bit that hyxFreezePicture switches in mode 1, so a concurrent caller could lose an update.
  uint16_t word = hyxReadWord(0x15508100, 4);
  word = on ? uint16_t(word | bits) : uint16_t(word & ~bits);
  return hyxWriteWord(0x15508100, 4, word);
}

}  // namespace

// The hyx forms here go through linear page addresses and the kd forms through logical page
// numbers; both share one body, so a change to the body alters both.
int hyxGetFBAddr(uint32_t index, uint32_t* address) { return GetFBAddr(index, address, true); }
int kdGetFBAddr(uint32_t index, uint32_t* address) { return GetFBAddr(index, address, false); }
int hyxSetFBAddr(uint32_t index, uint32_t address) { return SetFBAddr(index, address, true); }
int kdSetFBAddr(uint32_t index, uint32_t address) { return SetFBAddr(index, address, false); }
int hyxGetRowByte(uint32_t plane) { return GetRowByte(plane, true); }
int kdGetRowByte(uint32_t plane) { return GetRowByte(plane, false); }
int hyxSetRowByte(uint32_t plane, uint32_t bytes) { return SetRowByte(plane, bytes, true); }
int kdSetRowByte(uint32_t plane, uint32_t bytes) { return SetRowByte(plane, bytes, false); }

int hyxGetWindow(uint32_t s, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h) { return GetWindow(s, x, y, w, h, true); }
int kdGetWindow(uint32_t s, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h) { return GetWindow(s, x, y, w, h, false); }
int hyxSetWindow(uint32_t s, uint16_t x, uint16_t y, uint16_t w, uint16_t h) { return SetWindow(s, {x, y, w, h}, true); }
int kdSetWindow(uint32_t s, uint16_t x, uint16_t y, uint16_t w, uint16_t h) { return SetWindow(s, {x, y, w, h}, false); }

// ------------------------------------------------------------------ zoom

namespace {
const uint8_t kZoomLogical[8] = {0, 3, 0, 3, 7, 9, 10, 11};
}

// Zoom factors are in 1/1024 units, with 1023 standing for no scaling. Selectors 2 and 3 also
// recompute the line buffer from the stored window width, so set the window first and the zoom
// after it.
int kdSetWindowZoom(uint32_t sel, uint16_t h, uint16_t v) {
  if (sel > 7) return 0;
  const bool c0 = hyxGetChipID() == 0xC0;
  kdSetVyroLogicalPage(sel == 1 && c0 ? 7 : kZoomLogical[sel]);
  if (sel == 0 || (sel == 1 && !c0)) {
    kdWriteReg(0x0B, uint8_t(h));
    kdWriteMask(0x0C, 0x3F, uint8_t(h >> 8));
    kdWriteReg(0x0D, uint8_t(v));
    kdWriteMask(0x0E, 0x3F, uint8_t(v >> 8));
  } else if (sel == 2 || sel == 3) {
    kdWriteReg(0x86, uint8_t(h));
    kdWriteReg(0x87, uint8_t(v));
    // Register 0x88 gathers the top bits of both factors: h = 0x2AB and v = 0x155 put 2 in bits 2
    // and 3 and 1 in bits 0 and 1, giving 9.
    kdWriteMask(0x88, 0x0F, uint8_t(((h >> 8) << 2) | ((v >> 8) & 3)));
    kdWriteBit(0x88, 0x20, h != 1023);
    kdWriteBit(0x80, 0x01, v != 1023);
    kdSetVyroLogicalPage(sel == 2 ? 5 : 6);
    // This is the width field that WriteWindow stores for selectors 2 and 3, read from page 5 or 6
    // rather than from the zoom page.
    uint16_t width = uint16_t(kdReadWord(0x54) & 0x0FFF);
    kdSetRowByteLBLVL(sel, width, h);
  } else {
    kdWriteReg(0x0F, uint8_t(h));
    kdWriteMask(0x10, 0x3F, uint8_t(h >> 8));
    kdWriteReg(0x11, uint8_t(v));
    kdWriteMask(0x12, 0x3F, uint8_t(v >> 8));
  }
  return 1;
}

// Returns the factors as stored, so 1023 comes back as 1023. Null outputs are skipped, and a
// selector above 7 returns 0 without writing any output.
int kdGetWindowZoom(uint32_t sel, uint16_t* h, uint16_t* v) {
  if (sel > 7) return 0;
  const bool c0 = hyxGetChipID() == 0xC0;
  kdSetVyroLogicalPage(sel == 1 && c0 ? 7 : kZoomLogical[sel]);
  uint16_t hh, vv;
  if (sel == 0) {
    hh = kdReadWord(0x0B) & 0x3FFF;
    vv = kdReadWord(0x0D) & 0x3FFF;
  } else if (sel == 2 || sel == 3) {
    const uint8_t r88 = kdReadReg(0x88);
    hh = uint16_t(kdReadReg(0x86) | ((r88 >> 2) & 3) << 8);
    vv = uint16_t(kdReadReg(0x87) | (r88 & 3) << 8);
  } else if (sel == 1) {
    hh = kdReadWord(0x0F);
    vv = kdReadWord(0x11) & 0x3FFF;
  } else {
    hh = kdReadWord(0x0F) & 0x3FFF;
    vv = kdReadWord(0x11) & 0x3FFF;
  }
  if (h) *h = hh;
  if (v) *v = vv;
  return 1;
}

// ------------------------------------------------------------------ line buffer

namespace {

bool LateFamily() { return FamilyIn({0x90, 0xB0, 0xC0, 0xD0, 0xE0}); }

// Selector 2 on the families 0xB0, 0xD0 and 0xE0.
int LineBufferSpecial(uint32_t width, uint32_t zoom) {
  kdSetVyroLogicalPage(5);
  // The width is halved when bit 0x04 of 0x67 is clear and bit 0x20 of 0x64 is set. Both are on
  // page 5, so this comes before the switch to page 0.
  if (!kdReadBit(0x67, 0x04) && kdReadBit(0x64, 0x20)) width /= 2;
  kdSetVyroLogicalPage(0);
  const uint8_t o = kdReadReg(0x2F), s = kdReadReg(0x24), t = kdReadReg(0xA0);
  // Scaled width rounded up: 720 at 513/1024 is 360.7 and gives 361. kdSetRowByteLBLVL rounds to
  // nearest instead, so the two paths can differ by one.
  const uint32_t u = uint16_t((width * zoom + 1023) >> 10);
  kdWriteReg(0x0F, uint8_t(u + 2));
  kdWriteMask(0x10, 0x0F, uint8_t((u + 2) >> 8));
  // Candidate line lengths for the switch below. For u = 360, v is 45 (eighths), w is 51 and C is
  // 52 (sevenths, down and up), and D starts at 57 (20/128, rounded up).
  const uint32_t v = (u + 7) >> 3, w = u / 7, C = (u + 6) / 7;
  const bool exact = u % 7 == 0;
  uint32_t B = w + 1, D = (u * 20 + 127) >> 7, f = 0, e = 0xC0, g = 0, E = 0;
  const unsigned sel = (t >> 4) & 7;
  // With bit 0x80 set a line is split into two lengths, f and E. For u = 360 they start as f = 29
  // and E = 23: case 0 makes both 23, case 1 swaps them, and case 4 gives f = 45 with E = 23.
  if (t & 0x80) {
    E = (u + 15) >> 4;
    f = (u * 10 + 127) >> 7;
    switch (sel) {
      case 0: f = E; break;
      case 1: { uint32_t x = f; f = E; E = x; break; }
      case 2: E = f; break;
      case 4: f = (2 * u + 15) >> 4; break;
      case 5: E = f; f = D; break;
      default: goto motion;
    }
    kdSetVyroLogicalPage(39);
    kdWriteIndexPort(7, uint8_t(f));
    kdWriteIndexPort(6, uint8_t(f >> 8));
    D = E;
    // Moves bits 8 and 9 of f - 1 to bits 6 and 7, where register 0x98 expects them; f - 1 = 0x100
    // gives 0x40.
    e = ((f - 1) >> 2) & 0xC0;
    g = f >> 8;
  } else {
    switch (sel) {
      case 0: D = v; break;
      case 1: D = exact ? B : C; break;
      case 2: D = D + 1; break;
      case 3: D = (u + 7) >> 2; break;
      case 4: D = (24 * u + 127) >> 7; break;
      case 5: D = (u + 3) >> 2; break;
      default: goto motion;
    }
  }
  {
    // The enclosing braces matter: they end the scope of the initialised locals before the motion
    // label, which C++ requires for the goto above to jump over them.
    kdSetVyroLogicalPage(0);
    kdWriteReg(0x96, uint8_t(D - 1));
    kdWriteMask(0x98, 0x30, uint8_t(((D - 1) >> 4) & 0x30));
    // When the line isn't split f is 0, so f - 1 wraps to 0xFF here; together with the starting
    // value 0xC0 of e, the whole ten-bit field becomes ones.
    kdWriteReg(0x97, uint8_t(f - 1));
    kdWriteMask(0x98, 0xC0, uint8_t(e));
    kdWriteMask(0x98, 0x03, 0x03);
    kdWriteWord(0xA7, uint16_t(D));
    kdSetVyroLogicalPage(26);
    kdWriteIndexPort(0x34, uint8_t(D + 2));
    kdWriteIndexPort(0x33, uint8_t(D >> 8));
    kdWriteIndexPort(0x36, uint8_t(f));
    kdWriteIndexPort(0x35, uint8_t(g));
    kdWriteIndexPort(0x38, uint8_t(u));
    kdWriteIndexPort(0x37, uint8_t(u >> 8));
    uint32_t l = D;
    bool Ebit = false;
    if ((s & 0x10) || (o & 0x02)) {
      kdSetVyroLogicalPage(40);
      kdWriteIndexPort(0x5A, uint8_t((u + 31) >> 5));
      kdSetVyroLogicalPage(42);
      Ebit = (kdReadIndexPort(1) & 0x80) != 0;
    }
    if (!(o & 0x02) || (s & 0x10)) {
      if (Ebit) f += 4;
    } else {
      B = !Ebit ? v : (!exact ? C : w + 1);
      // Goes to page 42, which the previous block selected: reaching this branch means bit 0x02 of
      // o is set, so that block has run.
      kdWriteIndexPort(6, uint8_t(B));
      kdWriteIndexPort(7, uint8_t(B >> 8));
      f = 0;
      l = B;
    }
    kdSetVyroLogicalPage(0);
    kdWriteReg(0x11, uint8_t(l + f + 2));
    kdWriteMask(0x12, 0x03, uint8_t((l + f + 2) >> 8));
    kdSetVyroLogicalPage(23);
    const uint32_t m = ((((u + 1) >> 1) + 15) >> 4);
    kdWriteIndexPort(2, uint8_t(m));
    kdWriteMaskIndexPort(3, 0x0F, uint8_t(m >> 8));
  }
motion:
  kdSetVyroLogicalPage(16);
  // The remaining steps run only if page 16 shows these two values and bit 0x02 of index 0x20 on
  // page 50 is set; otherwise the line buffer work above is the complete job.
  if (kdReadReg(0x30) != 0x75 || kdReadReg(0x32) != 0xB0) return 1;
  kdSetVyroLogicalPage(50);
  if (!(kdReadIndexPort(0x20) & 0x02)) return 1;
  {
    kdSetVyroLogicalPage(2);
    uint8_t r[10] = {};
    for (uint8_t i : {0, 1, 2, 6, 7, 8, 9}) r[i] = kdReadReg(i);
    kdSetVyroLogicalPage(50);
    const uint8_t M = kdReadIndexPort(0x21);
    const uint32_t G = (r[7] & 0x08) ? ((uint32_t(r[6]) | uint32_t(r[7] & 7) << 8) + 1) << 1
                                     : (uint32_t(r[6]) | uint32_t(r[7]) << 8) + 1;
    const uint32_t H = (uint32_t(r[8]) | uint32_t(r[9] & 0x1F) << 8) + 1;
    const uint32_t J = r[0] + uint32_t(r[2] >> 5) * 8;
    uint32_t N;
    if (G < 2048) N = (uint32_t(r[1]) | uint32_t(r[2]) << 8) - J + 1;
    else N = ((G / H) ? G >> 1 : (G & 0x7FFF)) + (uint32_t(r[1]) | uint32_t(r[2] & 7) << 8) - J;
    uint32_t O = N >> 4, P = (N * 10) >> 7;
    // For N = 720, O starts as 45 and P as 56. Case 0 makes both 45, case 2 both 56, case 4 gives
    // P = 45 and O = 90, and case 5 gives O = 119 and P = 59. Other values leave without writing.
    switch (M & 7) {
      case 0: P = O; break;
      case 1: break;
      case 2: O = P; break;
      case 4: P = O; O = N >> 3; break;
      case 5: O = N / 6 - 1; P = N / 12 - 1; break;
      default: return 1;
    }
    kdWriteIndexPort(0x38, uint8_t(P));
    kdWriteMaskIndexPort(0x3A, 0x03, uint8_t(P >> 8));
    kdWriteIndexPort(0x39, uint8_t(O));
    kdWriteMaskIndexPort(0x3A, 0x30, uint8_t((O >> 4) & 0x30));
    kdWriteMaskIndexPort(0x20, 0xC0, 0xC0);
  }
  return 1;
}

}  // namespace

// Sizes the line buffer for a scaled line. Selector 2 on three families takes its own path; 2 and
// 3 otherwise share the lower half, 4 to 7 finish early, and the rest return 0.
int kdSetRowByteLBLVL(uint32_t selector, uint32_t width, uint32_t zoom) {
  // Turning 1023 into 1024 makes the unscaled case exact: 720 stays 720, where a factor of 1023
  // would round to 719.
  if (zoom == 1023) zoom = 1024;
  const uint8_t family = hyxGetChipID();
  if (selector == 2 && (family == 0xB0 || family == 0xD0 || family == 0xE0)) return LineBufferSpecial(width, zoom);
  uint32_t h;
  if (selector == 3 || selector == 2) {
    kdSetVyroLogicalPage(selector == 3 ? 3 : 0);
    // h counts four-bit units per pixel, so 4 means two bytes and 6 means three. The formulas
    // below divide by 2 to reach bytes.
    h = kdReadBit(0x16, 0x80) ? 6 : 4;
  } else if (selector >= 4 && selector <= 7) {
    kdSetVyroLogicalPage(kPlaneLogical[selector - 4]);
    h = 1u << ((kdReadReg(0x1F) >> 3) & 7);
  } else {
    return 0;
  }
  if (h == 4) {
    kdSetVyroLogicalPage(selector == 2 ? 5 : 6);
    bool halve = family == 0x50 ? !(kdReadReg(0x69) & 0xC0) : kdReadBit(0x64, 0x20);
    if (halve) width /= 2;
    kdSetVyroLogicalPage(selector == 2 ? 0 : 3);
  }
  // Scaled bytes per line, rounded to nearest, then up to units of 16. With h = 4, zoom = 1024 and
  // width 720 that is 1440 bytes, or 90 units.
  const uint32_t l = ((((h * zoom * width + 1024) >> 11) + 15) >> 4);
  if (selector >= 4) {
    // The pitch uses the unscaled width and keeps eight bits, so it tops out at 255 units. Width
    // 720 with h = 2 gives 45.
    const uint32_t pitch = ((width * h / 2 + 15) >> 4) & 0xFF;
    kdWriteWord(0x0C, uint16_t(pitch));
    const uint32_t level = l < 6 ? 6 : l;
    kdWriteReg(0x0E, uint8_t(level));
    if (LateFamily()) kdWriteBit(0x0B, 0x40, level > 16);
    return 1;
  }
  const uint32_t r = (zoom * width + 512) >> 10;
  uint32_t t = r + 2;
  // On the later families a count whose remainder by 4 is 1 is raised by one: r = 359 gives 361,
  // which becomes 362.
  if (LateFamily() && ((r + 2) & 3) == 1) t += 1;
  kdWriteReg(0x0F, uint8_t(t));
  kdWriteMask(0x10, 0x0F, uint8_t(t >> 8));
  const uint32_t m = (kdReadBit(0xA0, 0x80) && h == 4) ? (r + 6) / 7 : l;
  // This is the register pair SetRowByte uses for planes 0 to 3, so a pitch set earlier for planes
  // on this page is replaced.
  kdWriteWord(0xA7, uint16_t(m & 0xFF));
  kdWriteReg(0x11, uint8_t(m + 2));
  kdWriteMask(0x12, 0x03, uint8_t((m + 2) >> 8));
  if (selector == 3 && family == 0xC0) {
    kdSetVyroLogicalPage(7);
    kdWriteReg(0x0B, 5);
    kdWriteReg(0x0C, uint8_t(m));
    kdWriteMask(0x0D, 0x03, uint8_t(m >> 8));
    kdWriteReg(0x0E, uint8_t(m + 2));
    kdWriteMask(0x0D, 0x0C, uint8_t(((m + 2) >> 6) & 0x0C));
  }
  kdSetVyroLogicalPage(selector == 2 ? 26 : 27);
  kdWriteIndexPort(0x34, uint8_t(m));
  uint32_t w, v, B = ((((r + 1) >> 1) + 15) >> 4);
  // Widths are capped per family. Family 0x70 stops at 768, written as w = 3, v = 0, with B = 24
  // (half of 768 in units of 16). Family 0x50 has no cap here; the others stop at 1920, written as
  // 7 and 0x80 with B = 60.
  if (family == 0x70) {
    if (r < 769) {
      w = (r >> 8) & 0x0F;
      v = r & 0xFF;
    } else {
      w = 3;
      v = 0;
      B = 24;
    }
  } else if (family == 0x50 || r < 1921) {
    w = (r >> 8) & 0x0F;
    v = r & 0xFF;
  } else {
    w = 7;
    v = 0x80;
    B = 60;
  }
  // Index 0x33 is shared: the low nibble holds the top bits of the width, the high nibble bits 8
  // to 11 of m, whose low byte went to index 0x34.
  kdWriteIndexPort(0x33, uint8_t(w | ((m >> 8) & 0x0F) << 4));
  kdWriteIndexPort(0x32, uint8_t(v));
  if (selector == 2) {
    kdSetVyroLogicalPage(23);
    kdWriteIndexPort(2, uint8_t(B));
    kdWriteMaskIndexPort(3, 0x0F, uint8_t(B >> 8));
  }
  return 1;
}

// ------------------------------------------------------------------ planes, switches, gamma

int hyxSetPlaneBlendEntry(uint32_t plane, uint8_t index, uint8_t value) { return SetBlendEntry(plane, index, value, true); }
int kdSetPlaneBlendEntry(uint32_t plane, uint8_t index, uint8_t value) { return SetBlendEntry(plane, index, value, false); }
int hyxSetPlanePalette(uint32_t plane, const uint8_t* palette) { return SetPlanePalette(plane, palette, true); }
int kdSetPlanePalette(uint32_t plane, const uint8_t* palette) { return SetPlanePalette(plane, palette, false); }
// Loads the same palette into planes 4 and 5. Returning just the second result loses nothing,
// since a null palette fails both calls alike.
int kdSetPalette(const uint8_t* palette) {
  kdSetPlanePalette(4, palette);
  return kdSetPlanePalette(5, palette);
}
int kdSetBlendEntryEx(uint8_t index, uint8_t value) {
  kdSetPlaneBlendEntry(4, index, value);
  return kdSetPlaneBlendEntry(5, index, value);
}
int hyxSetPalette(const uint8_t*) { return 0; }
int hyxSetBlendEntryEx(uint8_t, uint8_t) { return 0; }

int hyxSetVyroOn(uint16_t bits) { return SetVyro(bits, true); }
int hyxSetVyroOff(uint16_t bits) { return SetVyro(bits, false); }
// Goes through the linear form, so unlike the other kd calls it doesn't select a logical page.
int kdSetVyroOn(uint16_t bits) { return hyxSetVyroOn(bits); }
int kdSetVyroOff(uint16_t bits) { return hyxSetVyroOff(bits); }

int hyxGAMAEnable(int flag) { return hyxWriteBit(0x1550D000, 0xFD, 0x01, flag); }
// The logical route uses page 1 and register 0x7D where the linear one uses 0xFD, so the register
// number can't be copied between the two. Page 1 stays selected afterwards.
int kdGAMAEnable(int flag) {
  kdSetVyroLogicalPage(1);
  return kdWriteBit(0x7D, 0x01, flag);
}
int kdEnableGamma(int flag) { return kdGAMAEnable(flag); }
