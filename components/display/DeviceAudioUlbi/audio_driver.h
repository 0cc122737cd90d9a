// The upper layer of the audio component "hyx.audio": the channel driver (inputs, the start
// sequence, the converter and HDMI-format checks), the mute reasons and the levels, the attribute
// dispatch with the driver's creation, the per-channel one-shot timers that the component's tick
// runs, and the engineers' debug commands with the health check.
//
// Plain functions over the records of audio_ulbi.h. Nothing here takes a lock: every caller holds
// the audio mutex (the component's attribute calls, its tick and its module-write events).
//
// Channel numbers are 0..3; functions that index a channel record refuse a larger number (logged,
// nothing changed).
#pragma once

#include <stdint.h>

#include "audio_ulbi.h"
#include "display/audio.h"
#include "hyxrt/hyx_log.h"

// Inner-mute reasons: bit n of ucInnerMute is reason n. The channel's mute register holds "muted"
// exactly while any reason is set.
enum : uint8_t {
  E_INNERMUTE_USERMUTE = 0,
  E_INNERMUTE_SOURCE_SWITCH = 1,
  E_INNERMUTE_VOLUME_ZERO = 2,
  E_INNERMUTE_AUDIOSTART = 3,
  E_INNERMUTE_LIPSYNC_LOCK = 4,
  E_INNERMUTE_MIPSRESET = 5,
  E_INNERMUTE_LIPSYNC = 6,
  E_INNERMUTE_NOINPUT = 7,
};

// Notifications of the installed notifier: 0 the data format, 1 the sample rate of channel 0.
enum EM_VEXOAUD_Notify : uint32_t {
  VEXOAUD_NOTIFY_DATA_FORMAT = 0,
  VEXOAUD_NOTIFY_SAMPLE_RATE = 1,
};

// Print-mask bit of the attribute trace.
#define AUDIO_PRINT_ATTR_TRACE 0x20u
// Attribute ids below this have a name (Dbg_Strings) and are traced.
#define AUDIO_ATTR_NAMED 142

extern "C" {

// The callbacks the component installs; the notifier is read by the start sequence. Atomic so a
// caller may install while a tick runs.
TAudioNotifierFunc kdGetAudioNotifier(void);
void kdSetAudioNotifier(TAudioNotifierFunc fn);
TSOCDataFunc kdGetSOCDataFunc(void);
void kdSetSOCDataFunc(TSOCDataFunc fn);

extern uint32_t g_AudioPrintMask;
extern uint32_t s_CountryOption;
extern uint32_t _LIP_INT_LENGTH_;
extern const char* const Dbg_Strings[AUDIO_ATTR_NAMED];

// ------------------------------------------------------------------ per-channel one-shot timers

void kdAudAddTimer(uint8_t ch, const AudioTimer* timer);
void kdAudClearTimer(uint8_t ch);
void kdSRCLocked(uint8_t* ch);
// One pass of the component's tick over the channels (the counter is the caller's): the timers,
// the converter and HDMI checks, the lip-sync checks.
void kdAudioTick(void);

// ------------------------------------------------------------------ channel driver

void kdAudioStartEx(uint8_t ch);
void EnterAudioStart(uint8_t ch);
void LeaveAudioStart(uint8_t ch);
void kdResetChannelState(uint8_t ch);
void kdSelectInput(uint8_t ch, uint8_t input);
uint8_t kdGetSRC(uint8_t ch);
uint8_t kdGetChannelsBySRC(uint8_t src);
uint8_t IsSRCContainChannel(uint8_t mask, uint8_t ch);
uint8_t kdIsSRCPathMode(uint8_t mode);
uint8_t kdRawCheckSRCStatue(uint8_t src);
void kdCheckSRCStatue(uint8_t src);
void kdSetSRCBypass(uint8_t src, uint8_t bypass);
uint8_t kdRawCheckHDMIDataFormat(void);
uint8_t kdIsHDMIAudioReady(void);
uint8_t kdGetHDMIDataFormat(uint8_t ch);
void kdCheckHDMIDataFormat(uint8_t ch);
uint8_t kdGetDefaultLipMode(uint8_t ch);
void kdCheckLipsyncStatus(uint8_t ch, uint8_t mode);
void kdConfigAUDDataWidth(uint8_t width);
void kdResetFIFO(uint8_t ch);
void kdResetCH0FIFO(void);
void kdResetCH1FIFO(void);
void kdResetCH2FIFO(void);
void kdResetCH3FIFO(void);
void kdAudioCheckI2SStoppedCHX(uint8_t ch);
void kdAudioCheckI2SStopped(void);
void kdAudioSetI2SInputForChina(void);
void kdRouteSPDIFForFormat(uint8_t format);

// ------------------------------------------------------------------ mute and levels

void kdMuteChannel(uint8_t ch, uint8_t on);
void kdClearInnerMuteStatus(uint8_t ch, uint8_t reason);
uint8_t kdGetInnerMuteStatus(uint8_t ch, uint8_t reason);
uint8_t kdSetBit(uint8_t byte, uint8_t bit, uint8_t on);
void kdSetMuteReg(uint8_t ch, uint8_t on);
uint8_t kdGetMuteReg(uint8_t ch);
void kdMuteDAC(uint8_t dac, uint8_t on);
void kdMuteSPDIF(uint8_t on);
void kdMuteAllOutputs(uint8_t on);
void kdOn2ndMipsDead(void);
void kdOn2ndMipsReset(void);
void kdCheckInnerMuteLogic(uint8_t ch);
void kdSetVolume(uint8_t ch, uint8_t volume);
void kdSetBalance(uint8_t ch, uint8_t balance);
void kdSetHeadphoneVolume(uint8_t volume);
void kdSetPrescale(uint8_t group, uint8_t value);
void kdSetLoudness(uint8_t option);
void kdEnableAVL(uint8_t on);
void kdEnableEQ(uint8_t on);
void kdAudio3BEQOption(uint8_t option);

// ------------------------------------------------------------------ attributes and creation

// Attribute 129's value is an address in the caller's process: the value is pointer-sized.
void VEXOAudioSetAttr(uint8_t id, unsigned long value);
void VEXOAudioGetAttr(uint8_t id, uint32_t* value);
void kdAudioSetAttr(uint8_t id, unsigned long value);
void VEXOAudioDrvInit(TIModuleService* service);
void VEXOAudioDrvFinal(void);
void CreateAudioDrv(TIModuleService* service);
void kdAudioHWInit(void);

// ------------------------------------------------------------------ debug commands

// Command in bits 8-15, argument in bits 0-7; unknown commands are refused with a message.
void kdaudio_debug(uint32_t command);
void kdDumpAudioCommon(void);
void kdDumpAudioChannels(void);
void kdDumpInnerMute(uint8_t ch);
// Returns the number of failed checks.
uint32_t kdAudioHealthCheck(void);

}  // extern "C"

// Puts the upper layer's own records (print mask, country option, interrupt length, callbacks)
// back to their load-time values; kdAudioResetRecords calls it.
void kdAudioResetDriverRecords();
// The logger of the channel driver ("DeviceAudioUlbi"), asked again while it is null.
HYX_Logger* kdAudioUlbiLog();
