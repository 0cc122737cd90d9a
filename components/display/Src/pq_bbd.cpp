// Black-bar detection and the measuring windows (pq_bbd.h).
//
// The bar flag: each window fit feeds the debounce (set after ten passes in a row, cleared after
// four) with the set input "the side margins are within 20 % of the width and a bar is under 5 % of
// the height". The side margins are never measured (always 0), so the flag stays 0 and attribute
// 1014 reads 0; super resolution's bar settings are therefore not used.
#include "pq_bbd.h"

#include <stdio.h>
#include <string.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"

// The option record: kdPQBBDInit, kdPQBBDSet and kdPQSetBBDetectWindow fill it, and each window
// fit reads it afresh, so a changed inset shows at the next fit that writes windows.
BBDOption gUserBBDOption;
BBDGblData gBBDGblData;

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TBBD");
  return s_log;
}

const uint8_t kMainWindow = 2;  // the display window the detector watches

struct Window {
  uint16_t x, width, y, height;
  bool operator==(const Window& o) const { return x == o.x && width == o.width && y == o.y && height == o.height; }
};
// The display window the detector was last programmed for. kdPQSetBBDetectWindow compares against
// it to tell whether the registers need writing again.
Window s_lastWindow;
uint8_t s_barRecord[3];

// State of the moving DCI/APL margin: `up` and `down` count towards entering and leaving the
// letterbox state, and `margin` is the vertical per cent passed to kdAdjustDCIAPLWindow, from 1 to
// 15.
struct Dyna {
  uint16_t active;
  uint16_t width, height;  // the picture's
  uint16_t top, bottom, windowHeight;  // of display window 2, captured
  uint8_t letterbox, up, down;
  uint8_t margin;
} s_dyna;

// Runs the reset during static initialisation, because some of the starting values are not zero.
struct LoadDefaults {
  LoadDefaults() { kdPQBBDReset(); }
} s_load;

// Joins bits 8-11 of two values in one byte, the first in the low nibble: 0x123 and 0x456 give
// 0x41. Bits above 11 are dropped. Some callers pass an end coordinate as the second value instead
// of a size.
uint8_t Packed(uint16_t start, uint16_t size) { return uint8_t((start >> 8 & 0x0F) | (size >> 8 & 0x0F) << 4); }

void WriteRegs(uint8_t page, uint8_t first, const uint8_t* values, int count) {
  kdSetVyroLogicalPage(page);
  for (int i = 0; i < count; i++) kdWriteIndexPort(uint8_t(first + i), values[i]);
}

void SetReadyBit() {
  kdSetVyroLogicalPage(5);
  kdWriteBit(125, 0x40, 1);
}

// Bit 0x40 of page 16 register 23 is cleared while registers 32..45 of page 30 change;
// PQWriteLumaCurve brackets its data with the same bit. WriteRegs leaves page 30 selected, so page
// 16 must be selected again before the bit is set.
void WriteBBDetectWindow(const uint8_t* values) {
  kdSetVyroLogicalPage(16);
  kdWriteBit(23, 0x40, 0);
  WriteRegs(30, 32, values, 14);
  kdSetVyroLogicalPage(16);
  kdWriteBit(23, 0x40, 1);
}

struct Reading {
  uint16_t top, bottom, countA, countB;
};

// Registers 48..61 of page 30. `swapped` forms the counts as the letterbox test does.
Reading ReadBBDResult(bool swapped) {
  uint8_t r[14];
  kdSetVyroLogicalPage(30);
  for (int i = 0; i < 14; i++) r[i] = kdReadIndexPort(uint8_t(48 + i));
  Reading out;
  // Register 50 carries the high nibbles of both edges, the top edge's in its low half: with r[0]
  // = 0x10 and r[2] = 0x21 the top is 0x110 = 272.
  out.top = uint16_t(r[0] + (r[2] & 0x0F) * 256);
  out.bottom = uint16_t(r[1] + (r[2] >> 4) * 256);
  // Both counts take their high nibble from register 56; `swapped` exchanges which half goes to
  // which count, while the low bytes stay where they are.
  const uint8_t hiA = swapped ? (r[8] & 0x0F) : (r[8] >> 4), hiB = swapped ? (r[8] >> 4) : (r[8] & 0x0F);
  out.countA = uint16_t(r[6] + hiA * 256);
  out.countB = uint16_t(r[7] + hiB * 256);
  return out;
}

void UpdateBarFlag(uint16_t top, uint16_t bottom) {
  const BBDGblData& g = gBBDGblData;
  const uint32_t left = 0, right = 0;  // not measured
  // Adding 6 gives back the border that kdPQSetBBDetectWindow took off the width, and keeps the
  // divisor above zero when the area is empty.
  const uint32_t span = uint32_t(g.areaWidth) + 6;
  const uint32_t percent = (left + right) * 100 / span;
  const bool horizontal = percent >= 100 ? percent - 100 <= 120 : 100 - percent <= 20;
  const bool vertical = top < g.areaHeight / 20 || bottom < g.areaHeight / 20;
  const uint8_t set = horizontal && vertical;
  StableStateMachine(s_barRecord, set, !set, 9, 9, 3, 3);
  gBBDGblData.barFlag = s_barRecord[0];
}

// Fits the windows named in windowMask to the picture content. A forced call ignores the edges and
// uses the whole area; an unforced one needs both edges accepted in this pass. The bar flag is
// updated before the early returns, so its debounce advances with each call.
void ApplyBBDWindows(bool forced) {
  const BBDGblData& g = gBBDGblData;
  const BBDOption& o = gUserBBDOption;
  const uint32_t y0 = g.areaY, h0 = g.areaHeight, w0 = g.areaWidth;
  uint32_t top = 0, bottom = 0;
  if (!forced && (g.edgeFlags & 3) == 3) {
    // The edges count from the same origin as areaY, so the differences are bar heights. With
    // areaY 3, areaHeight 1074 and edges 135 and 945, both bars are 132 lines. An edge outside the
    // area, or a top edge not above the bottom one, gives 0 for the bar concerned.
    top = g.edgeTop > y0 ? g.edgeTop - y0 : 0;
    bottom = y0 + h0 >= g.edgeBottom && g.edgeTop < g.edgeBottom ? y0 + h0 - g.edgeBottom : 0;
  }
  UpdateBarFlag(uint16_t(top), uint16_t(bottom));
  if (!forced && top == 0 && bottom == 0) return;
  // An h0 of 0 also ends here, which the divisions by h0 below rely on.
  if (top + bottom >= h0 || w0 == 0) return;  // no content left, or no area
  const uint32_t hc = h0 - bottom - top;
  for (uint32_t bit = 0; bit < 8; bit++) {
    if (!(o.windowMask >> bit & 1)) continue;
    const uint32_t id = 1u << bit;
    uint32_t x, w, y, h;
    if (id == 1 || id == 2) {
      const uint32_t insetX = id == 1 ? o.insetX1 : o.insetX2, insetY = id == 1 ? o.insetY1 : o.insetY2;
      // The bar is turned into 1/1024 of the area, added to the inset and scaled to the reference
      // height. For a bar of 132 in 1074 lines, inset 10 and reference height 1080: 132 * 1024 /
      // 1074 = 125, and 1080 * 135 / 1024 = 142.
      const uint16_t t = uint16_t(uint32_t(o.refHeight) * (insetY + top * 1024 / h0) / 1024);
      const uint16_t b = uint16_t(uint32_t(o.refHeight) * (insetY + bottom * 1024 / h0) / 1024);
      const uint16_t side = uint16_t(uint32_t(o.refWidth) * insetX / 1024);
      x = side;
      w = uint16_t(o.refWidth - 2 * side);
      y = t;
      h = uint16_t(o.refHeight - t - b);
    } else if (id <= 16) {
      const uint32_t side = uint16_t(w0 * o.insetBands / 1024);
      x = side;
      w = uint16_t(w0 - 2 * side);
      if (id == 4) {
        y = top + hc * o.bandSize / 1024;
        h = hc * o.middleBandHeight / 1024;
      } else if (id == 8) {
        y = top + hc * (1024u - o.bottomBandHeight) / 1024;
        h = hc * o.bottomBandHeight / 1024;
      } else {
        y = top + hc * o.topBandStart / 1024;
        h = hc * o.bandSize / 1024;
      }
    } else {
      // Inset by 8 lines at top and bottom and 24 pixels at the sides. Content too small for that
      // gets size 0, since the unsigned subtraction would otherwise wrap.
      y = hc < 16 ? 8 : top + 8;
      h = hc < 16 ? 0 : hc - 16;
      x = 24;
      w = w0 < 48 ? 0 : w0 - 48;
    }
    SetMeasureWindow(id, uint16_t(x), uint16_t(w), uint16_t(y), uint16_t(h));
  }
}

// True means refused, and the caller must return without reading the block. A longer block is
// accepted.
bool Short(uint32_t id, uint32_t length, uint32_t need) {
  if (length >= need) return false;
  HYX_LOG(Log(), HYX_LOG_WARNING, "black-bar attribute %u: %u bytes, %u needed: refused", id, length, need);
  return true;
}

// One reading of the letterbox test: both counts at least 10.
bool LetterboxReading(Reading* out) {
  *out = ReadBBDResult(true);
  return out->countA >= 10 && out->countB >= 10;
}

// Takes two readings around a sleep, which the caller's lock spans, and fails if either edge moved
// by 11 or more between them. The bars are then measured from the first reading against the window
// stored by kdInitDynaDCIAPLWindow, which must have run before.
bool CheckLetterboxArea() {
  Reading first, second;
  if (!LetterboxReading(&first)) return false;
  kdSleep(20);
  if (!LetterboxReading(&second)) return false;
  auto moved = [](uint16_t a, uint16_t b) { return (a > b ? a - b : b - a) >= 11; };
  if (moved(first.top, second.top) || moved(first.bottom, second.bottom)) return false;
  const uint16_t topBar = uint16_t((first.top - s_dyna.top) * 100);
  const uint16_t bottomBar = uint16_t((s_dyna.bottom - first.bottom) * 100);
  // Each bar must lie strictly between 3 and 15 per cent of the window height, compared in
  // hundredths to avoid a division: for 1080 lines that is 33 to 161 lines.
  const uint32_t low = 3u * s_dyna.windowHeight, high = 15u * s_dyna.windowHeight;
  return topBar > low && topBar < high && bottomBar > low && bottomBar < high;
}

}  // namespace

void SetMeasureWindow(uint32_t id, uint16_t x, uint16_t width, uint16_t y, uint16_t height) {
  switch (id) {
    case 1: {
      const uint8_t v[6] = {uint8_t(x), uint8_t(width), Packed(x, width), uint8_t(y), uint8_t(height), Packed(y, height)};
      WriteRegs(14, 16, v, 6);
      return;
    }
    case 2:
      // Window 2's registers are not consecutive, so they are written one by one.
      // DCI4ReadHistogram reads the width and height back from registers 26, 41, 43 and 44.
      kdSetVyroLogicalPage(14);
      kdWriteIndexPort(25, uint8_t(x));
      kdWriteIndexPort(41, uint8_t(width));
      kdWriteIndexPort(26, Packed(x, width));
      kdWriteIndexPort(42, uint8_t(y));
      kdWriteIndexPort(44, uint8_t(height));
      kdWriteIndexPort(43, Packed(y, height));
      return;
    case 4:
    case 8:
    case 16: {
      const uint8_t first = id == 4 ? 46 : id == 8 ? 78 : 158;
      kdSetVyroLogicalPage(23);
      // These windows take the start in coarser units, x halved and y quartered, but width and
      // height in full. The masked writes touch just the low nibble of the shared registers.
      kdWriteIndexPort(first, uint8_t(x / 2));
      kdWriteIndexPort(uint8_t(first + 1), uint8_t(width));
      kdWriteMaskIndexPort(uint8_t(first + 2), 0x0F, uint8_t(width >> 8 & 0x0F));
      kdWriteIndexPort(uint8_t(first + 3), uint8_t(y / 4));
      kdWriteIndexPort(uint8_t(first + 4), uint8_t(height));
      kdWriteMaskIndexPort(uint8_t(first + 5), 0x0F, uint8_t(height >> 8 & 0x0F));
      return;
    }
    case 32:
    case 64:
    case 128: {
      const uint8_t first = id == 32 ? 161 : id == 64 ? 165 : 169;
      // Start and end in units of 8, the start rounded up and the end down, so the result stays
      // inside the requested window: x 24 and width 1866 give 3 and 236.
      const uint8_t v[4] = {uint8_t((x + 7) / 8), uint8_t((x + width) / 8), uint8_t((y + 7) / 8),
                            uint8_t((y + height) / 8)};
      WriteRegs(30, first, v, 4);
      return;
    }
    default:
      return;
  }
}

void kdPQBBDReset() {
  gUserBBDOption = BBDOption{};
  gBBDGblData = BBDGblData{};
  // Starts above the 0..2 range that kdPQBBDCheck works in, so a single differing reading is not
  // accepted at once.
  gBBDGblData.edgeStability = 5;
  s_lastWindow = Window{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // nothing programmed yet
  memset(s_barRecord, 0, sizeof s_barRecord);
  s_dyna = Dyna{};
  s_dyna.margin = 1;
}

// Takes nothing but the window mask from the caller and sets fixed insets and bands. windowReady
// goes back to 0, so kdPQBBDCheck does nothing until kdPQSetBBDetectWindow has supplied the
// reference size.
void kdPQBBDInit(uintptr_t param, uint32_t length) {
  if (!param || length < 4) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "black-bar init without its window mask: refused");
    return;
  }
  uint32_t mask;
  memcpy(&mask, reinterpret_cast<const void*>(param), sizeof mask);
  BBDOption& o = gUserBBDOption;
  o.windowMask = uint16_t(mask);
  o.enable = 1;
  o.windowReady = 0;
  o.insetX1 = o.insetY1 = o.insetX2 = o.insetY2 = o.insetBands = o.topBandStart = 10;
  o.middleBandHeight = 614;
  o.bottomBandHeight = 204;
  o.bandSize = 204;
  gBBDGblData.edgeStability = 5;
  gBBDGblData.edgeFlags = 0;
}

void kdPQBBDSet(uint32_t id, uintptr_t value, uint32_t length) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
  // This range check also protects the table at the end: once 1000, 1001, 1002, 1012 and 1013 are
  // handled, id - 1003 is 0..8, one index for each of its nine fields.
  if (!block || id < 1000 || id > 1013) return;
  BBDOption& o = gUserBBDOption;
  if (id == 1000) {
    if (Short(id, length, kBBDOptionSize)) return;
    plat::ByteReader r(block, kBBDOptionSize);
    o.enable = r.U8();
    o.windowReady = r.U8();
    // The list order is the image layout: twelve u16 after the two flag bytes make the 26 bytes.
    for (uint16_t* f : {&o.windowMask, &o.refWidth, &o.refHeight, &o.insetX1, &o.insetY1, &o.insetX2, &o.insetY2,
                        &o.insetBands, &o.topBandStart, &o.middleBandHeight, &o.bottomBandHeight, &o.bandSize})
      *f = r.U16();
    return;
  }
  if (id == 1012) {
    if (Short(id, length, 16)) return;
    uint32_t v[4];
    memcpy(v, block, sizeof v);
    kdAdjustWindowManual(v);
    return;
  }
  if (Short(id, length, 4)) return;
  if (id == 1002) {
    uint16_t size[2];
    memcpy(size, block, sizeof size);
    kdPQSetBBDetectWindow(size[0], size[1]);
    return;
  }
  uint32_t v;
  memcpy(&v, block, sizeof v);
  uint16_t* fields[] = {&o.insetX1, &o.insetY1, &o.insetX2, &o.insetY2, &o.insetBands,
                        &o.topBandStart, &o.middleBandHeight, &o.bottomBandHeight, &o.bandSize};
  if (id == 1001) o.windowMask = uint16_t(v);
  else if (id == 1013) o.enable = uint8_t(v);
  else *fields[id - 1003] = uint16_t(v);
}

void kdPQBBDGet(uint32_t id, void* out, uint32_t length) {
  if (!out || length < 4) return;
  uint32_t v;
  if (id == 1013) v = gUserBBDOption.enable;
  else if (id == 1014) v = gBBDGblData.barFlag;
  else return;
  memcpy(out, &v, sizeof v);
}

// Stores the reference size, then follows the display window: detector registers, starting edges
// and a forced fit. kdPQBBDCheck calls it in each pass to notice a moved or resized window.
void kdPQSetBBDetectWindow(uint16_t refWidth, uint16_t refHeight) {
  BBDOption& o = gUserBBDOption;
  BBDGblData& g = gBBDGblData;
  o.refWidth = refWidth;
  o.refHeight = refHeight;
  o.windowReady = 1;
  Window w{};
  kdGetWindow(kMainWindow, &w.x, &w.y, &w.width, &w.height);
  SetReadyBit();
  // Without this return each check would put the edges back to the full area and lose what the
  // detector has found. The reference size is already stored by now.
  if (w == s_lastWindow) return;
  s_lastWindow = w;
  if (w.width < 6 || w.height < 6) {
    // No area inside the border: nothing to detect or fit until the window grows.
    HYX_LOG(Log(), HYX_LOG_WARNING, "display window %ux%u too small for black-bar detection", w.width, w.height);
    g.areaX = uint16_t(w.x + 3);
    g.areaY = uint16_t(w.y + 3);
    g.areaWidth = g.areaHeight = 0;
    return;
  }
  g.areaX = uint16_t(w.x + 3);
  g.areaWidth = uint16_t(w.width - 6);
  g.areaY = uint16_t(w.y + 3);
  g.areaHeight = uint16_t(w.height - 6);
  const uint16_t sx = g.areaX, ex = uint16_t(g.areaX + g.areaWidth), sy = g.areaY, ey = uint16_t(g.areaY + g.areaHeight);
  // Search ranges of an eighth of the width and about a tenth of the height: 1920 x 1080 gives 240
  // and 110. Ranges are written as two bytes, so one of 256 or more is printed but still
  // programmed.
  const uint32_t hRange = w.width / 8u, vRange = uint32_t(w.height) * 105 / 1024;
  if (hRange >= 256 || w.height / 8u >= 256)
    printf("\n=======Detect out wHDetectRange =%d,wHDetectRange =%d\n", int(hRange), int(w.height / 8u));
  const uint8_t values[14] = {uint8_t(sx),     uint8_t(ex),          Packed(sx, ex),
                              uint8_t(sy),     uint8_t(ey),          Packed(sy, ey),
                              0,               32,                   uint8_t(hRange),
                              uint8_t(hRange >> 8), uint8_t(vRange), uint8_t(vRange >> 8),
                              uint8_t(vRange), uint8_t(vRange >> 8)};
  WriteBBDetectWindow(values);
  // Until a reading is accepted the picture is taken to fill the area, and the forced fit places
  // the windows accordingly.
  g.edgeTop = g.areaY;
  g.edgeBottom = uint16_t(g.areaY + g.areaHeight);
  ApplyBBDWindows(true);
}

// One detection pass. The flags are cleared first, so that edges accepted in an earlier pass do
// not move the windows in this one.
void kdPQBBDCheck() {
  BBDGblData& g = gBBDGblData;
  g.edgeFlags = 0;
  if (!gUserBBDOption.windowReady || !gUserBBDOption.enable) return;
  kdPQSetBBDetectWindow(gUserBBDOption.refWidth, gUserBBDOption.refHeight);
  const Reading r = ReadBBDResult(false);
  if (r.countA >= 11 && r.countB >= 11) {
    auto near = [](uint16_t a, uint16_t b) { return (a > b ? a - b : b - a) <= 2; };
    if (near(r.top, g.edgeTop) && near(r.bottom, g.edgeBottom)) {
      if (g.edgeStability < 2) g.edgeStability++;
    } else if (g.edgeStability > 0) {
      g.edgeStability--;
    }
    // Readings within 2 lines of the accepted edges raise the counter to at most 2, others lower
    // it. From 2, one stray reading gives 1 and is ignored, a second gives 0 and is accepted. From
    // the starting 5, the third differing reading reaches 2 and is accepted.
    if (g.edgeStability == 0 || g.edgeStability == 2) {
      g.edgeTop = r.top;
      g.edgeBottom = r.bottom;
      g.edgeFlags |= 3;
    }
  }
  ApplyBBDWindows(false);
}

void kdAdjustDCIAPLWindow(uint16_t width, uint16_t height, uint8_t horizontal, uint8_t vertical) {
  if (horizontal >= 50 || vertical >= 50) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "DCI/APL window margins %u %% and %u %% leave no picture: refused", horizontal,
            vertical);
    return;
  }
  // For 1920 x 1080 with margins 1 and 15 this gives dx 19 and dy 162, a window of 1882 x 756.
  // Margins below 50 keep the remaining size from going negative.
  const uint16_t dx = uint16_t(uint32_t(width) * horizontal / 100), dy = uint16_t(uint32_t(height) * vertical / 100);
  for (uint32_t id : {1u, 2u})
    SetMeasureWindow(id, dx, uint16_t(width - 2 * dx), dy, uint16_t(height - 2 * dy));
}

void kdAdjustWindowManual(const uint32_t* v) {
  if (v) kdAdjustDCIAPLWindow(uint16_t(v[0]), uint16_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
}

// Keeps the picture size for later margins and programs the detector over the display window inset
// by 2. It writes registers 32..41, which WriteBBDetectWindow also uses, so whichever ran last
// decides what the detector watches.
void kdInitDynaDCIAPLWindow(uint16_t width, uint16_t height) {
  s_dyna.width = width;
  s_dyna.height = height;
  s_dyna.active = 1;
  Window w{};
  kdGetWindow(kMainWindow, &w.x, &w.y, &w.width, &w.height);
  const uint16_t sx = uint16_t(w.x + 2), ex = uint16_t(w.x + w.width - 2);
  s_dyna.top = uint16_t(w.y + 2);
  s_dyna.bottom = uint16_t(w.y + w.height - 2);
  s_dyna.windowHeight = w.height;
  const uint16_t range = uint16_t(w.height / 8);
  const uint8_t values[10] = {uint8_t(sx), uint8_t(ex), Packed(sx, ex), uint8_t(s_dyna.top), uint8_t(s_dyna.bottom),
                              Packed(s_dyna.top, s_dyna.bottom), 0, 50, uint8_t(range), uint8_t(range >> 8)};
  WriteRegs(30, 32, values, 10);
  SetReadyBit();
}

// One step of the moving margin: returns 0 before kdInitDynaDCIAPLWindow has run, otherwise 1 with
// windows 1 and 2 rewritten.
int kdSetDynaDCIAPLWindow() {
  if (!s_dyna.active) return 0;
  const bool passed = CheckLetterboxArea();
  // Hysteresis: a test against the current state adds one to that state's counter, a test for it
  // takes one off, and 21 flips the state. The other counter is cleared in the next call, so each
  // change starts from 0.
  if (s_dyna.letterbox) {
    s_dyna.up = 0;
    if (!passed) s_dyna.down++;
    else if (s_dyna.down) s_dyna.down--;
    if (s_dyna.down >= 21) s_dyna.letterbox = 0;
  } else {
    s_dyna.down = 0;
    if (passed) s_dyna.up++;
    else if (s_dyna.up) s_dyna.up--;
    if (s_dyna.up >= 21) s_dyna.letterbox = 1;
  }
  // The margin moves one per cent a call, so the windows glide instead of jumping. It climbs to 15
  // under a letterbox and sinks to 2 afterwards; the 1 set by the reset stays until the first
  // letterbox.
  if (s_dyna.letterbox && s_dyna.margin < 15) s_dyna.margin++;
  else if (!s_dyna.letterbox && s_dyna.margin >= 3) s_dyna.margin--;
  kdAdjustDCIAPLWindow(s_dyna.width, s_dyna.height, 1, s_dyna.margin);
  return 1;
}
