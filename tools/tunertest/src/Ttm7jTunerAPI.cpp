// Ttm7jTunerAPI: tuning of the three broadcast kinds, lock, transmission modes, TSIDs, bit error
// rate, C/N and signal strength.
#include <cmath>
#include <cstdio>

#include "Utility.h"
#include "trace.h"

// Tunes a channel and then reads how well it is received. Tuning maps the channel to a frequency
// and N, picks a band code and sends everything as one raw write; digital tuning first sets up the
// demodulators and switches the output. Lock, TSIDs, error rate, C/N and strength come from
// demodulator registers, so they describe the channel tuned last. The sub-address length is shared
// state: analog tuning sets it to 0 and the digital calls need 1.
#define SRC "Ttm7jTunerAPI"

int TunerInit(void) {
  TT_TRACE(SRC, TT_ALWAYS, "Mitsumi tuner Init 2007-12-4\n");
  return iicInit();
}

int TuneAribNtscChan(int type, int channel) {
  double f = 0;
  const int n = AribNtscMapChanToFreq(type, channel, &f);
  TT_TRACE(SRC, TT_ALWAYS, "channel[%d], N=0x%x\n", channel, n);
  // A channel outside its type's range has no divider and no band: nothing is sent.
  if (n == 0) return -1;
  // Reached only with a valid type and channel, which matters because the band lookup exits the
  // process on other types.
  const int band = AribNtscGetBand(type, channel);
  const uint8_t code = band == 1 ? 0x01 : band == 2 ? 0x02 : 0x08;
  // The raw write below carries its own length; this setting is for the status reads that follow.
  iicSetSubAddressLen(0);
  // N goes out high byte first in 15 bits: 4800 = 0x12C0 becomes 0x12, 0xC0.
  const uint8_t bytes[5] = {TERRESTRIAL_TUNER_ADDRESS, uint8_t((n >> 8) & 0x7F), uint8_t(n & 0xFF), 0x8A, code};
  if (TunerWrite(bytes, 5) != 0) {
    TT_TRACE(SRC, TT_ALWAYS, "Failed to write data to tuner!\n");
    return -1;
  }
  return 0;
}

int TuneAribOFDMChan(int type, int channel) {
  Dm_OFDMInitialize();
  Dm_OFDM_BS_Switch(0);
  double f = 0;
  const int n = DVBMapChanToFreq(type, channel, &f);
  TT_TRACE(SRC, 3, "The Freq is %3.3f MHz,  NValue = 0x%x(%d) #################\n", f, n, n);
  uint8_t band;
  // Each step includes its lower edge and leaves out its upper one, except the last, which
  // includes 770. An unmapped channel has f = 0 and so ends in the error branch. Channel 13 at
  // 473.143 takes 0x68.
  if (f >= 90 && f < 120) band = 0x61;
  else if (f >= 120 && f < 144) band = 0xA1;
  else if (f >= 144 && f < 170) band = 0xC1;
  else if (f >= 170 && f < 222) band = 0x62;
  else if (f >= 222 && f < 264) band = 0x82;
  else if (f >= 264 && f < 348) band = 0xA2;
  else if (f >= 348 && f < 402) band = 0xC2;
  else if (f >= 402 && f < 476) band = 0x68;
  else if (f >= 476 && f < 638) band = 0xA8;
  else if (f >= 638 && f <= 770) band = 0xC8;
  else {
    TT_TRACE(SRC, TT_ALWAYS, "Error: The IF is out of range!\n");
    return -1;
  }
  // The write is addressed to the demodulator; 0xFE and the tuner address come next, and the five
  // bytes after them are the ones for the tuner. For channel 13, N = 3711 = 0x0E7F gives 0x0E,
  // 0x7F.
  const uint8_t bytes[8] = {OFDM_DEMOD_ADDRESS, 0xFE, TERRESTRIAL_TUNER_ADDRESS, uint8_t((n >> 8) & 0x7F),
                            uint8_t(n & 0xFF),  0xC1, band,                      0x82};
  if (TunerWrite(bytes, 8) != 0) {
    TT_TRACE(SRC, TT_ALWAYS, " Failed to write data to tuner,check HW!\n");
    return -2;
  }
  TT_TRACE(SRC, TT_ALWAYS, "This is for Mitsumi tuner (OFDM)!\n");
  return 0;
}

uint8_t Dm_GetDByFreq(float freq_mhz, uint8_t* code) {
  static const float bounds[] = {950,  1020, 1100, 1180, 1210, 1260, 1320, 1380, 1420, 1460, 1500,
                                 1530, 1550, 1660, 1750, 1800, 1850, 1930, 1990, 2060, 2120};
  // 255 marks a frequency outside 950 to 2175.
  uint8_t d = 255;
  if (freq_mhz >= 950 && freq_mhz <= 2175) {
    d = 2;
    // The bounds ascend and the loop runs to the end, so the last bound not above the frequency
    // wins: 1260 is at index 5 and gives 7.
    for (unsigned i = 0; i < sizeof bounds / sizeof bounds[0]; i++)
      if (freq_mhz >= bounds[i]) d = uint8_t(2 + i);
  }
  if (code) *code = d;
  return d;
}

int TuneAribBsCsChan(int type, int channel) {
  Dm_OFDMInitialize();
  Dm_BsInitialize();
  // Must follow both set-ups, since their tables write registers that the switch changes.
  Dm_OFDM_BS_Switch(1);
  double f = 0;
  const int n = DVBMapChanToFreq(type, channel, &f);
  TT_TRACE(SRC, TT_DEBUG, "Freq for cs = %f\n, N = 0x%x", f, n);
  if (n == 0) {
    TT_TRACE(SRC, TT_ALWAYS, "error to get Frequence\n");
    return -1;
  }
  if (f < 950 || f > 2150) {
    TT_TRACE(SRC, TT_ALWAYS, "error: The freq is out of range!\n");
    return -2;
  }
  uint8_t d;
  Dm_GetDByFreq(float(f), &d);  // the module's code for this frequency; no tuner byte carries it
  // BS 1 at 1049.48 takes 0x80, BS 23 at 1471.44 takes 0x82 and CS 24 at 2053 takes 0x83.
  const uint8_t band = f < 1260.46 ? 0x80 : f < 1489.0 ? 0x82 : 0x83;
  // The two bytes after 0x20 hold N doubled, high byte first: 1049 x 2 = 2098 = 0x0832 gives 0x08,
  // 0x32.
  const uint8_t bytes[14] = {BSCS_DEMOD_ADDRESS, 0xFE, SATELLITE_TUNER_ADDRESS, 0x00, 0x11, 0x20,
                             uint8_t(n >> 7),    uint8_t((n << 1) & 0xFF), 0x90, 0x90, 0x02, band, 0x1A, 0xF0};
  if (TunerWrite(bytes, 14) != 0) {
    TT_TRACE(SRC, TT_ALWAYS, "Failed to write data to tuner!\n");
    return -2;
  }
  return 0;
}

int TunerGetLock(int type) {
  int locked = 0;
  if (type == TUNER_TYPE_NTSC_AIR) {
    iicSetSubAddressLen(0);
    // Stops at the first lock, or after ten tries with a delay before each.
    for (int tries = 0; tries < 10 && !locked; tries++) {
      Corv_Util_Delay(50);
      // Cleared on each try, so a read that fails and leaves it untouched counts as no lock.
      uint8_t status = 0;
      iicRegRead(TERRESTRIAL_TUNER_ADDRESS, 0, 1, &status);
      // Lock needs the low three bits within 1 to 3 and bit 6 set: 0x42 is locked, 0x44 and 0x02
      // are not.
      const int window = status & 0x07;
      locked = window >= 1 && window <= 3 && (status & 0x40) != 0;
      TT_TRACE(SRC, TT_ALWAYS, "*pbLock=%d, trytimes=%d\n", locked, tries);
    }
    // Puts back the length that demodulator register access depends on.
    iicSetSubAddressLen(1);
  } else if (type == TUNER_TYPE_OFDM) {
    locked = Dm_OFDMIsLock();
  } else if (type == TUNER_TYPE_BS || type == TUNER_TYPE_CS) {
    locked = Dm_BSIsLock();
  }
  TT_TRACE(SRC, TT_ALWAYS, "TunerType=%d, lock = %d\n", type, locked);
  return locked;
}

namespace {

// Indexed by the layer code, so callers must turn away codes of 4 and up first.
const char* const kModeNames[4] = {"DQPSK", "QPSK", "16QAM", "64QAM"};

// The modulation code of layer 0 (A), 1 (B) or 2 (C); 4 and up: the layer is absent.
uint8_t LayerCode(int layer) {
  if (layer == 0) return (I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0xB3) >> 5) & 7;
  if (layer == 1) return I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0xB4) & 7;
  return (I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0xB6) >> 3) & 7;
}

// Joins three consecutive registers, the lowest-numbered one being the most significant byte.
uint32_t Read24(uint8_t address, uint8_t reg) {
  return uint32_t(I2cReadOneRegister(address, reg)) << 16 | uint32_t(I2cReadOneRegister(address, uint8_t(reg + 1))) << 8 |
         I2cReadOneRegister(address, uint8_t(reg + 2));
}

uint32_t Read16(uint8_t address, uint8_t reg) {
  return uint32_t(I2cReadOneRegister(address, reg)) << 8 | I2cReadOneRegister(address, uint8_t(reg + 1));
}

// Errors E over packets P: E / P / 1632 (modes 0 and 2) or E x 8 x 0.5 x 9 / P / 1632 (1 and 3).
float Ber(uint32_t errors, uint32_t packets, int mode) {
  // 999 stands for no measurement, and the test also prevents a division by zero.
  if (packets == 0) return 999.0f;
  // The factor is 36: 1632 errors over 100 packets give 0.36 here and 0.01 in the other modes.
  if (mode == 1 || mode == 3) return float(double(errors) * 8 * 0.5 * 9 / packets / 1632);
  return float(errors) / float(packets) / 1632.0f;
}

}  // namespace

int TunerModeCheck(int* count, uint8_t* modes) {
  *count = 0;
  for (int layer = 0; layer < 3; layer++) {
    const uint8_t code = LayerCode(layer);
    // Stopping at the first absent layer keeps the reported layers contiguous from A; entries of
    // modes past count stay as the caller left them.
    if (code >= 4) break;
    modes[(*count)++] = code;
    printf("Mode[%c] = %s mode\n", 'A' + layer, kModeNames[code]);
  }
  if (*count == 0) printf("The signal is not ready!");
  return 0;
}

int TunerGetTSID(uint16_t* tsids) {
  iicSetSubAddressLen(1);
  int n = 0;
  // The registers form eight pairs from 0xCE to 0xDC, so the caller's array needs room for eight;
  // a pair of 0 or 0xFFFF ends the list.
  for (uint8_t reg = 0xCE; reg <= 0xDC && n < 8; reg += 2) {
    const uint16_t v = uint16_t(Read16(BSCS_DEMOD_ADDRESS, reg));
    if (v == 0xFFFF || v == 0) break;
    tsids[n++] = v;
  }
  TT_TRACE(SRC, TT_ALWAYS, "We get %d TSID\n", n);
  return n;
}

int TunerAribSetTSID(uint16_t tsid) {
  iicSetSubAddressLen(1);
  // The id is split over two registers: 0x4010 puts 0x10 into 0x90 and 0x40 into 0x8F.
  return I2cWriteOneRegister(BSCS_DEMOD_ADDRESS, 0x90, uint8_t(tsid & 0xFF)) |
         I2cWriteOneRegister(BSCS_DEMOD_ADDRESS, 0x8F, uint8_t(tsid >> 8));
}

// Modes 0 and 1 measure the terrestrial side, 2 and 3 the satellite side. The even mode of each
// pair sets a select bit and the odd one clears it, matching the formula chosen in Ber. On the
// terrestrial side each present layer is traced, but only a 64QAM layer sets the result, the last
// one winning; without one the result is 0.
float TunerGetBER(int mode) {
  iicSetSubAddressLen(1);
  if (mode == 0 || mode == 1) {
    int count = 0;
    uint8_t modes[3] = {7, 7, 7};
    TunerModeCheck(&count, modes);
    if (count == 0) TT_TRACE(SRC, TT_ALWAYS, "No mode to check");
    TT_TRACE(SRC, TT_ALWAYS, "OFDM, nModeNum = %d\n", count);
    uint8_t r77 = I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x77);
    // Changes bit 0 and writes the other bits back as they were read.
    I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x77, mode == 0 ? uint8_t(r77 | 0x01) : uint8_t(r77 & ~0x01));
    float result = 0;
    if (count < 1 || modes[0] >= 4) {
      TT_TRACE(SRC, TT_ALWAYS, "return in Mode A\n");
      return 0;
    }
    // The register reads among these arguments take place only when the debug level is enabled.
    TT_TRACE(SRC, TT_DEBUG, "perra=%x, reg 0x9d = 0x%x,0x9e = 0x%x,0x9f = 0x%x\n,", Read24(OFDM_DEMOD_ADDRESS, 0x9D),
             I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x9D), I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x9E),
             I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x9F));
    float ber = Ber(Read24(OFDM_DEMOD_ADDRESS, 0x9D), Read16(OFDM_DEMOD_ADDRESS, 0xA6), mode);
    TT_TRACE(SRC, TT_ALWAYS, "Mode A, BER = %f\n", ber);
    // Code 3 is 64QAM; with A as QPSK and B as 64QAM, the value returned is B's.
    if (modes[0] == 3) result = ber;
    if (count < 2 || modes[1] >= 4) {
      TT_TRACE(SRC, TT_ALWAYS, "return in Mode B\n");
      return result;
    }
    ber = Ber(Read24(OFDM_DEMOD_ADDRESS, 0xA0), Read16(OFDM_DEMOD_ADDRESS, 0xA8), mode);
    TT_TRACE(SRC, TT_ALWAYS, "Mode B, ber = %f\n", ber);
    if (modes[1] == 3) result = ber;
    if (count < 3 || LayerCode(2) >= 4) {
      TT_TRACE(SRC, TT_ALWAYS, "return in Mode C\n");
      return result;
    }
    ber = Ber(Read24(OFDM_DEMOD_ADDRESS, 0xA3), Read16(OFDM_DEMOD_ADDRESS, 0xAA), mode);
    TT_TRACE(SRC, TT_ALWAYS, "Mode c, ber = %f\n", ber);
    if (modes[2] == 3) result = ber;
    return result;
  }
  if (mode == 2 || mode == 3) {
    const uint8_t before = I2cReadOneRegister(BSCS_DEMOD_ADDRESS, 0xA5);
    TT_TRACE(SRC, TT_DEBUG, "BEFORE: 0xa5=0x%x\n", before);
    // Only bit 6 changes: from the set-up value 0x47, mode 2 writes 0x47 and mode 3 writes 0x07.
    I2cWriteOneRegister(BSCS_DEMOD_ADDRESS, 0xA5, mode == 2 ? uint8_t(before | 0x40) : uint8_t(before & ~0x40));
    TT_TRACE(SRC, TT_DEBUG, "AFTER: 0xa5=0x%x\n", I2cReadOneRegister(BSCS_DEMOD_ADDRESS, 0xA5));
    const float ber = Ber(Read24(BSCS_DEMOD_ADDRESS, 0xEB), Read16(BSCS_DEMOD_ADDRESS, 0xEE), mode);
    TT_TRACE(SRC, TT_ALWAYS, "Mode d, bs ber = %f\n", ber);
    return ber;
  }
  return 0;
}

float TunerGetCN(int mode) {
  iicSetSubAddressLen(1);
  float cn = 0;
  if (mode == 0) {
    const uint32_t d = Read24(OFDM_DEMOD_ADDRESS, 0x8B);
    TT_TRACE(SRC, TT_DEBUG, "cndat = 0x%x, 0x8b = 0x%x, 0x8c = 0x%x, 0x8d = 0x%x\n", d, (d >> 16) & 0xFF, (d >> 8) & 0xFF,
             d & 0xFF);
    // Zero would divide by zero below, so C/N stays 0.
    if (d == 0) {
      TT_TRACE(SRC, TT_DEBUG, "OVERFLOW:  cndat=%f\n", 0.0);
    } else {
      // The quotient is a whole number, its fraction dropped before the logarithm: d = 550502
      // gives 10, so p = 10 and C/N is about 11.2.
      const double p = 10 * std::log10(double(5505024 / d));
      cn = float(0.000024 * std::pow(p, 4) - 0.0016 * std::pow(p, 3) + 0.0398 * p * p + 0.5491 * p + 3.0965);
    }
  } else if (mode == 1) {
    const uint32_t d = Read16(BSCS_DEMOD_ADDRESS, 0xBC);
    // Unsigned d - 3000 would wrap for smaller values; -1 marks the reading as unusable.
    if (d <= 3000) {
      TT_TRACE(SRC, TT_ALWAYS, "The value is wrong,please check!\n");
      cn = -1.0f;
    } else {
      // d = 7096 gives sqrt(4096) / 64 = 1, and the polynomial then yields about 20.7.
      const double x = float(std::sqrt(double(d - 3000)) / 64);
      cn = float(-1.6346 * std::pow(x, 5) + 14.341 * std::pow(x, 4) - 50.259 * std::pow(x, 3) + 88.977 * x * x -
                 89.565 * x + 58.857);
    }
  }
  TT_TRACE(SRC, TT_ALWAYS, "        mode=%d,C/N=%f\n", mode, cn);
  return cn;
}

int TunerGetSignalStrength(int type) {
  if (type == TUNER_TYPE_OFDM) return Dm_OFDMGetStrength();
  if (type == TUNER_TYPE_BS || type == TUNER_TYPE_CS) return Dm_BSGetStrength();
  return 0;
}
