// The noise-reduction items "hyx.quality.nr" and "hyx.quality.mpegnr": a level 0..4 becomes one
// filtered write of the item's attribute-database module for a channel and signal, and the motion
// control's switch (4 or 5) of the top level; the MPEG item also polls the chip's MPEG status.
#include "display/display_ids.h"
#include "hyxrt/hyx_conn.h"
#include "quality_items.h"

namespace {
const uint16_t kLevelAttribute = 0x3008;
const uint32_t kLevelItems = 0x30080000;
// A named constant rather than a literal, because DeActivate passes its address as a list of one
// type.
const uint32_t kMpegNRTypes = MSG_AFTER_SIGNAL_CHANGE;
}  // namespace

// Shared by TNR and TMpegNR; each passes its own module, switch attribute and memory, so a write
// by one never suppresses a write by the other.
ZuResult ApplyNRLevel(TIHXDHandler* handler, int32_t module, uint32_t mvAttribute, TNRLastWrite* last, uint32_t channel,
                      uint32_t signal, uint8_t level) {
  if (level > 4 || !handler) return ZU_E_FAIL;
  ZunoAutoPtr<TIHXDFilter> filter(handler->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->AddCondition(1, channel);
  filter->AddCondition(2, signal);
  // Level 3, for example, selects item 0x30080003.
  filter->AddCondition(kLevelAttribute, kLevelItems + level);
  uint8_t written = 0;
  if (level < 4) {
    // The switch is cleared before the comparison, so a repeated request for a lower level still
    // turns it off although the module is not written again.
    kdPQSet(PQ_MASK_MV, mvAttribute, 0, 0);
    if (last->channel == channel && last->signal == signal && last->level == level) return ZU_OK;
    written = handler->WriteModuleFilter(uint32_t(module), filter.Get());
  } else {
    // Level 4 skips the comparison but is remembered below. Going from 4 to 3 therefore counts as
    // a change and writes the module, while 4 after 4 writes it again.
    written = handler->WriteModuleFilter(uint32_t(module), filter.Get());
    kdPQSet(PQ_MASK_MV, mvAttribute, 1, 0);
  }
  // A refused write is not remembered: the same request writes again.
  if (!written) return ZU_E_FAIL;
  last->channel = channel;
  last->signal = signal;
  last->level = level;
  return ZU_OK;
}

// ------------------------------------------------------------------ noise reduction

ZuResult TNR::Write(uint8_t attribute, uint32_t value) {
  // Without a source manager or a main-picture device there is no channel or signal to write for,
  // so the request is dropped and still answers ZU_OK.
  if (attribute != 0 || !m_sourceManager) return ZU_OK;
  TIDevice* device = m_sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) return ZU_OK;
  uint32_t channel = device->GetChannel();
  uint32_t signal = device->GetSignal();
  // Only the low byte is the level: 0x104 gives 4, while 0x1FF gives 255, which ApplyNRLevel
  // refuses.
  return SetNR(channel, signal, uint8_t(value & 0xFF));
}

ZuResult TNR::SetNR(uint32_t channel, uint32_t signal, uint8_t level) {
  return ApplyNRLevel(m_handler, m_moduleId, 4, &m_last, channel, signal, level);
}

ZuResult TNR::Activate(TIModuleService* service) {
  if (!service) return ZU_E_FAIL;
  uint32_t id = 0;
  // A missing id does not fail the activation. It stays -1 and reaches the handler as 0xFFFFFFFF.
  m_moduleId = ZU_SUCCEEDED(service->GetDwordValue("NRModuleID", &id)) ? int32_t(id) : -1;
  // A failed lookup resets the pointer to null, which the later tests in Write and ApplyNRLevel
  // rely on.
  if (ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_handler))))
    m_handler = nullptr;
  if (ZU_FAILED(service->GetModule("hyx.sourcemanager", IID_TISourceManager, reinterpret_cast<void**>(&m_sourceManager))))
    m_sourceManager = nullptr;
  return m_handler && m_sourceManager ? ZU_OK : ZU_E_FAIL;
}

// ------------------------------------------------------------------ MPEG noise reduction

ZuResult TMpegNRHandler::ProcessEvent(TTMessage* message) {
  if (!message || !m_owner) return 1;
  switch (message->GetMessageType()) {
    case MSG_TIMER:
      m_owner->Check();
      break;
    case MSG_AFTER_SIGNAL_CHANGE:
      // This only records the new source; no level is written until the next Write or SetMpegNR.
      if (TIDevice* device = message->Pointer<TIDevice>(2)) {
        m_owner->m_channel = device->GetChannel();
        m_owner->m_signal = device->GetSignal();
      }
      break;
    default:
      break;
  }
  return 1;
}

ZuResult TMpegNR::Write(uint8_t attribute, uint32_t value) {
  if (attribute != 0) return ZU_OK;
  // Uses the service kept by Activate, so before activation this ends with a null source manager
  // and the write does nothing.
  if (!m_service || ZU_FAILED(m_service->GetModule("hyx.sourcemanager", IID_TISourceManager,
                                                   reinterpret_cast<void**>(&m_sourceManager))))
    m_sourceManager = nullptr;
  if (!m_sourceManager) return ZU_OK;
  TIDevice* device = m_sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) return ZU_OK;
  m_channel = device->GetChannel();
  m_signal = device->GetSignal();
  return SetMpegNR(m_channel, m_signal, uint8_t(value & 0xFF));
}

ZuResult TMpegNR::SetMpegNR(uint32_t channel, uint32_t signal, uint8_t level) {
  return ApplyNRLevel(m_handler, m_moduleId, 5, &m_last, channel, signal, level);
}

ZuResult TMpegNR::Get(uint32_t, uint32_t* value) {
  // Returns the polled copy without touching the chip, so it is as old as the last timer tick.
  if (value) *value = m_status;
  return ZU_OK;
}

ZuResult TMpegNR::Check() {
  // The page must be selected first, since the indirect read that follows works on the current
  // page.
  kdSetVyroLogicalPage(33);
  // Bit 7 is masked off, so 0x85 and 0x05 are the same status and a change in that bit alone posts
  // nothing.
  uint8_t status = kdReadIndexPort(126) & 0x7F;
  if (status != m_status) {
    // Stored before the message goes out, so a receiver that calls Get sees the new status. It
    // starts at 0, so a first poll that reads 0 stays silent.
    m_status = status;
    TMessageSender(m_services.messages).SendSRESChange(status);
  }
  return ZU_OK;
}

ZuResult TMpegNR::Activate(TIModuleService* service) {
  m_service = service;
  if (!service) return ZU_E_FAIL;
  uint32_t id = 0;
  m_moduleId = ZU_SUCCEEDED(service->GetDwordValue("MpegNRModuleID", &id)) ? int32_t(id) : -1;
  if (ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_handler))) ||
      !m_handler)
    return ZU_E_FAIL;
  // Every service is checked before the handler is created, so a failed activation leaves no timer
  // and no registration behind.
  if (!GetEventServices(service, &m_services)) return ZU_E_FAIL;
  m_eventHandler = new TMpegNRHandler(this);
  // Hold comes before the timer and the registration, so both services stay referenced for as long
  // as they know the handler.
  m_services.Hold();
  m_timerId = m_services.timers->SetTimer(m_eventHandler, 800, 1, 1);
  m_services.messages->RegisterHandler(MSG_AFTER_SIGNAL_CHANGE, m_eventHandler);
  return ZU_OK;
}

ZuResult TMpegNR::DeActivate() {
  // The destructor calls this too, so it can run a second time or without a successful Activate,
  // with a null handler.
  m_services.Stop(&m_timerId, &m_eventHandler, &kMpegNRTypes, 1);
  return ZU_OK;
}
