// Stand-in of what the caption decoder calls of a neighbour tvshell does not link yet: the
// data-broadcast host's caption language. It goes when the data-broadcast host is linked.
#include <cstdint>

#include "app_trace.h"

extern "C" {

int Peer_GetCCLanguage(uint32_t language) {
  APP_TRACE(1, "Data-broadcast stand-in: caption language tag %u\n", language);
  return 0;
}

}  // extern "C"
