// The service's system time clock for the DSM-CC engine: the 33-bit PCR base (90 kHz).
#include "corv_si.h"
#include "dbhost_internal.h"
#include "dsmcc_peer.h"

extern "C" int DsmccPeer_GetSTC(uint32_t stc[2]) {
  uint64_t base = 0;
  uint16_t extension = 0;
  if (Corv_Si_Arib_GetPCR(&base, &extension) != 0) {
    DB_TRACE(1, "DsmccPeer _GetSTC ERR\n");
    return -1;
  }
  base &= 0x1FFFFFFFFull;
  stc[0] = static_cast<uint32_t>(base >> 32);
  stc[1] = static_cast<uint32_t>(base);
  DB_TRACE(7, "Get Stc=%lld \n", static_cast<long long>(base));
  return 0;
}
