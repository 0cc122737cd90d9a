/*
 * tunertest: bring-up tool of the front end built from the Mitsumi tuner module (terrestrial and
 * analog tuner at 0xC2, satellite tuner at 0xC0) with an ISDB-T demodulator at 0x30 and a BS/CS
 * demodulator at 0x32, all on /dev/i2c-0. Addresses here are 8-bit (the bus takes address >> 1);
 * the demodulators relay tuner bytes written to their register 0xFE.
 *
 *   tunertest AIR channel        terrestrial digital: tune, lock, modes, BER, C/N, strength
 *   tunertest BS channel         BS: tune, lock, TSIDs, BER, C/N, strength
 *   tunertest CS channel         CS: the same
 *   tunertest NTSC type channel  analog (type 0 terrestrial, 1 cable): tune, lock
 *
 * Three modules: "ChanFreqMap" (channel maps), "Drv2User" (I2C access) and "Ttm7jTunerAPI" /
 * "Ttm7jTuner" (tuning, measurements, demodulator set-up). Traces go through Message under entry 16
 * of trace_levels: level 0 always, 5 and up "detail", 6 "debug". Mode lines and TSIDs go to the
 * standard output.
 */
#ifndef TV_TUNERTEST_H
#define TV_TUNERTEST_H

#include <stdint.h>

/* Broadcast types. */
enum {
  TUNER_TYPE_NTSC_AIR = 0,
  TUNER_TYPE_NTSC_CABLE = 1,
  TUNER_TYPE_DIGITAL_CABLE = 2,
  TUNER_TYPE_OFDM = 3,
  TUNER_TYPE_BS = 5,
  TUNER_TYPE_CS = 7
};

#define TUNER_TRACE_MODULE 16
#define OFDM_DEMOD_ADDRESS 0x30
#define BSCS_DEMOD_ADDRESS 0x32
#define TERRESTRIAL_TUNER_ADDRESS 0xC2
#define SATELLITE_TUNER_ADDRESS 0xC0

/* ---- ChanFreqMap ---- */
/* Analog: writes the local oscillator frequency (MHz) and returns N (31.25 kHz steps); 0 when the
 * channel or type is out of range. */
int AribNtscMapChanToFreq(int type, int channel, double* freq_mhz);
/* Analog band 1-3 (0 out of range); a type other than 0 or 1 ends the program. */
int AribNtscGetBand(int type, int channel);
/* Digital: writes the channel centre (MHz) and returns N; 0 out of range. */
int DVBMapChanToFreq(int type, int channel, double* freq_mhz);

/* ---- Drv2User ---- */
int iicInit(void);     /* 0; -1 when the node cannot be opened; 3 when the speed cannot be set */
void iicExit(void);    /* closes the node (the tool keeps it open to its end) */
void iicSetSubAddressLen(int length);
int iicRegWrite(uint8_t address, uint8_t reg, int n, const uint8_t* data); /* 0, or 1 on failure */
int iicRegRead(uint8_t address, uint8_t reg, int n, uint8_t* buffer);      /* 0, or 1 on failure */
uint8_t I2cReadOneRegister(uint8_t address, uint8_t reg);                 /* 0 when the read failed */
int I2cWriteOneRegister(uint8_t address, uint8_t reg, uint8_t value);
int TunerWrite(const uint8_t* bytes, int n);            /* 0, or -1 */
int TunerRead(const uint8_t* bytes, int n, uint8_t* out); /* 0, or -1 */

/* ---- Ttm7jTunerAPI ---- */
int TunerInit(void);
int TuneAribNtscChan(int type, int channel);
int TuneAribOFDMChan(int type, int channel);
int TuneAribBsCsChan(int type, int channel);
int TunerGetLock(int type); /* the lock flag */
int TunerModeCheck(int* count, uint8_t* modes);
int TunerGetTSID(uint16_t* tsids); /* up to 8; the number found */
int TunerAribSetTSID(uint16_t tsid);
float TunerGetBER(int mode);
float TunerGetCN(int mode);
int TunerGetSignalStrength(int type);
uint8_t Dm_GetDByFreq(float freq_mhz, uint8_t* code);

/* ---- Ttm7jTuner: demodulator set-up ---- */
int Dm_OFDMInitialize(void);
int Dm_BsInitialize(void);
int Dm_OFDM_BS_Switch(int satellite);
int Dm_OFDMIsLock(void);
int Dm_OFDMWaiting(void);
int Dm_BSIsLock(void);
int Dm_OFDMGetStrength(void);
int Dm_BSGetStrength(void);

/* The program: the exit status of `tunertest argv...`. */
int TunerTestMain(int argc, char** argv);

#endif /* TV_TUNERTEST_H */
