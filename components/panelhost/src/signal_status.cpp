// The signal entries: the caller's handlers of signal and HDMI/DVI changes, the HDMI input's mode,
// status and audio mode, the analog decoder's colour-system detection, an output's sync status,
// the output frame rate and the free-run lock. Signals come back in the caller's codes
// (SignalMapToOrig, shared with the components).
#include <string.h>

#include "client.h"
#include "display/custom.h"

// The colour system that bit i of a detection mask enables; bit 7 stands for all of them.
extern "C" const uint32_t dwParvoEnableMap[8] = {0x20005, 0x20007, 0x20002, 0x20004,
                                                 0x20006, 0x20003, 0x20008, 0xFF};

namespace {

// Passed to SignalMapToOrig as the channel when VexoGetHDMIMode maps a signal; the decoder entries
// pass the channel that their device reports.
constexpr uint32_t kChannelHDMI = 0x10014;
const char kSourceManagerMissing[] = "get hyx.device.sourcemanager failed";

// The HDMI device on output 0, else on output 1; null when neither answers for TIDeviceHDMI.
TIDeviceHDMI* HDMIDevice(TISourceManager* sourceManager) {
  // The second output is tried only when the first has no device at all. A device on the main
  // output that does not answer for HDMI gives null, even if the sub output has an HDMI device.
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) device = sourceManager->GetOuputDevice(OUTPUT_PIP);
  void* hdmi = nullptr;
  if (!device || ZU_FAILED(device->QueryInterface(IID_TIDeviceHDMI, &hdmi)) || !hdmi) return nullptr;
  // The device stays alive with the module service; the reference the query added goes back.
  static_cast<TIDeviceHDMI*>(hdmi)->Release();
  // The pointer is borrowed: callers must not release it, and they use it under the display lock
  // they took before calling.
  return static_cast<TIDeviceHDMI*>(hdmi);
}

// The analog decoder through the unique-module lookup (cached for the process).
TIDeviceParvo* Parvo(const char* failText) {
  // Needs the library's module service; without it, or when the lookup fails, the caller's own
  // text is logged and null returned. Callers choose their own result for that case.
  TIDeviceParvo* parvo = nullptr;
  if (!panelhost::g_moduleService ||
      !TComponentCommon::GetUniqueModule(panelhost::g_moduleService, &parvo)) {
    CLIENT_LOG(HYX_LOG_FATAL, "%s", failText);
    return nullptr;
  }
  return parvo;
}

// Same steps as Parvo, for the source manager. VexoGetSignalSyncStatus uses it, while the other
// entries go through LookUp.
TISourceManager* UniqueSourceManager() {
  TISourceManager* sourceManager = nullptr;
  if (!panelhost::g_moduleService ||
      !TComponentCommon::GetUniqueModule(panelhost::g_moduleService, &sourceManager)) {
    CLIENT_LOG(HYX_LOG_FATAL, "GetModule hyx.sourcemanager failed");
    return nullptr;
  }
  return sourceManager;
}

}  // namespace

// ------------------------------------------------------------------ handlers

void VexoSetVideoSignalChangingHandler(TVexoSignalChangingHandler handler) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetVideoSignalChangingHandler");
  // The lookup is done before the display lock is taken, so without a source manager the lock is
  // never touched. The handler is passed on as given, null included. The two handler entries below
  // follow the same order.
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  sourceManager->SetBeforeSignalChangeCallBack(handler);
  CLIENT_CATCH("VexoSetVideoSignalChangingHandler")
}

void VexoSetVideoSignalChangedHandler(TVexoSignalChangedHandler handler) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetVideoSignalChangedHandler");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  sourceManager->SetAfterSignalChangeCallback(handler);
  CLIENT_CATCH("VexoSetVideoSignalChangedHandler")
}

void VexoSetHDMIToFromDVIHandler(TVexoHDMIToFromDVIHandler handler) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetHDMIToFromDVIHandler");
  TIDeviceHDMI* hdmi = LookUp<TIDeviceHDMI>("hyx.device.hdmi");
  if (!hdmi) return;
  TVexoSemAutoLock lock;
  hdmi->SetHDMIToFromDVIHandler(handler);
  CLIENT_CATCH("VexoSetHDMIToFromDVIHandler")
}

// ------------------------------------------------------------------ HDMI

void VexoSetHDMIFormat(int, uint32_t format) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetHDMIFormat");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", kSourceManagerMissing);
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  // Without an HDMI device the call has no effect. The format is cut to 8 bits.
  if (TIDeviceHDMI* hdmi = HDMIDevice(sourceManager)) hdmi->SetHDMIVideoFormat(uint8_t(format));
  CLIENT_CATCH("VexoSetHDMIFormat")
}

// Reports through *mode whether the main output's HDMI device has an audio sample rate: 1 when the
// low 16 bits of the rate are not 0, else 0. The return value is 0 in either case. Without a
// source manager it returns before *mode is written.
uint32_t VexoGetHDMIAudioMode(int, uint8_t* mode) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetHDMIAudioMode");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", kSourceManagerMissing);
  if (!sourceManager) return 0;
  TVexoSemAutoLock lock;
  uint8_t on = 0;
  // Asks the main output alone, unlike HDMIDevice, which can fall back to the sub output.
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  void* hdmi = nullptr;
  if (device && ZU_SUCCEEDED(device->QueryInterface(IID_TIDeviceHDMI, &hdmi)) && hdmi) {
    on = uint16_t(static_cast<TIDeviceHDMI*>(hdmi)->GetAudioSampleRate()) != 0;
    // Gives back the reference that QueryInterface added, after the last use of the pointer.
    static_cast<TIDeviceHDMI*>(hdmi)->Release();
  }
  if (mode) *mode = on;
  return 0;
  CLIENT_CATCH_RETURN("VexoGetHDMIAudioMode", 0)
}

// Finds the raw signal and maps it to the caller's code. The raw value is 0 without a source
// manager and 0xFF when the output that counts has no HDMI device; both also pass through
// SignalMapToOrig, so the caller gets the mapped code.
uint8_t VexoGetHDMIMode(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetHDMIMode");
  TVexoSemAutoLock lock;
  uint32_t signal = 0;
  if (TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", kSourceManagerMissing)) {
    TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
    TIDevice* sub = sourceManager->GetOuputDevice(OUTPUT_PIP);
    // Only when the main picture has no device does the sub picture's count.
    const uint32_t mainId = main ? main->GetDeviceID() : 0xFFFFFFFFu;
    // 0xFFFFFFFF stands for no device. It keeps the branches below from using a null pointer,
    // since an id equal to DEVICE_HDMI can only come from a device that exists.
    const uint32_t subId = !main && sub ? sub->GetDeviceID() : 0xFFFFFFFFu;
    if (mainId == DEVICE_HDMI) signal = main->GetSignal();
    else if (subId == DEVICE_HDMI) signal = sub->GetSignal();
    else signal = 0xFF;
  }
  return SignalMapToOrig(signal, kChannelHDMI);
  CLIENT_CATCH_RETURN("VexoGetHDMIMode", 0)
}

void VexoGetHDMIStatus(int, TVexoHDMIStatus* status) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetHDMIStatus");
  if (!status) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", kSourceManagerMissing);
  // Cleared before the remaining early returns, so without a source manager or HDMI device the
  // caller reads zeros and not old contents.
  memset(status, 0, sizeof *status);
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  TIDeviceHDMI* hdmi = HDMIDevice(sourceManager);
  if (!hdmi) return;
  status->isHDMI = hdmi->CheckHDMIOrDVI();
  status->audioFormat = uint8_t(hdmi->GetAudioFormat());
  status->audioSampleRate = hdmi->GetAudioSampleRate();
  status->videoFormat = hdmi->GetVideoFormat();
  CLIENT_CATCH("VexoGetHDMIStatus")
}

// Reads bit 0 of index register 0x15 in page 0x2B directly, so it needs neither the source manager
// nor an HDMI device object. The register is read even when the pointer is null.
void VexoGetHDMIorDVI(uint8_t* isHDMI) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetHDMIorDVI");
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x2B);
  const uint8_t value = kdReadIndexPort(0x15);
  if (isHDMI) *isHDMI = value & 1;
  CLIENT_CATCH("VexoGetHDMIorDVI")
}

// ------------------------------------------------------------------ analog decoder

void VexoSetParvoDetectSignal(int, uint32_t mask) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetParvoDetectSignal");
  TIDeviceParvo* parvo = LookUp<TIDeviceParvo>("hyx.device.parvo", "get hyx.device.parvo");
  if (!parvo) return;
  TVexoSemAutoLock lock;
  const uint8_t bits = uint8_t(mask);
  // Values above 0x40 enable everything with one call and skip the disabling, so the loop below
  // meets bits 0 to 6 at most.
  if (bits > 0x40) {
    parvo->EnableMode(0xFF);
    return;
  }
  // Clears what an earlier call enabled; without this, systems missing from the new mask would
  // stay on.
  parvo->DisableMode(0xFF);
  for (unsigned bit = 0; bit < 8; bit++)
    if (bits & (1u << bit)) parvo->EnableMode(dwParvoEnableMap[bit]);
  CLIENT_CATCH("VexoSetParvoDetectSignal")
}

uint8_t VexoGetParvoSignal(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetParvoSignal");
  TIDeviceParvo* parvo = Parvo("Get hyx.device.parvo failed");
  if (!parvo) return 0;
  TVexoSemAutoLock lock;
  // The same raw signal maps differently by channel, so both values are read from the decoder
  // under one lock.
  return SignalMapToOrig(parvo->GetSignal(), parvo->GetChannel());
  CLIENT_CATCH_RETURN("VexoGetParvoSignal", 0)
}

uint8_t VexoGetColorSystem(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetColorSystem");
  TIDeviceParvo* parvo = Parvo("get hyx.device.parvo failed");
  // Maps the signal as VexoGetParvoSignal does, but reports a missing decoder as 0xFF where that
  // one returns 0. Callers of the two must test for different values.
  if (!parvo) return 0xFF;
  TVexoSemAutoLock lock;
  return SignalMapToOrig(parvo->GetSignal(), parvo->GetChannel());
  CLIENT_CATCH_RETURN("VexoGetColorSystem", 0xFF)
}

uint8_t VexoGetParvoSync(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetParvoSync");
  TIDeviceParvo* parvo = Parvo("Get hyx.device.parvo failed");
  // A result of 0 can also mean that the decoder was not found.
  if (!parvo) return 0;
  TVexoSemAutoLock lock;
  return parvo->GetFastSyncStatus();
  CLIENT_CATCH_RETURN("VexoGetParvoSync", 0)
}

// This entry and the next accept the call and change nothing.
void VexoSetParvoDetectEnable(int, uint32_t) {}
void VexoSetParvoForceDetect(int, uint32_t) {}

// ------------------------------------------------------------------ outputs

uint8_t VexoGetSignalSyncStatus(uint32_t sub) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetSignalSyncStatus");
  TISourceManager* sourceManager = UniqueSourceManager();
  if (!sourceManager) return 0;
  // A nonzero low byte selects the sub output, so 1 means sub while 0 and 0x100 mean main. An
  // output without a device reports 0.
  TIDevice* device = sourceManager->GetOuputDevice(uint8_t(sub) ? OUTPUT_PIP : OUTPUT_MP);
  if (!device) return 0;
  TVexoSemAutoLock lock;
  return device->GetSignalSyncStatus();
  CLIENT_CATCH_RETURN("VexoGetSignalSyncStatus", 0)
}

uint16_t VexoGetCRTCFrameRate(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetCRTCFrameRate");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  // A rate of 0 is also the answer when there is no source manager.
  if (!sourceManager) return 0;
  TVexoSemAutoLock lock;
  return sourceManager->GetCRTCFrameRate();
  CLIENT_CATCH_RETURN("VexoGetCRTCFrameRate", 0)
}

// Sends a free-run message for the main output's device, with the low byte of the flag. Both
// managers are looked up before the lock; if either is missing, or the main output has no device,
// nothing is sent and the caller gets no sign of it.
void VexoSyncLockEnable(int, uint32_t flag) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSyncLockEnable");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messageManager) return;
  TVexoSemAutoLock lock;
  if (TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP))
    TMessageSender(messageManager).SendFreeRun(OUTPUT_MP, device, FREERUN_APPLICATION, uint8_t(flag));
  CLIENT_CATCH("VexoSyncLockEnable")
}
