/*
 * The AF9013 front end: the demodulator (af901x.h) at 0x38, a tuner module at 0xC2 behind the
 * demodulator's I2C gate and an analog IF demodulator at 0x86, as one front end with a digital and
 * an analog mode, offered through a small attribute interface; and the test program af9013test:
 *
 *   af9013test TunerType(A/D) Freq(kHz) OutputMode(P/S) BandWidth(7 or 8)
 *
 * The Af9013* functions print on the standard output; the attribute interface and the program
 * trace through Message with the header "file:%s [%d] func:%s  ".
 */
#ifndef TV_AF9013_H
#define TV_AF9013_H

#include <stdint.h>

#include "af901x.h"

#define AF9013_TRACE_MODULE 16

/* Front-end state. */
extern uint8_t bIsDtv;          /* 1: digital mode (at start) */
extern uint8_t bIs8M;           /* 1: 8 MHz programmed (at start) */
extern uint8_t g_AnalogSystem;  /* the last analog system */

/* The configuration record: three words not used here, the TS mode (1 serial, 0 parallel), the
 * tuner's 8-bit address in the first byte of the next word, the bandwidth in MHz. */
typedef struct Af9013Config {
  uint32_t reserved[3];
  uint32_t tsMode;
  uint8_t tunerAddress;
  uint8_t pad[3];
  uint32_t bandwidthMhz;
} Af9013Config;

typedef struct Af9013Attribute {
  uint32_t mode; /* 1 digital, 0 analog */
  union {
    uint8_t lock; /* the lock attribute's flag */
    uint32_t value;
  } value;
  int32_t aux;
  uint8_t auxFlag;
} Af9013Attribute;

typedef struct Af9013IFInfo {
  uint8_t signal;   /* status bit 6 */
  uint8_t afcValid; /* status bit 7 */
  int32_t afc;      /* 0xFFFF when not valid */
} Af9013IFInfo;

enum {
  AF9013_ATTR_DIGITAL_FREQ = 0,
  AF9013_ATTR_ANALOG_FREQ = 1,
  AF9013_ATTR_LOCK = 2,
  AF9013_ATTR_AFC = 3,
  AF9013_ATTR_SNR = 5,
  AF9013_ATTR_BER = 6,
  AF9013_ATTR_STRENGTH = 7,
  AF9013_ATTR_RF_OPTION = 8
};

extern const int32_t AfcTable[16];

/* ---- tuner hooks (SetTuner, InitTuner, AdjustTuner, CalibrateTuner: af901x.h) ---- */
uint32_t SetAnalogTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz);

/* ---- analog IF demodulator ---- */
int Af9013WriteADemod(const uint8_t* bytes, uint32_t n);
int Af9013ReadADemod(uint8_t* byte);
int Af9013SetAnalogSystem(uint8_t system, uint8_t offset); /* -1 for a system above 6 */
int Af9013RetrieveIFInfo(Af9013IFInfo* info);
int Af9013SwitchOnATV(void);
int Af9013SwitchOffATV(void);
int Af9013SwitchDTVATV(uint8_t digital);

/* ---- front end ---- */
uint32_t Af9013Init(uint8_t tsMode, uint8_t bandwidthMhz, uint8_t tunerAddress, uint32_t unused);
uint32_t Af9013DigitalSetByFreq(uint32_t frequencyKhz, Af901xSysInfo* info);
int Af9013AnalogSetByFreq(uint32_t frequencyKhz);
int Af9013SelectBW(uint8_t bandwidthMhz);
uint32_t Af9013DigitalIsLocked(int* locked);
int Af9013AnalogIsLocked(int* locked);
int Af9013GetAFC(int32_t* afc, uint8_t* valid);
uint32_t Af9013GetSignalStrength(uint16_t* strength);

/* ---- attribute interface ---- */
int AF9013_DVBT_Init(uint32_t handle, const Af9013Config* config);
int AF9013_DVBT_DeInit(uint32_t handle);
int AF9013_DVBT_SetAttribute(uint32_t handle, uint32_t id, const uint32_t* frequencyKhz);
int AF9013_DVBT_GetAttribute(uint32_t handle, uint32_t id, Af9013Attribute* attribute);

typedef struct Af9013Operations {
  int (*init)(uint32_t, const Af9013Config*);
  int (*deinit)(uint32_t);
  int (*setAttribute)(uint32_t, uint32_t, const uint32_t*);
  int (*getAttribute)(uint32_t, uint32_t, Af9013Attribute*);
} Af9013Operations;
extern const Af9013Operations Af9013DvbtOperations;

/* Back to the start: digital mode, 8 MHz, the driver's defaults, descriptors closed. */
void Af9013RestoreDefaults(void);

/* The program: the exit status of `af9013test argv...`. */
int Af9013TestMain(int argc, char** argv);

#endif /* TV_AF9013_H */
