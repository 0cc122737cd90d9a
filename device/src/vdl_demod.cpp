// The two demodulators of the front end: start-up values, output and power switches, lock, and
// the measurements (signal strength, BER, C/N, AFC) the tuner layer reports.
#include <cmath>

#include "vdl_frontend_internal.h"

namespace {

// Drives two demodulators by single register reads and writes, OFDM at 0x20 and PSK at 0x22. The
// Tuner calls pick the chip from a type or kind number, read its status or counters, and turn them
// into a lock flag, a level or a figure in dB. Lock checks poll the chip and block the caller
// meanwhile. Calls with an output pointer accept null and return 0 even without a lock, so the
// answer is in the pointed-to value.
const char kSource[] = "Ttm7jTuner";
constexpr uint8_t kOfdm = 0x20;
constexpr uint8_t kPsk = 0x22;
// Bounds the number of reads, not the time: the loops have no delay, so the longest wait depends
// on the bus.
constexpr int kLockTries = 2000;

void Write(uint8_t demod, uint8_t reg, uint8_t value) { I2cWriteOneRegister(demod, reg, value); }
uint8_t Read(uint8_t demod, uint8_t reg) { return I2cReadOneRegister(demod, reg); }

// High byte first from three consecutive registers: 0x01, 0x02, 0x03 give 0x010203.
uint32_t Read24(uint8_t demod, uint8_t reg) {
  return (uint32_t(Read(demod, reg)) << 16) | (uint32_t(Read(demod, reg + 1)) << 8) | Read(demod, reg + 2);
}
uint32_t Read16(uint8_t demod, uint8_t reg) { return (uint32_t(Read(demod, reg)) << 8) | Read(demod, reg + 1); }

}  // namespace

extern "C" {

// Writes the pairs in order and returns 255 without checking the writes. TunerGetBER later changes
// bit 0 of register 0x77.
int Dm_OFDMInitialize(void) {
  static const uint8_t kInit[][2] = {{0x01, 0x40}, {0x23, 0x38}, {0x25, 0x00}, {0x47, 0x10}, {0x58, 0x08},
                                     {0x71, 0x00}, {0x77, 0x00}, {0x7D, 0xD2}, {0xF4, 0x80}};
  for (const auto& w : kInit) Write(kOfdm, w[0], w[1]);
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "==>>||| Toshiba Demod OFDM setting\n");
  return 255;
}

// Works like Dm_OFDMInitialize for the PSK chip; TunerGetBER later changes bit 6 of register 0xA5.
int Dm_BsInitialize(void) {
  static const uint8_t kInit[][2] = {{0x01, 0x10}, {0x06, 0x00}, {0x10, 0xB1}, {0x11, 0x40},
                                     {0x85, 0x7A}, {0x87, 0x04}, {0xA3, 0x77}, {0xA5, 0x00}};
  for (const auto& w : kInit) Write(kPsk, w[0], w[1]);
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "Toshiba BS/CS demod init\n");
  return 255;
}

// Both modes write OFDM registers 0x0F and 0x03, so each replaces the other's choice.
// OFDM_set_on_off also writes 0x03, and the later call wins. Other modes write nothing but still
// return 1.
int Dm_OFDM_BS_Switch(int mode) {
  if (mode == 0) {
    Write(kOfdm, 0x0F, 0x10);
    Write(kOfdm, 0x03, 0x00);
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "***********OFDM output************\n");
  } else if (mode == 1) {
    Write(kOfdm, 0x0F, 0xFF);
    Write(kOfdm, 0x03, 0x40);
    Write(kPsk, 0x01, 0x10);
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "***********BS/CS output***********\n");
  }
  return 1;
}

void Dm_OFDMReset(void) {
  Write(kOfdm, 0x01, static_cast<uint8_t>(Read(kOfdm, 0x01) | 0x40));
  VDL_LOG(VDL_TRACE_TUNER, 6, kSource, "\n=============Demod reset!================\n");
}

void Dm_BSSoftReset(void) { Write(kPsk, 0x03, static_cast<uint8_t>(Read(kPsk, 0x03) | 0x01)); }

// Bit 3 of register 0x80 set means no lock yet; bit 7 ends the wait early. So 0x08 keeps polling,
// 0x88 returns 0 at once, and 0x00 returns 1 without entering the loop.
int Dm_OFDMWaiting(void) {
  uint8_t status = Read(kOfdm, 0x80);
  VDL_LOG(VDL_TRACE_TUNER, 6, kSource, "Check Lock Register=0x%x,fulock=%d\n", status, (status & 0x08) ? 0 : 1);
  int tries = 0;
  while ((status & 0x08) && !(status & 0x80) && tries < kLockTries) {
    status = Read(kOfdm, 0x80);
    tries++;
    if (!(status & 0x08)) {
      VDL_LOG(VDL_TRACE_TUNER, 6, kSource, "Lock Detect Register 0x80=0x%x,try_times=%d\n", status, tries);
      return 1;
    }
  }
  VDL_LOG(VDL_TRACE_TUNER, 6, kSource, "Lock Detect done, retryov=0x%x,try_times=%d\n", status & 0x80, tries);
  return (status & 0x08) ? 0 : 1;
}

int Dm_OFDMIsLock(void) {
  Dm_OFDMWaiting();
  // Read afresh after the wait, so a lock lost in between is reported as 0.
  const uint8_t status = Read(kOfdm, 0x80);
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "Dm_OFDMIsLock value = 0x%x\n", status);
  return (status & 0x08) ? 0 : 1;
}

int Dm_BSIsLock(void) {
  VDL_LOG(VDL_TRACE_TUNER, 6, kSource, "CHECK BS with Bit 6[lock] and bit4[tmcc]\n");
  uint8_t status = 0xFF;
  int tries = 0;
  while (tries < kLockTries) {
    status = Read(kPsk, 0xC3);
    tries++;
    // Polling goes on until bits 6 and 4 are both clear, yet the result uses bit 6 alone: a status
    // stuck at 0x10 uses up the tries and still returns 1.
    if (!(status & 0x50)) break;
  }
  const int lock = (status & 0x40) ? 0 : 1;
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "tmcc=%d,TriedTime=%d,bLock=%d\n", (status & 0x10) ? 0 : 1, tries, lock);
  return lock;
}

int Dm_OFDMGetStrength(void) { return Read(kOfdm, 0x82); }
// Doubling the low 7 bits gives 0 to 254, close to the 0 to 255 of the OFDM reading.
int Dm_BSGetStrength(void) { return (Read(kPsk, 0xBA) & 0x7F) * 2; }

void OFDM_set_on_off(int on) {
  if (on) {
    Write(kOfdm, 0x03, 0x70);
  } else {
    Write(kOfdm, 0x01, 0x40);
    Write(kOfdm, 0x03, 0x00);
  }
}

void OFDM_ts_on_off(int on) {
  if (on) {
    Write(kOfdm, 0x1E, 0x08);
    Write(kOfdm, 0x1F, 0xA8);
    // Switching on also drops the shared initialised flag; switching off leaves it alone.
    vdl::ofdm_initialised = false;
  } else {
    Write(kOfdm, 0x1E, 0x00);
    Write(kOfdm, 0x1F, 0x00);
  }
}

// Writes no register: only the shared flag changes, and only when switching on.
void PSK_ts_on_off(int on) {
  if (on) vdl::bs_initialised = false;
}

void PSK_set_on_off(int) {}

// The low byte goes first: 0x1234 puts 0x34 in 0x90, then 0x12 in 0x8F.
int TunerAribSetTSID(uint16_t tsid) {
  Write(kPsk, 0x90, static_cast<uint8_t>(tsid & 0xFF));
  Write(kPsk, 0x8F, static_cast<uint8_t>(tsid >> 8));
  return 0;
}

// Type 3 asks the OFDM chip, types 4, 5 and 7 the PSK chip; other types report 0 without touching
// the bus.
int TunerGetLock(int, int type, int* lock) {
  int value = 0;
  if (type == 3) value = Dm_OFDMIsLock();
  else if (type == 4 || type == 5 || type == 7) value = Dm_BSIsLock();
  if (lock) *lock = value;
  return 0;
}

int TunerGetSignalStrength(int, int type, int* value) {
  int v = 0;
  if (type == 3) v = Dm_OFDMGetStrength();
  else if (type == 5 || type == 7) v = Dm_BSGetStrength();
  if (value) *value = v;
  return 0;
}

float TunerGetBER(int kind) {
  uint32_t errors, period;
  if (kind == 0 || kind == 1) {
    const uint8_t r = Read(kOfdm, 0x77);
    // The select bit chooses which count is read, so it is written before the counters; the other
    // bits are kept.
    Write(kOfdm, 0x77, static_cast<uint8_t>(kind == 0 ? (r | 0x01) : (r & ~0x01)));
    errors = Read24(kOfdm, 0x9D);
    period = Read16(kOfdm, 0xA6);
  } else if (kind == 2 || kind == 3) {
    const uint8_t r = Read(kPsk, 0xA5);
    Write(kPsk, 0xA5, static_cast<uint8_t>(kind == 2 ? (r | 0x40) : (r & ~0x40)));
    errors = Read24(kPsk, 0xEB);
    period = Read16(kPsk, 0xEE);
  } else {
    return 0.0f;
  }
  // A zero period cannot be divided by, so 999 is returned in place of a rate.
  if (period == 0) return 999.0f;
  if (kind == 0 || kind == 2) return static_cast<float>(errors) / static_cast<float>(period) / 1632.0f;
  // The constants come to 36 times the other formula: 1632 errors over a period of 100 give 0.01
  // for kind 0 and 0.36 for kind 1.
  return static_cast<float>(errors * 8 * 0.5 * 9 / period / 1632);
}

// A satellite C/N figure below 3000 has no real root: it reads as 0 dB.
float TunerGetCN(int kind) {
  // Kind 1 is the PSK chip here, unlike in TunerGetBER. Larger readings mean fewer dB: 3000 gives
  // 28.7, and 13000 gives 28.7 - 0.14 * 100 = 14.7.
  if (kind == 1) {
    const uint32_t v = Read16(kPsk, 0xBC);
    if (v < 3000) return 0.0f;
    return static_cast<float>(std::sqrt(static_cast<double>(v - 3000)) * -0.14 + 28.7);
  }
  if (kind == 0) {
    const uint32_t v = Read24(kOfdm, 0x8B);
    if (v == 0) {
      VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "OVERFLOW:  cndat=%f\n", 0.0);
      return 0.0f;
    }
    // The division is in whole numbers, so the ratio is truncated before the logarithm: v = 55050
    // gives 100, x = 20 and about 21.0 dB.
    const double x = 10 * std::log10(static_cast<double>(5505024u / v));
    return static_cast<float>(0.000024 * std::pow(x, 4) - 0.0016 * std::pow(x, 3) + 0.0398 * x * x + 0.5491 * x +
                              3.0965);
  }
  return 0.0f;
}

// The first message byte matches the chip's address constant. A good read returns 0 to 7, so 255
// marks a bad selector or a failed read.
uint8_t TuneReadSelect(int which) {
  uint8_t message[3];
  if (which == 0) {
    message[0] = 0x20; message[1] = 0xFE; message[2] = 0xC3;
  } else if (which == 1) {
    message[0] = 0x22; message[1] = 0xFE; message[2] = 0xC1;
  } else {
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "The mode is wrong,please check!\n");
    return 255;
  }
  uint8_t byte = 0;
  if (TunerRead(message, sizeof message, &byte) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "Error========>>> Failed to  read data to tuner!\n");
    return 255;
  }
  VDL_LOG(VDL_TRACE_TUNER, 3, kSource, "Read back value = 0x%x\n", byte);
  return static_cast<uint8_t>(byte & 7);
}

// Types 5 and 7 read the PSK chip, and every other type reads the OFDM chip.
int TunerGetAFC(int, int type, int* value) {
  const uint8_t r = TuneReadSelect((type == 5 || type == 7) ? 1 : 0);
  if (value) *value = r & 7;
  return 0;
}

}  // extern "C"
