// The lower layer of the audio component "hyx.audio": the records of the audio block's channels,
// the paged register access of the audio block, the configuration read from the named values, the
// locks of the component, the lip-sync engine and its link to the audio output driver, the SPDIF
// channel status and the equaliser coefficient design.
//
// Plain functions over module-wide records, as the channel driver above them expects. Nothing here
// takes a lock on its own: callers hold the audio mutex (kdVexoAudMutexRequest) and, coming from
// the display client library, the display lock before it.
//
// Register access: page p register r is reached by writing r into the page's index register and
// then writing or reading its data register, both byte registers at 0x15021600 + offset:
//
//   page      47   54   55   56   57   58   59   60
//   index   0xA6 0xA0 0xA2 0xA6 0xA8 0xAA 0xAC 0xAE   (data = index + 1)
//
// Pages 47 (SPDIF channel status) and 56 (lip sync) share one pair.
#pragma once

#include <stdint.h>

#include "hyx_system.h"

struct TIHXDHandler;

// ------------------------------------------------------------------ records

// Register-table ids of the attribute database that configure the audio block; 0xFFFF names no
// table.
struct AudioConfig {
  uint32_t dwBaseID;
  uint32_t dwI2SInID;
  uint32_t dwI2SOutID;
  uint32_t dwSPDIFOutID;
  uint32_t dwInputID[4];      // input routing of channels 0..3 (3 is never read)
  uint32_t dwExtraID[2];      // used by the driver's creation
  uint32_t dwInputPlusID[4];  // second routing table of channels 0..3 (3 is never read)
  uint32_t dwDACMuxID[3];     // DAC 0..2 source selection (2 is never read)
  uint32_t dwClkID;
  uint32_t dwLypsMemAlloc;    // the table that places the lip-sync buffers
  uint8_t ucOption[6];        // the channel driver's, initially 2, 1, 0, 0, 0xFF, 0xFF
};
extern "C" AudioConfig s_AudioConfig;

// The one-shot timer of a channel, run by the component's tick.
struct AudioTimer {
  uint32_t curTime;
  uint32_t targetTime;  // 0: no timer
  void (*func)(uint8_t* channel);
};

// Input codes of a channel (ucInput).
enum : uint8_t {
  AUD_INPUT_SIF = 0,
  AUD_INPUT_HDMI = 1,
  AUD_INPUT_ATV = 2,
  AUD_INPUT_DIG = 8,
  AUD_INPUT_DIG2 = 9,
  AUD_INPUT_DVI = 10,
  AUD_INPUT_NONE = 13,
};

// One processing channel: 0 speaker and headphone, 1 SPDIF, 2 scart/monitor, 3 spare.
struct AudioStruct {
  uint8_t ucInput;
  uint8_t ucVolume;
  uint8_t bMute;
  uint8_t ucBalance;
  uint32_t dwSampleRate;
  uint8_t ucDataFormat;  // 0 PCM, 1 compressed
  uint8_t bSwitchingSource;
  uint32_t dwOutRate;
  uint8_t bI2SStopped;
  uint8_t ucInnerMute;
  int32_t shiftVolume;
  AudioTimer timer;
};

struct AudioCommon {
  uint8_t b2ndMipsInitDone;  // the second CPU handed over its lip-sync buffers
  uint8_t ucSPDIFInput;      // channel whose source describes the SPDIF stream
  uint8_t ucDataWidth;       // 16 or 24
  uint8_t ucLipConfigMode;
  uint8_t ucChannelCount;
  uint8_t bSRCLock[3];
  uint8_t bSupportAC3;
  uint8_t ucSRCCount;
  uint32_t dwTimerCounter;
  uint8_t bMuteDelay;
};

#define AUDIO_CHANNEL_MAX 4
extern "C" AudioStruct s_AudioStructArray[AUDIO_CHANNEL_MAX];
extern "C" AudioCommon s_AudioCommon;

// The modules the component's activation fetched: the attribute-database handler (used by
// kdAUDWriteRegTable), the message manager and the timer service.
struct AudioService {
  TIHXDHandler* hxdHandler;
  TIMessageManager* messageManager;
  TITimerService* timerService;
};
extern "C" AudioService s_AudioService;

// Lip-sync work modes (ucWorkMode).
enum : uint8_t {
  LIP_MODE_DELAY = 0,
  LIP_MODE_MASTER = 1,
  LIP_MODE_SLAVE = 2,
  LIP_MODE_BYPASS = 3,
  LIP_MODE_MELODY = 4,
  LIP_MODE_UNREADY = 5,
  LIP_MODE_NONE = 6,  // not configured: treated like a disabled channel
};

// Lip-sync channel record. Addresses and sizes in 16-byte units, ends inclusive.
struct LipsInfo {
  uint8_t bEnable;
  uint8_t ucWorkMode;
  uint8_t bMemAllocRead;
  uint32_t dwWLBStart;
  uint32_t dwWLBEnd;
  uint32_t dwRLBStart;
  uint32_t dwRLBEnd;
  uint32_t dwBuf1Start;
  uint32_t dwBuf1End;
  uint32_t dwDelayAddr;
  void* pWLBMap;
  void* pRLBMap;
  uint32_t dwSampleRate;
  uint16_t wDelayTime;
};
extern "C" LipsInfo s_AudioLipsInfoArray[AUDIO_CHANNEL_MAX];

// The IEC 60958 consumer channel-status bits 0..39 (bit n is bit n % 8 of byte n / 8).
extern "C" uint8_t s_SPDIFStatus[5];

// Puts every record of this layer back to its load-time values (unmapping the lip buffers and
// closing the audio device first). For tests and a restart of the component.
void kdAudioResetRecords();
// The parts of it, one per file.
void kdAudioResetConfigRecords();
void kdAudioResetLipRecords();
void kdAudioResetLinkRecords();
void kdAudioResetSPDIFRecords();
void kdAudioResetEQRecords();
// Number of lip-sync thread objects started since load or reset.
uint32_t kdLipSyncThreadStarts(void);

// ------------------------------------------------------------------ the layer above

// The channel driver, its mute logic, attributes and debug commands (audio_driver.h).
extern "C" void kdAudioStart(uint8_t ch);
extern "C" void kdInnerMute(uint8_t ch, uint8_t reason, uint8_t on);

extern "C" {

// ------------------------------------------------------------------ configuration and registers

void kdAudioReadConfig(TIModuleService* service);
void kdAudioWriteReg(uint8_t page, uint8_t reg, uint8_t value);
uint8_t kdAudioReadReg(uint8_t page, uint8_t reg);  // 0 for a page not in the table
void kdAudioWriteMask(uint8_t page, uint8_t reg, uint8_t mask, uint8_t value);
// Has the attribute-database handler write state `index` of register table `id`; 0 when there is
// no handler or the write failed, else 1.
uint8_t kdAUDWriteRegTable(uint32_t id, uint8_t index);
int kdAUDReadFB(uint8_t* buffer, uint16_t bytes, uint32_t address);

// ------------------------------------------------------------------ locks

void kdVexoAudMutexRequest(void);
void kdVexoAudMutexRelease(void);
// Lip-sync channel 0..3; a larger one is refused (logged, nothing locked): -1, else 0.
int kdToLipMutexRequest(uint8_t ch);
int kdToLipMutexRelease(uint8_t ch);

// ------------------------------------------------------------------ lip sync

void kdEnableLipSync(uint8_t ch, uint8_t enable);
uint8_t kdGetLipWorkMode(uint8_t ch);
void kdSetLipWorkMode(uint8_t ch, uint8_t mode);
void kdRestartLipSync(uint8_t ch);
void StartLipSync(uint8_t ch, uint32_t sampleRate, uint8_t mode);
void kdStopLipSync(uint8_t ch);
void kdResetLipSync(uint8_t ch);
void kdSetDelayTime(uint8_t ch, uint16_t ms);
// The largest delay in ms the channel's delay buffer holds, margin included; -1 when it cannot be
// computed (data width other than 16 or 24, no sample rate).
int32_t kdGetMaxDelayTime(uint8_t ch);
void kdReadLipMemAllocation(uint8_t ch);
void kdFreeLipMemAllocation(uint8_t ch);
void kdAudioClearLipSyncBuf(uint8_t ch);
void kdInitDelaySetting(uint8_t ch);
void kdInitMellodySetting(uint8_t ch);
void kdInitBypassSetting(uint8_t ch);
void kdInitLockSetting(uint8_t ch);
void kdDumpAudioLipsInfoArray(void);

// ------------------------------------------------------------------ the audio output driver

// The driver's node (the driver's own node; see lipsync_link.cpp).
extern const char* const kAudioLipsDevice;
// Sends one command; opens the device first when needed. -1 when it cannot be opened.
int IOCTL_CMD(uint8_t command, uint32_t argument);
// Hands the driver the second CPU's four-word buffer description: 0 for null, -1 when the device
// cannot be opened, else 1 (and the Master mode is allowed from then on).
int Audio_Lips_Init(const uint32_t* description);
void kdCreate_LipSync_Thread(uint8_t index);
void kdTerminate_LipSync_Thread(void);
int Audio_Lips_Thread(uint32_t unused, volatile uint8_t* stop);

// ------------------------------------------------------------------ capture of lip-sync buffers

struct MipsPhyData {
  uint32_t dwAddr0;
  uint32_t dwSize0;
  uint32_t dwAddr1;
  uint32_t dwSize1;
};
extern MipsPhyData* t_pAudSaveAddr;
extern uint32_t t_AudSavePhyAddr;
// Capture files are written only while capture is on (off at load).
void kdAudioEnableCapture(uint8_t on);
void SaveToLocal(const uint8_t* data, uint32_t size);
void SaveInfoToLocal(const MipsPhyData* data);
uint32_t kdAudioCapturePosition(void);

// ------------------------------------------------------------------ SPDIF channel status

void kdDefaultSPDIFStatus(void);
void kdUpdateSPDIFStatus(void);
void kdSetStatusBit(uint8_t* buffer, uint8_t bit, uint8_t value);
void kdWriteSPDIFStatus(void);
uint8_t kdGetSPDIFInput(void);
uint8_t kdGetSPDIFCategory(void);
uint8_t kdGetSPDIFSampleFreq(void);

// ------------------------------------------------------------------ equalisers

void kdAud3BandEQEnable(uint8_t enable);
long kdSet3BandEQPara(unsigned long band, unsigned long level, long f0, float q, long fs);
long kdEQDesignLowShelf(float gainDb, long f0, float q, long fs, uint8_t base);
long kdEQDesignPeaking(float gainDb, long f0, float q, long fs, uint8_t base);
long kdEQDesignHighShelf(float gainDb, long f0, float q, long fs, uint8_t base);
void kdEQWriteIndirect(uint8_t address, uint8_t value);
uint8_t kdEQReadIndirect(uint8_t address);
void kdAudGraphicEQGain(unsigned long band, double level);
void kdAudGraphicEQFS(unsigned long fs);
void kdAudGraphicEQEnable(uint8_t enable);
long kdSetGraphicEQPara(void);
void kdGEQWriteIndirect(uint8_t address, uint8_t value);
uint8_t kdGEQReadIndirect(uint8_t address);

}  // extern "C"

// The design's results, for the driver's debug output and tests.
// A coefficient in the biquad format: sign and magnitude, 24 fraction bits.
uint32_t kdEQCoefficientWord(double c);
// A graphic-equaliser tap in its 20-bit format.
uint32_t kdGEQTapWord(double h);
// The graphic design's 512 taps for the stored gains and rate, before conversion.
void kdGraphicEQTaps(double taps[512]);
