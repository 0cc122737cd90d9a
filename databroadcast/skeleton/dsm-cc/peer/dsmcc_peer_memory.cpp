// The DSM-CC engine's area: one block of 10 MiB for the life of the engine.
#include "dbhost_internal.h"
#include "dsmcc_peer.h"

namespace {
constexpr int32_t kAreaBytes = 0xA00000;
void* g_area = nullptr;
}  // namespace

extern "C" {

int DsmccPeer_Memory_Initialize(void** area, int32_t* size) {
  DB_TRACE(4, "DsmccPeer_Memory_Initialize, size=%ld\n", static_cast<long>(kAreaBytes));
  if (!g_area) g_area = Corv_Util_Malloc("DsmccArea", kAreaBytes, __FILE__, __LINE__);
  if (!g_area) {
    DB_TRACE(1, "Fail to alloc memory for BML DSmcc\n");
    *size = 0;
    return -1;
  }
  *area = g_area;
  *size = kAreaBytes;
  return 0;
}

void DsmccPeer_Memory_Finalize(void) {
  DB_TRACE(4, "DsmccPeer_Memory_Finalize\n");
  Corv_Util_Free(g_area);
  g_area = nullptr;
}

}  // extern "C"
