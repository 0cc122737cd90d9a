// A host without board or queues (fuzz target, benchmarks): filters and timers only answer.
#include "dsmcc_peer.h"

extern "C" {
int DsmccPeer_Initialize(void) { return 0; }
void DsmccPeer_Finalize(void) {}
int DsmccPeer_SndMessage(DsmccMessage*, int) { return -1; }
int DsmccPeer_RcvMessage(DsmccMessage*, int) { return -1; }
int DsmccPeer_FilterInitialize(void) { return 0; }
void DsmccPeer_FilterFinalize(void) {}
int DsmccPeer_FilterStart(uint32_t, int32_t, int32_t, int32_t) { return 0; }
int DsmccPeer_FilterStop(uint32_t, int32_t) { return 0; }
// Zeroes the length before failing, so no stale count is left behind; pid and buffer stay
// untouched.
int DsmccPeer_FilterRead(int32_t, uint32_t, int32_t, uint32_t*, uint8_t*, int32_t, int32_t* outLength) {
  *outLength = 0;
  return -1;
}
static int g_timer = 0;
int DsmccPeer_TimerOpen(int32_t ms) {
  if (ms < 1) return -3;
  // Ids cycle 1, 2, 3, 1 (3 % 3 + 1 = 1) and skip 0, which means no timer. Open ids aren't
  // tracked, so a fourth open reuses 1.
  g_timer = g_timer % 3 + 1;
  return g_timer;
}
void DsmccPeer_TimerClose(int32_t) {}
int DsmccPeer_GetSTC(uint32_t stc[2]) {
  stc[0] = 0;
  stc[1] = 0;
  return 0;
}
}
