// Picture freeze, the capture format, display memory transfers, the block-move engine, line
// filling, the scaler's coefficient table and register groups.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_containers.h"
#include "hyxrt/hyx_display.h"
#include "platform/bytes.h"

namespace {

// ------------------------------------------------------------------ freeze

// Registers saved by a freeze until the matching release (process-wide).
struct FreezeSave {
  uint8_t a600_15 = 0, a600_10 = 0;      // hyx form
  // Field names give the logical page and the register. lp0_15 serves two of the freeze paths in
  // kdFreezePicture, which is harmless as long as a release takes the same path as its freeze.
  uint8_t lp0_15 = 0, lp26_35 = 0, lp26_a9 = 0;
  uint8_t lp2_0f = 0, lp5[6] = {}, lp41_60 = 0, lp41_cf = 0, lp42_8 = 0, lp42_9 = 0, lp42_10 = 0;
  uint8_t lp41_12_14[3] = {};
  uint32_t dword_2060 = 0;
};
// Holds a single set of saved values, with no nesting. A second freeze would save the already
// frozen registers, and a release without a freeze would write the initial zeros, so calls must
// come in pairs.
FreezeSave g_save;
// The order matters: entries 0 to 2 and entries 3 to 5 are restored at different moments, and
// MotionSequence refers to lp5[0], lp5[1] and lp5[2] by position.
const uint8_t kLp5Regs[6] = {0x41, 0x42, 0x4B, 0x50, 0x51, 0x52};

void Page(uint8_t p) { kdSetVyroLogicalPage(p); }

// Saves what both motion freezes need and leaves page 41 selected, so callers choose their page
// again afterwards.
void SaveMotionBasics() {
  Page(2);
  g_save.lp2_0f = kdReadReg(0x0F);
  Page(5);
  for (int i = 0; i < 6; i++) g_save.lp5[i] = kdReadReg(kLp5Regs[i]);
  Page(41);
  g_save.lp41_60 = kdReadIndexPort(0x60);
}

// Waits at most 20 ms (from now) for bit 3 of register 0xEE of the current page to clear, then set.
void WaitEeToggle() {
  // Taken once for both phases, so the 20 ms cover the pair and don't start over for the second
  // one.
  const uint32_t start = hyxGetTickCount();
  for (int phase = 0; phase < 2; phase++) {
    // Phase 0 spins while the bit is 1 and phase 1 while it is 0. The comparison with 1 relies on
    // kdReadBit giving exactly 1 for a set bit, not the mask value.
    while (kdReadBit(0xEE, 0x08) == (phase == 0 ? 1 : 0)) {
      // A timeout ends the wait silently, and the release sequence carries on as if the bit had
      // toggled.
      if (hyxCompareTickCount(start, 20)) return;
      hyxSleep(1);
    }
  }
}

// Four sequences chosen by the two flags. The two freezes save partly different fields, so a
// release must be called with the same value of before as its freeze.
void MotionSequence(bool before, int freeze) {
  printf("FreezeOp kdFreezePictureMMBefore:%d, %d\r\n", before ? 1 : 0, freeze);
  if (before && freeze) {
    SaveMotionBasics();
    Page(5);
    // Sets both top bits first; they are then dropped one at a time below, 0x40 before 0x80, with
    // a vertical sync between them.
    kdWriteReg(0x41, uint8_t((g_save.lp5[0] & 0x3F) | 0xC0));
    for (uint8_t r = 0x50; r <= 0x52; r++) kdWriteReg(r, 0);
    Page(41);
    kdWriteMaskIndexPort(0x60, 0x04, 0x00);
    Page(0);
    kdWriteBit(0xA9, 0x08, 0);
    Page(5);
    kdWriteMask(0x42, 0x38, 0x00);
    kdWriteMask(0x4B, 0x18, 0x00);
    kdWriteBit(0x41, 0x40, 0);
    hyxWaitForVSync();
    kdWriteBit(0x41, 0x80, 0);
    Page(2);
    kdWriteReg(0x0F, 0x58);
    Page(41);
    g_save.lp41_cf = kdReadIndexPort(0xCF);
    // cf carries the working value of index 0xCF from step to step: bit 0x80 goes off, then bit
    // 0x02 goes on, each followed by a vertical sync, while the original stays in g_save for the
    // release.
    uint8_t cf = uint8_t(g_save.lp41_cf & ~0x80);
    kdWriteIndexPort(0xCF, cf);
    hyxWaitForVSync();
    cf |= 0x02;
    kdWriteIndexPort(0xCF, cf);
    hyxWaitForVSync();
    Page(42);
    g_save.lp42_8 = kdReadIndexPort(8);
    g_save.lp42_9 = kdReadIndexPort(9);
    g_save.dword_2060 = hyxReadVelxRegDword(0x15022060);
    // Clears bits 8 and 9 of the register and keeps the others. It happens while bit 0x02 of index
    // 0xCF is set; that bit is dropped only afterwards.
    hyxWriteVelxRegDword(0x15022060, g_save.dword_2060 & ~0x300u);
    Page(41);
    kdWriteIndexPort(0xCF, uint8_t(cf & ~0x02));
    Page(42);
    kdWriteIndexPort(8, 0);
    kdWriteIndexPort(9, 0);
  } else if (before) {
    Page(41);
    kdWriteIndexPort(0x60, g_save.lp41_60);
    Page(5);
    // Registers 0x50 to 0x52 come back first; 0x42, 0x4B and finally 0x41 follow further down,
    // after the wait.
    for (int i = 3; i < 6; i++) kdWriteReg(kLp5Regs[i], g_save.lp5[i]);
    kdWriteBit(0xED, 0x08, 1);
    // Reads bits of the current page, so page 5 must still be selected here.
    WaitEeToggle();
    Page(0);
    kdWriteBit(0xA9, 0x08, 1);
    Page(5);
    kdWriteReg(0x42, g_save.lp5[1]);
    kdWriteReg(0x4B, g_save.lp5[2]);
    kdWriteReg(0x41, g_save.lp5[0]);
    Page(41);
    // Bit 0x02 is raised again around the restoring of 0x15022060 and of indexes 8 and 9, as it
    // was during the freeze, and the saved value of 0xCF is written back last.
    kdWriteMaskIndexPort(0xCF, 0x02, 0x02);
    hyxWaitForVSync();
    kdWriteMaskIndexPort(0xCF, 0x10, 0x00);
    hyxWaitForVSync();
    hyxWriteVelxRegDword(0x15022060, g_save.dword_2060);
    hyxWaitForVSync();
    hyxWaitForVSync();
    Page(42);
    kdWriteIndexPort(8, g_save.lp42_8);
    kdWriteIndexPort(9, g_save.lp42_9);
    Page(41);
    kdWriteMaskIndexPort(0xCF, 0x02, 0x00);
    hyxWaitForVSync();
    kdWriteIndexPort(0xCF, g_save.lp41_cf);
  } else if (freeze) {
    SaveMotionBasics();
    Page(42);
    g_save.lp42_10 = kdReadIndexPort(0x10);
    Page(41);
    for (int i = 0; i < 3; i++) g_save.lp41_12_14[i] = kdReadIndexPort(uint8_t(0x12 + i));
    Page(5);
    kdWriteMask(0x41, 0xC0, 0xC0);
    for (uint8_t r = 0x50; r <= 0x52; r++) kdWriteReg(r, 0);
    Page(42);
    kdWriteMaskIndexPort(0x10, 0x01, 0x00);
    Page(41);
    kdWriteMaskIndexPort(0x12, 0x01, 0x01);
    kdWriteIndexPort(0x13, 0);
    kdWriteIndexPort(0x14, 0);
    kdWriteMaskIndexPort(0x60, 0x04, 0x00);
    Page(0);
    kdWriteBit(0xA9, 0x08, 0);
    Page(5);
    // Clears the same bits as the masked writes in the first branch (0x38, 0x18 and 0xC0), but
    // starts from the saved values. No vertical sync wait separates the steps here.
    kdWriteReg(0x42, uint8_t(g_save.lp5[1] & 0xC7));
    kdWriteReg(0x4B, uint8_t(g_save.lp5[2] & 0xE7));
    kdWriteReg(0x41, uint8_t(g_save.lp5[0] & 0x3F));
    Page(2);
    kdWriteReg(0x0F, 0x58);
  } else {
    Page(42);
    kdWriteIndexPort(0x10, g_save.lp42_10);
    Page(41);
    for (int i = 0; i < 3; i++) kdWriteIndexPort(uint8_t(0x12 + i), g_save.lp41_12_14[i]);
    kdWriteIndexPort(0x60, g_save.lp41_60);
    Page(5);
    for (int i = 3; i < 6; i++) kdWriteReg(kLp5Regs[i], g_save.lp5[i]);
    Page(0);
    kdWriteBit(0xA9, 0x08, 1);
    Page(5);
    kdWriteReg(0x42, g_save.lp5[1]);
    kdWriteReg(0x4B, g_save.lp5[2]);
    // Register 0x41 is written after 0x42 and 0x4B, as in the other release, so its top bits
    // return only when the registers beside it are back.
    kdWriteReg(0x41, g_save.lp5[0]);
    Page(2);
    kdWriteReg(0x0F, g_save.lp2_0f);
  }
}

}  // namespace

// Mode 1 just flips three enable bits and saves nothing, so repeating it does no harm. Other modes
// save registers on freeze and need a matching release.
int hyxFreezePicture(int mode, int freeze) {
  if (mode == 1) {
    const int f = freeze ? 0 : 1;
    hyxWriteBit(0x1550A800, 0x15, 0x80, f);
    hyxWriteBit(0x1550A100, 0xA0, 0x02, f);
    hyxWriteBit(0x15508100, 0x04, 0x20, f);
    return 1;
  }
  if (freeze) {
    g_save.a600_15 = hyxReadReg(0x1550A600, 0x15);
    g_save.a600_10 = hyxReadReg(0x1550A600, 0x10);
    hyxWriteBit(0x1550A000, 0xA0, 0x01, 0);
    hyxWriteMask(0x1550A600, 0x15, 0x90, 0x00);
    hyxWriteBit(0x1550A600, 0x10, 0x80, 1);
    hyxWriteBit(0x1550A000, 0xA9, 0x08, 0);
    hyxSleep(50);
  } else {
    // Undoes the freeze in reverse: bit 0x08 of 0xA9 was the last to go off and is the first to
    // come on, and bit 0x01 of 0xA0 is switched back last.
    hyxWriteBit(0x1550A000, 0xA9, 0x08, 1);
    hyxWriteReg(0x1550A600, 0x15, g_save.a600_15);
    hyxWriteReg(0x1550A600, 0x10, g_save.a600_10);
    hyxWriteBit(0x1550A000, 0xA0, 0x01, 1);
  }
  return 1;
}

// Picks one of four paths from the mode, the chip family and some live register bits. Those bits
// are read again on release, so they must not change while the picture is frozen, or the release
// would restore fields its freeze never saved.
int kdFreezePicture(int mode, int freeze) {
  printf("FreezeOp kdFreezePicture:%d, %d\r\n", mode, freeze);
  const int f = freeze ? 0 : 1;
  if (mode == 1) {
    Page(3);
    kdWriteBit(0x15, 0x80, f);
    kdWriteBit(0xA0, 0x02, f);
    Page(16);
    kdWriteBit(0x04, 0x20, f);
    return 1;
  }
  const uint8_t family = hyxGetChipID();
  bool motion = false;
  if (family == 0xE0) {
    Page(50);
    // The same bit decides in LineBufferSpecial whether the extra counts on page 50 are computed.
    motion = (kdReadIndexPort(0x20) & 0x02) != 0;
  }
  if (motion) {
    printf("FreezeOp:kdFreezePictureMMFinal:%d\r\n", freeze);
    Page(0);
    if (freeze) {
      g_save.lp0_15 = kdReadReg(0x15);
      kdWriteBit(0xA0, 0x01, 0);
      kdWriteMask(0x15, 0x90, 0x00);
      kdWriteBit(0xA9, 0x08, 0);
      hyxSleep(50);
    } else {
      kdWriteBit(0xA9, 0x08, 1);
      kdWriteReg(0x15, g_save.lp0_15);
      kdWriteBit(0xA0, 0x01, 1);
    }
    return 1;
  }
  if (family == 0xE0 || family == 0xB0 || family == 0xD0) {
    Page(0);
    const bool r24 = kdReadBit(0x24, 0x10) != 0;
    if (r24 || kdReadBit(0x2F, 0x02)) {
      // Bit 0x10 of 0x24 takes priority. The before form is used only when that bit is clear and
      // bit 0x02 of 0x2F is set.
      MotionSequence(!r24, freeze);
      return 1;
    }
  }
  printf("FreezeOp:kdFreezePictureNormal:%d\r\n", freeze);
  if (freeze) {
    hyxWaitForVSync();
    Page(0);
    g_save.lp0_15 = kdReadReg(0x15);
    Page(26);
    g_save.lp26_35 = kdReadReg(0x35);
    g_save.lp26_a9 = kdReadReg(0xA9);
    kdWriteBit(0x35, 0x04, 0);
    Page(0);
    // Stays set for as long as the picture is frozen; the release clears it after the enable bits
    // are back on.
    kdWriteBit(0x17, 0x40, 1);
    kdWriteMask(0x15, 0x90, 0x00);
    hyxWaitForVSync();
    kdWriteBit(0xA0, 0x01, 0);
    kdWriteBit(0xA9, 0x08, 0);
    kdWriteBit(0xA9, 0x01, 1);
  } else {
    hyxWaitForVSync();
    Page(0);
    kdWriteReg(0x15, g_save.lp0_15);
    kdWriteBit(0xA0, 0x01, 1);
    kdWriteBit(0xA9, 0x08, 1);
    kdWriteBit(0x17, 0x40, 0);
    kdWriteReg(0xA9, g_save.lp26_a9);
    Page(26);
    kdWriteIndexPort(0x35, g_save.lp26_35);
  }
  return 1;
}

// Combines a three-bit field with one further bit into a format code. Field values 4 and 5 give 3
// and 4, or 6 and 7 when the extra bit is set; 3 gives 5, and unlisted values fall back to 1. Page
// 5 or 6 is left selected.
int hyxGetCaptureFormat(int path) {
  Page(path ? 3 : 0);
  const unsigned k = (kdReadReg(0xA0) >> 4) & 7;
  Page(path ? 6 : 5);
  const bool bit1 = kdReadBit(0x64, 0x02) != 0;
  switch (k) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return bit1 ? 6 : 3;
    case 5: return bit1 ? 7 : 4;
    default: return 1;
  }
}

// ------------------------------------------------------------------ memory

int hyxReadFB(uint32_t address, uint32_t length, uint8_t* dst) {
  // Only the low 16 bits of the length are used, so one call moves at most 65535 bytes and 65536
  // becomes 0. Longer transfers must be split by the caller.
  return hyxReadVelxRegBulkByte(address, length & 0xFFFF, dst);
}

int hyxWriteFB(uint32_t address, uint32_t length, const uint8_t* src) {
  return hyxWriteVelxRegBulkByte(address, length & 0xFFFF, src);
}

namespace {

// Polls a busy bit of the current page; the engine's model may never clear it, so the wait is
// bounded.
void WhileBusy(uint8_t reg, uint8_t bit) {
  // Gives up silently after 10000 reads, so callers go on whether or not the bit has cleared.
  for (int i = 0; i < 10000 && kdReadBit(reg, bit); i++) {
  }
}

}  // namespace

// Programs two 32-bit addresses and a length, starts the engine and polls for its end. The length
// must stay below 0x800000, because its bit 23 falls on the 0x80 flag of register 0xDD.
int hyxBlockMove(uint32_t first, uint32_t second, uint32_t length) {
  Page(1);
  // Read before the list is written so that register 0xD3 can be rewritten with its other bits
  // intact and 0x10 added.
  const uint8_t d = kdReadReg(0xD3);
  WhileBusy(0xEE, 0x40);
  struct Pair {
    uint8_t reg, value;
  };
  // The order is part of the sequence. Registers 0xD1, 0xD2 and 0xDD appear several times with
  // different values, so entries can't be merged or sorted. The final write repeats the top length
  // byte with bit 0x80, the bit polled afterwards.
  const Pair writes[] = {
      {0xD2, 0x80},
      {0xC4, uint8_t(second)}, {0xC5, uint8_t(second >> 8)}, {0xC6, uint8_t(second >> 16)}, {0xC7, uint8_t(second >> 24)},
      {0xCB, 1}, {0xCC, 16}, {0xCD, 0}, {0xCE, 0}, {0xD1, 40},
      {0xC0, uint8_t(first)}, {0xC1, uint8_t(first >> 8)}, {0xC2, uint8_t(first >> 16)}, {0xC3, uint8_t(first >> 24)},
      {0xC8, 1}, {0xC9, 16}, {0xCA, 0}, {0xD1, 4}, {0xD1, 16}, {0xD4, 0}, {0xD3, uint8_t(d | 0x10)},
      {0xD2, 32}, {0xD2, 0}, {0xD2, 16}, {0xD2, 0},
      {0xDB, uint8_t(length)}, {0xDC, uint8_t(length >> 8)}, {0xDD, uint8_t(length >> 16)},
      {0xDD, uint8_t((length >> 16) | 0x80)},
  };
  for (const Pair& p : writes) kdWriteReg(p.reg, p.value);
  WhileBusy(0xDD, 0x80);
  kdWriteReg(0xE9, 0);
  kdWriteReg(0xD2, 1);
  // The result is that of this last register write alone; it doesn't report how the poll above
  // ended.
  return kdWriteReg(0xD2, 2);
}

namespace {

const uint8_t kPattern1[32] = {0x10, 0x00, 0x42, 0x00, 0x08, 0x01, 0x20, 0x04, 0x80, 0x10, 0x00,
                               0x42, 0x00, 0x08, 0x01, 0x20, 0x10, 0x00, 0x42, 0x00, 0x08, 0x01,
                               0x20, 0x04, 0x80, 0x10, 0x00, 0x42, 0x00, 0x08, 0x01, 0x20};

// Cuts the last repetition at total, so callers choose totals that are multiples of the unit, such
// as 80 for five bytes. The unit must not be empty, since its size is the divisor.
std::vector<uint8_t> Repeat(std::initializer_list<uint8_t> unit, size_t total) {
  std::vector<uint8_t> out(total);
  const uint8_t* u = unit.begin();
  for (size_t i = 0; i < total; i++) out[i] = u[i % unit.size()];
  return out;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// Writes `bytes` bytes at `address` from the pattern, restarting it with each chunk.
void FillLine(uint32_t address, uint32_t bytes, const std::vector<uint8_t>& pattern) {
  // For 100 bytes and a 48-byte pattern the chunks are 48, 48 and 4. The pattern must not be
  // empty, or done would never advance, and its length should hold whole units so that restarting
  // leaves no seam.
  for (uint32_t done = 0; done < bytes;) {
    uint32_t chunk = uint32_t(pattern.size());
    if (chunk > bytes - done) chunk = bytes - done;
    hyxWriteFB(address + done, chunk, pattern.data());
    done += chunk;
  }
}

std::vector<uint8_t> ClearPattern(int format) {
  switch (format) {
    case 0: return Repeat({16, 0x80}, 48);
    case 1: return std::vector<uint8_t>(kPattern1, kPattern1 + 32);
    case 2: return Repeat({0x10, 0x00, 0x02, 0x01, 0x20}, 80);
    case 3: return Repeat({0x80, 16, 0x80}, 48);
    case 4: return Repeat({0x80, 16, 0x80, 0x80}, 16);
    // Formats without a pattern of their own, negative ones included, are cleared with zero bytes.
    default: return Zeros(80);
  }
}

}  // namespace

// Fills the full pitch of each line. When interlaced it touches every second line: three lines
// fill rows 0, 2 and 4, and the result is 6, the row counter after the loop rather than the number
// of lines filled.
int hyxClearFBLines(int format, uint32_t address, uint32_t pitch, uint32_t lines, int interlaced) {
  if (lines == 0) return 0;
  const std::vector<uint8_t> pattern = ClearPattern(format);
  const uint32_t step = interlaced ? 2 : 1;
  uint32_t line = 0;
  for (; line < lines * step; line += step) FillLine(address + pitch * line, pitch, pattern);
  return int(line);
}

int hyxSetBlueScreen(int format, uint32_t address, uint32_t pitch, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t lines, int interlaced) {
  struct Constants {
    uint32_t h, f, l, g, chunk;
  };
  Constants c;
  std::vector<uint8_t> unit;
  // Each row holds the factors for the two formulas below. f is the group size in pixels to which
  // x is rounded down, and l / g is the number of bits per pixel used for the horizontal offset.
  switch (format) {
    case 0: c = {23, 2, 32, 2, 16}; unit = Repeat({16, 0x80}, 16); break;
    case 1: c = {26, 14, 256, 13, 32}; unit.assign(kPattern1, kPattern1 + 32); break;
    case 2: c = {27, 2, 640, 32, 80}; unit = Repeat({0x10, 0x00, 0x02, 0x01, 0x20}, 80); break;
    case 3: c = {31, 1, 24, 1, 48}; unit = Repeat({0x80, 16, 0x80, 0x80}, 48); break;
    case 4: c = {37, 4, 30, 1, 16}; unit = Repeat({0x80, 16, 0x80, 0x80}, 16); break;
    case 6: c = {31, 1, 24, 1, 80}; unit = Zeros(80); break;
    case 7: c = {39, 4, 128, 4, 80}; unit = Zeros(80); break;
    default: c = {23, 1, 16, 1, 80}; unit = Zeros(80); break;
  }
  // The product is taken in 64 bits so that a large width can't overflow before the shift. Format
  // 0 at width 720 gives 16560 >> 3 = 2070.
  const uint32_t per_line = uint32_t((uint64_t(width) * c.h) >> 3);
  // With no lines to fill the call becomes a query: nothing is written and the bytes per line are
  // returned.
  if (lines == 0) return int(per_line);
  const uint32_t step = interlaced ? 2 : 1;
  // Format 0 with x = 101 rounds down to 100, then 32 * 100 / 2 = 1600 bits, or 200 bytes. When
  // interlaced, y counts lines of one field, so y = 10 starts at row 20.
  const uint32_t first = address + (c.l * (c.f * (x / c.f)) / c.g) / 8 + y * step * pitch;
  uint32_t line = 0;
  for (; line < lines * step; line += step) FillLine(first + line * pitch, per_line, unit);
  return int(line);
}

// ------------------------------------------------------------------ scaler coefficients

uint8_t Convert2Coef(int value) {
  // Takes the low 16 bits as signed, then halves with rounding away from zero: 3 gives 2, and -3
  // gives -2 (0xFE). Full weight 256 becomes 0x80, and the negative side stops at 0x81, so 0x80
  // always means +128.
  const int v = int16_t(value);
  if (v < -254) return 0x81;
  if (v > 256) return 0x80;
  if (v < 0) return uint8_t((v - 1) / 2);
  return uint8_t((v + 1) >> 1);
}

namespace {

int64_t SafeDiv(int64_t value, int64_t divisor) {
  // A zero divisor yields 1 or -1 instead of trapping. The tables in hyxWriteScalarLUT hold only 1
  // and 2 as divisors, so they don't reach this line.
  if (divisor == 0) return value < 0 ? 1 : -1;
  return value / divisor;
}

void Coef(uint8_t value) {
  kdWriteReg(0x28, value);
  // The value read is discarded, but the access follows each coefficient write and is part of the
  // sequence on the bus.
  kdReadReg(5);
}

}  // namespace

// Byte 0 picks the formula and the bytes needed after it: none for 0, 1, 4 and 5, one for 2, and
// 768 for 3. An unknown kind loads nothing and still returns 1.
int hyxWriteScalarLUT(const uint8_t* lut) {
  if (!lut) return 0;
  hyxWaitForVSync();
  Page(0);
  // Set for the duration of the table access and cleared at the end, so a new case must leave
  // through break and not return early.
  kdWriteBit(0x24, 0x08, 1);
  switch (lut[0]) {
    case 0:
    case 1: {
      // Each row holds three polynomial factors and, last, the divisor; the signs are in the
      // formulas below. Row 0 gives the Catmull-Rom weights, of which three of the four taps are
      // written.
      static const int64_t kB[2][4] = {{1, 2, 1, 2}, {1, 2, 1, 1}};
      static const int64_t kA[2][4] = {{2, 5, 3, 2}, {1, 2, 1, 1}};
      static const int64_t kC[2][4] = {{1, 4, 3, 2}, {1, 1, 1, 1}};
      const int64_t* b = kB[lut[0]];
      const int64_t* a = kA[lut[0]];
      const int64_t* c = kC[lut[0]];
      kdWriteReg(0x27, 0);
      for (int64_t i = 0; i < 256; i++) {
        // t = i / 256 in 1/256 units: t, t^2 and t^3.
        const int64_t t1 = i, t2 = i * i / 256, t3 = i * i * i / 65536;
        // For i = 128 the powers are 128, 64 and 32. Row 0 then gives -16, 144 and 144, stored as
        // 0xF8, 0x48 and 0x48.
        Coef(Convert2Coef(int(SafeDiv(-(b[0] * t1) + b[1] * t2 - b[2] * t3, b[3]))));
        Coef(Convert2Coef(int(SafeDiv(a[0] * 256 - a[1] * t2 + a[2] * t3, a[3]))));
        Coef(Convert2Coef(int(SafeDiv(c[0] * t1 + c[1] * t2 - c[2] * t3, c[3]))));
      }
      break;
    }
    case 2: {
      const int p = lut[1];
      // The three sums run in steps of 1/128 and are updated per phase instead of recomputed. With
      // p = 0 this is linear interpolation: d falls from 128 while c rises from 0, and both are 64
      // at i = 128.
      int e = 256 * p, c = 256 * p, d = 0x4000 - 512 * p;
      kdWriteReg(0x27, 0);
      for (int i = 0; i < 256; i++) {
        kdWriteReg(0x27, uint8_t(i));
        Coef(uint8_t(e / 128));
        Coef(uint8_t(d / 128));
        Coef(uint8_t(c / 128));
        c += 64 - 3 * p;
        d += 3 * p - 64;
        e -= p;
      }
      break;
    }
    case 3:
      kdWriteReg(0x27, 0);
      // The caller's bytes are taken as they are, three per phase, without passing through
      // Convert2Coef.
      for (int i = 0; i < 768; i++) Coef(lut[1 + i]);
      break;
    case 4:
      kdWriteReg(0x27, 0);
      for (int64_t i = 0; i < 256; i++) {
        const int64_t s = i * i;
        // Cubic Lagrange weights in integer form; this first one is (-t^3 + 3t^2 - 2t) / 6 with t
        // = i / 256. At i = 128 it gives -16, and the next two give 144 each.
        Coef(Convert2Coef(int((1024 * s - 256 * s - 0x20000 * i - s * i) / 0x60000)));
        Coef(Convert2Coef(int((s * i - 0x10000 * i - 512 * s + 0x2000000) / 0x20000)));
        Coef(Convert2Coef(int(((s + 512 * i) * 256 - s * i) / 0x20000)));
      }
      break;
    case 5:
      kdWriteReg(0x27, 0);
      for (int64_t i = 0; i < 256; i++) {
        const int64_t s = i * i;
        Coef(Convert2Coef(int(((s - 128 * i) * 512 - i * s) / 0x10000)));
        Coef(Convert2Coef(int((3 * i * s + 0x10000 * i - 1280 * s + 0x1000000) / 0x10000)));
        Coef(Convert2Coef(int((1024 * s - 3 * i * s) / 0x20000)));
      }
      break;
    default:
      break;
  }
  kdWriteBit(0x24, 0x08, 0);
  return 1;
}

// Needs room for 1024 bytes: each of the 256 phases yields three coefficients and a zero byte.
// That differs from the packed 768 bytes that kind 3 of hyxWriteScalarLUT takes, so the result
// can't be fed back directly.
int hyxReadScalarLUT(uint8_t* out) {
  if (!out) return 0;
  hyxWaitForVSync();
  Page(0);
  kdWriteBit(0x24, 0x08, 1);
  kdWriteReg(0x27, 0);
  for (int i = 0; i < 256; i++) {
    for (int k = 0; k < 3; k++) out[4 * i + k] = kdReadReg(0x29);
    out[4 * i + 3] = 0;
  }
  kdWriteBit(0x24, 0x08, 0);
  return 1;
}

// ------------------------------------------------------------------ register groups

struct HYX_RegGroup {
  // Kept in the order of adding, which is also the order in which hyxRegGroupWrite touches the
  // hardware.
  HYX_List<HYX_RegGroupEntry> entries;
};

// On success the caller owns the group and frees it with hyxRegGroupDelete. If memory runs out,
// *group is null and the result is 0.
int hyxRegGroupCreate(HYX_RegGroup** group) {
  if (!group) return 0;
  *group = new (std::nothrow) HYX_RegGroup;
  return *group ? 1 : 0;
}

void hyxRegGroupDelete(HYX_RegGroup* group) { delete group; }

int hyxRegGroupClear(HYX_RegGroup* group) {
  if (group) group->entries.Clear();
  return 1;
}

uint32_t hyxRegGroupRegCount(HYX_RegGroup* group) { return group ? group->entries.Count() : 0; }

namespace {

// Returns the position of the new entry, or -1 for a null group or a failed insertion. Unmasked
// entries get a mask of all ones, whatever was passed in.
int Append(HYX_RegGroup* group, uint32_t width, bool masked, uint32_t address, uint32_t value, uint32_t mask) {
  if (!group) return -1;
  const uint32_t index = group->entries.Count();
  HYX_RegGroupEntry e = {width, masked ? 1u : 0u, address, value, masked ? mask : 0xFFFFFFFFu};
  if (ZU_FAILED(group->entries.Add(e))) return -1;
  return int(index);
}

uint32_t ReadUnit(plat::ByteReader& r, uint8_t width) {
  // Any width other than 1 or 2 reads four bytes, so the caller has to check the width first.
  return width == 1 ? r.U8() : width == 2 ? r.U16() : r.U32();
}

// Six bytes for width, flag and address, then the value and, if masked, a mask of the same size: 8
// for a masked byte, 10 for a plain dword.
uint32_t EntrySize(const HYX_RegGroupEntry& e) { return 6 + e.width * (e.masked == 1 ? 2 : 1); }

}  // namespace

int hyxRegGroupAddByte(HYX_RegGroup* g, uint32_t a, uint8_t v) { return Append(g, 1, false, a, v, 0); }
int hyxRegGroupAddWord(HYX_RegGroup* g, uint32_t a, uint16_t v) { return Append(g, 2, false, a, v, 0); }
int hyxRegGroupAddDword(HYX_RegGroup* g, uint32_t a, uint32_t v) { return Append(g, 4, false, a, v, 0); }
int hyxRegGroupAddByteMask(HYX_RegGroup* g, uint32_t a, uint8_t v, uint8_t m) { return Append(g, 1, true, a, v, m); }
int hyxRegGroupAddWordMask(HYX_RegGroup* g, uint32_t a, uint16_t v, uint16_t m) { return Append(g, 2, true, a, v, m); }
int hyxRegGroupAddDwordMask(HYX_RegGroup* g, uint32_t a, uint32_t v, uint32_t m) { return Append(g, 4, true, a, v, m); }

// Walks the list from the start, so the cost grows with the index. A null entry turns the call
// into a test of whether the index exists.
int hyxRegGroupGet(HYX_RegGroup* group, uint32_t index, HYX_RegGroupEntry* entry) {
  if (!group || index >= group->entries.Count()) return 0;
  auto it = group->entries.Begin();
  for (uint32_t i = 0; i < index; i++) ++it;
  if (entry) *entry = *it;
  return 1;
}

// Applies the entries in order and returns 1 in every case, a null group included; results of the
// single register writes are not passed on.
int hyxRegGroupWrite(HYX_RegGroup* group) {
  if (!group) return 1;
  for (auto it = group->entries.Begin(); it; ++it) {
    const HYX_RegGroupEntry& e = *it;
    const bool m = e.masked == 1;
    switch (e.width) {
      case 1:
        if (m) hyxWriteVelxRegMaskByte(e.address, uint8_t(e.mask), uint8_t(e.value));
        else hyxWriteVelxRegByte(e.address, uint8_t(e.value));
        break;
      case 2:
        if (m) hyxWriteVelxRegMaskWord(e.address, uint16_t(e.mask), uint16_t(e.value));
        else hyxWriteVelxRegWord(e.address, uint16_t(e.value));
        break;
      case 4:
        if (m) hyxWriteVelxRegMaskDword(e.address, e.mask, e.value);
        else hyxWriteVelxRegDword(e.address, e.value);
        break;
      default:
        break;
    }
  }
  return 1;
}

uint32_t hyxRegGroupBuildSize(HYX_RegGroup* group) {
  // One tag byte plus a four-byte count, which is also the size of an empty group.
  uint32_t size = 5;
  if (group)
    for (auto it = group->entries.Begin(); it; ++it) size += EntrySize(*it);
  return size;
}

// The buffer must hold hyxRegGroupBuildSize bytes. A group with one plain byte entry takes 5 + 7 =
// 12 bytes: tag, count, width, flag, address and value.
int hyxRegGroupBuild(HYX_RegGroup* group, uint8_t* out) {
  if (!group || !out) return 0;
  plat::ByteWriter w(out, hyxRegGroupBuildSize(group));
  w.U8(0x47);
  w.U32(group->entries.Count());
  for (auto it = group->entries.Begin(); it; ++it) {
    const HYX_RegGroupEntry& e = *it;
    w.U8(uint8_t(e.width));
    w.U8(uint8_t(e.masked));
    w.U32(e.address);
    for (int pass = 0; pass < (e.masked == 1 ? 2 : 1); pass++) {
      const uint32_t v = pass == 0 ? e.value : e.mask;
      if (e.width == 1) w.U8(uint8_t(v));
      else if (e.width == 2) w.U16(uint16_t(v));
      else if (e.width == 4) w.U32(v);
    }
  }
  return w.ok() ? 1 : 0;
}

int hyxRegGroupLoad(HYX_RegGroup* group, const uint8_t* blob, uint32_t size) {
  if (!group || !blob) return 0;
  plat::ByteReader r(blob, size);
  if (r.U8() != 0x47) return 0;
  const uint32_t count = r.U32();
  // Entries are gathered in a temporary group, so a blob that turns out to be cut short can't
  // leave a mixture of old and new entries.
  HYX_RegGroup loaded;
  // Checking the reader as well as the count stops the loop at the end of the data even if the
  // count is far too large.
  for (uint32_t i = 0; i < count && r.ok(); i++) {
    const uint8_t width = r.U8();
    const uint8_t masked = r.U8();
    const uint32_t address = r.U32();
    // An entry with another width counts as a header without data, which is also how
    // hyxRegGroupBuild writes it, so reading goes on right after the address.
    if (width != 1 && width != 2 && width != 4) continue;
    uint32_t value = ReadUnit(r, width);
    uint32_t mask = masked == 1 ? ReadUnit(r, width) : 0;
    if (r.ok()) Append(&loaded, width, masked == 1, address, value, mask);
  }
  if (!r.ok()) return 0;  // the blob ends inside an entry: keep the group as it was
  group->entries.Clear();
  for (auto it = loaded.entries.Begin(); it; ++it) group->entries.Add(*it);
  return 1;
}

// Loads the whole blob before writing anything, so a blob that fails to load returns 0 with no
// register touched.
int hyxRegGroupWriteDirect(const uint8_t* blob, uint32_t size) {
  HYX_RegGroup group;
  if (!hyxRegGroupLoad(&group, blob, size)) return 0;
  return hyxRegGroupWrite(&group);
}
