// The A/V core the SI library calls, for the base library's fuzz targets and its download benchmark
// (never reached there).
#include <cstdint>

extern "C" {
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
}
