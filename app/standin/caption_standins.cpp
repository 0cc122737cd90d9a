// Stand-ins of what the caption decoder (and the SI library under it) call of neighbours tvshell
// does not link yet: the A/V core's system time clock and the data-broadcast host's caption
// language. They go when the A/V core and the data-broadcast host are linked into tvshell.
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

int Peer_GetCCLanguage(uint32_t language) {
  APP_TRACE(1, "Data-broadcast stand-in: caption language tag %u\n", language);
  return 0;
}

}  // extern "C"
