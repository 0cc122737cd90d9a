// The AF9013 front end: tuner hooks, the analog IF demodulator, and the digital and analog modes.
#include <cstdio>
#include <cstring>
#include <string>

#include "af9013.h"

// Switches one device between digital and analog reception and tunes it in either mode. Af9013Init
// opens the bus, loads the firmware, programs the chip and then enters the mode held in bIsDtv;
// the two tuning calls change mode only when that flag disagrees with them. bIs8M does the same
// for channel width. Settings travel through the shared block behind pgVariables, and the chip
// layer calls back into the tuner hooks defined here.
uint8_t bIsDtv = 1;
uint8_t bIs8M = 1;
uint8_t g_AnalogSystem = 0;

// Indexed by a 4-bit two's complement code n, giving (n + 0.5) * 25000: code 0 is 12500, code 8
// (-8) is -187500 and code 15 (-1) is -12500.
const int32_t AfcTable[16] = {12500,   37500,   62500,   87500,   112500,  137500,  162500,  187500,
                              -187500, -162500, -137500, -112500, -87500,  -62500,  -37500,  -12500};

namespace {

void Stars(const char* text) {
  std::string line = text;
  line.append(67, '*');
  std::puts(line.c_str());
}

Af901xVariables& V() { return *pgVariables; }

}  // namespace

/* ------------------------------------------------------------------ tuner hooks */

uint32_t SetTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz) {
  // Computed in 64 bits so that six times the frequency cannot wrap. 474000 gives 3061502 / 1000 =
  // 3061, sent as 0x0B, 0xF5.
  const uint32_t n = uint32_t((6ull * frequencyKhz + 217502) / 1000);
  const uint8_t band = frequencyKhz > 782000 ? 0x2C : frequencyKhz > 470000 ? 0xEC : 0xA2;
  const uint8_t bytes[5] = {uint8_t(n >> 8), uint8_t(n), 0x98, band, 0xC6};
  return Af901xWriteTunerRegs(handle, address, chip, tuner, 1, 0, 5, bytes);
}

uint32_t SetAnalogTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz) {
  // Adding 25 rounds to the nearest 50 kHz step: 38900 + 210030 gives 4979. The IF comes from
  // Af9013SetAnalogSystem, which must have run for the wanted system first.
  const uint32_t n = (V().analogIfKhz + frequencyKhz + 25) / 50;
  uint8_t band = 0x61;
  // Thresholds are tested from the top down and are exclusive: exactly 782000 still gets 0xA9.
  if (frequencyKhz > 782000) band = 0xE9;
  else if (frequencyKhz > 430000) band = 0xA9;
  else if (frequencyKhz > 398000) band = 0xA3;
  else if (frequencyKhz > 153000) band = 0x63;
  const uint8_t bytes[5] = {uint8_t(n >> 8), uint8_t(n), 0x8A, band, 0xC6};
  return Af901xWriteTunerRegs(handle, address, chip, tuner, 1, 0, 5, bytes);
}

uint32_t InitTuner(uint32_t, uint8_t, uint8_t, uint8_t) { return 0; }
uint32_t AdjustTuner(uint32_t, uint8_t, uint8_t, uint8_t) { return 0; }
uint32_t CalibrateTuner(uint32_t, uint8_t, uint8_t, uint8_t) { return 0; }

/* ------------------------------------------------------------------ analog IF demodulator */

int Af9013WriteADemod(const uint8_t* bytes, uint32_t n) {
  BusWrite(V().handle, IfI2cFd, bytes, n);
  return 0;
}

int Af9013ReadADemod(uint8_t* byte) {
  BusRead(V().handle, IfI2cFd, byte, 1);
  return 0;
}

int Af9013SetAnalogSystem(uint8_t system, uint8_t offset) {
  struct Row {
    uint8_t b, c_high, e;
  };
  static const Row rows[7] = {{0x16, 0x20, 0x08}, {0x16, 0x20, 0x0B}, {0x16, 0x60, 0x09}, {0x16, 0x60, 0x0A},
                              {0x16, 0x60, 0x0B}, {0x06, 0x20, 0x0B}, {0x86, 0x20, 0x13}};
  if (system > 6) return -1;  // no settings are known for it: nothing is sent
  g_AnalogSystem = system;
  // SetAnalogTuner adds this IF to its divider, so a change of system reaches the tuner only at
  // the next analog tune.
  V().analogIfKhz = system == 6 ? 33900 : 38900;
  // The offset is centred on 16 and shares its byte with c_high; from 0 to 15 it stays within the
  // low five bits. System 4 with offset 0 sends 0x00, 0x16, 0x70, 0x0B.
  const uint8_t a = uint8_t(offset + 16);
  const uint8_t bytes[4] = {0x00, rows[system].b, uint8_t(a | rows[system].c_high), rows[system].e};
  return Af9013WriteADemod(bytes, 4);
}

int Af9013RetrieveIFInfo(Af9013IFInfo* info) {
  uint8_t s = 0;
  const int r = Af9013ReadADemod(&s);
  info->signal = (s >> 6) & 1;
  info->afcValid = (s >> 7) & 1;
  // Bits 1 to 4 hold the table code: status 0xC2 means signal, valid, code 1, so 37500. Without
  // the valid bit the result is 65535, a value the table does not contain.
  info->afc = info->afcValid ? AfcTable[(s >> 1) & 15] : 0xFFFF;
  return r;
}

int Af9013SwitchOnATV(void) { return Af9013SetAnalogSystem(4, 0); }
int Af9013SwitchOffATV(void) { return 0; }
int Af9013SwitchDTVATV(uint8_t digital) { return digital ? Af9013SwitchOffATV() : Af9013SwitchOnATV(); }

/* ------------------------------------------------------------------ front end */

uint32_t Af9013Init(uint8_t tsMode, uint8_t bandwidthMhz, uint8_t tunerAddress, uint32_t) {
  Af901xVariables& v = V();
  v.ifInversion = 1;
  v.tsMode = tsMode;
  v.bandwidthMhz = bandwidthMhz;
  v.tunerAddress = tunerAddress;
  uint32_t r = I2C_Initial(v.demodAddress, v.tunerAddress, v.ifAddress);
  if (r) return r;
  Stars("Finish I2C_Initial!");
  r = Af901xLoadFW(v.handle, v.demodAddress, v.chipIndex);
  if (r) return r;
  Stars("Finish Af901xLoadFW!");
  r = Af901xInit(v.handle, v.demodAddress, v.chipIndex, v.bandwidthMhz, v.adcClockKhz, v.digitalIfKhz, v.ifInversion,
                 v.tsMode, v.tunerAddress);
  if (r) return r;
  // Must agree with the width just programmed, because Af9013DigitalSetByFreq reprograms it only
  // when this flag says it has to change.
  bIs8M = v.bandwidthMhz == 8;
  Stars("Finish Af901xInit!");
  return uint32_t(Af9013SwitchDTVATV(bIsDtv));
}

int Af9013SelectBW(uint8_t bandwidthMhz) {
  Af901xVariables& v = V();
  v.bandwidthMhz = bandwidthMhz;
  if (bandwidthMhz != 7 && bandwidthMhz != 8) return -1;
  return int(Af901xSelectBW(v.handle, v.demodAddress, v.chipIndex, bandwidthMhz, v.adcClockKhz));
}

uint32_t Af9013DigitalSetByFreq(uint32_t frequencyKhz, Af901xSysInfo* info) {
  Af901xVariables& v = V();
  int r = 0;
  if (!bIsDtv) {
    bIsDtv = 1;
    r = Af9013SwitchOffATV();
  }
  v.frequencyKhz = frequencyKhz;
  // 473999 selects 7 MHz and 474000 selects 8 MHz. A further tune on the same side of the limit
  // leaves the width registers alone.
  if (r == 0 && frequencyKhz < 474000 && bIs8M) {
    r = Af9013SelectBW(7);
    bIs8M = 0;
  } else if (r == 0 && frequencyKhz >= 474000 && !bIs8M) {
    r = Af9013SelectBW(8);
    bIs8M = 1;
  }
  if (r) return uint32_t(r);
  return Af901xSetFreq(v.handle, v.demodAddress, v.chipIndex, v.tunerAddress, v.frequencyKhz, v.bandwidthMhz, info);
}

int Af9013AnalogSetByFreq(uint32_t frequencyKhz) {
  Af901xVariables& v = V();
  int r = 0;
  // The switch comes before the tuner write because it sets the IF that SetAnalogTuner adds in.
  if (bIsDtv) {
    bIsDtv = 0;
    r = Af9013SwitchOnATV();
  }
  v.frequencyKhz = frequencyKhz;
  SetAnalogTuner(v.handle, v.demodAddress, v.chipIndex, v.tunerAddress, frequencyKhz);
  return r;
}

uint32_t Af9013DigitalIsLocked(int* locked) {
  Af901xVariables& v = V();
  return Af901xIsLocked(v.handle, v.demodAddress, v.chipIndex, v.tunerAddress, locked);
}

int Af9013AnalogIsLocked(int* locked) {
  Af901xVariables& v = V();
  uint8_t status = 0;
  // One reading without waiting. Lock needs tuner status bit 6 together with the demodulator's
  // valid and signal bits.
  Af901xReadTunerRegs(v.handle, v.demodAddress, v.chipIndex, v.tunerAddress, 1, 0, 1, &status);
  Af9013IFInfo info;
  const int r = Af9013RetrieveIFInfo(&info);
  *locked = (status & 0x40) && info.afcValid && info.signal;
  printf("====AnaloglLock Status = %d====\r\n", *locked);
  return r;
}

int Af9013GetAFC(int32_t* afc, uint8_t* valid) {
  Af9013IFInfo info;
  const int r = Af9013RetrieveIFInfo(&info);
  *afc = info.afc;
  *valid = info.afcValid;
  printf("====*pAFCKHZ = %d, *bpLocked = %d====\n", *afc, *valid);
  return r;
}

uint32_t Af9013GetSignalStrength(uint16_t* strength) {
  Af901xVariables& v = V();
  uint32_t errors, bits;
  uint16_t aborts, quality;
  // 1000 is the packet count programmed for the next counting period. On failure the strength is
  // left unwritten.
  return Af901xGetStatistic(v.handle, v.demodAddress, v.chipIndex, 1000, &errors, &bits, &aborts, &quality, strength);
}

void Af9013RestoreDefaults(void) {
  Af901xRestoreDefaults();
  // These flags must match the 8 MHz default that Af901xRestoreDefaults has just put back.
  bIsDtv = 1;
  bIs8M = 1;
  g_AnalogSystem = 0;
}
