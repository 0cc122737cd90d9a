/*
 * The AF9013 demodulator driver (built into af9013test): firmware download, initialisation for an
 * ADC clock, IF and channel bandwidth, frequency programming through the tuner hook, lock detection
 * and reception statistics.
 *
 * Two layers:
 *   - the bus layer (I2C_*, BusRead, BusWrite) on /dev/i2c-0, one descriptor per device with its
 *     slave selected: the demodulator's 16-bit registers are reached by writing register high,
 *     register low, a command byte (0x01 one byte, ((n - 1) << 2) | 3 for n bytes up to 16; 0x00 to
 *     read) and the data, then reading;
 *   - the chip layer (Af901x*), each function taking a bus handle (passed through, unused), the
 *     demodulator's 8-bit address and a chip index (0 or 1: the per-chip state).
 * The board layer (af9013.h) supplies the tuner hooks.
 *
 * Results are 0 on success or one of the codes below; a function returns the first failure of the
 * calls it makes, except where its comment says otherwise.
 *
 * Firmware: the set carries the vendor's 15257-byte image for the demodulator's processor. It is
 * not ours to ship: the build makes a placeholder of the same size (tools/af9013test/firmware),
 * with its version in bytes 3-6, and the driver downloads it with the real protocol (header of
 * checksum and length at 0x50FC, 16-byte pieces from 0x5100, the last one flagged; the chip checks
 * the 16-bit sum). The simulated chip runs any image whose sum matches.
 *
 * Single-threaded, as the tool is: SysEnterCriticalSection and SysLeaveCriticalSection mark where a
 * threaded port would lock the bus.
 */
#ifndef TV_AF901X_H
#define TV_AF901X_H

#include <stdint.h>

#define AF901X_OK 0u
#define AF901X_BUS_READ 4u             /* a bus read failed */
#define AF901X_BUS_WRITE 5u            /* a bus write failed, or the chip stayed busy */
#define AF901X_NOT_READY 8u            /* error counters not ready */
#define AF901X_FIRMWARE 20u            /* the firmware did not start */
#define AF901X_PERIOD_ZERO 28u         /* error-count period is 0 */
#define AF901X_BANDWIDTH 31u           /* unsupported bandwidth */
#define AF901X_FULL_SCALE 41u          /* a full-scale value of 0 */
#define AF901X_AGC_SHIFT 47u           /* unsupported shift in an AGC word */
#define AF901X_RETRAIN_CLASS 57u       /* unsupported retrain class */
#define AF901X_ADC_CLOCK 67u           /* unsupported ADC clock */
#define AF901X_BAD_REQUEST 0x200u      /* a read of more than one byte, a bad length or field, a bus node
                                          that could not be opened or configured */

#define AF901X_FIRMWARE_LENGTH 15257
/* The build's placeholder image (see above). */
extern const uint8_t Af9013Firmware[AF901X_FIRMWARE_LENGTH];

/* ------------------------------------------------------------------ state */

typedef struct Af901xChipStatistics {
  uint32_t errors;
  uint32_t bits;
  uint16_t aborts;
  uint16_t quality;  /* 0 to 100 */
  uint16_t strength; /* 0 to 100 */
} Af901xChipStatistics;

typedef struct Af901xVariables {
  uint32_t handle;
  uint8_t demodAddress; /* 8-bit I2C addresses */
  uint8_t chipIndex;
  uint8_t tunerAddress;
  uint8_t ifAddress;
  uint32_t frequencyKhz;
  uint8_t bandwidthMhz;
  uint32_t adcClockKhz;
  uint32_t digitalIfKhz;
  uint32_t analogIfKhz;
  uint8_t ifInversion;
  uint8_t tsMode; /* 1 serial, 0 parallel, 2 both mode bits cleared */
  uint8_t lastStrongSignal[2]; /* 0xFF: none yet */
  uint8_t firstUse[2];
  Af901xChipStatistics stats[2];
} Af901xVariables;

extern Af901xVariables gVariables;
extern Af901xVariables* pgVariables;
extern uint32_t gdwOrigFCW[2];
extern uint8_t gucPreShiftIdx[2];
extern const uint8_t RegMask[8];

/* The channel's transmission parameters as the chip reports them. */
typedef struct Af901xSysInfo {
  uint32_t frequencyKhz;
  uint8_t transmissionMode; /* 0xD3C1 bits 7-6 */
  uint8_t guardInterval;    /* 0xD3C0 bits 1-0 */
  uint8_t constellation;    /* 0xD3C0 bits 3-2 */
  uint8_t highPriority;     /* the inverse of 0xD3C1 bit 4 */
  uint8_t codeRateHp;       /* 0xD3C2 bits 2-0 */
  uint8_t codeRateLp;       /* 0xD3C2 bits 5-3 */
  uint8_t hierarchy;        /* 0xD3C0 bits 6-4 */
  uint8_t bandwidth;        /* 0xD3C1 bits 3-2: 0 6 MHz, 1 7 MHz, 2 8 MHz */
} Af901xSysInfo;

/* Puts the state and the per-chip arrays back to their start and closes the descriptors (the
 * program runs once; tests run it again). */
void Af901xRestoreDefaults(void);

/* ------------------------------------------------------------------ bus layer */

extern int DemoI2cFd, TunerI2cFd, IfI2cFd; /* 0: not open */

uint32_t I2C_Initial(uint8_t demodAddress, uint8_t tunerAddress, uint8_t ifAddress);
void I2C_Close(void); /* closes the open descriptors (they stay open for the tool's life) */
uint32_t BusRead(uint32_t handle, int fd, uint8_t* buffer, uint32_t n);
uint32_t BusWrite(uint32_t handle, int fd, const uint8_t* data, uint32_t n);
uint32_t I2C_ReadRegs(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint32_t n, uint8_t* buffer);
uint32_t I2C_WriteRegs(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint32_t n, const uint8_t* data);
uint32_t I2C_WriteRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                          uint8_t length, uint8_t value);
uint32_t I2C_LoadOFSM(uint32_t handle, uint8_t address, uint16_t target, uint32_t n, const uint8_t* data, int last);
uint32_t I2C_Switch2WireBus(uint32_t handle, uint8_t address, uint8_t chip, int open);
uint32_t I2C_WriteTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                            uint32_t n, const uint8_t* data);
uint32_t I2C_ReadTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                           uint32_t n, uint8_t* data);
uint32_t I2C_DownloadFw(uint32_t handle, uint8_t address, uint32_t length, const uint8_t* image);
void Delay(uint32_t ms);
void SysDelay(uint32_t ms);
void SysEnterCriticalSection(void);
void SysLeaveCriticalSection(void);

/* ------------------------------------------------------------------ tuner hooks (board layer) */

uint32_t SetTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz);
uint32_t InitTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner);
uint32_t AdjustTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner);
uint32_t CalibrateTuner(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner);

/* ------------------------------------------------------------------ arithmetic */

/* 2 x floor(a x 2^(n-1) / b) (the lowest bit is always 0); 0 for b = 0. */
uint32_t MyDivider(uint32_t a, uint32_t b, uint32_t n);
uint32_t ComputeAdc(uint32_t adcClockKhz);
uint32_t ComputeFcw(uint32_t adcClockKhz, uint32_t ifKhz, int inversion);
int32_t Word2Int(uint32_t value); /* the low 10 bits, signed */

/* ------------------------------------------------------------------ chip layer */

uint32_t Af901xReadReg(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t* value);
uint32_t Af901xWriteReg(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t value);
uint32_t Af901xReadRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                           uint8_t length, uint8_t* value);
uint32_t Af901xWriteRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                            uint8_t length, uint8_t value);
uint32_t Af901xReadTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                             uint32_t n, uint8_t* buffer);
uint32_t Af901xWriteTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                              uint32_t n, const uint8_t* data);
uint32_t GetWordFromAgcRegister(uint32_t handle, uint8_t address, uint8_t chip, uint16_t high, uint16_t low,
                                uint8_t shift, uint32_t* word);
uint32_t WriteWord2AgcRegister(uint32_t handle, uint8_t address, uint8_t chip, uint16_t high, uint16_t low,
                               uint8_t position, uint8_t length, uint32_t value);
uint32_t Af901xLoadFW(uint32_t handle, uint8_t address, uint8_t chip);
uint32_t Af901xGetFwVersion(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* version);
uint32_t Af901xInit(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz,
                    uint32_t ifKhz, uint8_t inversion, uint8_t tsMode, uint8_t tuner);
uint32_t Af901xLoadFcwAdc(uint32_t handle, uint8_t address, uint8_t chip, uint32_t adcClockKhz, uint32_t ifKhz,
                          uint8_t inversion);
uint32_t Af901xSelectBW(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz);
uint32_t Af901xProgramCFOE(uint32_t handle, uint8_t address, uint8_t chip, uint8_t bandwidthMhz, uint32_t adcClockKhz);
uint32_t Af901xConfigTsInterface(uint32_t handle, uint8_t address, uint8_t chip);
uint32_t Af901xEnableFecMon(uint32_t handle, uint8_t address, uint8_t chip);
uint32_t Af901xSetFreq(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                       uint8_t bandwidthMhz, Af901xSysInfo* info);
uint32_t Af901xRetrainSetFreq(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz);
uint32_t SetFCW(uint32_t handle, uint8_t address, uint8_t chip, int32_t offsetKhz, uint32_t adcClockKhz);
uint32_t Af901xSimpleRetrain(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                             uint8_t bandwidthSetting, uint8_t retrainClass, uint32_t adcClockKhz);
uint32_t Af901xAdjustForStrongSignal(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner);
uint32_t Af901xIsLocked(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int* locked);
uint32_t Af901xIsChActive(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, uint32_t frequencyKhz,
                          uint8_t bandwidthMhz, Af901xSysInfo* info, int* active);
uint32_t Af901xIsTPSLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked);
uint32_t Af901xIsMpeg2Locked(uint32_t handle, uint8_t address, uint8_t chip, int* locked);
uint32_t Af901xIsSFOLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked);
uint32_t Af901xIsCFOLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked);
uint32_t Af901xIsAGCLocked(uint32_t handle, uint8_t address, uint8_t chip, int* locked);
uint32_t Af901xGetLockStatus(uint32_t handle, uint8_t address, uint8_t chip, int* agc, int* cfo, int* sfo, int* tps,
                             int* mpeg);
uint32_t Af901xGetSysInfo(uint32_t handle, uint8_t address, uint8_t chip, Af901xSysInfo* info);
uint32_t Af901xSetSysInfo(uint32_t handle, uint8_t address, uint8_t chip, const Af901xSysInfo* info);
uint32_t Af901xGetIFAGC(uint32_t handle, uint8_t address, uint8_t chip, uint8_t* value);
uint32_t Af901xGetRFAGC(uint32_t handle, uint8_t address, uint8_t chip, uint8_t* value);
uint32_t Af901xGetAgcVoltage(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint32_t fullScale,
                             int32_t* voltage);
uint32_t Af901xGetSignalStrengthDbm(uint32_t handle, uint8_t address, uint8_t chip, uint32_t rfFullScale,
                                    uint32_t ifFullScale, int32_t* dbm);
uint32_t Af901xSetPostVitCountRange(uint32_t handle, uint8_t address, uint8_t chip, uint16_t packets);
uint32_t Af901xResetPostVitErrCounter(uint32_t handle, uint8_t address, uint8_t chip);
uint32_t Af901xGetPostVitErrCwCnt(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* errors,
                                  uint32_t* packets, uint16_t* aborts);
uint32_t Af901xGetPostVitBER(uint32_t handle, uint8_t address, uint8_t chip, uint32_t* errors, uint32_t* bits,
                             uint16_t* aborts, uint16_t* quality);
uint32_t Af901xGetSignalStrength(uint32_t handle, uint8_t address, uint8_t chip, uint16_t quality,
                                 uint16_t* strength);
uint32_t Af901xGetStatistic(uint32_t handle, uint8_t address, uint8_t chip, uint16_t packets, uint32_t* errors,
                            uint32_t* bits, uint16_t* aborts, uint16_t* quality, uint16_t* strength);
uint32_t Af901xSwPowerCtrl(uint32_t handle, uint8_t address, uint8_t chip, int on);
uint32_t Af901xResetAgc(uint32_t handle, uint8_t address, uint8_t chip);

#endif /* TV_AF901X_H */
