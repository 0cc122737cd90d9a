/*
 * Answers every clock read with one constant and stubs the other neighbours, while CcQuietSetup
 * prepares decoder, pool and timer queue for each caption type.
 */
#include "quiet_neighbours.h"

#include <cstdint>

#include "corv_base_cc.h"

extern "C" {
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 300ull * 900000;  // a 90 kHz base of 900000
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Peer_GetCCLanguage(uint32_t) { return 0; }
}

void CcQuietSetup() {
  for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) {
    CCDec_Arib_InitializeCaption(type);
    CCCom_Arib_InitializePESPtr(type, CC_PES_POOL_SIZE);
    CCCom_Arib_ClearTimer(type);
  }
}
