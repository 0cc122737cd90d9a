// The browser engine's heap: one 12 MiB block from the process heap for the engine's own allocator.
#include "dbhost_internal.h"

namespace {
constexpr int32_t kHeapBytes = 0xC00000;
void* g_heap = nullptr;
}  // namespace

extern "C" {

SlimDtvResult dtvMemory_InitializePeer(void** base, int32_t* size, ...) {
  if (!base || !size) return SLIM_E_DTV_ILLEGALPARAMETER;
  *size = kHeapBytes;
  if (!g_heap) g_heap = Corv_Util_Malloc("dtvMemory", kHeapBytes, __FILE__, __LINE__);
  if (!g_heap) {
    DB_TRACE(1, "dtvMemory_InitializePeer NG\n");
    *size = 0;
    *base = nullptr;
    return SLIM_E_DTV_GENERIC;
  }
  *base = g_heap;
  return SLIM_E_DTV_OK;
}

void dtvMemory_FinalizePeer(void) {
  DB_TRACE(4, "free memory!\n");
  Corv_Util_Free(g_heap);
  g_heap = nullptr;
}

}  // extern "C"
