// Stand-ins of what the caption decoder, the SI library under it and the data-broadcast host call
// of the A/V core, which tvshell does not link yet: its system time clock and PCR start. They go
// when the A/V core is linked into tvshell.
#include <cstdint>

#include "app_trace.h"

extern "C" {

// No system time clock yet: a caption with a PTS cannot be timed and is refused with the decoder's
// line.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  if (clock) *clock = 0;
  return -1;
}

int Corv_Streamhub_StartPCR(int, int pid) {
  APP_TRACE(1, "A/V core stand-in: PCR of PID 0x%x not started\n", pid);
  return -1;
}

}  // extern "C"
