// Paged register access (physical pages, logical pages, index ports) and the linear-page map.
#include <string.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace {

// Physical pages 0..12 have registers; the select code of page p is given by SelectCode(p).
const uint32_t kPhysBase[13] = {
    0x15021000, 0x15021000, 0x15021100, 0x15021200, 0x15021300, 0x15021400, 0x15021500,
    0x15021600, 0x15021700, 0x15021B00, 0x1B000000, 0x14013000, 0x15021F00,
};
// Bounds every use of kPhysBase. PageOfCode can produce larger numbers, for example 13 from code
// 0x85, and kdReadReg and kdWriteReg then return 0 without touching the bus.
const unsigned kPhysPages = 13;

// Recipe for reaching one logical page. kdSetVyroLogicalPage carries out the code and the masked
// write when the page is selected; the port fields are used later, by the index port functions, on
// each access. The macros below fill the fields by position, so the field order must match them.
struct LogicalPage {
  uint8_t code;      // page-select code written to register 0xFF
  bool extra;        // a masked write follows the selection
  uint8_t extra_reg, extra_mask, extra_value;
  bool indexed;      // reached through an index/data port
  uint8_t index_reg, data_reg;
};

#define DIRECT(code) {code, false, 0, 0, 0, false, 0, 0}
#define DIRECT_X(code, r, m, v) {code, true, r, m, v, false, 0, 0}
#define PORT(code, i, d) {code, false, 0, 0, 0, true, i, d}
#define PORT_X(code, r, m, v, i, d) {code, true, r, m, v, true, i, d}

// Indexed directly by logical page number, so a row may not be moved or dropped. Pages 5 and 6
// show why the masked write exists: both use code 0x04, which is physical page 3, and differ only
// in bit 0 of register 0x40. Pages 21 and 36 have equal rows and are told apart in
// kdSetVyroLogicalPage.
const LogicalPage kLogical[63] = {
    DIRECT_X(0x01, 0x00, 0x01, 0x01),               // 0
    DIRECT(0x01),                                   // 1
    DIRECT(0x02),                                   // 2
    DIRECT_X(0x01, 0x00, 0x01, 0x00),               // 3
    DIRECT(0x04),                                   // 4
    DIRECT_X(0x04, 0x40, 0x01, 0x01),               // 5
    DIRECT_X(0x04, 0x40, 0x01, 0x00),               // 6
    DIRECT_X(0x04, 0x2E, 0x03, 0x00),               // 7
    DIRECT(0x08),                                   // 8
    DIRECT_X(0x04, 0x2E, 0x03, 0x01),               // 9
    DIRECT_X(0x04, 0x2E, 0x03, 0x02),               // 10
    DIRECT_X(0x04, 0x2E, 0x03, 0x03),               // 11
    DIRECT_X(0x08, 0xDF, 0x03, 0x01),               // 12
    DIRECT_X(0x08, 0xDF, 0x03, 0x00),               // 13
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x01, 0x02),     // 14
    PORT_X(0x01, 0x00, 0x01, 0x00, 0x01, 0x02),     // 15
    DIRECT(0x10),                                   // 16
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x03, 0x04),     // 17
    PORT_X(0x01, 0x00, 0x01, 0x00, 0x03, 0x04),     // 18
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x65, 0x66),     // 19
    PORT(0x01, 0x67, 0x68),                         // 20
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x69, 0x6A),     // 21
    PORT(0x01, 0x6C, 0x6D),                         // 22
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x6E, 0x6F),     // 23
    PORT_X(0x01, 0x00, 0x01, 0x00, 0x6E, 0x6F),     // 24
    PORT(0x01, 0x7E, 0x7F),                         // 25
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x90, 0x91),     // 26
    PORT_X(0x01, 0x00, 0x01, 0x00, 0x90, 0x91),     // 27
    PORT_X(0x04, 0x40, 0x01, 0x01, 0x6B, 0x6C),     // 28
    PORT_X(0x04, 0x40, 0x01, 0x00, 0x6B, 0x6C),     // 29
    PORT_X(0x04, 0x40, 0x01, 0x01, 0x79, 0x7A),     // 30
    PORT_X(0x04, 0x40, 0x01, 0x00, 0x79, 0x7A),     // 31
    DIRECT(0x20),                                   // 32
    PORT(0x04, 0x7E, 0x7F),                         // 33
    PORT(0x20, 0x00, 0x01),                         // 34
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x8E, 0x8F),     // 35
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x69, 0x6A),     // 36
    PORT(0x04, 0x7E, 0x7F),                         // 37
    PORT(0x04, 0x34, 0x35),                         // 38
    PORT_X(0x01, 0x00, 0x01, 0x01, 0x99, 0x9A),     // 39
    PORT(0x04, 0x30, 0x31),                         // 40
    PORT(0x04, 0x32, 0x33),                         // 41
    PORT(0x04, 0x36, 0x37),                         // 42
    PORT_X(0x40, 0x82, 0x01, 0x00, 0x83, 0x80),     // 43
    PORT_X(0x40, 0x82, 0x01, 0x01, 0x83, 0x80),     // 44
    PORT(0x40, 0xA0, 0xA1),                         // 45
    PORT(0x40, 0xA2, 0xA3),                         // 46
    PORT(0x40, 0xA6, 0xA7),                         // 47
    PORT(0x40, 0xA8, 0xA9),                         // 48
    PORT(0x01, 0x70, 0x71),                         // 49
    PORT(0x01, 0x72, 0x73),                         // 50
    DIRECT_X(0x08, 0xDF, 0x03, 0x02),               // 51
    DIRECT(0x40),                                   // 52
    DIRECT(0x80),                                   // 53
    PORT(0x40, 0xA0, 0xA1),                         // 54
    PORT(0x40, 0xA2, 0xA3),                         // 55
    PORT(0x40, 0xA6, 0xA7),                         // 56
    PORT(0x40, 0xA8, 0xA9),                         // 57
    PORT(0x40, 0xAA, 0xAB),                         // 58
    PORT(0x40, 0xAC, 0xAD),                         // 59
    PORT(0x40, 0xAE, 0xAF),                         // 60
    PORT(0x40, 0xB0, 0xB1),                         // 61: the second HDMI receiver's EDID control
    PORT(0x40, 0xB2, 0xB3),                         // 62: the second HDMI receiver's EDID image
};

// Maps registers first..last, both inclusive, of one linear page to a logical page. A linear page
// may need several rows with different logical pages, so a lookup takes the register as well as
// the page.
struct LinearRow {
  uint32_t linear;
  uint8_t first, last;
  uint8_t logical;
};

// Both lookups scan from the top and take the first match, so order matters where rows overlap.
// Logical page 40 is listed under 0x1550B100 and 0x1550B300, and the reverse lookup therefore
// gives 0x1550B100. Linear page 0x1550A000 is split: registers 0x00 to 0x0F belong to page 39,
// while 0x89 and 0x92 to 0xBF belong to page 0.
const LinearRow kLinear[] = {
    {0x15508000, 0xE0, 0xFF, 1},  {0x15508300, 0xC0, 0xDF, 1},  {0x15508100, 0x00, 0x3F, 16},
    {0x15508200, 0x50, 0x5F, 16}, {0x15508500, 0xC0, 0xCF, 16}, {0x15508600, 0x44, 0x4F, 16},
    {0x15508800, 0x00, 0x1F, 2},  {0x15509000, 0x41, 0x6A, 5},  {0x15509000, 0x6D, 0x78, 5},
    {0x15509000, 0x7B, 0x7C, 5},  {0x15509100, 0x41, 0x6A, 6},  {0x15509100, 0x6D, 0x78, 6},
    {0x15509100, 0x7B, 0x7C, 6},  {0x15509300, 0x00, 0xFF, 28}, {0x15509400, 0x00, 0xFF, 29},
    {0x15509500, 0x00, 0xFF, 30}, {0x15509600, 0x00, 0xFF, 31}, {0x15509800, 0x80, 0xDF, 4},
    {0x15509A00, 0x00, 0xFF, 37}, {0x1550A000, 0x89, 0x89, 0},  {0x1550A000, 0x92, 0xBF, 0},
    {0x1550A100, 0x89, 0x89, 3},  {0x1550A100, 0x92, 0xBF, 3},  {0x1550A000, 0x00, 0x0F, 39},
    {0x1550A300, 0x00, 0xFF, 26}, {0x1550A400, 0x00, 0xFF, 23}, {0x1550A600, 0x05, 0x26, 0},
    {0x1550A600, 0x30, 0x64, 0},  {0x1550A700, 0x00, 0xFF, 14}, {0x1550A800, 0x05, 0x26, 3},
    {0x1550A800, 0x30, 0x64, 3},  {0x1550A900, 0x00, 0xFF, 15}, {0x1550AA00, 0x00, 0xFF, 17},
    {0x1550AB00, 0x00, 0xFF, 18}, {0x1550AC00, 0x00, 0xFF, 19}, {0x1550AD00, 0x00, 0xFF, 20},
    {0x1550AE00, 0x00, 0xFF, 21}, {0x1550AF00, 0x00, 0xFF, 36}, {0x1550B100, 0x00, 0xFF, 40},
    {0x1550B200, 0x00, 0xFF, 41}, {0x1550B300, 0x00, 0xFF, 40}, {0x1550BB00, 0x00, 0xFF, 33},
    {0x1550C000, 0x00, 0x2F, 7},  {0x1550C100, 0x00, 0x2F, 9},  {0x1550C200, 0x00, 0x2F, 10},
    {0x1550C300, 0x00, 0x2F, 11}, {0x1550C800, 0x00, 0xDF, 13}, {0x1550C900, 0x00, 0xDF, 12},
    {0x1550CA00, 0x00, 0x1A, 51}, {0x1550CB00, 0xD0, 0xDF, 2},  {0x1550D000, 0x00, 0xFF, 25},
    {0x1550D100, 0x00, 0xFF, 49}, {0x1550D200, 0x00, 0xFF, 50}, {0x1550E200, 0xB0, 0xBF, 16},
    {0x1550E300, 0x00, 0xFF, 34}, {0x1550E400, 0x50, 0xDF, 32}, {0x1550E800, 0x00, 0xFF, 43},
    {0x1550E900, 0x00, 0xFF, 44}, {0x1550EC00, 0x80, 0x93, 64}, {0x1550F000, 0x00, 0xFF, 48},
    {0x1550F100, 0x00, 0xFF, 45}, {0x1550F200, 0x00, 0xFF, 47}, {0x1550F300, 0x00, 0xFF, 46},
    // The second HDMI receiver's EDID blocks, each behind its own index port of the 0x40 page.
    {0x1550EA00, 0x00, 0xFF, 61}, {0x1550EB00, 0x00, 0xFF, 62},
};

// Process-wide page state, as the last caller left it (callers hold the display lock).
unsigned g_phys_page = 0;
// Logical page whose kLogical row decides between direct and port access. It is kept apart from
// g_phys_page: a bare write to register 0xFF changes the physical page and leaves this one as it
// was.
uint8_t t_ucCurVyroPage = 0;

// Codes below 0x80 carry the page as a bit position, codes from 0x80 up as a number in the low
// seven bits: 0x04 gives 3, 0x40 gives 7, 0x81 gives 9. If several low bits are set, the lowest
// one decides, so 0x06 gives 2.
unsigned PageOfCode(uint8_t code) {
  // Must come before the loop below, which ends only on a set bit.
  if (code == 0) return 0;
  if (code & 0x80) return (code & 0x7Fu) + 8;
  unsigned n = 0;
  while (!(code & (1u << n))) n++;
  return n + 1;
}

// Inverse of PageOfCode for codes with a single low bit or with the top bit set: page 3 gives 0x04
// and page 9 gives 0x81. A code such as 0x06 does not come back, because its page 2 reads as 0x02.
uint8_t CodeOfPage(unsigned page) {
  if (page == 0) return 0;
  if (page <= 7) return uint8_t(1u << (page - 1));
  return uint8_t(0x80 | (page - 8));
}

// The limit 62 is the last row of kLogical; the two must change together.
const LogicalPage* Current() { return t_ucCurVyroPage <= 62 ? &kLogical[t_ucCurVyroPage] : nullptr; }

}  // namespace

// ------------------------------------------------------------------ physical pages

int kdWriteReg(uint8_t reg, uint8_t value) {
  // Register 0xFF is the page selector on every page. It is kept in g_phys_page and not sent to
  // the bus, and it succeeds even for a page without registers; the refusal comes with the next
  // access.
  if (reg == 0xFF) {
    g_phys_page = PageOfCode(value);
    return 1;
  }
  if (g_phys_page >= kPhysPages) return 0;
  return hyxWriteVelxRegByte(kPhysBase[g_phys_page] + reg, value);
}

// A 0 can mean the register's content or a page out of range; the caller cannot tell them apart.
uint8_t kdReadReg(uint8_t reg) {
  if (reg == 0xFF) return CodeOfPage(g_phys_page);
  if (g_phys_page >= kPhysPages) return 0;
  return hyxReadVelxRegByte(kPhysBase[g_phys_page] + reg);
}

// Bits of value are taken in place, without a shift. With old 0xFE, mask 0x03 and value 0x01 the
// register gets 0x01 | 0xFC = 0xFD. The read and the write are separate accesses, so they rely on
// the display lock to stay together.
int kdWriteMask(uint8_t reg, uint8_t mask, uint8_t value) {
  uint8_t old = kdReadReg(reg);
  return kdWriteReg(reg, uint8_t((mask & value) | (old & ~mask)));
}

// The argument bits is a mask, not a bit number, and a nonzero flag sets all of its bits at once.
int kdWriteBit(uint8_t reg, uint8_t bits, int flag) { return kdWriteMask(reg, bits, flag ? 0xFF : 0x00); }
int kdReadBit(uint8_t reg, uint8_t bits) { return (kdReadReg(reg) & bits) ? 1 : 0; }

// Low byte at the lower register: 0x1234 at 0x10 puts 0x34 in 0x10 and 0x12 in 0x11. Only the
// second write's result is returned. Do not start at 0xFE, since the high byte would then select a
// page.
int kdWriteWord(uint8_t reg, uint16_t value) {
  kdWriteReg(reg, uint8_t(value));
  return kdWriteReg(uint8_t(reg + 1), uint8_t(value >> 8));
}

uint16_t kdReadWord(uint8_t reg) { return uint16_t(kdReadReg(uint8_t(reg + 1)) * 256 + kdReadReg(reg)); }

// These forms go straight to the physical page and ignore an index port of the current logical
// page.
uint8_t kdReadVeltraReg(uint8_t reg) { return kdReadReg(reg); }
uint8_t kdReadRegI2C(uint8_t reg) { return kdReadReg(reg); }
uint8_t kdReadVyroFIFOValue(uint8_t reg) { return kdReadReg(reg); }
int kdWriteVeltraReg(uint8_t reg, uint8_t value) { return kdWriteReg(reg, value); }
int kdWriteRegI2C(uint8_t reg, uint8_t value) { return kdWriteReg(reg, value); }
int kdWriteVyroPortValue(uint8_t reg, uint8_t value) { return kdWriteReg(reg, value); }
void kdDelay50ns(void) {}

// ------------------------------------------------------------------ index ports and logical pages

int kdWriteIndexPort(uint8_t index, uint8_t value) {
  const LogicalPage* page = Current();
  // A direct page has zeros in its port fields, so going on would write the index into register 0.
  if (!page || !page->indexed) return 0;
  // The index has to be in place before the data register is touched. On page 14 the index goes to
  // register 0x01 and the value to 0x02, both on the physical page that the selection left in
  // force.
  kdWriteReg(page->index_reg, index);
  kdDelay50ns();
  return kdWriteReg(page->data_reg, value);
}

uint8_t kdReadIndexPort(uint8_t index) {
  const LogicalPage* page = Current();
  if (!page || !page->indexed) return 0;
  kdWriteReg(page->index_reg, index);
  kdDelay50ns();
  return kdReadReg(page->data_reg);
}

// The index is sent twice, once for the read and once for the write, so the result does not depend
// on what the port does with its index after a read.
int kdWriteMaskIndexPort(uint8_t index, uint8_t mask, uint8_t value) {
  uint8_t old = kdReadIndexPort(index);
  return kdWriteIndexPort(index, uint8_t((mask & value) | (old & ~mask)));
}

// Callers can use one register number for both kinds of page: behind a port it becomes the index,
// otherwise it addresses the physical page.
int kdWriteLogicalReg(uint8_t reg, uint8_t value) {
  const LogicalPage* page = Current();
  return page && page->indexed ? kdWriteIndexPort(reg, value) : kdWriteReg(reg, value);
}

uint8_t kdReadLogicalReg(uint8_t reg) {
  const LogicalPage* page = Current();
  return page && page->indexed ? kdReadIndexPort(reg) : kdReadReg(reg);
}

int kdWriteLogicalMask(uint8_t reg, uint8_t mask, uint8_t value) {
  const LogicalPage* page = Current();
  return page && page->indexed ? kdWriteMaskIndexPort(reg, mask, value) : kdWriteMask(reg, mask, value);
}

void kdSetVyroLogicalPage(uint8_t page) {
  // Three numbers are translated before the row lookup: 64 to 52, 128 to 53 and 33 to 38.
  // kdGetVyroLogicalPage afterwards reports the translated number.
  if (page == 64) page = 52;
  else if (page == 128) page = 53;
  else if (page == 33) page = 38;
  else if (page > 62) {
    // Remaining numbers above 62 are taken as raw select codes: 0x81 selects physical page 9. The
    // current logical page is not updated.
    kdWriteReg(0xFF, page);
    return;
  }
  // Stored before the hardware steps because kdWriteMaskIndexPort, used below, finds its port
  // through this variable.
  t_ucCurVyroPage = page;
  const LogicalPage& row = kLogical[page];
  // The page code goes first, since extra_reg is a register of the page being selected.
  kdWriteReg(0xFF, row.code);
  if (row.extra) kdWriteMask(row.extra_reg, row.extra_mask, row.extra_value);
  // Pages 21 and 36 share the port 0x69/0x6A, and bit 0 behind index 0x0B chooses between them: 0
  // for page 21, 1 for page 36.
  if (page == 21) kdWriteMaskIndexPort(0x0B, 0x01, 0x00);
  else if (page == 36) kdWriteMaskIndexPort(0x0B, 0x01, 0x01);
}

void kdSetPage(uint8_t page) { kdSetVyroLogicalPage(page); }
uint8_t kdGetVyroLogicalPage(void) { return t_ucCurVyroPage; }

// ------------------------------------------------------------------ register lists by device

namespace {

// The last test is a mask, not an equality: 0x4C, 0x4D and 0x6E all pass, 0x48 does not. Other
// numbers are addressed over I2C.
bool IsVideoProcessor(uint8_t device) { return device == 0 || device == 0xFE || (device & 0x4C) == 0x4C; }

}  // namespace

int kdWriteRegs(uint8_t device, uint8_t indexRegister, uint8_t dataRegister, const uint8_t* registers,
                const uint8_t* values, uint32_t count) {
  // Null arrays also give 1, and results of single writes are dropped, so the return value says
  // nothing about success.
  if (!registers || !values) return 1;
  for (uint32_t i = 0; i < count; i++) {
    if (IsVideoProcessor(device)) {
      // An indexRegister of 0xFF means no port: the entries of registers are then addressed
      // directly, and dataRegister is unused. Nothing here selects a page, so the caller must have
      // done so.
      if (indexRegister == 0xFF) {
        kdWriteReg(registers[i], values[i]);
      } else {
        kdWriteReg(indexRegister, registers[i]);
        kdWriteReg(dataRegister, values[i]);
      }
    } else if (indexRegister == 0xFF) {
      hyxI2CWrite(device, &registers[i], 1, &values[i], 1);
    } else {
      // Over I2C an indexed write takes two transfers, first the index, then the data.
      hyxI2CWrite(device, &indexRegister, 1, &registers[i], 1);
      hyxI2CWrite(device, &dataRegister, 1, &values[i], 1);
    }
  }
  return 1;
}

int kdReadRegs(uint8_t device, uint8_t indexRegister, uint8_t dataRegister, const uint8_t* registers, uint8_t* out,
               uint32_t count) {
  if (!registers || !out) return 1;
  for (uint32_t i = 0; i < count; i++) {
    if (IsVideoProcessor(device)) {
      if (indexRegister == 0xFF) {
        out[i] = kdReadReg(registers[i]);
      } else {
        kdWriteReg(indexRegister, registers[i]);
        out[i] = kdReadReg(dataRegister);
      }
    } else if (indexRegister == 0xFF) {
      hyxI2CRead(device, &registers[i], 1, &out[i], 1);
    } else {
      // The index is set by a transfer of its own before the data register is read. As in
      // kdWriteRegs, a failed transfer does not change the returned 1.
      hyxI2CWrite(device, &indexRegister, 1, &registers[i], 1);
      hyxI2CRead(device, &dataRegister, 1, &out[i], 1);
    }
  }
  return 1;
}

void kdInitializeVyroPort(uint8_t) {}
void kdTerminateVyroPort(void) {}
int kdInitWin32OSD(void) { return 0; }
void kdTermWin32OSD(void) {}
int kdWin32OSDEnabled(void) { return 0; }
int kdRWRegSet(void) { return 1; }

// ------------------------------------------------------------------ byte order and casts

uint16_t hyxWord(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
// The swaps are unconditional, whatever the byte order of the processor, and a second swap
// restores the value.
uint32_t hyxDword(uint32_t v) { return __builtin_bswap32(v); }
uint64_t hyxDouble(uint64_t v) { return __builtin_bswap64(v); }
uint16_t kdWord(uint16_t v) { return hyxWord(v); }
uint16_t kdGetRWord(uint16_t v) { return hyxWord(v); }
uint32_t kdDword(uint32_t v) { return hyxDword(v); }
uint32_t kdGetRDword(uint32_t v) { return hyxDword(v); }
// No swap here: the low 16 bits are kept, so 0x12345678 gives 0x5678.
uint16_t kdGetWord(uint32_t v) { return uint16_t(v); }
uint32_t kdGetDword(uint32_t v) { return v; }
// memcpy allows any alignment of p. The bytes are taken in the processor's own order, and a null
// pointer gives 0.
uint16_t kdCastWordVal(const void* p) {
  uint16_t v = 0;
  if (p) memcpy(&v, p, 2);
  return v;
}
uint32_t kdCastDwordVal(const void* p) {
  uint32_t v = 0;
  if (p) memcpy(&v, p, 4);
  return v;
}

// ------------------------------------------------------------------ linear pages

int hyxLogicalPageToLinearPage(uint8_t reg, uint8_t logicalPage, uint32_t* linearPage) {
  for (const LinearRow& row : kLinear) {
    // Compares the logical number as the table holds it, without the translation of
    // kdSetVyroLogicalPage: register 0x80 is found under 64, not under 52.
    if (row.logical == logicalPage && reg >= row.first && reg <= row.last) {
      if (linearPage) *linearPage = row.linear;
      return 1;
    }
  }
  return 0;
}

int hyxLinearPageToLogicalPage(uint8_t reg, uint32_t linearPage, uint8_t* logicalPage) {
  for (const LinearRow& row : kLinear) {
    if (row.linear == linearPage && reg >= row.first && reg <= row.last) {
      // The output pointer is optional, so a call with null just tests whether the register is
      // mapped.
      if (logicalPage) *logicalPage = row.logical;
      return 1;
    }
  }
  return 0;
}

namespace {

// On an unmapped register the earlier page selection stays as it was. On success the new page
// remains selected after the access, which later kd calls will see.
bool SelectLinear(uint32_t linearPage, uint8_t reg) {
  uint8_t logical = 0;
  if (!hyxLinearPageToLogicalPage(reg, linearPage, &logical)) return false;
  kdSetVyroLogicalPage(logical);
  return true;
}

}  // namespace

// Example: register 0x06 of 0x1550A000 resolves to page 39, so code 0x01 is selected, bit 0 of
// register 0x00 is set, index 0x06 goes to 0x99 and the value is read from 0x9A. An unmapped
// register reads as 0.
uint8_t hyxReadReg(uint32_t linearPage, uint8_t reg) {
  return SelectLinear(linearPage, reg) ? kdReadLogicalReg(reg) : 0;
}

// Returns 0 whether or not the register is mapped, so the result cannot be used as a success flag.
int hyxWriteReg(uint32_t linearPage, uint8_t reg, uint8_t value) {
  if (SelectLinear(linearPage, reg)) kdWriteLogicalReg(reg, value);
  return 0;
}

// Each byte is looked up and selected separately, so the two registers may lie in different rows
// of the map.
int hyxWriteWord(uint32_t linearPage, uint8_t reg, uint16_t value) {
  hyxWriteReg(linearPage, reg, uint8_t(value));
  return hyxWriteReg(linearPage, uint8_t(reg + 1), uint8_t(value >> 8));
}

uint16_t hyxReadWord(uint32_t linearPage, uint8_t reg) {
  return uint16_t(hyxReadReg(linearPage, uint8_t(reg + 1)) * 256 + hyxReadReg(linearPage, reg));
}

int hyxReadBit(uint32_t linearPage, uint8_t reg, uint8_t bits) { return (hyxReadReg(linearPage, reg) & bits) ? 1 : 0; }

// One selection serves both the read and the write. The result is 0 for an unmapped register,
// otherwise that of the final write.
int hyxWriteMask(uint32_t linearPage, uint8_t reg, uint8_t mask, uint8_t value) {
  if (!SelectLinear(linearPage, reg)) return 0;
  return kdWriteLogicalMask(reg, mask, value);
}

int hyxWriteBit(uint32_t linearPage, uint8_t reg, uint8_t bits, int flag) {
  return hyxWriteMask(linearPage, reg, bits, flag ? 0xFF : 0x00);
}

int hyxReadRegs(uint32_t linearPage, uint32_t count, const uint8_t* registers, uint8_t* out) {
  if (!registers || !out) return 0;
  // An unmapped register stores 0 in its slot and does not stop the loop. Unlike kdReadRegs, null
  // arrays here give 0.
  for (uint32_t i = 0; i < count; i++) out[i] = hyxReadReg(linearPage, registers[i]);
  return 1;
}

int hyxWriteRegs(uint32_t linearPage, uint32_t count, const uint8_t* registers, const uint8_t* values) {
  if (!registers || !values) return 0;
  for (uint32_t i = 0; i < count; i++) hyxWriteReg(linearPage, registers[i], values[i]);
  return 1;
}

int hyxWriteMasks(uint32_t linearPage, uint32_t count, const uint8_t* registers, const uint8_t* masks,
                  const uint8_t* values) {
  if (!registers || !masks || !values) return 0;
  // Masks are applied one at a time in list order, so a register listed twice sees the result of
  // its first entry.
  for (uint32_t i = 0; i < count; i++) hyxWriteMask(linearPage, registers[i], masks[i], values[i]);
  return 1;
}
