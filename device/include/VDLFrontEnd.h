/*
 * The tuner front end of the set's tuner module on /dev/i2c-1 (100 kHz): the terrestrial (OFDM)
 * demodulator at 0x20 with the terrestrial/analog tuner behind it at 0xC2, the BS/CS (PSK)
 * demodulator at 0x22 with the satellite tuner behind it at 0xC0 (8-bit addresses; a tuner message
 * goes to its demodulator's gateway register 0xFE).
 *
 * Tuner types: 0 and 2 analog (cable, air), 3 terrestrial digital, 4 and 5 BS, 6 and 7 CS.
 * The tuner layer (VDLTuner) calls these under its one bus lock, so tuning and measuring never
 * interleave on the bus; a caller outside the layer takes VDL_FrontEndLock itself.
 */
#ifndef TV_VDL_FRONTEND_H
#define TV_VDL_FRONTEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- bus access ---- */
int iicInit(void); /* 0; -1 when /dev/i2c-1 cannot be opened; 3 when the speed cannot be set */
void iicSetSubAddressLen(int length);
int iicRegWrite(int ignored, uint8_t address, uint8_t reg, int length, const uint8_t* data); /* 0 or 1 */
int iicRegRead(int ignored, uint8_t address, uint8_t reg, int length, uint8_t* data);        /* 0 or 1 */
int I2cWriteOneRegister(uint8_t address, uint8_t reg, uint8_t value);
uint8_t I2cReadOneRegister(uint8_t address, uint8_t reg);
int TunerWrite(const uint8_t* message, int length);              /* 0 or -1 */
int TunerRead(const uint8_t* message, int length, uint8_t* byte); /* 0 or -1 */

/* ---- tuning and channel maps ---- */
int TunerInit(int ignored);
int TuneAribOFDMChan(int ignored, int type, int channel);               /* 0, -1 or -2 */
int TuneAribNtscChan(int ignored, int type, int channel);               /* 0 or -1 */
int TuneAribNtscFreq(int ignored, int type, int channel, int8_t offset); /* 0 or -1 */
int TuneAribBsCsChan(int ignored, int type, int channel);               /* 0, -1 or -2 */
uint32_t DVBMapChanToFreq(int type, int channel, double* frequency);
uint32_t AribNtscMapChanToFreq(int type, int channel, double* frequency, int ignored);
int AribNtscGetBand(int type, int channel);
int AribNtscGetCP_Current(int type, uint32_t n);
int AribBSGetBand_Freq(double frequency);
uint8_t BS_calculate_band_to_byte5(int band, uint8_t* byte);

/* ---- demodulators and measurements ---- */
int Dm_OFDMInitialize(void); /* 255 */
int Dm_BsInitialize(void);   /* 255 */
int Dm_OFDM_BS_Switch(int mode); /* 0 OFDM output, 1 BS/CS output */
void Dm_OFDMReset(void);
void Dm_BSSoftReset(void);
int Dm_OFDMIsLock(void);
int Dm_OFDMWaiting(void);
int Dm_BSIsLock(void);
int Dm_OFDMGetStrength(void);
int Dm_BSGetStrength(void);
void OFDM_set_on_off(int on);
void OFDM_ts_on_off(int on);
void PSK_ts_on_off(int on);
void PSK_set_on_off(int on);
int TunerAribSetTSID(uint16_t tsid);
int TunerGetLock(int ignored, int type, int* lock);
int TunerGetSignalStrength(int ignored, int type, int* value);
float TunerGetBER(int kind); /* 0, 1 terrestrial; 2, 3 satellite */
float TunerGetCN(int kind);  /* 0 terrestrial, 1 satellite */
int TunerGetAFC(int ignored, int type, int* value);
uint8_t TuneReadSelect(int which); /* tuner status bits 2-0, or 255 */

/* The bus lock of the front end (recursive). */
void VDL_FrontEndLock(void);
void VDL_FrontEndUnlock(void);

#ifdef __cplusplus
}
#endif

#endif /* TV_VDL_FRONTEND_H */
