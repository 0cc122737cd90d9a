// The A/V core's clock that the SI library reads, for the host's benchmark and fuzz targets (the
// tests over the simulated board have the base library tests' own).
#include <cstdint>

extern "C" {

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }

}  // extern "C"
