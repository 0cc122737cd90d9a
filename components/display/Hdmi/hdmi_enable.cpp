// The HDMI input device on the outputs: enabling and disabling, signal changes, the windows and
// the signal timing.
#include <string.h>

#include <initializer_list>

#include "hdmi_device.h"
#include "hyxrt/hyx_conn.h"

namespace {

// Puts the HDMI input on the main, PIP and CVBS outputs and takes it off again. The first enabled
// output builds and starts the receiver state machine and the timers; a further one only writes
// its modules and windows, and the last Disable stops the timers. In between, new signal codes
// arrive through SetSignal, which writes the matching modules, sets the windows and opens or
// closes the input path. Channel, signal, frame rate, styles and custom window are kept in the
// device, and SetWindow builds its request from them, so they must be up to date before it is
// called.
const uint32_t kNoChannel = 0x10000;
const uint32_t kNoMode = 0x20000;
const uint32_t kNoSignal = 0x20001;

// Both codes mean there is no picture to set up: SetSignal then skips the modules and windows and
// closes the input path.
bool Unusable(uint32_t signal) { return signal == kNoMode || signal == kNoSignal; }

// The capture ratio of the main picture (thousandths, first and second as the window component
// takes them).
TCaptureSize CaptureRatio(uint32_t channel, uint32_t signal, uint32_t frameRate) {
  struct Row {
    uint32_t signal, frameRate;
    uint16_t first, second;
  };
  static const Row kHdmiRatios[] = {
      {0x20013, 0x30007, 970, 962}, {0x20013, 0x3000B, 970, 962}, {0x20009, 0x3000B, 962, 966},
      {0x2000B, 0x3000B, 960, 966}, {0x2000D, 0x30007, 962, 962}, {0x2000F, 0x30007, 962, 962},
  };
  TCaptureSize ratio = {1000, 1000};
  // The ratio is chosen by the original code behind the signal, so several signals on different
  // channels can share the 970 by 970 crop.
  switch (SignalMapToOrig(signal, channel)) {
    case 0x81: case 0x83: case 0x85: case 0x87: case 0x8F: case 0x9F: case 0xA1:
      ratio = {970, 970};
      break;
    default:
      break;
  }
  // On this channel the table has the last word, but only when signal and frame rate both match:
  // 0x2000B at 0x3000B gives 960 by 966, while 0x2000B at 0x30007 keeps what the switch chose.
  if (channel == 0x10014) {
    for (const Row& row : kHdmiRatios)
      if (row.signal == signal && row.frameRate == frameRate) ratio = {row.first, row.second};
  }
  return ratio;
}

// The routine that opens the HDMI input path of the video processor.
void SetHDMIInputRegs() {
  kdSetVyroLogicalPage(0x0E);
  kdWriteIndexPort(0x0A, 0x80);
  kdWriteIndexPort(0x0B, 0x00);
  kdWriteIndexPort(0x0C, 0x80);
  // Page 1 has to be selected again here, because the writes above left page 0x0E selected.
  // ClearInputPath clears this same bit.
  kdSetVyroLogicalPage(1);
  kdWriteBit(0xED, 0x10, 1);
}

// Must run before the output is used as an index: the per-output arrays are indexed with it
// directly. The code relies on OUTPUT_CVBSOUT being the highest output.
bool ValidOutput(EOutputType output, const char* operation) {
  if (output <= OUTPUT_CVBSOUT) return true;
  HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "THDMI::%s: no output %u", operation, unsigned(output));
  return false;
}

}  // namespace

void THDMI::ClearInputPath() {
  kdSetVyroLogicalPage(1);
  kdWriteBit(0xED, 0x10, 0);
  for (uint8_t page : {uint8_t(0x0E), uint8_t(0x0F)}) {
    kdSetVyroLogicalPage(page);
    kdWriteLogicalMask(9, 0x40, 0);
  }
}

ZuResult THDMI::Enable(EOutputType output, uint32_t channel) {
  if (!ValidOutput(output, "Enable")) return ZU_E_FAIL;
  // In image mode the output is only marked as enabled; no module, window, receiver or timer is
  // touched.
  if (m_bImageMode[output]) {
    m_bEnabled[output] = 1;
    return ZU_OK;
  }
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager) || !m_pHXDHandler) return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));

  TIWindowManager* windowManager = nullptr;
  // The window manager's style replaces one stored earlier by SetStyle for the PIP, whichever
  // output is being enabled.
  if (TComponentCommon::GetUniqueModule(m_pModuleService, &windowManager))
    m_dwStyle[OUTPUT_PIP] = windowManager->GetWindowStyle(1);

  if (output == OUTPUT_CVBSOUT) {
    m_dwCVBSOutInputChannel = channel;
    filter->Add(0x50002);
    filter->Add(kNoChannel);
    filter->Add(m_dwCVBSOutInputChannel);
    TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
    filter->Add(sourceManager->GetCVBSOutOutputChannel());
    filter->Add(sourceManager->GetCVBSOutOutputSignal());
  } else {
    m_dwChannel = channel;
    filter->Add(channel);
  }

  // The count is taken before this output is marked, so non-zero means the device is already in
  // use. The current signal and rate are then applied to the new output, and the receiver and
  // timers are left as they are.
  if (TComponentCommon::GetEnableCount(m_bEnabled) != 0) {
    m_bEnabled[output] = 1;
    filter->Add(m_dwSignal);
    filter->Add(m_dwFrameRate);
    m_pHXDHandler->WriteModules(filter.Get());
    SetWindow();
    return ZU_OK;
  }

  m_bEnabled[output] = 1;
  sender.SendBeforeSignalChange(output, this);
  // The default signal stands in while the windows and modules are set, since SetWindow refuses a
  // signal of 0. Afterwards the signal becomes kNoSignal until the detection reports a real one.
  m_dwSignal = GetDefaultSignal();
  m_dwFrameRate = GetDefaultFrameRate();
  SetWindow();
  filter->Add(GetDefaultSignal());
  filter->Add(GetDefaultFrameRate());
  m_pHXDHandler->WriteModules(filter.Get());
  m_dwSignal = kNoSignal;

  // The state machine outlives Disable, so a later Enable finds it here, skips the initialisation
  // and only restarts the timers.
  if (!m_pStateMachine) {
    m_pStateMachine = MakeStateMachine();
    if (!m_pStateMachine) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "THDMI::Enable: no receiver for HDMI version %u", unsigned(m_eHDMIVersion));
      return ZU_E_FAIL;
    }
    m_pStateMachine->SetHotPlugHandler(m_pHotPlugHandler);
    m_pStateMachine->SetEQToggleHandler(m_pEQToggleHandler);
    try {
      m_pStateMachine->InitializeHDMI();
    } catch (const THDMIDetectionStopped&) {
      // The receiver is initialised again by nobody: the machine stays and the next passes walk it
      // from where the initialisation stopped.
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "THDMI::Enable: the receiver's initialisation was stopped");
      return ZU_E_FAIL;
    }
    m_pStateMachine->EnableClkTermination(m_bClkTermination);
  } else {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "DO NOT HDMI driver reinitialize!");
  }

  TITimerService* timers = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
  // Held while the timers run: the last Disable, even from the destructor, can stop them.
  if (!m_pTimers) {
    m_pTimers = timers;
    m_pTimers->AddRef();
  }
  // Use the held service rather than the one just looked up, so that Disable kills the timers on
  // the service that issued their ids.
  timers = m_pTimers;
  // The last Disable left the stop flag set; it must be cleared before the timer runs, or the
  // first sleep of a pass would throw.
  m_pStateMachine->SetDetectionStop(0);
  m_dwStateMachineTimer = timers->SetTimer(m_pStateMachine, 30, 1, 1);
  if (m_pModeDetection) {
    m_pModeDetection->SetDetectionStop(0);
    m_pModeDetection->SetDetectOutput(output);
    // Forgets the last reported result, so a signal found again after a restart is reported even
    // if it is the same as before.
    m_pModeDetection->ClearFlag();
    m_dwModeDetectionTimer = timers->SetTimer(m_pModeDetection, 10, 1, 1);
  }
  return ZU_OK;
}

ZuResult THDMI::Disable(EOutputType output) {
  if (!ValidOutput(output, "Disable")) return ZU_E_FAIL;
  m_bEnabled[output] = 0;
  // The timers run on the timer service held since they started (none held: none runs).
  TITimerService* timers = m_pTimers;
  if (TComponentCommon::GetEnableCount(m_bEnabled) == 0 && timers) {
    if (m_dwStateMachineTimer) {
      // The flag is raised before the timer is killed, so a pass waiting in a detection sleep
      // gives up when it wakes. The mode detection below is stopped in the same order.
      m_pStateMachine->SetDetectionStop(1);
      timers->KillTimer(m_dwStateMachineTimer);
      m_dwStateMachineTimer = 0;
    }
    if (m_dwModeDetectionTimer) {
      m_pModeDetection->SetDetectionStop(1);
      timers->KillTimer(m_dwModeDetectionTimer);
      m_dwModeDetectionTimer = 0;
    }
    m_pTimers->Release();
    m_pTimers = nullptr;
  }
  // Tested again without the timers, because an output enabled in image mode starts none. Channel
  // 0 makes SetWindow refuse until the next Enable.
  if (TComponentCommon::GetEnableCount(m_bEnabled) == 0) {
    m_dwChannel = 0;
    m_dwSignal = kNoSignal;
  }
  m_bCustomWindow = 0;
  ClearInputPath();
  return ZU_OK;
}

ZuResult THDMI::SetSignal(uint32_t signal) {
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager) || !m_pHXDHandler) return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  // Stored first, because the module filter, the messages and SetWindow below all read the member.
  m_dwSignal = signal;
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());

  // The change runs in three rounds over the active outputs: announce it to all of them, write the
  // modules, then tell them it is done. No output hears of the end before every active one has
  // been announced.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Active(o)) continue;
    sender.SendBeforeSignalChange(EOutputType(o), this);
    sender.SetVideoFreeze(EOutputType(o), FREEZE_SIGNALSTATUS, 0);
  }
  if (!Unusable(signal)) {
    for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
      // The one filter is shared by the outputs, so a later output's write also carries the keys
      // added for the earlier ones. Without a filter the modules are skipped but the windows are
      // still set.
      if (!Active(o) || !filter.Get()) continue;
      const EOutputType output = EOutputType(o);
      filter->Add(m_dwChannel);
      filter->Add(m_dwSignal);
      filter->Add(m_dwFrameRate);
      sender.SendInSignalChanging(output, this, m_dwSignal, m_dwFrameRate);
      filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));
      if (output == OUTPUT_CVBSOUT) {
        TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
        filter->Add(kNoChannel);
        filter->Add(m_dwCVBSOutInputChannel);
        filter->Add(sourceManager->GetCVBSOutOutputChannel());
        filter->Add(sourceManager->GetCVBSOutOutputSignal());
      }
      uint32_t format = 0;
      if (m_pHXDHandler->GetCaptureFormat(m_dwChannel, m_dwSignal, &format)) filter->Add(format);
      m_pHXDHandler->WriteModules(filter.Get());
    }
    SetWindow();
    // The bit is set for a clock count of up to 80 (0x50) and cleared from 81 on. A smaller count
    // means a faster clock, as ComputeFhAndFv in the mode detection divides by it.
    HdmiWriteIndexedBits(0x2B, 0xA0, 0x02, HdmiReadIndexed(0x2B, 0x8B) < 0x51);
  }
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Active(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
    // The CVBS output gets the messages but does not switch the input path; only the other outputs
    // open or close it.
    if (o == OUTPUT_CVBSOUT) continue;
    if (Unusable(signal)) ClearInputPath();
    else SetHDMIInputRegs();
  }
  return ZU_OK;
}

// Copies the windows the component really set into the device's own records; index 1 is the main
// picture and 0 the PIP. SetWindow calls it only after a success, so a failure keeps the previous
// values.
void THDMI::ReadBackWindows(unsigned which) {
  TDispWindow display = {};
  TCapWindow capture = {};
  TWinKey key = {};
  m_pWCE->GetDisplayWindow(which, &display);
  m_pWCE->GetCaptureWindow(which, &capture);
  m_pWCE->GetWindowKey(which, &key);
  m_dispWindow[which] = {{display.wHStart, display.wHEnd, display.wVStart, display.wVEnd, display.wHZoom, display.wVZoom}};
  m_capWindow[which] = {{capture.wHStart, capture.wHEnd, capture.wVStart, capture.wVEnd, capture.wHZoom, capture.wVZoom}};
  m_winKey[which][0] = key.wHStart;
  m_winKey[which][1] = key.wHEnd;
  m_winKey[which][2] = key.wVStart;
  m_winKey[which][3] = key.wVEnd;
}

ZuResult THDMI::SetWindow() {
  if (m_dwChannel == kNoChannel || m_dwChannel == 0 || m_dwSignal == 0 || !m_pWCE) return ZU_E_FAIL;
  TMessageSender sender(m_pMessageManager);
  TCustomTiming timing = {};
  _TWindowParameter request;
  request.dwChannel = m_dwChannel;
  request.dwSignal = m_dwSignal;
  request.dwFrameRate = m_dwFrameRate;
  // The request holds a pointer, so the timing filled in later by GetWindowPara reaches the
  // component without being assigned again.
  request.pCustomTiming = &timing;
  request.pCustomWindow = m_bCustomWindow ? &m_customWindow : nullptr;

  if (Active(OUTPUT_MP)) {
    request.dwStyle = m_dwStyle[OUTPUT_MP];
    TCaptureSize ratio = CaptureRatio(m_dwChannel, m_dwSignal, m_dwFrameRate);
    // A refused capture size is only logged; the window is still set.
    if (!m_pWCE->SetMPCaptureSize(&ratio)) HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "HDMI SetMPCaptureSize Failed");
    GetWindowPara(&timing);
    request.bCustomTimingInterlace = IsProgressiveSignal() ? 0 : 1;
    if (m_pWCE->SetMPWindow(&request) == 1) {
      ReadBackWindows(1);
    } else {
      HYX_LOG(HdmiLog(), HYX_LOG_SEVERE,
              "THDMI::pWCE->SetMPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_dwStyle[OUTPUT_MP]);
      sender.SendSetWindowFailed(OUTPUT_MP, this);
    }
  }

  if (Active(OUTPUT_PIP)) {
    request.dwStyle = m_dwStyle[OUTPUT_PIP];
    // Unlike for the main picture, a result of 0 here ends the whole call, so the CVBS polarity
    // below is not set either.
    if (GetWindowPara(&timing) == 0) return ZU_E_FAIL;
    request.bCustomTimingInterlace = IsProgressiveSignal() ? 0 : 1;
    if (m_pWCE->SetPPWindow(&request) == 1) {
      ReadBackWindows(0);
    } else {
      HYX_LOG(HdmiLog(), HYX_LOG_SEVERE,
              "THDMI::pWCE->SetPPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_dwStyle[OUTPUT_PIP]);
      sender.SendSetWindowFailed(OUTPUT_PIP, this);
    }
  }

  if (Active(OUTPUT_CVBSOUT) && m_pStateMachine) m_pStateMachine->SetOutputHsPolarityAsPositive(1);
  return ZU_OK;
}

ZuResult THDMI::SetStyle(EOutputType output, uint32_t style) {
  if (!ValidOutput(output, "SetStyle")) return ZU_E_FAIL;
  m_dwStyle[output] = style;
  // The result is ignored on purpose of order: the style is already stored, and the next
  // successful SetWindow picks it up.
  SetWindow();
  return ZU_OK;
}

ZuResult THDMI::SetCustomWindowParameter(uint8_t, void* window) {
  // Null turns the custom window off without setting the windows again; the change shows at the
  // next SetWindow.
  if (!window) {
    memset(&m_customWindow, 0, sizeof m_customWindow);
    m_bCustomWindow = 0;
    return 1;
  }
  // The caller's block must be at least as large as m_customWindow. It is copied, so it need not
  // outlive the call.
  memcpy(&m_customWindow, window, sizeof m_customWindow);
  m_bCustomWindow = 1;
  SetWindow();
  return ZU_OK;
}

ZuResult THDMI::GetSignalTiming(void* out, uint8_t preferTable) {
  if (!out || !m_pModeDetection) return ZU_E_FAIL;
  TCustomTiming* timing = static_cast<TCustomTiming*>(out);
  // With no recognised mode the caller gets a fixed timing, 2815 by 767 active in 3071 by 1023,
  // instead of a measurement.
  if (m_dwSignal == kNoMode) {
    *timing = {};
    timing->wHTotal = 0xBFF;
    timing->wVTotal = 0x3FF;
    timing->wHActive = 0xAFF;
    timing->wVActive = 0x2FF;
    timing->ucHResPercentage = 100;
    timing->ucVResPercentage = 100;
    return ZU_OK;
  }
  if (m_dwSignal == kNoSignal || m_dwSignal == 0 || m_dwFrameRate == 0) {
    *timing = {};
    return ZU_OK;
  }
  TCustomTiming standard = {};
  if (m_pWCE) m_pWCE->GetStandardTiming(m_dwSignal, m_dwFrameRate, &standard);
  // A result of 0 means measured values: the active size and sync distances stay as measured,
  // while the totals come from the standard table. The default timing (result 1) is replaced by
  // the table's entry.
  if (preferTable == 0 && m_pModeDetection->GetWindowPara(timing) == 0) {
    timing->wHTotal = standard.wHTotal;
    timing->wVTotal = standard.wVTotal;
  } else if (m_pWCE) {
    m_pWCE->GetStandardTiming(m_dwSignal, m_dwFrameRate, timing);
  }
  return ZU_OK;
}
