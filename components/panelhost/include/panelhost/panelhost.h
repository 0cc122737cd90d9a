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

#include <stddef.h>
#include <stdint.h>

#include "display/audio.h"
#include "display/device.h"
#include "display/hxd_handler.h"
#include "display/image.h"
#include "display/mpeg_format.h"
#include "remotelink/ticec.h"

#define PANELHOST_EXPORT __attribute__((visibility("default")))

// A handler of the HDMI input's hot-plug line (the port) and of its equaliser toggle.
typedef void (*TVexoHotPlugHandler)(uint8_t port);
typedef void (*TVexoEQToggleHandler)(void);
// A vertical-sync callback, called with its data once a frame on the message manager's thread.
typedef void (*TVexoVsyncCallback)(void* data);
// Callbacks of entries that keep nothing.
typedef void (*TVexoUnusedCallback)(void);
// Signal handlers, called by the components: before an output's signal changes (1 the main
// picture, 0 the sub picture), after it changed (the same, then the new signal in the caller's
// code), and when the HDMI input turns HDMI (1) or DVI (0).
typedef void (*TVexoSignalChangingHandler)(int output);
typedef void (*TVexoSignalChangedHandler)(int output, int signal);
typedef void (*TVexoHDMIToFromDVIHandler)(int isHDMI);

// What VexoGetHDMIStatus fills: 20 bytes, zeros where no HDMI device answers.
struct TVexoHDMIStatus {
  uint8_t isHDMI;  // 1 HDMI, 0 DVI
  uint32_t videoFormat;
  uint32_t audioSampleRate;
  uint8_t audioFormat;
  uint8_t reserved[7];
};
static_assert(sizeof(TVexoHDMIStatus) == 20, "the HDMI status record is 20 bytes");

// A window's place as the chip holds it. `Selector` (set by the caller) is the window number 0 to
// 10: 2 the main picture's capture window, 8 the display timing window (splashset reads it).
struct VexoWindowPosition {
  uint8_t Selector;
  int16_t X;
  uint16_t Width;
  int16_t Y;
  uint16_t Height;
};

// The data-broadcast logical window as the display layer gives it: Left, Right, Top and Bottom the
// logical window, ViewWidth and ViewHeight the full display size. Copied by value to the window
// manager.
struct VexoBMLArea {
  uint16_t Reserved;
  int16_t Left;
  uint16_t Right;
  int16_t Top;
  uint16_t Bottom;
  uint16_t ViewWidth;
  uint16_t ViewHeight;
};

// The caller's display-clock handler (0 before the MPEG path's signal is re-applied, 1 after) and
// the hook called in between.
typedef void (*TVexoDispClkHandler)(int32_t on);
typedef void (*TVexoSignalHook)(void);

// The current timing as VexoGetCurrentTimingInfo gives it.
struct TVexoTimingInfo {
  uint32_t HFreq;
  uint16_t RefreshRate;  // Hz
  uint8_t Polarity;
};

// The basic picture settings as VexoGetPicture reads them from the chip.
struct TVexoPictureSetting {
  uint8_t ucSharpness;
  uint8_t ucSaturation;
  uint16_t ucContrast;    // 9 bits
  uint16_t ucBrightness;  // 10 bits
  uint16_t ucHue;         // 10 bits
};

// The teletext insertion buffer as VexoGetTTOutInfo gives it.
struct TVexoTTBufferInfo {
  uint32_t dwCount;  // entries of 772 bytes
  void* pBuffer;     // where the buffer is mapped in this process
};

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

// ------------------------------------------------------------------ signal handlers and status

// The colour system (signal item) that bit i of a detection mask enables; bit 7: all (0xFF).
PANELHOST_EXPORT extern const uint32_t dwParvoEnableMap[8];
// A null handler removes the installed one.
PANELHOST_EXPORT void VexoSetVideoSignalChangingHandler(TVexoSignalChangingHandler handler);
PANELHOST_EXPORT void VexoSetVideoSignalChangedHandler(TVexoSignalChangedHandler handler);
PANELHOST_EXPORT void VexoSetHDMIToFromDVIHandler(TVexoHDMIToFromDVIHandler handler);
PANELHOST_EXPORT void VexoSetHDMIFormat(int handle, uint32_t format);
// *mode: 1 when the main picture's HDMI device reports a sample rate; the result is always 0.
PANELHOST_EXPORT uint32_t VexoGetHDMIAudioMode(int handle, uint8_t* mode);
// The HDMI signal shown (main picture first) in the caller's code; 0 for none.
PANELHOST_EXPORT uint8_t VexoGetHDMIMode(int handle);
PANELHOST_EXPORT void VexoGetHDMIStatus(int handle, TVexoHDMIStatus* status);
PANELHOST_EXPORT void VexoGetHDMIorDVI(uint8_t* isHDMI);
// Mask bits per dwParvoEnableMap; above 0x40 every colour system is detected.
PANELHOST_EXPORT void VexoSetParvoDetectSignal(int handle, uint32_t mask);
PANELHOST_EXPORT uint8_t VexoGetParvoSignal(int handle);
// 0xFF when there is no analog decoder.
PANELHOST_EXPORT uint8_t VexoGetColorSystem(int handle);
PANELHOST_EXPORT uint8_t VexoGetParvoSync(int handle);
PANELHOST_EXPORT void VexoSetParvoDetectEnable(int handle, uint32_t flag);
PANELHOST_EXPORT void VexoSetParvoForceDetect(int handle, uint32_t flag);
PANELHOST_EXPORT uint8_t VexoGetSignalSyncStatus(uint32_t sub);
PANELHOST_EXPORT uint16_t VexoGetCRTCFrameRate(int handle);
// Free run off (0) or on for the main picture.
PANELHOST_EXPORT void VexoSyncLockEnable(int handle, uint32_t flag);

// ------------------------------------------------------------------ display information

// What an output shows, in the caller's codes; the layout is fixed (bytes 1 and 9 are never
// written).
struct InputerSignalInfo {
  uint8_t bSignal;        // the caller's signal code
  uint8_t reserved1;
  uint16_t wRawData;
  uint16_t wHSize;
  uint16_t wVSize;
  uint8_t bProgressive;   // non-zero: progressive scan
  uint8_t reserved9;
  uint16_t wRefreshRate;  // Hz
  uint8_t bMpegNR;
};
static_assert(offsetof(InputerSignalInfo, wRefreshRate) == 10 && offsetof(InputerSignalInfo, bMpegNR) == 12,
              "the caller declares the same layout");

// Output 0 reads the main picture, any other the sub picture. 0 when the source manager is
// missing or publishes no record.
PANELHOST_EXPORT uint8_t VexoGetProgressive(int handle, uint32_t output);
// The refresh rate in Hz (0 for a frame rate without one).
PANELHOST_EXPORT uint8_t VexoGetRefreshRate(int handle, uint32_t output);
// Waits up to `ms` for the next change of the record (without the display lock): 1 the main
// picture's, 2 the sub picture's, 0 none.
PANELHOST_EXPORT uint32_t VexoGetDispInfoUpdate(uint32_t ms);
// Fills *info from the output's record; untouched when the source manager, the output's device or
// the record is missing.
PANELHOST_EXPORT void VexoGetInputerSignal(int handle, uint32_t output, InputerSignalInfo* info);

// ------------------------------------------------------------------ blanking-interval data

// `sub`: 0 the main picture's slicer (register page 0), any other the sub picture's (page 3).
PANELHOST_EXPORT void VexoVBIOnOff(int handle, uint32_t on);  // does nothing
PANELHOST_EXPORT uint32_t VexoGetVBIMode(int handle);          // 0
// Pulses the slicer's reset bit; the display lock is free between the two writes.
PANELHOST_EXPORT void VexoResetVBI(int handle, uint32_t sub);
PANELHOST_EXPORT void VexoStartVBI(int handle, uint32_t sub);
PANELHOST_EXPORT void VexoStopVBI(int handle, uint32_t sub);
// The slicer's buffer offset and its two buffer addresses, in bytes. 0.
PANELHOST_EXPORT uint32_t VexoGetVBIOffset(uint32_t sub, uint32_t* offset);
PANELHOST_EXPORT uint32_t VexoGetVBIAddr(uint32_t sub, uint32_t* first, uint32_t* second);
// The caption slicer on or off.
PANELHOST_EXPORT void VexoEnableVBI(int handle, uint32_t flag);
// Clears `length` bytes of `buffer` and copies at most that many of the caption data held for the
// main picture (flag 0) or the sub picture; the slicer's byte count (low byte), 1 when the slicer
// is missing.
PANELHOST_EXPORT uint8_t VexoGetVBIData(int handle, uint8_t* buffer, uint32_t length, uint32_t unused, uint32_t flag);
PANELHOST_EXPORT void VexoIniTTX(int handle, uint32_t unused);
// The five VPS bytes (record bytes 2, 8, 9, 10, 11): 5, or 0 with *vps untouched when the slicer
// has none, 1 when the slicer is missing.
PANELHOST_EXPORT uint8_t VexoGetVPSData(int handle, uint8_t* vps);
// Line 6, 7 to 26 or 255 (all) to slicer data `type`.
PANELHOST_EXPORT void VexoEnableVBILine(int handle, uint32_t line, uint32_t type);
// The three raw WSS bytes of the main picture's analog or component input (cleared first): the
// decoder's answer, 0 when no decoder answered.
PANELHOST_EXPORT uint8_t VexoGetWSSRawData(int handle, uint8_t* data);

// ------------------------------------------------------------------ picture quality and calibration

// The user settings of the items "hyx.quality.<name>" (attr: the item's own number); the getters
// give 0 when the item is missing (16 bits, saturation and sharpness 8).
PANELHOST_EXPORT void VexoSetContrast(int handle, uint32_t attr, uint32_t value);
PANELHOST_EXPORT void VexoSetBrightness(int handle, uint32_t attr, uint32_t value);
PANELHOST_EXPORT void VexoSetSaturation(int handle, uint32_t attr, uint32_t value);
PANELHOST_EXPORT void VexoSetHue(int handle, uint32_t attr, uint32_t value);
PANELHOST_EXPORT void VexoSetSharpness(int handle, uint32_t attr, uint32_t value);
PANELHOST_EXPORT uint16_t VexoGetContrast(int handle, uint32_t attr);
PANELHOST_EXPORT uint16_t VexoGetBrightness(int handle, uint32_t attr);
PANELHOST_EXPORT uint16_t VexoGetHue(int handle, uint32_t attr);
PANELHOST_EXPORT uint8_t VexoGetSaturation(int handle, uint32_t attr);
PANELHOST_EXPORT uint8_t VexoGetSharpness(int handle, uint32_t attr);
PANELHOST_EXPORT void VexoSetContrastByHSCB(int handle, uint32_t a, uint32_t b, uint32_t c);
PANELHOST_EXPORT void VexoSetBrightnessByHSCB(int handle, uint32_t a, uint32_t b, uint32_t c);
// Hue and saturation bytes, then the low bytes of the other two.
PANELHOST_EXPORT void VexoSetHueSatByHSCB(int handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// 0 for none, or 0x01000000 plus the 24-bit colour.
PANELHOST_EXPORT void VexoSetScreenColor(int handle, uint32_t color);
// Commands 1, 3, 4, 5, 7, 12, 20, 21, 22 and 44 switch one picture function; 24, 45 and 46 the
// backlight; any other nothing.
PANELHOST_EXPORT void VexoSetPictureCmd(int handle, uint32_t command, uint32_t setting);
// Attribute 0 dynamic backlight on/off (re-sends the last attribute 15), 1, 6, 8, 13, 14, 15 the
// backlight's parameters; any other nothing.
PANELHOST_EXPORT void VexoBackLightSetAttr(uint32_t attr, uint32_t value);
PANELHOST_EXPORT void VexoSetDCILevel(int handle, uint32_t level);
PANELHOST_EXPORT void VexoSetFilmMode(int handle, uint32_t kind, uint32_t on);
// A request equal to the last one does nothing.
PANELHOST_EXPORT void VexoSetVideoFreeze(int handle, uint32_t output, uint32_t freeze);
// ADC calibration targets (first, second, third component). The first calibration call after
// start only binds the calibration item; the calls take effect from the next one on.
PANELHOST_EXPORT void VexoCalibGetPCTarget(uint8_t* first, uint8_t* second, uint8_t* third);
PANELHOST_EXPORT void VexoCalibGetYpbprTarget(uint8_t* first, uint8_t* second, uint8_t* third);
PANELHOST_EXPORT void VexoCalibGetSCARTTarget(uint8_t* first, uint8_t* second, uint8_t* third);
PANELHOST_EXPORT void VexoCalibGetPCTargetYUV(uint8_t* first, uint8_t* second, uint8_t* third);
PANELHOST_EXPORT void VexoCalibSetPCTarget(uint32_t first, uint32_t second, uint32_t third);
PANELHOST_EXPORT void VexoCalibSetYpbprTarget(uint32_t first, uint32_t second, uint32_t third);
PANELHOST_EXPORT void VexoCalibSetSCARTTarget(uint32_t first, uint32_t second, uint32_t third);
PANELHOST_EXPORT void VexoCalibSetSCARTTargetYUV(uint32_t first, uint32_t second, uint32_t third);
// Channel 0 to 2 (3 or more: logged, nothing done); the channel's resulting gains.
PANELHOST_EXPORT void VexoCalibTune(uint32_t channel, uint32_t mode, uint8_t* first, uint8_t* second, uint8_t* third);

// ------------------------------------------------------------------ HDMI-CEC

// One entry per operation of the CEC component "hyx.cec" (remotelink/ticec.h), with the same
// arguments, its result narrowed to the entry's width; when the component is missing: 1 (0 for
// GetStat_ChkDevOnline, CheckNewSourceNotify and the device masks, 0xFF for the port lookups).
// GetCurLogicAddrOnPort writes the address to *la and returns 0. SetMenuLang sends the three
// characters at `lang` to every device and keeps them as the set's own (null: 1, nothing sent).
// GetInfoUpdate waits for the link without the display lock.
// The open flags (one at a time) and the name cursor are the library's own; GetLAByIndex counts
// present devices from 0, lowest address first (0 found, 1 none); GetOSDNameNext fetches the
// name at or after the cursor into a 15-byte buffer (0 fetched, 1 none, the cursor back at 1).
PANELHOST_EXPORT uint8_t VexoCEC_EnableCEC(uint8_t on);
PANELHOST_EXPORT uint8_t VexoCEC_NotifyHDMI(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_StandbyDevice(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_EnableAutoOff(uint8_t on);
PANELHOST_EXPORT uint8_t VexoCEC_GetDeviceMenuLang(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_GetDevicePhysicalAddr(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_GetVendorID(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_SendVendorRCRelease(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_UserControlReleased(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_GetPowerStatus(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_SetPowerStatus(uint8_t status);
PANELHOST_EXPORT uint8_t VexoCEC_ChkDevOnline(uint8_t all);
PANELHOST_EXPORT uint8_t VexoCEC_NotifyNonHDMI(void);
PANELHOST_EXPORT uint8_t VexoCEC_GetCECVersion(void);
PANELHOST_EXPORT uint8_t VexoCEC_DisconnectSubMCU(void);
PANELHOST_EXPORT uint8_t VexoCEC_CheckPendingUCPT(void);
PANELHOST_EXPORT uint8_t VexoCEC_SetTunerStep(uint8_t la, uint8_t up);
PANELHOST_EXPORT uint8_t VexoCEC_BookTunerStatusChange(uint8_t la, uint8_t request);
PANELHOST_EXPORT uint8_t VexoCEC_SetDeckPlayMode(uint8_t la, uint8_t mode);
PANELHOST_EXPORT uint8_t VexoCEC_DeckControl(uint8_t la, uint8_t mode);
PANELHOST_EXPORT uint8_t VexoCEC_BookDeckStatusChange(uint8_t la, uint8_t request);
PANELHOST_EXPORT uint8_t VexoCEC_SendVendorRCPress(uint8_t la, TVendorRC* key);
PANELHOST_EXPORT uint8_t VexoCEC_SendVendorCmdByVI(uint8_t la, TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCEC_SendVendorCmdByLA(uint8_t la, TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCEC_GetVendorRemoteKey(TVendorRC* key);
PANELHOST_EXPORT uint8_t VexoCEC_GetVendorCmd(TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCEC_GetPacket(TCECPacket* packet);
PANELHOST_EXPORT uint8_t VexoCEC_HandleMessage(TCECPacket* packet);
PANELHOST_EXPORT uint8_t VexoCEC_GetTvMenuLangCode(TLangCode* code);
PANELHOST_EXPORT uint8_t VexoCEC_GetRecordNotify(uint8_t* la);
PANELHOST_EXPORT uint8_t VexoCEC_GetResponse(TResponse* response);
PANELHOST_EXPORT uint8_t VexoCEC_SetTVVendorID(TVendorID id);
PANELHOST_EXPORT uint8_t VexoCEC_FindVendorDev(TVendorID id);
PANELHOST_EXPORT uint8_t VexoCEC_SetTvMenuLangCode(TLangCode code);
PANELHOST_EXPORT uint8_t VexoCEC_RecordSource(TRecordSource source);
PANELHOST_EXPORT uint8_t VexoCEC_SelectDigitalService(uint8_t la, TDigtalSrvIdt id);
PANELHOST_EXPORT uint8_t VexoCEC_SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id);
PANELHOST_EXPORT uint8_t VexoCEC_UserControlPressed(uint8_t la, uint8_t key, uint8_t* operand);
PANELHOST_EXPORT uint8_t VexoCEC_EnablePingDevices(uint8_t flag, uint16_t mask);
PANELHOST_EXPORT uint8_t VexoCEC_InitPortPhysicalAddr(uint16_t pa, uint8_t port);
PANELHOST_EXPORT uint8_t VexoCEC_RoutingChange(uint16_t from, uint16_t to);
PANELHOST_EXPORT uint8_t VexoCEC_GetOSDName(uint8_t* name, uint8_t la);
PANELHOST_EXPORT uint8_t VexoCEC_GetOSDStrNotify(uint8_t* text, uint8_t* name);
PANELHOST_EXPORT uint8_t VexoCEC_ConnectSubMCU(const char* name, uint32_t value);
PANELHOST_EXPORT uint8_t VexoCEC_GetStat_ChkDevOnline(void);
PANELHOST_EXPORT uint8_t VexoCEC_CheckNewSourceNotify(uint8_t* port, uint8_t* la);
PANELHOST_EXPORT uint16_t VexoCEC_GetAllDevices(void);
PANELHOST_EXPORT uint16_t VexoCEC_FindDeviceOnPort(uint8_t port);
PANELHOST_EXPORT uint16_t VexoCEC_FindTypeOnPort(uint8_t type, uint8_t port);
PANELHOST_EXPORT uint8_t VexoCEC_GetPortByName(const char* name);
PANELHOST_EXPORT uint8_t VexoCEC_GetPortByPA(uint16_t pa);
PANELHOST_EXPORT uint8_t VexoCEC_GetPortByLA(uint8_t la);
PANELHOST_EXPORT uint32_t VexoCEC_GetInfoUpdate(tagPAYLOAD* payload, int32_t ms);
PANELHOST_EXPORT void VexoCEC_DelayCECHideOsd(uint16_t ms);
PANELHOST_EXPORT uint8_t VexoCEC_GetCurLogicAddrOnPort(uint8_t port, uint8_t* la);
PANELHOST_EXPORT uint8_t VexoCEC_SetMenuLang(const char* lang);
PANELHOST_EXPORT uint8_t VexoCEC_Init(void);
PANELHOST_EXPORT uint32_t VexoCEC_MenuCtrl_IsOpen(void);
PANELHOST_EXPORT uint32_t VexoCEC_DeckCtrl_IsOpen(void);
PANELHOST_EXPORT uint32_t VexoCEC_DeckPlay_IsOpen(void);
PANELHOST_EXPORT void VexoCEC_SetMenuCtrlStatus(uint8_t open);
PANELHOST_EXPORT void VexoCEC_SetDeckCtrlStatus(uint8_t open);
PANELHOST_EXPORT void VexoCEC_SetDeckPlayStatus(uint8_t open);
PANELHOST_EXPORT void VexoCEC_SetDeviceBegin(void);
PANELHOST_EXPORT uint32_t VexoCEC_GetLAByIndex(uint8_t* la, uint8_t index);
PANELHOST_EXPORT uint8_t VexoCEC_GetDeviceNumber(void);
PANELHOST_EXPORT uint8_t VexoCEC_GetOSDNameNext(uint8_t* name);
PANELHOST_EXPORT uint8_t VexoCEC_GetOSDNameByIdx(uint8_t index, uint8_t* name);

// The forwarding layer: the same entries under "VexoCEC" without the underscore (no lock, no trace
// of their own), except DelayCECHideOsd and VexoGetCECInfoUpdate (which first sleeps 2000 ms);
// ConnectSubMCU and DisconnectSubMCU have none.
PANELHOST_EXPORT uint8_t VexoCECEnableCEC(uint8_t on);
PANELHOST_EXPORT uint8_t VexoCECNotifyHDMI(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECStandbyDevice(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECEnableAutoOff(uint8_t on);
PANELHOST_EXPORT uint8_t VexoCECGetDeviceMenuLang(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECGetDevicePhysicalAddr(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECGetVendorID(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECSendVendorRCRelease(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECUserControlReleased(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECGetPowerStatus(uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECSetPowerStatus(uint8_t status);
PANELHOST_EXPORT uint8_t VexoCECChkDevOnline(uint8_t all);
PANELHOST_EXPORT uint8_t VexoCECNotifyNonHDMI(void);
PANELHOST_EXPORT uint8_t VexoCECGetCECVersion(void);
PANELHOST_EXPORT uint8_t VexoCECCheckPendingUCPT(void);
PANELHOST_EXPORT uint8_t VexoCECSetTunerStep(uint8_t la, uint8_t up);
PANELHOST_EXPORT uint8_t VexoCECBookTunerStatusChange(uint8_t la, uint8_t request);
PANELHOST_EXPORT uint8_t VexoCECSetDeckPlayMode(uint8_t la, uint8_t mode);
PANELHOST_EXPORT uint8_t VexoCECDeckControl(uint8_t la, uint8_t mode);
PANELHOST_EXPORT uint8_t VexoCECBookDeckStatusChange(uint8_t la, uint8_t request);
PANELHOST_EXPORT uint8_t VexoCECSendVendorRCPress(uint8_t la, TVendorRC* key);
PANELHOST_EXPORT uint8_t VexoCECSendVendorCmdByVI(uint8_t la, TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCECSendVendorCmdByLA(uint8_t la, TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCECGetVendorRemoteKey(TVendorRC* key);
PANELHOST_EXPORT uint8_t VexoCECGetVendorCmd(TVendorCmd* command);
PANELHOST_EXPORT uint8_t VexoCECGetPacket(TCECPacket* packet);
PANELHOST_EXPORT uint8_t VexoCECHandleMessage(TCECPacket* packet);
PANELHOST_EXPORT uint8_t VexoCECGetTvMenuLangCode(TLangCode* code);
PANELHOST_EXPORT uint8_t VexoCECGetRecordNotify(uint8_t* la);
PANELHOST_EXPORT uint8_t VexoCECGetResponse(TResponse* response);
PANELHOST_EXPORT uint8_t VexoCECSetTVVendorID(TVendorID id);
PANELHOST_EXPORT uint8_t VexoCECFindVendorDev(TVendorID id);
PANELHOST_EXPORT uint8_t VexoCECSetTvMenuLangCode(TLangCode code);
PANELHOST_EXPORT uint8_t VexoCECRecordSource(TRecordSource source);
PANELHOST_EXPORT uint8_t VexoCECSelectDigitalService(uint8_t la, TDigtalSrvIdt id);
PANELHOST_EXPORT uint8_t VexoCECSelectAnalogService(uint8_t la, TAnalogVirtualSrvID id);
PANELHOST_EXPORT uint8_t VexoCECUserControlPressed(uint8_t la, uint8_t key, uint8_t* operand);
PANELHOST_EXPORT uint8_t VexoCECEnablePingDevices(uint8_t flag, uint16_t mask);
PANELHOST_EXPORT uint8_t VexoCECInitPortPhysicalAddr(uint16_t pa, uint8_t port);
PANELHOST_EXPORT uint8_t VexoCECRoutingChange(uint16_t from, uint16_t to);
PANELHOST_EXPORT uint8_t VexoCECGetOSDName(uint8_t* name, uint8_t la);
PANELHOST_EXPORT uint8_t VexoCECGetOSDStrNotify(uint8_t* text, uint8_t* name);
PANELHOST_EXPORT uint8_t VexoCECGetStat_ChkDevOnline(void);
PANELHOST_EXPORT uint8_t VexoCECCheckNewSourceNotify(uint8_t* port, uint8_t* la);
PANELHOST_EXPORT uint16_t VexoCECGetAllDevices(void);
PANELHOST_EXPORT uint16_t VexoCECFindDeviceOnPort(uint8_t port);
PANELHOST_EXPORT uint16_t VexoCECFindTypeOnPort(uint8_t type, uint8_t port);
PANELHOST_EXPORT uint8_t VexoCECGetPortByName(const char* name);
PANELHOST_EXPORT uint8_t VexoCECGetPortByPA(uint16_t pa);
PANELHOST_EXPORT uint8_t VexoCECGetPortByLA(uint8_t la);
PANELHOST_EXPORT uint32_t VexoGetCECInfoUpdate(tagPAYLOAD* payload, int32_t ms);
PANELHOST_EXPORT void DelayCECHideOsd(uint16_t ms);
PANELHOST_EXPORT uint8_t VexoCECGetCurLogicAddrOnPort(uint8_t port, uint8_t* la);
PANELHOST_EXPORT uint8_t VexoCECSetMenuLang(const char* lang);
PANELHOST_EXPORT uint8_t VexoCECInit(void);
PANELHOST_EXPORT uint32_t VexoCECMenuCtrl_IsOpen(void);
PANELHOST_EXPORT uint32_t VexoCECDeckCtrl_IsOpen(void);
PANELHOST_EXPORT uint32_t VexoCECDeckPlay_IsOpen(void);
PANELHOST_EXPORT void VexoCECSetMenuCtrlStatus(uint8_t open);
PANELHOST_EXPORT void VexoCECSetDeckCtrlStatus(uint8_t open);
PANELHOST_EXPORT void VexoCECSetDeckPlayStatus(uint8_t open);
PANELHOST_EXPORT void VexoCECSetDeviceBegin(void);
PANELHOST_EXPORT uint32_t VexoCECGetLAByIndex(uint8_t* la, uint8_t index);
PANELHOST_EXPORT uint8_t VexoCECGetDeviceNumber(void);
PANELHOST_EXPORT uint8_t VexoCECGetOSDNameNext(uint8_t* name);
PANELHOST_EXPORT uint8_t VexoCECGetOSDNameByIdx(uint8_t index, uint8_t* name);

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
// Tells the components that the composite output's agent runs (the agent message with 1).
PANELHOST_EXPORT void VexoInitCVBSOutInternel(int handle);
// VBI insertion in the demux driver on and off (nothing but a FATAL log without the driver).
PANELHOST_EXPORT void VexoStartVBIInsert(void);
PANELHOST_EXPORT void VexoStopVBIInsert(void);
// Sets up teletext and WSS insertion on the composite output: 1, or 0 without the demux driver.
PANELHOST_EXPORT uint32_t VexoVBI625OutInit(void);
// Sets up insertion and gives the driver's teletext insertion buffer (entries of 772 bytes) as
// mapped into this process. The buffer is mapped once and kept for the process while the driver
// answers the same; without a driver, without a buffer, with a bad entry count (0 or above 4096)
// or when the mapping fails the record is not written.
PANELHOST_EXPORT void VexoGetTTOutInfo(TVexoTTBufferInfo* info);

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
// The value is pointer-sized: attribute 129 carries the address of the lip-sync data block.
PANELHOST_EXPORT void BexaAudioSetAttr(uint32_t attribute, uintptr_t value);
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

// ------------------------------------------------------------------ MPEG video path

// Programs the MPEG path's device from a decoded format when an output shows it (the caller holds
// the display lock): the format's values, then the signal re-applied between the display-clock
// handler's 0 and 1, the main picture's style kept.
PANELHOST_EXPORT void SetVeltraMode(tagMpegFormat format);
// The same under the display lock, logged first; `decoder` is only logged.
PANELHOST_EXPORT void VexoSetVeltraProMode(int handle, uint32_t decoder, tagMpegFormat format);
PANELHOST_EXPORT void VexoSetVeltraMode(int handle, uint32_t decoder, tagMpegFormat format);
// Either may be null (none).
PANELHOST_EXPORT void VexoSetMPEGDispClkHandler(TVexoDispClkHandler handler, TVexoSignalHook hook);
// Source 0x81 or 0x82 (the MPEG decoders), unless the debug flag is set: the ready flag of the MPEG
// path on each picture that shows it; enabling on the main picture also turns the chip's outputs
// on and sets MEMC mode 3.
PANELHOST_EXPORT void VexoVeltraProDisplayEnable(int handle, uint32_t source, uint32_t enable);
// Sub 0: the main picture's refresh rate (the other fields kept); any other: zeros.
PANELHOST_EXPORT void VexoGetCurrentTimingInfo(int handle, uint32_t sub, TVexoTimingInfo* timing);
// MPEG frame-rate code 1 to 8 to the components' code (9 and above: 3; 0: 0).
PANELHOST_EXPORT uint32_t GetMpegCompatibleFrameRate(uint32_t code);
// Index 0 to 3 to a window style code (above 3: 0).
PANELHOST_EXPORT uint32_t GetMpegCompatibleStyle(uint32_t index);
PANELHOST_EXPORT uint32_t MapRefreshRate(uint32_t value);  // 0
PANELHOST_EXPORT extern const uint32_t dwRefreshRateMap[8];

// ------------------------------------------------------------------ panel output and picture path

// The panel's LVDS format: the output enable bit (on while `outputFlag` is 0), then the state
// `state` of the settings module named by "dwLVDSFormatID".
PANELHOST_EXPORT void VexoSetLVDS(int handle, uint32_t state, uint32_t outputFlag);
PANELHOST_EXPORT void VexoSetLVDSLevel(uint32_t level);  // no effect
// Power saving of the outputs on (non-zero) or off; a repeated state does nothing.
PANELHOST_EXPORT void VexoSetSaveEnergy(int handle, uint32_t on);
// The chip's PWM output on or off: 0.
PANELHOST_EXPORT int32_t VexoSetPWMOnOff(uint32_t on);
// The message manager's debug switch, also the library's debug flag.
PANELHOST_EXPORT void VexoSetDebug(int handle, uint32_t on);
PANELHOST_EXPORT void VexoSetMEMCMode(int handle, uint32_t mode);
PANELHOST_EXPORT void VexoSetOSDExcludeRegion(int handle, uint32_t first, uint32_t second);  // no effect
// Set 0: hue and saturation adjustment (byte 0 three bits); any other set: eight bytes of the
// second colour stage. Nothing for a null array.
PANELHOST_EXPORT void VexoSetColorAdjust(int handle, uint32_t set, const uint8_t* values);
// Noise reduction of the MPEG path on each output that shows it.
PANELHOST_EXPORT void VexoSetNR(int handle, uint32_t level);
PANELHOST_EXPORT void VexoGetPicture(int handle, TVexoPictureSetting* picture);
// Scaler mode flags: 0x01 lower noise reduction, 0x02 the scaler's memory saving, 0x08 dynamic
// contrast off, 0x10 the capture's memory saving. They act while the main picture shows the MPEG
// path with a 1080i signal (0x20014, 0x20017, 0x20019), restoring what a clear flag covers.
PANELHOST_EXPORT void VexoSetScalerMode(int handle, uint32_t mode);
// Applies the scaler mode (the caller holds the display lock).
PANELHOST_EXPORT void MiscSetSaveBandwidth(void);

// ------------------------------------------------------------------ image mode and effects

// Image mode replaces the main (`sub` 0) or the sub picture (any other `sub`) by a still picture in
// chip memory; the image controller ("hyx.image") keeps it. Calling order:
//   address = VexoGetBufferAddr(fd, 1, 0);          // where to put the picture (saves the buffers)
//   VexoSetImageMode(fd, 1, 960, 540, pitch);        // image mode from now on
//   VexoShowImage(fd, 1, address);                   // each time a picture is ready
//   VexoClearImageMode(fd, 1);                       // the live picture again
// Chip addresses are 32-bit byte addresses. Width, height and pitch (bytes a line) count their low
// 16 bits. Without the controller an entry logs and does nothing (VexoGetBufferAddr gives 0).

// The address of the output's image buffer; the third word is ignored.
PANELHOST_EXPORT uint32_t VexoGetBufferAddr(int handle, uint32_t sub, uint32_t unused);
PANELHOST_EXPORT void VexoSetImageMode(int handle, uint32_t sub, uint32_t width, uint32_t height, uint32_t pitch);
// With the caller's custom window, which must stay valid while this image mode lasts (the
// controller reads it again when the style changes); ignored unless rectangle 1 lies inside
// rectangle 0.
PANELHOST_EXPORT void VexoSetImageModeWithCustWin(int handle, uint32_t sub, uint32_t width, uint32_t height,
                                                  uint32_t pitch, TCustomWindow* window);
// The picture (width x height) at (x, y) inside an outer area (outerWidth x outerHeight) from the
// same corner: the library keeps the custom window it builds, one per output.
PANELHOST_EXPORT void VexoSetImageSize(int handle, uint32_t sub, int32_t x, int32_t y, uint32_t width,
                                       uint32_t height, uint32_t outerWidth, uint32_t outerHeight, uint32_t pitch);
// Leaves image mode and has the output's device apply its signal again (nothing more when the
// output shows no device; nothing at all without the source manager).
PANELHOST_EXPORT void VexoClearImageMode(int handle, uint32_t sub);
PANELHOST_EXPORT void VexoShowImage(int handle, uint32_t sub, uint32_t address);
// The same with a key colour: three 5-bit components (the low byte of each word counts).
PANELHOST_EXPORT void VexoShowMaskImage(int handle, uint32_t sub, uint32_t address, uint32_t first, uint32_t second,
                                        uint32_t third);
// The picture-quality mode of image mode on (non-zero) or off.
PANELHOST_EXPORT void VexoEnableImageQMode(int handle, uint32_t flag);
// Has no effect on the picture (only traces).
PANELHOST_EXPORT void VexoLoadImage(int handle, uintptr_t first, uintptr_t second, uintptr_t third);
// The picture viewer's transition between two pictures, in the phases start, out, in and end (the
// end acts for maze and slideshow only). `parameters` (the caller's): maze start element 0,
// slideshow start elements 0 to 2, maze out and in elements 0 to 5; none for the others. Without
// the display lock: the controller takes it itself.
PANELHOST_EXPORT void Switch_start_effect(_tagEffect effect, uint16_t* parameters);
PANELHOST_EXPORT void Switch_out_effect(_tagEffect effect, uint16_t* parameters);
PANELHOST_EXPORT void Switch_in_effect(_tagEffect effect, uint16_t* parameters);
PANELHOST_EXPORT void Switch_end_effect(_tagEffect effect, uint16_t* parameters);
// Frame buffer or plane `index` (0 to 20)'s start address into *address (untouched for a larger
// index); the third word is ignored. 1.
PANELHOST_EXPORT uint32_t VexoGetFBAddr(int handle, uint32_t index, uint32_t unused, uint32_t* address);

// ------------------------------------------------------------------ windows

// Entries of the window manager ("hyx.window.windowmanager"): one operation under the display lock.
// Screen commands: tvshell sets 0 to 9 and reads 104 and 105. VexoSetScreen gives the manager's
// answer's low byte (0: refused, also when the manager is missing); VexoGetScreen its value (1 when
// the manager is missing).
PANELHOST_EXPORT uint32_t VexoSetScreen(int handle, uint32_t command, uint32_t value);
PANELHOST_EXPORT uint32_t VexoGetScreen(int handle, uint32_t command);
PANELHOST_EXPORT void VexoSetPIPLocation(int handle, uint32_t location);
// Side by side: `on` non-zero turns it on; the two bytes go to the manager as they are.
PANELHOST_EXPORT void VexoSetPOP(int handle, uint32_t on, uint32_t first, uint32_t second);
PANELHOST_EXPORT void VexoSetAFDStyle(int handle, uint32_t style);
PANELHOST_EXPORT void VexoAutoPhase(int handle);
// `mask` the picture items shown in demo mode; `on` non-zero turns it on.
PANELHOST_EXPORT void VexoSetDemoMode(int handle, uint32_t mask, uint32_t on);
PANELHOST_EXPORT void VexoSetMHEGSceneAspectRatio(int handle, uint32_t ratio);
PANELHOST_EXPORT void VexoSetMHEGVideoMode(int handle, uint32_t mode);
PANELHOST_EXPORT void VexoSetWidescreenAlignment(int handle, uint32_t alignment);
// A custom window of the main (0) or sub (1) picture; ignored unless rectangle 1 lies inside
// rectangle 0.
PANELHOST_EXPORT void VexoSetCustomerWindow(int handle, uint32_t output, TCustomWindow window);
// The OSD planes' window: four words, two 16-bit values, eight words, handed on in that order.
PANELHOST_EXPORT void VexoSetCustomerOSDWindow(int handle, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                               uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9,
                                               uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13,
                                               uint32_t v14);
// A null area does nothing.
PANELHOST_EXPORT void VexoSetDisplayLogicalWindow(int handle, uint32_t window, uint32_t aspect,
                                                  const VexoBMLArea* area);
// The manager fills the caller's record.
PANELHOST_EXPORT void VexoGetOSDWindowLocation(int handle, uint32_t plane, TWindow* location);
// The main (output 0) or sub picture's displayed ratios into the caller's four words.
PANELHOST_EXPORT void VexoGetCurrentDisplayRatioInfo(int handle, uint32_t output, uint32_t* first, uint32_t* second,
                                                     uint32_t* third, uint32_t* fourth);
PANELHOST_EXPORT void VexoSetDisplayMirrorType(uint32_t type);
PANELHOST_EXPORT void VexoSetScreenMoveWindow(uint32_t which, uint32_t first, uint32_t second, uint32_t third);
// The main picture's style 0 to 15 (10 automatic; 9, 11 and any above 15 have no style): covered
// in black, set at the next vertical sync, announced (the caller's style) and uncovered.
PANELHOST_EXPORT void VexoSetMPStyle(int handle, uint32_t style);
// The sub picture's style, handed on as it is: covered, set, announced, uncovered.
PANELHOST_EXPORT void VexoSetPIPStyle(int handle, uint32_t style);

// Register entries (no component).
// The main picture over the sub picture (non-zero) or under it.
PANELHOST_EXPORT void VexoSetMPOnPIP(uint32_t onTop);
// OSD plane 1, 2 or any other (the third switch) on or off.
PANELHOST_EXPORT void VexoSetOSDPlaneOnOff(uint32_t plane, uint32_t on);
// The window `Selector` names: its start, width and height into the record (Selector kept).
// Nothing for a null record.
PANELHOST_EXPORT void VexoGetWindowPosition(int handle, VexoWindowPosition* position);
PANELHOST_EXPORT void VexoSetWindowPosition(int handle, const VexoWindowPosition* position);

}  // extern "C"
