// The picture viewer's transition effects on the video processor and an OSD plane.
#include "pic_view_effect.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"

namespace {

// Holds the display semaphore for the length of a scope, so early returns release it too. Copying
// is deleted because a second destructor would release the semaphore twice.
class DisplayLock {
 public:
  DisplayLock() { hyx_vexo_sem_request(); }
  ~DisplayLock() { hyx_vexo_sem_release(); }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
};

const uint8_t kQualityPage = 14;
const uint8_t kSaturation = 6;  // index registers of the quality page
const uint8_t kContrast = 37;
const uint8_t kColourPage = 25;
const int kOutSteps = 20;
const int kFadeInSteps = 25;
const uint32_t kStepMs = 50;
const uint16_t kMazeMinWidth = 384;

// The maze plane's 16 colours (first byte 4: a 16-entry palette of RGB triples).
const uint8_t PALETTE_CCD[1 + 16 * 3] = {
    4,
    0, 0, 0,       0, 0, 255,   0, 255, 0,   0, 255, 255,   255, 0, 0,   255, 0, 255,   255, 255, 0,
    255, 255, 255,
    0, 0, 0,       0, 0, 0,     0, 0, 0,     0, 0, 0,       0, 0, 0,     0, 0, 0,       0, 0, 0,
    255, 255, 255,
};

struct PlaneRow {
  uint8_t page;
  uint16_t mask;  // the plane's bit in the 16-bit plane switch (page 16, register 4)
};
// Plane 7 has no case of its own: it shares the default row with every number outside 4 to 6.
// OSDOnOff therefore checks the range itself before it uses the mask.
PlaneRow PlaneOf(uint8_t plane) {
  switch (plane) {
    case 4: return {7, 0x0004};
    case 5: return {9, 0x0002};
    case 6: return {10, 0x0001};
    default: return {11, 0x8000};
  }
}

// Rounds up so that the given number of steps always covers the whole value: 128 over 20 steps
// gives 147 / 20 = 7, and 20 * 7 = 140 reaches past 128, where a step of 6 would stop at 120. A
// value of 0 gives 0.
uint8_t CeilDiv(uint32_t value, uint32_t by) { return uint8_t((value + by - 1) / by); }
uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

void SleepUs(uint64_t us) { plat::GetClock().SleepNs(us * 1000u); }

// The index port acts on the page selected last, so the page is set again on each access instead
// of relying on what an earlier call left.
uint8_t ReadIndex(uint8_t page, uint8_t index) {
  kdSetVyroLogicalPage(page);
  return kdReadIndexPort(index);
}
void WriteIndex(uint8_t page, uint8_t index, uint8_t value) {
  kdSetVyroLogicalPage(page);
  kdWriteIndexPort(index, value);
}

}  // namespace

// A warm brown tone: the colour matrix of the tint, nine coefficients row by row (red, green and
// blue out of red, green and blue in), each in 8.8 fixed point with its low byte first:
//   R' = 0.393 R + 0.769 G + 0.189 B
//   G' = 0.349 R + 0.686 G + 0.168 B
//   B' = 0.272 R + 0.534 G + 0.131 B
const uint8_t TPicViewEffectCont::kSepiaMatrix[18] = {
    0x65, 0x00, 0xC5, 0x00, 0x30, 0x00,  // red row
    0x59, 0x00, 0xB0, 0x00, 0x2B, 0x00,  // green row
    0x46, 0x00, 0x89, 0x00, 0x22, 0x00,  // blue row
};

TPicViewEffectCont::TPicViewEffectCont() { memcpy(m_status.bySepiaMatrix, kSepiaMatrix, sizeof kSepiaMatrix); }

TPicViewEffectCont::~TPicViewEffectCont() { FreeMaze(); }

// Frees the maze buffers and clears the pointers, so it can run again at any time: before a new
// start, after a failed one, at the end and in the destructor. The other maze fields keep their
// values, which Switch_end_maze relies on.
void TPicViewEffectCont::FreeMaze() {
  delete[] m_status.pMazeSavedRegs;
  delete[] m_status.pMazeSavedLUT;
  delete[] m_status.pMazeOrder;
  delete[] m_status.pMazeCell;
  m_status.pMazeSavedRegs = nullptr;
  m_status.pMazeSavedLUT = nullptr;
  m_status.pMazeOrder = nullptr;
  m_status.pMazeCell = nullptr;
}

// ------------------------------------------------------------------ the four phases

uint32_t TPicViewEffectCont::Start(_tagEffect effect, const uint16_t* p) {
  // One lock covers the whole phase. The result of the effect is not passed on: a refused start
  // also returns 0 and shows only in the effect's active flag, which the later phases test.
  DisplayLock lock;
  if (effect == EFFECT_MAZE && p) Switch_start_maze(uint8_t(p[0]));
  else if (effect == EFFECT_SLIDESHOW && p) Switch_start_slideshow(p[0], p[1], _tagSlideShowType(p[2]));
  return 0;
}

uint32_t TPicViewEffectCont::Out(_tagEffect effect, const uint16_t* p) {
  switch (effect) {
    case EFFECT_MAZE: {
      if (!p) return 0;
      DisplayLock lock;
      return Switch_out_maze(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    case EFFECT_SEPIA: {
      DisplayLock lock;
      return Switch_out_sepia();
    }
    case EFFECT_MONO: {
      DisplayLock lock;
      return Switch_out_Mono();
    }
    // Taking the lock here would hold it through the entire scroll. Switch_out_slideshow takes it
    // around each address write instead, so others can use the display during the pauses.
    case EFFECT_SLIDESHOW: return Switch_out_slideshow();  // locks each step
    case EFFECT_FADE: {
      DisplayLock lock;
      return Switch_out_fade();
    }
  }
  return 0;
}

uint32_t TPicViewEffectCont::In(_tagEffect effect, const uint16_t* p) {
  DisplayLock lock;
  switch (effect) {
    case EFFECT_MAZE:
      if (p) Switch_in_maze(p[0], p[1], p[2], p[3], p[4], p[5]);
      break;
    case EFFECT_SEPIA: Switch_in_sepia(); break;
    case EFFECT_MONO: Switch_In_Mono(); break;
    case EFFECT_SLIDESHOW: Switch_in_slideshow(); break;
    case EFFECT_FADE: Switch_in_fade(); break;
  }
  return 0;
}

uint32_t TPicViewEffectCont::End(_tagEffect effect) {
  DisplayLock lock;
  if (effect == EFFECT_MAZE) Switch_end_maze();
  else if (effect == EFFECT_SLIDESHOW) Switch_end_slideshow();
  return 0;
}

// ------------------------------------------------------------------ mono and fade

uint8_t TPicViewEffectCont::Switch_out_Mono() {
  // The present saturation is the target for Switch_In_Mono, so it has to be read before the first
  // write. The ramp takes 20 * 50 ms, one second. From 128 with step 7 it stands at 2 after 18
  // steps and is clamped to 0 on the 19th.
  _tagEffectStatus& s = m_status;
  s.bMonoSaturation = ReadIndex(kQualityPage, kSaturation);
  s.bMonoStep = CeilDiv(s.bMonoSaturation, kOutSteps);
  s.bMonoActive = 1;
  int saturation = s.bMonoSaturation;
  for (int i = 0; i < kOutSteps; i++) {
    saturation = saturation > s.bMonoStep ? saturation - s.bMonoStep : 0;
    WriteIndex(kQualityPage, kSaturation, uint8_t(saturation));
    hyxSleep(kStepMs);
  }
  WriteIndex(kQualityPage, kSaturation, 0);
  return 1;
}

uint8_t TPicViewEffectCont::Switch_In_Mono() {
  _tagEffectStatus& s = m_status;
  // Without a preceding Out there is no saved saturation to return to, and the ramp would run
  // towards a stale value.
  if (!s.bMonoActive) return 0;
  int saturation = ReadIndex(kQualityPage, kSaturation);
  for (int i = 0; i < kOutSteps; i++) {
    // The sum is computed as int, so it cannot wrap at 255: with a saved 255 and step 13, 247 + 13
    // = 260 is clamped to 255.
    saturation = saturation + s.bMonoStep < s.bMonoSaturation ? saturation + s.bMonoStep : s.bMonoSaturation;
    WriteIndex(kQualityPage, kSaturation, uint8_t(saturation));
    hyxSleep(kStepMs);
  }
  WriteIndex(kQualityPage, kSaturation, s.bMonoSaturation);
  s.bMonoActive = 0;
  return 1;
}

uint8_t TPicViewEffectCont::Switch_out_fade() {
  _tagEffectStatus& s = m_status;
  s.bFadeSaturation = ReadIndex(kQualityPage, kSaturation);
  s.bFadeContrast = ReadIndex(kQualityPage, kContrast);
  // Saturation and contrast get separate steps, so each reaches 0 within the same 20 rounds
  // whatever its starting value.
  s.bFadeSaturationStep = CeilDiv(s.bFadeSaturation, kOutSteps);
  s.bFadeContrastStep = CeilDiv(s.bFadeContrast, kOutSteps);
  s.bFadeActive = 1;
  int saturation = s.bFadeSaturation, contrast = s.bFadeContrast;
  for (int i = 0; i < kOutSteps; i++) {
    saturation = saturation > s.bFadeSaturationStep ? saturation - s.bFadeSaturationStep : 0;
    contrast = contrast > s.bFadeContrastStep ? contrast - s.bFadeContrastStep : 0;
    WriteIndex(kQualityPage, kSaturation, uint8_t(saturation));
    WriteIndex(kQualityPage, kContrast, uint8_t(contrast));
    hyxSleep(kStepMs);
  }
  WriteIndex(kQualityPage, kSaturation, 0);
  WriteIndex(kQualityPage, kContrast, 0);
  return 1;
}

uint8_t TPicViewEffectCont::Switch_in_fade() {
  _tagEffectStatus& s = m_status;
  if (!s.bFadeActive) return 0;
  int saturation = ReadIndex(kQualityPage, kSaturation), contrast = ReadIndex(kQualityPage, kContrast);
  // The steps were sized for 20 rounds, so both values are back by the 20th at the latest and the
  // remaining rounds only hold them. The phase lasts 25 * 50 ms = 1.25 s.
  for (int i = 0; i < kFadeInSteps; i++) {
    saturation = saturation + s.bFadeSaturationStep < s.bFadeSaturation ? saturation + s.bFadeSaturationStep
                                                                         : s.bFadeSaturation;
    contrast = contrast + s.bFadeContrastStep < s.bFadeContrast ? contrast + s.bFadeContrastStep : s.bFadeContrast;
    WriteIndex(kQualityPage, kSaturation, uint8_t(saturation));
    WriteIndex(kQualityPage, kContrast, uint8_t(contrast));
    hyxSleep(kStepMs);
  }
  WriteIndex(kQualityPage, kSaturation, s.bFadeSaturation);
  WriteIndex(kQualityPage, kContrast, s.bFadeContrast);
  s.bFadeActive = 0;
  return 1;
}

// ------------------------------------------------------------------ sepia

uint8_t TPicViewEffectCont::Switch_out_sepia() {
  _tagEffectStatus& s = m_status;
  kdSetVyroLogicalPage(kColourPage);
  // All 18 registers are saved before the first is overwritten; Switch_in_sepia writes this copy
  // back.
  for (uint8_t i = 0; i < 18; i++) s.bySepiaSaved[i] = kdReadIndexPort(i);
  for (uint8_t i = 0; i < 18; i++) kdWriteIndexPort(i, s.bySepiaMatrix[i]);
  s.bSepiaActive = 1;
  return 1;
}

uint8_t TPicViewEffectCont::Switch_in_sepia() {
  _tagEffectStatus& s = m_status;
  if (!s.bSepiaActive) return 0;
  kdSetVyroLogicalPage(kColourPage);
  for (uint8_t i = 0; i < 18; i++) kdWriteIndexPort(i, s.bySepiaSaved[i]);
  s.bSepiaActive = 0;
  return 1;
}

// ------------------------------------------------------------------ maze

void TPicViewEffectCont::OSDOnOff(uint8_t plane, uint8_t on) {
  // A plane outside 4 to 7 gets mask 0, so the switch word is written back unchanged. The other
  // planes' bits are kept in either case.
  const uint16_t mask = plane >= 4 && plane <= 7 ? PlaneOf(plane).mask : 0;
  hyxWaitForVSync();
  kdSetVyroLogicalPage(16);
  const uint16_t word = kdReadWord(4);
  kdWriteWord(4, on ? uint16_t(word | mask) : uint16_t(word & ~mask));
}

void TPicViewEffectCont::InitialMazeRegiters(uint8_t page) {
  kdSetVyroLogicalPage(page);
  kdWriteReg(15, 0);
  kdWriteMask(16, 0x3F, 2);
  kdWriteReg(17, 0);
  kdWriteMask(18, 0x3F, 2);
  kdWriteMask(31, 0x38, 0);
  kdWriteMask(35, 0xF0, 0);
  kdWriteMask(18, 0xC0, 0);
  kdWriteMask(42, 0x40, 0);
  kdWriteMask(40, 0x10, 0);
}

void TPicViewEffectCont::ClearMemory(uint32_t address, uint32_t size, uint8_t value) {
  if (!size) return;
  void* mapped = hyxMemMap(address, size);
  if (!mapped) return;
  memset(mapped, value, size);
  hyxMemUnMap(address, size, mapped);
}

// Fills the array with 0 to count - 1 and then only swaps entries, so it stays a permutation: each
// cell is drawn exactly once, in random order. The entries are 16 bits wide, which is why
// MazeFulfill limits the number of cells to 0xFFFF.
void TPicViewEffectCont::GetRandArrays(uint16_t* order, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) order[i] = uint16_t(i);
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t j = uint32_t(rand()) % count;
    const uint16_t t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

uint8_t TPicViewEffectCont::Switch_start_maze(uint8_t plane) {
  _tagEffectStatus& s = m_status;
  kdSetVyroLogicalPage(0);
  // The window's edges are 12-bit numbers spread over three registers per axis. With r5 = 0x20, r6
  // = 0x31 and r7 = 0x2D, left is 0x20 + 1 * 256 = 288 and right is 0x2D * 16 + 3 = 723, a width
  // of 435.
  const uint8_t r5 = kdReadReg(5), r6 = kdReadReg(6), r7 = kdReadReg(7);
  const uint8_t r8 = kdReadReg(8), r9 = kdReadReg(9), r10 = kdReadReg(10);
  const uint16_t left = uint16_t(r5 + (r6 & 0x0F) * 256), top = uint16_t(r8 + (r9 & 0x0F) * 256);
  const uint16_t right = uint16_t(r7 * 16 + (r6 >> 4)), bottom = uint16_t(r10 * 16 + (r9 >> 4));
  // The plane memory prepared below is that of the picture's window: an empty one is refused.
  if (right <= left || bottom <= top) return 0;
  FreeMaze();
  s.wMazeX = left;
  s.wMazeY = top;
  s.wMazeWidth = uint16_t(right - left);
  s.wMazeHeight = uint16_t(bottom - top);

  const PlaneRow row = PlaneOf(plane);
  s.byMazePlane = plane;
  s.byMazePage = row.page;
  kdSetVyroLogicalPage(16);
  // Has to be read before OSDOnOff switches the plane off below; Switch_end_maze shows the plane
  // again only if it was on here.
  s.bMazePlaneWasOn = (kdReadWord(4) & row.mask) != 0;

  s.pMazeSavedRegs = new (std::nothrow) uint8_t[48];
  if (!s.pMazeSavedRegs) return 0;
  kdSetVyroLogicalPage(row.page);
  const uint8_t depth = kdReadReg(31) & 0x38;
  s.bMazeHasLUT = depth == 0 || depth == 8;
  // The registers are copied before the table read below changes 31, 32 and 40, so the copy holds
  // the plane's own settings.
  for (uint8_t i = 0; i < 48; i++) s.pMazeSavedRegs[i] = kdReadReg(i);
  s.byMazeLUTIndex = 0;
  if (s.bMazeHasLUT) {
    s.pMazeSavedLUT = new (std::nothrow) uint8_t[1024];
    if (!s.pMazeSavedLUT) {
      FreeMaze();
      return 0;
    }
    kdWriteMask(40, 0x60, 0);
    kdWriteBit(31, 0x80, 1);
    kdWriteReg(32, 0);
    kdWriteBit(31, 0x80, 0);
    // Each read of register 34 delivers the next byte of the table, four bytes for each of 256
    // entries. The loop after it keeps the last entry whose fourth byte is 0, or index 0 if there
    // is none, as the fill value for Switch_end_maze.
    for (int i = 0; i < 1024; i++) s.pMazeSavedLUT[i] = kdReadReg(34);
    for (int entry = 0; entry < 256; entry++)
      if (s.pMazeSavedLUT[entry * 4 + 3] == 0) s.byMazeLUTIndex = uint8_t(entry);
  }

  OSDOnOff(plane, 0);
  InitialMazeRegiters(row.page);
  kdSetPlanePalette(plane, PALETTE_CCD);
  for (int i = 0; i < 256; i += 16) kdSetPlaneBlendEntry(plane, uint8_t(i), 0);
  // Has to follow the loop, which also sets entry 0 to 0.
  kdSetPlaneBlendEntry(plane, 0, 255);
  kdGetFBAddr(plane, &s.dwMazePlaneAddr);
  // The plane holds half the width and half the height at 4 bits a pixel, hence the division by 8:
  // a 720 x 480 window takes 360 * 240 / 2 = 43200 bytes.
  ClearMemory(s.dwMazePlaneAddr, uint32_t(s.wMazeWidth) * s.wMazeHeight / 8, 0);
  // Set last, once the buffers, registers and plane memory are ready. Out, In and End do nothing
  // while it is 0.
  s.bMazeActive = 1;
  return 1;
}

void TPicViewEffectCont::OSDBlockDump(uint32_t pitch, uint32_t base, uint16_t cw, uint16_t ch, uint32_t column,
                                      uint32_t row, const uint8_t* bytes) {
  if (!m_status.bMazeActive) return;
  // Two pixels share a byte, so a cell line is cw / 2 bytes. With cw = ch = 32 and pitch 192, the
  // cell at column 3, row 2 starts at base + 3 * 16 + 32 * 2 * 192 = base + 12336.
  const uint32_t line = cw / 2u;
  uint32_t address = base + column * line + uint32_t(ch) * row * pitch;
  for (uint16_t i = 0; i < ch; i++) {
    hyxWriteFB(address, line, bytes);
    bytes += line;
    address += pitch;
  }
}

// Covers the area with cells in random order; Switch_out_maze and Switch_in_maze differ only in
// fill. Sizes are halved because the plane has half the picture's resolution. For 720 x 480 with
// 64 x 64 cells, the width becomes 768 and its half 384, giving 12 columns and 8 rows, so 96 cells
// of 32 * 32 / 2 = 512 bytes.
uint8_t TPicViewEffectCont::MazeFulfill(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t cw,
                                        uint16_t ch, uint8_t fill) {
  _tagEffectStatus& s = m_status;
  if (!cw || !ch) return 0;  // no cells
  uint32_t w = width < kMazeMinWidth ? kMazeMinWidth : width;
  w = RoundUp(w, cw);
  uint32_t halfW = (w + 1) / 2;
  const uint32_t halfH = (height + 1u) / 2, halfCw = (cw + 1u) / 2, halfCh = (ch + 1u) / 2;
  if (!s.bMazeActive) return 0;

  const uint32_t X = uint32_t(s.wMazeX) + x, Y = uint32_t(s.wMazeY) + y;
  w = RoundUp(w, 16);
  halfW = RoundUp(halfW, 16);
  const uint32_t units = (halfW + 31) / 32;
  const uint32_t columns = (halfW + halfCw - 1) / halfCw, rows = (halfH + halfCh - 1) / halfCh;
  // A pass stays inside the window whose plane memory Start prepared (at least the 384 pixels every
  // pass covers), and its cells are counted in 16 bits.
  const uint32_t widest = RoundUp(RoundUp(s.wMazeWidth > kMazeMinWidth ? s.wMazeWidth : kMazeMinWidth, cw), 16);
  // The width is compared with the window's width rounded the same way, so a pass over the full
  // window is not refused for its own rounding. The check stands before the first register write,
  // so a refused pass leaves the plane as it was.
  if (w > widest || height > s.wMazeHeight || columns * rows > 0xFFFF) return 0;

  kdSetVyroLogicalPage(s.byMazePage);
  // Bits 12 and 13 of the word keep their present value; only the other bits come from X.
  kdWriteWord(0, uint16_t((kdReadWord(0) & 0x3000) | (X & ~0x3000u)));
  kdWriteWord(2, uint16_t(w));
  kdWriteWord(4, uint16_t(Y));
  kdWriteWord(6, height);
  // The count of 32-pixel units goes in twice, its low byte to registers 12 and 14 and its upper
  // bits to two fields of register 13. 300 units (0x12C) give 0x2C in both, 1 in the low field and
  // 1 << 2 in the other.
  kdWriteReg(12, uint8_t(units));
  kdWriteMask(13, 0x03, uint8_t(units >> 8));
  kdWriteReg(14, uint8_t(units));
  kdWriteMask(13, 0x0C, uint8_t((units >> 8) << 2));
  OSDOnOff(s.byMazePlane, 1);
  const uint32_t pitch = uint32_t(kdGetRowByte(s.byMazePlane));
  const uint32_t base = s.dwMazePlaneAddr;

  const uint32_t cells = columns * rows;
  const uint32_t cellBytes = halfCw * halfCh / 2;
  s.pMazeOrder = new (std::nothrow) uint16_t[cells];
  s.pMazeCell = new (std::nothrow) uint8_t[cellBytes ? cellBytes : 1];
  if (!s.pMazeOrder || !s.pMazeCell) {
    delete[] s.pMazeOrder;
    delete[] s.pMazeCell;
    s.pMazeOrder = nullptr;
    s.pMazeCell = nullptr;
    return 0;
  }
  GetRandArrays(s.pMazeOrder, cells);
  // One prepared cell serves for all. Out draws colour index 0, whose blend entry Start set to
  // 255; In draws index 15 in both halves of each byte.
  memset(s.pMazeCell, fill ? 0x00 : 0xFF, cellBytes);

  InitialMazeRegiters(s.byMazePage);
  hyxWaitForVSync();
  for (uint32_t i = 0; i < cells; i++) {
    const uint32_t entry = s.pMazeOrder[i];
    OSDBlockDump(pitch, base, uint16_t(halfCw), uint16_t(halfCh), entry % columns, entry / columns, s.pMazeCell);
  }
  // Writes the value the cells already have, now over the plane memory of the whole window,
  // including what the pass did not cover.
  if (fill) ClearMemory(base, uint32_t(s.wMazeWidth) * s.wMazeHeight / 8, 0);
  delete[] s.pMazeOrder;
  delete[] s.pMazeCell;
  s.pMazeOrder = nullptr;
  s.pMazeCell = nullptr;
  return 1;
}

uint8_t TPicViewEffectCont::Switch_out_maze(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t cw, uint16_t ch) {
  return MazeFulfill(x, y, w, h, cw, ch, 1);
}

uint8_t TPicViewEffectCont::Switch_in_maze(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t cw, uint16_t ch) {
  return MazeFulfill(x, y, w, h, cw, ch, 0);
}

uint8_t TPicViewEffectCont::Switch_end_maze() {
  _tagEffectStatus& s = m_status;
  if (!s.bMazeActive) return 0;
  // The plane goes off before its registers and table are restored, so the half-restored state is
  // not shown. It comes back on only after the memory has been cleared.
  OSDOnOff(s.byMazePlane, 0);
  hyxWaitForVSync();
  kdSetVyroLogicalPage(s.byMazePage);
  for (uint8_t i = 0; i < 48 && s.pMazeSavedRegs; i++)
    if (i != 8 && i != 9 && i != 10 && i != 32 && i != 33 && i != 34) kdWriteReg(i, s.pMazeSavedRegs[i]);
  if (s.bMazeHasLUT && s.pMazeSavedLUT) {
    kdWriteMask(40, 0x60, 0);
    kdWriteBit(31, 0x80, 0);
    kdWriteReg(32, 0);
    kdInitializeVyroPort(33);
    for (int i = 0; i < 1024; i++) kdWriteVyroPortValue(33, s.pMazeSavedLUT[i]);
    kdTerminateVyroPort();
  }
  FreeMaze();
  s.bMazeActive = 0;
  // Fills with the table entry found at start whose fourth byte is 0, or with 0 when the plane has
  // no table. Address and size are still valid because FreeMaze leaves them alone.
  ClearMemory(s.dwMazePlaneAddr, uint32_t(s.wMazeWidth) * s.wMazeHeight / 8, s.byMazeLUTIndex);
  SleepUs(500);
  if (s.bMazePlaneWasOn) OSDOnOff(s.byMazePlane, 1);
  return 1;
}

// ------------------------------------------------------------------ slideshow

uint8_t TPicViewEffectCont::Switch_start_slideshow(uint16_t, uint16_t lines, _tagSlideShowType type) {
  _tagEffectStatus& s = m_status;
  uint32_t base = 0;
  kdGetFBAddr(0, &base);
  const uint32_t rowBytes = uint32_t(kdGetRowByte(2));
  // A scroll that would move the start below the start of memory is refused.
  if ((type == SLIDESHOW_DOWN && uint64_t(rowBytes) * lines > base) ||
      (type == SLIDESHOW_RIGHT && rowBytes / 16 * 16 > base) || type > SLIDESHOW_RIGHT)
    return 0;
  // Nothing is stored until the checks above have passed, so a refused start changes neither the
  // state nor a register.
  s.dwSlideBaseAddr = base;
  s.bSlideActive = 1;
  s.wSlideRowBytes = uint16_t(rowBytes);
  s.dwSlideType = type;
  s.wSlideLines = lines;
  kdSetVyroLogicalPage(0);
  s.bySlideSavedReg = kdReadReg(0xA0);
  kdWriteBit(0xA0, 0x01, 0);
  // A sideways scroll runs with rows at twice their normal distance; Switch_end_slideshow sets the
  // single distance again.
  if (type == SLIDESHOW_LEFT || type == SLIDESHOW_RIGHT) kdSetRowByte(0, 2u * s.wSlideRowBytes);
  return 1;
}

uint8_t TPicViewEffectCont::Switch_out_slideshow() {
  _tagEffectStatus& s = m_status;
  if (!s.bSlideActive) return 0;
  const bool byLines = s.dwSlideType == SLIDESHOW_UP || s.dwSlideType == SLIDESHOW_DOWN;
  // Up and down move one row per step, left and right 16 bytes per step. With 1440 bytes a row, a
  // sideways scroll takes 90 steps and ends 1440 bytes from the base; a vertical one over 480
  // lines ends 691200 bytes away.
  const uint32_t steps = byLines ? s.wSlideLines : s.wSlideRowBytes / 16u;
  const uint32_t stride = byLines ? s.wSlideRowBytes : 16u;
  const bool forward = s.dwSlideType == SLIDESHOW_UP || s.dwSlideType == SLIDESHOW_LEFT;
  for (uint32_t i = 1; i <= steps; i++) {
    const uint32_t address = forward ? s.dwSlideBaseAddr + stride * i : s.dwSlideBaseAddr - stride * i;
    {
      DisplayLock lock;
      kdSetFBAddr(0, address);
    }
    SleepUs(100);
  }
  return 1;
}

uint8_t TPicViewEffectCont::Switch_in_slideshow() {
  _tagEffectStatus& s = m_status;
  if (!s.bSlideActive) return 0;
  hyxWaitForVSync();
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x17, 0x40, 0);
  kdSetFBAddr(0, s.dwSlideBaseAddr);
  // The page is selected again because the bit write that follows needs page 16, whatever page
  // kdSetFBAddr left selected.
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x17, 0x40, 1);
  hyxWaitForVSync();
  return 1;
}

uint8_t TPicViewEffectCont::Switch_end_slideshow() {
  _tagEffectStatus& s = m_status;
  if (!s.bSlideActive) return 0;
  if (s.dwSlideType == SLIDESHOW_LEFT || s.dwSlideType == SLIDESHOW_RIGHT) kdSetRowByte(0, s.wSlideRowBytes);
  kdSetFBAddr(0, s.dwSlideBaseAddr);
  kdSetVyroLogicalPage(0);
  // Only bit 0 is taken from the saved value, the one bit Start cleared; changes made to the
  // register's other bits in the meantime survive.
  kdWriteMask(0xA0, 0x01, s.bySlideSavedReg);
  s.bSlideActive = 0;
  return 1;
}
