// Fuzz target of PeerNotifyEvent: 292 bytes in network byte order (shorter inputs are padded with
// zeros) become one event; the first input byte's low bit first sets a mask of the event's type from
// the same bytes, so that masked notifications pass the queue's filter. The queue is then drained:
// at most one event comes out, with the mask id and body as given.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dbhost_internal.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[4 + SLIM_DTV_EVENT_BODY] = {};
  if (size > 0) std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  BMLEM_Initialize();
  if (size > sizeof bytes && (data[sizeof bytes] & 1)) {
    int32_t mask[SLIM_DTV_EVENT_BODY / 4];
    for (int i = 0; i < SLIM_DTV_EVENT_BODY / 4; i++) mask[i] = static_cast<int32_t>(plat::LoadBe32(bytes + 4 + 4 * i));
    dtvEvent_SetEventMaskPeer(1, mask);
  }
  const int r = PeerNotifyEvent(bytes);
  SlimDtvEvent ev;
  int taken = 0;
  while (EQ_PopEventFromBMLEventQueue(&ev, 0) == 1) {
    taken++;
    if (ev.fMaskId != static_cast<int32_t>(plat::LoadBe32(bytes))) __builtin_trap();
    if (ev.fBody[0] != static_cast<int32_t>(plat::LoadBe32(bytes + 4))) __builtin_trap();
  }
  if (taken != (r == 0 ? 1 : 0)) __builtin_trap();
  BMLEM_Initialize();
  return 0;
}
