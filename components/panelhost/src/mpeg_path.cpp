// The MPEG video path's mode from a decoded format (size, totals, aspect, frame rate, scan type,
// clock, picture display information, then the signal re-applied while the caller's display-clock
// handler switches the clock), its display switch, the current timing read-back and the MPEG
// frame-rate and style maps.
#include <atomic>
#include <initializer_list>

#include "client.h"
#include "display/frame_rate.h"
#include "hyxrt/hyx_display.h"

namespace {

// Installed by VexoSetMPEGDispClkHandler; read without the lock.
std::atomic<TVexoDispClkHandler> g_clockHandler{nullptr};
// Called by SetVeltraMode after SetSignal(0) and before the clock handler gets its 1, so it runs
// while the clock is still switched over. Null means no hook, and the step is skipped.
std::atomic<TVexoSignalHook> g_signalHook{nullptr};

// The first output (0, 1, 2) that shows the MPEG path, or null.
TIDevice* MPEGOutput(TISourceManager* sourceManager) {
  // The search order is main picture, second picture, then the video output, and the first match
  // wins. SetVeltraMode uses the result as a yes or no.
  for (EOutputType output : {OUTPUT_MP, OUTPUT_PIP, OUTPUT_CVBSOUT}) {
    TIDevice* device = sourceManager->GetOuputDevice(output);
    if (device && device->GetDeviceID() == DEVICE_MPEG) return device;
  }
  return nullptr;
}

// Takes the display lock for SetVeltraMode, which takes none itself. The decoder number is
// ignored, so both public entries set up the same single MPEG path.
void ApplyFormat(int32_t /*decoder*/, const tagMpegFormat& format) {
  TVexoSemAutoLock lock;
  SetVeltraMode(format);
}

}  // namespace

// Indexed by code minus one: code 1 gives 0x30000, code 6 gives 0x30007 and code 8 gives 0x3000B.
// The values are not consecutive after code 5, so they cannot be computed from the code.
const uint32_t dwRefreshRateMap[8] = {0x30000, 0x30001, 0x30002, 0x30003, 0x30004, 0x30007, 0x3000A, 0x3000B};

uint32_t GetMpegCompatibleFrameRate(uint32_t code) {
  // Besides giving its own answer, this test keeps code - 1 from wrapping to a huge index.
  if (code == 0) return 0;  // no MPEG frame rate
  // Codes from 9 up must not reach the table, whose last index, 7, belongs to code 8.
  return code >= 9 ? 3 : dwRefreshRateMap[code - 1];
}

// Indexes 0 and 3 share one style and 1 and 2 the other. An index above 3 gives 0 instead of
// reading past the table.
uint32_t GetMpegCompatibleStyle(uint32_t index) {
  static const uint32_t kStyles[4] = {0x90001, 0x90007, 0x90007, 0x90001};
  return index < 4 ? kStyles[index] : 0;
}

uint32_t MapRefreshRate(uint32_t) { return 0; }

// Runs under the caller's display lock, which ApplyFormat takes. The format comes by value, so the
// caller's structure is never changed.
void SetVeltraMode(tagMpegFormat format) {
  CLIENT_TRY
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  // Without an output showing the MPEG path nothing is programmed, and the format is not kept
  // here: it has to be sent again once the path is shown.
  if (!sourceManager || !MPEGOutput(sourceManager)) return;
  CLIENT_LOG(HYX_LOG_INFO, "#######bMPegEnabled###########");
  TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg");
  if (!mpeg) return;
  // A negative aspect code becomes 0 before the cast; -1 would otherwise reach the device as 255.
  mpeg->SetAspectCode(uint8_t(format.AspectCode < 0 ? 0 : format.AspectCode));
  mpeg->SetPAR(format.Par);
  // Two pairs of totals go to the device. This one comes from the display size fields, while
  // SetMPEGHTotal and SetMPEGVTotal below take the format's own MPEG totals; do not swap them.
  mpeg->SetHTotal(format.DispHsize);
  mpeg->SetVTotal(format.DispVsize);
  mpeg->SetRefSize(format.HSize, format.VSize);
  mpeg->SetProgressive(format.ProgressiveSeq());
  mpeg->SetFramerate(format.Framerate);
  mpeg->SetAFDStyle(uint8_t(format.AFD));
  mpeg->SetMPEGCLKFreq(format.ClockFreq());
  mpeg->SetMPEGHTotal(format.MPEGHTotal);
  mpeg->SetMPEGVTotal(format.MPEGVTotal);
  // The pointer leads into this function's own copy of the format, so it is valid only until the
  // function returns.
  mpeg->SetPicDispInfo(&format.PicDisplayInfo);
  CLIENT_LOG(HYX_LOG_INFO, "*************Qor******************MpegFormat.wHTotal = %x", unsigned(format.MPEGHTotal));
  // Read before the signal is re-applied and written back at the end, so the main picture has the
  // same style after the switch as before it. This holds for OUTPUT_MP even when another output
  // shows the path.
  const uint32_t style = mpeg->GetStyle(OUTPUT_MP);
  // The handler is told 0 before the signal changes and 1 after the hook has run; keep the signal
  // and the hook between the two calls. Through the public entries, handler and hook run with the
  // display lock held, so a long wait in them blocks other users of the display.
  if (TVexoDispClkHandler handler = g_clockHandler.load()) handler(0);
  mpeg->SetSignal(0);
  if (TVexoSignalHook hook = g_signalHook.load()) hook();
  if (TVexoDispClkHandler handler = g_clockHandler.load()) handler(1);
  mpeg->SetStyle(OUTPUT_MP, style);
  CLIENT_LOG(HYX_LOG_INFO, "SetVeltraMode: HSize:%ld, VSize:%ld, Style:0x%lx, Signal:0x%lx, Framerate:%d, AspectCode:%d, MPEGCLK:%d",
             long(format.HSize), long(format.VSize), static_cast<unsigned long>(style),
             static_cast<unsigned long>(mpeg->GetSignal()), int(format.Framerate), int(format.AspectCode),
             int(format.ClockFreq()));
  CLIENT_CATCH("SetVeltraMode")
}

// Differs from VexoSetVeltraMode in its trace and log lines alone; both end in ApplyFormat.
void VexoSetVeltraProMode(int, uint32_t decoder, tagMpegFormat format) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetVeltraProMode");
  CLIENT_LOG(HYX_LOG_INFO,
             "Enter VexoSetVeltraProMode:ucDecoderID=0x%x Hsize=0x%x Vsize=0x%x ucRefreshRate=0x%x style=0x%x "
             "Progressive=0x%x, AFD=0x%x\n",
             unsigned(uint8_t(decoder)), unsigned(format.HSize), unsigned(format.VSize), unsigned(format.Framerate),
             unsigned(format.AspectCode), unsigned(format.ProgressiveSeq()), unsigned(format.AFD));
  ApplyFormat(int32_t(decoder), format);
  CLIENT_CATCH("VexoSetVeltraProMode")
}

void VexoSetVeltraMode(int, uint32_t decoder, tagMpegFormat format) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetVeltraMode");
  CLIENT_LOG(HYX_LOG_INFO,
             "Enter VexoSetVeltraMode:ucDecoderID=0x%x Hsize=0x%x Vsize=0x%x ucRefreshRate=0x%x style=0x%x "
             "Progressive=0x%x, AFD=0x%x, AspectCode:%d\n",
             unsigned(uint8_t(decoder)), unsigned(format.HSize), unsigned(format.VSize), unsigned(format.Framerate),
             unsigned(format.AspectCode), unsigned(format.ProgressiveSeq()), unsigned(format.AFD),
             int(format.AspectCode));
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoSetVeltraMode:AFD = 0x%x\n", unsigned(format.AFD));
  ApplyFormat(int32_t(decoder), format);
  CLIENT_CATCH("VexoSetVeltraMode")
}

// Null for either argument switches that callback off, since SetVeltraMode tests each one before
// the call. The new values take effect with the next format, not at once.
void VexoSetMPEGDispClkHandler(TVexoDispClkHandler handler, TVexoSignalHook hook) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMPEGDispClkHandler");
  g_clockHandler = handler;
  g_signalHook = hook;
  CLIENT_CATCH("VexoSetMPEGDispClkHandler")
}

void VexoVeltraProDisplayEnable(int, uint32_t source, uint32_t enable) {
  CLIENT_TRY
  CVEXOInOut trace("VexoVeltraProDisplayEnable");
  TVexoSemAutoLock lock;
  const uint8_t code = uint8_t(source);
  // Just the low byte of the source counts, and it is turned into a device number: 1 gives 1, 5
  // and 0x13 give 2, 0x81 and 0x82 give 5, the rest 0. A source of 0x105 is thus cut to 5 and
  // gives 2.
  const uint32_t id = code == 1 ? 1 : (code == 5 || code == 0x13) ? 2 : (code == 0x81 || code == 0x82) ? 5 : 0;
  // A source that is not the MPEG path ends here, and so does each call while the debug flag set
  // by VexoSetDebug is not 0.
  if (id != DEVICE_MPEG || panelhost::g_debugFlag.load() != 0 || !panelhost::g_moduleService) return;
  // The message manager is not called below; its presence is a precondition for the switch.
  TIMessageManager* messageManager = nullptr;
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(panelhost::g_moduleService, &messageManager) || !messageManager) return;
  if (!TComponentCommon::GetUniqueModule(panelhost::g_moduleService, &sourceManager) || !sourceManager) return;
  TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
  TIDevice* sub = sourceManager->GetOuputDevice(OUTPUT_PIP);
  const uint8_t on = uint8_t(enable);
  if (main && main->GetDeviceID() == DEVICE_MPEG) {
    // These steps belong to switching on and come before the path is reported ready. Switching off
    // leaves them as they are and just passes 0 to SetMpegReady. SetMEMCMode takes no lock of its
    // own and relies on the one held here.
    if (on) {
      hyxSetVyroOn(0x80);
      hyxSetVyroOn(0x40);
      SetMEMCMode(3);
    }
    TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg");
    if (!mpeg) return;
    mpeg->SetMpegReady(on);
  }
  // The second picture needs the ready flag alone. If both outputs show the path, the flag is sent
  // twice with the same value, which is the low byte of enable.
  if (sub && sub->GetDeviceID() == DEVICE_MPEG) {
    TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg");
    if (!mpeg) return;
    mpeg->SetMpegReady(on);
  }
  CLIENT_CATCH("VexoVeltraProDisplayEnable")
}

void VexoGetCurrentTimingInfo(int, uint32_t sub, TVexoTimingInfo* timing) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetCurrentTimingInfo");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager || !timing) return;
  {
    // The block ends before the log line, so the lock is not held while logging.
    TVexoSemAutoLock lock;
    // For the main picture just RefreshRate is written, and not even that without a device;
    // Polarity and HFreq keep what the caller put there. For a non-zero low byte of sub all three
    // are set to 0.
    if (uint8_t(sub) == 0) {
      if (TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP))
        timing->RefreshRate = uint16_t(FrameRateMaptoOrig(device->GetFramerate()));
    } else {
      timing->RefreshRate = 0;
      timing->Polarity = 0;
      timing->HFreq = 0;
    }
  }
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoGetCurrentTimingInfo:RefreshRate=0x%x, Polarity=0x%x, HFreq=0x%x",
             unsigned(timing->RefreshRate), unsigned(timing->Polarity), unsigned(timing->HFreq));
  CLIENT_CATCH("VexoGetCurrentTimingInfo")
}
