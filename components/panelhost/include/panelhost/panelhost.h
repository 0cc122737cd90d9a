// libpanelhost: the flat interface through which the main program's display layer and splashset
// drive the display side (inputs and sources, the composite output, picture quality, the audio
// driver, registers). Every entry runs in the caller's process and on the caller's thread.
//
// Calling order:
//   VexoClientInit("./Misc/database.Mvb", 1, panel, 0);   // once; 1 when the display side is up
//   VexoSetMPSource(fd, source, 0, 0); BexaAudioSetAttr(74, 1); ...
//   VexoClientFinal();                                     // the library may be started again
//
// An entry traces itself on the logger "DisplayAPI" (FINE "<entry> IN" / "<entry> OUT"), finds the
// component it needs by module name through the module service that VexoClientInit created (a
// failure logs "GetModule <name> failed" at FATAL and ends the entry with its failure value: 0, or
// nothing), takes the process-wide display lock (hyx_vexo_sem_request, recursive) around its
// component calls or register sequence, and translates codes between the caller's and the
// components'. The audio entries log on "AudioDrv". No entry throws; the display lock is free
// again when an entry returns.
//
// Conventions of the arguments: `handle` is the caller's handle (the display layer passes its
// socket), which the library ignores. Codes (sources, channels, signals, outputs, flags) arrive as
// 32-bit words of which only the low byte counts unless an entry says 16 bits. Outputs: 0 the
// main picture, 1 the sub picture, 2 the analog composite output.
//
// Threads: any thread may call any entry after VexoClientInit has returned; VexoClientInit and
// VexoClientFinal run alone (the caller waits for its start-up thread before the other entries).
#pragma once

#include <stdint.h>

#include "display/audio.h"
#include "display/device.h"
#include "display/hxd_handler.h"

#define PANELHOST_EXPORT __attribute__((visibility("default")))

// A handler of the HDMI input's hot-plug line (the port) and of its equaliser toggle.
typedef void (*TVexoHotPlugHandler)(uint8_t port);
typedef void (*TVexoEQToggleHandler)(void);
// A vertical-sync callback, called with its data once a frame on the message manager's thread.
typedef void (*TVexoVsyncCallback)(void* data);
// Callbacks of entries that keep nothing.
typedef void (*TVexoUnusedCallback)(void);

extern "C" {

// ------------------------------------------------------------------ start-up and shut-down

// Opens the chip connection, starts the component runtime, creates the module service, loads the
// settings database (`database`, else "/opt/Mvb/database.Mvb") with the records of `panel`, resets
// the video processor, starts the picture-quality algorithms, the audio driver, the timer service
// and the message manager, installs a hot-plug handler given before and writes the chip's start-up
// registers. 1 on success, 0 on failure (what was done stays done; a second call reuses the module
// service). `unused1` and `unused2` are ignored.
PANELHOST_EXPORT int32_t VexoClientInit(const char* database, uint32_t unused1, int32_t panel, uint32_t unused2);
// Releases the module service (its modules are deactivated), closes the chip connection, ends the
// runtime's initialisation, frees the module helper and forgets every pointer cached from the
// service. 0.
PANELHOST_EXPORT int32_t VexoClientFinal(void);

// ------------------------------------------------------------------ frame

// The module service VexoClientInit created; null before it and after VexoClientFinal.
PANELHOST_EXPORT TIModuleService* GetModuleService(void);
// The attribute database's default value of an attribute (without the display lock): the
// handler's answer (1 done, 0 not); 0 when "hyx.hxdhandler" is missing (the value untouched).
PANELHOST_EXPORT int32_t VexoGetDefaultAttr(uint16_t attribute, uint32_t* value);
PANELHOST_EXPORT int32_t VexoSetDefaultAttr(uint16_t attribute, uint32_t value);
// Writes the UMAC agent's module ("dwUMACAgent") and forgets its current state.
PANELHOST_EXPORT void VexoUMACAgentInitial(void);

// Entries that only trace (the getters return 0).
PANELHOST_EXPORT void kdSetHDMIHotPlugHandler(TVexoHotPlugHandler handler);
PANELHOST_EXPORT void VexoSetTTWindow(uint8_t on);
PANELHOST_EXPORT void VexoSetDVMode(int handle, uint32_t mode);
PANELHOST_EXPORT void VexoSetDVVM(int handle, uint32_t mode);
PANELHOST_EXPORT void VexoSetWhiteBalance(int handle, uint32_t value);
PANELHOST_EXPORT void VexoSetScart2Out(int handle, uint32_t source);
PANELHOST_EXPORT uint32_t VexoGetCVBSNoise(int handle);
PANELHOST_EXPORT void VexoSetAFDMode(int handle, uint32_t mode);
PANELHOST_EXPORT void VexoConfigFunction(int handle, uint32_t function, uint32_t on);
PANELHOST_EXPORT void VexoSetBlackLevel(int handle, uint32_t level);
PANELHOST_EXPORT void VexoAutoCalibration(int handle, uint32_t value);
PANELHOST_EXPORT void VexoAutoTuneWhiteBalance(int handle, uint32_t value);
PANELHOST_EXPORT void VexoSetVGAClock(int handle, uint32_t clock);
PANELHOST_EXPORT uint32_t VexoGetVGAClock(int handle);
PANELHOST_EXPORT void VexoSetVGAPhase(int handle, uint32_t phase);
PANELHOST_EXPORT uint32_t VexoGetVGAPhase(int handle);
PANELHOST_EXPORT void SetDVSetManualAPL(int handle, uint32_t first, uint32_t second);
PANELHOST_EXPORT void VexoGetWindowLocation(int handle, uint32_t value);
PANELHOST_EXPORT void VexoInitVBI(int handle, uint32_t value);
PANELHOST_EXPORT void VexoSetNoSignalBlueScreen(int handle, uint32_t first, uint32_t second);

// ------------------------------------------------------------------ code maps (pure functions)

// Signal code to signal item (0x20000 when unknown).
PANELHOST_EXPORT uint32_t SignalMapToHXD(uint32_t signal);
// Signal code to the composite output's signal item (0xFFFFFFFF when unknown).
PANELHOST_EXPORT uint32_t CVBSOutSignalMapToHXD(uint32_t signal);
// Source number to channel code (255 when unknown: callers stop).
PANELHOST_EXPORT uint32_t SourceMapToChannel(uint32_t source);
// Channel code to input channel item (0 when unknown).
PANELHOST_EXPORT uint32_t ChannelMapToHXD(uint32_t channel);
// Source number to the composite output's input item (0xB0014, no input, when unknown).
PANELHOST_EXPORT uint32_t CVBSOutInputChannelMapToHXD(uint32_t source);
// Output number to the composite output's channel item (0xFFFFFFFF when unknown).
PANELHOST_EXPORT uint32_t CVBSOutOutputChannelMapToHXD(uint32_t output);
// The user's contrast 45 to 274 onto 0 to 511 (inputs below 45 give 0); 1.
PANELHOST_EXPORT int32_t CONTRAST_MapUICurve(uint32_t* out, const uint32_t* in);

// ------------------------------------------------------------------ source selection

PANELHOST_EXPORT void VexoSetMPSource(int handle, uint32_t source, uint32_t unused1, uint32_t unused2);
PANELHOST_EXPORT void VexoSetPIPSource(int handle, uint32_t source, uint32_t unused1, uint32_t unused2);
PANELHOST_EXPORT void VexoSetDisplaySwap(int handle, uint32_t unused1, uint32_t unused2);
// The tuner of `kind` (1 analog, other digital) changed: `rf` the RF input is selected, `change`
// the channel changed, `signal` the colour system expected (signal code).
PANELHOST_EXPORT void VexoSetRFInputer(int handle, uint32_t unused, uint32_t rf, uint32_t change, uint32_t kind,
                                       uint32_t signal);
// A digital channel change starts (`done` 0): the MPEG path forgets its timing.
PANELHOST_EXPORT void VexoSetDTVChannelChange(int handle, uint32_t done);
// Colour 0xSSRRGGBB: a non-zero switch byte SS covers the output with the colour, zero uncovers.
PANELHOST_EXPORT void VexoSetScreenCoverColor(int handle, uint32_t output, uint32_t color);
PANELHOST_EXPORT uint8_t VexoGetSyncPolarity(int handle, uint32_t output);
PANELHOST_EXPORT void VexoSetVeltraModeDetectFun(TFetchMpegFormat fetch, uint32_t output);

// ------------------------------------------------------------------ composite output

PANELHOST_EXPORT void VexoSetCVBSOutSource(int handle, uint32_t output, uint32_t source);
PANELHOST_EXPORT void VexoSetCVBSOutSignal(int handle, uint32_t signal);
PANELHOST_EXPORT void VexoSetCVBSOutMuteOn(uint32_t output);
PANELHOST_EXPORT void VexoSetCVBSOutMuteOff(uint32_t output, uint32_t channel);
PANELHOST_EXPORT void VexoInitWSS625Out(void);
PANELHOST_EXPORT void VexoSetWSS625Out(uint32_t on);
PANELHOST_EXPORT void VexoInitTTOut(void);
PANELHOST_EXPORT void VexoSetTTOut(uint32_t on);
// Bit 0: SCART 1 status; bit 4 and bit 6: the two status inputs of the second connector.
PANELHOST_EXPORT uint8_t VexoGetScartChannelStatus(void);

// ------------------------------------------------------------------ data-broadcast graphics, HDMI, MEMC

PANELHOST_EXPORT void VexoSetMHEGOSDPlane(uint32_t plane);
PANELHOST_EXPORT void VexoSetMHEGOSDAddr(int handle, uint32_t address);
PANELHOST_EXPORT void VexoMHEGOnOff(int handle, uint32_t on);
PANELHOST_EXPORT void VexoBMLOnOff(int handle, uint32_t on);
// The byte address of OSD plane 0 to 3; 0 for another plane.
PANELHOST_EXPORT uint32_t VexoGetMHEGOSDAddr(uint32_t plane);
// Before VexoClientInit the handler is kept and installed by it.
PANELHOST_EXPORT void VexoSetHDMIHotPlug(TVexoHotPlugHandler handler);
PANELHOST_EXPORT void VexoSetHDMIEQToggle(TVexoEQToggleHandler handler);
PANELHOST_EXPORT void VexoSetMEMCLevel(uint32_t mode);
// The motion-compensation mode into "hyx.quality.memc"; the caller holds the display lock.
PANELHOST_EXPORT void SetMEMCMode(uint32_t mode);

// ------------------------------------------------------------------ registers, ADC, gamma, I2C

PANELHOST_EXPORT uint8_t VexoReadRegister(int handle, uint32_t page, uint32_t reg);
// Mask 0xFF writes the value, any other mask changes only the masked bits.
PANELHOST_EXPORT void VexoWriteRegister(int handle, uint32_t page, uint32_t reg, uint32_t mask, uint32_t value);
PANELHOST_EXPORT uint8_t VexoDevI2CReadRegister(int handle, uint32_t device, uint32_t reg);
PANELHOST_EXPORT void VexoDevI2CWriteRegister(int handle, uint32_t device, uint32_t reg, uint32_t value);
PANELHOST_EXPORT void VexoGetADCRGBGain(int handle, uint8_t* red, uint8_t* green, uint8_t* blue);
PANELHOST_EXPORT void VexoSetADCRGBGain(int handle, uint32_t red, uint32_t green, uint32_t blue);
PANELHOST_EXPORT void VexoGetADCRGBOffset(int handle, uint16_t* red, uint16_t* green, uint16_t* blue);
// 10-bit offsets.
PANELHOST_EXPORT void VexoSetADCRGBOffset(int handle, uint32_t red, uint32_t green, uint32_t blue);
// Items 0 to 2 the second stage's gains (9 bits), 3 to 5 its offsets (10 bits); output 0 only.
PANELHOST_EXPORT void VexoSet2ndRGBGainOffset(int handle, uint32_t output, uint32_t item, uint32_t value);
PANELHOST_EXPORT void VexoSetBorderColor(int handle, uint32_t color, uint32_t enable);
// Eight colour-adjust bytes of the output.
PANELHOST_EXPORT void VexoGetColorAdjust(int handle, uint32_t output, uint8_t* out);
PANELHOST_EXPORT uint32_t VexoGetFBAddress(uint32_t index);
PANELHOST_EXPORT void VexoSetFBAddr(uint32_t plane, uint32_t address);
// Three tables of 1024 entries (the low 16 bits of each word count), one per colour channel.
PANELHOST_EXPORT void VexoWriteGammaArray(const uint32_t* tables);
// 1 when the blanking flag cleared within `timeoutMs`, else 0. The caller holds the display lock.
PANELHOST_EXPORT int32_t WaitDisplayVBlank(uint32_t timeoutMs);
PANELHOST_EXPORT uint16_t VexoGetParvoNoiseLevel(void);
PANELHOST_EXPORT void VexoResetParvo(void);
PANELHOST_EXPORT void kdWriteRegTableExID(uint16_t table, uint16_t column);

// ------------------------------------------------------------------ audio driver

// The settings start-up hands the module service to the audio entries.
PANELHOST_EXPORT void AudioDrvActivate(TIModuleService* service);
// Looks the audio driver up once, so that later calls find it cached.
PANELHOST_EXPORT void BexaAudioDrvInit(uint32_t unused);
PANELHOST_EXPORT void BexaAudioSetAttr(uint32_t attribute, uint32_t value);
// Sets *value to 0 first: it stays 0 when the audio driver is missing.
PANELHOST_EXPORT void BexaAudioGetAttr(uint32_t attribute, uint32_t* value);
PANELHOST_EXPORT void AudProjectSetAttr(uint32_t attribute, uint32_t value);
PANELHOST_EXPORT void AudProjectGetAttr(uint32_t attribute, uint32_t* value);
// The same without the display lock.
PANELHOST_EXPORT void VEXOAudProjectSetAttr(uint32_t attribute, uint32_t value);
PANELHOST_EXPORT void VEXOAudProjectGetAttr(uint32_t attribute, uint32_t* value);
PANELHOST_EXPORT void AudProjectSetLimitVolume(uint32_t status);
PANELHOST_EXPORT void kdAudioInstallNotifier(TAudioNotifierFunc notifier);
PANELHOST_EXPORT void kdAudioInstallStreamhubCallBackExt(TSOCDataFunc callback);
PANELHOST_EXPORT void kdAudioWriteBackToLipSyncExt(uint8_t* data, uint32_t size, const TOVEXOAUDINFO* info);
// Entries that do nothing.
PANELHOST_EXPORT void kdAudioWriteBackToLipSync(void);
PANELHOST_EXPORT void kdAudioInstallStreamhubCallBack(TVexoUnusedCallback callback);
PANELHOST_EXPORT void kdAudioInstallFreqChangeNotifier(TVexoUnusedCallback callback);
PANELHOST_EXPORT void kdAudioInstallDataFormatchangeNotifier(TVexoUnusedCallback callback);
PANELHOST_EXPORT void VexoSetAudioDataFormatchangeHandler(TVexoUnusedCallback handler);
PANELHOST_EXPORT void VexoExtAudioDemoSpecify(uint32_t value);
PANELHOST_EXPORT int32_t kdAudioGetTvSystem(void);

// ------------------------------------------------------------------ settings database and services

// `path` when it names an existing file, else "/opt/Mvb/database.Mvb" when that exists, else null
// (logged). Both are system paths (placed under TV_ROOT on the PC).
PANELHOST_EXPORT const char* GetMvbFilePath(const char* path);
// Turns the panel's records of the settings tables into default attributes, named values of the
// module service and module writes. 0, or 0x80004005 where the load stopped (logged).
PANELHOST_EXPORT int32_t InitMvbXXData(TIHXDHandler* handler, TIModuleService* service, int32_t panel);
PANELHOST_EXPORT int32_t ServerInitMemory(TIHXDHandler* handler, uint32_t panelRow, uint32_t* moduleValue,
                                          uint32_t* attr8Value);
PANELHOST_EXPORT int32_t ServerInitAudioIDs(TIHXDHandler* handler);
// Chooses the memory-settings record for a later VexoClientInit; 1.
PANELHOST_EXPORT int32_t VexoSetMemorySize(uint32_t size);
// Selects the platform record of the ADC multiplexer table: 1 found and applied, else 0.
PANELHOST_EXPORT int32_t VexoSetADCMuxType(uint16_t platformIndex);
// 1, or 0 when the message manager cannot be had.
PANELHOST_EXPORT int32_t VexoInstallVsyncCallback(TVexoVsyncCallback callback, void* data);
PANELHOST_EXPORT int32_t VexoUninstallVsyncCallback(TVexoVsyncCallback callback, void* data);
// "HYX System library V<major>.<minor>, HYX Display library V1.4" in a static buffer that every
// call overwrites.
PANELHOST_EXPORT const char* VexoGetVersion(void);
PANELHOST_EXPORT void VexoSetLogLevel(const char* logger, const char* level);
PANELHOST_EXPORT int32_t RegisterZUNO(void);

}  // extern "C"
