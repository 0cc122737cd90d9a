// The AF9013 driver's chip layer: registers and fields, control words, initialisation, tuning,
// lock detection and reception statistics.
#include <cstdio>

#include "af901x.h"
#include "af901x_tables.h"

// Drives the demodulator through its registers. Small guarded accessors wrap the bus calls, and
// initialisation, tuning, lock polling and statistics are built on them, passing the first error
// code straight up. Af901xInit has to come before tuning, since it stores the carrier word that
// each tune restores and each retrain shifts. Lock polling and the statistics calls share the
// per-chip figures behind pgVariables, so a reading taken before a new count is ready returns the
// previous one. Per-chip arrays have two entries, hence the index checks.
Af901xVariables gVariables;
Af901xVariables* pgVariables = &gVariables;
// The unshifted carrier word of each chip, saved by Af901xLoadFcwAdc. Af901xSetFreq writes it
// back, and SetFCW adds its offset to it, so successive offsets do not add up.
uint32_t gdwOrigFCW[2];
// The last shift index Af901xSimpleRetrain acted on; each new tune resets it to 0.
uint8_t gucPreShiftIdx[2];
// Indexed by field length minus one: a 3-bit field uses entry 2, 0x07.
const uint8_t RegMask[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

void Af901xRestoreDefaults(void) {
  I2C_Close();
  // Built from an all-zero local and copied over in one go, so fields not set below, the stored
  // statistics among them, return to zero too.
  Af901xVariables v = {};
  v.handle = 0;
  v.demodAddress = 0x38;
  v.chipIndex = 0;
  v.tunerAddress = 0xC2;
  v.ifAddress = 0x86;
  v.frequencyKhz = 0;
  v.bandwidthMhz = 8;
  v.adcClockKhz = 20480;
  v.digitalIfKhz = 36000;
  v.analogIfKhz = 38900;
  v.ifInversion = 1;
  v.tsMode = 1;
  for (int c = 0; c < 2; c++) {
    // 0xFF cannot come from a one-bit flag, so the first strong-signal check on a chip counts as a
    // change and calls AdjustTuner.
    v.lastStrongSignal[c] = 0xFF;
    v.firstUse[c] = 1;
  }
  gVariables = v;
  gdwOrigFCW[0] = gdwOrigFCW[1] = 0;
  gucPreShiftIdx[0] = gucPreShiftIdx[1] = 0;
}

namespace {

// Its constructor fills the defaults during static initialisation. It must stay below the globals
// it sets, as objects in one source file are initialised in order of definition. I2C_Close
// therefore also runs before any bus has been opened.
struct Defaults {
  Defaults() { Af901xRestoreDefaults(); }
} g_defaults;

// Returns from the enclosing function on the first error, so it must not be used between entering
// and leaving a critical section; Af901xSetFreq breaks out of a one-pass loop instead.
#define TRY(call)                    \
  do {                               \
    const uint32_t r_ = (call);      \
    if (r_ != AF901X_OK) return r_;  \
  } while (0)

// The per-chip arrays have two entries, so this must pass before chip is used as an index.
bool ChipOk(uint8_t chip) { return chip < 2; }

}  // namespace

/* ------------------------------------------------------------------ arithmetic */

uint32_t MyDivider(uint32_t a, uint32_t b, uint32_t n) {
  // Binary long division giving a / b scaled by 2^n, with a zero divisor giving 0. The whole part
  // is split off first and shifted back in at the end: 3 / 2 with n = 3 gives 8 + 4 = 12.
  if (b == 0) return 0;
  uint32_t q = 0;
  if (b < a) {
    q = a / b;
    a = a % b;
  }
  uint64_t r = 0, x = a;
  for (uint32_t i = 0; i < n; i++) {
    // Tests before it shifts, so the first pass settles the whole-number bit (set only when a
    // equals b) and the last pass ends with a shift. The lowest result bit is therefore 0 for any
    // n above 0.
    if (x >= b) {
      x -= b;
      r += 1;
    }
    x <<= 1;
    r <<= 1;
  }
  return uint32_t(r + (uint64_t(q) << n));
}

// The clock in MHz scaled by 2^19: 20480 kHz gives 10737418, or 0xA3D70A.
uint32_t ComputeAdc(uint32_t adcClockKhz) { return MyDivider(adcClockKhz * 1000u, 1000000u, 19); }

uint32_t ComputeFcw(uint32_t adcClockKhz, uint32_t ifKhz, int inversion) {
  const int64_t c = int64_t(adcClockKhz) * 1000;
  int64_t f = int64_t(ifKhz) * 1000;
  if (inversion) f = -f;
  const int s0 = f < 0 ? -1 : 1;
  if (f < 0) f = -f;
  // The sign starts out opposite to that of the requested IF and turns back if folding takes the
  // frequency below zero.
  int s = -s0;
  // Folds the IF to within half the sampling clock. With a 20480 kHz clock, 36000 becomes 15520
  // and then -4960. A zero clock must skip the loop, which would otherwise never end.
  if (c > 0)
    while (f > (c >> 1)) f -= c;
  if (f < 0) {
    f = -f;
    s = s0;
  }
  // The fraction of the clock in 23 bits: 4960 / 20480 gives 0x1F0000. With inversion set, the
  // same IF ends negative and gives 0x800000 - 0x1F0000 = 0x610000.
  const uint32_t d = MyDivider(uint32_t(f), uint32_t(c), 23);
  // A zero fraction with negative sign yields 0x800000; WriteWord sends only bits 0 to 22, so the
  // chip still receives 0.
  return (s == -1 ? 0x800000u - d : d) & 0xFFFFFFu;
}

int32_t Word2Int(uint32_t value) {
  // Reads the low ten bits as two's complement: 0x1FF is 511, 0x200 is -512 and 0x3FF is -1.
  value &= 0x3FF;
  return value & 0x200 ? int32_t(value) - 0x400 : int32_t(value);
}

/* ------------------------------------------------------------------ registers */

uint32_t Af901xReadReg(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t* value) {
  // Guards one bus transfer. Af901xSetFreq already holds the section when it reaches these
  // accessors, so the same thread must be able to enter it again.
  SysEnterCriticalSection();
  const uint32_t r = I2C_ReadRegs(handle, address, chip, reg, 1, value);
  SysLeaveCriticalSection();
  return r;
}

uint32_t Af901xWriteReg(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t value) {
  SysEnterCriticalSection();
  const uint32_t r = I2C_WriteRegs(handle, address, chip, reg, 1, &value);
  SysLeaveCriticalSection();
  return r;
}

uint32_t Af901xReadRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                           uint8_t length, uint8_t* value) {
  // The field must lie within one byte, which also keeps the RegMask index in range. On a bad
  // request or failed read the caller's value is untouched.
  if (length < 1 || length > 8 || position + length > 8) return AF901X_BAD_REQUEST;
  uint8_t v = 0;
  TRY(Af901xReadReg(handle, address, chip, reg, &v));
  *value = uint8_t((v >> position) & RegMask[length - 1]);
  return AF901X_OK;
}

uint32_t Af901xWriteRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                            uint8_t length, uint8_t value) {
  SysEnterCriticalSection();
  const uint32_t r = I2C_WriteRegBits(handle, address, chip, reg, position, length, value);
  SysLeaveCriticalSection();
  return r;
}

uint32_t Af901xReadTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                             uint32_t n, uint8_t* buffer) {
  SysEnterCriticalSection();
  const uint32_t r = I2C_ReadTunerRegs(handle, address, chip, tuner, mode, sub, n, buffer);
  SysLeaveCriticalSection();
  return r;
}

uint32_t Af901xWriteTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                              uint32_t n, const uint8_t* data) {
  SysEnterCriticalSection();
  const uint32_t r = I2C_WriteTunerRegs(handle, address, chip, tuner, mode, sub, n, data);
  SysLeaveCriticalSection();
  return r;
}

uint32_t GetWordFromAgcRegister(uint32_t handle, uint8_t address, uint8_t chip, uint16_t high, uint16_t low,
                                uint8_t shift, uint32_t* word) {
  // The upper two bits sit in one of four 2-bit fields of the high register, so only even shifts
  // up to 6 make sense. High 0x02 and low 0x34 with shift 0 give 0x234, a ten-bit word as Word2Int
  // expects.
  if (shift != 0 && shift != 2 && shift != 4 && shift != 6) return AF901X_AGC_SHIFT;
  uint8_t h = 0, l = 0;
  TRY(Af901xReadReg(handle, address, chip, high, &h));
  TRY(Af901xReadReg(handle, address, chip, low, &l));
  *word = uint32_t((h >> shift) & 3) << 8 | l;
  return AF901X_OK;
}

uint32_t WriteWord2AgcRegister(uint32_t handle, uint8_t address, uint8_t chip, uint16_t high, uint16_t low,
                               uint8_t position, uint8_t length, uint32_t value) {
  TRY(Af901xWriteReg(handle, address, chip, low, uint8_t(value & 0xFF)));
  // Only bits 8 and 9 of the value go here, so a value above 0x3FF loses its upper bits.
  return Af901xWriteRegBits(handle, address, chip, high, position, length, uint8_t((value >> 8) & 3));
}

/* ------------------------------------------------------------------ firmware and initialisation */

uint32_t Af901xLoadFW(uint32_t handle, uint8_t address, uint8_t) {
  return I2C_DownloadFw(handle, address, AF901X_FIRMWARE_LENGTH, Af9013Firmware);
}

uint32_t Af901xGetFwVersion(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* version) {
  uint8_t b[4] = {};
  // The lowest address holds the lowest byte. The version is assembled only after all four reads
  // succeed, so a failure leaves the caller's variable alone.
  for (int i = 0; i < 4; i++) TRY(Af901xReadReg(handle, address, chip, uint16_t(0x5103 + i), &b[i]));
  *version = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  return AF901X_OK;
}

namespace {

// A 24-bit control word to three registers, lowest byte first, the top one's bits 16-22.
uint32_t WriteWord(uint32_t handle, uint8_t address, uint8_t chip, uint16_t first, uint32_t word) {
  TRY(Af901xWriteReg(handle, address, chip, first, uint8_t(word)));
  TRY(Af901xWriteReg(handle, address, chip, uint16_t(first + 1), uint8_t(word >> 8)));
  return Af901xWriteRegBits(handle, address, chip, uint16_t(first + 2), 0, 7, uint8_t((word >> 16) & 0x7F));
}

}  // namespace

uint32_t Af901xLoadFcwAdc(uint32_t handle, uint8_t address, uint8_t chip, uint32_t adcClockKhz, uint32_t ifKhz,
                          uint8_t inversion) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  const uint32_t adc = ComputeAdc(adcClockKhz);
  TRY(Af901xWriteReg(handle, address, chip, 0xD180, uint8_t(adc)));
  TRY(Af901xWriteReg(handle, address, chip, 0xD181, uint8_t(adc >> 8)));
  TRY(Af901xWriteReg(handle, address, chip, 0xD182, uint8_t(adc >> 16)));
  uint8_t code;
  // The chip takes a code for the clock rather than its rate, and just these four rates have one.
  switch (adcClockKhz) {
    case 28800: code = 0; break;
    case 20480: code = 1; break;
    case 28000: code = 2; break;
    case 25000: code = 3; break;
    default: return AF901X_ADC_CLOCK;
  }
  TRY(Af901xWriteRegBits(handle, address, chip, 0x9BD2, 0, 4, code));
  const uint32_t fcw = ComputeFcw(adcClockKhz, ifKhz, inversion);
  // Saved for Af901xSetFreq and SetFCW, which rely on it; this function must have run for a chip
  // before either is used on it.
  gdwOrigFCW[chip] = fcw;
  TRY(WriteWord(handle, address, chip, 0xD140, fcw));
  // The chip is also given the word for both spectrum senses: at 20480 kHz and a 36000 kHz IF with
  // inversion, 0x610000 goes here and 0x1F0000 to 0x9BEA.
  TRY(WriteWord(handle, address, chip, 0x9BE7, fcw));
  return WriteWord(handle, address, chip, 0x9BEA, ComputeFcw(adcClockKhz, ifKhz, !inversion));
}

uint32_t Af901xProgramCFOE(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz) {
  const CfoeRow* row = nullptr;
  bool clock_known = false;
  // The whole table is scanned and clock matches are noted separately, so that an unknown clock
  // and an unsupported width at a known clock return different errors.
  for (const CfoeRow& r : kCfoeTable) {
    if (r.adcClockKhz != adcClockKhz) continue;
    clock_known = true;
    if (r.bandwidthMhz == bandwidthMhz) row = &r;
  }
  if (!clock_known) return AF901X_ADC_CLOCK;
  if (!row) return AF901X_BANDWIDTH;
  // w1 and w5 are 26-bit values split into 4, 8, 8 and 6 bits: 0x1234567 becomes 0x04, 0x8D, 0x15,
  // 0x27. w2 to w4 are sent as three bytes, highest first, after a zero byte.
  const uint8_t bytes[24] = {row->e[0],
                             row->e[1],
                             row->e[2],
                             row->e[3],
                             uint8_t((row->w1 >> 22) & 0x0F),
                             uint8_t(row->w1 >> 14),
                             uint8_t(row->w1 >> 6),
                             uint8_t(row->w1 & 0x3F),
                             0,
                             uint8_t(row->w2 >> 16),
                             uint8_t(row->w2 >> 8),
                             uint8_t(row->w2),
                             0,
                             uint8_t(row->w3 >> 16),
                             uint8_t(row->w3 >> 8),
                             uint8_t(row->w3),
                             0,
                             uint8_t(row->w4 >> 16),
                             uint8_t(row->w4 >> 8),
                             uint8_t(row->w4),
                             uint8_t((row->w5 >> 22) & 0x0F),
                             uint8_t(row->w5 >> 14),
                             uint8_t(row->w5 >> 6),
                             uint8_t(row->w5 & 0x3F)};
  // Fills 0xAE00 to 0xAE17 in order. An error part way leaves the earlier registers already
  // changed.
  for (int i = 0; i < 24; i++) TRY(Af901xWriteReg(handle, address, chip, uint16_t(0xAE00 + i), bytes[i]));
  return AF901X_OK;
}

uint32_t Af901xSelectBW(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz) {
  if (bandwidthMhz < 6 || bandwidthMhz > 8) return AF901X_BANDWIDTH;
  // Widths 6, 7 and 8 are stored as 0, 1 and 2. The coefficients that follow depend on the same
  // width, so the two writes belong together.
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C1, 2, 2, uint8_t(bandwidthMhz - 6)));
  return Af901xProgramCFOE(handle, address, chip, bandwidthMhz, adcClockKhz);
}

uint32_t Af901xConfigTsInterface(uint32_t handle, uint8_t address, uint8_t chip) {
  // Joined with a bitwise OR, so all four writes are attempted even when one fails, and the result
  // may blend several error codes. C++ does not fix the order in which the operands run, so the
  // writes must not depend on one another.
  return Af901xWriteRegBits(handle, address, chip, 0xD501, 4, 1, 0) |
         Af901xWriteRegBits(handle, address, chip, 0xD501, 6, 1, 0) |
         Af901xWriteRegBits(handle, address, chip, 0xD501, 5, 1, 1) |
         Af901xWriteRegBits(handle, address, chip, 0xD500, 3, 1, 0);
}

uint32_t Af901xEnableFecMon(uint32_t handle, uint8_t address, uint8_t chip) {
  return Af901xWriteRegBits(handle, address, chip, 0xD392, 1, 1, 1);
}

uint32_t Af901xInit(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz,
                    uint32_t ifKhz, uint8_t inversion, uint8_t tsMode, uint8_t tuner) {
  TRY(Af901xWriteReg(handle, address, chip, 0xD73A, 0xA4));
  TRY(Af901xWriteReg(handle, address, chip, 0x9BF2, 0x00));
  TRY(Af901xWriteReg(handle, address, chip, 0x9BF3, 0x01));
  TRY(Af901xWriteReg(handle, address, chip, 0x9BF4, 0x09));
  TRY(Af901xWriteReg(handle, address, chip, 0x9BF5, 0x00));
  // Must succeed before any tuning, as it records the carrier word that Af901xSetFreq restores.
  TRY(Af901xLoadFcwAdc(handle, address, chip, adcClockKhz, ifKhz, inversion));
  TRY(Af901xWriteReg(handle, address, chip, 0xD416, 0x14));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD700, 1, 1, 1));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD700, 2, 2, 0));
  TRY(Af901xSelectBW(handle, address, chip, bandwidthMhz, adcClockKhz));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD371, 1, 1, 1));
  TRY(Af901xEnableFecMon(handle, address, chip));
  // Entries are applied in table order, and the first failure ends the initialisation.
  for (const RegField& f : OfsmInit()) TRY(Af901xWriteRegBits(handle, address, chip, f.reg, f.position, f.length, f.value));
  for (const RegField& f : TunerInitTable())
    TRY(Af901xWriteRegBits(handle, address, chip, f.reg, f.position, f.length, f.value));
  TRY(InitTuner(handle, address, chip, tuner));
  // Mode 2 clears bits 1 and 2 of 0xD500 and leaves out Af901xConfigTsInterface. Mode 1 sets bit 2
  // without touching bit 1; any other mode clears bit 2 and sets bit 1.
  if (tsMode == 2) return Af901xWriteRegBits(handle, address, chip, 0xD500, 1, 2, 0);
  if (tsMode == 1) {
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD500, 2, 1, 1));
  } else {
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD500, 2, 1, 0));
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD500, 1, 1, 1));
  }
  return Af901xConfigTsInterface(handle, address, chip);
}

/* ------------------------------------------------------------------ tuning */

uint32_t Af901xAdjustForStrongSignal(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  Af901xVariables& v = *pgVariables;
  if (v.firstUse[chip] == 1) v.lastStrongSignal[chip] = 0xFF;
  v.firstUse[chip] = 0;
  uint8_t strong = 0;
  TRY(Af901xReadRegBits(handle, address, chip, 0x9BCA, 0, 1, &strong));
  // The tuner is adjusted only on first use or when the flag has changed. The new state is stored
  // after AdjustTuner succeeds, so a failed adjustment is tried again on the next call.
  if (v.lastStrongSignal[chip] == 0xFF || v.lastStrongSignal[chip] != strong)
    TRY(AdjustTuner(handle, address, chip, tuner));
  v.lastStrongSignal[chip] = strong;
  return AF901X_OK;
}

uint32_t Af901xSetSysInfo(uint32_t handle, uint8_t address, uint8_t chip, const Af901xSysInfo* info) {
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C1, 6, 2, info->transmissionMode));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C0, 0, 2, info->guardInterval));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C0, 2, 2, info->constellation));
  // The register bit has the opposite sense to the structure: 0 means high priority.
  // Af901xGetSysInfo turns it back.
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C1, 4, 1, info->highPriority ? 0 : 1));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C2, 0, 3, info->codeRateHp));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C2, 3, 3, info->codeRateLp));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD3C0, 4, 3, info->hierarchy));
  // This is the 0 to 2 code, not a width in MHz, and goes to the field Af901xSelectBW writes. The
  // coefficients are not reloaded here.
  return Af901xWriteRegBits(handle, address, chip, 0xD3C1, 2, 2, info->bandwidth);
}

uint32_t Af901xGetSysInfo(uint32_t handle, uint8_t address, uint8_t chip, Af901xSysInfo* info) {
  uint8_t priority = 0;
  // Results go straight into the caller's structure, so an error part way leaves it partly
  // updated. The frequency is not filled in; Af901xIsChActive adds it.
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C1, 6, 2, &info->transmissionMode));
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C0, 0, 2, &info->guardInterval));
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C0, 2, 2, &info->constellation));
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C1, 4, 1, &priority));
  info->highPriority = priority ? 0 : 1;
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C2, 0, 3, &info->codeRateHp));
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C2, 3, 3, &info->codeRateLp));
  TRY(Af901xReadRegBits(handle, address, chip, 0xD3C0, 4, 3, &info->hierarchy));
  return Af901xReadRegBits(handle, address, chip, 0xD3C1, 2, 2, &info->bandwidth);
}

uint32_t Af901xSetFreq(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                       uint8_t, Af901xSysInfo* info) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  // Held over the whole sequence so that no other guarded access comes between the steps. Errors
  // break out of the loop rather than return, so the section is left on every path after this
  // point.
  SysEnterCriticalSection();
  uint32_t r = AF901X_OK;
  do {
    // Drops any shift left by Af901xSimpleRetrain: both the index and the carrier word go back to
    // the unshifted state before the new frequency is set.
    gucPreShiftIdx[chip] = 0;
    if ((r = WriteWord(handle, address, chip, 0xD140, gdwOrigFCW[chip]))) break;
    if ((r = Af901xWriteRegBits(handle, address, chip, 0xD330, 3, 1, 1))) break;
    // Clears the bit that Af901xIsMpeg2Locked reads, so a lock on the previous channel is not
    // taken for one on the new channel.
    if ((r = Af901xWriteRegBits(handle, address, chip, 0xD507, 6, 1, 0))) break;
    // Results of these three writes are not checked. The second clears the no-signal flag, which
    // would otherwise end WaitLock's polling early; the third clears the strong-signal flag read
    // in the next step.
    Af901xWriteRegBits(handle, address, chip, 0x9BFE, 0, 1, 0);
    Af901xWriteRegBits(handle, address, chip, 0x9BC2, 0, 1, 0);
    Af901xWriteRegBits(handle, address, chip, 0x9BCA, 0, 1, 0);
    if ((r = Af901xAdjustForStrongSignal(handle, address, chip, tuner))) break;
    if ((r = SetTuner(handle, address, chip, tuner, frequencyKhz))) break;
    if ((r = Af901xWriteReg(handle, address, chip, 0xAEFD, 0))) break;
    // Known transmission parameters have to be in the registers before the final write starts the
    // acquisition.
    if (info) {
      if ((r = Af901xSetSysInfo(handle, address, chip, info))) break;
      if ((r = Af901xWriteReg(handle, address, chip, 0xAEFE, 0))) break;
    }
    r = Af901xWriteReg(handle, address, chip, 0xFFFF, 0);  // starts the acquisition
  } while (false);
  SysLeaveCriticalSection();
  return r;
}

uint32_t Af901xRetrainSetFreq(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz) {
  // A lighter restart than Af901xSetFreq: the shifted carrier word and the shift index are kept,
  // and only the MPEG lock bit, the tuner and the acquisition are touched.
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD507, 6, 1, 0));
  TRY(SetTuner(handle, address, chip, tuner, frequencyKhz));
  return Af901xWriteReg(handle, address, chip, 0xFFFF, 0);
}

uint32_t SetFCW(uint32_t handle, uint8_t address, uint8_t chip, int32_t offsetKhz, uint32_t adcClockKhz) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  if (adcClockKhz == 0) return AF901X_ADC_CLOCK;
  const int64_t c = adcClockKhz;
  // The offset as a fraction of the clock in 13 bits, then scaled by 1024 to the word's 23 bits.
  // At 20480 kHz, +500 gives 200 steps, or 0x32000, turning 0x610000 into 0x642000.
  const int64_t q = (int64_t(offsetKhz) * 8192 + c / 2048) / c;
  const uint32_t word = uint32_t(int64_t(gdwOrigFCW[chip]) + q * 1024);
  return WriteWord(handle, address, chip, 0xD140, word);
}

uint32_t Af901xSimpleRetrain(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                             uint8_t bandwidthSetting, uint8_t retrainClass, uint32_t adcClockKhz) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  uint8_t shift = 0;
  TRY(Af901xReadReg(handle, address, chip, 0x9BC1, &shift));
  // Acts only when the chip reports a new shift index. After a fresh tune the remembered index is
  // 0, so a reported 0 does nothing.
  if (shift == gucPreShiftIdx[chip]) return AF901X_OK;
  // Stored before the remaining checks, so one index is handled once even if no retrain follows.
  gucPreShiftIdx[chip] = shift;
  uint8_t done = 0;
  TRY(Af901xReadRegBits(handle, address, chip, 0x9BCB, 0, 1, &done));
  if (done) return AF901X_OK;
  // Offsets in kHz by shift index, half the difference between the class and the narrower channel:
  // 6 MHz in class 8 gives -1000 and +1000. Entry 0 is the original centre.
  int32_t offsets[3] = {0, 0, 0};
  if (retrainClass == 7) {
    if (bandwidthSetting == 6) offsets[1] = -500, offsets[2] = 500;
  } else if (retrainClass == 8) {
    if (bandwidthSetting == 6) offsets[1] = -1000, offsets[2] = 1000;
    else if (bandwidthSetting == 7) offsets[1] = -500, offsets[2] = 500;
  } else if (retrainClass != 6) {
    return AF901X_RETRAIN_CLASS;
  }
  // Class 6, or a channel as wide as its class, has nowhere to shift to.
  if (offsets[1] == 0 && offsets[2] == 0) return AF901X_OK;
  // The index comes from the chip: one past the table means no retrain.
  if (shift > 2) return AF901X_OK;
  const int32_t offset = offsets[shift];
  // The carrier word and the tuner must move by the same offset. For 6 MHz in class 8 at 474000,
  // index 1 tunes to 473000.
  TRY(SetFCW(handle, address, chip, offset, adcClockKhz));
  return Af901xRetrainSetFreq(handle, address, chip, tuner, uint32_t(int64_t(frequencyKhz) + offset));
}

/* ------------------------------------------------------------------ lock */

namespace {

// A lock flag: one bit of a status register, locked when it equals `locked_value`.
uint32_t LockBit(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t bit, uint8_t locked_value,
                 int* locked) {
  uint8_t v = 0;
  // A failed read returns before the result is written, so callers must check the code before
  // using the flag.
  TRY(Af901xReadRegBits(handle, address, chip, reg, bit, 1, &v));
  *locked = v == locked_value;
  return AF901X_OK;
}

}  // namespace

uint32_t Af901xIsTPSLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked) {
  return LockBit(handle, address, chip, 0xD330, 3, 1, locked);
}
uint32_t Af901xIsMpeg2Locked(uint32_t handle, uint8_t address, uint8_t chip, int* locked) {
  return LockBit(handle, address, chip, 0xD507, 6, 1, locked);
}
// This flag and the CFO one count as locked when their bit is 0; the other three when it is 1.
uint32_t Af901xIsSFOLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked) {
  return LockBit(handle, address, chip, 0xD334, 6, 0, locked);
}
uint32_t Af901xIsCFOLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked) {
  return LockBit(handle, address, chip, 0xD333, 7, 0, locked);
}
uint32_t Af901xIsAGCLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked) {
  return LockBit(handle, address, chip, 0xD1A0, 6, 1, locked);
}

uint32_t Af901xGetLockStatus(uint32_t handle, uint8_t address, uint8_t chip, int* agc, int* cfo, int* sfo, int* tps,
                             int* mpeg) {
  // Stops at the first failed read, leaving the later outputs unwritten.
  TRY(Af901xIsAGCLocked(handle, address, chip, agc));
  TRY(Af901xIsCFOLocked(handle, address, chip, cfo));
  TRY(Af901xIsSFOLocked(handle, address, chip, sfo));
  TRY(Af901xIsTPSLocked(handle, address, chip, tps));
  return Af901xIsMpeg2Locked(handle, address, chip, mpeg);
}

namespace {

// Polls for TPS lock (stopping early when the chip reports no signal), then for MPEG lock (only
// after TPS lock unless `mpeg_anyway`).
uint32_t WaitLock(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int tps_polls, uint32_t tps_ms,
                  int mpeg_polls, uint32_t mpeg_ms, bool mpeg_anyway, bool* tps, bool* mpeg) {
  *tps = *mpeg = false;
  // Checked again before the second loop, because the strong-signal flag may have changed while
  // polling.
  TRY(Af901xAdjustForStrongSignal(handle, address, chip, tuner));
  for (int i = 0; i < tps_polls; i++) {
    int locked = 0;
    TRY(Af901xIsTPSLocked(handle, address, chip, &locked));
    if (locked) {
      *tps = true;
      break;
    }
    // Saves waiting out the full time on an empty channel. Af901xSetFreq clears this flag at each
    // tune.
    uint8_t no_signal = 0;
    TRY(Af901xReadRegBits(handle, address, chip, 0x9BC2, 0, 1, &no_signal));
    if (no_signal) break;
    Delay(tps_ms);
  }
  if (!*tps && !mpeg_anyway) return AF901X_OK;
  TRY(Af901xAdjustForStrongSignal(handle, address, chip, tuner));
  for (int i = 0; i < mpeg_polls; i++) {
    int locked = 0;
    TRY(Af901xIsMpeg2Locked(handle, address, chip, &locked));
    if (locked) {
      *mpeg = true;
      break;
    }
    Delay(mpeg_ms);
  }
  return AF901X_OK;
}

}  // namespace

uint32_t Af901xIsLocked(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int* locked) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  Af901xChipStatistics& s = pgVariables->stats[chip];
  bool tps, mpeg;
  *locked = 0;
  // At worst 120 * 10 + 220 * 10 = 3400 ms of delays. Without TPS lock the second part is skipped.
  // Finding no lock is still a successful call.
  TRY(WaitLock(handle, address, chip, tuner, 120, 10, 220, 10, false, &tps, &mpeg));
  if (!tps) {
    s.quality = s.strength = 0;
  } else if (mpeg) {
    // Fixed figures standing in until Af901xGetStatistic has a finished count: 80 for full lock,
    // strength 20 for TPS lock alone and 0 for neither.
    s.quality = s.strength = 80;
    *locked = 1;
  } else {
    s.quality = 0;
    s.strength = 20;
  }
  return AF901X_OK;
}

uint32_t Af901xIsChActive(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                          uint8_t bandwidthMhz, Af901xSysInfo* info, int* active) {
  *active = 0;
  // Without somewhere to put the parameters the channel is reported inactive, and nothing is
  // tuned.
  if (!info) return AF901X_OK;
  TRY(Af901xSetFreq(handle, address, chip, tuner, frequencyKhz, bandwidthMhz, nullptr));
  bool tps, mpeg;
  // Polls MPEG lock even when TPS lock was not seen, so that alone can make a channel active. The
  // delays come to at most 33 * 35 + 145 * 15 = 3330 ms.
  TRY(WaitLock(handle, address, chip, tuner, 33, 35, 145, 15, true, &tps, &mpeg));
  if (!mpeg) return AF901X_OK;
  *active = 1;
  TRY(Af901xGetSysInfo(handle, address, chip, info));
  info->frequencyKhz = frequencyKhz;
  return AF901X_OK;
}

/* ------------------------------------------------------------------ statistics */

uint32_t Af901xGetIFAGC(uint32_t handle, uint8_t address, uint8_t chip, uint8_t* value) {
  return Af901xReadReg(handle, address, chip, 0xD07D, value);
}

uint32_t Af901xGetRFAGC(uint32_t handle, uint8_t address, uint8_t chip, uint8_t* value) {
  return Af901xReadReg(handle, address, chip, 0xD07C, value);
}

uint32_t Af901xGetAgcVoltage(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint32_t fullScale,
                             int32_t* voltage) {
  uint8_t v = 0;
  // The byte is a fraction of 256 of the full scale, times ten: 128 with a full scale of 33 gives
  // 165. The product is formed in 64 bits.
  TRY(Af901xReadReg(handle, address, chip, reg, &v));
  *voltage = int32_t(int64_t(v) * 10 * int64_t(fullScale) / 256);
  return AF901X_OK;
}

uint32_t Af901xGetSignalStrengthDbm(uint32_t handle, uint8_t address, uint8_t chip, uint32_t rfFullScale,
                                    uint32_t ifFullScale, int32_t* dbm) {
  if (rfFullScale == 0 || ifFullScale == 0) return AF901X_FULL_SCALE;
  int32_t rf = 0, if_ = 0;
  TRY(Af901xGetAgcVoltage(handle, address, chip, 0xD07C, rfFullScale, &rf));
  TRY(Af901xGetAgcVoltage(handle, address, chip, 0xD07D, ifFullScale, &if_));
  const int32_t s = rf + if_;
  // Sums outside the table take its end values; inside, the level is interpolated linearly between
  // neighbouring points. The table must therefore rise, and two equal neighbours use the first
  // level instead of dividing by zero.
  if (s <= RF_IF_X100[0]) {
    *dbm = RF_LEVEL[0];
  } else if (s >= RF_IF_X100[20]) {
    *dbm = RF_LEVEL[20];
  } else {
    *dbm = RF_LEVEL[20];
    for (int k = 0; k < 20; k++) {
      if (RF_IF_X100[k] <= s && s <= RF_IF_X100[k + 1]) {
        const int32_t span = RF_IF_X100[k + 1] - RF_IF_X100[k];
        *dbm = span ? RF_LEVEL[k] + (RF_LEVEL[k + 1] - RF_LEVEL[k]) * (s - RF_IF_X100[k]) / span : RF_LEVEL[k];
        break;
      }
    }
  }
  return AF901X_OK;
}

uint32_t Af901xSetPostVitCountRange(uint32_t handle, uint8_t address, uint8_t chip, uint16_t packets) {
  TRY(Af901xWriteReg(handle, address, chip, 0xD385, uint8_t(packets)));
  return Af901xWriteReg(handle, address, chip, 0xD386, uint8_t(packets >> 8));
}

// Writes the same bit that Af901xGetPostVitErrCwCnt tests for a finished count.
uint32_t Af901xResetPostVitErrCounter(uint32_t handle, uint8_t address, uint8_t chip) {
  return Af901xWriteRegBits(handle, address, chip, 0xD391, 4, 1, 1);
}

uint32_t Af901xGetPostVitErrCwCnt(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* errors,
                                  uint32_t* packets, uint16_t* aborts) {
  uint8_t ready = 0;
  TRY(Af901xReadRegBits(handle, address, chip, 0xD391, 4, 1, &ready));
  // A code of its own, so that Af901xGetStatistic can tell an unfinished count from a failed
  // access and keep the previous figures.
  if (!ready) return AF901X_NOT_READY;
  uint8_t b[7] = {};
  const uint16_t regs[7] = {0xD38A, 0xD38B, 0xD387, 0xD388, 0xD389, 0xD385, 0xD386};
  for (int i = 0; i < 7; i++) TRY(Af901xReadReg(handle, address, chip, regs[i], &b[i]));
  // Aborted packets are taken out of both figures, 64 errors for each. With 10 aborts, 1000
  // counted and a period of 1000, the result is 360 errors over 990 packets.
  const uint32_t a = uint32_t(b[1]) << 8 | b[0];
  const uint32_t counted = uint32_t(b[4]) << 16 | uint32_t(b[3]) << 8 | b[2];
  const uint32_t period = uint32_t(b[6]) << 8 | b[5];
  if (period == 0) return AF901X_PERIOD_ZERO;
  // Counts the chip gives that do not add up are taken as none rather than wrapping round.
  *aborts = uint16_t(a);
  *errors = counted > a * 64 ? counted - a * 64 : 0;
  *packets = period > a ? period - a : 0;
  return AF901X_OK;
}

uint32_t Af901xGetPostVitBER(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* errors, uint32_t* bits,
                             uint16_t* aborts, uint16_t* quality) {
  uint32_t packets = 0;
  TRY(Af901xGetPostVitErrCwCnt(handle, address, chip, errors, &packets, aborts));
  *bits = packets * 1632;
  int mpeg = 0;
  TRY(Af901xIsMpeg2Locked(handle, address, chip, &mpeg));
  // Quality falls in bands with the error count: 0x300 gives 95 - 6 = 89, 0x900 gives 72, 0x10000
  // gives 39, and 0x30000 or more gives 0. Within its band no subtraction goes below zero. Without
  // MPEG lock the count is disregarded.
  const uint32_t e = *errors;
  if (!mpeg) *quality = 0;
  else if (e >= 0x30000) *quality = 0;
  else if (e >= 0x10000) *quality = uint16_t(55 - (e >> 12));
  else if (e >= 0x900) *quality = uint16_t(73 - (e >> 11));
  else if (e >= 0x300) *quality = uint16_t(95 - (e >> 7));
  else *quality = (e & 0xFF) < 16 ? 100 : uint16_t(100 - (e >> 6));
  return AF901X_OK;
}

uint32_t Af901xGetSignalStrength(uint32_t handle, uint8_t address, uint8_t chip, uint16_t quality,
                                 uint16_t* strength) {
  uint8_t calibrated = 0;
  TRY(Af901xReadRegBits(handle, address, chip, 0x9BEE, 0, 1, &calibrated));
  if (calibrated) {
    uint8_t rf = 0, if_ = 0, a = 0, b = 0, c = 0, d = 0;
    TRY(Af901xReadReg(handle, address, chip, 0xD07C, &rf));
    TRY(Af901xReadReg(handle, address, chip, 0xD07D, &if_));
    TRY(Af901xReadReg(handle, address, chip, 0x9BBD, &a));
    TRY(Af901xReadReg(handle, address, chip, 0x9BE2, &b));
    TRY(Af901xReadReg(handle, address, chip, 0x9BD0, &c));
    TRY(Af901xReadReg(handle, address, chip, 0x9BE4, &d));
    const int32_t span = int32_t(a) + b - c - d;
    if (span == 0) {  // no calibration to scale by: no figure
      *strength = 0;
      return AF901X_OK;
    }
    // Scales the AGC sum between two calibration points. A sum equal to a + b gives -50, so
    // strength 80; with a span of 100, a sum equal to c + d gives -80, so strength 20. The result
    // is held between 0 and 100.
    const int32_t k = 30000 / span;
    const int32_t x = (k * (int32_t(rf) + if_ - a - b) - 50000) / 1000;
    *strength = x < -90 ? 0 : x < -40 ? uint16_t(2 * x + 180) : 100;
    return AF901X_OK;
  }
  uint32_t high = 0, low = 0;
  TRY(GetWordFromAgcRegister(handle, address, chip, 0xD00B, 0xD00A, 0, &high));
  TRY(GetWordFromAgcRegister(handle, address, chip, 0xD00D, 0xD00C, 0, &low));
  // Moves the signed range -512 to 511 up to 1 to 1024 and divides by 4, so both limits lie
  // between 0 and 256, comparable with the AGC byte.
  const int32_t h = (Word2Int(high) + 513) >> 2;
  const int32_t l = (Word2Int(low) + 513) >> 2;
  // Equal limits would make the division by h - l below fail.
  if (h == l) {
    *strength = 0;
    return AF901X_OK;
  }
  uint8_t agc = 0;
  TRY(Af901xGetIFAGC(handle, address, chip, &agc));
  int32_t g = agc;
  const int32_t r = (h + l) >> 2;
  // With h = 200, l = 40 and an AGC byte of 50, r is 60 and g doubles to 100.
  if (l < g && g < r) g = 2 * g;
  else if (r < g && g < 2 * r) g = (5 * g) >> 2;
  // The AGC position weighs 80 and quality 20. Continuing with g = 100 and quality 80: (5000 +
  // 1600) / 100 = 66. Capping g at h keeps the difference from going negative.
  const int32_t value = (8000 * (h - (h < g ? h : g)) / (h - l) + 20 * int32_t(quality)) / 100;
  *strength = uint16_t(value < 0 ? 0 : value);
  return AF901X_OK;
}

uint32_t Af901xGetStatistic(uint32_t handle, uint8_t address, uint8_t chip, uint16_t packets, uint32_t* errors,
                            uint32_t* bits, uint16_t* aborts, uint16_t* quality, uint16_t* strength) {
  if (!ChipOk(chip)) return AF901X_BAD_REQUEST;
  Af901xChipStatistics& s = pgVariables->stats[chip];
  uint32_t e = 0, b = 0;
  uint16_t a = 0, q = 0;
  const uint32_t r = Af901xGetPostVitBER(handle, address, chip, &e, &b, &a, &q);
  if (r == AF901X_NOT_READY) {
    // No new count yet: the stored figures are returned again, except that a set flag here zeroes
    // quality and strength.
    uint8_t lost = 0;
    TRY(Af901xReadRegBits(handle, address, chip, 0x9BBC, 0, 1, &lost));
    if (lost) s.quality = s.strength = 0;
  } else if (r != AF901X_OK) {
    return r;
  } else {
    s.errors = e;
    s.bits = b;
    s.aborts = a;
    s.quality = q;
    // Has to follow the reading above, which takes the length of the finished period from the same
    // two registers. The new length is written before the counter restarts.
    TRY(Af901xSetPostVitCountRange(handle, address, chip, packets));
    TRY(Af901xResetPostVitErrCounter(handle, address, chip));
    uint16_t st = 0;
    // Uses the quality stored just above, which the uncalibrated formula mixes into the strength.
    TRY(Af901xGetSignalStrength(handle, address, chip, s.quality, &st));
    s.strength = st;
  }
  *errors = s.errors;
  *bits = s.bits;
  *aborts = s.aborts;
  *quality = s.quality;
  *strength = s.strength;
  return AF901X_OK;
}

uint32_t Af901xSwPowerCtrl(uint32_t handle, uint8_t address, uint8_t chip, int on) {
  if (on) {
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD73A, 3, 1, 0));
    // Clears the bit that the power-down path polls, so the next power-down waits for a fresh
    // report.
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD417, 1, 1, 0));
    TRY(Af901xWriteRegBits(handle, address, chip, 0xD417, 4, 1, 0));
    return Af901xWriteRegBits(handle, address, chip, 0xD700, 3, 1, 0);
  }
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD417, 4, 1, 1));
  TRY(Af901xWriteReg(handle, address, chip, 0xAEFF, 1));
  // Waits up to 150 * 10 = 1500 ms for the chip to report that it has stopped. If it does not, the
  // power-down goes ahead regardless.
  for (int i = 0; i < 150; i++) {
    uint8_t done = 0;
    TRY(Af901xReadRegBits(handle, address, chip, 0xD417, 1, 1, &done));
    if (done) break;
    Delay(10);
  }
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD73A, 3, 1, 1));
  return Af901xWriteRegBits(handle, address, chip, 0xD700, 3, 1, 1);
}

uint32_t Af901xResetAgc(uint32_t handle, uint8_t address, uint8_t chip) {
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD055, 0, 1, 0));
  TRY(Af901xWriteRegBits(handle, address, chip, 0xD045, 2, 1, 1));
  // The last of three ordered writes; it uses the register whose bit 6 Af901xIsAGCLocked reads.
  return Af901xWriteRegBits(handle, address, chip, 0xD1A0, 0, 1, 1);
}
