// What the satellite database and the libraries under it call of their neighbours, for the fuzz
// target (never reached there): the selection manager and the A/V core.
#include <cstdint>

extern "C" {
int Corv_Base_SELMessageSend(int32_t, const void*, int32_t) { return 0; }
int Corv_Base_SELScanSuspend(void) { return 0; }
int Corv_Base_SdtStartOSdt(uint32_t) { return 1; }
int Corv_Base_SdtStopOSdt(void) { return 1; }
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
}
