// The MPEG video path: life, activation, the outputs and signal changes. The format mapping and
// the poller are in mpeg_mode.cpp, the windows in mpeg_window.cpp, the composite output's
// signalling in mpeg_wss.cpp.
#include "veltra_pro.h"

#include <string.h>

#include "hyxrt/hyx_conn.h"

namespace {

const uint32_t kNoChannel = 0x10000;
const uint32_t kNoCVBSOutChannel = 0xB0014;
const uint32_t kUnknownSignal = 0x20000;
const uint32_t kNoSignal = 0x20001;
// The output encoder's register that holds 0x16 while a signal change is under way.
const uint32_t kSignalChangeRegister = 0x15028D00;

bool Usable(uint32_t signal) { return signal != kUnknownSignal && signal != kNoSignal; }

}  // namespace

HYX_Logger* MpegLog() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DeviceMPEG");
  return s_log;
}

// ------------------------------------------------------------------ life

TVeltraPro::TVeltraPro() { memset(&m_MpegFormat, 0, sizeof m_MpegFormat); }

TVeltraPro::~TVeltraPro() {
  // What Disable of the last output and DeActivate would stop, without asking the module service,
  // which may be gone by now.
  memset(m_abOutputEnable, 0, sizeof m_abOutputEnable);
  StopPollerTimer();
  delete m_pModeDetectHandler;
  m_pModeDetectHandler = nullptr;
  delete m_pWinLocation;
  m_pWinLocation = nullptr;
}

ZuResult TVeltraPro::Activate(TIModuleService* service) {
  m_pModuleService = service;
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "---------------------------------------------------\n");
  // The composite output carries the signalling of the default aspect from the start.
  uint32_t word = 0;
  MakeWSSInfo(&word);
  SetWSSInfo(&word);
  return ZU_OK;
}

ZuResult TVeltraPro::DeActivate() {
  TITimerService* timers = nullptr;
  if (!m_pTimers && !TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
  // After KillTimer returns no tick reaches the poller, so it can go at once.
  StopPollerTimer();
  delete m_pModeDetectHandler;
  m_pModeDetectHandler = nullptr;
  return ZU_OK;
}

void TVeltraPro::StopPollerTimer() {
  if (m_dwDetectTimer && m_pTimers) m_pTimers->KillTimer(m_dwDetectTimer);
  m_dwDetectTimer = 0;
  if (m_pTimers) m_pTimers->Release();
  m_pTimers = nullptr;
}

// ------------------------------------------------------------------ plain accessors

ZuResult TVeltraPro::SetChannel(uint32_t channel) {
  if (channel >= kNoChannel && channel <= 0x20000)
    m_dwChannel = channel;
  else
    m_dwCVBSOutInputChannel = channel;
  return ZU_OK;
}

ZuResult TVeltraPro::Pair(const uint16_t* v, unsigned first, uint32_t* a, uint32_t* b) {
  if (a) *a = v[first];
  if (b) *b = v[first + 1];
  return ZU_OK;
}

ZuResult TVeltraPro::GetWinKeyHStartEnd(uint32_t* start, uint32_t* end) {
  if (start) *start = uint32_t(int32_t(m_aWinKey[1][0]));
  if (end) *end = uint32_t(int32_t(m_aWinKey[1][1]));
  return ZU_OK;
}

ZuResult TVeltraPro::GetWinKeyVStartEnd(uint32_t* start, uint32_t* end) {
  if (start) *start = uint32_t(int32_t(m_aWinKey[1][2]));
  if (end) *end = uint32_t(int32_t(m_aWinKey[1][3]));
  return ZU_OK;
}

// ------------------------------------------------------------------ outputs

// The items that describe the running signal on one output, written in two passes: first with
// the signal's family (and its capture format), then with the size class added.
void TVeltraPro::WriteSignalItems(TIHXDFilter* filter, EOutputType output, TISourceManager* sourceManager,
                                  TIHXDHandler* hxd, TMessageSender& sender) {
  filter->Add(m_dwChannel);
  if (output == OUTPUT_CVBSOUT) {
    TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
    filter->Add(CVBSOutRate(m_dwFrameRateCode));
    filter->Add(kNoChannel);
    filter->Add(m_dwCVBSOutInputChannel);
    filter->Add(sourceManager->GetCVBSOutOutputChannel());
    filter->Add(sourceManager->GetCVBSOutOutputSignal());
  } else {
    filter->Add(m_bProgressive ? ProgressiveRate(m_dwFrameRateCode) : InterlacedRate(m_dwFrameRateCode));
  }
  sender.SendInSignalChanging(output, this, m_dwMapSignal, m_dwFrameRateCode);
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));
  const uint32_t family = GetVeltraProExSignal(m_dwSignal);
  filter->Add(family);
  filter->Add(m_dwMPEGClock);
  uint32_t format = 0;
  if (hxd->GetCaptureFormat(m_dwChannel, family, &format)) filter->Add(format);
  hxd->WriteModules(filter);
  filter->Add(m_dwMapSignal);
  hxd->WriteModules(filter);
}

ZuResult TVeltraPro::Enable(EOutputType output, uint32_t channel) {
  if (output > OUTPUT_CVBSOUT) {
    HYX_LOG(MpegLog(), HYX_LOG_WARNING, "TVeltraPro::Enable: no output %u", unsigned(output));
    return ZU_E_FAIL;
  }
  if (m_abImageMode[output]) {
    m_abOutputEnable[output] = 1;
    return ZU_OK;
  }
  TIHXDHandler* hxd = nullptr;
  TIMessageManager* messages = nullptr;
  TITimerService* timers = nullptr;
  TISourceManager* sourceManager = nullptr;
  if (!m_pModuleService ||
      !TComponentCommon::GetUniqueModule(m_pModuleService, &hxd, &messages, &timers, &sourceManager))
    return ZU_E_FAIL;
  TMessageSender sender(messages);
  ZunoAutoPtr<TIHXDFilter> filter(hxd->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));

  TIWindowManager* windowManager = nullptr;
  if (TComponentCommon::GetUniqueModule(m_pModuleService, &windowManager))
    m_adwStyle[OUTPUT_PIP] = windowManager->GetWindowStyle(1);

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
  }

  const uint8_t running = TComponentCommon::GetEnableCount(m_abOutputEnable);
  if (running == 0 || (running == 1 && m_abOutputEnable[OUTPUT_CVBSOUT] == 1)) {
    // No picture output runs yet: the default signal until the first format arrives.
    m_abOutputEnable[output] = 1;
    filter->Add(GetDefaultSignal());
    filter->Add(GetDefaultFrameRate());
    hxd->WriteModules(filter.Get());
    SetWindow();
    m_dwMapSignal = kNoSignal;
    memset(&m_MpegFormat, 0, sizeof m_MpegFormat);
  } else {
    m_abOutputEnable[output] = 1;
    m_dwMapSignal = GetVeltraProMapSignal();
    if (Usable(m_dwSignal)) {
      WriteSignalItems(filter.Get(), output, sourceManager, hxd, sender);
      SetWindow();
    }
    sender.SendVideoUpdateToAudio(output);
  }
  return 1;
}

ZuResult TVeltraPro::Disable(EOutputType output) {
  if (output > OUTPUT_CVBSOUT) {
    HYX_LOG(MpegLog(), HYX_LOG_WARNING, "TVeltraPro::Disable: no output %u", unsigned(output));
    return ZU_E_FAIL;
  }
  TITimerService* timers = nullptr;
  if (!m_pModuleService || !TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
  m_abOutputEnable[output] = 0;
  if (TComponentCommon::GetEnableCount(m_abOutputEnable) == 0) {
    StopPollerTimer();
    // The next poll programs the format again, even an unchanged one.
    if (m_pModeDetectHandler) m_pModeDetectHandler->ClearMpegFormat();
    m_dwFrameRateCode = 3;
    m_dwChannel = kNoChannel;
    m_dwSignal = kNoSignal;
    m_dwMapSignal = kNoSignal;
    m_dwCVBSOutInputChannel = kNoCVBSOutChannel;
  }
  return ZU_OK;
}

ZuResult TVeltraPro::SetSignal(uint32_t) {
  TISourceManager* sourceManager = nullptr;
  TIHXDHandler* hxd = nullptr;
  if (!m_pModuleService || !TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager, &hxd))
    return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  m_dwSignal = GetMpegCompatibleSignal();
  m_dwMapSignal = GetVeltraProMapSignal();
  ZunoAutoPtr<TIHXDFilter> filter(hxd->CreateFilter());
  hyxWriteVelxRegByte(kSignalChangeRegister, 0x16);

  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
    if (Running(o)) sender.SendBeforeSignalChange(EOutputType(o), this);
  const bool usable = Usable(m_dwSignal);
  if (usable && filter.Get()) {
    for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
      if (Running(o)) WriteSignalItems(filter.Get(), EOutputType(o), sourceManager, hxd, sender);
    SetWindow();
  }
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
  }
  // With an unknown or absent signal the register keeps 0x16.
  if (usable) hyxWriteVelxRegByte(kSignalChangeRegister, 0);
  return ZU_OK;
}

ZuResult TVeltraPro::SetRFChannelChanged() {
  if (!m_pModuleService || !m_abOutputEnable[OUTPUT_MP]) return 1;
  TIMessageManager* messages = nullptr;
  if (ZU_FAILED(m_pModuleService->GetModule("hyx.messagemanager", IID_TIMessageManager,
                                            reinterpret_cast<void**>(&messages))) ||
      !messages) {
    HYX_LOG(MpegLog(), HYX_LOG_FATAL, "GetModule hyx.messagemanager failed");
    return 1;
  }
  // The display runs free while the new service starts.
  TMessageSender(messages).SendFreeRun(OUTPUT_MP, this, FREERUN_SIGNALSTATUS, 0);
  return ZU_OK;
}
