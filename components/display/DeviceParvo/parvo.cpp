// The analog video decoder: life, activation, the outputs and signal changes. Windows are in
// parvo_window.cpp, the channel change in parvo_rf_change.cpp, the detector and the motion
// adaptation in their own files.
#include "parvo.h"

#include <string.h>

#include "hyxrt/hyx_conn.h"

namespace {

const uint32_t kNoChannel = 0x10000;
const uint32_t kDetectPeriod = 20;

// Both sentinel codes fail this test. ChangeSignal then skips its per-output module writes, and
// GetSignalSyncStatus reports 0.
bool Usable(uint32_t signal) { return signal != PARVO_UNKNOWN && signal != PARVO_NO_SIGNAL; }

}  // namespace

// The logger is looked up on first use and kept in the static pointer. A null result is not kept
// as final, so the next call asks again.
HYX_Logger* ParvoLog() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DeviceParvo");
  return s_log;
}

// This is a plain range test, so it depends on the numeric order of the PARVO codes. A new code
// placed between PARVO_NTSC and PARVO_PAL60 would count as a colour system at once.
bool ParvoIsColourSystem(uint32_t signal) { return signal >= PARVO_NTSC && signal <= PARVO_PAL60; }

// Only the three listed systems give the 50 rate. Everything else falls through to 60, including
// PARVO_PAL60, PARVO_PALM and the codes for unknown and no signal.
uint32_t ParvoFrameRate(uint32_t signal) {
  return signal == PARVO_PAL || signal == PARVO_SECAM || signal == PARVO_PALCN ? kParvoRate50 : kParvoRate60;
}

const char* ParvoSignalName(uint32_t signal) {
  switch (signal) {
    case PARVO_NO_SIGNAL: return "NO_SIGNAL";
    case PARVO_NTSC: return "NTSC";
    case PARVO_PAL: return "PAL";
    case PARVO_SECAM: return "SECAM";
    case PARVO_PALM: return "PALM";
    case PARVO_PALCN: return "PALCN";
    case PARVO_NTSC443: return "NTSC443";
    case PARVO_PAL60: return "PAL60";
    default: return "UNKNOWN";
  }
}

// ------------------------------------------------------------------ life

Parvo::Parvo() {
  // Both defaults are worked out from m_eRegion, so the region must already hold a value when this
  // body runs.
  m_dwFrameRate = GetDefaultFrameRate();
  m_dwCurSignal = GetDefaultSignal();
  // A failed creation is tolerated. The pointer becomes null, and StartWSS, Disable and the
  // destructor each test it before use.
  if (ZU_FAILED(zuCreateInstance(CLSID_TWSS, IID_TIWSS, reinterpret_cast<void**>(&m_pWSS)))) m_pWSS = nullptr;
}

Parvo::~Parvo() {
  // Outputs are disabled before anything is deleted, because the last Disable kills the timers
  // that were given m_pModeDetection and m_pMotion. Disable also needs the detector itself, since
  // it returns early without one.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
    if (m_abOutputEnable[o]) Disable(EOutputType(o));
  delete m_pModeDetection;
  m_pModeDetection = nullptr;
  delete m_pRFChangeHandler;
  m_pRFChangeHandler = nullptr;
  if (m_pWSS) m_pWSS->Release();
  m_pWSS = nullptr;
  delete m_pMotion;
  m_pMotion = nullptr;
}

// AddRef comes before Release so that passing in the object already held cannot destroy it in
// between. Null leaves the device without a WSS decoder.
void Parvo::UseWSS(TIWSS* wss) {
  if (wss) wss->AddRef();
  if (m_pWSS) m_pWSS->Release();
  m_pWSS = wss;
}

ZuResult Parvo::Activate(TIModuleService* service) {
  m_pModuleService = service;
  if (!service || !TComponentCommon::GetUniqueModule(service, &m_pHXDHandler, &m_pMessageManager, &m_pTimerService, &pWCE))
    return ZU_E_FAIL;
  // The helpers are created once and survive a repeated Activate. The detector has to come first
  // because the motion object takes its pointer.
  if (!m_pModeDetection) {
    m_pModeDetection = new TParvoModeDetection(m_pHXDHandler, this);
    m_pModeDetection->ClearFlag(PARVO_NO_SIGNAL);
  }
  if (!m_pMotion) m_pMotion = new TParvoMotion(this, service, m_pModeDetection);
  if (!m_pRFChangeHandler) m_pRFChangeHandler = new TParvoRFChangeHandler(this, service);
  // SetRegion can only store the region while there is no detector, so the stored value is handed
  // over here.
  m_pModeDetection->SetRegion(m_eRegion);
  return ZU_OK;
}

// ------------------------------------------------------------------ plain accessors

uint32_t Parvo::GetDefaultSignal() {
  switch (m_eRegion) {
    case REGION_0:
    case REGION_4: return PARVO_NTSC;
    case REGION_3: return PARVO_PALM;
    default: return PARVO_PAL;
  }
}

uint32_t Parvo::GetDefaultFrameRate() {
  switch (m_eRegion) {
    case REGION_0:
    case REGION_3:
    case REGION_4: return kParvoRate60;
    default: return kParvoRate50;
  }
}

// The current signal and rate are left as they are. The new region's defaults are picked up when
// Enable next asks for them.
void Parvo::SetRegion(Region_e region) {
  m_eRegion = region;
  if (m_pModeDetection) m_pModeDetection->SetRegion(region);
}

// Copies two neighbouring entries, so first = 2 yields v[2] and v[3]. There is no bounds check:
// the caller must keep first + 1 inside the array. Either output pointer may be null.
ZuResult Parvo::Pair(const Window& w, unsigned first, uint32_t* a, uint32_t* b) {
  if (a) *a = w.v[first];
  if (b) *b = w.v[first + 1];
  return ZU_OK;
}

ZuResult Parvo::KeyPair(unsigned first, uint32_t* a, uint32_t* b) {
  // Going through int32_t keeps the sign while widening, so an entry of -1 comes out as
  // 0xFFFFFFFF. Callers must read the result back as signed.
  if (a) *a = uint32_t(int32_t(m_aWinKey[1][first]));
  if (b) *b = uint32_t(int32_t(m_aWinKey[1][first + 1]));
  return ZU_OK;
}

ZuResult Parvo::SetStyle(EOutputType output, uint32_t style) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  m_adwStyle[output] = style;
  SetWindow();
  return ZU_OK;
}

uint8_t Parvo::IsProgressiveSignal() {
  if (!m_pHXDHandler) return 0;
  // The test is inverted: a signal found in group 0x2800A is not progressive, and one outside it
  // is. Without a handler the answer is 0.
  return m_pHXDHandler->CheckAttrGroupContains(2, 0x2800A, m_dwCurSignal) == 0 ? 1 : 0;
}

uint8_t Parvo::GetSignalSyncStatus() {
  if (!m_pModeDetection || !m_pModeDetection->GetSignalStable()) return 0;
  // A stable detector is not enough; the state machine signal must also be a real system. Enable
  // leaves it at PARVO_UNKNOWN, so 1 needs a later write such as the one in SetStableSignal.
  return m_dwStateMachineSignal == 0 || !Usable(m_dwStateMachineSignal) ? 0 : 1;
}

uint8_t Parvo::GetFastSyncStatus() {
  // The page must be selected before the read, since the register number is relative to it. The
  // low three bits must be exactly 6: a reading of 0x3E gives 1, while 0x07 gives 0.
  kdSetVyroLogicalPage(13);
  return (kdReadReg(0x3A) & 0x07) == 0x06 ? 1 : 0;
}

// This setter and the three after it fail until Activate has created the detector, which holds the
// setting.
ZuResult Parvo::SetRFInput(uint8_t rf) {
  if (!m_pModeDetection) return ZU_E_FAIL;
  m_pModeDetection->SetRFInput(rf);
  return ZU_OK;
}

ZuResult Parvo::SetParvoComponentInput(uint8_t on) {
  if (!m_pModeDetection) return ZU_E_FAIL;
  m_pModeDetection->SetComponentInput(on);
  return ZU_OK;
}

ZuResult Parvo::EnableMode(uint32_t signal) {
  if (!m_pModeDetection) return ZU_E_FAIL;
  m_pModeDetection->EnableMode(signal, 1);
  return ZU_OK;
}

ZuResult Parvo::DisableMode(uint32_t signal) {
  if (!m_pModeDetection) return ZU_E_FAIL;
  m_pModeDetection->EnableMode(signal, 0);
  return ZU_OK;
}

// ------------------------------------------------------------------ outputs

void Parvo::AddCaptureFormat(TIHXDFilter* filter, uint32_t channel, uint32_t signal) {
  uint32_t format = 0;
  // When no capture format is found for the pair, the filter stays unchanged and the caller
  // carries on without one.
  if (m_pHXDHandler->GetCaptureFormat(channel, signal, &format)) filter->Add(format);
}

void Parvo::StartWSS() {
  if (!m_pWSS) return;
  // One decoder timer per device: a repeated start replaces the running one.
  m_pWSS->Stop(m_pTimerService);
  m_pWSS->Start(m_pTimerService, this);
}

ZuResult Parvo::Enable(EOutputType output, uint32_t channel) {
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "Enable: output %X, Device enabled %X", unsigned(output),
          unsigned(TComponentCommon::GetEnableCount(m_abOutputEnable)));
  if (output > OUTPUT_CVBSOUT || !m_pModeDetection) return ZU_E_FAIL;
  TISourceManager* sourceManager = nullptr;
  TIWindowManager* windowManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager, &windowManager)) return ZU_E_FAIL;
  // An output in image mode is only marked as enabled. The return skips the module writes, the
  // timers and the WSS start.
  if (m_abImageMode[output]) {
    m_abOutputEnable[output] = 1;
    return ZU_OK;
  }
  TMessageSender sender(m_pMessageManager);
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));
  m_adwStyle[OUTPUT_PIP] = windowManager->GetWindowStyle(1);

  // The CVBS output keeps its input channel in its own field, so enabling it leaves m_dwChannel,
  // the channel of the other outputs, untouched.
  if (output == OUTPUT_CVBSOUT) {
    m_dwCVBSOutInputChannel = channel;
    filter->Add(0x50002);
    filter->Add(kNoChannel);
    filter->Add(channel);
    TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
    filter->Add(sourceManager->GetCVBSOutOutputChannel());
    filter->Add(sourceManager->GetCVBSOutOutputSignal());
  } else {
    m_dwChannel = channel;
    filter->Add(channel);
    if (channel == kParvoRFChannel) {
      SetRFInput(1);
      // After an RF channel change the remembered signal and rate are used. Otherwise RF starts
      // from the region's defaults.
      if (m_bRFChannelChanged) {
        m_dwFrameRate = m_dwRFFrameRate;
        m_dwCurSignal = m_dwRFSignal;
      } else {
        m_dwFrameRate = GetDefaultFrameRate();
        m_dwCurSignal = GetDefaultSignal();
      }
    } else {
      SetRFInput(0);
    }
  }

  // Counted before this output's own flag is set, so 0 means that this is the first output and the
  // timers must be started below.
  const uint8_t before = TComponentCommon::GetEnableCount(m_abOutputEnable);
  if (before) {
    // True when the CVBS output is the only one running. The signal is then set up afresh and the
    // detector's flags are cleared, instead of joining a picture already shown.
    const bool restart = before == 1 && m_abOutputEnable[OUTPUT_CVBSOUT];
    if (restart) {
      if (m_dwChannel != kParvoRFChannel) {
        m_dwFrameRate = GetDefaultFrameRate();
        m_dwCurSignal = GetDefaultSignal();
      }
    } else if (output == OUTPUT_MP && m_pRFChangeHandler) {
      m_pRFChangeHandler->AfterChannelChanged();
    }
    m_abOutputEnable[output] = 1;
    // On RF without a signal there is no system to write, so the output is only marked as enabled.
    if (!(m_dwChannel == kParvoRFChannel && m_dwCurSignal == PARVO_NO_SIGNAL)) {
      filter->Add(m_dwCurSignal);
      filter->Add(m_dwFrameRate);
      AddCaptureFormat(filter.Get(), m_dwChannel, m_dwCurSignal);
      m_pHXDHandler->WriteModules(filter.Get());
      SetWindow();
      if (restart) m_pModeDetection->ClearFlag(m_dwCurSignal);
    }
  } else {
    m_abOutputEnable[output] = 1;
    sender.SendBeforeSignalChange(output, this);
    if (m_dwChannel == kParvoRFChannel && m_bRFChannelChanged) {
      filter->Add(m_dwRFSignal);
      filter->Add(m_dwRFFrameRate);
      AddCaptureFormat(filter.Get(), m_dwChannel, m_dwRFSignal);
      m_pHXDHandler->WriteModules(filter.Get());
      SetWindow();
      // The detector is given the remembered RF system as its mode, where the default branch only
      // clears its flags.
      m_pModeDetection->SetMode(m_dwRFSignal);
      m_dwStateMachineSignal = m_dwCurSignal = m_dwRFSignal;
      m_dwFrameRate = m_dwRFFrameRate;
    } else {
      const uint32_t signal = GetDefaultSignal();
      const uint32_t rate = GetDefaultFrameRate();
      filter->Add(signal);
      filter->Add(rate);
      AddCaptureFormat(filter.Get(), m_dwChannel, signal);
      m_pHXDHandler->WriteModules(filter.Get());
      SetWindow();
      m_pModeDetection->ClearFlag(signal);
      m_dwStateMachineSignal = m_dwCurSignal = signal;
      m_dwFrameRate = rate;
    }
    // The last Disable sets this stop, so it must be lifted before the timers start calling the
    // detector again.
    m_pModeDetection->SetDetectionStop(0);
    // The timer service stays with the device while its timers run (the last Disable kills them).
    m_pTimerService->AddRef();
    m_dwDetectTimer = m_pTimerService->SetTimer(m_pModeDetection, kDetectPeriod, 1, 1);
    m_dwMotionTimer = m_pTimerService->SetTimer(m_pMotion, kDetectPeriod, 1, 1);
  }
  if (output == OUTPUT_MP) StartWSS();
  // Whatever system was written above, the state ends as PARVO_UNKNOWN, so GetSignalSyncStatus
  // returns 0 until a signal is settled. m_dwFrameRate keeps its value.
  m_pModeDetection->ClearFlag(PARVO_UNKNOWN);
  m_dwStateMachineSignal = m_dwCurSignal = PARVO_UNKNOWN;
  return ZU_OK;
}

ZuResult Parvo::Disable(EOutputType output) {
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "Disable: output %X", unsigned(output));
  if (output > OUTPUT_CVBSOUT || !m_pModeDetection) return ZU_E_FAIL;
  // The flag is cleared before the count, so a count of 0 means that this was the last output.
  m_abOutputEnable[output] = 0;
  // Two timers share the single AddRef made in Enable. The flag makes sure that it is paired with
  // one Release, however many timers were killed.
  bool release = false;
  if (TComponentCommon::GetEnableCount(m_abOutputEnable) == 0) {
    if (m_dwDetectTimer) {
      m_pModeDetection->ClearFlag(PARVO_NO_SIGNAL);
      m_pModeDetection->SetDetectionStop(1);
      m_pTimerService->KillTimer(m_dwDetectTimer);
      m_dwDetectTimer = 0;
      release = true;
    }
    if (m_dwMotionTimer) {
      m_pTimerService->KillTimer(m_dwMotionTimer);
      m_dwMotionTimer = 0;
      release = true;
    }
    m_dwChannel = 0;
    m_dwCurSignal = m_dwStateMachineSignal = PARVO_NO_SIGNAL;
    m_dwWinFrameRate = 0;
  }
  if (m_pWSS && output == OUTPUT_MP) m_pWSS->Stop(m_pTimerService);
  m_bCustomWindow = 0;
  m_bRFChannelChanged = 0;
  // Released last, because the WSS stop above still uses the service.
  if (release) m_pTimerService->Release();
  return ZU_OK;
}

// ------------------------------------------------------------------ signal changes

void Parvo::AddOutputItems(TIHXDFilter* filter, unsigned output, TISourceManager* sourceManager,
                           TMessageSender& sender) {
  // These items come from the members, not from arguments, so ChangeSignal must store the new
  // signal before it calls this.
  filter->Add(m_dwChannel);
  filter->Add(m_dwCurSignal);
  filter->Add(m_dwFrameRate);
  sender.SendInSignalChanging(EOutputType(output), this, m_dwCurSignal, m_dwFrameRate);
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(EOutputType(output)));
  if (output == OUTPUT_CVBSOUT) {
    // The output signal must be set first, as the getters below read it back from the source
    // manager.
    TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
    filter->Add(kNoChannel);
    filter->Add(m_dwCVBSOutInputChannel);
    filter->Add(sourceManager->GetCVBSOutOutputChannel());
    filter->Add(sourceManager->GetCVBSOutOutputSignal());
  }
}

// A signal from outside (`trial` false) or the detector's trial system (true): before-change and
// freeze on every shown output; for a system the module writes (with the capture format for a
// trial) and the windows; then the after-change messages, which a trial does not post yet.
ZuResult Parvo::ChangeSignal(uint32_t signal, bool trial) {
  TISourceManager* sourceManager = nullptr;
  if (!m_pHXDHandler || !TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  TMessageSender sender(m_pMessageManager);
  // Only the current signal changes here. m_dwStateMachineSignal stays as it was, so a trial does
  // not by itself count as synchronised.
  m_dwCurSignal = signal;
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());
  // This loop finishes before any module is written. With two outputs running, both have had their
  // before-change message and freeze before the first one's modules change.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendBeforeSignalChange(EOutputType(o), this);
    sender.SetVideoFreeze(EOutputType(o), FREEZE_SIGNALSTATUS, 0);
  }
  if (Usable(signal) && filter.Get()) {
    for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
      if (!Running(o)) continue;
      AddOutputItems(filter.Get(), o, sourceManager, sender);
      if (trial) AddCaptureFormat(filter.Get(), m_dwChannel, m_dwCurSignal);
      m_pHXDHandler->WriteModules(filter.Get());
      if (trial) m_dwWinFrameRate = m_dwFrameRate;
    }
    if (!trial) {
      SetWindow();
      // PAL on the RF channel needs one more register write, made after the windows are set. The
      // page select must directly precede it.
      if (m_dwChannel == kParvoRFChannel && signal == PARVO_PAL) {
        kdSetVyroLogicalPage(12);
        kdWriteLogicalReg(0x30, 0x14);
      }
    }
  }
  if (trial) {
    if (signal == PARVO_NO_SIGNAL && m_dwChannel == kParvoRFChannel) {
      kdSetVyroLogicalPage(13);
      kdWriteReg(0x11, 0x89);
    }
    // A trial sets the windows for every signal, including no signal, while an outside change does
    // so only for a real system. The after-change messages wait for SetStableSignal.
    SetWindow();
    return ZU_OK;
  }
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
  }
  return ZU_OK;
}

ZuResult Parvo::SetSignal(uint32_t signal) { return ChangeSignal(signal, false); }

ZuResult Parvo::SetStateMachineSignal(uint32_t signal) {
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "SetStateMachineSignal: %lx", (unsigned long)signal);
  return ChangeSignal(signal, true);
}

// Completes a trial begun by SetStateMachineSignal: it records the signal and sends the
// after-change messages held back there. It writes no modules or windows, so the same signal
// should have been tried first.
ZuResult Parvo::SetStableSignal(uint32_t signal) {
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "SetStableSignal: %lx", (unsigned long)signal);
  TMessageSender sender(m_pMessageManager);
  m_dwStateMachineSignal = m_dwCurSignal = signal;
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
  }
  return ZU_OK;
}
