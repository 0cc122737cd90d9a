// The tuner front end: bus access on /dev/i2c-1, start-up, the three tuning procedures and the
// channel-to-frequency maps with the synthesizer words they produce.
#include <fcntl.h>

#include <cmath>
#include <mutex>

#include "VDLFrontEnd.h"
#include "busctl.h"
#include "kshim/devcall.h"
#include "vdl_frontend_internal.h"

namespace {

// Drives a tuner module over one I2C bus and turns channel numbers into the synthesizer words it
// is sent. A tuning call takes the bus lock, maps the channel to a frequency and word n, derives a
// band setting from either, and packs them into byte messages for TunerWrite. TunerInit opens the
// bus and must succeed before register or tuner transfers can work, because they fail while bus_fd
// is negative. The lock, the descriptor, the sub-address length and the two initialised flags are
// shared by these paths.
const char kApi[] = "Ttm7jTunerAPI";
const char kBus[] = "Drv2User";
const char kMap[] = "ChanFreqMap";

// Recursive because locked functions call each other: TunerInit holds it while iicInit takes it
// again. A plain mutex would deadlock there.
std::recursive_mutex& BusMutex() {
  static std::recursive_mutex m;
  return m;
}

int bus_fd = -1;
// Number of sub-address bytes put before register data, 0 to 4. TunerWrite and TunerRead ignore it
// and derive their own count from the message.
int sub_address_length = 1;
uint8_t sat_band_byte = 0;

// One transfer of the bus driver's record: `sub` as the sub-address, then `count` data bytes.
int Transfer(unsigned long request, uint8_t address8, const uint8_t* sub, int sub_count, uint8_t* data, int count) {
  // subLength is a single byte in the record, so a count above 255 would be cut short. A closed
  // bus is refused here too, before the driver is called.
  if (bus_fd < 0 || sub_count < 0 || sub_count > 255 || count < 0) return -1;
  I2cTransfer t = {};
  // Callers pass the 8-bit form of the address and the driver gets the 7-bit one: 0x20 becomes
  // 0x10.
  t.address = static_cast<uint8_t>(address8 >> 1);
  t.subLength = static_cast<uint8_t>(sub_count);
  t.sub = sub;
  t.dataLength = static_cast<uint32_t>(count);
  t.data = data;
  return DevIoctl(bus_fd, request, &t);
}

}  // namespace

namespace vdl {
// The tuning procedures set these after running the initialisers. TunerInit runs the same
// initialisers without setting them, so a later tune may run them once more.
bool ofdm_initialised = false;
bool bs_initialised = false;

// Returns the bus state to its start values. Transfers fail afterwards until iicInit opens the
// device again.
void ResetFrontEnd() {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (bus_fd >= 0) DevClose(bus_fd);
  bus_fd = -1;
  sub_address_length = 1;
  sat_band_byte = 0;
  ofdm_initialised = bs_initialised = false;
}

uint8_t SatelliteBandByte() { return sat_band_byte; }
}  // namespace vdl

extern "C" {

// Lets a caller hold the bus across several calls. The same thread must unlock as many times as it
// locked.
void VDL_FrontEndLock(void) { BusMutex().lock(); }
void VDL_FrontEndUnlock(void) { BusMutex().unlock(); }

// Can be repeated: an open descriptor is kept and only the speed is set again. Returns -1 if the
// open fails and 3 if the speed is refused; in the second case the descriptor stays open.
int iicInit(void) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (bus_fd < 0) bus_fd = DevOpen("/dev/i2c-1", O_RDWR);
  if (bus_fd < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "IIC1 device open error\n");
    return -1;
  }
  const int rt = DevIoctl(bus_fd, I2C_SET_SPEED, 1250);
  if (rt < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "set speed error, rtCode=%d, speed=%x\n", rt, 1250);
    return 3;
  }
  VDL_LOG(VDL_TRACE_TUNER, 2, kBus, " Set I2C speed to 100K\n");
  return 0;
}

void iicSetSubAddressLen(int length) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  // Four is the size of the sub-address buffer in RegisterTransfer. Other lengths are ignored and
  // the old one stays.
  if (length >= 0 && length <= 4) sub_address_length = length;
}

// The register as sub-address of the current length, high byte first.
static int RegisterTransfer(unsigned long request, uint8_t address, uint8_t reg, int length, uint8_t* data) {
  uint8_t sub[4] = {};
  const int n = sub_address_length;
  // The register fills the last byte and the higher ones stay zero: length 2 and register 0x30
  // give 00 30. With length 0 no sub-address is sent and reg is dropped.
  if (n > 0) sub[n - 1] = reg;
  return Transfer(request, address, sub, n, data, length);
}

// Returns 0 or 1, unlike TunerWrite, which returns 0 or -1. The cast is there because Transfer
// takes one non-const pointer for both directions.
int iicRegWrite(int, uint8_t address, uint8_t reg, int length, const uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (RegisterTransfer(I2C_DWRITE, address, reg, length, const_cast<uint8_t*>(data)) < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "iicRegWrite I2C_DWRITE FIALED, Buffer[0] = 0x%x\n",
            length > 0 && data ? data[0] : 0);
    return 1;
  }
  return 0;
}

int iicRegRead(int, uint8_t address, uint8_t reg, int length, uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (RegisterTransfer(I2C_DREAD, address, reg, length, data) < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "iicRegRead I2C_DREAD FIALED\n");
    return 1;
  }
  return 0;
}

int I2cWriteOneRegister(uint8_t address, uint8_t reg, uint8_t value) { return iicRegWrite(0, address, reg, 1, &value); }

// The error code is dropped. A failed read that leaves the buffer alone gives 0, which looks the
// same as a register holding 0.
uint8_t I2cReadOneRegister(uint8_t address, uint8_t reg) {
  uint8_t value = 0;
  iicRegRead(0, address, reg, 1, &value);
  return value;
}

// message[0] is the 8-bit device address and the rest travels as sub-address bytes with no data
// part. An 8-byte message thus sends 7 bytes, and the limit of 255 in Transfer allows messages of
// up to 256.
int TunerWrite(const uint8_t* message, int length) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (!message || length < 1 || Transfer(I2C_DWRITE, message[0], message + 1, length - 1, nullptr, 0) < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "Error--->> Tuner Write FAILED,please check Slave Address\n");
    return -1;
  }
  return 0;
}

// Sends the bytes after the address as the sub-address, then reads exactly one byte into *byte.
int TunerRead(const uint8_t* message, int length, uint8_t* byte) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (!message || !byte || length < 1 || Transfer(I2C_DREAD, message[0], message + 1, length - 1, byte, 1) < 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kBus, "Error--->> Tuner Write FAILED,please check Slave Address\n");
    return -1;
  }
  return 0;
}

int TunerInit(int) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  VDL_LOG(VDL_TRACE_TUNER, 2, kApi, "Sharp tuner Init\n");
  // Any non-zero result stops the start-up, including 3 for a refused speed. The demodulator calls
  // below need the bus, so they come after it.
  if (iicInit() != 0) return -1;
  Dm_OFDMInitialize();
  Dm_BsInitialize();
  PSK_ts_on_off(1);
  OFDM_ts_on_off(1);
  OFDM_set_on_off(1);
  Dm_BSSoftReset();
  return 0;
}

// Type 3 is terrestrial, 4 and 5 are BS, 6 and 7 are CS. The return value is the synthesizer word
// and *frequency, which may be null, gets MHz. A bad type or channel gives 0 for both, and callers
// rely on that to reject it.
uint32_t DVBMapChanToFreq(int type, int c, double* frequency) {
  double f = 0;
  uint32_t n = 0;
  if (type == 3) {
    if (c >= 1 && c <= 3) {
      // In all type 3 branches n equals 7 * (f + 57), so one step is 1/7 MHz and a 6 MHz channel
      // is 42 steps. Channel 1: 7 * (93.143 + 57) = 1051 = 42 + 1009. Change f and n together.
      f = 93.143 + 6 * (c - 1);
      n = 42 * c + 1009;
    } else if (c >= 4 && c <= 7) {
      f = 173.143 + 6 * (c - 4);
      n = 42 * c + 1443;
    } else if (c >= 8 && c <= 12) {
      f = 195.143 + 6 * (c - 8);
      n = 42 * c + 1429;
    } else if (c >= 13 && c <= 62) {
      f = 473.143 + 6 * (c - 13);
      n = 42 * c + 3165;
    } else if (c >= 63 && c <= 71) {
      f = 111.143 + 6 * (c - 63);
      n = 42 * c - 1469;
    } else if (c == 72) {
      f = 167.143;
      n = 1569;
    } else if (c >= 73 && c <= 113) {
      f = 225.143 + 6 * (c - 73);
      n = 42 * c - 1091;
    }
  } else if (type == 4 || type == 5) {
    // Only odd BS channels exist, so (c - 1) / 2 counts the 38.36 MHz steps: channel 3 is one step
    // up, 1087.84.
    if (c >= 1 && c <= 23 && (c & 1)) {
      f = 1049.48 + 38.36 * ((c - 1) / 2);
    } else {
      VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "Error: Please input the correct Parameters for BS  ChanNo=%d!\n", c);
    }
  } else if (type == 6 || type == 7) {
    if (c >= 1 && c <= 24) {
      f = 1593 + 20 * (c - 1);
    } else {
      VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "Error: Please input the correct Parameters for CS!\n");
    }
  } else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "Error:  tuner type is wrong\n");
  }
  // Keeps the whole part only; TuneAribBsCsChan recovers the remainder using the same 1073 limit,
  // so the two must agree. BS channel 1: 1049.48 / 16 gives 65. Channel 3: 1087.84 / 32 gives 33.
  if (type >= 4 && type <= 7 && f > 0) n = static_cast<uint32_t>(f < 1073 ? f / 16 : f / 32);
  if (frequency) *frequency = f;
  VDL_LOG(VDL_TRACE_TUNER, 1, kMap, "Channel[%d], N=0x%x,freq=%f\n", c, n, f);
  return n;
}

// Returns -1 for a wrong type or channel and -2 when the tuner write fails.
int TuneAribOFDMChan(int, int type, int channel) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  if (type != 3) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "ERROR TYPE,please check!\n");
    return -1;
  }
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "This is sharp OFDM\n");
  if (!vdl::ofdm_initialised) {
    Dm_OFDMInitialize();
    vdl::ofdm_initialised = true;
  }
  Dm_OFDM_BS_Switch(0);
  double f = 0;
  const uint32_t n = DVBMapChanToFreq(type, channel, &f);
  // Undoes the mapping to get whole MHz: channel 13 has n = 3711, 3711 / 7 = 530, less 57 is 473,
  // which selects 0x8C. A rejected channel has n = 0 and gives -57, which falls through every
  // range below to the error return.
  const int band_f = static_cast<int>(n) / 7 - 57;
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "The Freq is %3.3f MHz,  NValue = 0x%x, CFreq = 0x%x n", f, n, band_f);
  uint8_t band;
  if (band_f >= 90 && band_f <= 139) band = 0x89;
  else if (band_f >= 140 && band_f <= 169) band = 0xA9;
  else if (band_f >= 170 && band_f <= 219) band = 0x6A;
  else if (band_f >= 220 && band_f <= 329) band = 0xAA;
  else if (band_f >= 330 && band_f <= 401) band = 0xEA;
  else if (band_f >= 402 && band_f <= 449) band = 0x6C;
  else if (band_f >= 450 && band_f <= 549) band = 0x8C;
  else if (band_f >= 550 && band_f <= 599) band = 0xAC;
  else if (band_f >= 600 && band_f <= 699) band = 0xCC;
  else if (band_f >= 700 && band_f <= 770) band = 0xEC;
  else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "Error: The IF is out of range!\n");
    return -1;
  }
  // n goes out high byte first with the top bit kept clear: 3711 is 0x0E7F, sent as 0E 7F.
  const uint8_t message[8] = {0x20, 0xFE, 0xC2, static_cast<uint8_t>((n >> 8) & 0x7F), static_cast<uint8_t>(n & 0xFF),
                              0xC1, band, 0x80};
  if (TunerWrite(message, sizeof message) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "========>>> Failed to  write data to tuner,check HW!\n");
    return -2;
  }
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "This is for Sharp tuner (OFDM)!\n");
  // The reset comes only after the tuner has accepted the new frequency; a failed write returns
  // before it.
  Dm_OFDMReset();
  Dm_OFDM_BS_Switch(0);
  return 0;
}

// Works in whole MHz, with n in steps of 1/20 MHz. The value is not comparable with
// DVBMapChanToFreq: type 2 channel 13 gives 530 here, while type 3 channel 13 gives 473.143 there.
// Types other than 0 and 2 return 0 without the range error.
uint32_t AribNtscMapChanToFreq(int type, int c, double* frequency, int) {
  uint32_t l = 0;
  if (type == 2) {
    if (c >= 1 && c <= 3) l = 6 * c + 144;
    else if (c >= 4 && c <= 7) l = 6 * c + 206;
    else if (c >= 8 && c <= 12) l = 6 * c + 204;
    else if (c >= 13 && c <= 62) l = 6 * c + 452;
  } else if (type == 0) {
    if (c >= 13 && c <= 21) l = 6 * c + 90;
    else if (c == 22) l = 224;
    else if (c == 23) l = 282;
    else if (c >= 24 && c <= 27) l = 6 * c + 146;
    else if (c >= 28 && c <= 63) l = 6 * c + 144;
  }
  if (l == 0 && (type == 0 || type == 2)) VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "ERROR:The Channel No is out of range!\n");
  if (frequency) *frequency = l;
  const uint32_t n = 20 * l;
  VDL_LOG(VDL_TRACE_TUNER, 1, kMap, "Channel[%d],type[%d], Freq = %f MHz, N = 0x%x\n", c, type, static_cast<double>(l), n);
  return n;
}

// Returns 1 to 3, or 0 for no band. An unknown type gives 0 silently, a bad channel gives 0 with a
// log line.
int AribNtscGetBand(int type, int c) {
  if (type == 2) {
    if (c >= 1 && c <= 3) return 1;
    if (c >= 4 && c <= 12) return 2;
    if (c >= 13 && c <= 62) return 3;
  } else if (type == 0) {
    if (c >= 13 && c <= 22) return 1;
    if (c >= 23 && c <= 52) return 2;
    if (c >= 53 && c <= 63) return 3;
  } else {
    return 0;
  }
  VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "ERROR:The Channel No is out of range!\n");
  return 0;
}

int AribNtscGetCP_Current(int, uint32_t n) {
  // Whole MHz, rounded down, so a small offset can cross a limit: n = 12160 is 608 and gives 5,
  // while 12159 is 607 and gives 4.
  const uint32_t m = n / 20;
  int cp = 0;
  if (m >= 101 && m <= 197) cp = 4;
  else if (m >= 198 && m <= 227) cp = 5;
  else if (m >= 228 && m <= 278) cp = 3;
  else if (m >= 279 && m <= 387) cp = 5;
  else if (m >= 388 && m <= 459) cp = 7;
  else if (m >= 460 && m <= 508) cp = 3;
  else if (m >= 509 && m <= 607) cp = 4;
  else if (m >= 608 && m <= 658) cp = 5;
  else if (m >= 659 && m <= 758) cp = 6;
  else if (m >= 759 && m <= 828) cp = 7;
  else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kMap, "ERROR:The Channel AribNtscGetCP_Current is out of range!\n");
    return 0;
  }
  VDL_LOG(VDL_TRACE_TUNER, 1, kMap, ":The Channel AribNtscGetCP_Current is CFreq=%d!\n", static_cast<int>(m));
  return cp;
}

// The analog tuning message for synthesizer word n.
static int WriteAnalog(int type, int channel, uint32_t n) {
  // The band follows the channel and the current setting follows n, so a frequency offset can
  // change cp but not the band.
  const int band = AribNtscGetBand(type, channel);
  const int cp = AribNtscGetCP_Current(type, n);
  // Bands 1, 2 and 3 become one bit each, and cp goes into the top three bits. Type 2 channel 13
  // has band 3 and cp 4: 0x04 | 0x80 = 0x84.
  const uint8_t band_bits = band == 1 ? 0x01 : band == 2 ? 0x02 : band == 3 ? 0x04 : 0x00;
  const uint8_t message[8] = {0x20, 0xFE, 0xC2, static_cast<uint8_t>((n >> 8) & 0x7F), static_cast<uint8_t>(n & 0xFF),
                              0xC3, static_cast<uint8_t>(band_bits | (cp << 5)), 0x86};
  if (TunerWrite(message, sizeof message) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "Error========>>> Failed to  write data to tuner!\n");
    return -1;
  }
  return 0;
}

int TuneAribNtscChan(int, int type, int channel) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  double f = 0;
  const uint32_t n = AribNtscMapChanToFreq(type, channel, &f, 0);
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "channel[%d], N=0x%x,Freq=%f\n", channel, n, f);
  // Nothing has been sent yet, so a bad channel leaves the tuner as it was.
  if (n == 0) return -1;
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "cp_current[%d], Freq=%lu\n", AribNtscGetCP_Current(type, n),
          static_cast<unsigned long>(f));
  return WriteAnalog(type, channel, n);
}

// offset counts steps of n, 1/20 MHz each, so it reaches from -6.4 to +6.35 MHz around the
// channel.
int TuneAribNtscFreq(int, int type, int channel, int8_t offset) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  double f = 0;
  uint32_t n = AribNtscMapChanToFreq(type, channel, &f, 0);
  if (n == 0) return -1;
  // Added as signed numbers so that a negative offset works. The smallest valid n is 3000, so the
  // sum cannot fall below zero.
  n = static_cast<uint32_t>(static_cast<int32_t>(n) + offset);
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "channel[%d], N=0x%x\n", channel, n);
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "cp_current[%d], Freq=%lu,  bFreqOffset=%d\n", AribNtscGetCP_Current(type, n),
          static_cast<unsigned long>(f), offset);
  return WriteAnalog(type, channel, n);
}

// Upper limits are exclusive. The 1073 limit is also where the divisor changes from 16 to 32, and
// f = 0 from a rejected channel lands in band 1.
int AribBSGetBand_Freq(double f) {
  if (f < 986) return 1;
  if (f < 1073) return 2;
  if (f < 1154) return 3;
  if (f < 1291) return 4;
  if (f < 1447) return 5;
  if (f < 1615) return 6;
  if (f < 1791) return 7;
  if (f < 1972) return 8;
  return 9;
}

uint8_t BS_calculate_band_to_byte5(int band, uint8_t* byte) {
  // Keeps only the 0x0D bits of the old byte, then adds the band's value. Because it adds and does
  // not OR, a kept 0x04 bit would carry; TuneAribBsCsChan starts from 0. Band 2 from 0 gives 0x10
  // + 0xC6 = 0xD6.
  uint8_t b = static_cast<uint8_t>(*byte & 0x0D);
  if (band == 1 || band == 2) b = static_cast<uint8_t>(b + 0x10);
  static const uint8_t kBand[10] = {0x04, 0xA6, 0xC6, 0xE6, 0x24, 0x44, 0x64, 0x84, 0xA4, 0xC4};
  b = static_cast<uint8_t>(b + ((band >= 1 && band <= 9) ? kBand[band] : kBand[0]));
  *byte = b;
  return b;
}

int TuneAribBsCsChan(int, int type, int channel) {
  std::lock_guard<std::recursive_mutex> lock(BusMutex());
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "This is sharp BS\n");
  if (!vdl::bs_initialised) {
    Dm_OFDMInitialize();
    Dm_BsInitialize();
    vdl::bs_initialised = true;
  }
  Dm_OFDM_BS_Switch(1);
  VDL_LOG(VDL_TRACE_TUNER, 1, kApi, "Sharp tuner,BS Mode Sync\n");
  double f = 0;
  const uint32_t n = DVBMapChanToFreq(type, channel, &f);
  uint8_t band = 0;
  BS_calculate_band_to_byte5(AribBSGetBand_Freq(f), &band);
  // Stored before the channel check, so SatelliteBandByte also changes on a rejected channel: f =
  // 0 leaves 0xB6.
  sat_band_byte = band;
  if (n == 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "error to get Frequence\n");
    return -1;
  }
  // The second frequency byte holds the low three bits of n and the whole MHz left after p * n. BS
  // channel 1: n = 65, 1049.48 - 1040 leaves 9, so the bytes are 0x48 and 0x29. The remainder is
  // below 32 and fits its five bits.
  const uint32_t p = f < 1073 ? 16 : 32;
  const uint8_t m1[7] = {0x22, 0xFE, 0xC0, static_cast<uint8_t>((n >> 3) | 0x40),
                         static_cast<uint8_t>(((n & 7) << 5) | (static_cast<uint32_t>(f - p * n) & 31)), 0xE0,
                         static_cast<uint8_t>(band & ~0x0C)};
  if (TunerWrite(m1, sizeof m1) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "Error========>>>one Failed to  write data to tuner!\n");
    return -2;
  }
  const uint8_t m2[4] = {0x22, 0xFE, 0xC0, 0xE4};
  if (TunerWrite(m2, sizeof m2) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "Error========two>>> Failed to  write data to tuner!\n");
    return -2;
  }
  // The first message carries the band byte with its 0x0C bits cleared (0xD2 for 0xD6); the full
  // byte follows only after this wait.
  Corv_Util_Delay(10);
  const uint8_t m3[5] = {0x22, 0xFE, 0xC0, 0xF4, band};
  if (TunerWrite(m3, sizeof m3) != 0) {
    VDL_LOG(VDL_TRACE_TUNER, -1, kApi, "Error========three>>> Failed to  write data to tuner!\n");
    return -2;
  }
  // Reached only when all three messages were accepted.
  Dm_BSSoftReset();
  Dm_OFDM_BS_Switch(1);
  return 0;
}

}  // extern "C"
