// The analog decoder's RF channel change: the pending change the next Enable programs, the
// free-run of the shown outputs, and the handler that frees the display on a channel change of the
// main picture and locks it again 1200 ms later.
#include "parvo.h"

namespace {
const uint32_t kRelockPeriod = 1200;
}  // namespace

ZuResult Parvo::SetRFChannelChanged(uint8_t changed, uint32_t signal) {
  if (!m_pRFChangeHandler || !m_pModeDetection) return ZU_OK;
  m_pModeDetection->SetRFChannelChanged(changed, signal);
  m_bRFChannelChanged = 1;
  m_dwRFSignal = signal;
  if (ParvoIsColourSystem(signal))
    m_dwRFFrameRate = ParvoFrameRate(signal);
  else
    m_bRFChannelChanged = 0;
  return ZU_OK;
}

void Parvo::RFChangeForceFreeRun() {
  TMessageSender sender(m_pMessageManager);
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
    if (Running(o)) sender.SendBeforeSignalChange(EOutputType(o), this);
}

TParvoRFChangeHandler::TParvoRFChangeHandler(Parvo* device, TIModuleService* service)
    : m_pDevice(device), m_pModuleService(service) {
  if (!service || !TComponentCommon::GetUniqueModule(service, &m_pTimerService, &m_pMessageManager)) {
    HYX_LOG(ParvoLog(), HYX_LOG_FATAL, "TParvoRFChangeHandler get timerservice and messagemanager failed");
    m_pTimerService = nullptr;
    m_pMessageManager = nullptr;
  }
}

TParvoRFChangeHandler::~TParvoRFChangeHandler() {
  if (m_dwTimerID) {
    m_pTimerService->KillTimer(m_dwTimerID);
    m_dwTimerID = 0;
    m_pTimerService->Release();
  }
}

void TParvoRFChangeHandler::AfterChannelChanged() {
  if (!m_pTimerService || !m_pMessageManager || !m_pDevice || !m_pDevice->IsOutputEnable(OUTPUT_MP)) return;
  TMessageSender(m_pMessageManager).SendFreeRun(OUTPUT_MP, m_pDevice, FREERUN_SIGNALSTATUS, 0);
  if (m_dwTimerID) {
    m_pTimerService->KillTimer(m_dwTimerID);
    m_dwTimerID = 0;
  } else {
    // The service stays while the timer waits, so the destructor can always kill it.
    m_pTimerService->AddRef();
  }
  m_dwTimerID = m_pTimerService->SetTimer(this, kRelockPeriod, 1, 0);
  if (!m_dwTimerID) m_pTimerService->Release();
}

ZuResult TParvoRFChangeHandler::ProcessEvent(TTMessage* message) {
  if (!message || !m_dwTimerID || message->Word(1) != m_dwTimerID) return ZU_OK;
  m_pTimerService->KillTimer(m_dwTimerID);
  m_dwTimerID = 0;
  m_pTimerService->Release();
  if (m_pMessageManager && m_pDevice && m_pDevice->IsOutputEnable(OUTPUT_MP) && m_pDevice->GetSignalSyncStatus())
    TMessageSender(m_pMessageManager).SendFreeRun(OUTPUT_MP, m_pDevice, FREERUN_SIGNALSTATUS, 1);
  return ZU_OK;
}
