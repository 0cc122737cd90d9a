// The composite output's repeat devices: the main-picture route and its frame-rate follower.
#include "mux_devices.h"

#include <new>

#include "hyxrt/hyx_log.h"

namespace {

// The logger is fetched on the first call and kept in the static, so nothing is looked up while
// the library is being loaded.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TMUXMP");
  return s_log;
}

const uint32_t kRepeatChannel = 0xB0011;  // the composite output repeats the main picture
const uint32_t kRepeatSignal = 0x20061;   // the signal item of a repeated picture
const uint32_t kCompositeWindow = 0x50002;
const uint32_t kNoPictureInput = 0x10000;

}  // namespace

ZuResult TMUXMPHandler::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_AFTER_SIGNAL_CHANGE || !m_pOwner || !m_pSourceManager) return 1;
  TIDevice* device = message->Pointer<TIDevice>(2);
  // The message can concern any device, so only the one now on the main picture counts. The null
  // test comes first because an output without a device would otherwise match a message without
  // one, and the call through the pointer would fail.
  if (device && device == m_pSourceManager->GetOuputDevice(OUTPUT_MP)) m_pOwner->SetFramerate(device->GetFramerate());
  return 1;
}

TMUXMP::~TMUXMP() {
  if (!m_pHandler) return;
  // The handler has to leave the message manager before it is deleted, or the next signal change
  // would be delivered to freed memory.
  if (m_pMessageManager) m_pMessageManager->UnregisterHandler(MSG_AFTER_SIGNAL_CHANGE, m_pHandler);
  delete m_pHandler;
}

ZuResult TMUXMP::Activate(TIModuleService* service) {
  m_pModuleService = service;
  if (!service) return ZU_E_FAIL;
  // A failed lookup leaves null instead of ending the activation. Only the message manager is
  // required here; Enable and SetFramerate test the others before using them.
  if (ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_pHXDHandler))))
    m_pHXDHandler = nullptr;
  if (ZU_FAILED(service->GetModule("hyx.sourcemanager", IID_TISourceManager, reinterpret_cast<void**>(&m_pSourceManager))))
    m_pSourceManager = nullptr;
  if (ZU_FAILED(service->GetModule("hyx.messagemanager", IID_TIMessageManager, reinterpret_cast<void**>(&m_pMessageManager))))
    m_pMessageManager = nullptr;
  if (!m_pMessageManager) return ZU_E_FAIL;
  if (!m_pHandler) m_pHandler = new (std::nothrow) TMUXMPHandler(this, m_pSourceManager);
  return m_pHandler ? ZU_OK : ZU_E_OUTOFMEMORY;
}

uint32_t TMUXMP::ApplyStandard(uint32_t frameRate) {
  // Both 50 Hz items end as one: 0x30002 sets output signal 0xD0000 and returns 0x30007 for the
  // route. Every other rate, 0 included, sets 0xD0006 and returns 0x3000B.
  const bool pal = frameRate == 0x30007 || frameRate == 0x30002;
  m_pSourceManager->SetCVBSOutOutputSignal(pal ? 0xD0000 : 0xD0006);
  return pal ? 0x30007 : 0x3000B;
}

bool TMUXMP::WriteRoute(uint32_t frameRateItem) {
  TIHXDFilter* filter = m_pHXDHandler->CreateFilter();
  if (!filter) return false;
  // The output signal is read back from the source manager here, so ApplyStandard has to run
  // before WriteRoute for the route to carry the new standard.
  const uint32_t items[] = {kCompositeWindow,
                            kNoPictureInput,
                            m_dwChannel,
                            m_dwSignal,
                            frameRateItem,
                            m_pSourceManager->GetCVBSOutOutputChannel(),
                            m_pSourceManager->GetCVBSOutOutputSignal()};
  for (uint32_t item : items) filter->Add(item);
  const bool written = m_pHXDHandler->WriteModules(filter) != 0;
  filter->Release();
  if (!written) HYX_LOG(Log(), HYX_LOG_SEVERE, "Writing the composite route failed, frame rate item %08x", frameRateItem);
  return written;
}

ZuResult TMUXMP::Enable(EOutputType output, uint32_t channel) {
  if (output != OUTPUT_CVBSOUT || channel != kRepeatChannel) return ZU_E_FAIL;
  m_dwChannel = kRepeatChannel;
  m_dwSignal = kRepeatSignal;
  if (!m_pSourceManager || !m_pHXDHandler || !m_pMessageManager || !m_pHandler) return ZU_E_FAIL;
  // The route takes the rate of what the main picture shows now; without a device there the rate
  // item stays 0 until the main picture reports one.
  uint32_t frameRateItem = 0;
  if (TIDevice* main = m_pSourceManager->GetOuputDevice(OUTPUT_MP)) {
    m_dwFrameRate = main->GetFramerate();
    frameRateItem = ApplyStandard(m_dwFrameRate);
  }
  const bool written = WriteRoute(frameRateItem);
  // With the rate back at 0, a later SetFramerate with the same rate is not taken for a repeat and
  // writes the route again.
  if (!written) m_dwFrameRate = 0;
  m_pMessageManager->RegisterHandler(MSG_AFTER_SIGNAL_CHANGE, m_pHandler);
  return written ? ZU_OK : ZU_E_FAIL;
}

ZuResult TMUXMP::Disable(EOutputType output) {
  if (output != OUTPUT_CVBSOUT) return ZU_E_FAIL;
  if (m_pHandler && m_pMessageManager) m_pMessageManager->UnregisterHandler(MSG_AFTER_SIGNAL_CHANGE, m_pHandler);
  return ZU_OK;
}

ZuResult TMUXMP::SetFramerate(uint32_t frameRate) {
  if (frameRate == m_dwFrameRate) return ZU_OK;
  const uint32_t before = m_dwFrameRate;
  m_dwFrameRate = frameRate;
  if (!m_pSourceManager || !m_pHXDHandler) return ZU_E_FAIL;
  if (WriteRoute(ApplyStandard(frameRate))) return ZU_OK;
  // Restoring the old rate keeps the equality test at the top from swallowing a retry with the
  // same value.
  m_dwFrameRate = before;
  return ZU_E_FAIL;
}
