// What the receiver state machines share: the pass with its aspect report, and the AVI infoframe's
// input format and picture aspect.
#include "state_machines.h"

ZuResult THDMIReceiverMachine::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  try {
    if (!RunPass()) return ZU_E_FAIL;
    const uint8_t afd = GetAFDStyle();
    const uint8_t aspect = GetAspectCode();
    if (aspect != 0 && (aspect != last_aspect || afd != last_afd)) {
      last_aspect = aspect;
      last_afd = afd;
      m_pDevice->SetAspectCode(aspect);
      m_pDevice->SetAFDStyle(afd);
      m_pDevice->SetWindow();
    }
  } catch (...) {
  }
  return ZU_OK;
}

uint8_t HdmiAviInFormat(uint8_t byte1) {
  const uint8_t colour = byte1 & 0x60;
  return colour == 0x40 ? 1 : colour == 0x20 ? 2 : 0;
}

bool HdmiAviAspect(uint8_t byte2, bool noneIs43, uint8_t* aspect, uint8_t* afd) {
  const uint8_t picture = (byte2 >> 4) & 0x03;
  if (picture == 3 || (picture == 0 && !noneIs43)) return false;
  *aspect = picture == 2 ? 3 : 2;
  *afd = byte2 & 0x0F;
  if (*afd < 8) *afd = 8;
  return true;
}
