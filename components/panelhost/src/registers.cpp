// Direct access to the video processor for service tools and calibration: raw registers and I2C,
// the ADC's gains and offsets, the second RGB gain and offset stage, the border colour, the
// colour-adjust registers, frame-buffer addresses, the gamma tables, the blanking wait and the
// analog decoder's noise level and reset. Every sequence runs under the display lock, from before
// its page selection to after its last register access.
#include <new>

#include "client.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_display.h"

namespace {

// The four ADC entries select this page before their first access, since kdReadReg and kdWriteReg
// take a register number alone.
const uint8_t kADCPage = 0x20;
// The addresses do not follow red, green, blue order: blue sits at 0x9A, between red at 0x98 and
// green at 0x9C.
const uint8_t kRed = 0x98, kGreen = 0x9C, kBlue = 0x9A;                      // gain registers
const uint8_t kRedOffset = 0x7A, kGreenOffset = 0x78, kBlueOffset = 0x79;  // offset bits 9-2
const uint8_t kOffsetLowBits = 0x7B;  // bits 1-0 of green in 7-6, blue in 5-4, red in 3-2

// The second RGB stage of logical page 0x19 (index-port registers): the high bits of an item go
// into a shared register with a masked write, its low byte into its own register.
struct SecondStage {
  uint8_t highRegister;
  uint8_t mask;
  uint8_t shift;  // where bit 8 of the value goes
  uint8_t lowRegister;
};
// The row index is the item number of VexoSet2ndRGBGainOffset: 0 to 2 are gains, 3 to 5 are
// offsets. The three rows of a group share one high register, so their masks must not overlap.
const SecondStage kSecondStage[6] = {
    {0x34, 0x04, 2, 0x35}, {0x34, 0x02, 1, 0x36}, {0x34, 0x01, 0, 0x37},  // gains, 9 bits
    {0x30, 0x30, 4, 0x31}, {0x30, 0x0C, 2, 0x32}, {0x30, 0x03, 0, 0x33},  // offsets, 10 bits
};

}  // namespace

// Page and register are cut to 8 bits, so page 0x120 reads the same register as page 0x20. The
// lock covers the page selection and the read together, because the page is state shared with the
// other entries.
uint8_t VexoReadRegister(int, uint32_t page, uint32_t reg) {
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(uint8_t(page));
  return kdReadLogicalReg(uint8_t(reg));
}

void VexoWriteRegister(int, uint32_t page, uint32_t reg, uint32_t mask, uint32_t value) {
  CVEXOInOut trace("VexoWriteRegister");
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(uint8_t(page));
  // A full mask replaces the whole register and takes the plain write; another mask goes through
  // the masked write, which leaves the bits outside it alone. Just the low byte of the mask
  // counts, so 0x1FF is a full mask too.
  if (uint8_t(mask) == 0xFF) kdWriteLogicalReg(uint8_t(reg), uint8_t(value));
  else kdWriteLogicalMask(uint8_t(reg), uint8_t(mask), uint8_t(value));
}

// I2C access names the device directly, so no logical page is selected here; the display lock
// still keeps the transfer from mixing with another thread's sequence.
uint8_t VexoDevI2CReadRegister(int, uint32_t device, uint32_t reg) {
  CVEXOInOut trace("VexoDevI2CReadRegister");
  TVexoSemAutoLock lock;
  return hyxI2CReadByte(uint8_t(device), uint8_t(reg));
}

void VexoDevI2CWriteRegister(int, uint32_t device, uint32_t reg, uint32_t value) {
  CVEXOInOut trace("VexoDevI2CWriteRegister");
  TVexoSemAutoLock lock;
  hyxI2CWriteByte(uint8_t(device), uint8_t(reg), uint8_t(value));
}

void VexoSetADCRGBGain(int, uint32_t red, uint32_t green, uint32_t blue) {
  CVEXOInOut trace("VexoSetADCRGBGain");
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoSetADCRGBGain:Gain=0x%x 0x%x 0x%x\n", unsigned(uint8_t(red)),
             unsigned(uint8_t(green)), unsigned(uint8_t(blue)));
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(kADCPage);
  kdWriteReg(kRed, uint8_t(red));
  kdWriteReg(kGreen, uint8_t(green));
  kdWriteReg(kBlue, uint8_t(blue));
}

void VexoGetADCRGBGain(int, uint8_t* red, uint8_t* green, uint8_t* blue) {
  CVEXOInOut trace("VexoGetADCRGBGain");
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoGetADCRGBGain");
  // The values are collected in locals so that the lock is released before the caller's pointers
  // and the log are touched. A null pointer skips that colour.
  uint8_t r, g, b;
  {
    TVexoSemAutoLock lock;
    kdSetVyroLogicalPage(kADCPage);
    r = kdReadReg(kRed);
    g = kdReadReg(kGreen);
    b = kdReadReg(kBlue);
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
  CLIENT_LOG(HYX_LOG_INFO, "Leave VexoGetADCRGBGain:Gain=0x%x 0x%x 0x%x\n", unsigned(r), unsigned(g), unsigned(b));
}

// Splits each 10-bit offset into its upper eight bits, in the colour's own register, and its lower
// two, in the shared register. Red 0x2A7 writes 0xA9 to 0x7A and puts 3 in bits 3-2 of 0x7B. Bits
// above bit 9 are lost in the narrowing to a byte.
void VexoSetADCRGBOffset(int, uint32_t red, uint32_t green, uint32_t blue) {
  CVEXOInOut trace("VexoSetADCRGBOffset");
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoSetADCRGBOffset:Offset=0x%x 0x%x 0x%x\n", unsigned(uint16_t(red)),
             unsigned(uint16_t(green)), unsigned(uint16_t(blue)));
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(kADCPage);
  kdWriteReg(kRedOffset, uint8_t(uint16_t(red) / 4));
  kdWriteReg(kGreenOffset, uint8_t(uint16_t(green) / 4));
  kdWriteReg(kBlueOffset, uint8_t(uint16_t(blue) / 4));
  // The shared register is written whole rather than masked, so the three colours have to be set
  // together and bits 1-0 become 0.
  kdWriteReg(kOffsetLowBits, uint8_t(((green & 3) << 6) + ((blue & 3) << 4) + ((red & 3) << 2)));
}

void VexoGetADCRGBOffset(int, uint16_t* red, uint16_t* green, uint16_t* blue) {
  CVEXOInOut trace("VexoSetADCRGBOffset");
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoGetADCRGBOffset");
  uint16_t r, g, b;
  {
    TVexoSemAutoLock lock;
    kdSetVyroLogicalPage(kADCPage);
    // Joins the parts that VexoSetADCRGBOffset split: 0xA9 with low bits 3 gives 0xA9 * 4 + 3 =
    // 0x2A7.
    g = uint16_t(kdReadReg(kGreenOffset) * 4 + ((kdReadReg(kOffsetLowBits) >> 6) & 3));
    b = uint16_t(kdReadReg(kBlueOffset) * 4 + ((kdReadReg(kOffsetLowBits) >> 4) & 3));
    r = uint16_t(kdReadReg(kRedOffset) * 4 + ((kdReadReg(kOffsetLowBits) >> 2) & 3));
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoGetADCRGBOffset:Offset=0x%x 0x%x 0x%x\n", unsigned(r), unsigned(g), unsigned(b));
}

// Under the display lock, so another thread's page selection cannot come between.
void VexoSet2ndRGBGainOffset(int, uint32_t output, uint32_t item, uint32_t value) {
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x19);
  // Another output or an item past the table writes nothing, but page 0x19 has been selected by
  // then. The check also keeps the index within kSecondStage.
  if (uint8_t(output) != 0 || uint8_t(item) >= 6) return;
  const SecondStage& stage = kSecondStage[uint8_t(item)];
  const uint8_t high = uint8_t(value >> 8), low = uint8_t(value);
  // Item 0 with value 0x1A5 puts 1 << 2 = 0x04 into register 0x34 and 0xA5 into 0x35. Item 3 with
  // 0x2C0 puts 2 << 4 = 0x20 into 0x30 and 0xC0 into 0x31.
  kdWriteMaskIndexPort(stage.highRegister, stage.mask, uint8_t(high << stage.shift));
  kdWriteIndexPort(stage.lowRegister, low);
}

void VexoSetBorderColor(int, uint32_t color, uint32_t enable) {
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoSetBorderColor:Border color=0x%x, Enable=0x%x\n", unsigned(color),
             unsigned(uint8_t(enable)));
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x19);
  // The colour goes out from its high byte down: 0x112233 writes 0x11, 0x22 and 0x33, and bits
  // 31-24 are ignored. The enable byte follows last, when the new colour is already in place.
  kdWriteIndexPort(0xB6, uint8_t(color >> 16));
  kdWriteIndexPort(0xB7, uint8_t(color >> 8));
  kdWriteIndexPort(0xB8, uint8_t(color));
  kdWriteIndexPort(0xB5, uint8_t(enable));
}

// Under the display lock, so another thread's page selection cannot come between.
void VexoGetColorAdjust(int, uint32_t output, uint8_t* out) {
  if (!out) return;
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x19);
  // The caller's buffer must hold eight bytes on either path. Output 0 fills them from two
  // separate groups, 0xBA to 0xBD and 0x38 to 0x3B; other outputs use the single run 0x40 to 0x47.
  if (uint8_t(output) == 0) {
    for (uint8_t i = 0; i < 4; i++) out[i] = kdReadIndexPort(uint8_t(0xBA + i));
    for (uint8_t i = 0; i < 4; i++) out[4 + i] = kdReadIndexPort(uint8_t(0x38 + i));
  } else {
    for (uint8_t i = 0; i < 8; i++) out[i] = kdReadIndexPort(uint8_t(0x40 + i));
  }
}

uint32_t VexoGetFBAddress(uint32_t index) {
  TVexoSemAutoLock lock;
  // Starts at 0 so that the result is defined even if the call below stores nothing.
  uint32_t address = 0;
  kdGetFBAddr(uint8_t(index), &address);
  return address;
}

void VexoSetFBAddr(uint32_t plane, uint32_t address) {
  TVexoSemAutoLock lock;
  const uint8_t p = uint8_t(plane);
  // Plane 2 becomes buffer 6, while plane 9 falls back to buffer 0.
  kdSetFBAddr(p <= 3 ? 4u + p : 0u, address);  // planes 0 to 3 are frame buffers 4 to 7
}

// Polls bit 0x10 of register 0x43 in page 0 until it reads 0; returns 1 then, or 0 on timeout. It
// takes no lock itself and leaves page 0 selected, so a caller must select its own page again
// afterwards.
int32_t WaitDisplayVBlank(uint32_t timeoutMs) {
  const uint32_t start = hyxGetTickCount();
  kdSetVyroLogicalPage(0);
  int flag = kdReadBit(0x43, 0x10);
  if (timeoutMs == 0) return 0;
  // The unsigned difference stays right when the tick counter wraps. A zero timeout has returned 0
  // already, whatever the flag was.
  for (uint32_t elapsed = 0; elapsed < timeoutMs; elapsed = hyxGetTickCount() - start) {
    if (!flag) return 1;
    kdSetVyroLogicalPage(0);
    flag = kdReadBit(0x43, 0x10);
  }
  return 0;
}

// Expects three tables of 1024 entries one after another, 3072 words in all. The register list is
// built before the lock is taken, which keeps the locked part down to the hardware access.
void VexoWriteGammaArray(const uint32_t* tables) {
  CVEXOInOut trace("VexoWriteGammaArray");
  if (!tables) return;
  const uint32_t kEntries = 1024, kCount = kEntries * 6;
  static const uint8_t kRegisters[6] = {0x76, 0x75, 0x78, 0x77, 0x7A, 0x79};  // high then low, tables 0-2
  uint8_t* registers = new (std::nothrow) uint8_t[kCount];
  uint8_t* values = new (std::nothrow) uint8_t[kCount];
  if (!registers || !values) {
    delete[] registers;
    delete[] values;
    CLIENT_LOG(HYX_LOG_FATAL, "VexoWriteGammaArray: out of memory");
    return;
  }
  for (uint32_t i = 0; i < kEntries; i++) {
    for (uint32_t t = 0; t < 3; t++) {
      // Each entry takes six list places, two per table. Entry 2 of table 1 comes from
      // tables[1026] and fills places 14 and 15: 0x03C5 sends 0x03 to 0x78, then 0xC5 to 0x77.
      const uint16_t entry = uint16_t(tables[t * kEntries + i]);
      registers[6 * i + 2 * t] = kRegisters[2 * t];
      registers[6 * i + 2 * t + 1] = kRegisters[2 * t + 1];
      values[6 * i + 2 * t] = uint8_t(entry >> 8);
      values[6 * i + 2 * t + 1] = uint8_t(entry);
    }
  }
  {
    TVexoSemAutoLock lock;
    // The result is not checked: after 20 ms without blanking the write goes ahead anyway. The
    // wait leaves page 0 selected, hence the page selection after it, here and after the second
    // wait.
    WaitDisplayVBlank(20);
    kdSetVyroLogicalPage(1);
    // Register 0x7D is changed for the length of the load and gets its old value back at the end.
    const uint8_t saved = kdReadReg(0x7D);
    kdWriteMask(0x7D, 0x07, 0x07);
    kdWriteReg(0x7B, 0);
    kdWriteMask(0x7C, 0x03, 0x00);
    kdWriteRegs(0xFE, 0xFF, 0, registers, values, kCount);  // one list in the current page
    WaitDisplayVBlank(20);
    kdSetVyroLogicalPage(1);
    kdWriteReg(0x7D, saved);
  }
  delete[] registers;
  delete[] values;
}

uint16_t VexoGetParvoNoiseLevel(void) {
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x0D);
  const uint16_t high = kdReadLogicalReg(0x7F);
  const uint16_t low = kdReadLogicalReg(0x7E);
  return uint16_t(high * 4 + low);
}

void VexoResetParvo(void) {
  CVEXOInOut trace("VexoResetParvo");
  CLIENT_LOG(HYX_LOG_INFO, "Reset Parvo");
  TVexoSemAutoLock lock;
  struct Step {
    uint8_t page, reg;
    int on;
  };
  static const Step kSteps[] = {
      {0x0D, 0x3F, 0}, {0x0D, 0x3F, 1}, {0x0C, 0x8E, 0}, {0x0C, 0x8E, 1}, {0x0C, 0x8E, 0}, {0x0D, 0x3F, 0},
  };
  // No step uses page 0xFF, so the first step selects its page. Later ones do so just on a change,
  // which makes three selections for the six writes: 0x0D, 0x0C and 0x0D again.
  uint8_t page = 0xFF;
  for (const Step& s : kSteps) {
    if (s.page != page) kdSetVyroLogicalPage(page = s.page);
    kdWriteBit(s.reg, 0x01, s.on);
    // The pause after each write belongs to the sequence, and the display lock stays held through
    // it.
    kdSleep(1);
  }
}

// Logs the call and writes no register.
void kdWriteRegTableExID(uint16_t table, uint16_t column) {
  CVEXOInOut trace("kdWriteRegTableExID");
  CLIENT_LOG(HYX_LOG_WARNING, "Call kdWriteRegTableExID wTabID:%d, wColID:%d", int(table), int(column));
}
